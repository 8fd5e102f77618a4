// A click on a staff: its clef, key and staff-sign changes are tried first, then the voices.

#include "score/KivStaff.h"

#include "score/KivChordOrRest.h"

bool KivStaff::trySelect(double x, double y, bool voicesOnly)
{
    if (!voicesOnly) {
        for (GList *l = m_staff_elements; l != nullptr; l = l->next) {
            if (((KivChordOrRest *) l->data)->trySelect(x, y, false)) return true;
        }
    }
    for (KivVoice *voice : m_voices) {
        if (voice != nullptr && voice->trySelect(x, y, voicesOnly ? 1 : 0)) return true;
    }
    return false;
}
