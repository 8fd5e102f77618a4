// Pitches of notes in built scores: accidentals earlier in the measure, clef and key changes,
// ties across bar lines, drum staves, and the accidental passes of voices and staves.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dialogs/KivDrumMap.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/ScoreBuilder.h"

namespace {

const unsigned long long MEASURE = 4ull * NOTE_4;

// The notes of a voice in time order, lowest first within a chord.
std::vector<KivNote *> notesOf(KivVoice *voice)
{
    std::vector<KivNote *> notes;
    for (GList *e = voice->m_chord_or_rests; e; e = e->next)
        for (GList *n = ((KivChordOrRest *) e->data)->m_notes; n; n = n->next) notes.push_back((KivNote *) n->data);
    return notes;
}

std::vector<int> pitchesOf(KivVoice *voice)
{
    std::vector<int> pitches;
    for (KivNote *note : notesOf(voice)) pitches.push_back(note->m_pitch);
    return pitches;
}

std::vector<unsigned int> accidentalsOf(KivVoice *voice)
{
    std::vector<unsigned int> accidentals;
    for (KivNote *note : notesOf(voice)) accidentals.push_back(note->getAccidental());
    return accidentals;
}

std::vector<int> linesOf(KivVoice *voice)
{
    std::vector<int> lines;
    for (KivNote *note : notesOf(voice)) lines.push_back(note->m_line);
    return lines;
}

KivChordOrRest *elementAt(KivVoice *voice, int index)
{
    return (KivChordOrRest *) g_list_nth_data(voice->m_chord_or_rests, (guint) index);
}

// Quarters on the given lines and accidentals, four to a measure.
void quarters(ScoreBuilder &b, std::initializer_list<std::pair<int, unsigned int>> notes)
{
    for (const auto &n : notes) b.chordOnLines({n}, NOTE_4);
}

} // namespace

// Accidentals act on later notes of the same line up to the bar line; the latest one wins.
TEST(ScorePitches, AccidentalsEarlierInTheMeasureUntilTheBarLine)
{
    struct Case {
        const char *what;
        int key;
        std::vector<std::pair<int, unsigned int>> notes; // eight quarters, two measures
        std::vector<int> pitches;
    };
    const Case cases[] = {
        {"sharp carries on, bar line resets", 0,
         {{1, STAT_SHARP}, {1, 0}, {8, 0}, {1, 0}, {1, 0}, {1, 0}, {1, STAT_FLAT}, {1, 0}},
         {66, 66, 77, 66, 65, 65, 64, 64}},
        {"latest mark on a line wins", 0,
         {{1, STAT_SHARP}, {1, STAT_FLAT}, {1, 0}, {1, STAT_NATURAL}, {3, STAT_DSHARP}, {3, 0}, {3, STAT_DFLAT}, {3, 0}},
         {66, 64, 64, 65, 71, 71, 67, 67}},
        {"natural in D major, other octave unaffected", 2,
         {{1, 0}, {1, STAT_NATURAL}, {1, 0}, {8, 0}, {1, 0}, {5, 0}, {5, STAT_NATURAL}, {5, 0}},
         {66, 65, 65, 78, 66, 73, 72, 72}},
        {"flat keys: sharp on a flattened step", -3,
         {{3, 0}, {3, STAT_SHARP}, {3, 0}, {4, 0}, {3, 0}, {7, 0}, {7, STAT_NATURAL}, {7, 0}},
         {68, 70, 70, 70, 68, 75, 76, 76}},
    };
    for (const Case &c : cases) {
        ScoreBuilder b(1);
        b.key(0, c.key).voice(0, 0);
        for (const auto &n : c.notes) b.chordOnLines({n}, NOTE_4);
        b.layout();
        EXPECT_EQ(c.pitches, pitchesOf(b.staff(0)->m_voices[0])) << c.what;
    }
}

// Every voice of the staff shows its accidentals to the others, also at the same time; a
// note's own accidental comes before any earlier mark.
TEST(ScorePitches, AccidentalsOfOtherVoicesCount)
{
    ScoreBuilder b(2);
    b.voice(0, 0);
    quarters(b, {{1, 0}, {1, 0}, {1, 0}, {1, STAT_NATURAL}});
    b.voice(0, 1).rest(NOTE_4).chordOnLines({{1, STAT_SHARP}}, NOTE_4).rest(NOTE_2);
    // The neighbouring staff keeps its own state.
    b.voice(1, 0).rest(NOTE_2).chordOnLines({{1, 0}}, NOTE_2);
    b.layout();
    EXPECT_EQ((std::vector<int>{65, 66, 66, 65}), pitchesOf(b.staff(0)->m_voices[0]));
    EXPECT_EQ((std::vector<int>{66}), pitchesOf(b.staff(0)->m_voices[1]));
    EXPECT_EQ((std::vector<int>{65}), pitchesOf(b.staff(1)->m_voices[0]));
}

// Pitches given to the builder come back from the lines and accidentals it wrote, for a
// chromatic walk under every clef and every key (the state of each measure decides whether
// a note needs its accidental).
TEST(ScorePitches, PitchesSurviveTheirNotationUnderEveryClefAndKey)
{
    const int clefs[] = {TREBLE_CLEF, BASS_CLEF, ALTO_CLEF, SOPRAN_CLEF, TENOR_CLEF};
    const int centre[] = {71, 50, 60, 67, 57};
    for (int ci = 0; ci < 5; ci++) {
        for (int key = -6; key <= 6; key++) {
            ScoreBuilder b(1);
            b.clef(0, clefs[ci]).key(0, key).voice(0, 0);
            std::vector<int> wanted;
            unsigned int seed = (unsigned int) (ci * 31 + key + 7);
            int pitch = centre[ci];
            for (int i = 0; i < 48; i++) {
                seed = seed * 1103515245u + 12345u;
                int step = (int) ((seed >> 16) % 7) - 3;
                pitch += step;
                if (pitch < centre[ci] - 12 || pitch > centre[ci] + 12) pitch -= 2 * step;
                if (i % 5 == 4) {
                    b.chord({pitch, pitch + 4}, NOTE_8);
                    wanted.push_back(pitch);
                    wanted.push_back(pitch + 4);
                } else {
                    b.chord({pitch}, NOTE_8);
                    wanted.push_back(pitch);
                }
            }
            b.layout();
            EXPECT_EQ(wanted, pitchesOf(b.staff(0)->m_voices[0])) << "clef " << clefs[ci] << " key " << key;
        }
    }
}

// Clef, octave shift and key changes of the staff's element list take effect at their time.
TEST(ScorePitches, ClefAndKeyChangesInTheStaff)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    // Measure 1 treble, measure 2 bass from its second beat, measure 3 in E flat major,
    // measure 4 treble an octave lower.
    quarters(b, {{0, 0}, {1, 0}, {3, 0}, {8, 0}});
    quarters(b, {{0, 0}, {0, 0}, {1, 0}, {3, 0}});
    quarters(b, {{0, 0}, {1, 0}, {3, 0}, {4, 0}});
    quarters(b, {{0, 0}, {1, 0}, {4, 0}, {-2, 0}});
    b.clefChange(0, MEASURE + NOTE_4, BASS_CLEF);
    b.keyChange(0, 2 * MEASURE, -3);
    b.clefChange(0, 3 * MEASURE, TREBLE_CLEF, -12);
    b.layout();
    EXPECT_EQ((std::vector<int>{64, 65, 69, 77, 64, 43, 45, 48, 43, 44, 48, 50, 51, 53, 58, 48}),
              pitchesOf(b.staff(0)->m_voices[0]));
}

// A tied note sounds at the pitch of the first note of its chain, under the accidentals of
// that note's measure, even after a bar line.
TEST(ScorePitches, TiedNotesKeepThePitchOfTheirFirstNote)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(NOTE_2).chordOnLines({{1, STAT_SHARP}, {5, 0}}, NOTE_2);
    b.chordOnLines({{1, 0}, {5, 0}}, WHOLE_NOTE).tieToPrevious();
    b.chordOnLines({{1, 0}}, NOTE_2).tieToPrevious();
    b.chordOnLines({{1, 0}}, NOTE_2);
    b.key(0, 0).layout();
    // Tied twice across bar lines: 66; the untied F after them: 65.
    EXPECT_EQ((std::vector<int>{66, 72, 66, 72, 66, 65}), pitchesOf(b.staff(0)->m_voices[0]));

    // A tie cycle from a damaged file ends the walk without hanging.
    std::vector<KivNote *> notes = notesOf(b.staff(0)->m_voices[0]);
    notes[0]->m_tied_backward = notes[4];
    notes[4]->m_tied_forward = notes[0];
    b.staff(0)->computePitches();
    EXPECT_GE(notes[4]->m_pitch, 0);
}

// On a drum staff each (line, head) is an instrument of the drum map; accidentals and the
// measure state play no part.
TEST(ScorePitches, DrumStaffPitchesComeFromTheDrumMap)
{
    KivDrumMap::loadDefaultDrumMap();
    ScoreBuilder b(1);
    b.clef(0, NEUTRAL_CLEF3).voice(0, 0);
    quarters(b, {{1, 0}, {5, STAT_SHARP}, {5, 0}, {-5, 0}});
    b.chordOnLines({{7, 0}}, NOTE_2);
    b.chordOnLines({{9, 0}}, NOTE_2);
    std::vector<KivNote *> notes = notesOf(b.staff(0)->m_voices[0]);
    notes[4]->m_note_head = CLOSED_HIGH_HAT;
    notes[5]->m_note_head = CROSS_NOTE2;
    b.layout();
    EXPECT_EQ((std::vector<int>{36, 38, 38, 60, 42, 49}), pitchesOf(b.staff(0)->m_voices[0]));
}

// The voice collector: elements of the measure before the time (or at it), latest first.
TEST(ScorePitches, CollectorTakesTheMeasureUpToTheTime)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    quarters(b, {{1, STAT_SHARP}, {1, STAT_FLAT}, {2, STAT_NATURAL}, {0, STAT_SHARP}});
    quarters(b, {{4, STAT_DFLAT}, {0, 0}, {0, 0}, {0, 0}});
    b.layout();
    KivSystem *system = b.system();
    KivVoice *voice = b.staff(0)->m_voices[0];
    struct Case {
        unsigned long long time;
        bool include;
        int line;
        signed char mark;
    } cases[] = {
        {0, false, 1, 0},
        {0, true, 1, 1},
        {NOTE_4, true, 1, -1},
        {2 * NOTE_4, false, 2, 0},
        {2 * NOTE_4, true, 2, ACC_NATURAL_MARK},
        {3 * NOTE_4, true, 0, 1},
        {MEASURE, true, 1, 0},      // the next measure starts clean
        {MEASURE, true, 4, -2},
        {MEASURE + NOTE_4, true, 0, 0},
    };
    for (const Case &c : cases) {
        signed char state[ACC_STATE_SIZE];
        memset(state, 0, sizeof state);
        voice->collectAccidentals(state, system->getMeasure(c.time), c.time, c.include);
        EXPECT_EQ(c.mark, KivNote::getStateByte(state, c.line)) << c.time << " " << c.include << " " << c.line;
    }
}

// Accidentals that the key or an earlier note of the measure already implies are dropped;
// a listed selection limits the pass.
TEST(ScorePitches, UnneededAccidentalsAreRemoved)
{
    ScoreBuilder b(1);
    b.key(0, 2).voice(0, 0);
    quarters(b, {{1, STAT_SHARP}, {0, STAT_NATURAL}, {0, STAT_NATURAL}, {1, STAT_NATURAL}});
    quarters(b, {{1, STAT_NATURAL}, {1, STAT_NATURAL}, {5, STAT_SHARP}, {5, STAT_SHARP}});
    b.layout();
    KivVoice *voice = b.staff(0)->m_voices[0];
    GList *onlyLast = g_list_append(nullptr, elementAt(voice, 7));
    b.staff(0)->removeUnneededAccidentals(onlyLast);
    g_list_free(onlyLast);
    EXPECT_EQ((std::vector<unsigned int>{STAT_SHARP, STAT_NATURAL, STAT_NATURAL, STAT_NATURAL, STAT_NATURAL,
                                         STAT_NATURAL, STAT_SHARP, 0}),
              accidentalsOf(voice));
    b.staff(0)->removeUnneededAccidentals(nullptr);
    EXPECT_EQ((std::vector<unsigned int>{0, 0, 0, STAT_NATURAL, STAT_NATURAL, 0, 0, 0}),
              accidentalsOf(voice));
    // The sounding pitches are those of before.
    b.staff(0)->computePitches();
    EXPECT_EQ((std::vector<int>{66, 64, 64, 65, 65, 65, 73, 73}), pitchesOf(voice));
}

// Transposing respells every note from its new pitch under the key and keeps only the
// accidentals that are needed.
TEST(ScorePitches, TransposeRespellsUnderTheKey)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    b.chord({64, 67}, NOTE_4).chord({64}, NOTE_4).chord({63}, NOTE_4).rest(NOTE_4);
    b.layout();
    KivStaff *staff = b.staff(0);
    staff->transpose(2, nullptr);
    KivVoice *voice = staff->m_voices[0];
    EXPECT_EQ((std::vector<int>{62, 64, 66, 67, 66, 69, 66, 65}), pitchesOf(voice));
    EXPECT_EQ((std::vector<int>{-1, 0, 1, 2, 1, 3, 1, 1}), linesOf(voice));
    EXPECT_EQ((std::vector<unsigned int>{0, 0, STAT_SHARP, 0, STAT_SHARP, 0, 0, STAT_NATURAL}), accidentalsOf(voice));
    staff->computePitches();
    EXPECT_EQ((std::vector<int>{62, 64, 66, 67, 66, 69, 66, 65}), pitchesOf(voice));
    // The chord keeps its notes sorted by line.
    std::vector<KivNote *> notes = notesOf(voice);
    EXPECT_LT(notes[4]->m_line, notes[5]->m_line);
}

// A line shift moves the notes from the start up to the end time; rests stay.
TEST(ScorePitches, VoiceShiftOfLinesKeepsToItsRange)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    quarters(b, {{0, 0}, {2, 0}, {4, 0}, {6, 0}});
    b.rest(NOTE_4).chordOnLines({{1, 0}, {3, 0}}, NOTE_4).chordOnLines({{5, 0}}, NOTE_2);
    b.layout();
    KivVoice *voice = b.staff(0)->m_voices[0];
    int restLine = elementAt(voice, 4)->m_line;
    voice->shiftNotes(NOTE_4, 3, MEASURE + 2 * NOTE_4, true);
    EXPECT_EQ((std::vector<int>{0, 5, 7, 9, 4, 6, 5}), linesOf(voice));
    EXPECT_EQ(restLine, elementAt(voice, 4)->m_line);
    EXPECT_DOUBLE_EQ(-9 * 0.11, notesOf(voice)[3]->m_ypos);
    voice->shiftNotes(MEASURE, -2, 0, false);
    EXPECT_EQ((std::vector<int>{0, 5, 7, 9, 2, 4, 3}), linesOf(voice));

    // Through the staff: a later clef ends the range.
    b.clefChange(0, MEASURE + NOTE_4, BASS_CLEF);
    EXPECT_FALSE(b.staff(0)->shiftNotes(0, 1));
    EXPECT_EQ((std::vector<int>{1, 6, 8, 10, 2, 4, 3}), linesOf(voice));
}

// Ties between voices are dropped on both sides; ties within a voice stay.
TEST(ScorePitches, TiesAcrossVoicesAreDropped)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{2, 0}, {4, 0}}, NOTE_2).chordOnLines({{2, 0}, {4, 0}}, NOTE_2).tieToPrevious();
    b.voice(0, 1).chordOnLines({{-3, 0}}, NOTE_2).chordOnLines({{4, 0}}, NOTE_2);
    b.layout();
    std::vector<KivNote *> upper = notesOf(b.staff(0)->m_voices[0]);
    std::vector<KivNote *> lower = notesOf(b.staff(0)->m_voices[1]);
    // A damaged link: voice 1's first note tied to voice 0's second chord.
    upper[3]->m_tied_backward->m_tied_forward = nullptr;
    lower[0]->setTieSimple(upper[3]);
    b.system()->checkTiesAcrossVoices();
    EXPECT_EQ(nullptr, lower[0]->m_tied_forward);
    EXPECT_EQ(nullptr, upper[3]->m_tied_backward);
    EXPECT_EQ(upper[2], upper[0]->m_tied_forward);
    EXPECT_EQ(upper[0], upper[2]->m_tied_backward);
}

// After a contrary mark on the line (a sharp where the key flattens, a double sharp), a new
// pitch gets its accidental written and keeps it when unneeded accidentals are dropped.
TEST(ScorePitches, AccidentalsAfterAContraryMarkStay)
{
    struct Case {
        int key;
        int line;
        unsigned int earlier; // accidental of the first note, on the same line
        int pitch;            // pitch of the second note, written from the measure's state
        unsigned int written;
    } cases[] = {
        {-1, 4, STAT_SHARP, 70, STAT_FLAT},     // B sharp, then B flat in F major
        {2, 1, STAT_FLAT, 66, STAT_SHARP},      // F flat, then F sharp in D major
        {0, 1, STAT_DSHARP, 65, STAT_NATURAL},  // F double sharp, then F
        {0, 1, STAT_DFLAT, 65, STAT_NATURAL},   // F double flat, then F
        {-1, 4, STAT_NATURAL, 70, STAT_FLAT},
    };
    for (const Case &c : cases) {
        ScoreBuilder b(1);
        b.key(0, c.key).voice(0, 0).chordOnLines({{c.line, c.earlier}}, NOTE_4);
        b.layout();
        KivStaff *staff = b.staff(0);
        signed char state[ACC_STATE_SIZE];
        memset(state, 0, sizeof state);
        staff->collectAccidentals(state, b.system()->getMeasure(NOTE_4), NOTE_4, false);
        int direction = 0;
        int line = KivNote::pitchToLine(c.pitch, TREBLE_CLEF, c.key, 0, &direction, 0);
        unsigned int written = KivNote::determineAccidental(c.pitch, line, direction, state, c.key);
        EXPECT_EQ(c.written, written) << "key " << c.key << " pitch " << c.pitch;
        b.chordOnLines({{line, written}}, NOTE_4).rest(NOTE_2);
        b.layout();
        staff->removeUnneededAccidentals(nullptr);
        staff->computePitches();
        std::vector<int> pitches = pitchesOf(staff->m_voices[0]);
        ASSERT_EQ(2u, pitches.size());
        EXPECT_EQ(c.pitch, pitches[1]) << "key " << c.key << " pitch " << c.pitch;
    }
}

// The staff's extents reach the highest and lowest element of any voice; hidden filler rests
// do not widen them.
TEST(ScorePitches, StaffExtentsCoverTheVoices)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{14, 0}}, NOTE_4).rest(NOTE_4).rest(NOTE_2);
    b.voice(0, 1).rest(NOTE_2).chordOnLines({{-6, 0}}, NOTE_2);
    b.voice(0, 2).rest(WHOLE_NOTE);
    b.layout();
    KivStaff *staff = b.staff(0);
    staff->computeBeamsAndExtents();
    // Line 14 with its stem down: the head's edge; line -6 with its stem up: the head's edge.
    EXPECT_NEAR(-14 * 0.11 - 0.28776 + 0.88, staff->m_top_y_border, 1e-9);
    EXPECT_NEAR(6 * 0.11 + 0.28776 + 0.88, staff->m_bottom_y_border, 1e-9);
    EXPECT_EQ(0, staff->m_lyrics_lines);

    // Music within the lines leaves the plain staff.
    ScoreBuilder plain(1);
    plain.voice(0, 0).chordOnLines({{4, 0}}, WHOLE_NOTE);
    plain.layout();
    plain.staff(0)->computeBeamsAndExtents();
    EXPECT_DOUBLE_EQ(0.0, plain.staff(0)->m_top_y_border);
    EXPECT_DOUBLE_EQ(0.88, plain.staff(0)->m_bottom_y_border);
}
