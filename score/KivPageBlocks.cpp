// The page's share of length changes and blocks: the systems of a block's range, each told
// whether it holds the block's start and its end.

#include "score/KivPage.h"

#include "score/KivSystem.h"

namespace {

inline KivSystem *systemOf(GList *node)
{
    return (KivSystem *)node->data;
}

}  // namespace

// Stops at the first system that returns true; false means that none on this page did.
bool KivPage::changeLengthOfElement(KivChordOrRest *element)
{
    for (GList *l = m_systems; l; l = l->next)
        if (systemOf(l)->changeLengthOfElement(element)) return true;
    return false;
}

// System numbers are compared only on a page flagged as holding that end of the range; without the
// flag the page is taken from its top or down to its bottom. With pageHoldsFirst set and
// firstSystem numbered 2, systems 0 and 1 are skipped.
void KivPage::removeNotesFromTo(KivCommandList *commandList, GList *selection, bool pageHoldsFirst,
                                bool pageHoldsLast, KivSystem *firstSystem, KivSystem *lastSystem)
{
    for (GList *l = m_systems; l; l = l->next) {
        KivSystem *system = systemOf(l);
        if (pageHoldsFirst && firstSystem && system->m_system_number < firstSystem->m_system_number) continue;
        // Ending the loop here relies on m_system_number rising along the list.
        if (pageHoldsLast && lastSystem && system->m_system_number > lastSystem->m_system_number) break;
        system->removeNotesFromTo(commandList, selection, system == firstSystem, system == lastSystem);
    }
}

void KivPage::deleteBlock(KivCommandList *commandList, bool pageHoldsFirst, bool pageHoldsLast,
                          KivSystem *firstSystem, KivSystem *lastSystem, unsigned long long startTime,
                          unsigned long long endTime)
{
    for (GList *l = m_systems; l; l = l->next) {
        KivSystem *system = systemOf(l);
        if (pageHoldsFirst && firstSystem && system->m_system_number < firstSystem->m_system_number) continue;
        if (pageHoldsLast && lastSystem && system->m_system_number > lastSystem->m_system_number) break;
        // Both flags are true when the block begins and ends in this one system.
        system->deleteBlock(commandList, system == firstSystem, system == lastSystem, startTime, endTime);
    }
}

// Results build up over calls on successive pages: *firstPage must start null, as only a null is
// filled, while each later page with a hit overwrites *lastPage.
void KivPage::hasSelectedElements(GList *selection, KivPage **firstPage, KivPage **lastPage,
                                  KivSystem **firstSystem, KivSystem **lastSystem)
{
    for (GList *l = m_systems; l; l = l->next) {
        if (!systemOf(l)->hasSelectedElements(selection, firstSystem, lastSystem)) continue;
        if (!*firstPage) *firstPage = this;
        *lastPage = this;
    }
}
