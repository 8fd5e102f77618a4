#ifndef KIV_MIDI_EVENT_H
#define KIV_MIDI_EVENT_H

// One entry of the replay time line: a note-on or note-off, a controller, or a pseudo event
// that only the passes, the replay or the MIDI file read (tempo, measure start, volume,
// crescendo and accelerando ends, key and time signatures, rest spans carrying segno marks).
// A quarter at 96 file ticks per quarter lasts NOTE_4 = 11531520 time-line ticks.

#include <cstdint>

class KivNote;
class KivMeasure;

// Event types of the sequencer.
constexpr int MIDI_EVENT_NOTEON = 6;
constexpr int MIDI_EVENT_NOTEOFF = 7;
constexpr int MIDI_EVENT_CONTROLLER = 10;

// Pseudo events; those with bit 0x20000 are removed after the passes.
constexpr int PSEUDO_EVENT_REMOVED_BIT = 0x20000;
constexpr int PSEUDO_EVENT_MEASURE = 0x20001;
constexpr int PSEUDO_EVENT_VOLUME = 0x20002;
constexpr int PSEUDO_EVENT_ACCEL_START = 0x40001;
constexpr int PSEUDO_EVENT_ACCEL_END = 0x40002;
constexpr int PSEUDO_EVENT_CRESC_START = 0x40004;
constexpr int PSEUDO_EVENT_REST_START = 0x40006;
constexpr int PSEUDO_EVENT_REST_END = 0x40007;
constexpr int PSEUDO_EVENT_CRESC_END = 0x40008;
constexpr int PSEUDO_EVENT_TEMPO = 0x40010;
constexpr int PSEUDO_EVENT_KEYSIG = 0x40020;
// A time-signature change: numerator in the value, denominator in the controller value.
constexpr int PSEUDO_EVENT_TIMESIG = 0x40040;

// Segno flags of notes and rests.
constexpr unsigned SEGNO_MARK = 0x1;
constexpr unsigned SEGNO_DS_AL_CODA = 0x2;
constexpr unsigned SEGNO_DS_AL_FINE = 0x4;
constexpr unsigned SEGNO_DC_AL_CODA = 0x8;
constexpr unsigned SEGNO_DC_AL_FINE = 0x10;
constexpr unsigned SEGNO_FINE = 0x20;
constexpr unsigned SEGNO_STOP = 0x40;
constexpr unsigned SEGNO_CODA_MARK = 0x80;
constexpr unsigned SEGNO_AL_CODA = 0x100;
constexpr unsigned SEGNO_AL_CODA_COPY = 0x200;

struct KivMidiEvent {
    uint16_t m_channel = 0;                 // 0..15; 0 for tempo, measure and accelerando entries
    uint16_t m_segno_flags = 0;
    unsigned long long m_time = 0;          // ticks from the start of the score
    int m_type = 0;                         // MIDI_EVENT_... or PSEUDO_EVENT_...
    unsigned char m_velocity = 0;           // note-on velocity or controller value
    unsigned char m_program = 0;            // program of a note-on
    unsigned char m_voice = 0;              // 0..3
    double m_tempo = 0.0;                   // milliseconds per quarter of a tempo event
    int m_value = 0;                        // pitch, controller number, key or pseudo-event value
    KivNote *m_note = nullptr;              // null for rest spans
    KivMeasure *m_measure = nullptr;        // of a measure entry
    unsigned char m_copy = 0;               // 1 on copies made by the repeat and jump passes
    int m_staff = -1;                       // staff index of note, rest and key events

    bool isNoteOn() const { return m_type == MIDI_EVENT_NOTEON; }
    bool isNoteOff() const { return m_type == MIDI_EVENT_NOTEOFF; }
    // The jump passes count rest spans as note-ons and note-offs.
    bool isStartLike() const { return (m_type & 0xffff) == MIDI_EVENT_NOTEON; }
    bool isEndLike() const { return (m_type & 0xffff) == MIDI_EVENT_NOTEOFF; }
};

#endif
