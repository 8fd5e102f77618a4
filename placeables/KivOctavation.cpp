/*
 * Draws an octave sign followed by a dashed line and translates between line types, pitch offsets
 * and glyphs. Either constructor reduces its input to m_octave, and the type, offset, glyph and
 * gap are all derived from that field. Drawing depends on the order, coordinates and staff list
 * that the base class works out in computeParams.
 */
#include "placeables/KivOctavation.h"

#include "placeables/KivLinePoint.h"
#include "resources/KivResource.h"

namespace {

// Has the shape of a SegmentFunc, so it serves both the direct call and forSegments; the width and
// dash pattern come from the context.
void dashed(cairo_t *cr, double xa, double xb, double y, void *)
{
    cairo_new_path(cr);
    cairo_move_to(cr, xa, y);
    cairo_line_to(cr, xb, y);
    cairo_stroke(cr);
}

} // namespace

KivOctavation::KivOctavation(KivLinePoint *start, KivLinePoint *end, int, int pitchOffset) : KivLine(start, end)
{
    // Any offset other than 24, -24 and -12 counts as one octave up, 0 included.
    m_octave = pitchOffset == 24 ? 2 : (pitchOffset == -24 ? -2 : (pitchOffset == -12 ? -1 : 1));
}

KivOctavation::KivOctavation(KivLinePoint *start, KivLinePoint *end, int lineType) : KivLine(start, end)
{
    m_octave = lineType == LINE_TYPE_OCTAVATION_DOWN1 ? -1
               : lineType == LINE_TYPE_OCTAVATION_UP2 ? 2
               : lineType == LINE_TYPE_OCTAVATION_DOWN2 ? -2
                                                        : 1;
}

int KivOctavation::getLineType()
{
    switch (m_octave) {
    case -1: return LINE_TYPE_OCTAVATION_DOWN1;
    case 2: return LINE_TYPE_OCTAVATION_UP2;
    case -2: return LINE_TYPE_OCTAVATION_DOWN2;
    default: return LINE_TYPE_OCTAVATION_UP1;
    }
}

int KivOctavation::getPitchOffset()
{
    switch (m_octave) {
    case 1: return 12;
    case -1: return -12;
    case 2: return 24;
    // The default stands for -2 here, while in getLineType and getGlyph it stands for 1.
    default: return -24;
    }
}

unsigned long KivOctavation::getGlyph()
{
    switch (m_octave) {
    case -1: return 108;
    case 2: return 109;
    case -2: return 110;
    default: return 107;
    }
}

// Page units left free for the sign before the dashes begin; the two-octave signs get more.
double KivOctavation::getGap() { return m_octave == 2 || m_octave == -2 ? 0.8 : 0.5; }

void KivOctavation::draw(cairo_t *cr, double leftX, double topY, double zoom, int)
{
    if (!m_drawable || !isComplete()) return;
    cairo_new_path(cr);
    KivResource::showGlyph(cr, getGlyph(), deviceXOf(m_start, m_start_x, zoom, leftX), zoom * m_start_y - topY);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.03 * zoom);
    // Dash lengths are not multiplied by zoom, unlike the line width, so the pattern stays equally
    // fine at each zoom.
    const double dashes[] = {1.0, 3.0};
    cairo_set_dash(cr, dashes, 2, 0.0);
    if (!m_spans_systems) {
        // Both ends use the start's height, so the line is level even if the end point sits higher
        // or lower.
        dashed(cr, deviceXOf(m_start, m_start_x + getGap(), zoom, leftX), deviceXOf(m_start, m_end_x, zoom, leftX),
               zoom * m_start_y - topY, nullptr);
    } else {
        forSegments(cr, m_staves, "KivOctavation::draw: error 1", m_start_x, m_start_y, m_end_x, zoom, leftX, topY,
                    dashed, nullptr);
    }
    // The dash pattern stays in the cairo context, so without this reset later strokes would be
    // dashed too.
    cairo_set_dash(cr, nullptr, 0, 0.0);
}
