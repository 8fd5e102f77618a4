// A beam's entry in its voice's BEAMS section: direction and the markers of its chords.

#include "score/KivBeam.h"

#include "resources/KivResource.h"

void KivBeam::save(FILE *out)
{
    fputc('(', out);
    fputs(m_up ? "u " : "d ", out);
    for (GList *l = m_chords; l != nullptr; l = l->next) {
        if (l != m_chords) fputs(" , ", out);
        fprintf(out, "%d ", KivResource::getMarkerOfAddress(l->data));
    }
    fputs(")\n", out);
}
