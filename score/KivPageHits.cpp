// A pointer position against a page: whether it lies on the page, the staff and measure under
// it, the element it hits, and the element nearest to a page point.

#include "score/KivPage.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

// Starting value of the best distance in findNearestElement, meant to be larger than real
// distances.
constexpr double START_DISTANCE = 10000000.0;

struct PageView {
    double zoom = 1.0;
    double scale = 1.0;
    double scrollX = 0.0;
    double scrollY = 0.0;
};

// Without a window, or with a zoom or scale that is not positive, the factors stay 1, so callers
// can divide by them.
PageView viewOf(KivMainWindow *window)
{
    PageView v;
    if (window == nullptr) return v;
    if (window->m_current_zoom > 0.0) v.zoom = window->m_current_zoom;
    if (window->m_current_scale > 0) v.scale = window->m_current_scale / 50.0;
    v.scrollX = window->getScrollX();
    v.scrollY = window->getScrollY();
    return v;
}

} // namespace

// The outputs are written only on success, and either pointer may be null.
bool KivPage::findLineAt(int windowX, int windowY, KivStaff **staff, int *line)
{
    double snappedY = 0.0, bottomY = 0.0;
    int found = 0;
    KivStaff *foundStaff = nullptr;
    if (!findLine(windowX, windowY, &snappedY, &found, &bottomY, &foundStaff)) return false;
    if (staff != nullptr) *staff = foundStaff;
    if (line != nullptr) *line = found;
    return true;
}

KivStaff *KivPage::findStaffAndMeasure(double windowX, double windowY, KivMeasure **measure)
{
    if (!isXOnPage(windowX)) return nullptr;
    PageView v = viewOf(m_main_window);
    // Reverses the drawing transform: divide by the scale, add the scroll, divide by the zoom.
    // With scale 2, scroll 30 and zoom 10, window y 100 becomes (30 + 50) / 10 = 8 in page units.
    double pageY = (v.scrollY + windowY / v.scale) / v.zoom;
    // Measured from the left edge of the page content, the x that isNearStart is given.
    double xc = (v.scrollX + windowX / v.scale) / v.zoom - getContentXpos();
    for (GList *l = m_systems; l != nullptr; l = l->next) {
        KivSystem *system = (KivSystem *) l->data;
        double y = pageY - system->m_ypos;
        for (GList *s = system->m_staffs; s != nullptr; s = s->next) {
            KivStaff *staff = (KivStaff *) s->data;
            // Both comparisons are strict, so a pointer exactly on the upper or lower limit misses
            // the staff.
            if (!(staff->m_ypos < y && y < staff->getBottomPos())) continue;
            if (measure != nullptr) {
                int last = system->clampMeasureIndex(system->getMeasureCount());
                for (int i = 0; i <= last; i++) {
                    // The search goes on after a match; if two measures count as near, the later
                    // one is reported.
                    if (system->m_measures[i].isNearStart(xc)) *measure = &system->m_measures[i];
                }
            }
            return staff;
        }
    }
    return nullptr;
}

// Staves are tried from top to bottom, and the first one to accept the pointer ends the search.
bool KivPage::trySelect(double windowX, double windowY, bool flag)
{
    if (!isXOnPage(windowX)) return false;
    for (GList *l = m_systems; l != nullptr; l = l->next) {
        KivSystem *system = (KivSystem *) l->data;
        for (GList *s = system->m_staffs; s != nullptr; s = s->next) {
            if (((KivStaff *) s->data)->trySelect(windowX, windowY, flag)) return true;
        }
    }
    return false;
}

KivChordOrRest *KivPage::findNearestElement(int staffIndex, double x, double y, KivStaff *currentStaff,
                                            double *horizontalDistance)
{
    double best = START_DISTANCE;
    double unused = 0.0;
    if (horizontalDistance == nullptr) horizontalDistance = &unused;
    KivChordOrRest *result = nullptr;
    for (GList *l = m_systems; l != nullptr; l = l->next) {
        // All systems share best through the pointer, and the last non-null result wins. A system
        // must therefore return null unless it found something nearer than best.
        KivChordOrRest *found = ((KivSystem *) l->data)
                                    ->findNearestElement(staffIndex, x, y, currentStaff, &best, horizontalDistance);
        if (found != nullptr) result = found;
    }
    return result;
}
