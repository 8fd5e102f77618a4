// A note's part of its chord's score-file record, and its entry in the voice's TIES section.

#include "score/KivNote.h"

#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"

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

void KivNote::save(FILE *out)
{
    if (m_tied_forward != nullptr || m_tied_backward != nullptr) fprintf(out, "|%d| ", KivResource::addAddr(this));
    fprintf(out, "%c%d ", accidentalCharacter(getAccidental()), m_line);
    if (m_note_head > 0) fprintf(out, " [  head :  %d  ]", m_note_head);
}

void KivNote::saveTies(FILE *out, bool *sectionStarted)
{
    if (m_tied_backward == nullptr) return;
    if (!*sectionStarted) {
        fprintf(out, "TIES\n");
        *sectionStarted = true;
    }
    fprintf(out, "( %d, %d, %f )\n", KivResource::getMarkerOfAddress(m_tied_backward),
            KivResource::getMarkerOfAddress(this), m_tied_backward->m_tie_offset);
}
