// The element of a system nearest to a page point, over every staff or one of them.

#include "score/KivSystem.h"

#include "score/KivStaff.h"

KivChordOrRest *KivSystem::findNearestElement(int staffIndex, double x, double y, KivStaff *currentStaff,
                                              double *bestDistance, double *horizontalDistance)
{
    if (bestDistance == nullptr) return nullptr;
    KivChordOrRest *best = nullptr;
    for (GList *l = m_staffs; l != nullptr; l = l->next) {
        KivStaff *staff = (KivStaff *) l->data;
        if (staffIndex >= 0 && staff->m_staff_number != staffIndex) continue;
        KivChordOrRest *found =
            staff->findNearestElement(x, y, staff == currentStaff, bestDistance, horizontalDistance);
        if (found != nullptr) best = found;
    }
    return best;
}
