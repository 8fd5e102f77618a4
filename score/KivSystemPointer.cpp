// Pointer positions against a system: its vertical distance from the pointer and the note
// line under it.

#include "score/KivSystem.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivStaff.h"

double KivSystem::getYDistance(double windowY)
{
    if (m_staffs == nullptr) return 1e30;
    KivMainWindow *window = getMainWindow();
    double zoom = window ? window->m_current_zoom : 1.0;
    double scale = window ? window->m_current_scale / 50.0 : 1.0;
    double scrollY = window ? window->getScrollY() : 0.0;
    KivStaff *first = (KivStaff *) m_staffs->data;
    KivStaff *last = (KivStaff *) g_list_last(m_staffs)->data;
    double v = windowY / scale;
    double top = (m_ypos + first->m_ypos) * zoom - scrollY;
    double bottom = (m_ypos + last->getBottomPos()) * zoom - scrollY;
    if (v < top) return top - v;
    if (v > bottom) return v - bottom;
    return 0.0;
}

// The staff nearest to a window y; null in a system without staves.
KivStaff *KivSystem::nearestStaff(double windowY)
{
    KivStaff *nearest = nullptr;
    double best = 0.0;
    for (GList *l = m_staffs; l != nullptr; l = l->next) {
        KivStaff *staff = (KivStaff *) l->data;
        double d = staff->getYDistance(windowY);
        if (nearest == nullptr || d < best) {
            nearest = staff;
            best = d;
        }
    }
    return nearest;
}

KivStaff *KivSystem::findLine(double windowY, double *snappedY, int *line, double *bottomY)
{
    KivStaff *nearest = nearestStaff(windowY);
    if (nearest == nullptr) return nullptr;
    if (!nearest->findLine(windowY, snappedY, line, bottomY)) return nullptr;
    return nearest;
}
