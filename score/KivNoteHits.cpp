// A note under the pointer: the vertical drag of its head to another line, and the hit test
// of its head and of the tie that leaves it.

#include "score/KivNote.h"

#include <cmath>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivStaff.h"

namespace {

// The hit box of every head kind is taken from this one glyph, the black normal head.
constexpr int BLACK_HEAD_GLYPH = 70;
constexpr double HALF_LINE = 0.11;
// A drag further than this many lines from the note is held there.
constexpr double MAX_DRAG_LINES = 1000.0;

double chordX(const KivChordOrRest *chord)
{
    return (chord->m_pending_x >= 0.0 ? chord->m_pending_x : chord->m_xpos) + chord->m_x_shift;
}

// The bounds may come in either order, because m_tie_y0 is negative for a tie above the heads.
bool strictlyBetween(double v, double a, double b)
{
    return a < b ? (a < v && v < b) : (b < v && v < a);
}

} // namespace

bool KivNote::testLineChange(double y)
{
    if (m_note_head == GUITAR_NOTE || m_note_head == GUITAR_NOTE_NO_STEM) return false;
    KivStaff *staff = getStaff();
    if (staff == nullptr) return false;
    double px = 0.0, rel = 0.0;
    staff->getRelativePosition(0.0, y, &px, &rel);
    double lines = (m_ypos - rel) / HALF_LINE;
    // This test must come before the clamp, since fmin and fmax drop a NaN and would turn it into
    // a drag of 1000 lines. The clamp in turn keeps the cast to int in range.
    if (std::isnan(lines)) return false;
    lines = std::fmax(-MAX_DRAG_LINES, std::fmin(MAX_DRAG_LINES, lines));
    int line = m_line + (int) std::trunc(lines);
    if (line == m_drag_line) return false;
    m_drag_line = line;
    m_drag_ypos = -line * 0.22 * 0.5;
    return true;
}

// Only a hit on the head returns true. A hit on the tie records the note in m_selected_tie_note
// and still returns false.
bool KivNote::trySelect(double x, double y)
{
    KivStaff *staff = getStaff();
    KivMainWindow *window = getMainWindow();
    if (staff == nullptr || window == nullptr || m_chord == nullptr) return false;
    double px = 0.0, py = 0.0;
    staff->getRelativePosition(x, y, &px, &py);

    if (KivResource::m_font_face != nullptr) {
        int level = window->m_zoom_level;
        if (level < 0 || level >= KivResource::ZOOM_LEVEL_COUNT) level = KivResource::DEFAULT_ZOOM_LEVEL;
        double zoom = KivResource::getZoomLevel(level);
        const cairo_text_extents_t *ext = KivResource::getGlyphExtents(level, BLACK_HEAD_GLYPH);
        if (ext != nullptr && zoom > 0.0) {
            // Glyph extents are measured at the zoom level, so dividing by the zoom brings them to
            // the staff units of px and py.
            double hx = chordX(m_chord) + m_xpos + ext->x_bearing / zoom;
            double hy = m_ypos + ext->y_bearing / zoom;
            if (hx < px && px < hx + ext->width / zoom && hy < py && py < hy + ext->height / zoom) {
                window->m_selected_note = this;
                return true;
            }
        }
    }
    if (m_tied_forward != nullptr && m_tie_xpos0 < px && px < m_tie_xpos1 &&
        strictlyBetween(py, m_ypos, m_ypos + m_tie_y0))
        window->m_selected_tie_note = this;
    return false;
}
