#ifndef KIV_IDIOTS_NOTE_H
#define KIV_IDIOTS_NOTE_H

// A played note on its way into notation: a start and an end in score ticks as read, and the
// start and end the quantisation moves it to. A quarter played a little late at 11600000 ..
// 23000000 is snapped to start 11531520; its end is later shaped to 23063040. A chord keeps
// its lowest pitch here and the others as chord pitches; a triplet group holds the three
// notes of one beat as sub-notes (a missing one is null).

#include <glib.h>

class KivIdiotsNote {
public:
    static constexpr int SUB_NOTES = 3;

    KivIdiotsNote(int pitch, int velocity, unsigned long long time);
    ~KivIdiotsNote();
    KivIdiotsNote(const KivIdiotsNote &) = delete;
    KivIdiotsNote &operator=(const KivIdiotsNote &) = delete;

    unsigned long long getLength() const { return m_end > m_start ? m_end - m_start : 0; }
    unsigned long long getOrigLength() const { return m_orig_end > m_orig_start ? m_orig_end - m_orig_start : 0; }

    // Deletes the chord pitches and, recursively, the sub-notes.
    void freeParts();
    // The tied continuation of a note split at a barline: from time to end, with the same
    // pitches, velocity, line and accidental.
    KivIdiotsNote *cloneForSplit(unsigned long long time, unsigned long long end) const;
    // The lowest pitch stays m_pitch; the others stay ascending in the chord-pitch list,
    // a pitch already present is ignored.
    void addChordPitch(int pitch, bool tied);
    // Line and accidental of the note and then of each chord pitch, under the clef, octave
    // shift and key, with the measure's accidental state.
    void computeLine(int clef, int octaveShift, int key, signed char *state);
    // Piano roll: the pointer (window pixels) lies on the note's rectangle, bounds inclusive.
    bool hitTest(double x, double y, double zoom, double scrollX, double scrollY) const;

    unsigned long long m_start = 0;        // ticks
    unsigned long long m_end = 0;
    unsigned long long m_end_limit = 0;    // latest end allowed, 0 = none
    unsigned long long m_orig_start = 0;   // as read
    unsigned long long m_orig_end = 0;
    unsigned long long m_triplet_start = 0; // start on the eighth-triplet grid
    int m_triplet_slot = 0;                // eighth-triplet slot in the measure, 0 = none
    GList *m_chord_pitches = nullptr;      // KivIdiotsChordPitch*, owned, ascending
    KivIdiotsNote *m_sub_notes[SUB_NOTES] = {}; // owned
    int m_pitch = 0;
    bool m_valid = false;                  // closed, not dropped or merged
    bool m_is_triplet_note = false;
    bool m_start_moved = false;            // start set to a barline, or continues a split note
    bool m_ends_at_barline = false;
    unsigned int m_accidental = 0;         // accidental status bits
    int m_velocity = 0;
    int m_line = 3;
    bool m_tied = false;                   // tied from the previous note
    int m_track = 0;                       // track of the file it was read from
    // Barline splits, until the voices are chosen (none owned): the note this one continues,
    // the tied copy that continues it, and the chord it joined.
    KivIdiotsNote *m_tied_from = nullptr;
    KivIdiotsNote *m_continuation = nullptr;
    KivIdiotsNote *m_merged_into = nullptr;

    // The chord that holds this note: itself, or the one it joined.
    KivIdiotsNote *chord();
    // The chord of the note this one continues, or null.
    KivIdiotsNote *continuedChord() { return m_tied_from != nullptr ? m_tied_from->chord() : nullptr; }
};

#endif
