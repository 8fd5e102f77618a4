#ifndef KIV_CHORD_OR_REST_H
#define KIV_CHORD_OR_REST_H

// One element of a voice (a rest, a chord of notes, a grace note) or of a staff's element
// list (a clef, key or staff-sign change). Its notated length is the plain note value; the
// dots and the tuplet make the duration: a dotted quarter in a triplet lasts
// NOTE_4 x 3/2 x 2/3 = NOTE_4 ticks.

#include <cstdint>
#include <cstdio>

#include <cairo.h>
#include <glib.h>

#include "score/KivNoteAddress.h"
#include "score/KivScoreConstants.h"
#include "score/KivSignRow.h"

class KivMeasure;
class KivNote;
class KivBeam;
class KivTuplet;
class KivVoice;
class KivStaff;
class KivSystem;
class KivPage;
class KivMainWindow;
class KivPangoCairoText;
class KivFreeReplaceable;
class KivCommandList;
class KivLyricsEditor;
struct KivLilyState;

#define LYRICS_LINE_COUNT 5
// Room for every sign one side can stack: five near-head and nine far signs above.
#define MAX_SIGNS 15
static_assert(MAX_SIGNS == KivSignRow::SIZE, "a row holds every sign of a side");

// The signs that the stacking places; each records the entry it took in its side's array.
enum KivStackedSign {
    STACK_STACC, STACK_STACCATISSIMO, STACK_TENUTO, STACK_SFORZANDO, STACK_SFORZATO,
    STACK_BOW_UP, STACK_BOW_DOWN, STACK_TRILL, STACK_OPEN, STACK_OPEN_HIHAT, STACK_CLOSED_HIHAT,
    STACK_PRALL, STACK_MORDENT, STACK_TURN, STACK_REVTURN, STACK_FERMATA,
    STACK_PED_ON, STACK_PED_OFF, STACK_SIGN_COUNT
};

// Counts the elements alive in the process, so that tests see an import leave none behind.
struct KivAliveCount {
    KivAliveCount() { s_count++; }
    KivAliveCount(const KivAliveCount &) { s_count++; }
    KivAliveCount &operator=(const KivAliveCount &) = default;
    ~KivAliveCount() { s_count--; }
    static inline long s_count = 0;
};

class KivChordOrRest {
public:
    KivMeasure *m_measure = nullptr;           // set by the spacing
    GList *m_notes = nullptr;                  // KivNote*, owned, sorted by line, lowest first
    KivBeam *m_beam = nullptr;                 // owned by the voice
    // The direction of the beam it was read under (1 up, 0 down, -1 none) and its shape then
    // (KivBeam::shapeOf): the beam keeps that direction while none of its chords changed.
    signed char m_saved_beam_up = -1;
    uint32_t m_saved_beam_shape = 0;
    KivTuplet *m_tuplet = nullptr;             // owned by the voice
    uint32_t m_tuplet_val = 0;                 // TUPLET_VAL_MASK value 2..13 and LAST_TUPLET_FLAG
    int m_type = TYPE_CHORD;
    bool m_auto_hidden = false;                // automatic filler rest ("rh")
    bool m_import_taken = false;               // a voice holds it, taken from an importer's part
    uint32_t m_length = 0;                     // ticks; clef kind for a clef, new key for a key change
    double m_xpos = 0.0;                       // staff units from the left of the page content
    double m_ypos = 0.0;                       // staff units, from the bottom staff line
    int m_dot_count = 0;                       // octave shift (clef), previous key (key), kind (staff sign)
    uint32_t m_status = 0;
    int m_line = 3;                            // line of a rest
    KivVoice *m_voice = nullptr;

    // Bounding box: offsets from m_xpos, in staff units.
    double m_bbox_xpos = 0.0;
    double m_bbox_ypos = 0.0;
    double m_bbox_width = -0.1;
    double m_bbox_spacing_width = 0.0;         // width used by the column spacing
    bool m_bbox_beamed = false;                // the box was made for a beamed chord (no flag)
    double m_bbox_height = 0.0;

    unsigned long long m_midi_time = 0;        // ticks from the start of the element's system
    double m_pending_x = -1.0;                 // x while dragged sideways, -1.0 when none
    bool m_stem_left = false;

    // Stacked articulation, ornament and pedal signs, in stacking order.
    KivSignRow m_sign_ypos_above;
    KivSignRow m_sign_ypos_below;
    int m_sign_count_above = 0;
    int m_sign_count_below = 0;
    // Per KivStackedSign: 0 not stacked, k > 0 above entry k - 1, k < 0 below entry -k - 1.
    signed char m_sign_entry[STACK_SIGN_COUNT] = {};

    KivPangoCairoText *m_lyrics[LYRICS_LINE_COUNT] = {};  // owned, null when empty
    GList *m_free_placeables = nullptr;        // KivFreeReplaceable*, owned

    double m_stem_x = 0.0;                     // as last drawn
    double m_stem_end_y = 0.0;
    double m_stem_height = 0.748;
    double m_pre_drag_stem_height = -10010.0;
    double m_beam_y_offs = 0.0;
    int m_beam_slope_offs = 0;                 // -7..7
    double m_pre_drag_beam_y_offs = -10010.0;
    double m_x_shift = 0.0;
    int m_pre_drag_slope_offs = -1000;
    uint32_t m_pre_drag_status = 0;
    bool m_deferred_texts = false;
    bool m_has_lyrics = false;
    bool m_has_open_hihat = false;
    bool m_has_closed_hihat = false;
    KivAliveCount m_alive;

    // Main form: rests, chords and grace notes.
    KivChordOrRest(KivVoice *voice, int type, bool autoHidden, int line, int dotCount, uint32_t length,
                   int noteHead, uint32_t status, unsigned long long time);
    // Staff-sign form: the dot field holds the sign kind.
    KivChordOrRest(KivVoice *voice, int type, int dotField, unsigned long long time);
    // Length-and-dots form: key changes (length = key) and importer elements.
    KivChordOrRest(KivVoice *voice, int type, uint32_t length, int dotCount, unsigned long long time);
    // Clef form: length = clef kind, dots = octave shift; the last argument is not used.
    KivChordOrRest(KivVoice *voice, int type, uint32_t length, int dotCount, unsigned long long time,
                   int unused);
    ~KivChordOrRest();
    KivChordOrRest &operator=(const KivChordOrRest &) = delete;

    // Kinds.
    bool isRest() const { return m_type == TYPE_REST; }
    bool isChord() const { return m_type == TYPE_CHORD; }
    bool isGrace() const { return m_type == TYPE_GRACE; }
    bool isStaffElement() const { return (m_type & (TYPE_CLEF | TYPE_KEYSIG | TYPE_STAFF_SIGN)) != 0; }
    int getTupletValue() const { return (int) (m_tuplet_val & TUPLET_VAL_MASK); }
    bool isLastInTuplet() const { return (m_tuplet_val & LAST_TUPLET_FLAG) != 0; }

    // Durations.
    // Numerator of the tuplet ratio for a tuplet value (2..13); 0 for any other value.
    static unsigned int tupletNumerator(int tupletValue);
    // Ticks; a whole-measure rest lasts measureLength (the measure's own length when -1).
    unsigned long long getDuration(long long measureLength = -1);
    static unsigned long long computeDuration(uint32_t length, int dotCount, uint32_t tupletWord);
    static void computeLengthAndDots(unsigned long long duration, uint32_t *length, int *dotFlag);
    void setDuration(unsigned long long duration, int tupletValue);
    void setLength(uint32_t length);
    // The filler flag; setLength only ever sets it, undo restores it through here.
    bool isAutoHidden() const { return m_auto_hidden; }
    void setAutoHidden(bool autoHidden) { m_auto_hidden = autoHidden; }

    // Status, lines and positions.
    void setStatus(uint32_t status);
    void setRestLine(int line);
    void setMidiTime(unsigned long long time);
    void decrMidiTime(unsigned long long amount);
    void setXPos(double x);
    void moveXpos(double delta) { m_xpos += delta; }
    void shiftY(double delta);
    void resetRestY();
    // setMidiTime and, for a rest, resetRestY, computing a rest's box once.
    void setMidiTimeAndResetRestY(unsigned long long time);
    void setRestY(double y);
    void setRestOrChord(bool rest);

    // Copies. The note address list collects KivNoteAddress records (freed by the caller with
    // freeNoteAddressList); the slur clone list belongs to the placeables.
    KivChordOrRest *cloneWithDifferentLength(uint32_t length, int dotCount);
    KivChordOrRest *clone(GList **noteAddressList, GList **slurCloneList, KivVoice *newVoice);
    KivChordOrRest *clone(GList **noteAddressList, bool keepBeam);
    void adjustPointers(GList *noteAddressList, GList *slurCloneList);
    static void freeNoteAddressList(GList *noteAddressList);

    // Owners and neighbours.
    KivMainWindow *getMainWindow();
    KivPage *getPage();
    KivSystem *getSystem();
    KivStaff *getStaff();
    KivChordOrRest *getPreviousChordOrRest();
    KivChordOrRest *getNextChordOrRest();
    int getPosition();
    void selectPreviousChord(int lyricsLine, bool lyricsOnly);
    KivNote *selectNextChord(int lyricsLine, bool lyricsOnly);
    KivChordOrRest *getFirstObjectInNextSystem();
    static gint compareMidiTimes(gconstpointer a, gconstpointer b);
    static gint compareStaffElements(gconstpointer a, gconstpointer b);
    int getSorting(KivChordOrRest *other);
    bool testMeasureSpread(int step);
    int getStemDirOfVoice(int voiceIndex);
    int getStemDirOfMeasure();

    // Score-file record (KivChordOrRestRecord.cpp). restore is called after the record's "(" and
    // answers a new element not yet in the voice, or null with KivResource::m_error_message set.
    void save(FILE *out);
    void saveTies(FILE *out, bool *sectionStarted);
    void saveFreePlaceables(FILE *out, bool *sectionStarted);
    static KivChordOrRest *restore(FILE *in, KivVoice *voice);

    // Lyrics, lines 0..4 (KivChordOrRestLyrics.cpp); only chords of voice 0 carry them.
    const char *getLyrics(int line);
    void createLyrics(int line, const char *text);
    void setLyricsText(KivMainWindow *window, int line, const char *text);
    // Typing: a new syllable is one KivNewLyricsCommand in the list, letters added to an
    // existing one change it directly.
    void appendToLyrics(KivCommandList *commandList, int line, const char *text);
    // Backspace: false when the whole syllable went (a KivChangeLyricsCommand in the list).
    bool deleteLyricsLetter(KivCommandList *commandList, int line);
    // -2 start, 2 end, -1 / 1 one position; whether the cursor could be set.
    bool setLyricsCursor(int line, int movement);
    // Exchange with the lyrics editor; setLyrics executes and appends its changes.
    void setLyrics(KivCommandList *commandList, KivLyricsEditor *editor);
    void collectLyrics(KivLyricsEditor *editor);
    // Whether a syllable may be stored: not empty and not one of ",", "]" and "." (the
    // file and the lyrics editor use these as separators).
    static bool isAcceptableSyllable(const char *text);

    // Attached free placeables.
    void addFreeDisplaceable(KivFreeReplaceable *placeable);
    void removeFreeDisplaceable(KivFreeReplaceable *placeable);
    void recomputeFreeReplaceables();
    void zoomFreeReplaceables(double zoom, double scale);
    bool hasFreePlaceables() const { return m_free_placeables != nullptr; }

    // Replay events of the element; lead is the grace-note lead time (ticks).
    void collectMidiEvents(int clef, int key, int octaveShift, int volumeVoice, unsigned long long lead);
    void collectTempoSigns();
    // Volume, crescendo, octave, channel and program changes of the attached placeables, and
    // their segno marks; *octaveEnds when an octave line ends here.
    void collectPlaceableEvents(unsigned int *segnoFlags, bool *octaveEnds);
    // Milliseconds per quarter after an accelerando or ritardando line of difference beats per
    // minute starting at tempo; at least 10 per minute before dividing, then within 10..999.
    static double rampTempo(double tempo, double difference);
    // The running tempo (milliseconds per quarter) after the element's tempo marks.
    void determineTempo(double *tempo);
    double getTempo();

    // Notes.
    void resetActiveFlags();
    KivNote *getFirstNote();
    int getFirstNoteLine();
    bool hasTiedBackwardNotes();

    // Notes inside the chord and whole-chord ties (KivChordOrRestNotes.cpp). Untie selectors:
    // 1 forward, 2 backward, 3 both.
    void insertNote(KivNote *note, bool play);
    bool removeNoteAt(int line);
    void ereaseNote(KivNote *note);
    bool ereaseNoteAt(double x, double y, bool *hit);
    bool noConflict(int line);
    bool removeAllTies(KivCommandList *commandList, int which, bool executeNow);
    static void removeTiesOutsideGroup(KivCommandList *commandList, GList *group);
    void tieAllNotes(KivChordOrRest *other, bool samePitchOnly);
    void tieCompleteTo(KivChordOrRest *next);
    void tieToPrevious();
    bool tieBackward(KivChordOrRest *other, KivNote *note);
    void correctTieBackwardLinks();
    void removeBackwardTies();

    // Pitch and accidental passes over the notes, under the clef, key and octave shift in
    // force at the element's time (KivChordOrRestPitches.cpp).
    void collectAccidentals(signed char *accidentals);
    void removeUnneededAccidentals(int clef, int key);
    int getPitchOfFirstNote();
    void computePitches(int semitones);
    void adjustAccidentals();
    void setHalfsTo(KivCommandList *commandList, int sharpsOrFlats);
    void shiftNotes(int lineDist);
    void computeTies();
    void checkTiesAcrossVoices();

    // Pointer hit tests, drags and element edits (KivChordOrRestHits.cpp). Pointer positions
    // are window pixels; x, y of computeDistFromPoint are page units.
    double computeDistFromPoint(double x, double y, double yWeight, double *dy);
    bool trySelect(double x, double y, bool placeablesOnly);
    bool testStemEndHit(double x, double y);
    // One step of a stem or beam drag; true when the caller should store y as the new lastY.
    bool moveStemOrBeam(double y, double lastY);
    bool testXShift(double x);
    bool applyXMove();
    void hideRest(KivCommandList *commandList, bool unhide);
    void flipStem(KivCommandList *commandList);
    void removeConstraints(KivCommandList *commandList);
    // handled: KivFreeReplaceable* already given a remove command (in/out).
    void collectFreePlaceableRemoveCommands(KivCommandList *commandList, GList **handled, bool execute);

    // Geometry: stems, head sides, stacked signs, boxes and voice shifts.
    void computeBbox();
    void reconfigure();
    // Reconfigures, but gives the chord back the stem direction of the status given (undo of a
    // note change: a grace note's direction is not chosen again by the layout).
    void reconfigureKeepingStem(uint32_t status);
    // After a change of the stem or beam values: the beam and this chord's notes and box again,
    // and with show the window shows the chord.
    void refreshBeam(bool show);
    void xPositNotes();
    void sortNotes();
    void setStemDirection(int direction);
    // While set (a measure choosing its stems), reconfigure collects the beams it touches here,
    // with their voice index, instead of computing each of them once per chord.
    static GArray *s_pending_beams;
    static void deferBeams();
    // Computes every collected beam once and ends the collecting.
    static void computePendingBeams();
    bool getStemDirection();
    bool getStemDirectionForTuplet() { return getStemDirection(); }
    double getStemX();
    // The stem x the element gets once its stem points the given way.
    double getStemXFor(bool up);
    unsigned int getTremoloLength();
    double getStemBottom();
    double getStemTop();
    double getBottomY();
    double getTopY();
    double getStemStartY();
    int getOuterLine();
    static int getFlagCount(unsigned int length);
    int getTremoloStrokeCount() const;
    // The y of a stacked sign; false when the sign was not stacked.
    bool getSignYpos(int sign, double *y) const;
    void computeTopAndBottom(int *lyricsLines, double *top, double *bottom);
    double computeSecondShift(KivChordOrRest *other);
    double computeCollisionShift(KivChordOrRest *other, int mode);
    double beamDistance(bool first1, KivChordOrRest *other, bool first2);
    void collectNotesWithAccidentals(int *count, KivNote **notes);

    // Second drawing pass: attached free texts and chord names, lyrics with their hyphens and
    // the lyrics cursor, on an unscaled context (s = scale / 50). nextX: where the next
    // element's box begins, -1 when none.
    void drawLyrics(cairo_t *cr, double s, double nextX, bool last);

    // First drawing pass: attached placeables other than texts, then the element itself (a
    // chord here, the other kinds through the methods below). Sets *secondPass when the element
    // has deferred texts or lyrics; never clears it.
    void draw(cairo_t *cr, bool *secondPass);

    // Drawing of the kinds (reached through draw).
    void drawChord(cairo_t *cr);
    void drawRest(cairo_t *cr);
    void drawGrace(cairo_t *cr);
    void drawClefChange(cairo_t *cr);
    void drawKeyChange(cairo_t *cr);
    void drawStaffSign(cairo_t *cr);

    // LilyPond output (KivChordOrRestLily.cpp) into the state's stream, with its running
    // reference line and last duration.
    void exportLilyPond(KivLilyState *state);
    // Tempo marks and segno and coda marks, written before the element.
    void exportLilyTempo(KivLilyState *state);
    void exportLilyArticulations(FILE *out);
    void exportLilyFreePlaceables(KivLilyState *state);
    // Lyrics line 0..4: the syllable as a LilyPond string, a quoted blank when there is none.
    void exportLilyLyrics(KivLilyState *state, int line);
    // Chord-name and chord-diagram name lines: a skip where nothing of the kind is attached.
    void exportLilyFreeChordName(KivLilyState *state);
    void exportLilyGuitarChordnames(KivLilyState *state);

private:
    // Field-by-field copy behind the clone forms; the owned lists are replaced afterwards.
    KivChordOrRest(const KivChordOrRest &) = default;
    KivChordOrRest *copyWithNotes(GList **noteAddressList);
};

#endif
