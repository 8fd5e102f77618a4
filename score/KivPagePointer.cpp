// Pointer positions against a page: the note line under the pointer in the system nearest
// to it.

#include "score/KivPage.h"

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
