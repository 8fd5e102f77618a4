/*
 * Checks how voices and staves time, order, place and navigate their elements, on small scores
 * built in memory. LooseStaff fills a staff that has no system, and MeasureRow supplies measure
 * records with fixed time ranges; tests that need a page, a window or neighbouring systems use
 * ScoreBuilder instead. The order of calls matters: assignMidiTimes turns the lengths in a voice's
 * list into start times, and assignElementsToMeasures then compares those times with the records.
 * Clefs, keys and signs take another path: they are created with their time and sorted into the
 * staff's own list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/ScoreBuilder.h"

namespace {

// A staff outside any system, with its four voices.
struct LooseStaff {
    // The null system means there is no window, page or time signature behind this staff. Since
    // voice() indexes m_voices straight away, the staff has to come with its voices filled.
    KivStaff staff{nullptr, 0.0, 20.0, 0, true};

    // nr is not checked, so it must lie between 0 and 3.
    KivVoice *voice(int nr) { return staff.m_voices[nr]; }

    // Appends at the end of the voice, so the order of the calls is the musical order. The element
    // has no useful start time until assignMidiTimes has run. The tuplet value is the group's
    // size, with LAST_TUPLET_FLAG or-ed in on the element that closes the group.
    KivChordOrRest *add(int nr, int type, unsigned int length, int dots = 0, unsigned int tuplet = 0)
    {
        KivVoice *v = voice(nr);
        auto *e = new KivChordOrRest(v, type, false, 4, dots, length, NORMAL_NOTE, 0, 0);
        e->m_tuplet_val = tuplet;
        // The result must be stored back, because appending to an empty list creates a new head.
        v->m_chord_or_rests = g_list_append(v->m_chord_or_rests, e);
        return e;
    }
    KivChordOrRest *chord(int nr, unsigned int length, int dots = 0, unsigned int tuplet = 0)
    {
        return add(nr, TYPE_CHORD, length, dots, tuplet);
    }
    KivChordOrRest *rest(int nr, unsigned int length, int dots = 0)
    {
        return add(nr, TYPE_REST, length, dots);
    }
    // A clef has its time from the start and goes through insertStaffElement, which finds its
    // place in the sorted list, so the order of these calls need not follow time.
    KivChordOrRest *clef(unsigned long long time, int kind, int shift = 0)
    {
        auto *e = new KivChordOrRest(staff.m_voices[0], TYPE_CLEF, (uint32_t) kind, shift, time, 0);
        staff.insertStaffElement(e, false);
        return e;
    }
    // Negative keys survive the cast to unsigned: a key created with -6 is read back as -6 by the
    // start-of-system test below.
    KivChordOrRest *key(unsigned long long time, int key)
    {
        auto *e = new KivChordOrRest(staff.m_voices[0], TYPE_KEYSIG, (uint32_t) key, 0, time);
        staff.insertStaffElement(e, false);
        return e;
    }
    KivChordOrRest *sign(unsigned long long time)
    {
        auto *e = new KivChordOrRest(staff.m_voices[0], TYPE_STAFF_SIGN, SIGN_BREATH1, time);
        staff.insertStaffElement(e, false);
        return e;
    }
};

// Copies the pointers in list order so that two sequences can be compared with ==. The list and
// its elements stay with their owner, and a null list gives an empty vector.
std::vector<KivChordOrRest *> elementsOf(GList *list)
{
    std::vector<KivChordOrRest *> v;
    for (GList *l = list; l; l = l->next) v.push_back((KivChordOrRest *) l->data);
    return v;
}

// A row of 4/4 measures for one staff, as a system would time them.
struct MeasureRow {
    // Tests may pass a smaller limit than COUNT to the code under test. The records behind that
    // limit then still exist and show whether anything was written past it.
    static const int COUNT = 6;
    KivMeasure m[COUNT];
    // Record i covers the times from i * length up to, but not including, (i + 1) * length. With
    // the default, record 1 holds what starts from quarter 4 up to quarter 8.
    explicit MeasureRow(unsigned long long length = 4ull * NOTE_4)
    {
        for (int i = 0; i < COUNT; i++) {
            m[i].m_midi_start = i * length;
            m[i].m_midi_end = (i + 1) * length;
            m[i].setPositionArrayLen(1);
            m[i].m_position_array.empty();
        }
    }
    // Pointer subtraction gives the index, so m_measure must point into this very row. An element
    // without a measure gives -1.
    int indexOf(KivChordOrRest *e) const { return e->m_measure ? (int) (e->m_measure - m) : -1; }
};

} // namespace

// ---- MIDI times ----

TEST(VoiceTimes, DotsTupletsAndGraceNotesFollowEachOther)
{
    LooseStaff s;
    struct Case { int type; unsigned int length; int dots; unsigned int tuplet; unsigned long long start; };
    // Multiplying before dividing keeps the value exact. Three of these fill one quarter, which is
    // why the double-dotted eighth after the triplet starts NOTE_4 later than the triplet did.
    const unsigned long long e8t = NOTE_8 * 2 / 3;
    // Each start is the previous start plus the previous element's sounding length. A
    // double-dotted eighth lasts 7/4 of NOTE_8, and a sixteenth marked 8 lasts 12/8 of NOTE_16, so
    // the final rest comes one and a half sixteenths after it.
    const std::vector<Case> cases = {
        {TYPE_CHORD, NOTE_4, 0, 0, 0},
        {TYPE_CHORD, NOTE_4, 1, 0, NOTE_4},                                  // dotted quarter
        {TYPE_CHORD, GRACE_8, 0, 0, NOTE_4 + NOTE_4 * 3 / 2},                // grace takes no time
        {TYPE_CHORD, NOTE_8, 0, 3, NOTE_4 + NOTE_4 * 3 / 2},                 // triplet eighths
        {TYPE_REST, NOTE_8, 0, 3, NOTE_4 + NOTE_4 * 3 / 2 + e8t},
        {TYPE_CHORD, NOTE_8, 0, 3 | LAST_TUPLET_FLAG, NOTE_4 + NOTE_4 * 3 / 2 + 2 * e8t},
        {TYPE_CHORD, NOTE_8, 2, 0, NOTE_4 + NOTE_4 * 3 / 2 + NOTE_4},         // double-dotted eighth
        {TYPE_CHORD, NOTE_16, 0, 8, NOTE_4 + NOTE_4 * 3 / 2 + NOTE_4 + NOTE_8 / 4 * 7},  // 12:8
        {TYPE_REST, NOTE_4, 0, 0, NOTE_4 + NOTE_4 * 3 / 2 + NOTE_4 + NOTE_8 / 4 * 7 + NOTE_16 * 12 / 8},
    };
    std::vector<KivChordOrRest *> e;
    for (const Case &c : cases) e.push_back(s.add(0, c.type, c.length, c.dots, c.tuplet));
    s.voice(0)->assignMidiTimes();
    for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(e[i]->m_midi_time, cases[i].start) << "element " << i;
    // The element was added as TYPE_CHORD with a grace length and must have become TYPE_GRACE.
    // Taking no time, it shares its start with the chord that follows it.
    EXPECT_EQ(e[2]->m_type, TYPE_GRACE);
    EXPECT_EQ(e[2]->m_midi_time, e[3]->m_midi_time);
}

// Three systems tell the cases apart: the first of the score, a later one on the same page, and
// the first one of a second page. The last would get the offset too if just the system's number on
// its page were looked at.
TEST(VoiceTimes, UpbeatOffsetOnlyOnTheScoresFirstSystem)
{
    ScoreBuilder b(1);
    b.upbeat(3 * NOTE_4);
    // Kept in a variable because the builder moves on: after addSystem, system() refers to the
    // newest system.
    KivSystem *first = b.system();
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4);
    KivSystem *second = b.addSystem();
    b.voice(0, 0).chord({64}, NOTE_4).chord({65}, NOTE_4);
    b.addPage();
    b.addSystem();
    b.voice(0, 0).chord({67}, NOTE_4);

    KivVoice *v1 = first->getStaff(0)->m_voices[0];
    KivVoice *v2 = second->getStaff(0)->m_voices[0];
    KivVoice *v3 = b.system()->getStaff(0)->m_voices[0];
    v1->assignMidiTimes();
    v2->assignMidiTimes();
    v3->assignMidiTimes();
    auto e1 = elementsOf(v1->m_chord_or_rests);
    ASSERT_EQ(e1.size(), 2u);
    // 34594560 is three quarters, the value given to upbeat(), so the first chord starts at that
    // offset instead of at 0.
    EXPECT_EQ(e1[0]->m_midi_time, 34594560ull);
    EXPECT_EQ(e1[1]->m_midi_time, 34594560ull + NOTE_4);
    EXPECT_EQ(elementsOf(v2->m_chord_or_rests)[0]->m_midi_time, 0ull);
    EXPECT_EQ(elementsOf(v3->m_chord_or_rests)[0]->m_midi_time, 0ull);  // system 0 of page 1
}

// In 3/4 a whole rest must last three quarters, not four. Counted at its written length, it would
// put the next chord one quarter too late, inside the second measure instead of at its start.
TEST(VoiceTimes, WholeRestLastsItsMeasureInAScore)
{
    ScoreBuilder b(1, 3, 4);
    b.voice(0, 0).rest(WHOLE_NOTE).chord({60}, NOTE_4).chord({62}, NOTE_2);
    KivChordOrRest *half = b.last();
    // The dotted half fills the first measure exactly, so the whole rest after it starts on the
    // bar line and belongs to the second measure.
    b.voice(0, 1).chord({55}, NOTE_2, 1).rest(WHOLE_NOTE);
    KivChordOrRest *filler = b.last();
    b.layout();
    KivSystem *sys = b.system();
    auto v0 = elementsOf(sys->getStaff(0)->m_voices[0]->m_chord_or_rests);
    ASSERT_EQ(v0.size(), 3u);
    EXPECT_EQ(v0[1]->m_midi_time, 34594560ull);
    EXPECT_EQ(half->m_midi_time, 34594560ull + NOTE_4);
    EXPECT_EQ(v0[0]->m_measure, &sys->m_measures[0]);
    EXPECT_EQ(v0[1]->m_measure, &sys->m_measures[1]);
    EXPECT_EQ(half->m_measure, &sys->m_measures[1]);
    EXPECT_EQ(filler->m_midi_time, 34594560ull);
    EXPECT_EQ(filler->m_measure, &sys->m_measures[1]);
    EXPECT_TRUE(filler->m_auto_hidden);  // a whole-measure rest of a lower voice
}

// ---- Measure assignment ----

TEST(VoiceMeasures, ElementsLandInTheMeasureHoldingTheirStart)
{
    LooseStaff s;
    MeasureRow row;
    // 3 quarters, a whole-bar half + dotted quarter + grace + eighth, then a half.
    std::vector<KivChordOrRest *> e = {
        s.chord(0, NOTE_4), s.chord(0, NOTE_4), s.chord(0, NOTE_4), s.chord(0, NOTE_4),
        s.chord(0, NOTE_2), s.chord(0, NOTE_4, 1), s.chord(0, GRACE_16), s.chord(0, NOTE_8),
        s.rest(0, NOTE_2),
    };
    s.voice(0)->assignMidiTimes();
    int last = s.voice(0)->assignElementsToMeasures(row.m, MeasureRow::COUNT, 0, false);
    // In quarters, the starts are 0, 1, 2, 3, then 4 for the half, 6 for the dotted quarter, 7.5
    // for both the grace note and the eighth, and 8 for the rest. A start that falls on a bar line
    // belongs to the measure that begins there.
    const int expected[] = {0, 0, 0, 0, 1, 1, 1, 1, 2};
    for (size_t i = 0; i < e.size(); i++) EXPECT_EQ(row.indexOf(e[i]), expected[i]) << "element " << i;
    // The result is the index of the last record that received music, not a count.
    EXPECT_EQ(last, 2);
    EXPECT_EQ(row.m[0].m_position_array.getVoiceEntry(0).m_chord_count, 4);

    // An empty voice answers 0, the same as a voice whose music ends in the first measure.
    LooseStaff empty;
    EXPECT_EQ(empty.voice(1)->assignElementsToMeasures(row.m, MeasureRow::COUNT, 1, true), 0);
}

TEST(VoiceMeasures, MusicBeyondTheLastRecordStaysInsideTheRow)
{
    LooseStaff s;
    MeasureRow row;
    std::vector<KivChordOrRest *> e;
    for (int i = 0; i < 12; i++) e.push_back(s.chord(0, WHOLE_NOTE));  // one per measure
    s.voice(0)->assignMidiTimes();
    // Only three records may receive music: the rest waits in the last one for the push onwards.
    int last = s.voice(0)->assignElementsToMeasures(row.m, 3, 0, false);
    EXPECT_EQ(last, 2);
    for (size_t i = 0; i < e.size(); i++) EXPECT_LE(row.indexOf(e[i]), 2);
    EXPECT_EQ(row.indexOf(e.back()), 2);
    // Record 3 would match the fourth whole note by its time, so a chord counted here would mean
    // that the limit of 3 was ignored.
    EXPECT_EQ(row.m[3].m_position_array.getVoiceEntry(0).m_chord_count, 0);
}

TEST(VoiceMeasures, FillerRestsOfTheFirstMeasureAreMarkedInLowerVoices)
{
    {   // voice 2, rests only in the first measure, music later: marked
        LooseStaff s;
        MeasureRow row;
        // The two halves fill the first measure, so the chord starts at quarter 4 in the second
        // one. Marking needs that later music as well as a first measure holding nothing but
        // rests.
        KivChordOrRest *r1 = s.rest(1, NOTE_2);
        KivChordOrRest *r2 = s.rest(1, NOTE_2);
        KivChordOrRest *c = s.chord(1, NOTE_4);
        s.voice(1)->assignMidiTimes();
        s.voice(1)->assignElementsToMeasures(row.m, MeasureRow::COUNT, 1, true);
        EXPECT_TRUE(r1->m_auto_hidden);
        EXPECT_TRUE(r2->m_auto_hidden);
        EXPECT_FALSE(c->m_auto_hidden);
    }
    {   // a chord in the first measure: nothing marked
        LooseStaff s;
        MeasureRow row;
        KivChordOrRest *r1 = s.rest(1, NOTE_2);
        s.chord(1, NOTE_2);
        KivChordOrRest *r2 = s.rest(1, NOTE_4);
        s.voice(1)->assignMidiTimes();
        s.voice(1)->assignElementsToMeasures(row.m, MeasureRow::COUNT, 1, true);
        EXPECT_FALSE(r1->m_auto_hidden);
        EXPECT_FALSE(r2->m_auto_hidden);
    }
    {   // everything within the first measure, voice 0, or without the flag: nothing marked
        LooseStaff s;
        MeasureRow row;
        KivChordOrRest *only = s.rest(2, NOTE_2);
        // Two halves make a whole measure of rest, with a chord in the next one. Voice 0 thus
        // meets the same conditions as the marked case, and its number alone keeps the rest
        // visible.
        KivChordOrRest *v0 = s.rest(0, NOTE_2 * 2);
        s.chord(0, NOTE_4);
        KivChordOrRest *noFlag = s.rest(3, NOTE_2);
        s.rest(3, NOTE_2);
        s.chord(3, NOTE_4);
        // Times the three voices in one call; each voice starts again from 0.
        s.staff.assignMidiTimes();
        s.voice(2)->assignElementsToMeasures(row.m, MeasureRow::COUNT, 2, true);
        s.voice(0)->assignElementsToMeasures(row.m, MeasureRow::COUNT, 0, true);
        s.voice(3)->assignElementsToMeasures(row.m, MeasureRow::COUNT, 3, false);
        EXPECT_FALSE(only->m_auto_hidden);
        EXPECT_FALSE(v0->m_auto_hidden);
        EXPECT_FALSE(noFlag->m_auto_hidden);
    }
}

// A clef and a key share one time, quarter 12, yet land in different measures. The clef goes in
// front of the bar line and so into record 2, while the key belongs behind it and makes record 3
// wider by its own width plus 0.2.
TEST(StaffMeasures, KeyOpensItsMeasureClefAtABarLineClosesThePreviousOne)
{
    LooseStaff s;
    MeasureRow row;
    for (int i = 0; i < 4 * 4; i++) s.chord(0, NOTE_4);
    s.staff.assignMidiTimes();
    const unsigned long long bar3 = 3ull * 4 * NOTE_4;
    KivChordOrRest *clef = s.clef(bar3, 1);
    KivChordOrRest *key = s.key(bar3, 2);
    KivChordOrRest *sign = s.sign(NOTE_4);
    int courtesy = 0;
    int last = s.staff.assignElementsToMeasures(row.m, MeasureRow::COUNT, 0, false, &courtesy);
    EXPECT_EQ(row.indexOf(sign), 0);
    EXPECT_EQ(row.indexOf(clef), 2);
    EXPECT_EQ(row.indexOf(key), 3);
    EXPECT_DOUBLE_EQ(row.m[3].m_keysig_room, key->m_bbox_width + 0.2);
    EXPECT_DOUBLE_EQ(row.m[2].m_keysig_room, 0.0);
    EXPECT_EQ(last, 3);
    // The key's measure also holds four quarters of music, so it does not count as a courtesy
    // measure.
    EXPECT_EQ(courtesy, 0);
}

// Eight quarters fill records 0 and 1, and the key at quarter 8 opens record 2. That extra measure
// is reported through the courtesy counter, while the return value still names the last record
// with music.
TEST(StaffMeasures, KeyChangeAfterTheMusicMakesACourtesyMeasure)
{
    LooseStaff s;
    MeasureRow row;
    for (int i = 0; i < 2 * 4; i++) s.chord(0, NOTE_4);
    s.staff.assignMidiTimes();
    s.key(2ull * 4 * NOTE_4, -3);
    int courtesy = 0;
    int last = s.staff.assignElementsToMeasures(row.m, MeasureRow::COUNT, 0, false, &courtesy);
    EXPECT_EQ(courtesy, 1);
    EXPECT_EQ(last, 1);  // the measure opened by the key holds no music
}

TEST(StaffMeasures, StaffElementsBeyondTheLastRecordStayInsideTheRow)
{
    LooseStaff s;
    MeasureRow row;
    s.chord(0, NOTE_4);
    s.staff.assignMidiTimes();
    // By time the key belongs to record 5 and the clef, at quarter 36, lies past the end of the
    // whole row, which covers 24 quarters. With a limit of 2 both must end up in record 1.
    KivChordOrRest *key = s.key(5ull * 4 * NOTE_4, 1);
    KivChordOrRest *clef = s.clef(9ull * 4 * NOTE_4, 1);
    int courtesy = 0;
    int last = s.staff.assignElementsToMeasures(row.m, 2, 0, false, &courtesy);
    EXPECT_EQ(row.indexOf(key), 1);
    EXPECT_EQ(row.indexOf(clef), 1);
    EXPECT_LE(last, 1);
    EXPECT_EQ(row.m[2].m_position_array.getColumnCount(), 0u);
}

// ---- Staff elements: order, clef and key in force ----

TEST(StaffElements, SortedByTimeThenKindNewcomersFirstAmongEquals)
{
    LooseStaff s;
    KivChordOrRest *key = s.key(NOTE_2, 1);
    KivChordOrRest *clefA = s.clef(NOTE_2, 1);
    KivChordOrRest *early = s.sign(NOTE_4);
    KivChordOrRest *clefB = s.clef(NOTE_2, 2);
    KivChordOrRest *sign = s.sign(NOTE_2);
    // The sign at NOTE_4 leads by time. At NOTE_2 the kinds follow as clef, key, sign, whatever
    // the order of insertion, and clefB stands before clefA because it was inserted later.
    std::vector<KivChordOrRest *> expected = {early, clefB, clefA, key, sign};
    EXPECT_EQ(elementsOf(s.staff.m_staff_elements), expected);
    for (KivChordOrRest *e : expected) EXPECT_EQ(e->m_voice, s.voice(0));

    EXPECT_TRUE(s.staff.hasStaffElementAt(NOTE_2));
    // The time must match exactly; one tick later finds nothing.
    EXPECT_FALSE(s.staff.hasStaffElementAt(NOTE_2 + 1));
    // Returns a fresh list that the caller frees. The elements in it still belong to the staff.
    GList *at = s.staff.getStaffElementsAt(NOTE_2);
    EXPECT_EQ(elementsOf(at), (std::vector<KivChordOrRest *>{clefB, clefA, key, sign}));
    g_list_free(at);

    // Removal just unlinks the clef, so the test deletes it afterwards.
    s.staff.removeStaffElement(clefA);
    EXPECT_EQ(elementsOf(s.staff.m_staff_elements), (std::vector<KivChordOrRest *>{early, clefB, key, sign}));
    delete clefA;
}

// A change counts from its own time on: 999 still gives the treble clef and 1000 the bass clef.
// Before the first change the staff's own starting values apply, and the sign at 2500 alters
// nothing.
TEST(StaffElements, ClefAndKeyInForceAtATime)
{
    LooseStaff s;
    s.staff.m_clef_type = TREBLE_CLEF;
    s.staff.m_keysig = -2;
    s.clef(1000, BASS_CLEF, -12);
    s.key(2000, 3);
    s.sign(2500);
    // A new clef replaces the octave shift too: this one has none, so the -12 of the bass clef
    // ends here.
    s.clef(3000, ALTO_CLEF);
    struct Case { unsigned long long t; int clef, key, shift; };
    const Case cases[] = {
        {0, TREBLE_CLEF, -2, 0},   {999, TREBLE_CLEF, -2, 0}, {1000, BASS_CLEF, -2, -12},
        {1999, BASS_CLEF, -2, -12}, {2000, BASS_CLEF, 3, -12}, {2500, BASS_CLEF, 3, -12},
        {3000, ALTO_CLEF, 3, 0},    {~0ull, ALTO_CLEF, 3, 0},
    };
    for (const Case &c : cases) {
        // The starting values occur in none of the cases, so an output left unwritten would show
        // up.
        int clef = -1, key = -99, shift = -99;
        s.staff.getCurrentClefAndKeysig(c.t, &clef, &key, &shift);
        EXPECT_EQ(clef, c.clef) << c.t;
        EXPECT_EQ(key, c.key) << c.t;
        EXPECT_EQ(shift, c.shift) << c.t;
    }
}

TEST(StaffElements, StartOfSystemStateRunsThroughTheElements)
{
    ScoreBuilder b(2);
    KivStaff *staff = b.staff(1);
    ASSERT_NE(staff, nullptr);
    auto *clef0 = new KivChordOrRest(staff->m_voices[0], TYPE_CLEF, (uint32_t) BASS_CLEF, 12, 0, 0);
    auto *key0 = new KivChordOrRest(staff->m_voices[0], TYPE_KEYSIG, (uint32_t) -6, 0, 0);
    auto *key1 = new KivChordOrRest(staff->m_voices[0], TYPE_KEYSIG, (uint32_t) 2, 0, NOTE_2);
    staff->insertStaffElement(key1, false);
    staff->insertStaffElement(key0, false);
    staff->insertStaffElement(clef0, false);

    // The array holds three values per staff: clef, octave shift and key. Staff 1 therefore reads
    // and writes entries 3 to 5, and what it leaves there is the state at its end, ready for the
    // next system.
    int state[6] = {TREBLE_CLEF, 0, 0, ALTO_CLEF, 0, 4};
    b.system()->m_system_start = 0.9;
    staff->computeStartKeysigAndClef(state, true);
    EXPECT_EQ(staff->m_clef_type, BASS_CLEF);      // a clef at 0 changes the system's start
    EXPECT_EQ(staff->m_clef_octave_shift, 12);
    EXPECT_EQ(staff->m_keysig, 4);                 // a key at 0 is drawn as a change of its own
    // Each key change remembers the key before it in m_dot_count: 4 comes in from the state, then
    // -6 from key0.
    EXPECT_EQ(key0->m_dot_count, 4);               // previous keys
    EXPECT_EQ(key1->m_dot_count, -6);
    EXPECT_EQ(state[3], BASS_CLEF);
    EXPECT_EQ(state[4], 12);
    EXPECT_EQ(state[5], 2);
    EXPECT_EQ(state[0], TREBLE_CLEF);              // other staves untouched
    // The room is computed from the key at the system's start, 4, and not from the later ones: 4 *
    // 0.1914 + 1.0 + 0.37 = 2.1356, which is more than the 0.9 set before.
    EXPECT_NEAR(b.system()->m_system_start, 4 * 0.1914 + 1.0 + 0.37, 1e-12);

    // Start x is only raised: a key of -6 on the first system.
    GList *saved = staff->m_staff_elements;
    // With the elements set aside, the state passed in alone decides the start.
    staff->m_staff_elements = nullptr;
    int six[6] = {0, 0, 0, 0, 0, -6};
    b.system()->m_system_start = 0.9;
    staff->computeStartKeysigAndClef(six, true);
    // The room depends on the number of signs, not on their direction, so -6 takes as much as 6
    // would.
    EXPECT_NEAR(b.system()->m_system_start, 6 * 0.1914 + 1.0 + 0.37, 1e-12);
    // A second call must not pull the start back to the left, since staves of one system share
    // this x and the widest key decides it.
    staff->computeStartKeysigAndClef(six, false);
    EXPECT_NEAR(b.system()->m_system_start, 6 * 0.1914 + 1.0 + 0.37, 1e-12);
    staff->m_staff_elements = saved;
}

TEST(StaffElementsDeath, RemovingAnUnknownElementAborts)
{
    // This style starts the test program afresh for the child process, so the child does not
    // inherit threads or state from the tests before it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Removing an unknown element ends the process with code 10, so it has to happen in a child.
    // The stray clef names voice 0 of the staff as its voice but was never inserted, which shows
    // that being in the list is what counts.
    EXPECT_EXIT(
        {
            static KivScriptedResponder responder;
            KivDialogRunner::setResponder(&responder);
            LooseStaff s;
            KivChordOrRest stray(s.voice(0), TYPE_CLEF, 1u, 0, 0ull, 0);
            s.staff.removeStaffElement(&stray);
        },
        ::testing::ExitedWithCode(10), "");
}

// ---- Geometry ----

TEST(StaffGeometry, PlaceStaffLeavesRoomAboveAndBelow)
{
    // m_ypos is the given y moved down by whatever rises above the staff. The next staff starts at
    // least 2 below it, or further down when the lower border or the lyrics need more: with
    // lyrics, 0.88 + 1.1 - 0.44 + 1.05 = 2.59 exceeds 2.
    struct Case { double top, bottom; int lyrics; double y, ypos, next; };
    const Case cases[] = {
        {0.0, 0.88, 0, 3.0, 3.0, 5.0},                      // 0.88 of room is less than 2
        {-0.5, 0.88, 0, 3.0, 3.5, 5.5},                     // a beam 0.5 above the top line
        {0.0, 0.88, 3, 1.0, 1.0, 1.0 + 0.88 + 1.1 - 0.44 + 1.05},
        {0.0, 2.5, 0, 0.0, 0.0, 2.5},
    };
    for (const Case &c : cases) {
        KivStaff staff(nullptr, 0.0, 20.0, 0, false);
        staff.m_top_y_border = c.top;
        staff.m_bottom_y_border = c.bottom;
        staff.m_lyrics_lines = c.lyrics;
        EXPECT_NEAR(staff.placeStaff(c.y), c.next, 1e-12);
        EXPECT_NEAR(staff.m_ypos, c.ypos, 1e-12);
    }
}

TEST(StaffGeometry, RectangleCoversWholeStavesOnly)
{
    KivStaff a(nullptr, 1.0, 20.0, 2, false), b(nullptr, 3.0, 20.0, 3, false);
    cairo_rectangle_t band = {0.0, 0.0, 10.0, 2.9};
    // The results build up over several calls, and -1 means that no staff has been found yet.
    int first = -1, last = -1;
    a.checkRectangle(0.5, &band, &first, &last);
    b.checkRectangle(0.5, &band, &first, &last);  // 3.0 + 0.88 lies below 0.5 + 2.9
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 2);
    // The band now ends at 0.5 + 3.5 = 4.0, below the second staff's bottom line at 3.88, so that
    // staff counts. The first index keeps its value and the last one moves on.
    band.height = 3.5;
    b.checkRectangle(0.5, &band, &first, &last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
}

TEST(StaffGeometry, FindLineSnapsToHalfSpaces)
{
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    w->m_current_zoom = 20.0;
    w->m_current_scale = 40;
    w->m_scroll_y = 7.0;
    KivStaff *staff = b.staff(0);
    staff->m_ypos = 2.0;
    b.system()->m_ypos = 3.0;
    const double s = 40 / 50.0;
    const double bottom = 3.0 + 2.0 + 0.88;
    // The way from page units to the pointer: times zoom, minus scroll, times scale. The bottom
    // line itself, at 5.88, comes out at (117.6 - 7) * 0.8 = 88.48.
    auto device = [&](double staffUnitsBelowBottom) { return ((bottom + staffUnitsBelowBottom) * 20.0 - 7.0) * s; };
    struct Case { double below; bool ok; int k; };
    // k counts half spaces of 0.11 from the bottom line, positive downwards, so the top line is
    // -8. 0.06 is more than half a step and rounds to 1, while 0.05 rounds to 0. Lines from -20 to
    // 12 are accepted.
    const Case cases[] = {
        {-0.88, true, -8}, {0.06, true, 1}, {0.05, true, 0}, {-0.06, true, -1},
        {-2.2, true, -20}, {1.32, true, 12}, {-2.31, false, -21}, {1.43, false, 13},
    };
    for (const Case &c : cases) {
        double snapped = -1, bottomY = -1;
        int k = 999;
        EXPECT_EQ(staff->findLine(device(c.below), &snapped, &k, &bottomY), c.ok) << c.below;
        // k is filled in even when the line is refused, so the caller can tell on which side the
        // pointer left the range.
        EXPECT_EQ(k, c.k) << c.below;
        if (!c.ok) continue;
        // The snapped y and the bottom line come back before the factor s is applied, whereas
        // getYposOfLine includes it.
        EXPECT_NEAR(snapped, (bottom + c.k * 0.11) * 20.0 - 7.0, 1e-9);
        EXPECT_NEAR(bottomY, bottom * 20.0 - 7.0, 1e-9);
        EXPECT_NEAR(staff->getYposOfLine(c.k), ((bottom + c.k * 0.11) * 20.0 - 7.0) * s, 1e-9);
    }
    // A pointer far away is refused, not turned into an overflowing offset.
    double snapped = -1, bottomY = -1;
    int k = 0;
    EXPECT_FALSE(staff->findLine(1e300, &snapped, &k, &bottomY));
    EXPECT_GT(k, 12);
    EXPECT_FALSE(staff->findLine(-1e300, &snapped, &k, &bottomY));
    EXPECT_LT(k, -20);

    double x = 0, y = 0;
    // The x result is measured from the left edge of the content, here at 1.5, and y from the
    // staff's bottom line: (5.5 * 20) * 0.8 leads back to 4.0.
    staff->getRelativePosition(((1.5 + 4.0) * 20.0) * s, device(0.3), &x, &y);
    EXPECT_NEAR(x, 4.0, 1e-9);
    EXPECT_NEAR(y, 0.3, 1e-9);
}

// ---- Navigation ----

TEST(VoiceNavigation, NeighboursPositionsAndSorting)
{
    LooseStaff s;
    KivChordOrRest *a = s.chord(0, NOTE_4);
    KivChordOrRest *g = s.chord(0, GRACE_8);
    KivChordOrRest *r = s.rest(0, NOTE_4);
    KivChordOrRest *c = s.chord(0, NOTE_4);
    KivChordOrRest *stranger = s.chord(1, NOTE_4);
    KivVoice *v = s.voice(0);

    EXPECT_EQ(v->getPreviousChordOrRest(a), nullptr);
    EXPECT_EQ(v->getNextChordOrRest(a), g);
    EXPECT_EQ(v->getPreviousChordOrRest(r), g);
    EXPECT_EQ(v->getNextChordOrRest(c), nullptr);
    // An element of another voice is treated as not found: no neighbour here, and position -1
    // below.
    EXPECT_EQ(v->getNextChordOrRest(stranger), nullptr);
    EXPECT_TRUE(v->isFirst(a));
    EXPECT_FALSE(v->isFirst(g));
    EXPECT_TRUE(v->isLast(c));
    EXPECT_EQ(v->getPosition(r), 2);
    EXPECT_EQ(v->getPosition(stranger), -1);
    // 2 means that the second element directly follows the first, 1 that it directly precedes it,
    // and 0 that they are not neighbours.
    EXPECT_EQ(v->getSorting(a, g), 2);
    EXPECT_EQ(v->getSorting(g, a), 1);
    EXPECT_EQ(v->getSorting(a, r), 0);  // one element between them

    // First and last candidates: grace notes never, rests unless chords only.
    EXPECT_EQ(v->getFirstChordOrRest(0, false, false)->data, a);
    EXPECT_EQ(v->getLastChordOrRest(0, false, false)->data, c);
    s.voice(2)->m_chord_or_rests = nullptr;
    KivChordOrRest *gr = s.chord(2, GRACE_8);
    KivChordOrRest *rr = s.rest(2, NOTE_4);
    KivChordOrRest *cc = s.chord(2, NOTE_4);
    KivChordOrRest *rl = s.rest(2, NOTE_4);
    // Voice 2 holds grace, rest, chord, rest. The search from the front thus stops at the first
    // rest or, for chords only, at the chord; the search from the back does the same from the
    // other end.
    EXPECT_EQ(s.voice(2)->getFirstChordOrRest(0, false, false)->data, rr);
    EXPECT_EQ(s.voice(2)->getFirstChordOrRest(0, false, true)->data, cc);
    EXPECT_EQ(s.voice(2)->getLastChordOrRest(0, false, false)->data, rl);
    EXPECT_EQ(s.voice(2)->getLastChordOrRest(0, false, true)->data, cc);
    EXPECT_EQ(s.voice(2)->getFirstChordOrRest(0, true, false), nullptr);  // no lyrics anywhere
    (void) gr;
    // With no candidate the result is a null list node, so callers must test it before reading
    // data.
    EXPECT_EQ(s.voice(3)->getFirstChordOrRest(0, false, false), nullptr);
}

// Both systems contain rests next to the bar where the search crosses over, so it has to skip
// rests in the system it enters as well as in the one it leaves.
TEST(VoiceNavigation, SelectNextAndPreviousChordCrossSystems)
{
    ScoreBuilder b(1);
    KivSystem *first = b.system();
    b.voice(0, 0).chord({60}, NOTE_4).rest(NOTE_4).chord({62}, NOTE_2);
    KivChordOrRest *lastOfFirst = b.last();
    KivSystem *second = b.addSystem();
    b.voice(0, 0).rest(NOTE_4).chord({64}, NOTE_4);
    KivChordOrRest *firstChordOfSecond = b.last();
    b.rest(NOTE_2);
    b.layout();
    KivMainWindow *w = b.window();
    KivVoice *v1 = first->getStaff(0)->m_voices[0];
    KivVoice *v2 = second->getStaff(0)->m_voices[0];
    KivChordOrRest *firstChord = elementsOf(v1->m_chord_or_rests)[0];

    // Within a voice, rests are passed over.
    EXPECT_EQ(v1->selectNextChord(firstChord, 0, false), lastOfFirst->getFirstNote());
    EXPECT_EQ(w->m_selected_chord_or_rest, lastOfFirst);
    // From the last chord into the next system.
    KivNote *n = v1->selectNextChord(lastOfFirst, 0, false);
    // The window's selection is part of the result: the method returns the note and also stores
    // the chord and the note in the window.
    EXPECT_EQ(w->m_selected_chord_or_rest, firstChordOfSecond);
    EXPECT_EQ(n, firstChordOfSecond->getFirstNote());
    EXPECT_EQ(w->m_selected_note, n);
    // Back again into the previous system.
    v2->selectPreviousChord(firstChordOfSecond, 0, false);
    EXPECT_EQ(w->m_selected_chord_or_rest, lastOfFirst);
    // No next system: the selection is cleared.
    KivChordOrRest *lastRest = elementsOf(v2->m_chord_or_rests).back();
    // The search may start from a rest. The previous step left a chord selected, so the null
    // values below show that a failed search clears the selection instead of keeping it.
    EXPECT_EQ(v2->selectNextChord(lastRest, 0, false), nullptr);
    EXPECT_EQ(w->m_selected_chord_or_rest, nullptr);
    EXPECT_EQ(w->m_selected_note, nullptr);
    // No previous system from the first chord of the score.
    EXPECT_EQ(v1->selectPreviousChord(firstChord, 0, false), nullptr);
    EXPECT_EQ(w->m_selected_chord_or_rest, nullptr);
}

// ---- Voice state queries and list operations ----

TEST(VoiceState, DetectVoicesAndRestOnlyVoices)
{
    LooseStaff s;
    MeasureRow row;
    // The high bit stands for voices found earlier: the call must add its own bit, 1 shifted by
    // the voice number, and leave the others alone. Likewise latest keeps its 5 until a chord is
    // found.
    unsigned int mask = 0x100;
    unsigned long long latest = 5;
    EXPECT_FALSE(s.voice(0)->detectVoices(&mask, &latest));
    EXPECT_EQ(mask, 0x100u);
    EXPECT_TRUE(s.voice(0)->containsOnlyRests());

    KivChordOrRest *hidden = s.rest(1, NOTE_4);
    hidden->m_status |= STAT_HIDDEN;
    s.rest(2, NOTE_4);
    s.rest(3, NOTE_4);
    s.rest(3, NOTE_4);
    s.rest(3, NOTE_2);
    s.rest(3, NOTE_4);
    s.chord(3, NOTE_4);
    s.staff.assignMidiTimes();
    // Needed before detectVoices, which takes the end time from the measure of the chord. The
    // courtesy counter may be null.
    s.staff.assignElementsToMeasures(row.m, MeasureRow::COUNT, 0, false, nullptr);
    EXPECT_FALSE(s.voice(1)->detectVoices(&mask, &latest));
    EXPECT_EQ(mask, 0x100u);                      // a hidden rest is no voice
    EXPECT_FALSE(s.voice(2)->detectVoices(&mask, &latest));
    EXPECT_EQ(mask, 0x104u);                      // a visible rest is
    EXPECT_EQ(latest, 5ull);
    // The result is true just for a voice with a chord. Four quarters of rests and one more put
    // this chord at quarter 5, so the reported time is the end of record 1, quarter 8.
    EXPECT_TRUE(s.voice(3)->detectVoices(&mask, &latest));
    EXPECT_EQ(mask, 0x10cu);
    EXPECT_EQ(latest, row.m[1].m_midi_end);       // end of the chord's measure
    EXPECT_TRUE(s.voice(2)->containsOnlyRests());
    EXPECT_FALSE(s.voice(3)->containsOnlyRests());
    EXPECT_FALSE(s.staff.containsOnlyRests());
}

TEST(VoiceState, ARestCarryingPlaceablesIsContent)
{
    LooseStaff s;
    KivChordOrRest *r = s.rest(1, NOTE_4);
    s.rest(1, NOTE_4);
    EXPECT_TRUE(s.voice(1)->containsOnlyRests());
    int marker = 0;  // stands for a text anchored to the rest
    // The rest is tested for having a list at all, so the address of a plain int will do. It must
    // be off the rest again before the staff goes, as it is no real placeable.
    r->m_free_placeables = g_list_append(nullptr, &marker);
    EXPECT_FALSE(s.voice(1)->containsOnlyRests());
    s.voice(0)->m_chord_or_rests = nullptr;
    s.voice(2)->m_chord_or_rests = nullptr;
    s.voice(3)->m_chord_or_rests = nullptr;
    EXPECT_FALSE(s.staff.containsOnlyRests());
    g_list_free(r->m_free_placeables);
    r->m_free_placeables = nullptr;
    EXPECT_TRUE(s.staff.containsOnlyRests());
}

TEST(VoiceLists, AppendPrependUnlinkAndClone)
{
    LooseStaff s;
    KivChordOrRest *a = s.chord(0, NOTE_4);
    KivChordOrRest *b = s.chord(0, NOTE_4);
    // Built without a voice, so that joining the list has to set m_voice.
    KivChordOrRest *x = new KivChordOrRest(nullptr, TYPE_CHORD, false, 2, 0, NOTE_8, NORMAL_NOTE, 0, 0);
    KivChordOrRest *y = new KivChordOrRest(nullptr, TYPE_REST, false, 3, 0, NOTE_8, NORMAL_NOTE, 0, 0);
    KivChordOrRest *z = new KivChordOrRest(nullptr, TYPE_CHORD, false, 2, 0, NOTE_8, NORMAL_NOTE, 0, 0);
    GList *front = g_list_append(g_list_append(nullptr, x), y);
    GList *back = g_list_append(nullptr, z);
    KivVoice *v = s.voice(0);
    // The group goes in front as a block and keeps its inner order, x before y.
    v->prependElements(front);
    v->appendElements(back);
    EXPECT_EQ(elementsOf(v->m_chord_or_rests), (std::vector<KivChordOrRest *>{x, y, a, b, z}));
    EXPECT_EQ(x->m_voice, v);
    EXPECT_EQ(z->m_voice, v);
    EXPECT_EQ(v->getElementCount(), 5);

    // Takes the elements out of the voice without deleting them. The nodes of front and back
    // remain the test's own, which is why it frees both lists although z stays in the voice.
    v->deleteNoteGroup(front);
    EXPECT_EQ(elementsOf(v->m_chord_or_rests), (std::vector<KivChordOrRest *>{a, b, z}));
    for (GList *l = front; l; l = l->next) delete (KivChordOrRest *) l->data;
    g_list_free(front);
    g_list_free(back);

    KivStaff other(nullptr, 0.0, 20.0, 1, false);
    GList *notes = nullptr, *slurs = nullptr;
    // The clone keeps the voice number, belongs to the staff given and gets elements of its own.
    // It is not entered among that staff's voices here, so the test deletes it at the end.
    KivVoice *copy = v->clone(&other, &notes, &slurs);
    auto copied = elementsOf(copy->m_chord_or_rests);
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(copy->m_voice_nr, 0);
    EXPECT_EQ(copy->m_staff, &other);
    for (size_t i = 0; i < copied.size(); i++) {
        EXPECT_NE(copied[i], elementsOf(v->m_chord_or_rests)[i]);
        EXPECT_EQ(copied[i]->m_voice, copy);
        EXPECT_EQ(copied[i]->m_length, elementsOf(v->m_chord_or_rests)[i]->m_length);
    }
    // Beams are derived from the elements: emptying the voice takes them along.
    KivBeam *beam = new KivBeam(g_list_append(g_list_append(nullptr, a), b));
    v->appendBeam(beam);
    EXPECT_EQ(a->m_beam, beam);
    EXPECT_EQ(copied[0]->m_beam, nullptr);
    v->deleteAllElements();
    EXPECT_EQ(v->getBeamCount(), 0);
    EXPECT_EQ(v->m_chord_or_rests, nullptr);
    // The clone still has its three elements after the original was emptied, so the two share
    // none.
    EXPECT_EQ(copy->getElementCount(), 3);
    KivChordOrRest::freeNoteAddressList(notes);
    delete copy;
}
