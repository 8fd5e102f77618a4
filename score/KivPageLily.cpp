// LilyPond output of a page: one staff's music, lyrics or chord lines, system by system up to
// the end system.

#include "score/KivPage.h"

#include "score/KivLilyState.h"
#include "score/KivSystem.h"

// The macro ends in an if, so the body runs only for a node with a system in it, and an else
// written after the body would bind to that hidden if.
#define FOR_EACH_SYSTEM(var) \
    for (GList *var##_node = m_systems; var##_node; var##_node = var##_node->next) \
        if (KivSystem *var = (KivSystem *) var##_node->data)

// The end system is written before the test, so it belongs to the output. False tells the caller
// that it was reached and the export is over; true means it did not come up here, as on a page
// without systems.
bool KivPage::exportLilyPond(KivLilyState *state, int staffIndex, int voiceIndex)
{
    FOR_EACH_SYSTEM(system) {
        system->exportLilyPond(state, staffIndex, voiceIndex);
        if (system == state->m_end_system) return false;
    }
    return true;
}

bool KivPage::exportLilyLyrics(KivLilyState *state, int staffIndex, int line)
{
    FOR_EACH_SYSTEM(system) {
        system->exportLilyLyrics(state, staffIndex, line);
        if (system == state->m_end_system) return false;
    }
    return true;
}

bool KivPage::exportLilyFreeChordName(KivLilyState *state, int staffIndex)
{
    FOR_EACH_SYSTEM(system) {
        system->exportLilyFreeChordName(state, staffIndex);
        if (system == state->m_end_system) return false;
    }
    return true;
}

bool KivPage::exportLilyGuitarChordnames(KivLilyState *state, int staffIndex)
{
    FOR_EACH_SYSTEM(system) {
        system->exportLilyGuitarChordnames(state, staffIndex);
        if (system == state->m_end_system) return false;
    }
    return true;
}
