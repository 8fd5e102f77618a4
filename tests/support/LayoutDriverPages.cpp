/*
 * Starts the page passes at the first page, adds their sweeps to the caller's count and then lets
 * the window finish; a window without pages is settled at once.
 */
#include "support/LayoutDriver.h"

#include "mainwindow/KivMainWindow.h"

void LayoutDriver::layoutPages(KivMainWindow *window, KivCommandList *commandList,
                               LayoutDriverResult *result, int sweepLimit)
{
    LayoutDriverResult local;
    if (!result) result = &local;
    result->pagesSettled = true;
    if (!window || !window->m_pages) return;
    result->pageSweeps += window->repositPages(commandList, (KivPage *)window->m_pages->data, sweepLimit,
                                               &result->pagesSettled);
    window->finishReposit(commandList);
}
