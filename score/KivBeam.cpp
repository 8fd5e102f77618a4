#include "score/KivBeam.h"

#include "score/KivChordOrRest.h"
#include "score/KivVoice.h"

KivBeam::KivBeam(GList *chords) : m_chords(chords) { registerChords(); }

KivBeam::~KivBeam() {
    KivChordOrRest *first = getFirst();
    if (first != nullptr && first->m_voice != nullptr) first->m_voice->removeBeam(this);
    for (GList *l = m_chords; l != nullptr; l = l->next) {
        KivChordOrRest *chord = (KivChordOrRest *) l->data;
        if (chord->m_beam != this) continue;
        chord->m_beam = nullptr;
        chord->xPositNotes();
    }
    g_list_free(m_chords);
    m_chords = nullptr;
}

void KivBeam::registerChords() {
    for (GList *l = m_chords; l != nullptr; l = l->next) ((KivChordOrRest *) l->data)->m_beam = this;
}

KivChordOrRest *KivBeam::getFirst() const { return m_chords != nullptr ? (KivChordOrRest *) m_chords->data : nullptr; }

KivChordOrRest *KivBeam::getLast() const {
    GList *last = g_list_last(m_chords);
    return last != nullptr ? (KivChordOrRest *) last->data : nullptr;
}
