#ifndef KIV_IDIOTS_TIMED_EVENT_H
#define KIV_IDIOTS_TIMED_EVENT_H

// A timed event of the MIDI-to-notes editor: a time signature, a tempo change or a key
// signature of the whole piece, or a volume change of one instrument. A 3/4 at the start of
// the fifth 4/4 measure is kind 1 at 4 x 46126080 ticks, value 3, extra 4, measure 4.

class KivIdiotsTimedEvent {
public:
    static constexpr int TIME_SIGNATURE = 1;
    static constexpr int TEMPO = 2;
    static constexpr int VOLUME = 3;
    static constexpr int KEY = 4;

    KivIdiotsTimedEvent(int kind, unsigned long long time, int value, int extra)
        : m_kind(kind), m_time(time), m_value(value), m_extra(extra) {}

    int m_kind = 0;
    unsigned long long m_time = 0;   // ticks
    unsigned long long m_measure = 0; // measures before a time signature, 0 otherwise
    int m_value = 0;                 // numerator, beats per minute, MIDI volume or key
    int m_extra = 0;                 // denominator; used flag of a tempo or volume change
};

#endif
