// A tuplet's entry in its voice's TUPLETS section: the value and the markers of its elements.

#include "score/KivTuplet.h"

#include "resources/KivResource.h"

void KivTuplet::save(FILE *out)
{
    fprintf(out, "( %d ;", m_tuplet_val);
    for (GList *l = m_elements; l != nullptr; l = l->next) {
        if (l != m_elements) fputs(" , ", out);
        fprintf(out, "%d ", KivResource::getMarkerOfAddress(l->data));
    }
    fputs(")\n", out);
}
