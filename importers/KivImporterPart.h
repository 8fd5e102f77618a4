#ifndef KIV_IMPORTER_PART_H
#define KIV_IMPORTER_PART_H

// One imported staff waiting to become a staff of the score: four voices of
// ready-made chords, rests and staff elements in time order, plus the clef,
// key and time signature the staff starts with. The score builder takes the
// elements measure by measure, remembering where the last measure began so a
// measure that does not fit can be taken again on the next system.

#include <glib.h>

class KivChordOrRest;

class KivImporterPart {
public:
    static constexpr int VOICES = 4;
    static constexpr int TEXT_LEN = 512;

    KivImporterPart() = default;

    bool isFinished() const;
    bool isEmpty() const;
    void rewindLastMeasure();
    // Takes over the other record's values and lists; the other is left a fresh record.
    void copyFrom(KivImporterPart &other);
    // Drops the elements a voice holds from the lists (they belong to the score now) and
    // unties the notes that still lead from them into elements left here.
    void releaseTakenElements();
    // Deletes the elements that no voice holds and empties the lists.
    void deleteElements();

    char m_id[TEXT_LEN] = {};   // MusicXML "id"; "part1" for MIDI parts
    char m_name[TEXT_LEN] = {}; // non-empty: becomes the staff name
    int m_divisions = 1;        // MusicXML divisions per quarter
    int m_volume = 64;          // 0..127, for all four voices
    int m_start_clef = 0;
    int m_clef = 0;
    int m_start_octave_shift = 0; // -12, 0 or 12
    int m_octave_shift = 0;
    bool m_first_clef = true;
    int m_start_key = 0;          // sharps positive, flats negative
    int m_key = 0;
    bool m_first_key = true;
    int m_start_numerator = 4;
    int m_numerator = 4;
    int m_start_denominator = 4;
    int m_denominator = 4;
    bool m_first_time = true;
    int m_midi_program = 0;
    int m_midi_channel = 0;
    int m_staff = 1;              // staff of its MusicXML part; a part's staves follow each other
    int m_flags = 0;              // brace marks for the staff context (BRACE_START ...)
    int m_play_transposed = 0;    // half-tones added in playback, -24..24
    bool m_transpose_read = false;
    KivChordOrRest *m_current_chord[VOICES] = {};
    GList *m_voices[VOICES] = {};        // of KivChordOrRest; owned while not m_import_taken
    GList *m_measure_start[VOICES] = {}; // first node of the measure taken last
    GList *m_last_taken[VOICES] = {};    // last node taken
    int m_voice_key[VOICES] = {};        // key of the last key change put in the list
    bool m_finished[VOICES] = {};
};

#endif
