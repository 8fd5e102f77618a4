/*
 * Manages the element lists of one staff and settles who deletes each element. The m_import_taken
 * mark says that a voice of the score holds an element. Once the score is built,
 * releaseTakenElements unlinks the marked elements and clears their marks, which leaves the rest
 * for deleteElements. If deletion comes first, it spares the marked ones itself. Both reset the
 * saved node pointers, which would otherwise refer to freed nodes.
 */
#include "importers/KivImporterPart.h"

#include "score/KivChordOrRest.h"
#include "score/KivNote.h"

bool KivImporterPart::isFinished() const
{
    for (int v = 0; v < VOICES; v++) {
        if (!m_finished[v]) return false;
    }
    return true;
}

bool KivImporterPart::isEmpty() const
{
    for (int v = 0; v < VOICES; v++) {
        if (m_voices[v]) return false;
    }
    return true;
}

void KivImporterPart::rewindLastMeasure()
{
    // The node before the last measure's first one: taking resumes right
    // after it, so that measure is taken again. Nothing taken yet, or the
    // measure began at the list's start: taking starts from the front.
    for (int v = 0; v < VOICES; v++) {
        m_last_taken[v] = m_measure_start[v] ? m_measure_start[v]->prev : nullptr;
    }
}

void KivImporterPart::copyFrom(KivImporterPart &other)
{
    // Without this test the record would delete its own elements and then reset itself.
    if (&other == this) return;
    deleteElements();
    *this = other;
    // The assignment copied only the list pointers; resetting the other record leaves a single
    // owner, so nothing is deleted twice.
    other = KivImporterPart();
}

namespace {

bool heldByVoice(KivNote *note) { return note != nullptr && note->m_chord != nullptr && note->m_chord->m_import_taken; }

}   // namespace

void KivImporterPart::releaseTakenElements()
{
    // This pass must cover all voices before the next one clears the marks that heldByVoice reads.
    for (int v = 0; v < VOICES; v++) {
        for (GList *l = m_voices[v]; l; l = l->next) {
            KivChordOrRest *element = (KivChordOrRest *) l->data;
            if (element->m_import_taken) continue;
            for (GList *n = element->m_notes; n; n = n->next) {
                KivNote *note = (KivNote *) n->data;
                if (heldByVoice(note->m_tied_forward)) {
                    // Both ends are cut, or the score's note would point to a note that
                    // deleteElements may free.
                    note->m_tied_forward->m_tied_backward = nullptr;
                    note->m_tied_forward = nullptr;
                }
                if (heldByVoice(note->m_tied_backward)) {
                    note->m_tied_backward->m_tied_forward = nullptr;
                    note->m_tied_backward = nullptr;
                }
            }
        }
    }
    for (int v = 0; v < VOICES; v++) {
        GList *l = m_voices[v];
        while (l) {
            GList *next = l->next;
            KivChordOrRest *element = (KivChordOrRest *) l->data;
            if (element->m_import_taken) {
                element->m_import_taken = false;
                m_voices[v] = g_list_delete_link(m_voices[v], l);
            }
            l = next;
        }
        m_measure_start[v] = nullptr;
        m_last_taken[v] = nullptr;
        m_current_chord[v] = nullptr;
    }
}

void KivImporterPart::deleteElements()
{
    for (int v = 0; v < VOICES; v++) {
        for (GList *l = m_voices[v]; l; l = l->next) {
            KivChordOrRest *element = (KivChordOrRest *) l->data;
            if (!element->m_import_taken) delete element;
        }
        g_list_free(m_voices[v]);
        m_voices[v] = nullptr;
        m_measure_start[v] = nullptr;
        m_last_taken[v] = nullptr;
        m_current_chord[v] = nullptr;
    }
}
