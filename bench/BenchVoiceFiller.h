#ifndef BENCH_VOICE_FILLER_H
#define BENCH_VOICE_FILLER_H

// Fills one voice of a benchmark score with chords and rests from MIDI pitches, as an importer
// would: lines and accidentals under the clef and key, times running on. The elements are
// prepended; the caller reverses the voice's list when the voice is full.

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <glib.h>

#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivScoreConstants.h"
#include "score/KivVoice.h"

struct BenchVoiceFiller {
    KivVoice *voice = nullptr;
    unsigned long long time = 0;
    int clef = TREBLE_CLEF, key = 0;
    signed char state[ACC_STATE_SIZE] = {}; // accidentals written so far in the measure
    long long pitchSum = 0;                 // of the pitches asked for

    void newMeasure() { memset(state, 0, sizeof state); }

    KivChordOrRest *element(int type, int line, unsigned int length, int dots, unsigned int status = 0)
    {
        KivChordOrRest *e = new KivChordOrRest(voice, type, false, line, dots, length, NORMAL_NOTE, status, time);
        voice->m_chord_or_rests = g_list_prepend(voice->m_chord_or_rests, e);
        return e;
    }

    void chord(std::initializer_list<int> pitches, unsigned int length, int dots = 0, int tuplet = 0)
    {
        int direction = 0;
        KivChordOrRest *c = nullptr;
        for (int pitch : pitches) {
            int line = KivNote::pitchToLine(pitch, clef, key, 0, &direction, 0);
            unsigned int accidental = KivNote::determineAccidental(pitch, line, direction, state, key);
            pitchSum += pitch;
            if (c == nullptr) {
                c = element(TYPE_CHORD, line, length, dots, accidental);
            } else {
                c->m_notes = g_list_insert_sorted(c->m_notes, new KivNote(c, line, NORMAL_NOTE, accidental),
                                                  KivNote::compareLines);
            }
        }
        if (c == nullptr) return;
        c->m_tuplet_val = (uint32_t)tuplet;
        time += KivChordOrRest::computeDuration(length, dots, c->m_tuplet_val);
    }

    void rest(unsigned int length, int tuplet = 0)
    {
        KivChordOrRest *r = element(TYPE_REST, 3, length, 0);
        r->m_tuplet_val = (uint32_t)tuplet;
        time += KivChordOrRest::computeDuration(length, 0, r->m_tuplet_val);
    }

    // One 4/4 measure: a triad, a rest, an eighth triplet, a dotted eighth and a sixteenth.
    void mixedMeasure(int staff, int measure)
    {
        int base = (staff % 2 ? 43 : 60) + (measure * 5 + staff) % 12;
        newMeasure();
        chord({base, base + 4, base + 7}, NOTE_4);
        rest(NOTE_4);
        chord({base + 2}, NOTE_8, 0, 3);
        chord({base + 3, base + 9}, NOTE_8, 0, 3);
        rest(NOTE_8, 3 | LAST_TUPLET_FLAG);
        chord({base + 1}, NOTE_8, 1);
        chord({base + 5}, NOTE_16);
    }
};

#endif
