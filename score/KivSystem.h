#ifndef KIV_SYSTEM_H
#define KIV_SYSTEM_H

// One line of music on a page: staves sharing one row of measures. The
// system keeps a fixed row of measure records; the elements of the staves
// decide how many are in use, and the record just past the last one in use
// carries the closing bar line (one more when a courtesy measure follows).

#include <cstdio>

#include <glib.h>
#include <vector>
#include <cairo.h>

#include "score/KivMeasure.h"

class KivPage;
class KivStaff;
class KivVoice;
class KivMainWindow;
class KivChordOrRest;
class KivCommandList;
class KivClipBoard;
class KivImporterPart;
class KivLyricsEditor;
struct KivLilyState;

// The placing of a measure pushed on as a whole, kept for the system that receives it:
// measured in the same context (same number, no clef or key with it), it is placed there
// alike, only shifted. Valid for the receiver's next measuring only.
struct KivPushedPlacing {
    KivMeasure measure;
    const KivMeasure *from = nullptr;   // the pusher's record, which its elements still name; null: none
    unsigned int count = 0;             // elements in its columns
    int number = 0;                     // and the measure's number and spread there
    double spread = 1.0;
    double xIn = 0.0;                   // where the pusher's measuring entered the measure
    double overflowIn = 0.0;            // and its running totals before it
    int columnsIn = 0;
};

class KivSystem {
public:
    static constexpr int MEASURE_RECORDS = 160;
    // Largest measure count in use: the count, a courtesy measure and the
    // closing record after it must all stay inside the row of records.
    static constexpr int MAX_MEASURE_COUNT = MEASURE_RECORDS - 3;
    // Largest count a score file may give (the format allows 159).
    static constexpr int MAX_FILE_MEASURE_COUNT = MEASURE_RECORDS - 1;

    static constexpr double START_X = 0.9;
    static constexpr double FIRST_SYSTEM_EXTRA_X = 0.37;
    static constexpr double STAFF_DISTANCE = 0.88; // between one staff's bottom and the next one's top
    static constexpr double NEW_SYSTEM_FILL_LIMIT = 2.2;

    // With createStaffs the staves are made and, unless emptyStaffs, filled with whole-measure
    // rests while they fit.
    KivSystem(KivPage *page, double y, double width, int systemNumber, int firstMeasureNumber,
              bool createStaffs, bool emptyStaffs = false);
    ~KivSystem();
    KivSystem(const KivSystem &) = delete;
    KivSystem &operator=(const KivSystem &) = delete;

    // Measures; times are ticks from the start of the system
    KivMeasure *getMeasureRecord(int index);   // any of the records, clamped into the row
    int clampMeasureIndex(int index) const;
    void setMeasureCount(int count);           // clamped to 0..MAX_MEASURE_COUNT
    int getMeasureCount() const { return m_measure_count; }
    int getNumberOfFirstMeasure() const { return m_measures[0].m_measure_number; }
    int getNumberOfLastMeasure();
    unsigned long long getSystemEndTime();
    unsigned long long getSystemDuration();
    KivMeasure *getMeasure(unsigned long long time);
    bool findTimeOfMeasure(int number, unsigned long long *time);
    void setMeasureSpread(double spread);
    void renumberMeasures(int *counter, GList *specialMeasures, bool force);
    void checkForElementsToSplit(KivCommandList *commandList, int *counter);
    // Gives the records their times and numbers from firstNumber on.
    void timeMeasures(int firstNumber);
    // Recomputes the voices' MIDI times and assigns the elements to the
    // measures; sets the measure count.
    void assignElementsToMeasures(bool first);

    // Staves
    KivStaff *getStaff(int n);
    int getStaffCount() const { return (int)g_list_length(m_staffs); }
    void do_append_staff(KivStaff *staff);
    void do_remove_staff(KivStaff *staff);
    void deleteStaff(int n);
    void shiftStaff(int n, int m);
    void restoreStaff(int n);
    void removeLastStaff();
    void appendStaff(KivCommandList *commandList, int number);
    KivChordOrRest *getFirstObjectInNextSystem(int n);

    // Operations on one staff by index
    void collectLyrics(KivLyricsEditor *editor, int staffIndex);
    void setLyrics(KivCommandList *commandList, KivLyricsEditor *editor, int staffIndex);
    void detectVoices(int staffIndex, unsigned int *voiceMask, KivSystem **latestSystem,
                      unsigned long long *latestTime);
    bool shiftNotes(unsigned long long startTime, int lineDistance, int staffIndex);
    void adjustAccidentals(int staffIndex);
    void copyDataOfWholeStaff(int staffIndex, GList **elements);
    GList *getFirstChordOrRest(int staffIndex, int voiceIndex, int lyricsLine, bool lyricsOnly,
                               bool chordsOnly);
    GList *getLastChordOrRest(int staffIndex, int voiceIndex, int lyricsLine, bool lyricsOnly,
                              bool chordsOnly);
    void removeUnneededAccidentals(int staffIndex);
    void hideRests(KivCommandList *commandList, bool hide, int staffIndex, int voice);

    // Operations on every staff
    void collectMidiEvents(bool keySigs);
    void assignMidiTimes();
    void resetActiveFlags();
    void untieFirstElements(KivCommandList *commandList);
    void determineTempo(KivChordOrRest *element, unsigned long long time, double *tempo,
                        bool *found);
    void checkTiesAcrossVoices();
    void recomputeFreeReplaceables();
    void zoomFreeReplaceables(double zoom, double scale);
    void compressRestMeasures();
    void moveEmptyVoicesToEnd();
    void computePitches();
    void handleStaffElements();
    void resetImportCursors();
    void deleteAllElements();
    // Slurs copied only in part are left out of the copy unless the caller does that later.
    void adjustPointers(GList *tieMap, GList *slurMap, bool dropIncompleteSlurs = true);
    void transpose(int semitones, const char *staffSelection, GList *elements);
    void setHalfsTo(KivCommandList *commandList, int sharpsOrFlats, const char *staffSelection,
                    GList *elements);
    bool getSelectionBlockStart(GList *selection, unsigned long long *time);
    bool getSelectionBlockEnd(GList *selection, unsigned long long *time);
    bool hasSelectedElements(GList *selection, KivSystem **firstSystem, KivSystem **lastSystem);
    bool changeLengthOfElement(KivChordOrRest *element);
    bool containsOnlyRests();
    bool setTupletEnds(KivCommandList *commandList, int value1, int value2);
    // Cuts the leading duration of every voice for an upbeat; false at the first voice that
    // cannot be cut without destroying note structures.
    bool removeUpbeatStart(KivCommandList *commandList, unsigned long long duration);
    void appendElementsOfMeasureLength(KivImporterPart *parts, unsigned int length,
                                       int measureNumber);
    void removeLastImported();
    void collectDestinationVoices(KivClipBoard *clipboard);
    void removeNotesFromTo(KivCommandList *commandList, GList *selection, bool isFirst,
                           bool isLast);
    void deleteBlock(KivCommandList *commandList, bool isFirst, bool isLast,
                     unsigned long long startTime, unsigned long long endTime);
    void insertBlocks(KivCommandList *commandList, int count, unsigned long long time);
    // Paste of the copy buffer's clones of one source staff into a staff of this system.
    bool hasTupletConflict(unsigned long long gridLength, GList **pasteList, int sourceStaff,
                           int destinationStaff, unsigned long long time);
    void pasteElements(KivCommandList *commandList, GList **pasteList, int sourceStaff,
                       int destinationStaff, unsigned long long time);

    // Horizontal layout
    bool reposit(int firstMeasureNumber, KivCommandList *commandList, KivSystem **nextOut);
    void computeExtraSpace(bool first);
    void placeMeasures(bool first);
    // While the layout driver sweeps, placings stop after the measuring; the rest of each
    // (spreading, beams, tuplets, ties) is done once when the sweeps end.
    static bool s_defer_placing;
    // Measures the layout moved from one system to another, over the process.
    static long s_moved_measures;
    // Drops the placing a push kept for this system (the sweeps drop what they kept).
    void dropPushedPlacing();
    void finishPlacing();
    // Spreads the measured measures over the width and places beams, tuplets and ties.
    void spreadAndPlace();
    bool isOverfull();
    // The beams of a system placed since the last pass are already computed from the same
    // music; such a pass only takes the extents and tuplets.
    void computeBeamsAndExtents();
    // Copies the first measure; the only one only when `last` allows it.
    bool copyFirstMeasureToClipboard(KivClipBoard *clipboard, unsigned long long duration,
                                     unsigned long long destinationStart, bool last = false);
    void appendEmptyMeasures(KivCommandList *commandList);
    void computeSystemIndent(int *runningState, double indent, bool first);

    // Vertical layout and geometry
    double placeStaffs(double y);
    void setWidth(double width);
    double getHeight();
    double getBottomPos();
    KivMainWindow *getMainWindow();
    KivPage *getPage() const { return m_page; }
    bool isFirstSystemOfScore() const;

    // Pointer operations
    double getYDistance(double windowY);
    KivStaff *nearestStaff(double windowY);
    KivStaff *findLine(double windowY, double *snappedY, int *line, double *bottomY);
    void findStaffsInRectangle(const cairo_rectangle_t *rect, int *firstStaff, int *lastStaff,
                               KivSystem **firstSystem, KivSystem **lastSystem);
    void collectSelectionRectangleElements(double x, const cairo_rectangle_t *rect, GList **elements,
                                           bool firstPage, bool lastPage, KivSystem *firstSystem,
                                           KivSystem *lastSystem);
    KivChordOrRest *findNearestElement(int staffIndex, double x, double y, KivStaff *currentStaff,
                                       double *bestDistance, double *horizontalDistance);
    bool insertAtPosition(double windowX, double windowY, int pitchCount, int *pitches,
                          KivChordOrRest **newElement, bool restWanted);

    // Drawing
    void draw(cairo_t *cr, bool first, bool showMeasureNumbers, bool *hasTexts);
    void drawTexts(cairo_t *cr, bool first, double s);
    void drawBrace(cairo_t *cr, double scrollX, double x, double scrollY, double zoom,
                   double height, double top);
    void drawBracket(cairo_t *cr, double scrollX, double x, double scrollY, double zoom,
                     double top, double bottom);

    // LilyPond output of one staff's voice, lyrics line or chord lines (KivSystemLily.cpp);
    // the chord lines and lyrics come from voice 0.
    void exportLilyPond(KivLilyState *state, int staffIndex, int voiceIndex);
    void exportLilyLyrics(KivLilyState *state, int staffIndex, int line);
    void exportLilyFreeChordName(KivLilyState *state, int staffIndex);
    void exportLilyGuitarChordnames(KivLilyState *state, int staffIndex);

    // Score-file record
    void save(FILE *out);
    bool restore(FILE *in);

    // Excerpts
    KivSystem *clone(GList **tieMap, GList **slurMap, KivPage *newPage,
                     const char *staffSelection);

    double m_system_start = START_X;   // x of the first measure's start
    bool m_is_positioned = false;      // horizontal layout up to date
    bool m_beams_fresh = false;        // beams just computed by placeMeasures, not yet used by a pass
    bool m_placed_voltas = false;      // volta room the placing gave the staves
    bool m_finished = false;           // beams, extents and placeables done since the last placing
    double m_finished_ypos = 0.0;      // y when they were done
    // Set by a push for the placing that follows it: the measures before this count are as the
    // measuring pass left them (only the last measure went, without staff elements).
    int m_reusable_measures = 0;
    double m_measured_start = 0.0;     // system start of the last measuring pass
    // Set by the push of the system before: so many measures were put in front of contents
    // whose last measuring is still current.
    int m_received_measures = 0;
    // Set by the pull of the system before: its first measure went, and the measuring of the
    // others is still current.
    int m_given_measures = 0;
    // Set by its own pull: one measure was put behind contents whose measuring is current;
    // the last links of its voices before it, staff by staff, voice by voice.
    int m_appended_measures = 0;
    std::vector<GList *> m_ends_before_append;
    // Measured for a placing that is not finished yet; until then the measuring holds the
    // system's contents (a pull from it clears this, a push into it sets m_received_measures).
    // Records from this index on hold nothing since the last measuring (a bound kept by the
    // measuring passes, so that a pass that keeps earlier results need not empty them all).
    int m_filled_records = MEASURE_RECORDS;
    bool m_placing_due = false;
    int m_placing_count = 0;           // closing record, column count and first measure number
    int m_placing_columns = 0;         // of that measuring
    int m_placing_number = 0;
    // What the last pull refused in the driver's sweeps depended on (see the layout).
    std::vector<const void *> m_refused_pull;
    bool m_can_pull = false;
    // Measures its pushes put in front of the next system; the layout driver counts with it.
    int m_pushed_measures = 0;
    // Measures it pulled from the next system in its visit.
    int m_pulled_measures = 0;
    // Measures the system before pulled from it since its count was last set.
    int m_pulled_away = 0;
    GList *m_staffs = nullptr;         // of KivStaff, top to bottom; owned
    GList *m_deleted_staffs = nullptr; // of KivStaff, last taken out last; owned
    double m_ypos = 0.0;               // y on the page
    double m_system_width = 0.0;       // page width - 2.6
    int m_system_number = 0;           // index on the page
    bool m_has_voltas = false;
    KivPage *m_page = nullptr;
    KivMeasure m_measures[MEASURE_RECORDS];
    int m_measure_count = 0;           // measures in use, from index 0
    double m_extra_space = 0.0;        // room left after the last measuring; negative when overfull
    KivMeasure *m_flagged_measure = nullptr;
    bool m_has_texts = false;
    int m_extra_measures = 0;          // 1 when a courtesy measure follows the last one
    // Kept by the push of the system before for the next measuring (see m_received_measures);
    // behind the fields the layout reads on every pass.
    KivPushedPlacing m_pushed_placing;

private:
    // Steps of reposit: the push of the last measure to the next system (false when nothing
    // could move), the pull of the next system's first measure (true while the last measuring
    // still holds the contents), and the measuring kept for the placing.
    bool pushLastMeasure(KivCommandList *commandList, unsigned long long surplus, KivSystem **nextOut);
    void handPlacingTo(KivSystem *receiver, int k);
    bool pullFirstMeasure(KivCommandList *commandList, bool first, bool kept);
    void keepMeasuringForPlacing();
    void renumberStaffs();
    KivStaff *staffOrAbort(int n, const char *abortText);
    // Where the longest voice ends (its elements timed anew).
    unsigned long long longestVoiceEnd();
    // The whole-measure rests at a voice's end that start at or after end, by a command.
    void removeTrailingWholeRests(KivVoice *voice, KivCommandList *commandList, unsigned long long end);
};

#endif
