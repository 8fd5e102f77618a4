// Score-wide edits of a page, forwarded to every system.
#include "score/KivPage.h"
#include "resources/KivResource.h"
#include "score/KivSystem.h"

void KivPage::appendStaff(KivCommandList *commandList, int staffNumber)
{
    for (GList *l = m_systems; l; l = l->next) ((KivSystem *)l->data)->appendStaff(commandList, staffNumber);
}

void KivPage::hideRests(KivCommandList *commandList, bool hide, int staffIndex, int voice)
{
    for (GList *l = m_systems; l; l = l->next) ((KivSystem *)l->data)->hideRests(commandList, hide, staffIndex, voice);
}

void KivPage::setHalfsTo(KivCommandList *commandList, int sharpsOrFlats, const char *staffSelection,
                         GList *elements)
{
    for (GList *l = m_systems; l; l = l->next)
        ((KivSystem *)l->data)->setHalfsTo(commandList, sharpsOrFlats, staffSelection, elements);
}

// Starts at startSystem, or at the first system when it is null. The first system that returns
// false ends the walk, and the false is passed up so that the caller can stop too.
bool KivPage::shiftNotes(unsigned long long startTime, int lineDistance, KivSystem *startSystem, int staffIndex)
{
    GList *l = m_systems;
    if (startSystem) {
        l = g_list_find(m_systems, startSystem);
        // Without this abort a system from another page would leave the list empty, shift nothing
        // and still return true.
        if (!l) KivResource::Abort("KivPage::shiftNotes");
    }
    for (; l; l = l->next)
        if (!((KivSystem *)l->data)->shiftNotes(startTime, lineDistance, staffIndex)) return false;
    return true;
}
