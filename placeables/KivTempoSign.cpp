// Metronome marks: the beat and its dot, the tempo digits, ms per quarter and drawing.

#include "placeables/KivTempoSign.h"

#include <cmath>

#include "placeables/KivPlaceableEdit.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"

KivTempoSign::KivTempoSign(unsigned int beat, unsigned int tempo, KivChordOrRest *element, double x, double y,
                           bool relative)
    : KivFreeReplaceable(element, x, y, relative), m_beat(beat), m_tempo(limitTempo(tempo)) {
    computeGlypths();
}

KivTempoSign::KivTempoSign(unsigned int beat, unsigned int tempo, KivChordOrRest *element)
    : KivFreeReplaceable(element), m_beat(beat), m_tempo(limitTempo(tempo)) {
    computeGlypths();
}

KivTempoSign::KivTempoSign(unsigned int beat, unsigned int tempo) : m_beat(beat), m_tempo(limitTempo(tempo)) {
    computeGlypths();
}

// Ask this before constructing a sign or calling setTempo() with a length from elsewhere:
// computeGlypths() aborts on any other length. A dotted whole note is not among the accepted ones.
bool KivTempoSign::isValidBeat(unsigned int beat) {
    switch (beat) {
    case NOTE_16: case NOTE_8: case NOTE_4: case NOTE_2: case WHOLE_NOTE:
    case NOTE_16 * 3 / 2: case NOTE_8 * 3 / 2: case NOTE_4 * 3 / 2: case NOTE_2 * 3 / 2:
        return true;
    default:
        return false;
    }
}

// Only 0 is raised: 5 stays 5 here, whereas clampTempo(5) gives 10. Zero must not remain, as
// getTempoInverse() divides by the tempo.
unsigned int KivTempoSign::limitTempo(unsigned int tempo) {
    if (tempo == 0) return MIN_TEMPO;
    return tempo > MAX_TEMPO ? MAX_TEMPO : tempo;
}

// The wide signed argument lets negative values arrive as such: -3 becomes 10 instead of wrapping
// round to a huge tempo.
unsigned int KivTempoSign::clampTempo(long long tempo) {
    if (tempo < (long long) MIN_TEMPO) return MIN_TEMPO;
    if (tempo > (long long) MAX_TEMPO) return MAX_TEMPO;
    return (unsigned int) tempo;
}

// Expects the given length in m_beat, plain or dotted, and leaves the plain one there with the dot
// in m_dotted. A second run on a dotted sign would find the plain length and drop the dot, so
// m_beat has to be set from getGivenBeat() first.
void KivTempoSign::computeGlypths() {
    switch (m_beat) {
    case NOTE_16: case NOTE_8: case NOTE_4: case NOTE_2: case WHOLE_NOTE:
        m_dotted = false;
        break;
    case NOTE_16 * 3 / 2: case NOTE_8 * 3 / 2: case NOTE_4 * 3 / 2: case NOTE_2 * 3 / 2:
        m_beat = m_beat * 2 / 3;
        m_dotted = true;
        break;
    default:
        KivResource::Abort("KivTempoSign::computeGlypths");
    }
    // setTempo() stores its value unchecked; limiting it here keeps it within three digits, the
    // size of m_digit_glyphs.
    m_tempo = limitTempo(m_tempo);
    // The glyph of a digit is the digit plus 49, so 120 becomes 50, 51, 49.
    if (m_tempo <= 9) {
        m_digit_count = 1;
        m_digit_glyphs[0] = m_tempo + 49;
    } else if (m_tempo <= 99) {
        m_digit_count = 2;
        m_digit_glyphs[0] = m_tempo / 10 + 49;
        m_digit_glyphs[1] = m_tempo % 10 + 49;
    } else {
        m_digit_count = 3;
        m_digit_glyphs[0] = m_tempo / 100 + 49;
        m_digit_glyphs[1] = (m_tempo / 10) % 10 + 49;
        m_digit_glyphs[2] = m_tempo % 10 + 49;
    }
}

double KivTempoSign::getTempoInverse() {
    unsigned int b = m_dotted ? m_beat * 3 / 2 : m_beat;
    // The cast comes before the division; in whole numbers a beat longer than a quarter would give
    // 0. Half note = 60 yields 0.5 * 60000 / 60 = 500 ms.
    return (double) NOTE_4 / b * 60000.0 / m_tempo;
}

void KivTempoSign::setTempo(unsigned int beat, unsigned int tempo) {
    m_beat = beat;
    m_tempo = tempo;
    computeGlypths();
}

KivFreeReplaceable *KivTempoSign::clone(GList **, KivChordOrRest *newElement, GtkWidget *, KivMainWindow *) {
    // The given beat carries the dot into the copy; m_beat alone would lose it.
    return new KivTempoSign(getGivenBeat(), m_tempo, newElement, m_x, m_y, !m_absolute);
}

void KivTempoSign::draw(cairo_t *cr, double leftX, double topY, double z, int, double) {
    if (m_element == nullptr) return;
    KivPage *page = m_element->getPage();
    double left = page != nullptr ? page->getContentXpos() : 0.0;
    double x = getAbsX(), y = getAbsY();
    bool active = isActive();
    cairo_new_path(cr);
    if (active) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    unsigned long head = m_beat == WHOLE_NOTE ? 72 : (m_beat == NOTE_2 ? 73 : 70);
    bool flagged = m_beat == NOTE_8 || m_beat == NOTE_16;
    // Flags need room, so the equals sign and the digits move right by 0.15.
    double k = flagged ? 0.15 : 0.0;
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    // The origin moves to the sign before the scaling to 0.6, so the offsets, glyphs and line
    // widths that follow all shrink together around that point.
    cairo_translate(cr, z * (left + x - 0.4) - leftX, z * y - topY);
    cairo_scale(cr, 0.6, 0.6);
    KivResource::showGlyph(cr, head, 0.0, 0.0);
    if (m_dotted) {
        cairo_new_path(cr);
        cairo_arc(cr, 0.286 * z, 0.0, 0.044 * z, 0.9, 2.0 * M_PI);
        cairo_fill(cr);
    }
    // Start of the digits, extra shift of the flags, and the right and left ends of the equals
    // sign. A dot moves all four by 0.088.
    double a = m_dotted ? 0.638 : 0.55, b = m_dotted ? 0.088 : 0.0;
    double c = m_dotted ? 0.688 : 0.6, d = m_dotted ? 0.388 : 0.3;
    if (flagged) KivResource::showGlyph(cr, 71, z * (b + 0.28776 - 0.15), -0.8 * 0.748 * z);
    // A sixteenth gets this second flag below the one it shares with the eighth.
    if (m_beat == NOTE_16) KivResource::showGlyph(cr, 71, z * (b + 0.28776 - 0.15), -0.6 * 0.748 * z);
    for (int i = 0; i < m_digit_count; i++)
        KivResource::showGlyph(cr, m_digit_glyphs[i], z * (a + k + 0.3 * i), 0.2 * z);
    cairo_stroke(cr);
    // Only the whole note, the longest of the five plain lengths, goes without a stem.
    if (m_beat < WHOLE_NOTE) {
        cairo_set_line_width(cr, 1.4 * 0.04 * z);
        cairo_move_to(cr, 0.13776 * z, 0.0);
        cairo_line_to(cr, 0.13776 * z, -0.8 * 0.748 * z);
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, 0.04 * z);
    cairo_move_to(cr, z * (k + c), 0.0);
    cairo_line_to(cr, z * (k + d), 0.0);
    cairo_move_to(cr, z * (k + c), -0.1 * z);
    cairo_line_to(cr, z * (k + d), -0.1 * z);
    cairo_stroke(cr);
    if (active) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    // The connection line is given in page coordinates, so the shift and the scaling must be
    // undone before it is drawn.
    cairo_set_matrix(cr, &saved);
    if (m_absolute) drawConnection(cr, x, y, leftX, topY, z);
}

void KivTempoSign::startContextDialog(GtkWidget *parent) {
    unsigned int beat = m_beat;
    bool dotted = m_dotted;
    int tempo = (int) m_tempo;
    if (!KivPlaceableEdit::askTempo(parent, &beat, &dotted, &tempo)) return;
    unsigned int newBeat = dotted ? beat * 3 / 2 : beat;
    unsigned int newTempo = clampTempo(tempo);
    // The dialog returns beat and dot separately, so a dotted whole note can be put together; it
    // is dropped here without a change, before setTempo() could abort on it.
    if (!isValidBeat(newBeat)) return;
    // The old values are read before record(), which carries out the change at once. Both
    // functions keep a bare pointer to this sign, so it has to outlive the undo step.
    unsigned int oldBeat = getGivenBeat(), oldTempo = m_tempo;
    KivPlaceableEdit::record(this, [this, newBeat, newTempo]() { setTempo(newBeat, newTempo); },
                             [this, oldBeat, oldTempo]() { setTempo(oldBeat, oldTempo); });
}
