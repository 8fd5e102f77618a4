#ifndef SCORE_BUILDER_H
#define SCORE_BUILDER_H

// Builds scores in memory for tests: a window with N staves, pages, systems
// and voices, filled with chords (by MIDI pitch or by line), rests, grace
// notes and tuplets. Elements are appended to the current voice one after
// another; times follow from the durations, starting at the upbeat offset on
// the score's first system.
//
//   ScoreBuilder b(2);              // two staves in 4/4, one page, one system
//   b.voice(0, 0).chord({60, 64}, NOTE_4).rest(NOTE_4);
//   b.beginTuplet(3); b.chord({67}, NOTE_8) x3; b.endTuplet();
//   b.layout();                     // MIDI times, measures and pitches

#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

class ScoreBuilder {
public:
    static constexpr double PAGE_WIDTH = 24.8;
    static constexpr double PAGE_HEIGHT = 35.1;

    // A window with the staves and time signature; with withSystem, one page
    // holding one empty system.
    explicit ScoreBuilder(int staffCount = 1, int numerator = 4, int denominator = 4,
                          bool withSystem = true);
    ~ScoreBuilder();
    ScoreBuilder(const ScoreBuilder &) = delete;
    ScoreBuilder &operator=(const ScoreBuilder &) = delete;

    KivMainWindow *window() { return m_window; }
    // Hands the window over; the caller deletes it (which deletes the pages).
    KivMainWindow *release();

    // Score-wide settings.
    ScoreBuilder &upbeat(unsigned int ticksMissing);
    ScoreBuilder &clef(int staff, int clefKind, int octaveShift = 0); // at the score's start
    ScoreBuilder &key(int staff, int key);                            // at the score's start
    // Zoom level 10, scale 60 and a scroll of (13, 7): window pixels that show the pointer maths.
    ScoreBuilder &skewedView();

    // Structure. New pages and systems become current.
    KivPage *addPage();                       // empty page at the end
    KivSystem *addSystem();                   // empty system (staves, no elements) on the current page
    KivPage *page() { return m_page; }
    KivSystem *system() { return m_system; }
    KivStaff *staff(int n) { return m_system ? m_system->getStaff(n) : nullptr; }
    KivVoice *currentVoice();

    // Element input into the current voice.
    ScoreBuilder &voice(int staff, int voice);
    ScoreBuilder &chord(std::initializer_list<int> pitches, unsigned int length, int dots = 0,
                        unsigned int status = 0);
    ScoreBuilder &chordOnLines(std::initializer_list<std::pair<int, unsigned int>> linesAndAccidentals,
                               unsigned int length, int dots = 0, unsigned int status = 0);
    ScoreBuilder &chordOnLines(const std::vector<std::pair<int, unsigned int>> &linesAndAccidentals,
                               unsigned int length, int dots = 0, unsigned int status = 0);
    ScoreBuilder &rest(unsigned int length, int dots = 0, unsigned int status = 0);
    ScoreBuilder &grace(int pitch, unsigned int length = GRACE_8);
    // Elements added between the two calls form one tuplet of the value (2..13).
    ScoreBuilder &beginTuplet(int value);
    ScoreBuilder &endTuplet();
    // Ties every note of the last chord to the note on the same line of the one before it.
    ScoreBuilder &tieToPrevious();
    // A clef or key change in the current system's staff at a time.
    ScoreBuilder &clefChange(int staff, unsigned long long time, int clefKind, int octaveShift = 0);
    ScoreBuilder &keyChange(int staff, unsigned long long time, int key);

    KivChordOrRest *last() { return m_last; }
    unsigned long long time() const; // time of the current voice's next element

    // MIDI times, measure assignment and pitches of the whole score.
    void layout();
    // The same, then the beam groups and tuplets of every voice on the current page.
    void layoutWithGroups();

private:
    void appendElement(KivChordOrRest *element);
    unsigned long long startTimeOf(KivSystem *system) const;
    int measureIndexAt(unsigned long long time) const;
    // Line and accidental of each pitch under the clef and key in force, given
    // the accidentals written earlier in the measure through the builder.
    std::vector<std::pair<int, unsigned int>> linesOfPitches(std::initializer_list<int> pitches,
                                                             unsigned long long time);
    KivChordOrRest *makeChord(int type, const std::vector<std::pair<int, unsigned int>> &notes,
                              unsigned int length, int dots, unsigned int status);

    KivMainWindow *m_window = nullptr;
    KivPage *m_page = nullptr;
    KivSystem *m_system = nullptr;
    int m_staff = 0;
    int m_voice = 0;
    KivChordOrRest *m_last = nullptr;
    int m_tuplet_value = 0;
    KivChordOrRest *m_tuplet_last = nullptr;
    // Per system, staff and voice: the time of the next element.
    std::map<std::pair<KivSystem *, int>, unsigned long long> m_times;
    // Accidentals written so far, per system, staff and measure index.
    std::map<std::pair<std::pair<KivSystem *, int>, int>, std::vector<signed char>> m_states;
};

#endif
