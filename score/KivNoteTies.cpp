// Where a tie lies: from just right of this head to just left of its partner's head, above
// or below the heads, or cut at the system's end when the partner opens the next system.

#include "score/KivNote.h"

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
