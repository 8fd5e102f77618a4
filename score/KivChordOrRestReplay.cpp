// Replay events of chords, grace notes and rests: pedal and fermata marks, what the attached
// placeables play (volume, tempo, crescendo, accelerando, octave shift, segno marks, channel and
// program), then the notes.

#include <algorithm>

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivAcceleration.h"
#include "placeables/KivCrescendo.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivOctavation.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivMidiEvent.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"

// The order of steps matters because the staff's context is shared and the attached placeables
// change it. A text here that switches channel or program has done so before the notes are
// collected, while the pedal events above it still go to the earlier channel. Nothing is recorded
// without a window.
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
    unsigned int segnoFlags = 0;
    bool octaveEnds = false;
    // Runs before collectPlaceableEvents, so accelerando and ritardando events carry the channel
    // that was current before a text on this element changes it.
    collectTempoSigns();
    collectPlaceableEvents(&segnoFlags, &octaveEnds);
    if (m_type == TYPE_CHORD || m_type == TYPE_GRACE) {
        unsigned long long duration = getDuration();
        unsigned long long step = 0;
        // Notes are staggered only if all the steps fit inside the duration: three notes start at
        // t, t + NOTE_32 and t + 2 * NOTE_32 when the chord lasts longer than 3 * NOTE_32.
        // Otherwise step stays 0 and they start together.
        if ((m_status & STAT_ARPEGGIO) && (unsigned long long) g_list_length(m_notes) * NOTE_32 < duration) step = NOTE_32;
        bool staccato = (m_status & (STAT_STACC | STAT_STACCATISSIMO)) != 0;
        unsigned long long k = 0;
        for (GList *l = m_notes; l != nullptr; l = l->next, k++) {
            ((KivNote *) l->data)->collectMidiEvents(t + k * step, clef, key, octaveShift,
                                                     context.m_playback_octave_offset, volumeVoice, lead,
                                                     m_type == TYPE_GRACE, staccato, segnoFlags);
        }
    } else if (m_type == TYPE_REST && segnoFlags != 0) {
        // A rest records events only when it carries segno or coda flags, as a start and end pair
        // that gives the flags a place in time.
        int voice = m_voice != nullptr ? m_voice->m_voice_nr : 0;
        int channel = context.m_current_midi_channel;
        KivResource::addMidiNoteEvent(channel, voice, t, PSEUDO_EVENT_REST_START, 60, 0, segnoFlags, nullptr);
        unsigned long long end = t + getDuration();
        // The times are unsigned, so a plain subtraction would wrap to a huge value: an end of 100
        // with a lead of 120 is recorded at 0.
        KivResource::addMidiNoteEvent(channel, voice, end > lead ? end - lead : 0, PSEUDO_EVENT_REST_END, 60, 0,
                                      segnoFlags, nullptr);
    }
    // Reset only after the notes have been collected, so the element on which an octave line ends
    // is still shifted.
    if (octaveEnds) context.m_playback_octave_offset = 0;
}

// Works without a window too: the channel is then 0 and the tempo changes are still recorded at
// the element's time.
void KivChordOrRest::collectTempoSigns()
{
    KivStaff *staff = getStaff();
    KivMainWindow *window = staff != nullptr ? staff->getMainWindow() : nullptr;
    int channel = window != nullptr ? window->m_staff_contexts[staff->m_staff_number].m_current_midi_channel : 0;
    unsigned long long t = m_midi_time;
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *p = (KivFreeReplaceable *) l->data;
        switch (p->getType()) {
        case FREE_PLACEABLE_TEMPO_SIGN: KivResource::addTempoChange(t, ((KivTempoSign *) p)->getTempoInverse()); break;
        case FREE_PLACEABLE_TEXT:
            if (((KivFreeText *) p)->m_enable_tempo) KivResource::addTempoChange(t, ((KivFreeText *) p)->getTempoInverse());
            break;
        case FREE_PLACEABLE_LINE_POINT: {
            KivLine *line = ((KivLinePoint *) p)->m_line;
            // A line without both ends counts as type 0 and is passed over, so a ramp does not
            // start without an end.
            int type = line != nullptr && line->isComplete() ? line->getLineType() : 0;
            if (type != LINE_TYPE_ACCELERATO && type != LINE_TYPE_RITARDANDO) break;
            int diff = (int) ((KivAcceleration *) line)->m_tempo_diff;
            if (line->m_start == p) KivResource::addPseudoEvent2(t, PSEUDO_EVENT_ACCEL_START, channel, diff);
            else if (line->m_end == p) KivResource::addPseudoEvent2(t, PSEUDO_EVENT_ACCEL_END, channel, diff);
            break;
        }
        default: break;
        }
    }
}

// Walks the placeables in list order, and a channel set by one text applies to the volume and
// crescendo events of those after it. Both outputs are only added to, so the caller must clear
// them first.
void KivChordOrRest::collectPlaceableEvents(unsigned int *segnoFlags, bool *octaveEnds)
{
    KivStaff *staff = getStaff();
    KivMainWindow *window = staff != nullptr ? staff->getMainWindow() : nullptr;
    if (window == nullptr) return;
    StaffContext &context = window->m_staff_contexts[staff->m_staff_number];
    unsigned long long t = m_midi_time;
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *p = (KivFreeReplaceable *) l->data;
        switch (p->getType()) {
        case FREE_PLACEABLE_VOLUME_SIGN:
            KivResource::addPseudoEvent2(t, PSEUDO_EVENT_VOLUME, context.m_current_midi_channel,
                                         ((KivVolumeSign *) p)->m_volume);
            break;
        case FREE_PLACEABLE_TEXT: {
            KivFreeText *text = (KivFreeText *) p;
            *segnoFlags |= (unsigned int) text->m_segno;
            // MIDI has 16 channels, numbered 0 to 15, so only the low four bits are kept: 17
            // becomes 1.
            if (text->m_enable_channel) context.m_current_midi_channel = (unsigned char) (text->m_channel & 0x0f);
            // A negative program leaves the voices as they are. Otherwise every voice of the staff
            // gets it, cut to MIDI's 0 to 127.
            if (text->m_program >= 0)
                for (auto &voice : context.m_voices) voice.m_current_midi_program = (unsigned char) (text->m_program & 0x7f);
            // Comes after the channel change, so the volume goes to the channel this same text
            // selects.
            if (text->m_enable_volume)
                KivResource::addPseudoEvent2(t, PSEUDO_EVENT_VOLUME, context.m_current_midi_channel, text->m_volume);
            break;
        }
        case FREE_PLACEABLE_SIGN:
            *segnoFlags |= ((KivFreeSign *) p)->m_kind == SIGN_SEGNO ? SEGNO_MARK : SEGNO_CODA_MARK;
            break;
        case FREE_PLACEABLE_LINE_POINT: {
            KivLine *line = ((KivLinePoint *) p)->m_line;
            if (line == nullptr || !line->isComplete()) break;
            int type = line->getLineType();
            // Tempo lines are left to collectTempoSigns, and every remaining type is treated as an
            // octave line and cast to one.
            if (type == LINE_TYPE_CRESCENDO || type == LINE_TYPE_DECRESCENDO) {
                int diff = ((KivCrescendo *) line)->m_volume_diff;
                if (line->m_start == p)
                    KivResource::addPseudoEvent2(t, PSEUDO_EVENT_CRESC_START, context.m_current_midi_channel, diff);
                else if (line->m_end == p)
                    KivResource::addPseudoEvent2(t, PSEUDO_EVENT_CRESC_END, context.m_current_midi_channel, diff);
            } else if (type != LINE_TYPE_ACCELERATO && type != LINE_TYPE_RITARDANDO) {
                // An octave line shifts the notes from its start to its end element.
                if (line->m_start == p) context.m_playback_octave_offset = ((KivOctavation *) line)->getPitchOffset();
                // Only noted here, because the notes of this element have not been collected yet.
                if (line->m_end == p) *octaveEnds = true;
            }
            break;
        }
        default: break;
        }
    }
}

void KivChordOrRest::determineTempo(double *tempo)
{
    // Tempo signs set the tempo, accelerando and ritardando lines ramp it (rampTempo).
    (void) tempo;
}

// The fallback of 500 is in milliseconds per beat, the unit rampTempo works in, and equals 120
// beats per minute.
double KivChordOrRest::getTempo()
{
    KivStaff *staff = getStaff();
    KivMainWindow *window = staff != nullptr ? staff->getMainWindow() : nullptr;
    return window != nullptr ? window->determineTempo(this) : 500.0;
}

// The tempo is in milliseconds per beat but the difference is in beats per minute, so the sum is
// made per minute and turned back: 500 with a difference of 20 gives 120 + 20 = 140, or about
// 428.6.
double KivChordOrRest::rampTempo(double tempo, double difference)
{
    double perMinute = tempo > 0.0 ? 60000.0 / tempo : 10.0;
    // The floor of 10 per minute keeps the divisor positive when a large negative difference is
    // added.
    double result = 60000.0 / std::max(10.0, perMinute + difference);
    // The upper limit bites first when slowing down: 40 per minute would be 1500 and is cut to
    // 999, about 60 per minute.
    return std::max(10.0, std::min(999.0, result));
}
