// Horizontal layout of systems: measures pushed to the next system when too little room is
// left, pulled back when much is left, empty measures on the score's last system; every move a
// command of the step, so undo and redo give back the exact arrangements. Also the re-layout
// clipboard and the staff's range moves it is made of.

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "commands/KivChangeMeasureSpreadCommand.h"
#include "commands/KivClipBoard.h"
#include "commands/KivClipBoardElement.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivMoveChordsAndRestsCommand.h"
#include "commands/KivMoveChordsAndRestsReverseCommand.h"
#include "resources/KivDialogRunner.h"
#include "support/LayoutDriver.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"

namespace {

const unsigned long long MEASURE_4_4 = 4ull * NOTE_4;

void quietDialogs()
{
    static KivScriptedResponder responder;
    KivDialogRunner::setResponder(&responder);
}

// Filler rests in voices 1 to 3 of every staff for the measures of the current system, so that
// every voice covers every measure.
void fillOtherVoices(ScoreBuilder &b, int staffCount, int measures)
{
    for (int s = 0; s < staffCount; s++) {
        for (int v = 1; v < VOICE_COUNT; v++) {
            b.voice(s, v);
            for (int m = 0; m < measures; m++) b.rest(WHOLE_NOTE);
        }
    }
}

// One measure of 4/4 in the current voice: kind 0 four quarters, 1 a whole note, 2 sixteen
// sixteenths, 3 a whole-measure rest, 4 eight eighths. The first note's pitch tells the
// measure apart.
KivChordOrRest *addMeasure(ScoreBuilder &b, int kind, int pitch)
{
    KivChordOrRest *first = nullptr;
    switch (kind) {
    case 0:
        b.chord({pitch}, NOTE_4);
        first = b.last();
        b.chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
        break;
    case 1:
        b.chord({pitch}, WHOLE_NOTE);
        first = b.last();
        break;
    case 2:
        b.chord({pitch}, NOTE_16);
        first = b.last();
        for (int i = 1; i < 16; i++) b.chord({60 + i % 8}, NOTE_16);
        break;
    case 3:
        b.rest(WHOLE_NOTE);
        first = b.last();
        break;
    default:
        b.chord({pitch}, NOTE_8);
        first = b.last();
        for (int i = 1; i < 8; i++) b.chord({60 + i % 5}, NOTE_8);
        break;
    }
    return first;
}

std::vector<KivSystem *> allSystems(KivMainWindow *w)
{
    std::vector<KivSystem *> out;
    for (GList *p = w->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) out.push_back((KivSystem *)s->data);
    return out;
}

// The elements of voice 0 of staff 0, system after system: the music in order.
std::vector<KivChordOrRest *> musicInOrder(KivMainWindow *w)
{
    std::vector<KivChordOrRest *> out;
    for (KivSystem *s : allSystems(w))
        for (GList *l = s->getStaff(0)->m_voices[0]->m_chord_or_rests; l; l = l->next)
            out.push_back((KivChordOrRest *)l->data);
    return out;
}

// The same without trailing whole-measure rests (empty measures the layout may append).
std::vector<KivChordOrRest *> musicWithoutTrailingRests(KivMainWindow *w)
{
    std::vector<KivChordOrRest *> out = musicInOrder(w);
    while (!out.empty() && out.back()->isRest() && out.back()->m_length == WHOLE_NOTE) out.pop_back();
    return out;
}

KivChordOrRest *firstElement(KivSystem *s)
{
    GList *l = s->getStaff(0)->m_voices[0]->m_chord_or_rests;
    return l ? (KivChordOrRest *)l->data : nullptr;
}

KivChordOrRest *lastElement(KivSystem *s)
{
    GList *l = g_list_last(s->getStaff(0)->m_voices[0]->m_chord_or_rests);
    return l ? (KivChordOrRest *)l->data : nullptr;
}

// The placing pass alone (no list): it moves nothing, it only recomputes counts and x values.
std::string placedDump(KivMainWindow *w)
{
    LayoutDriver::layoutSystems(w, nullptr);
    return ScoreDump::dump(w);
}

// Sets a system's width so that a measuring pass leaves exactly `extra` of room.
void setExtraSpace(KivSystem *s, double extra)
{
    s->timeMeasures(s->getNumberOfFirstMeasure());
    s->computeExtraSpace(s->isFirstSystemOfScore());
    s->setWidth(s->m_system_width + extra - s->m_extra_space);
    s->computeExtraSpace(s->isFirstSystemOfScore());
}

// Aborts print their text on standard output; death tests read standard error.
template <typename F> void abortsToStderr(F f)
{
    fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    f();
}

class SystemLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { quietDialogs(); }
};

// ---- Spreading a score over systems ----

TEST_F(SystemLayoutTest, ManyMeasuresSpreadOverSystemsInOrder)
{
    ScoreBuilder b(2);
    const int measures = 60;
    for (int s = 0; s < 2; s++) {
        b.voice(s, 0);
        for (int m = 0; m < measures; m++) addMeasure(b, m % 5 == 3 ? 0 : m % 5, 40 + m);
    }
    fillOtherVoices(b, 2, measures);
    b.layout();
    KivMainWindow *w = b.window();
    std::vector<KivChordOrRest *> before = musicInOrder(w);
    ASSERT_EQ(b.system()->m_measure_count, measures);

    KivCommandList *list = new KivCommandList(w);
    LayoutDriverResult r = LayoutDriver::layoutSystems(w, list);
    w->m_command_history->addCommandList(list);
    ASSERT_TRUE(r.settled);
    std::vector<KivSystem *> systems = allSystems(w);
    ASSERT_GT(systems.size(), 4u);

    // The music stands in its order, every voice covers the same measures.
    EXPECT_EQ(musicWithoutTrailingRests(w), before);
    for (size_t i = 0; i < systems.size(); i++) {
        KivSystem *s = systems[i];
        SCOPED_TRACE("system " + std::to_string(i));
        EXPECT_TRUE(s->m_is_positioned);
        EXPECT_TRUE(s->m_measure_count == 1 || s->m_extra_space >= 0.44) << s->m_extra_space;
        for (int t = 0; t < 2; t++)
            for (int v = 0; v < VOICE_COUNT; v++) {
                unsigned long long end = 0;
                for (GList *l = s->getStaff(t)->m_voices[v]->m_chord_or_rests; l; l = l->next) {
                    KivChordOrRest *e = (KivChordOrRest *)l->data;
                    end = e->m_midi_time + e->getDuration(-1);
                }
                EXPECT_EQ(end, s->getSystemEndTime()) << "staff " << t << " voice " << v;
            }
        if (i + 1 < systems.size()) {
            EXPECT_EQ(systems[i + 1]->getNumberOfFirstMeasure(), s->getNumberOfLastMeasure() + 1);
        }
    }

    // The layout is a fixed point: laying out again with a list moves nothing.
    std::string settledDump = placedDump(w);
    KivCommandList *again = new KivCommandList(w);
    EXPECT_TRUE(LayoutDriver::layoutSystems(w, again).settled);
    EXPECT_EQ(again->getNumberOfCommands(), 0);
    w->m_command_history->addCommandList(again);
    EXPECT_EQ(ScoreDump::dump(w), settledDump);
}

// ---- Thresholds ----

struct ThresholdCase {
    double extra;
    bool pushes;
};

TEST_F(SystemLayoutTest, PushOnlyBelowTheLimitAndOnlyWithMoreThanOneMeasure)
{
    const ThresholdCase cases[] = {{0.43, true}, {0.4399, true}, {0.4401, false}, {0.45, false}, {-3.0, true}};
    for (const ThresholdCase &c : cases) {
        SCOPED_TRACE("extra " + std::to_string(c.extra));
        ScoreBuilder b(1);
        b.voice(0, 0);
        KivChordOrRest *fifth = nullptr;
        for (int m = 0; m < 5; m++) fifth = addMeasure(b, 0, 70 + m);
        fillOtherVoices(b, 1, 5);
        KivSystem *a = b.system();
        b.addSystem();
        b.voice(0, 0);
        for (int m = 0; m < 3; m++) addMeasure(b, 0, 80 + m);
        fillOtherVoices(b, 1, 3);
        b.layout();
        KivMainWindow *w = b.window();
        KivSystem *next = b.system();
        setExtraSpace(a, c.extra);
        ASSERT_NEAR(a->m_extra_space, c.extra, 1e-9);

        KivCommandList *list = new KivCommandList(w);
        KivSystem *out = nullptr;
        bool changed = a->reposit(1, list, &out);
        EXPECT_EQ(out, next);
        EXPECT_EQ(list->getNumberOfCommands(), c.pushes ? 1 : 0);
        EXPECT_EQ(a->m_measure_count, c.pushes ? 4 : 5);
        if (c.pushes) {
            // The moved measure opens the next system, in its order.
            EXPECT_EQ(firstElement(next), fifth);
            EXPECT_FALSE(next->m_is_positioned);
            EXPECT_EQ(changed, a->m_extra_space < 0.44);
        } else {
            EXPECT_FALSE(changed);
            EXPECT_TRUE(a->m_is_positioned);
        }
        w->m_command_history->addCommandList(list);
    }
}

TEST_F(SystemLayoutTest, SingleOverfullMeasureStaysWithoutChange)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    addMeasure(b, 2, 70);
    fillOtherVoices(b, 1, 1);
    b.layout();
    KivSystem *a = b.system();
    setExtraSpace(a, -2.0);
    KivCommandList *list = new KivCommandList(b.window());
    EXPECT_FALSE(a->reposit(1, list, nullptr));
    EXPECT_EQ(list->getNumberOfCommands(), 0);
    EXPECT_EQ(a->m_measure_count, 1);
    EXPECT_TRUE(a->m_is_positioned);
    b.window()->m_command_history->addCommandList(list);
}

TEST_F(SystemLayoutTest, PullOnlyAboveTheLimitAndOnlyWhenTheMeasureFits)
{
    struct PullCase {
        double extra;
        int nextKind;   // kind of the next system's first measure
        bool pulls;
    };
    // A whole note needs well under 1.7; sixteen sixteenths need far more than 2.5.
    const PullCase cases[] = {{2.21, 1, true}, {2.19, 1, false}, {2.5, 2, false}, {6.0, 1, true}};
    for (const PullCase &c : cases) {
        SCOPED_TRACE("extra " + std::to_string(c.extra) + " kind " + std::to_string(c.nextKind));
        ScoreBuilder b(1);
        b.voice(0, 0);
        for (int m = 0; m < 3; m++) addMeasure(b, 0, 70 + m);
        fillOtherVoices(b, 1, 3);
        KivSystem *a = b.system();
        b.addSystem();
        b.voice(0, 0);
        KivChordOrRest *pulled = addMeasure(b, c.nextKind, 90);
        for (int m = 1; m < 3; m++) addMeasure(b, 0, 90 + m);
        fillOtherVoices(b, 1, 3);
        b.layout();
        KivMainWindow *w = b.window();
        KivSystem *next = b.system();
        next->m_is_positioned = true;
        setExtraSpace(a, c.extra);
        std::string before = placedDump(w);
        setExtraSpace(a, c.extra);
        next->m_is_positioned = true;

        KivCommandList *list = new KivCommandList(w);
        a->reposit(1, list, nullptr);
        EXPECT_EQ(list->getNumberOfCommands(), c.pulls ? 1 : 0);
        EXPECT_EQ(a->m_measure_count, c.pulls ? 4 : 3);
        EXPECT_FALSE(next->m_is_positioned == c.pulls && c.pulls);
        if (c.pulls) {
            EXPECT_GE(a->m_extra_space, 0.44);
            EXPECT_NE(g_list_find(list->m_systems_to_reposit, next), nullptr);
            EXPECT_EQ(lastElement(a), pulled);
        } else if (c.extra > 2.2) {
            // The trial is taken back completely.
            EXPECT_EQ(placedDump(w), before);
        }
        w->m_command_history->addCommandList(list);
    }
}

TEST_F(SystemLayoutTest, LastSystemDropsAMeasureOfWholeRestsInsteadOfMakingASystem)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    for (int m = 0; m < 4; m++) addMeasure(b, 0, 70 + m);
    addMeasure(b, 3, 0);
    fillOtherVoices(b, 1, 5);
    b.layout();
    KivMainWindow *w = b.window();
    KivSystem *a = b.system();
    setExtraSpace(a, 0.3);
    std::string before = placedDump(w);
    setExtraSpace(a, 0.3);

    KivCommandList *list = new KivCommandList(w);
    a->reposit(1, list, nullptr);
    ASSERT_EQ(list->getNumberOfCommands(), 1);
    EXPECT_EQ(w->getLastPage()->getSystemCount(), 1);
    EXPECT_EQ(a->m_measure_count, 4);
    for (int v = 0; v < VOICE_COUNT; v++) EXPECT_EQ(a->getStaff(0)->m_voices[v]->getElementCount(), v == 0 ? 16 : 4);
    w->m_command_history->addCommandList(list);

    w->m_command_history->undo();
    EXPECT_EQ(placedDump(w), before);
}

TEST_F(SystemLayoutTest, PushFromTheLastSystemAppendsASystemByCommand)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    KivChordOrRest *fifth = nullptr;
    for (int m = 0; m < 5; m++) fifth = addMeasure(b, 0, 70 + m);
    fillOtherVoices(b, 1, 5);
    b.layout();
    KivMainWindow *w = b.window();
    KivSystem *a = b.system();
    setExtraSpace(a, 0.3);
    std::string before = placedDump(w);
    setExtraSpace(a, 0.3);

    KivCommandList *list = new KivCommandList(w);
    KivSystem *out = nullptr;
    a->reposit(1, list, &out);
    EXPECT_EQ(list->getNumberOfCommands(), 2);   // the new system, then the move
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out, w->getLastPage()->getLastSystem());
    EXPECT_EQ(firstElement(out), fifth);
    w->m_command_history->addCommandList(list);

    w->m_command_history->undo();
    EXPECT_EQ(w->getLastPage()->getSystemCount(), 1);
    EXPECT_EQ(placedDump(w), before);
}

TEST_F(SystemLayoutTest, PushOntoAFollowingPageWithoutSystemsGivesThatPageASystem)
{
    ScoreBuilder b(1);
    KivChordOrRest *fifth = nullptr;
    b.voice(0, 0);
    for (int m = 0; m < 5; m++) fifth = addMeasure(b, 0, 70 + m);
    fillOtherVoices(b, 1, 5);
    KivSystem *a = b.system();
    KivPage *empty = b.addPage();
    b.layout();
    KivMainWindow *w = b.window();
    setExtraSpace(a, 0.3);
    std::string before = placedDump(w);
    setExtraSpace(a, 0.3);

    KivCommandList *list = new KivCommandList(w);
    KivSystem *out = nullptr;
    a->reposit(1, list, &out);
    w->m_command_history->addCommandList(list);
    EXPECT_EQ(list->getNumberOfCommands(), 2);
    ASSERT_EQ(empty->getSystemCount(), 1);
    EXPECT_EQ(out, empty->getFirstSystem());
    EXPECT_EQ(firstElement(out), fifth);
    EXPECT_EQ(a->m_measure_count, 4);

    w->m_command_history->undo();
    EXPECT_EQ(empty->getSystemCount(), 0);
    EXPECT_EQ(placedDump(w), before);
}

TEST_F(SystemLayoutTest, LastSystemWithMuchRoomGetsEmptyMeasuresUntilTheLimit)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    addMeasure(b, 0, 70);
    fillOtherVoices(b, 1, 1);
    b.layout();
    KivMainWindow *w = b.window();
    KivSystem *a = b.system();
    std::string before = placedDump(w);

    KivCommandList *list = new KivCommandList(w);
    LayoutDriverResult r = LayoutDriver::layoutSystems(w, list);
    EXPECT_TRUE(r.settled);
    EXPECT_GT(a->m_measure_count, 3);
    EXPECT_GE(a->m_extra_space, 0.44);
    EXPECT_LE(a->m_extra_space, 2.2);
    // One more empty measure would not leave the limit.
    for (int v = 0; v < VOICE_COUNT; v++)
        EXPECT_EQ(a->getStaff(0)->m_voices[v]->getElementCount(), (v == 0 ? 4 : 1) + a->m_measure_count - 1);
    w->m_command_history->addCommandList(list);
    std::string after = placedDump(w);

    w->m_command_history->undo();
    EXPECT_EQ(placedDump(w), before);
    w->m_command_history->redo();
    EXPECT_EQ(placedDump(w), after);
}

TEST_F(SystemLayoutTest, AnEmptyLastSystemGetsEmptyMeasuresUntilTheLimit)
{
    ScoreBuilder b(2);
    KivMainWindow *w = b.window();
    KivSystem *a = b.system();
    b.layout();
    KivCommandList *list = new KivCommandList(w);
    EXPECT_TRUE(LayoutDriver::layoutSystems(w, list).settled);
    w->m_command_history->addCommandList(list);
    EXPECT_GT(a->m_measure_count, 3);
    EXPECT_GE(a->m_extra_space, 0.44);
    EXPECT_LE(a->m_extra_space, 2.2);
    for (int s = 0; s < 2; s++)
        EXPECT_EQ(a->getStaff(s)->m_voices[0]->getElementCount(), a->m_measure_count);
}

TEST_F(SystemLayoutTest, TheLongestStaffGivesTheMeasureCount)
{
    // The upper staff holds three measures, the lower one: whichever staff comes last.
    for (int longer : {0, 1}) {
        SCOPED_TRACE(longer);
        ScoreBuilder b(2);
        for (int s = 0; s < 2; s++) {
            b.voice(s, 0);
            for (int m = 0; m < (s == longer ? 3 : 1); m++) addMeasure(b, 0, 60 + m);
        }
        b.layout();
        KivSystem *a = b.system();
        a->computeExtraSpace(true);
        EXPECT_EQ(a->m_measure_count, 3);
        EXPECT_EQ(a->m_extra_measures, 0);
    }
}

// ---- Ending ----

TEST_F(SystemLayoutTest, PassesEndOnAdversarialMeasureWidths)
{
    // Widths from a whole note to sixteen sixteenths in random order, narrow and wide systems;
    // some systems start nearly empty, some far too full.
    for (unsigned seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        ScoreBuilder b(1);
        int systems = 1 + (int)(random() % 5);
        int total = 0;
        for (int s = 0; s < systems; s++) {
            if (s > 0) b.addSystem();
            int measures = 1 + (int)(random() % 25);
            b.voice(0, 0);
            for (int m = 0; m < measures; m++) addMeasure(b, (int)(random() % 5), 40 + (total + m) % 60);
            fillOtherVoices(b, 1, measures);
            total += measures;
            double width = 4.0 + (double)(random() % 200) / 10.0;
            b.system()->setWidth(width);
        }
        b.layout();
        KivMainWindow *w = b.window();
        std::vector<KivChordOrRest *> music = musicWithoutTrailingRests(w);

        KivCommandList *list = new KivCommandList(w);
        LayoutDriverResult r = LayoutDriver::layoutSystems(w, list, 400);
        w->m_command_history->addCommandList(list);
        EXPECT_TRUE(r.settled) << r.sweeps << " sweeps";
        EXPECT_LT(r.sweeps, 400);
        EXPECT_EQ(musicWithoutTrailingRests(w), music);

        std::string placed = placedDump(w);
        KivCommandList *again = new KivCommandList(w);
        EXPECT_TRUE(LayoutDriver::layoutSystems(w, again, 400).settled);
        EXPECT_EQ(again->getNumberOfCommands(), 0);
        w->m_command_history->addCommandList(again);
    }
}

// ---- Undo and redo ----

TEST_F(SystemLayoutTest, UndoOfALayoutStepRestoresTheExactArrangementAndRedoRepeatsIt)
{
    ScoreBuilder b(2);
    // A nearly empty system before an ordinary one, then one far too full before a nearly
    // empty and an ordinary one: moves both ways.
    const int counts[5] = {1, 6, 30, 1, 6};
    int pitch = 40;
    for (int s = 0; s < 5; s++) {
        if (s > 0) b.addSystem();
        for (int t = 0; t < 2; t++) {
            b.voice(t, 0);
            for (int m = 0; m < counts[s]; m++) addMeasure(b, (pitch + m) % 5 == 3 ? 4 : (pitch + m) % 5, pitch + m);
        }
        fillOtherVoices(b, 2, counts[s]);
        pitch += counts[s];
        if (s == 2) {
            // Clef and key changes inside measures and at bar lines travel with their measures.
            b.clefChange(1, 7 * MEASURE_4_4 + NOTE_4, BASS_CLEF);
            b.clefChange(1, 20 * MEASURE_4_4, TREBLE_CLEF);
            b.keyChange(0, 12 * MEASURE_4_4, 3);
            b.keyChange(0, 27 * MEASURE_4_4, -2);
        } else if (s == 4) {
            b.keyChange(1, 2 * MEASURE_4_4, 1);
        }
    }
    b.layout();
    KivMainWindow *w = b.window();
    // Clefs and keys carried into the system starts, as after reading a score.
    w->computeSystemIndent();
    std::string before = placedDump(w);

    KivCommandList *list = new KivCommandList(w);
    ASSERT_TRUE(LayoutDriver::layoutSystems(w, list).settled);
    int forward = 0, backward = 0;
    for (GList *l = list->m_commands; l; l = l->next) {
        if (dynamic_cast<KivMoveChordsAndRestsCommand *>((KivCommand *)l->data)) forward++;
        if (dynamic_cast<KivMoveChordsAndRestsReverseCommand *>((KivCommand *)l->data)) backward++;
    }
    EXPECT_GT(forward, 3);
    EXPECT_GT(backward, 0);
    w->m_command_history->addCommandList(list);
    std::string after = placedDump(w);
    ASSERT_NE(after, before);

    w->m_command_history->undo();
    EXPECT_EQ(placedDump(w), before);
    w->m_command_history->redo();
    EXPECT_EQ(placedDump(w), after);
    w->m_command_history->undo();
    EXPECT_EQ(placedDump(w), before);
}

TEST_F(SystemLayoutTest, MusicPastTheFullRowOfRecordsIsPushedOnInOrder)
{
    ScoreBuilder b(1);
    const int measures = 200;
    b.voice(0, 0);
    for (int m = 0; m < measures; m++) addMeasure(b, 1, 40 + m % 40);
    fillOtherVoices(b, 1, measures);
    b.layout();
    KivMainWindow *w = b.window();
    KivSystem *a = b.system();
    EXPECT_EQ(a->m_measure_count, KivSystem::MAX_MEASURE_COUNT);
    a->setWidth(2000.0);   // room for far more measures than the row holds
    std::vector<KivChordOrRest *> music = musicInOrder(w);
    std::string before = placedDump(w);

    KivCommandList *list = new KivCommandList(w);
    ASSERT_TRUE(LayoutDriver::layoutSystems(w, list).settled);
    w->m_command_history->addCommandList(list);
    EXPECT_EQ(musicWithoutTrailingRests(w), music);
    std::vector<KivSystem *> systems = allSystems(w);
    ASSERT_GE(systems.size(), 2u);
    EXPECT_EQ(a->m_measure_count, KivSystem::MAX_MEASURE_COUNT);
    for (KivSystem *s : systems) {
        EXPECT_LE(s->m_measure_count, KivSystem::MAX_MEASURE_COUNT);
        // Every voice ends with the system's last measure: nothing is left past the records.
        KivChordOrRest *last = lastElement(s);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->m_midi_time + last->getDuration(-1), s->getSystemEndTime());
    }
    w->m_command_history->undo();
    EXPECT_EQ(placedDump(w), before);
}

TEST_F(SystemLayoutTest, MeasuresLongerThan32BitsOfTicksMoveWithTheirStaffElements)
{
    // 127/1: a measure lasts 127 x 46126080 ticks, more than 2^32.
    ScoreBuilder b(1, 127, 1);
    KivMainWindow *w = b.window();
    const unsigned long long d = w->getMeasureDuration(1);
    ASSERT_GT(d, 0xffffffffull);
    b.voice(0, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    KivSystem *a = b.system();
    b.clefChange(0, 3 * d + NOTE_4, BASS_CLEF);
    b.addSystem();
    b.voice(0, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    b.keyChange(0, d, 3);
    KivSystem *next = b.system();
    b.layout();
    ASSERT_EQ(a->m_measure_count, 4);
    // Clefs and keys carried into the system starts, as after reading a score.
    w->computeSystemIndent();
    w->computePitches();
    setExtraSpace(a, 0.3);
    std::string before = placedDump(w);
    setExtraSpace(a, 0.3);

    KivCommandList *list = new KivCommandList(w);
    a->reposit(1, list, nullptr);
    w->m_command_history->addCommandList(list);
    ASSERT_EQ(list->getNumberOfCommands(), 1);
    GList *elements = next->getStaff(0)->m_staff_elements;
    ASSERT_EQ(g_list_length(elements), 2u);
    EXPECT_EQ(((KivChordOrRest *)elements->data)->m_midi_time, (unsigned long long)NOTE_4);
    EXPECT_EQ(((KivChordOrRest *)elements->next->data)->m_midi_time, 2 * d);
    EXPECT_EQ(a->getStaff(0)->m_staff_elements, nullptr);

    w->m_command_history->undo();
    EXPECT_EQ(placedDump(w), before);
    EXPECT_EQ(((KivChordOrRest *)a->getStaff(0)->m_staff_elements->data)->m_midi_time, 3 * d + NOTE_4);
}

// ---- Start x ----

TEST_F(SystemLayoutTest, SystemStartsFollowIndentsKeysAndTimeSignatureOnlyMeasures)
{
    ScoreBuilder b(2);
    auto twoMeasures = [&b] {
        for (int t = 0; t < 2; t++) b.voice(t, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    };
    twoMeasures();
    b.keyChange(1, MEASURE_4_4, 3);   // three sharps from the second measure on
    KivSystem *s0 = b.system();
    KivSystem *s1 = b.addSystem();
    twoMeasures();
    b.addPage();
    KivSystem *s2 = b.addSystem();
    twoMeasures();
    b.layout();
    KivMainWindow *w = b.window();
    ASSERT_EQ(s2->getNumberOfFirstMeasure(), 5);
    SpecialMeasure *timesig = new SpecialMeasure;
    timesig->m_type = TIMSIG;
    timesig->m_measure_number = 3;
    w->m_special_measures = g_list_append(w->m_special_measures, timesig);
    w->m_name_indents.m_first_system_indent = 0.5;
    w->m_name_indents.m_other_systems_indent = 0.25;

    int state[2 * 3] = {};
    ((KivPage *)w->m_pages->data)->computeSystemIndent(state, true);
    ((KivPage *)w->m_pages->next->data)->computeSystemIndent(state, false);
    // First system: key room of no key with the first-system addition, plus the first indent.
    EXPECT_NEAR(s0->m_system_start, 1.0 + 0.37 + 0.5, 1e-9);
    // Later systems start after three sharps carried from the first system.
    EXPECT_NEAR(s1->m_system_start, 3 * 0.1914 + 1.0 + 0.25, 1e-9);
    EXPECT_NEAR(s2->m_system_start, 3 * 0.1914 + 1.0 + 0.25, 1e-9);
    EXPECT_EQ(s2->getStaff(1)->m_keysig, 3);
    EXPECT_EQ(s2->getStaff(0)->m_keysig, 0);

    // Without keys, a time-signature-only first measure adds its room to the plain start.
    KivChordOrRest *key = (KivChordOrRest *)s0->getStaff(1)->m_staff_elements->data;
    key->m_length = 0;
    int fresh[2 * 3] = {};
    ((KivPage *)w->m_pages->data)->computeSystemIndent(fresh, true);
    EXPECT_NEAR(s1->m_system_start, 0.9 + 0.1914 + 0.25, 1e-9);
}

// Clef, octave and key carried into every staff of every system, and every system's start x.
std::string startsOf(KivMainWindow *w)
{
    std::string out;
    char line[160];
    for (KivSystem *s : allSystems(w)) {
        snprintf(line, sizeof line, "start=%.6f", s->m_system_start);
        out += line;
        for (GList *l = s->m_staffs; l; l = l->next) {
            KivStaff *st = (KivStaff *)l->data;
            snprintf(line, sizeof line, " [%d %d %d]", st->m_clef_type, st->m_clef_octave_shift, st->m_keysig);
            out += line;
        }
        out += "\n";
    }
    return out;
}

TEST_F(SystemLayoutTest, MovedClefsAndKeysReachEveryLaterSystemStart)
{
    // One long system: the layout pushes its measures, with their clef and key changes, on
    // through many systems; each move updates the starts from its systems on only.
    ScoreBuilder b(2);
    for (int t = 0; t < 2; t++) {
        b.voice(t, 0);
        for (int m = 0; m < 40; m++) addMeasure(b, m % 5 == 2 ? 4 : 0, 60 + m % 7);
    }
    fillOtherVoices(b, 2, 40);
    const int keys[][3] = {{0, 3, 2}, {1, 7, -4}, {0, 12, 0}, {0, 21, -1}, {1, 30, 5}};
    for (const auto &k : keys) b.keyChange(k[0], (unsigned long long)k[1] * MEASURE_4_4, k[2]);
    b.clefChange(1, 9 * MEASURE_4_4, TENOR_CLEF);
    b.clefChange(0, 26 * MEASURE_4_4, BASS_CLEF);
    b.layout();
    KivMainWindow *w = b.window();
    w->computeSystemIndent();

    KivCommandList *list = new KivCommandList(w);
    LayoutDriver::layout(w, list);
    w->m_command_history->addCommandList(list);
    ASSERT_GT(allSystems(w).size(), 5u);
    std::string incremental = startsOf(w);
    w->computeSystemIndent();
    EXPECT_EQ(incremental, startsOf(w));
    KivSystem *last = allSystems(w).back();
    EXPECT_EQ(last->getStaff(0)->m_clef_type, BASS_CLEF);
    EXPECT_EQ(last->getStaff(1)->m_clef_type, TENOR_CLEF);
    EXPECT_EQ(last->getStaff(1)->m_keysig, 5) << incremental;

    w->m_command_history->undo();
    incremental = startsOf(w);
    w->computeSystemIndent();
    EXPECT_EQ(incremental, startsOf(w));
    EXPECT_EQ(allSystems(w).size(), 1u);
}

TEST_F(SystemLayoutTest, PushedMeasuresAreSpacedAsPlacingAgainWouldSpaceThem)
{
    // Measures of equal width in one system, pushed on system by system; the systems that gave
    // a measure away must look exactly as a fresh placing of the final arrangement.
    ScoreBuilder b(2);
    for (int t = 0; t < 2; t++) {
        b.voice(t, 0);
        for (int m = 0; m < 48; m++) addMeasure(b, t ? 4 : 0, m % 2 ? 60 : 62);
    }
    fillOtherVoices(b, 2, 48);
    b.layout();
    KivMainWindow *w = b.window();
    w->computeSystemIndent();
    ScoreDumpOptions geometry;
    geometry.geometry = true;
    KivCommandList *list = new KivCommandList(w);
    LayoutDriver::layout(w, list);
    w->m_command_history->addCommandList(list);
    ASSERT_GT(allSystems(w).size(), 4u);
    // The score as laid out must look as placing everything again makes it; placing alone leaves
    // the systems to be laid out, and a layout with a step settles them again without moving
    // anything.
    auto expectAsPlacedAgain = [&]() {
        std::string laidOut = ScoreDump::dump(w, geometry);
        w->setSystemsUnpositioned();
        w->reposit(nullptr, nullptr, nullptr, false);
        EXPECT_EQ(laidOut, ScoreDump::dump(w, geometry));
        KivCommandList *settle = new KivCommandList(w);
        w->reposit(settle, nullptr, nullptr, false);
        EXPECT_EQ(settle->getNumberOfCommands(), 0);
        delete settle;
    };
    // The first measure gets wider or narrower by steps; answers the commands of the layout.
    KivSystem *first = allSystems(w).front();
    auto spreadFirstMeasure = [&](int steps) {
        KivCommandList *edit = new KivCommandList(w, first);
        KivCommand *spread = new KivChangeMeasureSpreadCommand(&first->m_measures[0], steps);
        spread->execute(false);
        edit->addCommand(spread);
        w->reposit(edit, first->m_page, first, false);
        w->m_command_history->addCommandList(edit);
        return edit->getNumberOfCommands();
    };
    expectAsPlacedAgain();
    // Wider: a measure is pushed through every later system.
    EXPECT_GT(spreadFirstMeasure(10), 2);
    expectAsPlacedAgain();
    // Narrow again: every later system pulls a measure back from the next one.
    EXPECT_GT(spreadFirstMeasure(-10), 2);
    expectAsPlacedAgain();
}

// ---- Spreading the room of a measure ----

TEST_F(SystemLayoutTest, AccidentalsWiderThanTheirDistanceShiftLaterColumnsWhenSpread)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    b.chordOnLines({{2, 0u}}, NOTE_4);
    b.chordOnLines({{3, STAT_SHARP}, {5, STAT_FLAT}, {7, STAT_SHARP}}, NOTE_4);
    b.chordOnLines({{4, 0u}}, NOTE_4).chordOnLines({{5, 0u}}, NOTE_4);
    b.layout();
    KivMeasure &m = b.system()->m_measures[0];
    int columns = 0;
    double overflow = 0.0;
    bool noColumn = true;
    double end = m.placeElements(1.0, &columns, &overflow, &noColumn);
    KivPositionArray &array = m.m_position_array;
    ASSERT_EQ(columns, 4);
    EXPECT_FALSE(noColumn);

    // The overflow is what the accidentals need beyond the room between the columns.
    double expected = 0.0, previousRight = 0.0;
    for (unsigned int i = 0; i < 4; i++) {
        KivPositionArrayColumn *c = array.getColumn(i);
        double room = c->m_offset - previousRight;
        if (c->m_accidental_width > room) expected += c->m_accidental_width - room;
        previousRight = c->m_right_extent;
    }
    EXPECT_GT(array.getColumn(1)->m_accidental_width, 0.0);
    EXPECT_NEAR(overflow, expected, 1e-12);
    EXPECT_GT(end, 1.0);

    // Spreading: every column moves by one more share, and a column whose accidentals
    // lack 0.2 of room moves (with all later ones) 0.2 further.
    KivPositionArrayColumn *second = array.getColumn(1);
    second->m_accidental_width = second->m_offset - array.getColumn(0)->m_right_extent + 0.2;
    for (unsigned int i = 0; i < 4; i++) {
        if (i != 1) array.getColumn(i)->m_accidental_width = 0.0;
    }
    double x[4];
    for (unsigned int i = 0; i < 4; i++) x[i] = array.getColumn(i)->getElement(0)->m_xpos;
    double shift = array.spread(0.1, 0.0);
    const double moved[4] = {0.1, 0.4, 0.5, 0.6};
    for (unsigned int i = 0; i < 4; i++)
        EXPECT_NEAR(array.getColumn(i)->getElement(0)->m_xpos, x[i] + moved[i], 1e-12) << i;
    EXPECT_NEAR(shift, 0.6, 1e-12);
}

// ---- The clipboard and the staff's range moves ----

TEST_F(SystemLayoutTest, RangeCopyTakesStaffElementsAfterItsStartUpToItsEnd)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    for (int m = 0; m < 3; m++) addMeasure(b, 0, 70 + m);
    b.clefChange(0, 1000, BASS_CLEF).clefChange(0, 1500, TREBLE_CLEF).clefChange(0, 2000, ALTO_CLEF);
    b.clefChange(0, 2001, TREBLE_CLEF);
    b.layout();
    KivStaff *staff = b.staff(0);
    KivClipBoard clipboard;
    staff->copyElementsToClipboard(&clipboard, 1000, 2000);
    ASSERT_EQ(clipboard.getGroupCount(), 1 + VOICE_COUNT);
    KivClipBoardElement *group = (KivClipBoardElement *)clipboard.m_elements->data;
    EXPECT_EQ(group->from_staff, staff);
    EXPECT_EQ(group->from_voice, nullptr);
    ASSERT_EQ(g_list_length(group->elements), 2u);
    EXPECT_EQ(((KivChordOrRest *)group->elements->data)->m_midi_time, 1500u);
    EXPECT_EQ(((KivChordOrRest *)group->elements->next->data)->m_midi_time, 2000u);
    // Voice groups follow in voice order; a voice takes [from, to).
    for (int v = 0; v < VOICE_COUNT; v++) {
        KivClipBoardElement *g = (KivClipBoardElement *)g_list_nth_data(clipboard.m_elements, (guint)(1 + v));
        EXPECT_EQ(g->from_voice, staff->m_voices[v]);
    }

    KivClipBoard measure2;
    staff->copyElementsToClipboard(&measure2, MEASURE_4_4, 2 * MEASURE_4_4);
    KivClipBoardElement *v0 = (KivClipBoardElement *)g_list_nth_data(measure2.m_elements, 1);
    ASSERT_EQ(g_list_length(v0->elements), 4u);
    EXPECT_EQ(((KivChordOrRest *)v0->elements->data)->m_midi_time, MEASURE_4_4);
    EXPECT_FALSE(measure2.onlyWholeRests());
    KivClipBoard empty;
    EXPECT_TRUE(empty.onlyWholeRests());
}

TEST_F(SystemLayoutTest, OnlyPlainWholeRestsCountAsAnEmptyMeasure)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE);
    KivChordOrRest *rest = b.last();
    b.rest(NOTE_2).rest(NOTE_2);
    b.layout();
    KivStaff *staff = b.staff(0);
    KivClipBoard wholeRests;
    staff->copyElementsToClipboard(&wholeRests, 0, MEASURE_4_4);
    EXPECT_TRUE(wholeRests.onlyWholeRests());
    KivClipBoard halfRests;
    staff->copyElementsToClipboard(&halfRests, MEASURE_4_4, 2 * MEASURE_4_4);
    EXPECT_FALSE(halfRests.onlyWholeRests());

    // A text or sign anchored to the rest is content: the measure must not be dropped.
    int marker = 0;
    rest->m_free_placeables = g_list_append(nullptr, &marker);
    EXPECT_FALSE(wholeRests.onlyWholeRests());
    g_list_free(rest->m_free_placeables);
    rest->m_free_placeables = nullptr;

    b.clefChange(0, NOTE_2, BASS_CLEF);
    KivClipBoard withClef;
    staff->copyElementsToClipboard(&withClef, 0, MEASURE_4_4);
    EXPECT_FALSE(withClef.onlyWholeRests());
}

TEST_F(SystemLayoutTest, ForwardMoveMakesStaffElementTimesRelativeAndUndoRestoresThem)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    KivChordOrRest *third = nullptr;
    for (int m = 0; m < 3; m++) third = addMeasure(b, 0, 70 + m);
    fillOtherVoices(b, 1, 3);
    KivSystem *a = b.system();
    b.clefChange(0, 2 * MEASURE_4_4 + NOTE_4, BASS_CLEF);
    b.addSystem();
    b.voice(0, 0);
    for (int m = 0; m < 2; m++) addMeasure(b, 0, 80 + m);
    fillOtherVoices(b, 1, 2);
    b.keyChange(0, MEASURE_4_4, 2);
    KivSystem *next = b.system();
    b.layout();
    KivMainWindow *w = b.window();
    w->computeSystemIndent();
    w->computePitches();
    std::string before = ScoreDump::dump(w);

    KivClipBoard *clipboard = new KivClipBoard;
    clipboard->m_start_time = 2 * MEASURE_4_4;
    clipboard->m_duration = MEASURE_4_4;
    a->getStaff(0)->copyElementsToClipboard(clipboard, 2 * MEASURE_4_4, 3 * MEASURE_4_4);
    next->collectDestinationVoices(clipboard);
    KivMoveChordsAndRestsCommand command(clipboard);
    command.execute(false);

    GList *staffElements = next->getStaff(0)->m_staff_elements;
    ASSERT_EQ(g_list_length(staffElements), 2u);
    EXPECT_EQ(((KivChordOrRest *)staffElements->data)->m_type, TYPE_CLEF);
    EXPECT_EQ(((KivChordOrRest *)staffElements->data)->m_midi_time, (unsigned long long)NOTE_4);
    EXPECT_EQ(((KivChordOrRest *)staffElements->next->data)->m_midi_time, 2 * MEASURE_4_4);
    EXPECT_EQ(a->getStaff(0)->m_staff_elements, nullptr);
    EXPECT_EQ(next->getStaff(0)->m_voices[0]->getElementCount(), 12);
    EXPECT_EQ(firstElement(next), third);

    command.unexecute(false);
    b.layout();
    EXPECT_EQ(ScoreDump::dump(w), before);

    // A reverse move of the next system's first measure and its undo.
    KivClipBoard *back = new KivClipBoard;
    ASSERT_TRUE(next->copyFirstMeasureToClipboard(back, MEASURE_4_4, a->getSystemEndTime()));
    a->collectDestinationVoices(back);
    KivMoveChordsAndRestsReverseCommand reverse(back);
    reverse.execute(false);
    EXPECT_EQ(a->getStaff(0)->m_voices[0]->getElementCount(), 16);
    // The key change that opened the next system's second measure now closes this system (as
    // a courtesy key), at the end of the pulled measure.
    EXPECT_EQ(next->getStaff(0)->m_staff_elements, nullptr);
    ASSERT_EQ(g_list_length(a->getStaff(0)->m_staff_elements), 2u);
    GList *moved = g_list_last(a->getStaff(0)->m_staff_elements);
    EXPECT_EQ(((KivChordOrRest *)moved->data)->m_type, TYPE_KEYSIG);
    EXPECT_EQ(((KivChordOrRest *)moved->data)->m_midi_time, 4 * MEASURE_4_4);
    reverse.unexecute(false);
    b.layout();
    EXPECT_EQ(ScoreDump::dump(w), before);
}

TEST_F(SystemLayoutTest, BindingAbortsOnMismatchedGroups)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScoreBuilder b(1);
    b.voice(0, 0);
    addMeasure(b, 0, 70);
    b.layout();
    KivStaff *staff = b.staff(0);
    KivClipBoard none;
    none.startBinding();
    EXPECT_EXIT(abortsToStderr([&] { staff->collectDestinationVoices(&none); }), ::testing::ExitedWithCode(10), "KivStaff::collectDestinationVoices\\(1\\)");
    KivClipBoard voicesOnly;
    staff->m_voices[0]->copyElementsToClipboard(&voicesOnly, 0, MEASURE_4_4);
    voicesOnly.startBinding();
    EXPECT_EXIT(abortsToStderr([&] { staff->collectDestinationVoices(&voicesOnly); }), ::testing::ExitedWithCode(10), "KivStaff::collectDestinationVoices\\(2\\)");
    KivClipBoard staffOnly;
    KivClipBoardElement *group = new KivClipBoardElement;
    group->from_staff = staff;
    staffOnly.addGroup(group);
    staffOnly.startBinding();
    EXPECT_EXIT(abortsToStderr([&] { staff->collectDestinationVoices(&staffOnly); }), ::testing::ExitedWithCode(10), "KivVoice::collectDestinationVoices\\(1\\)");
    KivChordOrRest stray(staff->m_voices[0], TYPE_CLEF, (uint32_t)BASS_CLEF, 0, 10, 0);
    GList *strayList = g_list_append(nullptr, &stray);
    EXPECT_EXIT(abortsToStderr([&] { staff->deleteStaffElements(false, strayList, 0, 0); }), ::testing::ExitedWithCode(10), "KivStaff::deleteStaffElements");
    g_list_free(strayList);
    stray.m_voice = nullptr;
}

// ---- Staff operations ----

TEST_F(SystemLayoutTest, ShiftOfNoteLinesStopsOnlyAtALaterClef)
{
    struct Case {
        unsigned long long clefAt;   // 0: none
        unsigned long long start;
        bool goesOn;
    };
    const Case cases[] = {{0, 0, true}, {MEASURE_4_4, 0, false}, {MEASURE_4_4, MEASURE_4_4, true}, {MEASURE_4_4, MEASURE_4_4 + 1, true}};
    for (const Case &c : cases) {
        ScoreBuilder b(1);
        b.voice(0, 0);
        addMeasure(b, 0, 70);
        addMeasure(b, 0, 71);
        if (c.clefAt) b.clefChange(0, c.clefAt, BASS_CLEF);
        b.layout();
        EXPECT_EQ(b.staff(0)->shiftNotes(c.start, 2), c.goesOn) << c.clefAt << " " << c.start;
    }
}

TEST_F(SystemLayoutTest, EmptyVoicesMoveToTheEnd)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    b.voice(0, 1);
    addMeasure(b, 0, 70);
    addMeasure(b, 1, 71);
    b.voice(0, 2).rest(NOTE_2).rest(NOTE_2).rest(WHOLE_NOTE);
    b.voice(0, 3);
    addMeasure(b, 1, 80);
    addMeasure(b, 0, 81);
    b.layout();
    KivStaff *staff = b.staff(0);
    KivVoice *music1 = staff->m_voices[1], *music3 = staff->m_voices[3];
    staff->moveEmptyVoicesToEnd();
    EXPECT_EQ(staff->m_voices[0], music1);
    EXPECT_EQ(staff->m_voices[1], music3);
    for (int v = 0; v < VOICE_COUNT; v++) EXPECT_EQ(staff->m_voices[v]->m_voice_nr, v);
    for (int v = 2; v < VOICE_COUNT; v++) {
        KivVoice *voice = staff->m_voices[v];
        ASSERT_EQ(voice->getElementCount(), 2);
        for (GList *l = voice->m_chord_or_rests; l; l = l->next) {
            KivChordOrRest *e = (KivChordOrRest *)l->data;
            EXPECT_TRUE(e->isRest() && e->m_length == WHOLE_NOTE);
            EXPECT_TRUE(e->m_auto_hidden) << "the filler rests of voice " << v + 1;
        }
    }
}

} // namespace
