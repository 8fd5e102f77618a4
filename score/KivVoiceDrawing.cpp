// Drawing of a voice: every element, its beams and tuplets in the first pass; the lyrics and
// deferred texts of its elements, last to first, in the second pass.

#include "score/KivVoice.h"

#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivTuplet.h"

void KivVoice::draw(cairo_t *cr, bool *secondPass)
{
    m_has_texts = false;
    if (!cr) return;
    for (GList *l = m_chord_or_rests; l; l = l->next)
        static_cast<KivChordOrRest *>(l->data)->draw(cr, &m_has_texts);
    if (m_has_texts && secondPass) *secondPass = true;
    for (GList *l = m_beam_list; l; l = l->next)
        static_cast<KivBeam *>(l->data)->draw(cr);
    for (GList *l = m_tuplet_list; l; l = l->next)
        static_cast<KivTuplet *>(l->data)->draw(cr);
}

void KivVoice::drawTexts(cairo_t *cr, double s)
{
    if (!m_has_texts || !cr) return;
    double nextX = -1.0;
    for (GList *l = g_list_last(m_chord_or_rests); l; l = l->prev) {
        KivChordOrRest *element = static_cast<KivChordOrRest *>(l->data);
        element->drawLyrics(cr, s, nextX, l->next == nullptr);
        nextX = element->m_xpos + element->m_bbox_xpos;
    }
}
