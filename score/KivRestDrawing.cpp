// Drawing of rests, grace notes and the clef, key and staff-sign changes of a staff.

#include <cmath>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivDrawFrame.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// Staff-unit point to view point: x from the page content's left, y from the bottom line.



double drawX(const KivChordOrRest *element) {
    // A negative pending x means there is none; zero is a valid pending position. The sideways
    // shift is added in either case.
    double x = element->m_pending_x >= 0.0 ? element->m_pending_x : element->m_xpos;
    return x + element->m_x_shift;
}

const double VOICE_COLORS[4][3] = {
    {0.96875, 0.54296875, 0.19140625},
    {0.0, 0.6999969482421875, 0.0},
    {0.1328125, 0.34375, 0.875},
    {0.70416259765625, 0.2666473388671875, 0.0},
};

void setVoiceColor(cairo_t *cr, const KivChordOrRest *element, bool selected) {
    int nr = element->m_voice != nullptr ? element->m_voice->m_voice_nr : 0;
    // An element without a voice gets the first colour, a number outside 0 to 3 the last, so the
    // table is never read out of bounds.
    if (nr < 0 || nr > 3) nr = 3;
    // Selection darkens each channel to 60 percent: a blue of 0.875 becomes 0.525.
    double f = selected ? 0.6 : 1.0;
    cairo_set_source_rgb(cr, VOICE_COLORS[nr][0] * f, VOICE_COLORS[nr][1] * f, VOICE_COLORS[nr][2] * f);
}

// Selected element: darker voice colour with colour notes, else red; otherwise the voice
// colour with colour notes. Answers whether a colour was set.
bool setElementColor(cairo_t *cr, const KivChordOrRest *element, const KivMainWindow *window, bool allowVoiceColor) {
    // Selection is tested before allowVoiceColor, so a selected element is recoloured even where
    // the caller rules out voice colours.
    if (window->m_selected_chord_or_rest == element) {
        if (window->m_color_notes)
            setVoiceColor(cr, element, true);
        else
            cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
        return true;
    }
    if (allowVoiceColor && window->m_color_notes) {
        setVoiceColor(cr, element, false);
        return true;
    }
    return false;
}

void fillDot(cairo_t *cr, const KivDrawFrame &f, double x, double y) {
    // cairo_arc joins an existing current point to the arc with a line, so the old path is dropped
    // first.
    cairo_new_path(cr);
    cairo_arc(cr, f.vx(x), f.vy(y), 0.05 * f.zoom, 0.0, 2.0 * M_PI);
    cairo_fill(cr);
}

// Keys have at most seven accidentals.
int clampKey(int key) { return key > 7 ? 7 : (key < -7 ? -7 : key); }

} // namespace

void KivChordOrRest::drawRest(cairo_t *cr) {
    // Filler rests stay invisible even when hidden elements are shown.
    if (m_auto_hidden) return;
    KivDrawFrame f;
    if (!f.init(this)) return;
    bool shownHidden = false;
    if (m_status & STAT_HIDDEN) {
        if (!f.window->getShowHidden()) return;
        cairo_set_source_rgb(cr, 1.0, 0.0, 1.0);
        shownHidden = true;
    }
    // Zero stands for a length without a rest glyph; the glyph and its dots are then skipped, but
    // a fermata is still drawn.
    unsigned long glyph = 0;
    switch (m_length) {
    case WHOLE_NOTE: glyph = 75; break;
    case NOTE_2: glyph = 76; break;
    case NOTE_4: glyph = 77; break;
    case NOTE_8: glyph = 78; break;
    case NOTE_16: glyph = 79; break;
    case NOTE_32: glyph = 80; break;
    case NOTE_64: glyph = 81; break;
    default: break;
    }
    bool selected = f.window->m_selected_chord_or_rest == this;
    // For a shown hidden rest voice colours are ruled out, so the magenta set above survives
    // unless the rest is selected.
    setElementColor(cr, this, f.window, !shownHidden);
    double x = drawX(this);
    if (glyph != 0) KivResource::showGlyph(cr, glyph, f.vx(x), f.vy(m_ypos));

    if (glyph != 0 && m_dot_count >= 1) {
        // Half and whole rests need their dots further right and at another height. A half rest at
        // x has its dots at x + 0.286 and x + 0.4213, a quarter rest at x + 0.1914 and x + 0.3267.
        double dx = 0.0, dy = 0.0;
        if (m_length == NOTE_2) {
            dx = 0.0946;
            dy = 0.2 * 0.22;
        } else if (m_length == WHOLE_NOTE) {
            dx = 0.0946;
            dy = -0.04774;
        }
        fillDot(cr, f, x + 0.1914 + dx, m_ypos + dy);
        // Second dot at the dot distance of notes, clear of the first.
        if (m_dot_count >= 2) fillDot(cr, f, x + 0.1914 + 0.13530000000000003 + dx, m_ypos + dy);
    }
    // The height is fixed relative to the staff, so the fermata does not follow a rest that was
    // moved up or down.
    if (m_status & STAT_FERMATA) KivResource::showGlyph(cr, 111, f.vx(x - 0.2), f.vy(-1.1));

    // Black is restored under the same conditions that can have changed the colour, since later
    // drawing shares this context.
    if (selected || f.window->m_color_notes || shownHidden) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
}

void KivChordOrRest::drawGrace(cairo_t *cr) {
    KivDrawFrame f;
    if (!f.init(this)) return;
    KivNote *note = getFirstNote();
    if (note == nullptr) return;
    bool colored = setElementColor(cr, this, f.window, true);
    double x = drawX(this);
    double y = note->getYpos();
    unsigned long glyph = 0;
    if (m_length == STROKEN_GRACE)
        glyph = 84;
    else if (m_length == GRACE_8 || m_length == GRACE_16)
        glyph = 85;
    if (glyph != 0) {
        KivResource::showGlyph(cr, glyph, f.vx(x), f.vy(y));
        if (m_beam != nullptr) {
            cairo_new_path(cr);
            // With a beam the stem ends at the beam's height taken at the stem's own x, so it
            // meets a sloping beam exactly.
            cairo_set_line_width(cr, 0.03 * f.zoom);
            cairo_move_to(cr, f.vx(x + 0.06), f.vy(y));
            cairo_line_to(cr, f.vx(x + 0.06), f.vy(m_beam->getYPosAt(x + 0.06)));
            cairo_stroke(cr);
        } else if (m_length != STROKEN_GRACE) {
            // A sixteenth gets an extra flag 0.1 below the one shared with the eighth; the stem
            // then rises 0.5 from the head, because smaller y is higher.
            if (m_length == GRACE_16) KivResource::showGlyph(cr, 86, f.vx(x), f.vy(y + 0.1));
            KivResource::showGlyph(cr, 86, f.vx(x), f.vy(y));
            cairo_new_path(cr);
            cairo_set_line_width(cr, 0.03 * f.zoom);
            cairo_move_to(cr, f.vx(x + 0.06), f.vy(y));
            cairo_line_to(cr, f.vx(x + 0.06), f.vy(y - 0.5));
            cairo_stroke(cr);
        }
    }
    // The colour is reset before the ledger lines, which are therefore black even for a selected
    // note.
    if (colored) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);

    int line = note->m_line;
    // Staff lines have the even numbers 0 to 8, so -1 and 9 are the spaces touching the staff and
    // need no ledger line.
    if (line >= -1 && line <= 9) return;
    double x0 = m_xpos + m_x_shift;
    double half = 0.066 + 0.0957;
    cairo_new_path(cr);
    cairo_set_line_width(cr, 0.019139999999999997 * f.zoom);
    if (line > 9) {
        // Clearing the lowest bit rounds down to a line: a note on 13 gets ledger lines at 12 and
        // 10, y -1.32 and -1.1.
        for (int l = line & ~1; l >= 10; l -= 2) {
            cairo_move_to(cr, f.vx(x0 - half), f.vy(-0.11 * l));
            cairo_line_to(cr, f.vx(x0 + half), f.vy(-0.11 * l));
        }
    } else {
        // The number is negated before rounding so that it goes toward the staff: -5 gives -4 and
        // -2. Masking -5 directly would give -6, a line beyond the note.
        for (int l = -((-line) & ~1); l <= -2; l += 2) {
            cairo_move_to(cr, f.vx(x0 - half), f.vy(-0.11 * l));
            cairo_line_to(cr, f.vx(x0 + half), f.vy(-0.11 * l));
        }
    }
    cairo_stroke(cr);
}

void KivChordOrRest::drawStaffSign(cairo_t *cr) {
    KivDrawFrame f;
    if (!f.init(this)) return;
    unsigned long glyph = 0;
    // For a staff sign m_dot_count holds the kind of sign; other kinds return before any colour is
    // set.
    if (m_dot_count == SIGN_BREATH1)
        glyph = 124;
    else if (m_dot_count == SIGN_BREATH2)
        glyph = 125;
    if (glyph == 0) return;
    bool selected = f.window->m_selected_chord_or_rest == this;
    if (selected) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    KivResource::showGlyph(cr, glyph, f.vx(drawX(this)), f.vy(m_ypos - 1.1));
    if (selected) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
}

void KivChordOrRest::drawKeyChange(cairo_t *cr) {
    KivDrawFrame f;
    if (!f.init(this)) return;
    int clef = TREBLE_CLEF, key = 0, octave = 0;
    // Only the clef is used from this answer, to find the lines of the accidentals; both keys come
    // from the element itself.
    getStaff()->getCurrentClefAndKeysig(m_midi_time, &clef, &key, &octave);
    // A key change keeps its new key in m_length and the old one in m_dot_count. The sign selects
    // the kind of accidental, the magnitude how many.
    int newKey = clampKey((int) m_length);
    int oldKey = clampKey(m_dot_count);
    bool selected = f.window->m_selected_chord_or_rest == this;
    if (selected) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    double x = drawX(this) - 0.2;
    // The accidentals of the old key that the new one drops are cancelled, then the new key follows.
    int firstCancelled = 0;
    // The range excludes its end. With 1 to 3 two cancelling glyphs are drawn and x advances by
    // 0.3828 before the new key starts; an empty range leaves x unchanged.
    const int cancelledEnd = KivStaff::getCancelledAccidentals(oldKey, newKey, &firstCancelled);
    for (int i = firstCancelled; i < cancelledEnd; i++) {
        int line = KivStaff::getKeysigLine(clef, oldKey < 0, i);
        KivResource::showGlyph(cr, 83, f.vx(x), f.vy(-0.11 * line));
        x += 0.1914;
    }
    // A new key of 0 draws nothing here, so only the cancelling glyphs appear.
    for (int i = 0; i < std::abs(newKey); i++) {
        int line = KivStaff::getKeysigLine(clef, newKey < 0, i);
        KivResource::showGlyph(cr, newKey > 0 ? 65 : 82, f.vx(x), f.vy(-0.11 * line));
        x += 0.1914;
    }
    if (selected) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
}

void KivChordOrRest::drawClefChange(cairo_t *cr) {
    KivDrawFrame f;
    if (!f.init(this)) return;
    // A clef change keeps its clef kind in m_length and its octave mark in m_dot_count.
    int kind = (int) m_length;
    bool selected = f.window->m_selected_chord_or_rest == this;
    if (selected) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    double x = drawX(this) + 0.1;
    double y = m_ypos - 0.33 + KivStaff::getClefOffset(kind);
    KivResource::showGlyph(cr, (unsigned long) KivStaff::getClefGlyph(kind), f.vx(x), f.vy(y));
    double dx = 0.0, dy = 0.0;
    // The mark's offsets count from the clef's own point, so it follows the clef when that is
    // moved.
    if (KivStaff::getOctaveMarkOffsets(kind, m_dot_count, &dx, &dy))
        KivResource::showGlyph(cr, 94, f.vx(x + dx), f.vy(y + dy));
    if (selected) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
}
