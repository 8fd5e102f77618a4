// A note's part of its chord's score-file record, and its entry in the voice's TIES section.

#include "score/KivNote.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

static char accidentalCharacter(unsigned int accidental)
{
    switch (accidental) {
    case STAT_SHARP: return '#';
    case STAT_FLAT: return 'b';
    case STAT_NATURAL: return '=';
    case STAT_DSHARP: return 'c';
    case STAT_DFLAT: return 'p';
    default: return '_';
    }
}

namespace {

// Page, system and element position of a note in the score, for ordering ties.
bool positionOf(KivNote *note, int *page, int *system, int *element)
{
    KivChordOrRest *chord = note->m_chord;
    KivVoice *voice = chord != nullptr ? chord->m_voice : nullptr;
    KivSystem *sys = voice != nullptr ? voice->getSystem() : nullptr;
    KivPage *pg = sys != nullptr ? sys->getPage() : nullptr;
    KivMainWindow *window = pg != nullptr ? pg->m_main_window : nullptr;
    if (window == nullptr) return false;
    *page = g_list_index(window->m_pages, pg);
    *system = g_list_index(pg->m_systems, sys);
    *element = g_list_index(voice->m_chord_or_rests, chord);
    // g_list_index gives -1 for an element that is not in its list, so a detached page, system or
    // chord has no position.
    return *page >= 0 && *system >= 0 && *element >= 0;
}

}   // namespace

// Compares page, then system, then element, and the first difference decides: page 0, system 3,
// element 9 comes before page 1, system 0, element 0. Notes of one chord, or notes whose position
// can't be found, give false.
bool KivNote::tieLeadsForward(KivNote *earlier, KivNote *later)
{
    if (earlier == nullptr || later == nullptr || earlier->m_chord == later->m_chord) return false;
    KivVoice *a = earlier->getVoice();
    KivVoice *b = later->getVoice();
    if (a == nullptr || b == nullptr || a->m_staff == nullptr || b->m_staff == nullptr) return false;
    // Numbers are compared, not pointers, because each system has its own staff and voice objects
    // for the same part.
    if (a->m_voice_nr != b->m_voice_nr || a->m_staff->m_staff_number != b->m_staff->m_staff_number) return false;
    int pa = 0, sa = 0, ea = 0, pb = 0, sb = 0, eb = 0;
    if (!positionOf(earlier, &pa, &sa, &ea) || !positionOf(later, &pb, &sb, &eb)) return false;
    if (pa != pb) return pa < pb;
    if (sa != sb) return sa < sb;
    return ea < eb;
}

// A tie that cannot be read back in order (into another voice, or back in time) is not written.
void KivNote::save(FILE *out)
{
    // save and saveTies apply the same test, so the markers named in a TIES entry belong to notes
    // that were written with one. Both notes must therefore be saved before the tie is.
    const bool forward = m_tied_forward != nullptr && tieLeadsForward(this, m_tied_forward);
    const bool backward = m_tied_backward != nullptr && tieLeadsForward(m_tied_backward, this);
    if (forward || backward) fprintf(out, "|%d| ", KivResource::addAddr(this));
    fprintf(out, "%c%d ", accidentalCharacter(getAccidental()), m_line);
    // Head kind 0 is left out of the record, so a missing head entry stands for it.
    if (m_note_head > 0) fprintf(out, " [  head :  %d  ]", m_note_head);
}

void KivNote::saveTies(FILE *out, bool *sectionStarted)
{
    // The later note writes the tie, so each tie appears once although both its notes point to
    // each other.
    if (m_tied_backward == nullptr) return;
    if (!tieLeadsForward(m_tied_backward, this)) {
        KivResource::debugMessage(2, "tie not written: it does not lead forward within its voice\n");
        return;
    }
    // The heading waits for the first tie that is really written. The caller's flag carries this
    // from note to note, so a voice without such ties gets no section.
    if (!*sectionStarted) {
        fprintf(out, "TIES\n");
        *sectionStarted = true;
    }
    // The offset is read from the earlier note, which holds it for its forward tie.
    fprintf(out, "( %d, %d, %f )\n", KivResource::getMarkerOfAddress(m_tied_backward),
            KivResource::getMarkerOfAddress(this), m_tied_backward->m_tie_offset);
}
