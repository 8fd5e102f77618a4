#include "support/LayoutDriver.h"

#include "commands/KivCommandList.h"
#include "commands/KivRemovePageCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

namespace {

// One page pass over every page; true when some page moved a system or a page was removed
// (a pull onto an emptied page removes it, and the page before may then pull from the next).
bool pagePass(KivMainWindow *window, int pass, KivCommandList *commandList)
{
    guint pages = g_list_length(window->m_pages);
    bool changed = false;
    // A page may append the next page while the walk is on it; the walk goes on to it.
    for (GList *l = window->m_pages; l; l = l->next) {
        if (((KivPage *)l->data)->reposit(pass, commandList)) changed = true;
    }
    return changed || g_list_length(window->m_pages) < pages;
}

KivPage *firstPageWithoutSystems(GList *from)
{
    for (GList *l = from; l; l = l->next) {
        KivPage *page = (KivPage *)l->data;
        if (page->getSystemCount() == 0) return page;
    }
    return nullptr;
}

} // namespace

void LayoutDriver::layoutPages(KivMainWindow *window, KivCommandList *commandList,
                               LayoutDriverResult *result, int sweepLimit)
{
    LayoutDriverResult local;
    if (!result) result = &local;
    result->pagesSettled = true;
    if (!window) return;
    for (int pass = 0; pass < 2; pass++) {
        bool changed = true;
        while (changed) {
            if (result->pageSweeps >= sweepLimit) {
                result->pagesSettled = false;
                break;
            }
            result->pageSweeps++;
            changed = pagePass(window, pass, commandList);
        }
    }

    if (commandList) {
        commandList->setRenumber(false);
        bool removed = false;
        // After each removal the search goes on from the second page.
        GList *from = window->m_pages;
        while (KivPage *empty = firstPageWithoutSystems(from)) {
            KivRemovePageCommand *command = new KivRemovePageCommand(window, empty);
            command->execute(false);
            commandList->addCommand(command);
            removed = true;
            from = window->m_pages ? window->m_pages->next : nullptr;
        }
        if (removed) {
            commandList->m_renumber_pages = true;
            window->renumberPages();
        }
    }

    // Trailing pages without systems are unlinked (not deleted: a step may still hold them),
    // but the first page always stays.
    while (GList *last = g_list_last(window->m_pages)) {
        if (!last->prev || ((KivPage *)last->data)->getSystemCount() > 0) break;
        window->m_pages = g_list_delete_link(window->m_pages, last);
    }

    window->renumberPages();
    for (GList *l = window->m_pages; l; l = l->next) {
        KivPage *page = (KivPage *)l->data;
        page->recomputeFreeReplaceables();
        page->computeBeamsAndExtents();
    }

    int counter = 1;
    for (GList *p = window->m_pages; p; p = p->next) {
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next)
            ((KivSystem *)s->data)->renumberMeasures(&counter, window->m_special_measures, true);
    }
}
