/*
 * Execute unlinks the tail node of the page list but keeps the page itself for undo, which appends
 * it again. Both directions then recompute the system indent and the page count from the changed
 * list. An empty list, or an undo with no page kept, aborts.
 */
#include "commands/KivRemoveLastPageCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"

void KivRemoveLastPageCommand::execute(bool adjust)
{
    (void)adjust;
    GList *last = g_list_last(m_main_window->m_pages);
    if (!last) KivResource::Abort("KivRemoveLastPageCommand::execute");
    m_page = (KivPage *)last->data;
    m_main_window->m_pages = g_list_delete_link(m_main_window->m_pages, last);
    m_main_window->computeSystemIndent();
    m_main_window->updatePageCount();
}

void KivRemoveLastPageCommand::unexecute(bool adjust)
{
    (void)adjust;
    if (!m_page) KivResource::Abort("KivRemoveLastPageCommand::unexecute");
    m_main_window->m_pages = g_list_append(m_main_window->m_pages, m_page);
    m_main_window->computeSystemIndent();
    m_main_window->updatePageCount();
}
