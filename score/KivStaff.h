#ifndef KIV_STAFF_H
#define KIV_STAFF_H

// One staff of one system: five lines 0.22 apart holding four voices and the clef, key and
// staff-sign changes that stand on it at given MIDI times ("a bass clef at the third beat:
// from that time on every note of the staff reads in bass clef").

#include <cstdio>

#include <cairo.h>
#include <glib.h>

#include "score/KivVoice.h"

class KivChordOrRest;
class KivSystem;
class KivPage;
class KivMainWindow;
class KivMeasure;
class KivClipBoard;
class KivCommandList;
class KivLyricsEditor;
class KivImporterPart;

class KivStaff {
public:
    GList *m_staff_elements = nullptr;          // KivChordOrRest*, owned, sorted by time then m_type
    KivVoice *m_voices[VOICE_COUNT] = {nullptr, nullptr, nullptr, nullptr};  // owned
    double m_ypos = 0.0;            // top line, staff units below the system's y
    double m_width = 0.0;           // x where the lines end, from the page content's left edge
    double m_top_y_border = 0.0;    // highest extent relative to the top line (0 or negative)
    int m_lyrics_lines = 0;
    double m_bottom_y_border = 0.88; // lowest extent relative to the top line
    int m_staff_number = 0;
    int m_clef_type = 0;            // clef at the start of the system, TREBLE_CLEF..NEUTRAL_CLEF3
    int m_clef_octave_shift = 0;    // 0, 12 or -12
    int m_keysig = 0;               // key at the start of the system: sharps > 0, flats < 0
    int m_entry_state[3] = {0, 0, 0}; // clef, octave shift and key carried in, as last computed
    bool m_entry_valid = false;
    bool m_has_second_pass = false;
    KivSystem *m_system = nullptr;

    KivStaff(KivSystem *system, double y, double width, int staffNumber, bool createVoices);
    ~KivStaff();
    KivStaff(const KivStaff &) = delete;
    KivStaff &operator=(const KivStaff &) = delete;

    KivMainWindow *getMainWindow();
    KivPage *getPage();
    KivVoice *getVoice(int nr);

    // Geometry, staff units.
    double getStaffStartX();
    double getStaffEndX();
    double getBottomPos() const { return m_ypos + 0.88; }
    double getMidPos() const { return m_ypos + 0.44; }
    double getHeight() const { return 0.88; }
    double placeStaff(double y);
    void checkRectangle(double y, const cairo_rectangle_t *rect, int *first, int *last);

    // Conversions between device coordinates and staff positions.
    double getYDistance(double deviceY);
    bool findLine(double deviceY, double *snappedY, int *lineOffset, double *bottomY);
    double getYposOfLine(int lineOffset);
    void getRelativePosition(double deviceX, double deviceY, double *x, double *y);

    // Staff elements.
    void getCurrentClefAndKeysig(unsigned long long time, int *clef, int *keysig, int *octaveShift);
    bool hasStaffElementAt(unsigned long long time);
    GList *getStaffElementsAt(unsigned long long time);
    void insertStaffElement(KivChordOrRest *element, bool relayout);
    void removeStaffElement(KivChordOrRest *element);
    // state: three ints per staff (clef kind, octave shift, key), indexed by staff number.
    void computeStartKeysigAndClef(int *state, bool firstSystem);

    // Filling of the system's measures; measureLimit bounds the records that may be used.
    int assignElementsToMeasures(KivMeasure *measures, int measureLimit, int firstVoiceIndex,
                                 bool markFillers, int *courtesy);

    // Operations handed on to the voices.
    void resetImportCursors();
    GList *getFirstChordOrRest(int voiceNr, int lyricsLine, bool lyricsOnly, bool chordsOnly);
    GList *getLastChordOrRest(int voiceNr, int lyricsLine, bool lyricsOnly, bool chordsOnly);
    bool findFirstElementAfterX(double x, KivChordOrRest **element);
    bool findLastElementBeforeX(double x, KivChordOrRest **element);
    KivChordOrRest *findNearestElement(double x, double y, bool currentStaff, double *bestDist, double *xDist);
    // A click for the window's current voice of this staff.
    bool insertAtPosition(double windowX, double windowY, int pitchCount, int *pitches,
                          KivChordOrRest **newElement, bool restWanted);
    // Staff elements first (unless voicesOnly), then the voices; true at the first hit.
    bool trySelect(double x, double y, bool voicesOnly);
    bool detectVoices(unsigned int *voiceMask, unsigned long long *latestEnd);
    bool containsOnlyRests();
    void searchForBeamGroups(unsigned int upbeat);
    void assignMidiTimes();
    void computeTies();
    void adjustAccidentals();
    void computePitches();
    bool removeUnneededAccidentals(GList *chords);
    void collectAccidentals(signed char *accidentals, KivMeasure *measure, unsigned long long time,
                            bool includeTime);
    void resetActiveFlags();
    // Replay events of the four voices (tempo signs only for muted ones); with keySigs the
    // key elements add key events.
    void collectMidiEvents(bool keySigs);
    void determineTempo(KivChordOrRest *element, unsigned long long time, double *tempo, bool *found);
    void checkTiesAcrossVoices();
    void recomputeFreeReplaceables();
    void zoomFreeReplaceables(double zoom, double scale);
    void deleteAllElements();
    void handleStaffElements();
    void appendElementsOfMeasureLength(KivImporterPart *part, unsigned long long length, bool wholeMeasure);
    void removeLastImported();
    bool setTupletEnds();
    void adjustPointers(GList *noteAddressList, GList *slurCloneList);
    void computeBeamsAndExtents(bool withBeams = true);
    void computeTuplets(bool raise);
    KivStaff *clone(GList **noteAddressList, GList **slurCloneList, KivSystem *newSystem, int newStaffNumber);

    // Range moves of the re-layout clipboard; times are ticks from the system start.
    void copyElementsToClipboard(KivClipBoard *clipboard, unsigned long long from, unsigned long long to);
    void collectDestinationVoices(KivClipBoard *clipboard);
    // Appended elements carry times relative to the moved range; startTime is where that range
    // begins in this system (its end time before the move).
    void appendStaffElements(GList *elements, unsigned long long startTime);
    void prependStaffElements(GList *elements, unsigned long long shift);
    void deleteStaffElements(bool shiftRemaining, GList *elements, unsigned long long removedShift,
                             unsigned long long remainingShift);

    // Staff operations with rules of their own.
    bool shiftNotes(unsigned long long startTime, int lineShift);
    bool transpose(int semitones, GList *elements);
    void setHalfsTo(KivCommandList *commandList, int sharpsOrFlats, GList *elements);
    void moveEmptyVoicesToEnd();
    void collectSelectionRectangleElements(double x, double y, const cairo_rectangle_t *rect, GList **elements,
                                           bool firstStaff, bool lastStaff);
    void appendWholeRest(KivCommandList *commandList);
    void appendWholeRests(int measureCount);
    // Fits every voice to re-timed measures: elements crossing a bar line are split there.
    void checkForElementsToSplit(KivCommandList *commandList);
    void setLyrics(KivCommandList *commandList, KivLyricsEditor *editor);
    void collectLyrics(KivLyricsEditor *editor);
    void hideRests(KivCommandList *commandList, bool hide, int voice);
    bool removeUpbeatStart(KivCommandList *commandList, unsigned long long duration);
    void appendRestsOfDuration(unsigned int duration);
    void copyDataOfWholeStaff(GList **elements);
    void untieFirstElements(KivCommandList *commandList);

    // Lengths, blocks and paste, handed on to the voices (KivStaffBlocks.cpp).
    bool changeLengthOfElement(KivChordOrRest *element);
    bool getSelectionBlockStart(GList *selection, unsigned long long *start);
    bool getSelectionBlockEnd(GList *selection, unsigned long long *end);
    bool hasSelectedElements(GList *selection);
    void removeNotesFromTo(KivCommandList *commandList, GList *selection, bool firstSystem, bool lastSystem);
    void deleteBlock(KivCommandList *commandList, bool firstSystem, bool lastSystem, unsigned long long start,
                     unsigned long long end);
    void insertBlocks(KivCommandList *commandList, int count, unsigned long long time);
    bool hasTupletConflict(unsigned long long gridLength, GList **pasteList, int sourceStaff,
                           unsigned long long time);
    void pasteElements(KivCommandList *commandList, GList **pasteList, int sourceStaff, unsigned long long time);

    // Score-file record (KivStaffRecord.cpp): restore reads what follows the "STAFF" line.
    void save(FILE *out);
    bool restore(FILE *in);

    // Drawing.
    void draw(cairo_t *cr, double barBottom, bool timeSig, double leftX, bool *secondPass);
    void drawTexts(cairo_t *cr, bool firstSystem, double scale);

    // Placement tables shared with the key-change and clef-change drawings.
    // Line (0 bottom line, 8 top line) of the index-th accidental (0..6) of a key; the drum
    // clef takes the treble row, and so does any kind outside 0..7. -1000 for a bad index.
    static int getKeysigLine(int clefKind, bool flats, int index);
    // The accidentals of the old key that a change to the new one cancels: indices *first to
    // the returned end (exclusive) of the old key's row; those the new key keeps stay.
    static int getCancelledAccidentals(int oldKey, int newKey, int *first);
    static int getClefGlyph(int clefKind);       // kinds above 7 draw as bass clefs
    static double getClefOffset(int clefKind);   // vertical offset of the clef glyph
    // Offsets of the octave mark from the clef glyph; false when the clef shows no mark.
    static bool getOctaveMarkOffsets(int clefKind, int octaveShift, double *dx, double *dy);
};

#endif
