// Drawing of one note head with its accidental, ledger lines, dots and ties.

#include <cmath>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivDrawFrame.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

constexpr double LEDGER_LINE_WIDTH = 0.019139999999999997;
// A ledger line reaches 0.2277 staff units to either side of the head's x, so it is 0.4554 long.
constexpr double LEDGER_HALF = 0.132 + 0.0957;
constexpr double DOT_RADIUS = 0.05;
constexpr double DOT_DIST = 0.13530000000000003;
// Both heights are positive and y grows downward, so a tie cut at a system's end bulges below the
// heads, whatever the stems do.
constexpr double CUT_TIE_H0 = 0.3828;
constexpr double CUT_TIE_H1 = 0.47828;
constexpr int MAX_LEDGER_LINE = 60;   // beyond every line a note can take




const double VOICE_COLORS[4][3] = {
    {0.96875, 0.54296875, 0.19140625},
    {0.0, 0.6999969482421875, 0.0},
    {0.1328125, 0.34375, 0.875},
    {0.70416259765625, 0.2666473388671875, 0.0},
};

// Any number outside 0..3 takes the fourth colour, and a chord without a voice takes the first.
// Selection darkens the colour to 60 percent, so a blue of 0.875 becomes 0.525.
void setVoiceColor(cairo_t *cr, const KivChordOrRest *chord, bool selected)
{
    int nr = chord->m_voice != nullptr ? chord->m_voice->m_voice_nr : 0;
    if (nr < 0 || nr > 3) nr = 3;
    double k = selected ? 0.6 : 1.0;
    cairo_set_source_rgb(cr, VOICE_COLORS[nr][0] * k, VOICE_COLORS[nr][1] * k, VOICE_COLORS[nr][2] * k);
}

// Only normal and guitar heads depend on the chord's length. A result of 0 makes draw leave the
// head out but still draw the rest of the note.
unsigned long headGlyph(int head, unsigned int length)
{
    switch (head) {
    case NORMAL_NOTE: return length == WHOLE_NOTE ? 72 : (length == NOTE_2 ? 73 : 70);
    case CROSS_NOTE1: return 87;
    case CROSS_NOTE2: return 88;
    case RECT_NOTE1: return 89;
    case RECT_NOTE2: return 90;
    case TRIAG_NOTE1: return 91;
    case TRIAG_NOTE2: return 92;
    case CROSS_NOTE3: return 115;
    case CROSS_NOTE4: return 116;
    case TRIAG_NOTE3: return 117;
    case QUAD_NOTE2: return 118;
    case GUITAR_NOTE: return length > NOTE_4 ? 120 : 119;
    case GUITAR_NOTE_NO_STEM: return 119;
    case OPEN_HIGH_HAT:
    case CLOSED_HIGH_HAT: return 115;
    default: return 0;   // unknown head kinds (damaged files) show no head
    }
}

unsigned long accidentalGlyph(unsigned int accidental)
{
    switch (accidental) {
    case STAT_SHARP: return 65;
    case STAT_FLAT: return 82;
    case STAT_NATURAL: return 83;
    case STAT_DSHARP: return 96;
    case STAT_DFLAT: return 95;
    default: return 0;
    }
}

// A tie crescent whose ends lie at y, bulging by h0 (inner edge) and h1 (outer edge).
void fillTie(cairo_t *cr, const KivDrawFrame &f, double x0, double x1, double y, double h0, double h1)
{
    double mid = x0 + (x1 - x0) * 0.5;
    cairo_new_path(cr);
    cairo_move_to(cr, f.vx(x0), f.vy(y));
    // The first control point repeats the start, so the curve rises to only four ninths of its
    // height: 0.3828 gives a bulge of about 0.17. The second curve runs back with the outer
    // height, and the area between the two is the crescent.
    cairo_curve_to(cr, f.vx(x0), f.vy(y), f.vx(mid), f.vy(y + h0), f.vx(x1), f.vy(y));
    cairo_curve_to(cr, f.vx(x1), f.vy(y), f.vx(mid), f.vy(y + h1), f.vx(x0), f.vy(y));
    cairo_fill(cr);
}

} // namespace

// The colour chosen first holds for head, accidental, ledger lines and dots, and goes back to
// black before the ties. A plain note without voice colours sets none, so it comes out in whatever
// source the caller left.
void KivNote::draw(cairo_t *cr)
{
    if (cr == nullptr || m_chord == nullptr) return;
    KivDrawFrame f;
    if (!f.init(m_chord)) return;
    KivMainWindow *w = f.window;

    // During a drag the head, accidental and dots follow the drag height; ledger lines and ties
    // stay with m_line and m_ypos.
    double y = m_drag_line != NO_DRAG_LINE ? m_drag_ypos : m_ypos;
    double xc = (m_chord->m_pending_x >= 0.0 ? m_chord->m_pending_x : m_chord->m_xpos) + m_chord->m_x_shift;
    bool selected = w->m_selected_note == this;

    if (selected || m_active == 1) {
        if (w->m_color_notes)
            setVoiceColor(cr, m_chord, true);
        else
            cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    } else if (w->m_color_notes) {
        setVoiceColor(cr, m_chord, false);
    }

    unsigned long head = headGlyph(m_note_head, m_chord->m_length);
    if (head != 0) KivResource::showGlyph(cr, head, f.vx(xc + m_xpos), f.vy(y));

    // Replay redraws the head alone: highlighted while sounding, once more plain after it.
    if (m_active != 0) {
        cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
        // State 2 lasts for this one plain pass and then becomes idle, so the next draw shows the
        // whole note again. State 1 stays, and a repaint while the note sounds highlights it
        // again.
        if (m_active == 2) m_active = 0;
        return;
    }

    unsigned long acc = accidentalGlyph(getAccidental());
    if (acc != 0) KivResource::showGlyph(cr, acc, f.vx(m_chord->m_xpos - m_acc_dist), f.vy(y));

    // Lines -1 and 9 are the spaces touching the staff and need no ledger line; the first ones lie
    // at -2 and 10.
    if (m_line < -1 || m_line > 9) {
        int lineNr = m_line;
        if (lineNr > MAX_LEDGER_LINE) lineNr = MAX_LEDGER_LINE;
        if (lineNr < -MAX_LEDGER_LINE) lineNr = -MAX_LEDGER_LINE;
        double x = xc + m_xpos;
        cairo_new_path(cr);
        cairo_set_line_width(cr, f.zoom * LEDGER_LINE_WIDTH);
        if (lineNr > 9) {
            // Clearing the lowest bit rounds down to a line at or below the head: a head on 13
            // gets ledger lines at 12 and 10.
            for (int l = lineNr & ~1; l >= 10; l -= 2) {
                cairo_move_to(cr, f.vx(x - LEDGER_HALF), f.vy(-0.11 * l));
                cairo_line_to(cr, f.vx(x + LEDGER_HALF), f.vy(-0.11 * l));
            }
        } else {
            // The sign is turned before rounding so that it goes toward the staff: -5 gives lines
            // at -4 and -2. Masking -5 directly would give -6, a line beyond the head.
            for (int l = -((-lineNr) & ~1); l <= -2; l += 2) {
                cairo_move_to(cr, f.vx(x - LEDGER_HALF), f.vy(-0.11 * l));
                cairo_line_to(cr, f.vx(x + LEDGER_HALF), f.vy(-0.11 * l));
            }
        }
        cairo_stroke(cr);
    }

    if (m_chord->m_dot_count >= 1) {
        // A head on a staff line has its dots in the space above.
        double d = (m_line % 2 == 0 && m_line >= 0 && m_line <= 8) ? y - 0.11 : y;
        // The dot's x comes from the chord's box and not from this head, so the dots of all heads
        // in a chord stand in one column. A second dot goes to the left of this one.
        double dx = m_chord->m_xpos + m_chord->m_bbox_xpos + m_chord->m_bbox_spacing_width - 0.1;
        cairo_new_path(cr);
        cairo_arc(cr, f.vx(dx), f.vy(d), f.zoom * DOT_RADIUS, 0.0, 2.0 * M_PI);
        cairo_fill(cr);
        if (m_chord->m_dot_count >= 2) {
            cairo_arc(cr, f.vx(dx - DOT_DIST), f.vy(d), f.zoom * DOT_RADIUS, 0.0, 2.0 * M_PI);
            cairo_fill(cr);
        }
    }

    if (selected || w->m_color_notes) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);

    if (m_tied_forward != nullptr) {
        KivChordOrRest *partner = m_tied_forward->m_chord;
        if (partner != nullptr && partner->m_voice == m_chord->m_voice) {
            bool red = w->m_selected_tie_note == this;
            if (red) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
            fillTie(cr, f, m_tie_xpos0, m_tie_xpos1, m_ypos, m_tie_y0, m_tie_y1);
            if (red) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
        } else {
            // The partner opens the next system: this half of the tie runs to the system's end.
            fillTie(cr, f, m_tie_xpos0, m_tie_xpos1, m_ypos, CUT_TIE_H0, CUT_TIE_H1);
        }
    }
    // The later note draws its own part of a cut tie, at the start of its system; the earlier note
    // draws the other part above.
    if (m_tied_backward != nullptr && m_tied_backward->m_chord != nullptr &&
        m_tied_backward->m_chord->m_voice != m_chord->m_voice)
        fillTie(cr, f, m_tie_back_xpos0, m_tie_back_xpos1, m_ypos, CUT_TIE_H0, CUT_TIE_H1);
}
