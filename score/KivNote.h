#ifndef KIV_NOTE_H
#define KIV_NOTE_H

// One note head of a chord. Its place on the staff is its line (0 = bottom staff line, the
// staff lines are the even lines 0..8); what it sounds follows from the clef, key and clef
// octave shift in force, accidentals shown earlier in the measure on the same line and its
// own accidental: in treble clef with two sharps, line 1 (F) sounds as F sharp, 66.

#include <cstdio>

#include <cairo.h>
#include <glib.h>

#include "score/KivNoteAddress.h"
#include "score/KivScoreConstants.h"

class KivChordOrRest;
class KivVoice;
class KivStaff;
class KivSystem;
class KivPage;
class KivMainWindow;
class KivCommandList;

// Measure-accidental state: one signed byte per line, lines -57..57 at index line + 57.
constexpr int ACC_STATE_SIZE = 115;
constexpr int ACC_STATE_OFFSET = 57;
constexpr signed char ACC_NATURAL_MARK = -111; // 0x91 as an unsigned byte

// Largest accidental column count and the collector's capacity. A cluster such as D, Db, Eb,
// A and Ab in three voices needs five columns.
constexpr int ACC_COLUMN_COUNT = 8;
constexpr int MAX_COLLECTED_ACCIDENTALS = 50;

// No drag under way.
constexpr int NO_DRAG_LINE = -1111111;

// Which ties of a note an untie removes: the one to the next note, the one from the previous
// note, or both.
enum KivTieSide { TIE_FORWARD = 1, TIE_BACKWARD = 2, BOTH_TIES = TIE_FORWARD | TIE_BACKWARD };

class KivNote {
public:
    // Longest tie chain any walk follows; longer chains and cycles come only from damaged files.
    static const int MAX_TIE_STEPS = 100000;

    unsigned char m_active = 0;        // replay: 0 idle, 1 note-on played, 2 note-off played
    double m_xpos = 0.0;               // head offset from the chord's stem line, staff units
    double m_ypos = 0.0;               // -line x 0.11, staff units below the bottom line
    double m_drag_ypos = 0.0;          // y while dragged
    double m_acc_dist = 0.0;           // from the chord's x leftward to the accidental
    int m_line = 0;
    int m_drag_line = NO_DRAG_LINE;
    unsigned int m_status = 0;         // ACCIDENTAL_MASK bits hold the accidental
    int m_note_head = NORMAL_NOTE;
    KivChordOrRest *m_chord = nullptr;
    KivNote *m_tied_forward = nullptr;
    KivNote *m_tied_backward = nullptr;
    double m_tie_y0 = 0.0, m_tie_y1 = 0.0;             // tie curve heights relative to m_ypos
    double m_tie_xpos0 = 0.0, m_tie_xpos1 = 0.0;       // forward tie start and end x
    double m_tie_back_xpos0 = 0.0, m_tie_back_xpos1 = 0.0; // part drawn before a tie from the previous system
    double m_tie_offset = 0.0;         // user offset of the forward tie, -1.5..1.5
    int m_pitch = 0;                   // MIDI pitch as last computed by setPitch

    KivNote(KivChordOrRest *chord, int line, int noteHead, unsigned int status);

    // Owners, reached through the chord.
    KivVoice *getVoice();
    KivStaff *getStaff();
    KivSystem *getSystem();
    KivPage *getPage();
    KivMainWindow *getMainWindow();

    unsigned int getAccidental() const { return m_status & ACCIDENTAL_MASK; }
    double getYpos() const;
    bool isFirstNote();
    // List comparator (-1, 0, 1) and the pointer-array comparator for qsort (never 0).
    static gint compareLines(gconstpointer a, gconstpointer b);
    static int compareLinesOfPointers(const void *a, const void *b);

    // Line and pitch.
    static int pitchToLine(int pitch, int clef, int key, int octaveShift, int *direction, int preference);
    int getPitch(int clef, int key, int octaveShift, int offset, bool *flat, bool withTransposition);
    void setPitch(int offset, int clef, int key, int octaveShift);
    int getCurrentPitch();
    bool isSamePitch(KivNote *other);
    int getDrumPitch() const;

    // Pitch of a line under a clef and key with a given measure-accidental state (steps 3 to 5
    // of getPitch, without ties, octave shift and offset).
    static int pitchOfLine(int line, unsigned int accidental, int clef, int key, const signed char *state,
                           bool *flat);
    // The white-key pitch of a line under a clef (the row of the diatonic table).
    static int naturalPitchOfLine(int line, int clef);

    // Measure-accidental state.
    static signed char getStateByte(const signed char *state, int line);
    static void setStateByte(signed char *state, int line, signed char value);
    void enterAccidental(signed char *state) const;
    static unsigned int determineAccidental(int pitch, int line, int direction, signed char *state, int key);
    void removeUnneededAccidental(int clef, int key);
    // The accidental bits left after dropping what key and state already imply.
    static unsigned int neededAccidental(unsigned int accidental, int line, int clef, int key,
                                         const signed char *state);
    void setLineFromPitch(int clef, int key, int octaveShift);
    void changeAccidentalByPitch(KivCommandList *commandList, int preference, int clef, int key, int octaveShift);

    // Accidental columns and head geometry.
    void collectIfAccidental(int *count, KivNote **notes);
    // The first column from firstColumn on that is free more than 4 lines below takes the
    // accidental; when none is, the one free farthest down does and *crowded is set.
    double placeAccidental(int *columns, int firstColumn, bool *crowded = nullptr);
    void setHeadSide(bool otherSide);
    void computeBbox(unsigned int chordLength, double *minx, double *miny, double *maxx, double *maxy);

    // LilyPond.
    void exportLilyPond(FILE *out, int *previousLine, bool *tie);
    void exportLilyDrumName(FILE *out);

    // Ties. Walks along a chain stop at its ends, at a cycle and after MAX_TIE_STEPS.
    KivNote *getFirstOfTieChain();
    KivNote *getLastOfTieChain();
    void setTieSimple(KivNote *other);
    // A tie the score file can hold: both notes in the same voice of the same staff (across
    // systems), the later one after the earlier in time.
    static bool tieLeadsForward(KivNote *earlier, KivNote *later);
    void correctTieBackward();
    void removeForwardTie();
    void removeBackwardTie();
    void testAndSetTie(KivNote *other, bool samePitch);
    void tieWith(KivNote *other);
    void tieChordToPrevious();
    bool removeTies(KivCommandList *commandList, int which, bool executeNow);
    void adjustPointers(GList *noteAddressList);
    bool testTieOffset(double change) const;
    void computeTieGeometry();

    // Line and status setters, drags and hit tests.
    void setLine(int line);
    // Puts the note on a line and re-places its chord; with show, scrolls the note into view.
    void moveToLine(int line, bool show);
    void setStatus(unsigned int status);
    // The preview of an edited note; without ownVoiceSettings with the staff's voice-0 settings.
    void soundPreview(bool ownVoiceSettings);
    void shiftLine(int distance);
    bool noConflict(int distance);
    bool noConflict();
    bool testLineChange(double y);
    bool trySelect(double x, double y);

    // Drawing, records and replay.
    void draw(cairo_t *cr);
    void save(FILE *out);
    void saveTies(FILE *out, bool *sectionStarted);
    void collectMidiEvents(unsigned long long startTime, int clef, int key, int octaveShift, int pitchOffset,
                           int voiceIndex, unsigned long long graceLead, bool grace, bool staccato,
                           unsigned int segnoFlags);
    static int getNeighbourPitch(int key, int pitch, int direction);

private:
    int getPlayTransposition();
    void fillAccidentalState(signed char *state, bool inclusive);
};

#endif
