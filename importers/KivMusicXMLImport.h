#ifndef KIV_MUSICXML_IMPORT_H
#define KIV_MUSICXML_IMPORT_H

// Reads a part-wise MusicXML file into the part records: a part-list names the parts, then
// each part's measures hold its notes, rests, clefs, keys and times. The file is parsed by
// GMarkup in 4096-byte pieces; a stack of element states says where a text belongs
// ("4" inside octave inside pitch inside note is the note's octave). Repeats, voltas and
// time changes go straight to the window's special measures.

#include <glib.h>

#include <string>
#include <vector>

#include "importers/KivImporter.h"

class KivChordOrRest;
class KivNote;

class KivMusicXMLImport : public KivImporter {
public:
    static constexpr int STACK_SIZE = 200;
    static constexpr int TEXT_LEN = 512;
    static constexpr int LYRICS_LINES = 5;

    // Element states; 0 is the document outside every known element.
    enum {
        XML_STATE_NONE = 0,
        XML_STATE_NOTE = 1,
        XML_STATE_PITCH = 2,
        XML_STATE_STEP = 3,
        XML_STATE_OCTAVE = 4,
        XML_STATE_VOICE = 5,
        XML_STATE_DURATION = 6,
        XML_STATE_TIME_MODIFICATION = 7,
        XML_STATE_ACTUAL_NOTES = 8,
        XML_STATE_NORMAL_NOTES = 9,
        XML_STATE_PART_LIST = 11,
        XML_STATE_SCORE_PART = 12,
        XML_STATE_PART_NAME = 13,
        XML_STATE_PART = 14,
        XML_STATE_MEASURE = 15,
        XML_STATE_ATTRIBUTES = 16,
        XML_STATE_DIVISIONS = 17,
        XML_STATE_KEY = 18,
        XML_STATE_FIFTHS = 19,
        XML_STATE_TIME = 20,
        XML_STATE_BEATS = 21,
        XML_STATE_BEAT_TYPE = 22,
        XML_STATE_CLEF = 23,
        XML_STATE_SIGN = 24,
        XML_STATE_LINE = 25,
        XML_STATE_MIDI_INSTRUMENT = 26,
        XML_STATE_MIDI_PROGRAM = 27,
        XML_STATE_MIDI_CHANNEL = 28,
        XML_STATE_BACKUP = 29,
        XML_STATE_FORWARD = 30,
        XML_STATE_ALTER = 31,
        XML_STATE_ACCIDENTAL = 32,
        XML_STATE_BARLINE = 33,
        XML_STATE_REPEAT = 34,
        XML_STATE_ENDING = 35,
        XML_STATE_LYRIC = 36,
        XML_STATE_TEXT = 37,
        XML_STATE_TYPE = 38,
        XML_STATE_CLEF_OCTAVE_CHANGE = 39,
        XML_STATE_ARTICULATIONS = 40,
        XML_STATE_VOLUME = 41,
        XML_STATE_DIRECTION = 42,
        XML_STATE_DIRECTION_TYPE = 43,
        XML_STATE_METRONOME = 44,
        XML_STATE_BEAT_UNIT = 45,
        XML_STATE_PER_MINUTE = 46,
        XML_STATE_STAVES = 47,
        XML_STATE_STAFF = 48,
        XML_STATE_TRANSPOSE = 49,
        XML_STATE_CHROMATIC = 50,
        XML_STATE_OCTAVE_CHANGE = 51,
        XML_STATE_SYLLABIC = 52,
        XML_STATE_ELISION = 53,
    };

    KivMusicXMLImport() = default;
    ~KivMusicXMLImport() override;

    bool import() override;
    bool convertToNotes() override { return true; }
    const char *getErrorText() override { return m_message; }
    // What a successful import mapped or dropped, one sentence; empty when nothing was.
    const char *getWarningText() const { return m_warning_text.c_str(); }
    // Measures of the longest part read: the bars the score starts with.
    int getMeasureCount() const { return m_measures_read; }

    // Value helpers (also used by tests).
    bool determineLength(unsigned int *length, int *dots);
    static unsigned int determineGraceLength(const char *typeText, bool slashed);
    unsigned int determineStatus();
    int pitchToLine();
    bool determineClef();
    bool determineKeySignature();
    bool determineTimeSignature();
    void checkUpbeat();
    void removeEmptyParts();

    // GMarkup callbacks.
    static void musicxml_start_element(GMarkupParseContext *context, const gchar *name,
                                       const gchar **attributeNames, const gchar **attributeValues,
                                       gpointer data, GError **error);
    static void musicxml_end_element(GMarkupParseContext *context, const gchar *name, gpointer data,
                                     GError **error);
    static void musicxml_text_handler(GMarkupParseContext *context, const gchar *text, gsize length,
                                      gpointer data, GError **error);

    // Parser state, public for the value helpers' tests.
    GMarkupParseContext *m_context = nullptr;
    int m_state_stack[STACK_SIZE] = {};
    int m_state_depth = 0;
    bool m_error = false;
    GError *m_gerror = nullptr;
    char m_lyrics[LYRICS_LINES][TEXT_LEN] = {};
    char m_message[TEXT_LEN] = {};
    KivImporterPart *m_current_part = nullptr;
    int m_lyric_number = 0;
    int m_voice = 0;
    bool m_check_upbeat = true;
    bool m_slash = false;
    bool m_grace = false;
    bool m_staccato = false;
    bool m_staccatissimo = false;
    bool m_strong_accent = false;
    bool m_tenuto = false;
    bool m_accent = false;
    bool m_trill = false;
    bool m_pedal_off = false;
    bool m_pedal_on = false;
    char m_type_text[TEXT_LEN] = {};
    char m_step[TEXT_LEN] = {};
    char m_octave[TEXT_LEN] = {};
    char m_sign[TEXT_LEN] = {};
    int m_measure_number = 0;
    int m_clef_line = -1;
    int m_clef_octave_change = 0;
    int m_duration = -1;
    int m_beats = -1;
    int m_beat_type = -1;
    int m_fifths = -1000;
    int m_actual_notes = -1;
    int m_normal_notes = -1;
    int m_alter = -1111111;
    bool m_rest = false;
    bool m_chord = false;
    bool m_tie_stop = false;
    bool m_unpitched = false;   // the note is unpitched: its display step, if any, gives its line
    // Metronome of the open direction: the beat's note value and dot.
    char m_beat_unit[TEXT_LEN] = {};
    bool m_beat_unit_dot = false;
    double m_per_minute = 0.0;    // 0: none read
    int m_score_part_count = 0;   // score-part elements seen, kept or not
    int m_clef_staff = 1;         // staff number of the open clef
    int m_key_staff = 0;          // staff number of the open key; 0: every staff of the part
    // Keys read for staves the part has not made yet (keys come before the staff count).
    int m_pending_key[MAX_PARTS] = {};
    bool m_tuplet_matched = false; // the last length found was a tuplet's
    // Where the part's next note starts (backup and forward move it) and where each voice's
    // list ends, in ticks from the part's start: a voice that starts later is filled up.
    // Each staff of a part has its own voices; m_voice_time points at the current staff's.
    unsigned long long m_position = 0;
    unsigned long long m_staff_voice_time[MAX_PARTS][KivImporterPart::VOICES] = {};
    unsigned long long *m_voice_time = m_staff_voice_time[0];
    int m_note_staff = 1;          // staff number of the open note or forward
    // The last chord begun by a note without chord: its staff, start and length. A chord note
    // on another staff joins or makes a chord there at that start.
    int m_chord_staff = 0;         // 0: none
    unsigned long long m_chord_time = 0;
    unsigned int m_chord_length = 0;
    int m_chord_dots = 0;
    uint32_t m_chord_tuplet = 0;
    // Chord notes on another staff wait for the end of the measure, when that staff's own
    // voices are read.
    struct CrossStaffNote {
        int m_staff;
        int m_file_voice;
        unsigned long long m_time;
        unsigned int m_length;
        int m_dots;
        uint32_t m_tuplet;
        int m_line;
        unsigned int m_status;
        bool m_tie_stop;
        int m_clef_offset;   // of the clef its line was taken under
    };
    std::vector<CrossStaffNote> m_cross_staff_notes;
    // Notes of the measure without a sign, and per record the lines a sign stands on.
    static constexpr int MIN_LINE = -30;
    static constexpr int MAX_LINE = 30;
    struct PlainNote {
        KivNote *m_note;
        int m_record;
    };
    std::vector<PlainNote> m_plain_notes;
    bool m_altered_lines[MAX_PARTS][MAX_LINE - MIN_LINE + 1] = {};
    // Per staff after the first: the file's voice (0-based) held by each of its four voices.
    int m_staff_voices[MAX_PARTS][KivImporterPart::VOICES] = {};
    bool m_lyric_hyphen[LYRICS_LINES] = {};   // the syllable of that line is followed by a hyphen
    // The open transpose element: half-tones and octaves, its staff number (0: every staff).
    int m_chromatic = 0;
    int m_octave_change = 0;
    int m_transpose_staff = 0;
    // The first metronome at the music's start gives the initial tempo; a later one waits for
    // the part's next chord or rest to become its tempo sign.
    bool m_start_tempo_taken = false;
    bool m_direction_metronome = false;   // the open direction holds a metronome
    bool m_measure_rest = false;          // the rest fills its measure
    bool m_skipping_part = false;         // inside a part the part list does not name
    std::vector<std::string> m_declared_ids;   // of every score-part, kept or not
    // The line each lyric number (with its name) of the part sings on; -1: dropped.
    struct LyricLine {
        std::string m_key;
        int m_line;
    };
    std::vector<LyricLine> m_lyric_lines;
    // The ending of the part that gets the score's marks when it stops: 1 or 2, 0 none; and
    // the numbers of the endings started meanwhile or numbered otherwise, which get none.
    int m_measures_read = 0;
    int m_open_ending = 0;
    int m_open_ending_start = 0;
    std::vector<std::string> m_unmarked_endings;
    std::string m_lyric_key;                   // number and name of the open lyric
    int m_note_lyric_owner[LYRICS_LINES] = {}; // per line of the note: the lyric line entry
    bool m_lyric_has_text = false;             // the open lyric has its syllable
    int m_lyric_syllabic = -1;                 // 1 hyphen after it, 0 none, -1 not given
    bool m_elision = false;                    // an elision waits for the next text
    std::string m_elision_text;
    bool m_tempo_waiting = false;
    unsigned int m_waiting_beat = 0;          // ticks, maybe dotted
    unsigned int m_waiting_tempo = 0;         // beats per minute
    unsigned long long m_waiting_time = 0;    // ticks from the part's start
    std::vector<unsigned long long> m_tempo_sign_times;   // where signs were made, any part

    // Clef and key changes of the open measure, by staff record and time: a change holds from its
    // time on, also for notes read before it. Its element goes into a voice at the measure's end.
    struct StaffChange {
        int m_record;
        unsigned long long m_time;
        bool m_is_clef;              // else a key
        int m_clef;
        int m_octave_shift;
        int m_key;
        KivChordOrRest *m_element;   // none for a staff's first clef or key
    };
    struct StaffState {
        bool m_valid;
        int m_clef;
        int m_octave_shift;
        int m_key;
    };
    std::vector<StaffChange> m_staff_changes;
    StaffState m_measure_start_state[MAX_PARTS] = {};   // before the measure's first change
    // Notes of the open measure, with the clef and key their line and sign were taken under.
    struct MeasureNote {
        KivNote *m_note;
        int m_record;
        unsigned long long m_time;
        int m_clef;
        int m_octave_shift;
        int m_key;
        bool m_plain;   // the file gave no alter
    };
    std::vector<MeasureNote> m_measure_notes;

    static constexpr int PITCH_FAILED = -1111111;
    static constexpr int NO_KEY = -1000;
    std::vector<std::string> m_warnings;   // distinct, in the order they were met
    std::string m_warning_text;

private:
    void push_state(int state);
    void pop_state();
    int getState();
    bool stateIs(int a, int b, int c, int d);
    void resetStateStack() { m_state_depth = 0; }
    bool getAttribute(const char *name, char *out);
    bool findPart(const char *id);
    void reportError(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void setGErrorText();
    void addWarning(const char *what);   // once per text
    int lyricLine(const char *number);
    bool lyricLineHeld(int line) const;
    void takeLyricText(const char *text, size_t length);
    void startEnding(const char *number);
    void stopEnding(const char *number);
    void closeEnding(int after);
    void resetFields();

    void startElement(const char *name, const char **names, const char **values);
    void endElement(const char *name);
    void text(const char *text, gsize length);
    bool readInt(const char *text, int *value);
    bool needPart();

    void endNote();
    void endForward();
    void endClef();
    void endKey();
    void endTime();
    void endMetronome();
    void takeTempo(double perMinute, double quarters);
    void endTranspose();
    void endStaves(int staves);
    void attachWaitingTempo(KivChordOrRest *element);
    // The staves of the current part: its record and the ones right after it with its id.
    int staffCount() const;
    KivImporterPart *staffRecord(int staff);
    bool enterStaff(int staff);
    void leaveStaff(KivImporterPart *part);
    int staffVoice(int voice, int staff);
    void buildNote();
    void buildCrossStaffChordNote(int staff);
    void placeCrossStaffNotes();
    bool placeCrossStaffNote(const CrossStaffNote &cross);
    void groupStaves();
    int noteHead(int line) const;
    bool tie(KivChordOrRest *chord, KivNote *note);
    void tieIfPossible(KivChordOrRest *chord, KivNote *note);
    void settleAccidental(KivNote *note);
    StaffState staffStateAt(int record, unsigned long long time) const;
    void useStaffStateAt(unsigned long long time);
    void keepMeasureNote(KivNote *note, unsigned long long time);
    void addStaffChange(bool isClef, const StaffState &before, KivChordOrRest *element);
    void placeStaffChanges();
    bool insertStaffElement(unsigned long long time, KivChordOrRest *element);
    void clearMeasureChanges();
    void settleMeasureAccidentals();
    void moveLyricsToFirstVoices();
    void appendElement(KivChordOrRest *element);
    void fillVoiceUpTo(unsigned long long time);
    unsigned long long durationTicks() const;

    const char **m_attribute_names = nullptr;   // of the element being started
    const char **m_attribute_values = nullptr;
};

#endif
