/*
 * Renders the replay time line as text that tests can compare. The dump walks the global slot list
 * and the events inside each slot, turns every event it keeps into one line through the event
 * formatter, and that formatter puts the time text first. It reads the shared list in KivResource
 * without changing it, so a test must have built the time line beforehand. A separate helper
 * creates loose events as test input.
 */
#include "support/TimeLineDump.h"

#include <cstdio>

#include "resources/KivMidiTimeSlot.h"
#include "resources/KivResource.h"
#include "score/KivMeasure.h"
#include "score/KivScoreConstants.h"

std::string TimeLineDump::time(unsigned long long ticks)
{
    char buffer[40];
    // The t prefix keeps raw ticks apart from 64ths: 3 * NOTE_64 prints "3", one tick more prints
    // the full tick count after a t.
    if (ticks % NOTE_64 == 0) snprintf(buffer, sizeof buffer, "%llu", ticks / NOTE_64);
    else snprintf(buffer, sizeof buffer, "t%llu", ticks);
    return buffer;
}

std::string TimeLineDump::event(const KivMidiEvent *e)
{
    char buffer[160];
    std::string kind;
    switch (e->m_type) {
    case MIDI_EVENT_NOTEON: kind = "on"; break;
    case MIDI_EVENT_NOTEOFF: kind = "off"; break;
    case MIDI_EVENT_CONTROLLER: kind = "ctl"; break;
    case PSEUDO_EVENT_TEMPO: snprintf(buffer, sizeof buffer, "tempo=%g", e->m_tempo); kind = buffer; break;
    case PSEUDO_EVENT_KEYSIG: kind = "key"; break;
    case PSEUDO_EVENT_MEASURE:
        // A measure event without a measure prints -1 rather than following the null pointer.
        snprintf(buffer, sizeof buffer, "measure=%d", e->m_measure ? e->m_measure->m_measure_number : -1);
        kind = buffer;
        break;
    case PSEUDO_EVENT_REST_START: kind = "rest+"; break;
    case PSEUDO_EVENT_REST_END: kind = "rest-"; break;
    case PSEUDO_EVENT_VOLUME: kind = "vol"; break;
    case PSEUDO_EVENT_CRESC_START: kind = "cresc+"; break;
    case PSEUDO_EVENT_CRESC_END: kind = "cresc-"; break;
    case PSEUDO_EVENT_ACCEL_START: kind = "accel+"; break;
    case PSEUDO_EVENT_ACCEL_END: kind = "accel-"; break;
    case PSEUDO_EVENT_TIMESIG: kind = "timesig"; break;
    default: snprintf(buffer, sizeof buffer, "0x%x", e->m_type); kind = buffer; break;
    }
    std::string line = time(e->m_time) + " " + kind;
    // Tempo and measure events leave here, so their lines carry no channel, value, velocity or
    // segno flags.
    if (e->m_type == PSEUDO_EVENT_TEMPO || e->m_type == PSEUDO_EVENT_MEASURE) return line + (e->m_copy ? " copy" : "");
    snprintf(buffer, sizeof buffer, " c%d %d v%d", e->m_channel, e->m_value, e->m_velocity);
    line += buffer;
    if (e->m_segno_flags) {
        snprintf(buffer, sizeof buffer, " s%x", e->m_segno_flags);
        line += buffer;
    }
    if (e->m_copy) line += " copy";
    return line;
}

std::string TimeLineDump::dump(bool withMeasures)
{
    std::string out;
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next) {
        for (KivMidiEvent *e : ((KivMidiTimeSlot *) l->data)->m_events) {
            if (!withMeasures && e->m_type == PSEUDO_EVENT_MEASURE) continue;
            out += event(e) + "\n";
        }
    }
    return out;
}

KivMidiEvent *TimeLineDump::make(unsigned long long time, int type, int value, int channel, unsigned segno)
{
    // The event belongs to the caller. Only a note-on gets a velocity, 64.
    KivMidiEvent *e = new KivMidiEvent();
    e->m_time = time;
    e->m_type = type;
    e->m_value = value;
    e->m_channel = (uint16_t) channel;
    e->m_segno_flags = (uint16_t) segno;
    if (type == MIDI_EVENT_NOTEON) e->m_velocity = 64;
    return e;
}
