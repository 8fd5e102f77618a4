// Drawing of an element's first pass: its attached placeables, then the element; for a chord
// the stem with flags or tremolo strokes, the stem-end handle, the arpeggio, the stacked
// articulation, ornament and pedal signs, and the notes.

#include <cmath>

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivDrawFrame.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

constexpr double STEM_LINE_WIDTH = 0.04;
constexpr double SIGN_LINE_WIDTH = 0.04;
constexpr double THICK_LINE_WIDTH = 0.08;
constexpr double STROKE_LINE_WIDTH = 0.11;
// EXTENSION_32 and EXTENSION_64 in the geometry code are one and two of this distance; change them
// together, or the box and the drawn stem no longer agree.
constexpr double FLAG_DIST = 0.1914;           // between two flags or strokes
constexpr double STROKE_INSET = 0.264;         // unbeamed strokes stand this much nearer the heads
constexpr double BEAM_STROKE_START = 0.4 * 0.22;
// Same value as in the geometry code, where getStemX applies it; the two must stay equal for the
// drawn stem to stand where getStemX says.
constexpr double STEM_LEFT_SHIFT = 0.264;
constexpr double HANDLE_SIZE = 0.18;
constexpr double ARPEGGIO_STEP = 0.2;
constexpr int MAX_ARPEGGIO_SEGMENTS = 1000;    // far beyond any staff; damaged notes only

// Staff-unit point to view point: x from the left of the page content, y from the bottom line.



void line(cairo_t *cr, const KivDrawFrame &f, double x0, double y0, double x1, double y1)
{
    cairo_move_to(cr, f.vx(x0), f.vy(y0));
    cairo_line_to(cr, f.vx(x1), f.vy(y1));
}

void strokeLine(cairo_t *cr, const KivDrawFrame &f, double width, double x0, double y0, double x1, double y1)
{
    // Drops whatever path is pending, so a caller must stroke or fill its own path before calling
    // this.
    cairo_new_path(cr);
    cairo_set_line_width(cr, f.len(width));
    line(cr, f, x0, y0, x1, y1);
    cairo_stroke(cr);
}

// Number of beams (or flags) of a notated length.
int beamsOf(unsigned int length)
{
    switch (length) {
    case NOTE_64: return 4;
    case NOTE_32: return 3;
    case NOTE_16: return 2;
    case NOTE_8: return 1;
    default: return 0;
    }
}

int strokesOf(unsigned int status)
{
    switch (status & TREMOLO_MASK) {
    case STAT_TREMOLO1: return 1;
    case STAT_TREMOLO2: return 2;
    case STAT_TREMOLO3: return 3;
    case STAT_TREMOLO4: return 4;
    default: return 0;
    }
}

void drawHandle(cairo_t *cr, const KivDrawFrame &f, KivChordOrRest *chord)
{
    if (f.window->m_stem_drag_chord == chord)
        cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    else
        cairo_set_source_rgb(cr, 0.0, 0.0, 1.0);
    cairo_new_path(cr);
    cairo_set_line_width(cr, f.len(STEM_LINE_WIDTH));
    // The rectangle is centred on the stem end, reaching 0.09 to either side, so m_stem_x and
    // m_stem_end_y must be set before this call.
    cairo_rectangle(cr, f.vx(chord->m_stem_x - HANDLE_SIZE / 2), f.vy(chord->m_stem_end_y - HANDLE_SIZE / 2),
                    f.len(HANDLE_SIZE), f.len(HANDLE_SIZE));
    cairo_stroke(cr);
    // Back to black, since the sign lines that drawChord strokes after the handle set no colour of
    // their own.
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
}

bool handleWanted(const KivDrawFrame &f, KivChordOrRest *chord)
{
    return f.window->m_selected_chord_or_rest == chord && !f.window->isInsertMode();
}

// Near-head signs, drawn at (xs, y) with the chord's drawing direction s.
void drawNearSign(cairo_t *cr, const KivDrawFrame &f, int sign, double xs, double y, double s)
{
    // s mirrors the shapes: y grows downwards, so with s = 1 (stem down, sign above the head) y -
    // 0.16 * s lies further up, and with s = -1 further down. The shape thus grows away from the
    // head.
    cairo_new_path(cr);
    cairo_set_line_width(cr, f.len(SIGN_LINE_WIDTH));
    switch (sign) {
    case STACK_STACC:
        cairo_arc(cr, f.vx(xs), f.vy(y), f.len(0.05), 0.0, 2.0 * M_PI);
        cairo_fill(cr);
        break;
    case STACK_STACCATISSIMO:
        cairo_move_to(cr, f.vx(xs - 0.052), f.vy(y - 0.16 * s));
        cairo_curve_to(cr, f.vx(xs - 0.052), f.vy(y - 0.16 * s), f.vx(xs), f.vy(y - 0.24 * s), f.vx(xs + 0.052),
                       f.vy(y - 0.16 * s));
        cairo_line_to(cr, f.vx(xs + 0.016), f.vy(y));
        cairo_line_to(cr, f.vx(xs - 0.016), f.vy(y));
        cairo_line_to(cr, f.vx(xs - 0.052), f.vy(y - 0.16 * s));
        cairo_fill(cr);
        break;
    case STACK_TENUTO:
        line(cr, f, xs - 0.1, y, xs + 0.1, y);
        cairo_stroke(cr);
        break;
    case STACK_SFORZANDO:
        cairo_move_to(cr, f.vx(xs - 0.1), f.vy(y));
        cairo_line_to(cr, f.vx(xs + 0.1), f.vy(y - 0.075 * s));
        cairo_line_to(cr, f.vx(xs - 0.1), f.vy(y - 0.15 * s));
        cairo_stroke(cr);
        break;
    case STACK_SFORZATO:
        // The mark is not simply mirrored: above the head it is a peak with the thick leg on the
        // left, below it a trough with the thick leg on the right. strokeLine starts its own path
        // for each leg because the widths differ.
        if (s > 0) {
            strokeLine(cr, f, THICK_LINE_WIDTH, xs - 0.075, y, xs, y - 0.2);
            strokeLine(cr, f, SIGN_LINE_WIDTH, xs, y - 0.2, xs + 0.075, y);
        } else {
            strokeLine(cr, f, SIGN_LINE_WIDTH, xs - 0.075, y, xs, y + 0.2);
            strokeLine(cr, f, THICK_LINE_WIDTH, xs, y + 0.2, xs + 0.075, y);
        }
        break;
    default:
        break;
    }
}

struct GlyphSign {
    int sign;
    unsigned long glyph;
};

// Far signs drawn as glyphs, in drawing order (the bow marks come before them).
const GlyphSign far_glyph_signs[] = {
    {STACK_TRILL, 99},  {STACK_OPEN_HIHAT, 100}, {STACK_CLOSED_HIHAT, 126}, {STACK_PRALL, 101},
    {STACK_MORDENT, 102}, {STACK_TURN, 127},     {STACK_REVTURN, 128},      {STACK_FERMATA, 111},
    {STACK_PED_ON, 97}, {STACK_PED_OFF, 98},
};

} // namespace

void KivChordOrRest::draw(cairo_t *cr, bool *secondPass)
{
    // Cleared before the early returns, so a pass that draws nothing leaves no stale request for a
    // second pass in the element.
    m_deferred_texts = false;
    m_has_lyrics = false;
    if (cr == nullptr) return;
    KivMainWindow *window = getMainWindow();
    if (window == nullptr) return;

    double scale = window->m_current_scale / 50.0;
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *placeable = (KivFreeReplaceable *) l->data;
        if (placeable == nullptr) continue;
        if (placeable->getType() & (FREE_PLACEABLE_TEXT | FREE_PLACEABLE_CHORD_NAME)) {
            // Texts and chord names are left out here and only flagged; drawing them is left to
            // the second pass.
            m_deferred_texts = true;
            continue;
        }
        placeable->draw(cr, window->getScrollX(), window->getScrollY(), window->m_current_zoom,
                        window->m_zoom_level, scale);
    }
    // The caller's flag is only raised, not cleared, so one bool can gather the answer over many
    // elements.
    if (m_deferred_texts && secondPass != nullptr) *secondPass = true;

    switch (m_type) {
    case TYPE_CHORD: drawChord(cr); break;
    case TYPE_REST: drawRest(cr); break;
    case TYPE_GRACE: drawGrace(cr); break;
    case TYPE_CLEF: drawClefChange(cr); break;
    case TYPE_KEYSIG: drawKeyChange(cr); break;
    case TYPE_STAFF_SIGN: drawStaffSign(cr); break;
    default: return;
    }

    if (m_type == TYPE_CHORD) {
        for (int i = 0; i < LYRICS_LINE_COUNT; i++)
            if (m_lyrics[i] != nullptr) m_has_lyrics = true;
        if (m_has_lyrics && secondPass != nullptr) *secondPass = true;
    }
}

void KivChordOrRest::drawChord(cairo_t *cr)
{
    KivDrawFrame f;
    if (!f.init(this)) return;
    GList *lastLink = g_list_last(m_notes);
    if (lastLink == nullptr) return;
    KivNote *first = (KivNote *) m_notes->data;
    KivNote *last = (KivNote *) lastLink->data;

    // A pending position that is not negative replaces the stored one; m_x_shift, the shift
    // between voices, is added to either.
    double X = (m_pending_x >= 0.0 ? m_pending_x : m_xpos) + m_x_shift;
    // s is the direction of the stem in y: 1 down, -1 up. A beam overrides the chord's own
    // STAT_UP.
    double s = m_beam != nullptr ? (m_beam->m_up ? -1.0 : 1.0) : ((m_status & STAT_UP) ? -1.0 : 1.0);
    if (s > 0 && m_stem_left) X -= STEM_LEFT_SHIFT;
    // The stem starts at nearNote, runs past the heads to farNote and beyond. With the stem down
    // it starts at the highest note, and its free length counts from the lowest.
    KivNote *nearNote = s > 0 ? last : first;
    KivNote *farNote = s > 0 ? first : last;
    double yN = nearNote->getYpos();
    double yF = farNote->getYpos();

    // The first note decides for the whole chord. Without a stem the flags, strokes and handle are
    // skipped too and the stored stem end stays as it was; arpeggio, signs and notes are still
    // drawn.
    if (first->m_note_head != GUITAR_NOTE_NO_STEM) {
        if (m_beam != nullptr) {
            double e = m_beam->getYPosAt(X);
            strokeLine(cr, f, STEM_LINE_WIDTH, X, yN, X, e);
            m_stem_end_y = e;
            m_stem_x = X;
            int n = strokesOf(m_status);
            // Beams already count as strokes, so only the missing ones are drawn. An eighth in a
            // beam with STAT_TREMOLO3 starts at i = 1 and gets two strokes, 0.2794 and 0.4708 from
            // the beam towards the heads.
            int i = beamsOf(m_length);
            if (i < n) {
                double m = m_beam->m_slope;
                cairo_new_path(cr);
                cairo_set_line_width(cr, f.len(STROKE_LINE_WIDTH));
                for (; i < n; i++) {
                    double off = s * (BEAM_STROKE_START + FLAG_DIST * i);
                    // The left end takes + 0.154 * m and the right end - 0.154 * m, so a positive
                    // slope rises to the right and the strokes run parallel to the beam.
                    line(cr, f, X - 0.154, e + 0.154 * m - off, X + 0.154, e - 0.154 * m - off);
                }
                cairo_stroke(cr);
            }
            if (handleWanted(f, this) && (m_beam->isFirstInBeam(this) || m_beam->isLastInBeam(this)))
                drawHandle(cr, f, this);
        } else {
            double P = m_stem_height;
            int slots = -1;   // no stem
            // The shorter of the notated and the tremolo length sets the number of slots and the
            // stem length. A quarter with STAT_TREMOLO3 counts as a 32nd: three slots, and the
            // stem grows by 0.1914.
            switch (getTremoloLength()) {
            case NOTE_2:
            case NOTE_4: slots = 0; break;
            case NOTE_8: slots = 1; break;
            case NOTE_16: slots = 2; break;
            case NOTE_32: slots = 3; P += FLAG_DIST; break;
            case NOTE_64: slots = 4; P += 2 * FLAG_DIST; break;
            default: break;
            }
            if (slots >= 0) {
                static const unsigned int limits[4] = {NOTE_8, NOTE_16, NOTE_32, NOTE_64};
                unsigned long flag = s < 0 ? 71 : 74;
                for (int j = 0; j < slots; j++) {
                    // Slot j is a flag if the notated length itself has that flag, else a tremolo
                    // stroke. An eighth with STAT_TREMOLO3 gets a flag in slot 0 and strokes in
                    // slots 1 and 2. Larger values are longer notes, hence <=.
                    if (m_length <= limits[j])
                        KivResource::showGlyph(cr, flag, f.vx(X), f.vy(yF + s * (P - FLAG_DIST * j)));
                    else
                        KivResource::showGlyph(cr, 129, f.vx(X),
                                               f.vy(yF + s * (P - FLAG_DIST * j - STROKE_INSET)));
                }
                strokeLine(cr, f, STEM_LINE_WIDTH, X, yN, X, yF + s * P);
                m_stem_end_y = yF + s * P;
                m_stem_x = X;
                if (handleWanted(f, this)) drawHandle(cr, f, this);
            } else {
                // No stem: the handle stands where the stem would end, which the hit test takes.
                m_stem_end_y = yF + s * P;
                m_stem_x = X;
                if (handleWanted(f, this)) drawHandle(cr, f, this);
            }
        }
    }

    if (m_status & STAT_ARPEGGIO) {
        // One segment more than the whole steps in the span: 0.77 between the outer heads gives
        // 0.97 / 0.2, so 4 segments, the last starting 0.6 from yN. A single note still gets one.
        int n = (int) ((s * (yF - yN) + ARPEGGIO_STEP) / ARPEGGIO_STEP);
        if (n < 1) n = 1;
        if (n > MAX_ARPEGGIO_SEGMENTS) n = MAX_ARPEGGIO_SEGMENTS;
        double ax = m_xpos + m_bbox_xpos + 0.15;
        for (int k = 0; k < n; k++) KivResource::showGlyph(cr, 112, f.vx(ax), f.vy(yN + s * ARPEGGIO_STEP * k));
    }

    // Each sign stands at the place the stacking recorded for it; a sign that found no
    // place (or whose bit is clear) is not drawn.
    double xs = X + 0.13 * s;
    // getSignYpos writes y only when it returns true, so each drawing call must stay behind its
    // test.
    double y = 0.0;
    static const struct {
        unsigned int bit;
        int sign;
    } near_signs[] = {{STAT_STACC, STACK_STACC}, {STAT_STACCATISSIMO, STACK_STACCATISSIMO},
                      {STAT_TENUTO, STACK_TENUTO}, {STAT_SFORZANDO, STACK_SFORZANDO},
                      {STAT_SFORZATO, STACK_SFORZATO}};
    for (const auto &n : near_signs)
        if ((m_status & n.bit) && getSignYpos(n.sign, &y)) drawNearSign(cr, f, n.sign, xs, y, s);

    if ((m_status & STAT_BOW_UP) && getSignYpos(STACK_BOW_UP, &y)) {
        cairo_new_path(cr);
        cairo_set_line_width(cr, f.len(SIGN_LINE_WIDTH));
        cairo_move_to(cr, f.vx(xs - 0.1), f.vy(y - 0.3));
        cairo_line_to(cr, f.vx(xs), f.vy(y));
        cairo_line_to(cr, f.vx(xs + 0.1), f.vy(y - 0.3));
        cairo_stroke(cr);
    }
    if ((m_status & STAT_BOW_DOWN) && getSignYpos(STACK_BOW_DOWN, &y)) {
        cairo_new_path(cr);
        cairo_set_line_width(cr, f.len(SIGN_LINE_WIDTH));
        line(cr, f, xs - 0.125, y + 0.07, xs - 0.125, y - 0.13);
        line(cr, f, xs + 0.125, y + 0.07, xs + 0.125, y - 0.13);
        cairo_stroke(cr);
        strokeLine(cr, f, THICK_LINE_WIDTH, xs - 0.125, y - 0.13, xs + 0.125, y - 0.13);
    }
    for (const GlyphSign &g : far_glyph_signs) {
        bool wanted;
        // The hi-hat signs are not read from the status bits; xPositNotes derives their flags from
        // the note heads.
        switch (g.sign) {
        case STACK_TRILL: wanted = (m_status & STAT_TRILL) != 0; break;
        case STACK_OPEN_HIHAT: wanted = m_has_open_hihat; break;
        case STACK_CLOSED_HIHAT: wanted = m_has_closed_hihat; break;
        case STACK_PRALL: wanted = (m_status & STAT_PRALL) != 0; break;
        case STACK_MORDENT: wanted = (m_status & STAT_MORDENT) != 0; break;
        case STACK_TURN: wanted = (m_status & STAT_TURN) != 0; break;
        case STACK_REVTURN: wanted = (m_status & STAT_REVTURN) != 0; break;
        case STACK_FERMATA: wanted = (m_status & STAT_FERMATA) != 0; break;
        case STACK_PED_ON: wanted = (m_status & STAT_PED_ON) != 0; break;
        case STACK_PED_OFF: wanted = (m_status & STAT_PED_OFF) != 0; break;
        default: wanted = false; break;
        }
        if (wanted && getSignYpos(g.sign, &y)) KivResource::showGlyph(cr, g.glyph, f.vx(xs), f.vy(y));
    }

    // Notes come last and so lie over the stem, the arpeggio and the signs.
    for (GList *l = m_notes; l != nullptr; l = l->next) ((KivNote *) l->data)->draw(cr);
}
