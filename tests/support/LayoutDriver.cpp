/*
 * Picks the system a sweep starts from, leaves the sweeping to the window's repositSystems, and
 * carries one result struct from the system stage into the page stage so that both report to the
 * caller together.
 */
#include "support/LayoutDriver.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

namespace {

// Leading pages may hold no system, so the search passes over them; null means that the whole
// score has none.
KivSystem *firstSystemOf(KivMainWindow *window)
{
    for (GList *l = window->m_pages; l; l = l->next) {
        KivPage *page = (KivPage *)l->data;
        if (page->m_systems) return page->getFirstSystem();
    }
    return nullptr;
}

} // namespace

LayoutDriverResult LayoutDriver::layoutSystemsFrom(KivMainWindow *window, KivSystem *start,
                                                   KivCommandList *commandList, int sweepLimit)
{
    LayoutDriverResult result;
    // With nothing to sweep the layout counts as settled after zero sweeps, which is how a score
    // without systems ends.
    if (!window || !start) {
        result.settled = true;
        return result;
    }
    result.sweeps = window->repositSystems(commandList, start, true, sweepLimit, &result.settled);
    return result;
}

LayoutDriverResult LayoutDriver::layoutSystems(KivMainWindow *window, KivCommandList *commandList, int sweepLimit)
{
    if (!window) return LayoutDriverResult();
    window->setSystemsUnpositioned();
    return layoutSystemsFrom(window, firstSystemOf(window), commandList, sweepLimit);
}

LayoutDriverResult LayoutDriver::layout(KivMainWindow *window, KivCommandList *commandList, int sweepLimit)
{
    LayoutDriverResult result = layoutSystems(window, commandList, sweepLimit);
    layoutPages(window, commandList, &result, sweepLimit);
    return result;
}
