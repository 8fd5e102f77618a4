/*
 * Makes a page sized from the window's paper, scale and orientation, then puts it at the end of
 * the window's page list or takes it off again. Both directions refresh the page count and the
 * system indent after the list has changed.
 */
#include "commands/KivAppendNewPageCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"

KivAppendNewPageCommand::KivAppendNewPageCommand(KivMainWindow *mainWindow, int pageNumber,
                                                 int firstMeasureNumber)
    : m_main_window(mainWindow)
{
    if (!mainWindow) KivResource::Abort("KivAppendNewPageCommand::KivAppendNewPageCommand");
    // Paper sizes are PostScript points; one staff unit is 24 points at scale 50.
    double paperWidth = mainWindow->m_paper ? mainWindow->m_paper->m_width : 595.0;
    double paperHeight = mainWindow->m_paper ? mainWindow->m_paper->m_height : 842.0;
    // At scale 50 the divisor is 24, so the default 595 by 842 points become about 24.8 by 35.1
    // units; at scale 100 the page measures half as many units.
    double f = mainWindow->m_current_scale / 50.0 * 24.0;
    double width = paperWidth / f;
    double height = paperHeight / f;
    // Landscape swaps the two sides.
    if (!mainWindow->m_portrait) {
        width = paperHeight / f;
        height = paperWidth / f;
    }
    m_page = new KivPage(mainWindow, width, height, pageNumber, firstMeasureNumber, true);
}

void KivAppendNewPageCommand::execute(bool adjust)
{
    (void)adjust;
    m_main_window->m_pages = g_list_append(m_main_window->m_pages, m_page);
    m_main_window->updatePageCount();
    m_main_window->computeSystemIndent();
}

void KivAppendNewPageCommand::unexecute(bool adjust)
{
    (void)adjust;
    // Undo must run in reverse order: the page has to be the last one still, otherwise the program
    // aborts. Only the list link is freed, so a redo can append the same page.
    GList *last = g_list_last(m_main_window->m_pages);
    if (!last || last->data != m_page) KivResource::Abort("KivAppendNewPageCommand::unexecute");
    m_main_window->m_pages = g_list_delete_link(m_main_window->m_pages, last);
    m_main_window->updatePageCount();
    m_main_window->computeSystemIndent();
}
