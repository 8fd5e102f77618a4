#ifndef KIV_PAGE_H
#define KIV_PAGE_H

// One printed page of a score: systems stacked top to bottom, the page's size
// in staff units and its place in the window's row of pages. Page n lies at
// x = n * (width + 0.2), so pages stand side by side on the score view.
// Navigation between systems continues across page borders.

#include <cstdio>

#include <glib.h>
#include <cairo.h>

class KivMainWindow;
class KivSystem;
class KivStaff;
class KivChordOrRest;
class KivCommandList;
class KivLyricsEditor;
class KivNote;
class KivMeasure;
struct KivLilyState;

class KivPage {
public:
    static constexpr double BORDER = 0.2;
    static constexpr double CONTENT_X = 1.5;
    static constexpr double SYSTEM_MARGIN = 2.6; // a system is this much narrower than its page
    static constexpr double FIRST_SYSTEM_Y = 1.5;
    static constexpr double TOP_OFFSET = 1.1;    // above the first system; page 0 adds the title block

    KivPage(KivMainWindow *mainWindow, double width, double height, int pageNumber,
            int firstMeasureNumber, bool createSystem);
    ~KivPage();
    KivPage(const KivPage &) = delete;
    KivPage &operator=(const KivPage &) = delete;

    // Geometry
    double getScreenHeight() const;
    double getScreenRightEdge() const;
    double getContentXpos() const;
    double getScreenXpos(double x) const;
    bool isXOnPage(double windowX) const;
    void setPageSize(double width, double height);

    // System list and navigation
    KivSystem *getFirstSystem();
    KivSystem *getLastSystem();
    KivSystem *getPreviousSystem(KivSystem *system);
    KivSystem *getNextSystem(KivSystem *system, KivCommandList *commandList);
    bool isFirst(KivSystem *system);
    bool isLast(KivSystem *system);
    bool isLastPage();
    bool isLastSystem(KivSystem *system);
    int getSystemCount() const { return (int)g_list_length(m_systems); }
    int getStaffCount();
    int getNumberOfLastMeasure();
    KivPage *getNextPage();
    KivPage *getPreviousPage();
    void renumberSystems();
    void setSystemsUnpositioned();
    void removeSystem(KivSystem *system);
    void prependSystem(KivSystem *system);
    KivSystem *appendSystem();
    // A system whose staves hold nothing yet, for a score built from an importer.
    KivSystem *appendEmptySystem();
    void appendSystemByCommand(KivCommandList *commandList);
    bool containsOnlyRests();
    int getSorting(KivStaff *staff1, KivSystem *system1, KivStaff *staff2, KivSystem *system2);
    void getLinePoints(KivStaff *startStaff, KivStaff *endStaff, GList **list);

    // Staff-list changes, applied to every system
    void shiftStaff(int from, int to);
    void deleteStaff(int index);
    void restoreStaff(int index);
    void removeLastStaff();
    void appendStaff(KivCommandList *commandList, int staffNumber);

    // Forwarders to every system
    void computeBeamsAndExtents();
    void resetActiveFlags();
    void checkForElementsToSplit(KivCommandList *commandList, int *measureCounter);
    void untieFirstElements(KivCommandList *commandList);
    void removeUnneededAccidentals(int staffIndex);
    void hideRests(KivCommandList *commandList, bool hide, int staffIndex, int voice);
    void transpose(int semitones, const char *staffSelection, GList *elements);
    void setHalfsTo(KivCommandList *commandList, int sharpsOrFlats, const char *staffSelection,
                    GList *elements);
    void adjustAccidentals(int staffIndex);
    void computePitches();
    void handleStaffElements();
    void checkTiesAcrossVoices();
    void recomputeFreeReplaceables();
    void compressRestMeasures();
    void moveEmptyVoicesToEnd();
    void zoomFreeReplaceables(double zoom, double scale);
    void copyDataOfWholeStaff(int staffIndex, GList **elements);
    void collectLyrics(KivLyricsEditor *editor, int staffIndex);
    void setLyrics(KivCommandList *commandList, KivLyricsEditor *editor, int staffIndex);
    void detectVoices(int staffIndex, unsigned int *voiceMask, KivSystem **latestSystem,
                      unsigned long long *latestTime);
    bool changeLengthOfElement(KivChordOrRest *element);
    bool shiftNotes(unsigned long long startTime, int lineDistance, KivSystem *startSystem,
                    int staffIndex);
    void collectMidiEvents(bool keySigs);
    void determineTempo(KivChordOrRest *element, KivSystem *elementSystem, double *tempo,
                        bool *found);
    void computeSystemIndent(int *runningState, bool firstPage);
    void removeNotesFromTo(KivCommandList *commandList, GList *selection, bool pageHoldsFirst,
                           bool pageHoldsLast, KivSystem *firstSystem, KivSystem *lastSystem);
    void deleteBlock(KivCommandList *commandList, bool pageHoldsFirst, bool pageHoldsLast,
                     KivSystem *firstSystem, KivSystem *lastSystem,
                     unsigned long long startTime, unsigned long long endTime);
    void hasSelectedElements(GList *selection, KivPage **firstPage, KivPage **lastPage,
                             KivSystem **firstSystem, KivSystem **lastSystem);
    bool findTimeOfMeasure(int measureNumber, unsigned long long *time,
                           unsigned long long *runningTime);

    // Excerpts
    KivPage *clone(GList **tieMap, GList **slurMap, KivMainWindow *newWindow,
                   const char *staffSelection);
    void adjustPointers(GList *tieMap, GList *slurMap);

    // Vertical layout
    void placeSystems(double offset);
    bool reposit(int pass, KivCommandList *commandList);
    bool isOverfull();

    // Pointer operations
    KivSystem *nearestSystem(double windowY);
    bool findLine(double windowX, double windowY, double *snappedY, int *line, double *bottomY,
                  KivStaff **staff);
    bool findLineAt(int windowX, int windowY, KivStaff **staff, int *line);
    // The staff under the pointer; *measure (when given) gets the measure whose start bar line
    // is near it, left as it was when none is.
    KivStaff *findStaffAndMeasure(double windowX, double windowY, KivMeasure **measure);
    bool trySelect(double windowX, double windowY, bool flag);
    KivChordOrRest *findNearestElement(int staffIndex, double x, double y, KivStaff *currentStaff,
                                       double *horizontalDistance);
    // Cursor step of keyboard insertion (key GDK_Left or GDK_Right): the window position of the
    // element in the measure before or after the pointer's, or of the neighbouring system of
    // this page; false when there is none.
    bool findXposInOtherMeasure(int key, double windowX, double windowY, double *newX, double *newY);
    bool insertOrErase(double windowX, double windowY, int pitchCount, int *pitches,
                       KivChordOrRest **newElement, bool restWanted);
    // Rubber band in page units (KivPageSelection.cpp): the covered staves, systems and pages,
    // then the chords and rests inside.
    bool overlapsRectangle(const cairo_rectangle_t *rect) const;
    void findStaffsInRectangle(const cairo_rectangle_t *rect, int *firstStaff, int *lastStaff,
                               KivSystem **firstSystem, KivSystem **lastSystem, KivPage **firstPage,
                               KivPage **lastPage);
    void collectSelectionRectangleElements(const cairo_rectangle_t *rect, GList **elements,
                                           KivSystem *firstSystem, KivSystem *lastSystem, KivPage *firstPage,
                                           KivPage *lastPage);
    // A slur over chords of one staff and voice sorted by time (two or more), or at the
    // pointer when chords is null.
    void insertSlur(double windowX, double windowY, GList *chords);

    // Drawing
    void draw(cairo_t *cr, bool showMeasureNumbers, int visibleWidth);

    // LilyPond output of one staff, system by system (KivPageLily.cpp); false right after the
    // state's end system, which ends the caller's page loop.
    bool exportLilyPond(KivLilyState *state, int staffIndex, int voiceIndex);
    bool exportLilyLyrics(KivLilyState *state, int staffIndex, int line);
    bool exportLilyFreeChordName(KivLilyState *state, int staffIndex);
    bool exportLilyGuitarChordnames(KivLilyState *state, int staffIndex);

    // Score-file record
    void save(FILE *out);
    bool restore(FILE *in);

    GList *m_systems = nullptr;      // of KivSystem, top to bottom; owned
    double m_xpos = 0.0;             // page number * (width + 0.2)
    double m_free_space = 0.0;       // height left below the last system; negative when overfull
    double m_width = 0.0;            // staff units
    double m_height = 0.0;           // staff units
    double m_border = BORDER;
    int m_page_number = 0;           // from 0
    bool m_pull_refused = false;
    KivMainWindow *m_main_window = nullptr;

private:
    GList *findSystem(KivSystem *system, const char *abortText);
};

#endif
