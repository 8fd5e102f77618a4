// Line handles: drags in which the other points follow, and drawing.

#include "placeables/KivLinePoint.h"

#include "placeables/KivLine.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

// The last point to go deletes the line through release, so nobody else should delete a line that
// still has points.
KivLinePoint::~KivLinePoint() {
    if (m_line != nullptr) m_line->release(this);
}

KivLinePoint *KivLinePoint::getStartPoint() { return m_line != nullptr ? m_line->m_start : nullptr; }

KivLinePoint *KivLinePoint::getEndPoint() { return m_line != nullptr ? m_line->m_end : nullptr; }

void KivLinePoint::draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double) {
    if (m_element == nullptr) return;
    bool active = isActive();
    if (active) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    // The square handle shows while any point of the line is active, so picking one reveals the
    // others. It is 0.1 wide and centred: a point at x 4.0 gets a square from 3.95 to 4.05.
    if (m_line == nullptr || m_line->isActive()) {
        KivPage *page = m_element->getPage();
        double left = page != nullptr ? page->getContentXpos() : 0.0;
        double x = getAbsX(), y = getAbsY();
        cairo_new_path(cr);
        cairo_set_line_width(cr, 0.02 * zoom);
        cairo_rectangle(cr, zoom * (left + x - 0.05) - leftX, zoom * (y - 0.05) - topY, 0.1 * zoom, 0.1 * zoom);
        cairo_stroke(cr);
    }
    // The line has no place of its own in the drawing, so a point numbered 1 draws it, in the red
    // set above if that point is active. The isComplete test matters because drawing reads the
    // elements of the points.
    if (m_number == 1 && m_line != nullptr && m_line->isComplete()) m_line->draw(cr, leftX, topY, zoom, zoomLevel);
    if (active) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    if (m_absolute) drawConnection(cr, getAbsX(), getAbsY(), leftX, topY, zoom);
}

// Which points follow depends on the one dragged. The end of a two-point line, and either outer
// point of a three-point line, move on their own staff only. The start of a two-point line, or the
// middle of a three-point one, moves freely and takes the rest along to its staff.
void KivLinePoint::shift(double x, double y, double zoom, double scale, double scrollX, double scrollY) {
    if (m_line == nullptr || !m_line->isComplete()) {
        KivFreeReplaceable::shift(x, y, zoom, scale, scrollX, scrollY);
        return;
    }
    KivLinePoint *middle = m_line->getMiddle();
    // A follower keeps the dragged point's height over its staff: the pointer y moves by the
    // difference of the two staff references (in pointer pixels, zoom x scale per unit).
    // The follower goes to the staff of the same number in its own system.
    auto follow = [&](KivLinePoint *follower) {
        // Read when follow is called, which is after the dragged point has shifted, so it is the
        // staff number the point has now.
        int index = m_element->getStaff()->m_staff_number;
        KivSystem *system = follower->m_element->getSystem();
        KivStaff *target = system != nullptr ? system->getStaff(index) : nullptr;
        // The follower's present staff is the fallback when its system has no staff of that
        // number.
        double targetRef = staffRefY(follower->m_element);
        if (target != nullptr) targetRef = system->m_ypos + target->getMidPos();
        double dy = targetRef - staffRefY(m_element);
        // With the dragged point's reference at 10, the follower's at 30, zoom 8 and scale 1, the
        // pointer y is moved by 160.
        follower->moveToStaff(index, y + zoom * scale * dy, zoom, scale, scrollX, scrollY);
    };
    if (middle == nullptr) {
        if (this == m_line->m_end) {
            shiftOnStaff(x, y, zoom, scale, scrollX, scrollY);
        } else {
            KivFreeReplaceable::shift(x, y, zoom, scale, scrollX, scrollY);
            follow(m_line->m_end);
        }
    } else if (this != middle) {
        shiftOnStaff(x, y, zoom, scale, scrollX, scrollY);
    } else {
        KivFreeReplaceable::shift(x, y, zoom, scale, scrollX, scrollY);
        follow(m_line->m_start);
        follow(m_line->m_end);
    }
    // Comes last, once all points have moved: it may swap the points into a new order and it
    // refreshes the coordinates the line is drawn from.
    m_line->computeParams();
}

// The others are switched through toRelOnly. Calling toRel on them would come back here through
// setOthersRelative and never end.
void KivLinePoint::toRel() {
    if (m_line != nullptr) m_line->setOthersRelative(this);
    KivFreeReplaceable::toRel();
}

void KivLinePoint::toRelOnly() { KivFreeReplaceable::toRel(); }

void KivLinePoint::recompute() {
    if (m_line != nullptr) m_line->computeParams();
}

void KivLinePoint::startContextDialog(GtkWidget *parent) {
    if (m_line != nullptr) m_line->startContextDialog(parent);
}
