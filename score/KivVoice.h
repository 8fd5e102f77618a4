#ifndef KIV_VOICE_H
#define KIV_VOICE_H

// One melodic line of a staff within one system: its chords, grace notes and rests in time
// order, each starting where the previous one ends ("a quarter, a grace note, a quarter: the
// grace note starts with the second quarter"), plus the beams and tuplets derived from them.

#include <cstdio>

#include <cairo.h>
#include <glib.h>

class KivChordOrRest;
class KivStaff;
class KivSystem;
class KivPage;
class KivMainWindow;
class KivBeam;
class KivTuplet;
class KivMeasure;
class KivNote;
class KivClipBoard;
class KivCommandList;
class KivLyricsEditor;
struct KivLilyState;
struct SpecialMeasure;
class KivImporterPart;

#define VOICE_COUNT 4

class KivVoice {
public:
    GList *m_chord_or_rests = nullptr;  // KivChordOrRest*, owned, in time order
    GList *m_beam_list = nullptr;       // KivBeam*, owned
    GList *m_tuplet_list = nullptr;     // KivTuplet*, owned
    int m_voice_nr = 0;                 // 0..3 within the staff
    KivStaff *m_staff = nullptr;
    GList *m_first_imported = nullptr;  // node of m_chord_or_rests; null while nothing imported
    GList *m_last_appended = nullptr;   // node of m_chord_or_rests; read only while m_first_imported is set
    bool m_has_texts = false;           // an element has lyrics for the second drawing pass

    KivVoice(KivStaff *staff, int voiceNr);
    ~KivVoice();
    KivVoice(const KivVoice &) = delete;
    KivVoice &operator=(const KivVoice &) = delete;

    void deleteAllElements();
    KivVoice *clone(KivStaff *newStaff, GList **noteAddressList, GList **slurCloneList);
    void adjustPointers(GList *noteAddressList, GList *slurCloneList);
    void checkTiesAcrossVoices();

    KivSystem *getSystem();
    KivPage *getPage();
    KivMainWindow *getMainWindow();

    // List operations for the re-layout clipboard and the commands.
    void appendElements(GList *elements);
    void prependElements(GList *elements);
    void deleteNoteGroup(GList *elements);
    // Takes the elements out and puts them in front of or behind another voice's elements, as
    // deleteNoteGroup and then prependElements or appendElements do.
    void moveElementsTo(GList *elements, KivVoice *destination, bool toFront);
    void removeBeam(KivBeam *beam);
    void collectDestinationVoices(KivClipBoard *clipboard);
    void copyElementsToClipboard(KivClipBoard *clipboard, unsigned long long start, unsigned long long end);
    void copyDataOfWholeStaff(GList **elements);
    // One whole-measure rest at the end (a filler in voices other than the first); with a
    // list it is appended by an executed command of the list.
    void appendWholeRest(KivCommandList *commandList);
    void appendBeam(KivBeam *beam) { m_beam_list = g_list_append(m_beam_list, beam); }
    int getBeamCount() const { return (int) g_list_length(m_beam_list); }
    int getElementCount() const { return (int) g_list_length(m_chord_or_rests); }

    // Navigation.
    KivChordOrRest *getPreviousChordOrRest(KivChordOrRest *element);
    KivChordOrRest *getNextChordOrRest(KivChordOrRest *element);
    bool isFirst(KivChordOrRest *element);
    bool isLast(KivChordOrRest *element);
    int getPosition(KivChordOrRest *element);
    int getSorting(KivChordOrRest *a, KivChordOrRest *b);
    GList *getFirstChordOrRest(int lyricsLine, bool lyricsOnly, bool chordsOnly);
    GList *getLastChordOrRest(int lyricsLine, bool lyricsOnly, bool chordsOnly);
    KivNote *selectPreviousChord(KivChordOrRest *element, int lyricsLine, bool lyricsOnly);
    KivNote *selectNextChord(KivChordOrRest *element, int lyricsLine, bool lyricsOnly);

    // Position queries; x in staff units from the left of the page content.
    bool findFirstElementAfterX(double x, KivChordOrRest **element);
    bool findLastElementBeforeX(double x, KivChordOrRest **element);
    KivChordOrRest *findNearestElement(double x, double y, double weight, double *bestDist, double *xDist);
    bool trySelect(double x, double y, int mode);
    // Moves the element before or after another element of its measure or tuplet, dropped at
    // x (staff units), as one undo step; false when the drop place is refused.
    bool setNewXpos(KivChordOrRest *element, double x);
    void collectSelectionRectangleElements(double x, const cairo_rectangle_t *rect, GList **elements,
                                           bool fromX, bool withinWidth);

    // Times, measures and state.
    void assignMidiTimes();
    // The same times, leaving the rests where they stand (for queries that may refuse).
    void assignMidiTimesKeepingRests();
    // measureLimit: number of measure records that may receive elements (indexes 0..limit-1).
    int assignElementsToMeasures(KivMeasure *measures, int measureLimit, int voiceIndex, bool markFillers);
    bool detectVoices(unsigned int *voiceMask, unsigned long long *latestEnd);
    bool containsOnlyRests();
    void computeTies();
    void computeBeamsAndExtents(int *lyricsLines, double *top, double *bottom, int columnIndex,
                                bool withBeams = true);

    // Operations handed on to every element.
    void setLyrics(KivCommandList *commandList, KivLyricsEditor *editor);
    void collectLyrics(KivLyricsEditor *editor);
    void collectAccidentals(signed char *accidentals, KivMeasure *measure, unsigned long long time,
                            bool includeTime);
    void removeUnneededAccidentals(GList *chords);
    void shiftNotes(unsigned long long start, int lineDist, unsigned long long end, bool useEnd);
    void hideRests(KivCommandList *commandList, bool unhide);
    void setHalfsTo(KivCommandList *commandList, int sharpOrFlat, GList *elements);
    void adjustAccidentalsOf(GList *elements);
    void adjustAccidentals() { adjustAccidentalsOf(nullptr); }
    void computePitchesOf(int semitones, GList *elements);
    void computePitches() { computePitchesOf(0, nullptr); }
    void recomputeFreeReplaceables();
    void zoomFreeReplaceables(double zoom, double scale);
    void resetActiveFlags();
    // Replay events: measure entries and the events of every element; volumeVoice is the
    // voice record whose program and volume the voice plays with.
    void collectMidiEvents(int volumeVoice);
    void collectTempoSigns();
    // Applies the tempo marks of the elements up to the element (all when null) to the
    // running tempo; with an element, also stops at the first one at or after time.
    void determineTempo(KivChordOrRest *element, unsigned long long time, double *tempo, bool *found);

    // Drawing.
    void draw(cairo_t *cr, bool *secondPass);
    void drawTexts(cairo_t *cr, double value);

    // Insertion at a pointer position in window pixels (KivVoiceInsert.cpp): a note, rest,
    // chord of MIDI pitches, grace note or staff element, or the erasure of a note, each one
    // undo step. *newElement (when given) receives the new chord or rest, null when none.
    bool insertAtPosition(double x, double y, int pitchCount, int *pitches, KivChordOrRest **newElement,
                          bool restWanted);
    bool insertGraceNote(double x, double y, int pitch);
    // Pointer to staff coordinates: x from the page content's left; false (and no line) when
    // the pointer is more than 12 lines below or 20 lines above the staff.
    double windowToStaffX(double windowX);
    bool windowToLine(double windowY, int *line);

    // Rest fill-up, whole-measure rests and splitting at bar lines (KivVoiceRests.cpp).
    // The fills insert at *position (advanced past each new element) and answer the last
    // element made; templ (or null for rests) gives kind, notes and status of the pieces.
    KivChordOrRest *fillWithRestsAt(KivCommandList *commandList, unsigned long long time, int *position,
                                    unsigned int duration, KivChordOrRest *templ, int tupletValue,
                                    bool wholeRest, bool execute);
    KivChordOrRest *fillWithRests(KivCommandList *commandList, int *position, unsigned int duration,
                                  KivChordOrRest *templ, int tupletValue, bool wholeRest, bool execute);
    void appendWholeRests(int measureIndex);
    void appendRestsOfDuration(unsigned int duration);
    void compressRestMeasures();
    void testAllMeasuresForFillup(KivCommandList *commandList);
    bool removeUpbeatStart(KivCommandList *commandList, unsigned long long duration);
    void checkForElementsToSplit(KivCommandList *commandList);

    // Score-file record (KivVoiceRecord.cpp): element records, then the BEAMS, TUPLETS, TIES
    // and FREE_PLACEABLES sections. restore reads into an empty voice and answers false with
    // KivResource::m_error_message set on a damaged record; the section readers run after
    // their keyword.
    void save(FILE *out);
    bool restore(FILE *in);
    bool restoreBeams(FILE *in);
    bool restoreTuplets(FILE *in);
    bool restoreTies(FILE *in);
    bool restoreFreePlaceables(FILE *in);

    // Derived groups, rebuilt by the layout (KivVoiceGroups.cpp).
    void searchForBeamGroups(unsigned int upbeat = 0, int start = 0);
    // Groups found among the elements from start (inclusive) to end only; the beams of the
    // other elements stay, reset as if found anew (for measures put in front of or behind the
    // voice's music).
    void searchForBeamGroupsIn(unsigned long long start, unsigned long long end);
    // After whole measures of the voice went to another voice: their beams go, the others
    // stay, reset as if found anew.
    void keepBeamGroupsAfterMove();
    void computeTuplets(double *top, double *bottom);
    // Whether a beam group must break at an offset from the measure's start.
    bool isBeamGroupBoundary(GList *group, unsigned int offset, KivMeasure *measure);
    void isolate(KivCommandList *commandList, KivChordOrRest *element);
    void setBeamFlagsOf(KivCommandList *commandList, GList *selected, KivChordOrRest *first);
    // Tuplets made and unmade; method 2 counts the element as two units.
    bool tryConvertToTuplet(bool method2, int tupletValue, KivChordOrRest *element);
    void removeTuplet(KivChordOrRest *element, KivCommandList *commandList);
    bool searchForBreakableTuplet(KivCommandList *commandList, unsigned long long time);
    void testForTupletEnd(unsigned long long start, unsigned int duration, unsigned long long *end);
    // Moves clef, key and staff-sign elements of an import to the staff.
    void handleStaffElements();
    // Lengths, blocks and paste (KivVoiceBlocks.cpp). Times are ticks from the system start;
    // a selection is a list of chords and rests of any voices.
    bool changeLengthOfElement(KivChordOrRest *element);
    bool untieFirstElement(KivCommandList *commandList);
    // Unties (1 forward, 2 backward, 3 both) every element overlapping start..end.
    void untieRange(KivCommandList *commandList, int which, unsigned long long start, unsigned long long end);
    void deleteBlock(KivCommandList *commandList, bool firstSystem, bool lastSystem, unsigned long long start,
                     unsigned long long end);
    void insertBlocks(KivCommandList *commandList, int count, unsigned long long time);
    void removeNotesFromTo(KivCommandList *commandList, GList *selection, bool firstSystem, bool lastSystem);
    bool getSelectionBlockStart(GList *selection, unsigned long long *start);
    bool getSelectionBlockEnd(GList *selection, unsigned long long *end);
    bool hasSelectedElements(GList *selection);
    // Paste of clones of the copy buffer: the clones of sourceStaff with this voice's number
    // are checked or pasted at time, and the ones handled leave the list.
    bool hasTupletConflict(unsigned long long gridLength, GList **pasteList, int sourceStaff,
                           unsigned long long time);
    void pasteElements(KivCommandList *commandList, GList **pasteList, int sourceStaff, unsigned long long time);

    // Import: one measure from the part record's voice of this number, taking it back, and the
    // tuplet ends once the score is built.
    void appendElementsOfMeasureLength(KivImporterPart *part, unsigned long long length,
                                       bool wholeMeasure = true);
    void removeLastImported();
    bool setTupletEnds();
    // Records a step in the window's history, runs its commands once and lays the score out
    // again from this voice's system with the step's list, so that the layout's moves join it.
    void runStep(KivCommandList *commandList);

    // LilyPond output of the voice's part of one system (KivVoiceLily.cpp). The music walk
    // writes bar checks or the bar-line commands of special measures, tuplet brackets and, in
    // voice 0, the staff's clef, key and breath changes; in the end system it stops before the
    // first rest or chord at or after the end time.
    void exportLilyPond(KivLilyState *state);
    void exportLilySpecialMeasure(KivLilyState *state, SpecialMeasure *measure);
    void exportLilyLyrics(KivLilyState *state, int line);
    void exportLilyFreeChordName(KivLilyState *state);
    void exportLilyGuitarChordnames(KivLilyState *state);

private:
    void deleteGroups();
    // Parts of insertAtPosition.
    bool eraseAt(double windowX, double windowY);
    bool addNoteToChord(KivChordOrRest *chord, int line, unsigned int status);
    bool insertPlacedStaffElement(double x, int kind);
    enum LilyWalk { LILY_MUSIC, LILY_CHORD_NAMES, LILY_GUITAR_CHORDS };
    void exportLilyWalk(KivLilyState *state, LilyWalk walk);
};

#endif
