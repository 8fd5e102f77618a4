/*
 * Creates a page of the same size as the one before it, links it into the window's page list on
 * redo and unlinks it on undo. m_owned changes with each move, so the destructor deletes the page
 * only while it is out of the list. Page numbers and the page count are brought up to date after
 * each change.
 */
#include "commands/KivInsertPageCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"

KivInsertPageCommand::KivInsertPageCommand(KivPage *after) : m_after(after)
{
    m_main_window = after ? after->m_main_window : nullptr;
    if (!m_main_window) KivResource::Abort("KivInsertPageCommand::KivInsertPageCommand");
    m_page = new KivPage(m_main_window, after->m_width, after->m_height, after->m_page_number + 1, 0, false);
}

KivInsertPageCommand::~KivInsertPageCommand()
{
    if (m_owned) delete m_page;
}

void KivInsertPageCommand::execute(bool adjust)
{
    (void)adjust;
    GList *node = g_list_find(m_main_window->m_pages, m_after);
    if (!node) KivResource::Abort("KivInsertPageCommand::execute");
    // If m_after is the last page, node->next is null and g_list_insert_before appends the new
    // page.
    m_main_window->m_pages = g_list_insert_before(m_main_window->m_pages, node->next, m_page);
    m_owned = false;
    m_main_window->renumberPages();
    m_main_window->updatePageCount();
}

void KivInsertPageCommand::unexecute(bool adjust)
{
    (void)adjust;
    GList *node = g_list_find(m_main_window->m_pages, m_page);
    if (!node) KivResource::Abort("KivInsertPageCommand::unexecute");
    m_main_window->m_pages = g_list_delete_link(m_main_window->m_pages, node);
    m_owned = true;
    m_main_window->renumberPages();
    m_main_window->updatePageCount();
}
