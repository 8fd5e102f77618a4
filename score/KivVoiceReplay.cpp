// Replay events of a voice: measure entries, and the grace-note lead cut from the element
// before a row of grace notes.

#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// One NOTE_32 per grace note of the row after node, at most half the element's duration.
unsigned long long graceLeadAfter(GList *node, KivChordOrRest *element)
{
    // The walk stops at the first element that is not a grace note, so the lead is 0 when none
    // follows directly. In units of NOTE_32, three graces after an element of 4 units ask for 3
    // and get 2; a single grace gets 1.
    unsigned long long lead = 0;
    for (GList *l = node->next; l != nullptr && ((KivChordOrRest *) l->data)->isGrace(); l = l->next) lead += NOTE_32;
    unsigned long long half = element->getDuration() / 2;
    return lead < half ? lead : half;
}

} // namespace

void KivVoice::collectMidiEvents(int volumeVoice)
{
    KivSystem *system = getSystem();
    unsigned long long lead = 0;
    int clef = 0, key = 0, shift = 0;
    // Read at time 0 so that a rest ahead of the first chord has a clef and key to pass on.
    // Without a staff all three values stay 0.
    if (m_staff != nullptr) m_staff->getCurrentClefAndKeysig(0, &clef, &key, &shift);
    int lastMeasure = -1;
    bool first = true;
    for (GList *l = m_chord_or_rests; l != nullptr; l = l->next) {
        KivChordOrRest *element = (KivChordOrRest *) l->data;
        KivMeasure *measure = system != nullptr ? system->getMeasure(element->m_midi_time) : nullptr;
        if (measure == nullptr) measure = element->m_measure;
        // The first flag lets the opening element register its measure even if that measure's
        // number equals the start value -1.
        if (measure != nullptr && (first || measure->m_measure_number != lastMeasure)) {
            KivResource::addMeasureEntry(measure);
            lastMeasure = measure->m_measure_number;
        }
        first = false;
        if (element->isChord()) {
            if (m_staff != nullptr) m_staff->getCurrentClefAndKeysig(element->m_midi_time, &clef, &key, &shift);
            lead = graceLeadAfter(l, element);
            element->collectMidiEvents(clef, key, shift, volumeVoice, lead);
        } else if (element->isGrace()) {
            // Graces use up the lead of the chord or rest before them: a lead of 2 units is passed
            // on as 2, then as 1. A grace that finds 0 is skipped, as is one that opens the voice.
            if (lead == 0) continue;
            if (m_staff != nullptr) m_staff->getCurrentClefAndKeysig(element->m_midi_time, &clef, &key, &shift);
            element->collectMidiEvents(clef, key, shift, volumeVoice, lead);
            lead = lead > NOTE_32 ? lead - NOTE_32 : 0;
        } else if (element->isRest()) {
            lead = graceLeadAfter(l, element);
            element->collectMidiEvents(clef, key, shift, volumeVoice, lead);
        }
    }
}

void KivVoice::collectTempoSigns()
{
    for (GList *l = m_chord_or_rests; l != nullptr; l = l->next) {
        KivChordOrRest *element = (KivChordOrRest *) l->data;
        if (element->isChord() || element->isRest()) element->collectTempoSigns();
    }
}
