/*
 * Finds the page by pointer, notes its index and unlinks the node; undo inserts at that index, so
 * the list must then be as execute left it. With pages A, B, C, removing B stores 1 and leaves A,
 * C, and inserting at 1 gives A, B, C again.
 */
#include "commands/KivRemovePageCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"

void KivRemovePageCommand::execute(bool adjust)
{
    (void)adjust;
    GList *node = g_list_find(m_main_window->m_pages, m_page);
    if (!node) KivResource::Abort("KivRemovePageCommand::execute");
    m_position = g_list_position(m_main_window->m_pages, node);
    m_main_window->m_pages = g_list_delete_link(m_main_window->m_pages, node);
    m_main_window->computeSystemIndent();
    m_main_window->updatePageCount();
}

void KivRemovePageCommand::unexecute(bool adjust)
{
    (void)adjust;
    // An index equal to the length is valid: it is that of a page that stood last. -1 means
    // execute has not run.
    if (m_position < 0 || m_position > (int)g_list_length(m_main_window->m_pages))
        KivResource::Abort("KivRemovePageCommand::unexecute");
    m_main_window->m_pages = g_list_insert(m_main_window->m_pages, m_page, m_position);
    m_main_window->computeSystemIndent();
    m_main_window->updatePageCount();
}
