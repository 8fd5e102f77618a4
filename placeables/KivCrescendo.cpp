/*
 * Draws a hairpin as two lines meeting in a point and lets the user edit its volume change. When
 * the line stays in one system, draw calls the local hairpin function directly; otherwise it hands
 * the same function to forSegments, with zoom and direction packed in a Hairpin behind the void
 * pointer. An incomplete or undrawable line is skipped.
 */
#include "placeables/KivCrescendo.h"

#include <cmath>

#include "placeables/KivLinePoint.h"
#include "placeables/KivPlaceableEdit.h"

namespace {

struct Hairpin {
    bool decrescendo;
    double zoom;
};

// One hairpin from device xa to xb at device y, opening at the right for a crescendo.
void hairpin(cairo_t *cr, double xa, double xb, double y, void *data)
{
    const Hairpin *h = (const Hairpin *) data;
    // opening works in staff units, so the device length is divided by zoom and the result scaled
    // back. A length of 2 gives 0.08 to each side of y; from 2.5 on it stays at 0.1.
    double open = h->zoom * KivCrescendo::opening((xb - xa) / h->zoom);
    double narrow = h->decrescendo ? xb : xa, wide = h->decrescendo ? xa : xb;
    cairo_new_path(cr);
    cairo_move_to(cr, wide, y + open);
    cairo_line_to(cr, narrow, y);
    cairo_line_to(cr, wide, y - open);
    cairo_stroke(cr);
}

} // namespace

KivCrescendo::KivCrescendo(KivLinePoint *start, KivLinePoint *end, bool decrescendo, int volumeDiff)
    : KivLine(start, end), m_decrescendo(decrescendo), m_volume_diff(volumeDiff)
{
}

KivCrescendo::KivCrescendo(KivLinePoint *start, KivLinePoint *end, bool decrescendo)
    : KivCrescendo(start, end, decrescendo, decrescendo ? -40 : 40)
{
}

double KivCrescendo::opening(double length) { return std::fmin(0.04 * length, 0.1); }

void KivCrescendo::draw(cairo_t *cr, double leftX, double topY, double zoom, int)
{
    if (!m_drawable || !isComplete()) return;
    cairo_set_line_width(cr, 0.04 * zoom);
    Hairpin h = {m_decrescendo, zoom};
    if (!m_spans_systems) {
        hairpin(cr, deviceXOf(m_start, m_start_x, zoom, leftX), deviceXOf(m_start, m_end_x, zoom, leftX),
                zoom * m_start_y - topY, &h);
        return;
    }
    forSegments(cr, m_staves, "KivCrescendo::draw: error 1", m_start_x, m_start_y, m_end_x, zoom, leftX, topY,
                hairpin, &h);
}

void KivCrescendo::startContextDialog(GtkWidget *parent)
{
    int diff = m_volume_diff;
    if (!KivPlaceableEdit::askVolume(parent, &diff, true)) return;
    int old = m_volume_diff;
    // The old value is copied before the change, so undo does not depend on the member's later
    // state.
    KivPlaceableEdit::record(m_start, [this, diff]() { m_volume_diff = diff; }, [this, old]() { m_volume_diff = old; });
}
