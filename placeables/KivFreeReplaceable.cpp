// The common part of free placeables: anchoring, relative and absolute positions, the drag
// arithmetic with its re-anchoring, and the line linking a dragged placeable to its anchor.

#include "placeables/KivFreeReplaceable.h"

#include <cmath>

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

constexpr double START_DISTANCE = 10000000.0;
// Distance that drags keep from the top, bottom and right page edges; the left limit is 0.
constexpr double EDGE = 1.5;

} // namespace

// Raised in all three constructors and lowered in the destructor. With copying deleted, no object
// can appear uncounted.
int KivFreeReplaceable::s_live_count = 0;

KivFreeReplaceable::KivFreeReplaceable(KivChordOrRest *element, double x, double y, bool relative)
    : m_x(x), m_y(y), m_element(element), m_absolute(!relative), m_move_element(element) {
    s_live_count++;
    if (element != nullptr) element->addFreeDisplaceable(this);
    // An absolute position is stored as an offset from the anchor: x 10 with the anchor at 8
    // becomes 2. The move fields below are copied afterwards, so they hold relative values too.
    if (m_absolute) KivFreeReplaceable::toRel();
    m_move_x = m_x;
    m_move_y = m_y;
    m_rel_y = m_y;
}

KivFreeReplaceable::KivFreeReplaceable(KivChordOrRest *element) : m_element(element), m_move_element(element) {
    s_live_count++;
    if (element != nullptr) element->addFreeDisplaceable(this);
}

KivFreeReplaceable::KivFreeReplaceable() { s_live_count++; }

KivFreeReplaceable::~KivFreeReplaceable() { s_live_count--; }

// Without an element or staff the reference is 0, so offsets then equal absolute values. A staff
// without a system counts from its own position alone.
double KivFreeReplaceable::staffRefY(KivChordOrRest *element) {
    KivStaff *staff = element != nullptr ? element->getStaff() : nullptr;
    if (staff == nullptr) return 0.0;
    double systemY = staff->m_system != nullptr ? staff->m_system->m_ypos : 0.0;
    return systemY + staff->getMidPos();
}

double KivFreeReplaceable::pointerPageX(double x, double zoom, double scale, double scrollX) {
    KivPage *page = m_element != nullptr ? m_element->getPage() : nullptr;
    double left = page != nullptr ? page->getContentXpos() : 0.0;
    // Undoes scale, scroll and zoom in that order, then takes off the content's left edge to reach
    // the frame of getAbsX. With x 300, scale 2, scroll 50, zoom 20 and left 1: (150 + 50) / 20 -
    // 1 = 9.
    return (x / scale + scrollX) / zoom - left;
}

double KivFreeReplaceable::pointerPageY(double y, double zoom, double scale, double scrollY) {
    // The 1.7 taken off here is the same amount that drawConnectionScaled adds to its y.
    return (y / scale + scrollY - 1.7) / zoom;
}

bool KivFreeReplaceable::trySelect(double x, double y, double zoom, double scale, double scrollX,
                                   double scrollY) {
    if (m_element == nullptr) return false;
    double ax = getAbsX(), ay = getAbsY();
    double px = pointerPageX(x, zoom, scale, scrollX), py = pointerPageY(y, zoom, scale, scrollY);
    // Compares squared distances, so the hit radius is the root of 0.15, about 0.39 units.
    if ((ax - px) * (ax - px) + (ay - py) * (ay - py) >= 0.15) return false;
    setActive();
    return true;
}

// m_x and m_y are left alone: being absolute, they stay valid under the new anchor, and a later
// toRel measures from it. The old anchor must release the placeable before m_element is
// overwritten.
void KivFreeReplaceable::reanchor(KivChordOrRest *element) {
    if (element == nullptr || element == m_element) return;
    if (m_element != nullptr) m_element->removeFreeDisplaceable(this);
    element->addFreeDisplaceable(this);
    m_element = element;
    m_staff_ref_y = staffRefY(element);
}

// Needs a non-null anchor and absolute coordinates; the callers see to both. With keepY, the
// pointer's y serves the search, but m_y does not follow it.
void KivFreeReplaceable::dragTo(double x, double y, int staffIndex, bool keepY) {
    KivPage *page = m_element->getPage();
    if (page == nullptr) return;
    KivStaff *oldStaff = m_element->getStaff();
    double oldRef = staffRefY(m_element);
    KivPage *other = nullptr;
    // When there is a neighbouring page, x stays outside this one for now and is converted below.
    // Without one it is held at the edge.
    if (x < 0.0) {
        other = page->getPreviousPage();
        if (other == nullptr) x = 0.0;
    } else if (x > page->m_width) {
        other = page->getNextPage();
        if (other == nullptr) x = page->m_width - EDGE;
    }
    if (y < EDGE) y = EDGE;
    if (y > page->m_height - EDGE) y = page->m_height - EDGE;
    KivChordOrRest *found = nullptr;
    if (other != nullptr) {
        // The new page has its own x frame.
        double frameX = x + page->getContentXpos() - other->getContentXpos();
        // For x -1, content origins at 22 here and 1 on the other page give frameX 20.
        found = other->findNearestElement(staffIndex, frameX, y, oldStaff, nullptr);
        if (found != nullptr) {
            // The drag start moves into the new frame as well, so the distance test of later steps
            // compares like with like.
            m_move_abs_x += frameX - x;
            x = frameX;
        } else x = x < 0.0 ? 0.0 : page->m_width - EDGE;
    } else {
        double dx = x - m_move_abs_x, dy = y - m_move_abs_y;
        // Within the page, a new anchor is sought only when the pointer is more than about 0.63
        // units (the root of 0.4) from the drag start, so small nudges keep the anchor.
        if (dx * dx + dy * dy > 0.4) found = page->findNearestElement(staffIndex, x, y, oldStaff, nullptr);
    }
    m_x = x;
    if (!keepY) m_y = y;
    if (found == nullptr || found == m_element) return;
    reanchor(found);
    // Keeps the height relative to the staff: going from a reference of 10 to one of 22 adds 12 to
    // m_y.
    if (keepY && found->getStaff() != oldStaff) m_y += staffRefY(found) - oldRef;
}

void KivFreeReplaceable::shift(double x, double y, double zoom, double scale, double scrollX, double scrollY) {
    if (m_element == nullptr) return;
    // Converts on the first step only. A repeated toAbs would overwrite m_move_x and m_move_y, the
    // offsets from the start of the move, with absolute values.
    if (!m_absolute) toAbs();
    dragTo(pointerPageX(x, zoom, scale, scrollX), pointerPageY(y, zoom, scale, scrollY), -1, false);
}

void KivFreeReplaceable::shiftOnStaff(double x, double y, double zoom, double scale, double scrollX,
                                      double scrollY) {
    if (m_element == nullptr) return;
    if (!m_absolute) toAbs();
    KivStaff *staff = m_element->getStaff();
    // Limits the search to staves with the anchor's number; without a staff, -1 lifts that limit.
    int staffIndex = staff != nullptr ? staff->m_staff_number : -1;
    dragTo(pointerPageX(x, zoom, scale, scrollX), pointerPageY(y, zoom, scale, scrollY), staffIndex, true);
}

void KivFreeReplaceable::moveToStaff(int staffIndex, double y, double zoom, double scale, double scrollX,
                                     double scrollY) {
    (void) scrollX;
    if (m_element == nullptr) return;
    if (!m_absolute) toAbs();
    KivPage *page = m_element->getPage();
    double py = pointerPageY(y, zoom, scale, scrollY);
    if (page != nullptr) py = std::fmax(EDGE, std::fmin(page->m_height - EDGE, py));
    // The new height is kept even when the staff does not change and the function returns below.
    m_y = py;
    KivStaff *staff = m_element->getStaff();
    KivSystem *system = m_element->getSystem();
    if (staff == nullptr || system == nullptr || staffIndex == staff->m_staff_number) return;
    double best = START_DISTANCE, horizontal = 0.0;
    KivChordOrRest *found = system->findNearestElement(staffIndex, m_x, m_y, nullptr, &best, &horizontal);
    if (found != nullptr && found != m_element) reanchor(found);
}

// Measures from the anchor as it is now, which may differ from the one toAbs used. Without an
// anchor the numbers stay and only the flag changes.
void KivFreeReplaceable::toRel() {
    if (!m_absolute) return;
    if (m_element != nullptr) {
        m_x -= m_element->m_xpos;
        m_y -= staffRefY(m_element);
    }
    m_absolute = false;
    m_rel_y = m_y;
    computeBbox();
}

bool KivFreeReplaceable::isActive() {
    if (m_element == nullptr) return false;
    KivMainWindow *window = m_element->getMainWindow();
    return window != nullptr && window->m_selected_free_placeable == this;
}

bool KivFreeReplaceable::isBefore(KivFreeReplaceable *other) {
    if (other == nullptr || m_element == nullptr || other->m_element == nullptr) return false;
    KivStaff *mine = m_element->getStaff(), *theirs = other->m_element->getStaff();
    // On different staves the page number decides, then the system number. Two staves of one
    // system are therefore not before each other, whatever their x; on the same staff x decides.
    if (mine != theirs) {
        KivPage *myPage = m_element->getPage(), *theirPage = other->m_element->getPage();
        if (myPage != theirPage) {
            return myPage != nullptr && theirPage != nullptr && myPage->m_page_number < theirPage->m_page_number;
        }
        KivSystem *mySystem = m_element->getSystem(), *theirSystem = other->m_element->getSystem();
        return mySystem != nullptr && theirSystem != nullptr && mySystem->m_system_number < theirSystem->m_system_number;
    }
    return getAbsX() < other->getAbsX();
}

void KivFreeReplaceable::setXY(double x, double y, bool relative) {
    m_x = x;
    m_y = y;
    m_absolute = !relative;
    if (m_absolute) toRel();
    m_move_x = m_x;
    m_move_y = m_y;
    m_rel_y = m_y;
    // toRel computes the box only when it converts, so this call covers a position given as
    // relative.
    computeBbox();
}

// The start of the move is noted before the early return, so it is recorded even when nothing is
// converted.
void KivFreeReplaceable::toAbs() {
    m_move_x = m_x;
    m_move_y = m_y;
    m_move_element = m_element;
    if (m_absolute || m_element == nullptr) return;
    m_staff_ref_y = staffRefY(m_element);
    m_x += m_element->m_xpos;
    m_y += m_staff_ref_y;
    m_absolute = true;
    m_move_abs_x = m_x;
    m_move_abs_y = m_y;
}

double KivFreeReplaceable::getAbsX() {
    if (m_absolute || m_element == nullptr) return m_x;
    return m_x + m_element->m_xpos;
}

double KivFreeReplaceable::getAbsY() {
    if (m_absolute || m_element == nullptr) return m_y;
    return m_y + staffRefY(m_element);
}

void KivFreeReplaceable::getXY(double *x, double *y) {
    *x = getAbsX();
    *y = getAbsY();
}

// Does not leave an earlier anchor, and keeps m_x and m_y as they are.
void KivFreeReplaceable::attachToElement(KivChordOrRest *element) {
    m_element = element;
    if (element != nullptr) element->addFreeDisplaceable(this);
    m_move_element = element;
}

// m_element keeps pointing at the old anchor. The selection is cleared so that the window does not
// go on referring to a detached placeable.
void KivFreeReplaceable::detachFromElement() {
    if (m_element == nullptr) return;
    m_element->removeFreeDisplaceable(this);
    KivMainWindow *window = m_element->getMainWindow();
    if (window != nullptr && window->m_selected_free_placeable == this) window->m_selected_free_placeable = nullptr;
}

void KivFreeReplaceable::setActive() {
    if (m_element == nullptr) return;
    KivMainWindow *window = m_element->getMainWindow();
    if (window != nullptr) window->m_selected_free_placeable = this;
}

void KivFreeReplaceable::drawConnection(cairo_t *cr, double x, double y, double leftX, double topY, double zoom) {
    drawConnectionScaled(cr, x, y, 1.0, leftX, topY, zoom);
}

void KivFreeReplaceable::drawConnectionScaled(cairo_t *cr, double x, double y, double factor, double leftX,
                                              double topY, double zoom) {
    if (m_element == nullptr) return;
    KivPage *page = m_element->getPage();
    double left = page != nullptr ? page->getContentXpos() : 0.0;
    cairo_new_path(cr);
    cairo_set_line_width(cr, 0.02 * zoom);
    cairo_set_source_rgb(cr, 0.0, 0.8, 0.8);
    // factor multiplies the finished device coordinates, offset included. The line runs from the
    // placeable to the anchor's x at its staff reference height.
    cairo_move_to(cr, factor * (zoom * (left + x) - leftX), factor * (zoom * y - topY + 1.7));
    cairo_line_to(cr, factor * (zoom * (left + m_element->m_xpos) - leftX),
                  factor * (zoom * staffRefY(m_element) - topY + 1.7));
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
}
