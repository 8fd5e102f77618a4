// Where a tie lies: from just right of this head to just left of its partner's head, above
// or below the heads, or cut at the system's end when the partner opens the next system.
// Ties are made and cut as undo steps; a note only ever ties to the equal note of the
// element that directly follows it in its voice (or opens the next system).

#include "score/KivNote.h"

#include "commands/KivChangeAccidentalCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivTieNotesCommand.h"
#include "commands/KivUnTieForwardCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivSystem.h"

namespace {

constexpr double HEAD_GAP = 0.10032;        // from a head's x to the tie's end
constexpr double TIE_INNER = 0.3828;        // curve heights from the head
constexpr double TIE_OUTER = 0.47828;
constexpr double LONG_TIE = 1.2;            // longer ties pull both ends inward
constexpr double LONG_TIE_INSET = 0.132;
constexpr double DOT_SHIFT = 0.76 * 0.22;   // a dotted chord's tie starts right of the dot
constexpr double CUT_TIE_END = -3.0 + 0.7656;  // from the page width
constexpr double CUT_TIE_START = -0.5;         // from the system's start

double chordX(const KivChordOrRest *chord)
{
    return (chord->m_pending_x >= 0.0 ? chord->m_pending_x : chord->m_xpos) + chord->m_x_shift;
}

} // namespace

void KivNote::computeTieGeometry()
{
    if (!m_chord) return;
    if (m_tied_forward && m_tied_forward->m_chord) {
        KivChordOrRest *partner = m_tied_forward->m_chord;
        m_tie_xpos0 = chordX(m_chord) + m_xpos + HEAD_GAP;
        if (partner->m_voice == m_chord->m_voice) {
            bool above;
            switch (m_chord->getStemDirOfMeasure()) {
            case STEM_DIR_UP: above = true; break;
            case STEM_DIR_DOWN: above = false; break;
            default: above = !(m_chord->getStemDirection() || partner->getStemDirection()); break;
            }
            m_tie_y0 = above ? m_tie_offset - TIE_INNER : m_tie_offset + TIE_INNER;
            m_tie_y1 = above ? m_tie_offset - TIE_OUTER : m_tie_offset + TIE_OUTER;
            m_tie_xpos1 = chordX(partner) + m_tied_forward->m_xpos - HEAD_GAP;
            if (m_tie_xpos1 - m_tie_xpos0 > LONG_TIE) {
                m_tie_xpos0 += LONG_TIE_INSET;
                m_tie_xpos1 -= LONG_TIE_INSET;
            } else if (m_chord->m_dot_count > 0) {
                m_tie_xpos0 += DOT_SHIFT;
            }
        } else {
            KivPage *page = getPage();
            if (page) m_tie_xpos1 = page->m_width + CUT_TIE_END;
        }
    }
    if (m_tied_backward && m_tied_backward->m_chord && m_tied_backward->m_chord->m_voice != m_chord->m_voice) {
        KivSystem *system = getSystem();
        if (system) m_tie_back_xpos0 = system->m_system_start + CUT_TIE_START;
        m_tie_back_xpos1 = chordX(m_chord) + m_xpos - HEAD_GAP;
    }
}

// ---------------------------------------------------------------------------------------------
// Ties made and cut as undo steps, line conflicts and respelling

void KivNote::tieWith(KivNote *other)
{
    if (!other || other == this || !m_chord || !other->m_chord) return;
    if (m_chord->m_type == TYPE_GRACE || other->m_chord->m_type == TYPE_GRACE) return;
    if (!isSamePitch(other)) return;
    KivNote *earlier, *later;
    switch (m_chord->getSorting(other->m_chord)) {
    case 1: earlier = other; later = this; break;
    case 2: earlier = this; later = other; break;
    default: return;
    }
    if (earlier->m_tied_forward || later->m_tied_backward) return;
    KivMainWindow *window = getMainWindow();
    KivCommandList *list = new KivCommandList(window, getSystem());
    list->addCommand(new KivTieNotesCommand(earlier, later));
    list->execute(false);
    if (window && window->m_command_history) window->m_command_history->addCommandList(list);
    else delete list;
}

void KivNote::tieChordToPrevious()
{
    if (!m_chord) return;
    KivChordOrRest *previous = m_chord->getPreviousChordOrRest();
    if (previous && previous->m_type == TYPE_CHORD) previous->tieCompleteTo(m_chord);
}

bool KivNote::removeTies(KivCommandList *commandList, int which, bool executeNow)
{
    bool added = false;
    if (m_tied_backward && (which & TIE_BACKWARD)) {
        KivCommand *command = new KivUnTieForwardCommand(m_tied_backward, this);
        if (executeNow) command->execute(false);
        commandList->addCommand(command);
        added = true;
    }
    if (m_tied_forward && (which & TIE_FORWARD)) {
        KivCommand *command = new KivUnTieForwardCommand(this, m_tied_forward);
        if (executeNow) command->execute(false);
        commandList->addCommand(command);
        added = true;
    }
    return added;
}

bool KivNote::noConflict(int distance)
{
    if (!m_chord) return false;
    return m_chord->noConflict((int) ((long long) m_line + distance));
}

bool KivNote::noConflict()
{
    if (!m_chord || m_drag_line == NO_DRAG_LINE) return false;
    return m_chord->noConflict(m_drag_line);
}

void KivNote::changeAccidentalByPitch(KivCommandList *commandList, int preference, int clef, int key,
                                      int octaveShift)
{
    int direction;
    int line = pitchToLine(m_pitch, clef, key, octaveShift, &direction, preference);
    unsigned int accidental = direction < 0 ? STAT_FLAT : (direction > 0 ? STAT_SHARP : STAT_NATURAL);
    unsigned int status = (m_status & ~ACCIDENTAL_MASK) | accidental;
    if (status == m_status && line == m_line) return;
    KivCommand *command = new KivChangeAccidentalCommand(this, status, line);
    command->execute(false);
    if (commandList) commandList->addCommand(command);
}
