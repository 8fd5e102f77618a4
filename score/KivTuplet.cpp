#include "score/KivTuplet.h"

#include "score/KivChordOrRest.h"

KivTuplet::KivTuplet(int tupletValue, GList *elements, double *top, double *bottom)
    : m_elements(elements), m_tuplet_val(tupletValue) {
    for (GList *l = m_elements; l != nullptr; l = l->next) ((KivChordOrRest *) l->data)->m_tuplet = this;
    computeTuplet(top, bottom);
}

KivTuplet::~KivTuplet() {
    for (GList *l = m_elements; l != nullptr; l = l->next) {
        KivChordOrRest *element = (KivChordOrRest *) l->data;
        if (element->m_tuplet == this) element->m_tuplet = nullptr;
    }
    g_list_free(m_elements);
    m_elements = nullptr;
}

// The bracket geometry comes with the tuplet drawing.
void KivTuplet::computeTuplet(double *top, double *bottom) {
    (void) top;
    (void) bottom;
}

KivChordOrRest *KivTuplet::getFirstElement() const {
    return m_elements != nullptr ? (KivChordOrRest *) m_elements->data : nullptr;
}

KivChordOrRest *KivTuplet::getLastElement() const {
    GList *last = g_list_last(m_elements);
    return last != nullptr ? (KivChordOrRest *) last->data : nullptr;
}

unsigned long long KivTuplet::getMidiStartTime() const {
    KivChordOrRest *first = getFirstElement();
    return first != nullptr ? first->m_midi_time : 0;
}

unsigned long long KivTuplet::getEndTime() const {
    KivChordOrRest *last = getLastElement();
    return last != nullptr ? last->m_midi_time + last->getDuration(-1) : 0;
}

unsigned int KivTuplet::getDuration() const { return (unsigned int) (getEndTime() - getMidiStartTime()); }
