// Pointer positions against a page: the note line under the pointer in the system nearest
// to it, and the cursor step to the neighbouring measure.

#include "score/KivPage.h"

#include <gdk/gdkkeysyms.h>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

// The system whose staves lie nearest to a window y; null on a page without systems.
KivSystem *KivPage::nearestSystem(double windowY)
{
    KivSystem *nearest = nullptr;
    double best = 0.0;
    for (GList *l = m_systems; l != nullptr; l = l->next) {
        KivSystem *system = (KivSystem *) l->data;
        double d = system->getYDistance(windowY);
        if (nearest == nullptr || d < best) {
            nearest = system;
            best = d;
        }
    }
    return nearest;
}

bool KivPage::findLine(double windowX, double windowY, double *snappedY, int *line, double *bottomY,
                       KivStaff **staff)
{
    (void) windowX;
    KivSystem *nearest = nearestSystem(windowY);
    if (nearest == nullptr) return false;
    KivStaff *found = nearest->findLine(windowY, snappedY, line, bottomY);
    if (found == nullptr) return false;
    if (staff != nullptr) *staff = found;
    return true;
}

// The element of voice 0 of staff next to the measure that holds content x: the last one
// before the measure for Left, the first one after it for Right.
static KivChordOrRest *elementInNeighbourMeasure(KivSystem *system, KivStaff *staff, bool left, double x)
{
    KivChordOrRest *element = nullptr;
    int count = system->getMeasureCount();
    if (left) {
        for (int i = count - 1; i >= 0; i--) {
            KivMeasure *m = &system->m_measures[i];
            if (m->m_start_x <= x && x <= m->m_end_x) {
                staff->findLastElementBeforeX(m->m_start_x, &element);
                return element;
            }
        }
        return nullptr;
    }
    for (int i = 0; i < count; i++) {
        KivMeasure *m = &system->m_measures[i];
        if (m->m_start_x <= x && x <= m->m_end_x) {
            staff->findFirstElementAfterX(m->m_end_x, &element);
            return element;
        }
    }
    return nullptr;
}

bool KivPage::findXposInOtherMeasure(int key, double windowX, double windowY, double *newX, double *newY)
{
    if (key != GDK_Left && key != GDK_Right) return false;
    if (!isXOnPage(windowX)) return false;
    const bool left = key == GDK_Left;
    *newY = windowY;
    KivSystem *system = nearestSystem(windowY);
    if (system == nullptr) return false;
    double snappedY = 0.0, bottomY = 0.0;
    int line = 0;
    KivStaff *staff = system->findLine(windowY, &snappedY, &line, &bottomY);
    if (staff != nullptr) {
        double zoom = m_main_window ? m_main_window->m_current_zoom : 1.0;
        double s = m_main_window ? m_main_window->m_current_scale / 50.0 : 1.0;
        double scrollX = m_main_window ? m_main_window->getScrollX() : 0.0;
        double xc = (scrollX + windowX / s) / zoom - getContentXpos();
        KivChordOrRest *element = elementInNeighbourMeasure(system, staff, left, xc);
        if (element != nullptr) {
            if (m_main_window) m_main_window->showChord(element);
            *newX = getScreenXpos(element->m_xpos);
            return true;
        }
    } else {
        staff = system->nearestStaff(windowY);
        if (staff == nullptr) return false;
    }
    // Into the neighbouring system of this page.
    GList *node = g_list_find(m_systems, system);
    if (node == nullptr) KivResource::Abort("KivPage::findXposInOtherMeasure");
    GList *neighbour = left ? node->prev : node->next;
    if (neighbour == nullptr) return false;
    KivSystem *other = (KivSystem *) neighbour->data;
    GList *found = left ? other->getLastChordOrRest(staff->m_staff_number, 0, 0, false, false)
                        : other->getFirstChordOrRest(staff->m_staff_number, 0, 0, false, false);
    if (found == nullptr) return false;
    KivChordOrRest *element = (KivChordOrRest *) found->data;
    if (m_main_window) m_main_window->showChord(element);
    *newX = getScreenXpos(element->m_xpos);
    *newY = element->getStaff()->getYposOfLine(-3);
    return true;
}
