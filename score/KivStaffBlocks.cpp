// The staff's share of length changes, blocks and paste: each handed on to its four voices.

#include "score/KivStaff.h"

// Queries combine the voices' answers in one of two ways: some stop at the first voice that says
// yes, others ask every voice and remember whether one did. Edits pass the same command list and
// unchanged arguments to the voices in array order. Empty voice slots are skipped throughout, so a
// staff without voices answers false and edits nothing.
bool KivStaff::changeLengthOfElement(KivChordOrRest *element)
{
    for (KivVoice *voice : m_voices)
        if (voice && voice->changeLengthOfElement(element)) return true;
    return false;
}

bool KivStaff::getSelectionBlockStart(GList *selection, unsigned long long *start)
{
    bool found = false;
    // No early return here: all voices share the one start pointer, so stopping at the first hit
    // would keep later voices from contributing to it.
    for (KivVoice *voice : m_voices)
        if (voice && voice->getSelectionBlockStart(selection, start)) found = true;
    return found;
}

bool KivStaff::getSelectionBlockEnd(GList *selection, unsigned long long *end)
{
    bool found = false;
    for (KivVoice *voice : m_voices)
        if (voice && voice->getSelectionBlockEnd(selection, end)) found = true;
    return found;
}

bool KivStaff::hasSelectedElements(GList *selection)
{
    bool found = false;
    // Unlike the tuplet test, a hit doesn't end the loop; later voices are still called.
    for (KivVoice *voice : m_voices)
        if (voice && voice->hasSelectedElements(selection)) found = true;
    return found;
}

void KivStaff::removeNotesFromTo(KivCommandList *commandList, GList *selection, bool firstSystem, bool lastSystem)
{
    for (KivVoice *voice : m_voices)
        if (voice) voice->removeNotesFromTo(commandList, selection, firstSystem, lastSystem);
}

void KivStaff::deleteBlock(KivCommandList *commandList, bool firstSystem, bool lastSystem, unsigned long long start,
                           unsigned long long end)
{
    for (KivVoice *voice : m_voices)
        if (voice) voice->deleteBlock(commandList, firstSystem, lastSystem, start, end);
}

void KivStaff::insertBlocks(KivCommandList *commandList, int count, unsigned long long time)
{
    for (KivVoice *voice : m_voices)
        if (voice) voice->insertBlocks(commandList, count, time);
}

bool KivStaff::hasTupletConflict(unsigned long long gridLength, GList **pasteList, int sourceStaff,
                                 unsigned long long time)
{
    // One conflicting voice settles it, so the voices after it are not asked.
    for (KivVoice *voice : m_voices)
        if (voice && voice->hasTupletConflict(gridLength, pasteList, sourceStaff, time)) return true;
    return false;
}

// Doesn't test for tuplet conflicts itself; a caller that cares must ask hasTupletConflict first,
// with the same list, source staff and time.
void KivStaff::pasteElements(KivCommandList *commandList, GList **pasteList, int sourceStaff, unsigned long long time)
{
    for (KivVoice *voice : m_voices)
        if (voice) voice->pasteElements(commandList, pasteList, sourceStaff, time);
}
