#ifndef KIV_MIDI_TIME_SLOT_H
#define KIV_MIDI_TIME_SLOT_H

// The events of one moment of the replay time line, in the order they were placed; a slot's
// time is that of its first event. A slot emptied by a pass stays until the measure and
// volume entries are removed, and placement passes over it.

#include <vector>

#include "resources/KivMidiEvent.h"

struct KivMidiTimeSlot {
    double m_tempo = -1.0;                  // milliseconds per quarter; -1 changes no tempo
    std::vector<KivMidiEvent *> m_events;   // owned

    bool isEmpty() const { return m_events.empty(); }
    unsigned long long getTime() const { return m_events.empty() ? 0 : m_events.front()->m_time; }
};

// A fermata found while collecting: the passes slow the music around it.
struct KivFermataInfo {
    unsigned long long m_time = 0;          // ticks from the start of the score
    double m_tempo = 0.0;                   // milliseconds per quarter at the fermata
    int m_restore_pending = 1;              // cleared by a ramp, set again by the restore
};

#endif
