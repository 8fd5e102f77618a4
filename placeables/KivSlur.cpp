// Slur geometry: ordering the three points and the Bezier bands on one or two systems.

#include "placeables/KivSlur.h"

#include <cmath>
#include <utility>

#include "placeables/KivSlurPoint.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

constexpr double MIN_LENGTH = 1e-9;

// Control points A and B of a band edge around the middle (mx, my) for the direction (ux, uy);
// the first rule serves a one-system band and the first part of two.
void firstRule(double mx, double my, double ux, double uy, double *c)
{
    // A goes to the upper edge and B to the lower one, as y grows downwards; the gap between them
    // gives the band its thickness. A level slur, direction (1, 0), with its middle at (5, 2) gets
    // A (5, 1.9) and B (5.05, 2.1). A rising one halves the vertical offsets and pushes B further
    // along.
    if (uy >= 0) {
        c[0] = mx - 0.1 * uy;
        c[1] = my - 0.1 * ux;
        c[2] = mx + 0.1 * uy + 0.05 * ux;
        c[3] = my + 0.1 * ux;
    } else {
        c[0] = mx - 0.1 * uy;
        c[1] = my - 0.05 * ux;
        c[2] = mx + 0.1 * uy + 0.25 * ux;
        c[3] = my + 0.05 * ux;
    }
}

// The two cases of firstRule swapped: what that one does for uy >= 0 is done here for uy < 0. It
// shapes the second band of a slur over a system break.
void secondRule(double mx, double my, double ux, double uy, double *c)
{
    if (uy >= 0) {
        c[0] = mx - 0.1 * uy;
        c[1] = my - 0.05 * ux;
        c[2] = mx + 0.1 * uy + 0.25 * ux;
        c[3] = my + 0.05 * ux;
    } else {
        c[0] = mx - 0.1 * uy;
        c[1] = my - 0.1 * ux;
        c[2] = mx + 0.1 * uy + 0.05 * ux;
        c[3] = my + 0.1 * ux;
    }
}

// Slur positions are measured from the left edge of the page's content, so draw() adds this before
// zooming. Without an element or a page it is 0.
double contentLeft(KivSlurPoint *p)
{
    KivPage *page = p->m_element != nullptr ? p->m_element->getPage() : nullptr;
    return page != nullptr ? page->getContentXpos() : 0.0;
}

// The point's height over another staff: its offset from its own staff, on that one.
double yOnStaff(KivSlurPoint *p, KivStaff *staff)
{
    // A relative point already stores its offset; an absolute one first loses its own staff's
    // reference height. Absolute 12 over a reference of 10 is offset 2, and on a staff with its
    // system at 20 and its middle at 3 it becomes 25.
    double rel = p->m_absolute ? p->m_y - KivFreeReplaceable::staffRefY(p->m_element) : p->m_y;
    double systemY = staff->m_system != nullptr ? staff->m_system->m_ypos : 0.0;
    return rel + systemY + staff->getMidPos();
}

void band(cairo_t *cr, double x0, double y0, double ax, double ay, double bx, double by, double x2, double y2)
{
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    // Out along A and back along B: each curve starts with a control point equal to its start, and
    // both edges share their ends, so the band tapers to a point on either side.
    cairo_curve_to(cr, x0, y0, ax, ay, x2, y2);
    cairo_curve_to(cr, x2, y2, bx, by, x0, y0);
    cairo_close_path(cr);
    cairo_fill(cr);
}

} // namespace

KivSlur::KivSlur(KivSlurPoint *points[3])
{
    // Null entries are accepted but not counted, so m_refs equals the number of points that will
    // call release() later.
    for (int i = 0; i < 3; i++) {
        m_points[i] = points[i];
        if (points[i] == nullptr) continue;
        points[i]->m_slur = this;
        m_refs++;
    }
    computeParams();
}

void KivSlur::release(KivSlurPoint *point)
{
    // The emptied slot makes isComplete() false, so the remaining points neither draw nor
    // recompute a slur that has lost a handle. Nothing may touch members after the delete.
    for (KivSlurPoint *&p : m_points)
        if (p == point) p = nullptr;
    if (--m_refs <= 0) delete this;
}

void KivSlur::direction(double ax, double ay, double bx, double by, double *ux, double *uy)
{
    double dx = bx - ax, dy = by - ay, len = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length also takes the fixed direction instead of
    // spreading through the control points.
    if (!(len > MIN_LENGTH)) {
        *ux = 1.0;
        *uy = 0.0;
        return;
    }
    *ux = dx / len;
    *uy = dy / len;
}

bool KivSlur::isActive()
{
    for (KivSlurPoint *p : m_points)
        if (p != nullptr && p->isActive()) return true;
    return false;
}

void KivSlur::computeParams()
{
    // Until all three points exist and hang on elements, the cached positions and controls stay as
    // they were.
    if (!isComplete()) return;
    for (KivSlurPoint *p : m_points)
        if (p->m_element == nullptr) return;
    // Three compare-and-swap steps sort the points by isBefore(). Given C, A, B, the first makes
    // B, A, C, the second A, B, C, and the third changes nothing.
    if (m_points[2]->isBefore(m_points[0])) std::swap(m_points[2], m_points[0]);
    if (m_points[1]->isBefore(m_points[0])) std::swap(m_points[1], m_points[0]);
    if (m_points[2]->isBefore(m_points[1])) std::swap(m_points[2], m_points[1]);
    for (int i = 0; i < 3; i++) {
        // Numbers follow the sorted order, so a point dragged past another changes its role; the
        // point numbered 2 is the one that draws the slur.
        m_points[i]->m_number = i;
        m_points[i]->getXY(&m_positions[i][0], &m_positions[i][1]);
    }
    double x0 = m_positions[0][0], y0 = m_positions[0][1];
    double x1 = m_positions[1][0], y1 = m_positions[1][1];
    double x2 = m_positions[2][0], y2 = m_positions[2][1];
    KivStaff *startStaff = m_points[0]->m_element->getStaff();
    KivStaff *endStaff = m_points[2]->m_element->getStaff();
    // Two staves of one system take one band.
    m_spans_systems = startStaff != nullptr && endStaff != nullptr && startStaff->m_system != endStaff->m_system;
    double ux, uy;
    if (!m_spans_systems) {
        direction(x0, y0, x2, y2, &ux, &uy);
        firstRule(x1, y1, ux, uy, m_controls);
        return;
    }
    // The first band is the first half of a curve split in its middle, with the end point unfolded
    // past the break and the middle point taken at the break, whatever its own x. With x0 = 12, r
    // = 18, l = 2 and x2 = 5, the end lies at 21, m1x is 15 and e1x is 17.25.
    double r = startStaff->getStaffEndX(), l = endStaff->getStaffStartX();
    double y1a = yOnStaff(m_points[1], startStaff), y2a = yOnStaff(m_points[2], startStaff);
    double m1x = (x0 + r) / 2, m1y = (y0 + y1a) / 2;
    double e1x = (m1x + (r + (r + x2 - l)) / 2) / 2, e1y = (m1y + (y1a + y2a) / 2) / 2;
    direction(x0, y0, e1x, e1y, &ux, &uy);
    firstRule(m1x, m1y, ux, uy, m_controls);
    m_controls[4] = e1x;
    m_controls[5] = e1y;
    double y0b = yOnStaff(m_points[0], endStaff), y1b = yOnStaff(m_points[1], endStaff);
    // The mirror image for the second system: the start is unfolded to the left of l. In the same
    // example x0b is -4, m2x 3.5 and s2x 1.25. Both cut ends lie 0.75 before their side of the
    // break, so the two bands match.
    double x0b = l - (r - x0);
    double m2x = (l + x2) / 2, m2y = (y1b + y2) / 2;
    double s2x = ((x0b + l) / 2 + m2x) / 2, s2y = ((y0b + y1b) / 2 + m2y) / 2;
    direction(s2x, s2y, x2, y2, &ux, &uy);
    secondRule(m2x, m2y, ux, uy, m_controls + 6);
    m_controls[10] = s2x;
    m_controls[11] = s2y;
}

void KivSlur::draw(cairo_t *cr, double leftX, double topY, double zoom)
{
    if (!isComplete()) return;
    // Each end uses its own page, since the two systems may stand on different pages. leftX and
    // topY are subtracted after zooming, so they are in zoomed units.
    double l0 = contentLeft(m_points[0]), l2 = contentLeft(m_points[2]);
    auto dx = [&](double left, double x) { return zoom * (left + x) - leftX; };
    auto dy = [&](double y) { return zoom * y - topY; };
    const double *c = m_controls;
    double x0 = m_positions[0][0], y0 = m_positions[0][1], x2 = m_positions[2][0], y2 = m_positions[2][1];
    if (!m_spans_systems) {
        band(cr, dx(l0, x0), dy(y0), dx(l0, c[0]), dy(c[1]), dx(l0, c[2]), dy(c[3]), dx(l0, x2), dy(y2));
        return;
    }
    band(cr, dx(l0, x0), dy(y0), dx(l0, c[0]), dy(c[1]), dx(l0, c[2]), dy(c[3]), dx(l0, c[4]), dy(c[5]));
    band(cr, dx(l2, c[10]), dy(c[11]), dx(l2, c[6]), dy(c[7]), dx(l2, c[8]), dy(c[9]), dx(l2, x2), dy(y2));
}
