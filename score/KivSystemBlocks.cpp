// The system's share of length changes, blocks and paste: handed on to every staff, or to the
// one staff a paste goes to.

#include "score/KivSystem.h"

#include "resources/KivResource.h"
#include "score/KivStaff.h"

namespace {

inline KivStaff *staffOf(GList *node)
{
    return (KivStaff *)node->data;
}

}  // namespace

// Every staff is asked, even after one has returned true, since all of them are handed the same
// time pointer. This method writes nothing to *time itself, so a false result means only that no
// staff found anything.
bool KivSystem::getSelectionBlockStart(GList *selection, unsigned long long *time)
{
    bool found = false;
    for (GList *l = m_staffs; l; l = l->next)
        if (staffOf(l)->getSelectionBlockStart(selection, time)) found = true;
    return found;
}

bool KivSystem::getSelectionBlockEnd(GList *selection, unsigned long long *time)
{
    bool found = false;
    for (GList *l = m_staffs; l; l = l->next)
        if (staffOf(l)->getSelectionBlockEnd(selection, time)) found = true;
    return found;
}

// Meant to be called system after system with the same two pointers. The caller has to set
// *firstSystem to null beforehand.
bool KivSystem::hasSelectedElements(GList *selection, KivSystem **firstSystem, KivSystem **lastSystem)
{
    bool found = false;
    for (GList *l = m_staffs; l; l = l->next) {
        if (!staffOf(l)->hasSelectedElements(selection)) continue;
        // Only the first hit fills an empty *firstSystem, while *lastSystem moves on with each
        // hit: with hits in the second and fourth system visited, the pair ends as second and
        // fourth.
        if (!*firstSystem) *firstSystem = this;
        *lastSystem = this;
        found = true;
    }
    return found;
}

// Stops at the first staff that returns true, so later staves are not asked.
bool KivSystem::changeLengthOfElement(KivChordOrRest *element)
{
    for (GList *l = m_staffs; l; l = l->next)
        if (staffOf(l)->changeLengthOfElement(element)) return true;
    return false;
}

void KivSystem::removeNotesFromTo(KivCommandList *commandList, GList *selection, bool isFirst, bool isLast)
{
    for (GList *l = m_staffs; l; l = l->next) staffOf(l)->removeNotesFromTo(commandList, selection, isFirst, isLast);
    // reposit() returns at once while this flag is set, so it has to be cleared after a change of
    // contents or the old layout would stay.
    m_is_positioned = false;
}

void KivSystem::deleteBlock(KivCommandList *commandList, bool isFirst, bool isLast, unsigned long long startTime,
                            unsigned long long endTime)
{
    for (GList *l = m_staffs; l; l = l->next) staffOf(l)->deleteBlock(commandList, isFirst, isLast, startTime, endTime);
    m_is_positioned = false;
}

void KivSystem::insertBlocks(KivCommandList *commandList, int count, unsigned long long time)
{
    for (GList *l = m_staffs; l; l = l->next) staffOf(l)->insertBlocks(commandList, count, time);
    m_is_positioned = false;
}

// Only the destination staff is asked; sourceStaff is passed on to it. The list goes by address,
// so the staff can move the caller's list pointer.
bool KivSystem::hasTupletConflict(unsigned long long gridLength, GList **pasteList, int sourceStaff,
                                  int destinationStaff, unsigned long long time)
{
    return staffOrAbort(destinationStaff, "KivSystem::hasTupletConflict")
        ->hasTupletConflict(gridLength, pasteList, sourceStaff, time);
}

void KivSystem::pasteElements(KivCommandList *commandList, GList **pasteList, int sourceStaff, int destinationStaff,
                              unsigned long long time)
{
    staffOrAbort(destinationStaff, "KivSystem::pasteElements")->pasteElements(commandList, pasteList, sourceStaff, time);
    m_is_positioned = false;
}
