/*
 * Draws a tempo-change word at the middle point of a three-point line and lets the user edit the
 * size of the change. The constructors pass the points to KivLine3 and then call computeParams,
 * and draw works from the coordinates, span flags and staff lists of the base. The guide lines on
 * both sides of the word appear just while the object is active. Edits go through
 * KivPlaceableEdit::record, so that they can be undone.
 */
#include "placeables/KivAcceleration.h"

#include <cmath>

#include "placeables/KivLinePoint.h"
#include "placeables/KivPlaceableEdit.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivScoreConstants.h"

namespace {

void guide(cairo_t *cr, double xa, double xb, double y, void *)
{
    cairo_new_path(cr);
    cairo_move_to(cr, xa, y);
    cairo_line_to(cr, xb, y);
    cairo_stroke(cr);
}

} // namespace

KivAcceleration::KivAcceleration(KivLinePoint *start, KivLinePoint *middle, KivLinePoint *end, bool ritardando,
                                 double tempoDiff)
    : KivLine3(start, middle, end), m_tempo_diff(tempoDiff), m_ritardando(ritardando)
{
    computeParams();
}

// Without a given change the tempo moves by 20 quarter beats per minute, down for a ritardando and
// up otherwise.
KivAcceleration::KivAcceleration(KivLinePoint *start, KivLinePoint *middle, KivLinePoint *end, bool ritardando)
    : KivAcceleration(start, middle, end, ritardando, ritardando ? -20.0 : 20.0)
{
}

void KivAcceleration::draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel)
{
    if (!m_drawable || !isComplete()) return;
    cairo_new_path(cr);
    cairo_select_font_face(cr, "Serif", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 0.4 * zoom);
    cairo_move_to(cr, deviceXOf(m_middle, m_middle_x - 0.5, zoom, leftX), zoom * (m_middle_y + 0.1) - topY);
    cairo_show_text(cr, m_ritardando ? "ritard." : "accel.");
    // The word replaced the font of the shared context, so the music font is set again for what is
    // drawn next. The stroke after it clears the current point the text left behind.
    KivResource::setMusicFont(cr, zoomLevel);
    cairo_stroke(cr);
    if (!isActive()) return;
    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    cairo_set_line_width(cr, 0.03 * zoom);
    double ym = zoom * m_middle_y - topY;
    // Each half is one straight line unless its span flag is set, when forSegments calls guide for
    // the pieces. The 0.6 left free on either side of the middle keeps the lines off the word,
    // which starts 0.5 before it.
    if (!m_spans_1)
        guide(cr, deviceXOf(m_start, m_start_x, zoom, leftX), deviceXOf(m_start, m_middle_x - 0.6, zoom, leftX), ym,
              nullptr);
    else
        forSegments(cr, m_staves_1, "KivAcceleration::draw: error 1", m_start_x, m_start_y, m_middle_x, zoom, leftX,
                    topY, guide, nullptr);
    if (!m_spans_2)
        guide(cr, deviceXOf(m_middle, m_middle_x + 0.6, zoom, leftX), deviceXOf(m_middle, m_end_x, zoom, leftX), ym,
              nullptr);
    else
        forSegments(cr, m_staves_2, "KivAcceleration::draw: error 2", m_middle_x, heightOn(m_middle->m_element->getStaff()),
                    m_end_x, zoom, leftX, topY, guide, nullptr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
}

void KivAcceleration::startContextDialog(GtkWidget *parent)
{
    unsigned int beat = NOTE_4;
    bool dotted = false;
    int value = (int) m_tempo_diff;
    if (!KivPlaceableEdit::askTempo(parent, &beat, &dotted, &value, true)) return;
    // A value in other beats is turned into quarter beats per minute.
    double given = dotted ? beat * 1.5 : beat;
    // The factor is a double, so a negative value keeps its sign although beat is unsigned. A
    // dotted quarter with 20 gives 20 * 1.5 = 30.
    double diff = value * given / NOTE_4;
    double old = m_tempo_diff;
    KivPlaceableEdit::record(m_start, [this, diff]() { m_tempo_diff = diff; }, [this, old]() { m_tempo_diff = old; });
}
