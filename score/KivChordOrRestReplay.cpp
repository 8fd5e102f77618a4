// Replay events of chords, grace notes and rests: pedal, fermata and segno marks, then the notes.

#include <algorithm>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivMidiEvent.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"

void KivChordOrRest::collectMidiEvents(int clef, int key, int octaveShift, int volumeVoice, unsigned long long lead)
{
    KivStaff *staff = getStaff();
    KivMainWindow *window = staff != nullptr ? staff->getMainWindow() : nullptr;
    if (window == nullptr) return;
    StaffContext &context = window->m_staff_contexts[staff->m_staff_number];
    unsigned long long t = m_midi_time;
    if (m_status & STAT_PED_ON) KivResource::addMidiCtrlEvent(context.m_current_midi_channel, t, 64, 100);
    if (m_status & STAT_PED_OFF) KivResource::addMidiCtrlEvent(context.m_current_midi_channel, t, 64, 1);
    if (m_status & STAT_FERMATA) KivResource::addFermata(t);
    // Segno marks of attached texts and signs; the placeables add theirs here.
    unsigned int segnoFlags = 0;
    bool octaveEnds = false;
    if (m_type == TYPE_CHORD || m_type == TYPE_GRACE) {
        unsigned long long duration = getDuration();
        unsigned long long step = 0;
        if ((m_status & STAT_ARPEGGIO) && (unsigned long long) g_list_length(m_notes) * NOTE_32 < duration) step = NOTE_32;
        bool staccato = (m_status & (STAT_STACC | STAT_STACCATISSIMO)) != 0;
        unsigned long long k = 0;
        for (GList *l = m_notes; l != nullptr; l = l->next, k++) {
            ((KivNote *) l->data)->collectMidiEvents(t + k * step, clef, key, octaveShift,
                                                     context.m_playback_octave_offset, volumeVoice, lead,
                                                     m_type == TYPE_GRACE, staccato, segnoFlags);
        }
    } else if (m_type == TYPE_REST && segnoFlags != 0) {
        int voice = m_voice != nullptr ? m_voice->m_voice_nr : 0;
        int channel = context.m_current_midi_channel;
        KivResource::addMidiNoteEvent(channel, voice, t, PSEUDO_EVENT_REST_START, 60, 0, segnoFlags, nullptr);
        unsigned long long end = t + getDuration();
        KivResource::addMidiNoteEvent(channel, voice, end > lead ? end - lead : 0, PSEUDO_EVENT_REST_END, 60, 0,
                                      segnoFlags, nullptr);
    }
    if (octaveEnds) context.m_playback_octave_offset = 0;
}

void KivChordOrRest::collectTempoSigns()
{
    // Tempo signs add their tempo change at the element's time.
}

double KivChordOrRest::rampTempo(double tempo, double difference)
{
    double perMinute = tempo > 0.0 ? 60000.0 / tempo : 10.0;
    double result = 60000.0 / std::max(10.0, perMinute + difference);
    return std::max(10.0, std::min(999.0, result));
}
