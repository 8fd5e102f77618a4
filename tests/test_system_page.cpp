// Systems and pages: the row of measure records and its bounds, staff-list
// changes, navigation between systems across page borders, excerpt clones,
// and the importer part records that systems take measures from.

#include <gtest/gtest.h>

#include "commands/KivCommandList.h"
#include "importers/KivImporter.h"
#include "resources/KivDialogRunner.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"

namespace {

// Aborts in death tests must not wait for a click.
void quietDialogs()
{
    // Static, because setResponder is given the address of this object, which must stay valid
    // after the function has returned.
    static KivScriptedResponder responder;
    KivDialogRunner::setResponder(&responder);
}

// n measures of quarters, rests and an eighth triplet per measure in voice 0 of every staff.
void fillMeasures(ScoreBuilder &b, int staffCount, int measures)
{
    // One pass of the inner loop fills one 4/4 measure: quarter chord, quarter rest, quarter
    // chord, and three triplet eighths that together last a quarter. That makes six elements per
    // measure, a number the cap test relies on when it counts 200 * 6.
    for (int s = 0; s < staffCount; s++) {
        b.voice(s, 0);
        for (int m = 0; m < measures; m++) {
            b.chord({60, 64, 67}, NOTE_4).rest(NOTE_4).chord({62}, NOTE_4);
            b.beginTuplet(3).chord({64}, NOTE_8).chord({65}, NOTE_8).rest(NOTE_8).endTuplet();
        }
    }
}

// Sets the scripted responder before each test, so that a message raised by a test body does not
// wait for input.
class SystemPageTest : public ::testing::Test {
protected:
    void SetUp() override { quietDialogs(); }
};

// ---- Construction and the measure records ----

TEST_F(SystemPageTest, NewSystemHasAFullRowOfMeasureRecordsPointingBack)
{
    // With false as the last argument the builder starts without a page, so the test can add pages
    // and systems itself.
    ScoreBuilder b(1, 4, 4, false);
    KivPage *first = b.addPage();
    KivSystem *onFirstPage = new KivSystem(first, 1.5, 22.2, 0, 7, false);
    KivSystem *second = new KivSystem(first, 5.0, 22.2, 1, 7, false);
    first->m_systems = g_list_append(first->m_systems, onFirstPage);
    first->m_systems = g_list_append(first->m_systems, second);

    for (KivSystem *s : {onFirstPage, second}) {
        EXPECT_EQ(0, s->m_measure_count);
        EXPECT_EQ(0, s->getStaffCount());
        // The whole row is checked although the count is still 0: a record must already know its
        // system when it comes into use later.
        for (int i = 0; i < KivSystem::MEASURE_RECORDS; i++) {
            // ASSERT rather than EXPECT, so a wrong back pointer stops the test at the first bad
            // record instead of being reported for the whole row.
            ASSERT_EQ(s, s->m_measures[i].m_system) << "record " << i;
            EXPECT_EQ(1, s->m_measures[i].m_measure_number);
            EXPECT_DOUBLE_EQ(1.0, s->m_measures[i].m_spread);
        }
    }
    // Only the score's first system makes room for the first-system indent.
    EXPECT_DOUBLE_EQ(0.9 + 0.37, onFirstPage->m_system_start);
    // System number 1 on the same page starts at 0.9, while number 0 starts at 0.9 + 0.37 = 1.27.
    EXPECT_DOUBLE_EQ(0.9, second->m_system_start);
    EXPECT_TRUE(onFirstPage->isFirstSystemOfScore());
    EXPECT_FALSE(second->isFirstSystemOfScore());
}

TEST_F(SystemPageTest, NewSystemWithStaffsIsFilledWithWholeRests)
{
    ScoreBuilder b(3, 3, 4, false);
    // The last argument true lets the page make its first system by itself, with the three staves
    // of the score. The page is then appended to the window's list by hand, because it was not
    // made through the builder.
    KivPage *page = new KivPage(b.window(), ScoreBuilder::PAGE_WIDTH, ScoreBuilder::PAGE_HEIGHT, 0, 1, true);
    b.window()->m_pages = g_list_append(b.window()->m_pages, page);

    ASSERT_EQ(1, page->getSystemCount());
    KivSystem *sys = page->getFirstSystem();
    ASSERT_EQ(3, sys->getStaffCount());
    EXPECT_DOUBLE_EQ(page->m_width - 2.6, sys->m_system_width);
    for (int n = 0; n < 3; n++) {
        KivStaff *st = sys->getStaff(n);
        EXPECT_EQ(n, st->m_staff_number);
        // Every voice must hold rests, not just voice 0. The rests of the other voices are marked
        // as automatically hidden, so that one rest per measure is seen on a staff.
        for (int v = 0; v < VOICE_COUNT; v++) {
            KivVoice *voice = st->m_voices[v];
            ASSERT_NE(nullptr, voice->m_chord_or_rests);
            for (GList *l = voice->m_chord_or_rests; l; l = l->next) {
                KivChordOrRest *e = (KivChordOrRest *)l->data;
                EXPECT_EQ(TYPE_REST, e->m_type);
                EXPECT_EQ(WHOLE_NOTE, e->m_length);
                EXPECT_EQ(v != 0, e->m_auto_hidden) << "voice " << v;
            }
        }
    }
    // The page placed the system below its top offset and the staves 2 apart
    // (nothing above or below them yet).
    EXPECT_DOUBLE_EQ(1.1 + 1.5, sys->m_ypos);
    for (int n = 0; n < 3; n++) EXPECT_DOUBLE_EQ(2.0 * n, sys->getStaff(n)->m_ypos);
    // Three staves 2.0 apart take 6.0 below the system's position of 2.6. With the 0.08 added, the
    // used part ends at 8.68, and the rest of the page height is free.
    EXPECT_DOUBLE_EQ(page->m_height - (sys->m_ypos + 6.0 + 0.08), page->m_free_space);
    EXPECT_GE(sys->m_measure_count, 1);
    EXPECT_LE(sys->m_measure_count, KivSystem::MAX_MEASURE_COUNT);
    // Each measure of 3/4 in use lasts three quarters.
    EXPECT_EQ(3ull * NOTE_4, sys->m_measures[0].m_midi_end - sys->m_measures[0].m_midi_start);
}

TEST_F(SystemPageTest, MeasureTimesNumbersAndLookups)
{
    ScoreBuilder b(1, 3, 4);
    // With 0 measures this writes no music; the chords of this test come from the loop below.
    fillMeasures(b, 1, 0);
    b.voice(0, 0);
    // The third argument is the number of dots: a half plus one dot is three quarters, which fills
    // a 3/4 measure.
    for (int i = 0; i < 4; i++) b.chord({60}, NOTE_2, 1); // dotted halves: one per 3/4 measure
    b.layout();
    KivSystem *sys = b.system();
    ASSERT_EQ(4, sys->m_measure_count);
    EXPECT_EQ(1, sys->getNumberOfFirstMeasure());
    EXPECT_EQ(4, sys->getNumberOfLastMeasure());
    EXPECT_EQ(4ull * 3 * NOTE_4, sys->getSystemEndTime());
    // Times in a system count from 0, so its end time and its duration are the same number.
    EXPECT_EQ(sys->getSystemEndTime(), sys->getSystemDuration());

    const unsigned long long m = 3ull * NOTE_4;
    // A measure includes its start and excludes its end: m - 1 still belongs to index 0, while m
    // belongs to index 1. The end of the last measure, 4 * m, therefore lies in no measure and
    // gives null, as does any later time in the table.
    struct { unsigned long long time; int index; } cases[] = {
        {0, 0}, {m - 1, 0}, {m, 1}, {3 * m - 1, 2}, {3 * m, 3}, {4 * m, -1}, {1000 * m, -1},
    };
    for (auto &c : cases) {
        KivMeasure *found = sys->getMeasure(c.time);
        if (c.index < 0) EXPECT_EQ(nullptr, found) << c.time;
        else EXPECT_EQ(&sys->m_measures[c.index], found) << c.time;
    }

    // Measure numbers start at 1, so measure 3 begins after two full measures, at 2 * m.
    unsigned long long t = 0;
    EXPECT_TRUE(sys->findTimeOfMeasure(3, &t));
    EXPECT_EQ(2 * m, t);
    EXPECT_FALSE(sys->findTimeOfMeasure(5, &t)); // the closing record is not in use

    // Elements land in the measure of their time.
    GList *l = b.staff(0)->m_voices[0]->m_chord_or_rests;
    // There is one chord per measure, so the position of an element in the voice is also the index
    // of its measure record.
    for (int i = 0; l; l = l->next, i++) EXPECT_EQ(&sys->m_measures[i], ((KivChordOrRest *)l->data)->m_measure);
}

TEST_F(SystemPageTest, RenumberingGivesTheClosingRecordTheNextSystemsNumber)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    b.layout();
    KivSystem *sys = b.system();
    ASSERT_EQ(3, sys->m_measure_count);
    // The counter is both input and output. Starting at 5, the three measures get 5, 6 and 7, the
    // closing record gets 8, and 8 is left in the counter as the first number of the system that
    // follows.
    int counter = 5;
    sys->renumberMeasures(&counter, nullptr, true);
    EXPECT_EQ(5, sys->m_measures[0].m_measure_number);
    EXPECT_EQ(7, sys->m_measures[2].m_measure_number);
    EXPECT_EQ(8, sys->m_measures[3].m_measure_number);
    // The text has to follow the number; a text left over from before the renumbering would show
    // here.
    EXPECT_STREQ("8", sys->m_measures[3].getMeasureNumberText());
    EXPECT_EQ(8, counter);

    sys->setMeasureSpread(1.5);
    // The spread goes to the whole row, including records beyond the three in use, and none of
    // them counts as having a spread of its own afterwards.
    for (int i = 0; i < KivSystem::MEASURE_RECORDS; i++) {
        EXPECT_DOUBLE_EQ(1.5, sys->m_measures[i].m_spread);
        EXPECT_FALSE(sys->m_measures[i].m_own_spread);
    }
}

// More music than the row of records holds: the count stops at the cap so
// that a courtesy measure and the closing record still fit; nothing is
// written past the array (the sanitizer build checks every access).
TEST_F(SystemPageTest, MeasureCountNeverLeavesRoomForLessThanCourtesyAndClosingRecord)
{
    ScoreBuilder b(2);
    // 200 measures are more than the cap of 157, so the layout has to stop counting before the
    // music ends.
    fillMeasures(b, 2, 200);
    b.layout();
    KivSystem *sys = b.system();
    EXPECT_EQ(KivSystem::MAX_MEASURE_COUNT, sys->m_measure_count);
    // With 157 measures, one extra measure and the closing record the sum is 159, still below the
    // 160 records. A second extra measure would break this bound.
    EXPECT_LT(sys->m_measure_count + sys->m_extra_measures + 1, KivSystem::MEASURE_RECORDS);
    // The surplus stays in the voice, for the layout to push to the next system.
    EXPECT_EQ(200 * 6, b.staff(0)->m_voices[0]->getElementCount());

    // Renumbering the full system touches the closing record, still inside the row.
    int counter = 1;
    sys->renumberMeasures(&counter, nullptr, true);
    // Counting from 1 over 157 measures leaves 158. The closing record sits at index 157, because
    // indexes start at 0, and carries that same number 158.
    EXPECT_EQ(KivSystem::MAX_MEASURE_COUNT + 1, counter);
    EXPECT_EQ(KivSystem::MAX_MEASURE_COUNT + 1, sys->m_measures[KivSystem::MAX_MEASURE_COUNT].m_measure_number);
}

TEST_F(SystemPageTest, ShortTimeSignatureOnAFullSystemStopsSplittingAtTheCap)
{
    ScoreBuilder b(1);
    // 150 measures stay below the cap of 157, so this layout keeps them all and the cap is first
    // reached by the change of time signature.
    fillMeasures(b, 1, 150);
    b.layout();
    KivSystem *sys = b.system();
    ASSERT_EQ(150, sys->m_measure_count);
    // 4/4 becomes 1/16: the same music would need 2400 measures.
    b.window()->m_numerator = 1;
    b.window()->m_denominator = 16;
    // The first measure gets this number, and the counter moves on by one for each measure kept,
    // so it ends at 158 when the cap of 157 is reached.
    int counter = 1;
    // With a list, as the window passes one: the splits stay inside this system.
    KivCommandList splits(b.window());
    sys->checkForElementsToSplit(&splits, &counter);
    EXPECT_EQ(KivSystem::MAX_MEASURE_COUNT, sys->m_measure_count);
    EXPECT_EQ(KivSystem::MAX_MEASURE_COUNT + 1, counter);
    // The end time is that of the kept measures, not of the music: 157 sixteenths are less than
    // ten of the 150 whole-note measures written above.
    EXPECT_EQ((unsigned long long)KivSystem::MAX_MEASURE_COUNT * NOTE_16, sys->getSystemEndTime());

    // An empty system keeps no measure.
    ScoreBuilder empty(1);
    counter = 1;
    // Null is passed for the command list here, as there is no element that could be split.
    empty.system()->checkForElementsToSplit(nullptr, &counter);
    EXPECT_EQ(0, empty.system()->m_measure_count);
    EXPECT_EQ(1, counter);
}

TEST_F(SystemPageTest, MeasureIndexesAndCountsAreClampedIntoTheRow)
{
    ScoreBuilder b(1);
    KivSystem *sys = b.system();
    // A count as a score file may give it (up to 159) is held at the cap.
    struct { int given, kept; } counts[] = {{-4, 0}, {0, 0}, {12, 12}, {157, 157}, {158, 157}, {159, 157}, {1000, 157}};
    for (auto &c : counts) {
        // Negative counts become 0 and counts above 157 become 157. The values 157 and 158 test
        // both sides of the upper limit.
        sys->setMeasureCount(c.given);
        EXPECT_EQ(c.kept, sys->m_measure_count) << c.given;
    }
    // An index below the row gives the first record and one beyond it the last, so the caller gets
    // a usable record in either case and needs no null check.
    EXPECT_EQ(&sys->m_measures[0], sys->getMeasureRecord(-1));
    EXPECT_EQ(&sys->m_measures[159], sys->getMeasureRecord(160));
    EXPECT_EQ(&sys->m_measures[159], sys->getMeasureRecord(100000));
    EXPECT_EQ(&sys->m_measures[42], sys->getMeasureRecord(42));
}

// ---- Staff list ----

TEST_F(SystemPageTest, DeleteAndRestoreStaffGivesBackOrderAndNumbers)
{
    ScoreBuilder b(4);
    KivSystem *sys = b.system();
    // The pointers are kept to check identity: a restored staff must be the same object as before,
    // not a new one with equal contents.
    KivStaff *before[4];
    for (int i = 0; i < 4; i++) before[i] = sys->getStaff(i);

    // The staff leaves the list but is not destroyed: it is kept in m_deleted_staffs for a later
    // restore. The staff behind it moves up and is renumbered from 3 to 2.
    sys->deleteStaff(2);
    ASSERT_EQ(3, sys->getStaffCount());
    EXPECT_EQ(before[3], sys->getStaff(2));
    EXPECT_EQ(2, sys->getStaff(2)->m_staff_number);
    EXPECT_EQ(1u, g_list_length(sys->m_deleted_staffs));

    // The index must be the one the staff was deleted from; another index is an internal error, as
    // the table in the next test shows.
    sys->restoreStaff(2);
    ASSERT_EQ(4, sys->getStaffCount());
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(before[i], sys->getStaff(i));
        EXPECT_EQ(i, sys->getStaff(i)->m_staff_number);
    }
    EXPECT_EQ(nullptr, sys->m_deleted_staffs);

    // The staff is taken out at 0 and put in at 3, so the order 0 1 2 3 becomes 1 2 3 0. Numbers
    // follow the new positions.
    sys->shiftStaff(0, 3);
    EXPECT_EQ(before[0], sys->getStaff(3));
    EXPECT_EQ(before[1], sys->getStaff(0));
    for (int i = 0; i < 4; i++) EXPECT_EQ(i, sys->getStaff(i)->m_staff_number);

    sys->removeLastStaff();
    EXPECT_EQ(3, sys->getStaffCount());
    // An index outside the list gives null here, below zero as well as past the end; it does not
    // end the program.
    EXPECT_EQ(nullptr, sys->getStaff(3));
    EXPECT_EQ(nullptr, sys->getStaff(-1));
}

TEST_F(SystemPageTest, InconsistentStaffOperationsAreInternalErrors)
{
    // In this style the child process runs the test program again up to the death statement,
    // instead of going on from a fork of the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The lambdas capture nothing, so they convert to plain function pointers and can reach only
    // the system handed to them.
    struct Case {
        const char *name;
        int staffs;
        void (*op)(KivSystem *);
    } cases[] = {
        {"restore without deleted staff", 2, [](KivSystem *s) { s->restoreStaff(0); }},
        {"restore at another index", 4, [](KivSystem *s) { s->deleteStaff(2); s->restoreStaff(1); }},
        {"remove the only staff", 1, [](KivSystem *s) { s->removeLastStaff(); }},
        {"delete a missing staff", 2, [](KivSystem *s) { s->deleteStaff(2); }},
        {"shift past the end", 2, [](KivSystem *s) { s->shiftStaff(0, 3); }},
        {"shift a missing staff", 2, [](KivSystem *s) { s->shiftStaff(5, 0); }},
        {"remove a foreign staff", 2, [](KivSystem *s) { s->do_remove_staff(nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An internal error ends the program with exit code 10, and the empty pattern accepts any
        // output. The score is built inside the statement, so it exists only in the child that is
        // about to exit.
        EXPECT_EXIT(
            {
                quietDialogs();
                ScoreBuilder b(c.staffs);
                c.op(b.system());
            },
            ::testing::ExitedWithCode(10), "");
    }
}

// ---- Pages and navigation ----

// Page 0 with systems a and b, page 1 with c, page 2 empty, page 3 with d.
struct FourPages {
    // Declared first, so the builder exists before the constructor body uses it and is destroyed
    // after the plain pointers that lead into its score.
    ScoreBuilder b{1, 4, 4, false};
    KivPage *p[4] = {};
    KivSystem *a = nullptr, *bsys = nullptr, *c = nullptr, *d = nullptr;
    FourPages()
    {
        // The order of calls matters: voice(0, 0) selects the voice in the system added last, so
        // it is repeated after each addSystem. Each system gets one whole note or rest, that is
        // one measure, which numbers a, bsys and c as 1, 2 and 3. One layout at the end covers all
        // the pages.
        p[0] = b.addPage();
        a = b.addSystem();
        b.voice(0, 0).chord({60}, WHOLE_NOTE);
        bsys = b.addSystem();
        b.voice(0, 0).chord({62}, WHOLE_NOTE);
        p[1] = b.addPage();
        c = b.addSystem();
        b.voice(0, 0).chord({64}, WHOLE_NOTE);
        p[2] = b.addPage();
        p[3] = b.addPage();
        d = b.addSystem();
        b.voice(0, 0).rest(WHOLE_NOTE);
        b.layout();
    }
};

TEST_F(SystemPageTest, NavigationCrossesPageBorders)
{
    FourPages s;
    EXPECT_EQ(s.bsys, s.p[0]->getNextSystem(s.a, nullptr));
    // bsys is the last system of page 0, so the search goes on to the first system of page 1. It
    // looks just one page ahead, which is why the empty page 2 hides d from c below.
    EXPECT_EQ(s.c, s.p[0]->getNextSystem(s.bsys, nullptr));
    // The page after page 1 holds no system: nothing, and nothing is appended.
    EXPECT_EQ(nullptr, s.p[1]->getNextSystem(s.c, nullptr));
    EXPECT_EQ(nullptr, s.p[3]->getNextSystem(s.d, nullptr));
    // The searches at the end must not have added a page or a system as a side effect.
    EXPECT_EQ(4u, g_list_length(s.b.window()->m_pages));
    EXPECT_EQ(1, s.p[3]->getSystemCount());

    EXPECT_EQ(nullptr, s.p[0]->getPreviousSystem(s.a));
    EXPECT_EQ(s.a, s.p[0]->getPreviousSystem(s.bsys));
    EXPECT_TRUE(s.p[0]->isFirst(s.a));
    EXPECT_FALSE(s.p[0]->isLast(s.a));
    EXPECT_TRUE(s.p[0]->isLast(s.bsys));

    EXPECT_EQ(s.p[1], s.p[0]->getNextPage());
    EXPECT_EQ(nullptr, s.p[3]->getNextPage());
    EXPECT_EQ(nullptr, s.p[0]->getPreviousPage());
    EXPECT_EQ(s.p[2], s.p[3]->getPreviousPage());
    EXPECT_TRUE(s.p[3]->isLastPage());
    EXPECT_FALSE(s.p[0]->isLastPage());
    // isLastSystem asks about the whole score, while isLast asks about one page: c ends page 1 but
    // is not the last system of the score.
    EXPECT_TRUE(s.p[3]->isLastSystem(s.d));
    EXPECT_FALSE(s.p[1]->isLastSystem(s.c));

    // The first element of the next system, over the page border.
    KivChordOrRest *next = s.bsys->getFirstObjectInNextSystem(0);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(s.c->getStaff(0)->m_voices[0]->m_chord_or_rests->data, next);
    // The empty page 2 stops this search as it stops getNextSystem, although page 3 has music.
    EXPECT_EQ(nullptr, s.c->getFirstObjectInNextSystem(0));

    EXPECT_EQ(s.bsys, s.p[0]->getLastSystem());
    EXPECT_EQ(1, s.p[0]->getStaffCount());
    EXPECT_EQ(2, s.p[0]->getNumberOfLastMeasure());
    EXPECT_EQ(3, s.p[1]->getNumberOfLastMeasure());
}

TEST_F(SystemPageTest, LinePointsFollowTheStaffOverThePageBorder)
{
    FourPages s;
    // Each row names the systems a line passes, in order, with both ends included. A line that
    // stays within one system yields a single entry.
    struct { KivSystem *from, *to; std::vector<KivSystem *> passed; } cases[] = {
        {s.a, s.a, {s.a}},
        {s.a, s.bsys, {s.a, s.bsys}},
        {s.a, s.c, {s.a, s.bsys, s.c}},
        {s.bsys, s.c, {s.bsys, s.c}},
    };
    for (auto &c : cases) {
        GList *list = nullptr;
        // Called on the page where the line starts, even if it ends on the next page.
        s.p[0]->getLinePoints(c.from->getStaff(0), c.to->getStaff(0), &list);
        // This must be an ASSERT: the loop below reads one node per expected system and would run
        // into null on a shorter list.
        ASSERT_EQ(c.passed.size(), g_list_length(list));
        GList *l = list;
        for (KivSystem *sys : c.passed) {
            EXPECT_EQ(sys->getStaff(0), l->data);
            l = l->next;
        }
        // Only the nodes are freed. The data are the staves themselves, which still belong to
        // their systems.
        g_list_free(list);
    }
}

TEST_F(SystemPageTest, SystemsAreOnlyFoundOnTheirOwnPage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first five cases hand a page a system that lies on another page. The last two ask an
    // empty page for something that has no answer without a system.
    struct Case {
        const char *name;
        void (*op)(FourPages &);
    } cases[] = {
        {"next", [](FourPages &s) { s.p[1]->getNextSystem(s.a, nullptr); }},
        {"previous", [](FourPages &s) { s.p[1]->getPreviousSystem(s.a); }},
        {"isFirst", [](FourPages &s) { s.p[1]->isFirst(s.a); }},
        {"isLast", [](FourPages &s) { s.p[0]->isLast(s.c); }},
        {"remove", [](FourPages &s) { s.p[0]->removeSystem(s.d); }},
        {"first of an empty page", [](FourPages &s) { s.p[2]->getFirstSystem(); }},
        {"last measure of an empty page", [](FourPages &s) { s.p[2]->getNumberOfLastMeasure(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own four pages in the child process, so an operation that ends the
        // program cannot disturb the next case.
        EXPECT_EXIT(
            {
                quietDialogs();
                FourPages s;
                c.op(s);
            },
            ::testing::ExitedWithCode(10), "");
    }
}

// A page without systems (as a damaged score file can give) answers the
// queries that do not need a system instead of ending the program.
TEST_F(SystemPageTest, PageWithoutSystemsIsSafeToQuery)
{
    FourPages s;
    KivPage *empty = s.p[2];
    EXPECT_EQ(0, empty->getSystemCount());
    EXPECT_EQ(0, empty->getStaffCount());
    EXPECT_EQ(nullptr, empty->getLastSystem());
    // A foreign system is an internal error on a page that has systems, as the test above shows
    // for page 1. The empty page returns null before it comes to that.
    EXPECT_EQ(nullptr, empty->getNextSystem(s.c, nullptr));
    // True because there is no element that is not a rest.
    EXPECT_TRUE(empty->containsOnlyRests());
    EXPECT_FALSE(empty->isLastSystem(s.d));
    unsigned long long time = 0, running = 0;
    EXPECT_FALSE(empty->findTimeOfMeasure(1, &time, &running));
    // A page without systems adds no time to the running total.
    EXPECT_EQ(0ull, running);
    // These calls return nothing to compare; the check is that they come back at all with an empty
    // list of systems.
    empty->renumberSystems();
    empty->setSystemsUnpositioned();
    empty->computePitches();
    empty->setPageSize(30.0, 40.0);
    empty->placeSystems(0.0);
    // Nothing is placed, so the free space is the new height of 40.0 less 1.5, which is 38.5.
    EXPECT_DOUBLE_EQ(40.0 - 1.5, empty->m_free_space);

    // The last page without systems has no last system.
    ScoreBuilder b(1, 4, 4, false);
    KivPage *only = b.addPage();
    // This system belongs to another score. The page has no last system to compare it with, so the
    // answer is false.
    KivSystem *foreign = s.a;
    EXPECT_FALSE(only->isLastSystem(foreign));
}

TEST_F(SystemPageTest, RemoveRenumbersAndPrependDoesNot)
{
    FourPages s;
    // System numbers count within a page: d is 0 here and the new system is 1.
    KivSystem *third = s.b.addSystem(); // on page 3, after d
    ASSERT_EQ(1, third->m_system_number);
    // Removing takes the system off the page and closes the gap in the numbers, but does not
    // destroy it: the same object is prepended to another page below.
    s.p[0]->removeSystem(s.a);
    EXPECT_EQ(0, s.bsys->m_system_number);
    EXPECT_EQ(1, s.p[0]->getSystemCount());

    // The system changes its page and goes to the front of the list, but numbers stay as they
    // were. Until renumberSystems runs, both a and d have number 0, so code that relies on the
    // numbers has to call it first.
    s.p[3]->prependSystem(s.a);
    EXPECT_EQ(s.p[3], s.a->m_page);
    EXPECT_EQ(s.a, s.p[3]->getFirstSystem());
    EXPECT_EQ(0, s.a->m_system_number);
    EXPECT_EQ(0, s.d->m_system_number);
    EXPECT_EQ(1, third->m_system_number);
    s.p[3]->renumberSystems();
    EXPECT_EQ(1, s.d->m_system_number);
    EXPECT_EQ(2, third->m_system_number);
}

TEST_F(SystemPageTest, SortingOfStavesInNeighbouringSystems)
{
    ScoreBuilder b(2, 4, 4, false);
    KivPage *page = b.addPage();
    KivSystem *s0 = b.addSystem();
    KivSystem *s1 = b.addSystem();
    KivSystem *s2 = b.addSystem();
    // The result is 2 when the first staff lies in the system just before the second, 1 when it
    // lies just after, and 0 otherwise. Staves two systems apart, the same staff twice, and staves
    // with different numbers all give 0.
    struct { KivStaff *st1; KivSystem *sys1; KivStaff *st2; KivSystem *sys2; int expected; } cases[] = {
        {s0->getStaff(0), s0, s1->getStaff(0), s1, 2},
        {s1->getStaff(0), s1, s0->getStaff(0), s0, 1},
        {s0->getStaff(1), s0, s2->getStaff(1), s2, 0},
        {s0->getStaff(0), s0, s0->getStaff(0), s0, 0},
        {s0->getStaff(0), s0, s1->getStaff(1), s1, 0}, // different staff numbers
        {s1->getStaff(1), s1, s0->getStaff(0), s0, 0},
    };
    for (auto &c : cases) EXPECT_EQ(c.expected, page->getSorting(c.st1, c.sys1, c.st2, c.sys2));
}

TEST_F(SystemPageTest, PageGeometry)
{
    ScoreBuilder b(1, 4, 4, false);
    b.window()->m_current_scale = 72;
    b.addPage();
    b.addPage();
    b.addPage();
    KivPage *page3 = b.addPage();
    KivSystem *sys = b.addSystem();
    ASSERT_EQ(3, page3->m_page_number);
    // The divisor is 72 * 24 / 50 = 34.56, so the page is about 17.216 wide and 24.363 high in the
    // units of the layout.
    double width = 595.0 / (72 * 24.0 / 50.0), height = 842.0 / (72 * 24.0 / 50.0);
    page3->setPageSize(width, height);
    // A page built with number 3 at this size must get the same position as one resized to it, so
    // the constructor and setPageSize have to use the same formula.
    KivPage fresh(b.window(), width, height, 3, 1, false);
    // Pages lie side by side with a gap of 0.2, so page 3 starts at 3 * (17.216 + 0.2), about
    // 52.25.
    EXPECT_DOUBLE_EQ(3 * (width + 0.2), page3->m_xpos);
    EXPECT_DOUBLE_EQ(fresh.m_xpos, page3->m_xpos);
    EXPECT_DOUBLE_EQ(width - 2.6, sys->m_system_width);
    // The new width has to reach the systems and their staves too, not just the page.
    EXPECT_DOUBLE_EQ(width - 2.6, sys->getStaff(0)->m_width);

    b.window()->m_current_zoom = 10.0;
    EXPECT_DOUBLE_EQ(1.5 + page3->m_xpos, page3->getContentXpos());
    // The height and right edge are multiplied by the zoom alone; getScreenXpos below also applies
    // the scale factor.
    EXPECT_DOUBLE_EQ((0.4 + height) * 10.0, page3->getScreenHeight());
    EXPECT_DOUBLE_EQ((0.4 + page3->m_xpos + width) * 10.0, page3->getScreenRightEdge());
    // 72 / 50 = 1.44, applied on top of the zoom of 10.
    double s = 72 / 50.0;
    EXPECT_DOUBLE_EQ((10.0 * (2.0 + page3->getContentXpos())) * s, page3->getScreenXpos(2.0));
    EXPECT_TRUE(page3->isXOnPage((page3->m_xpos + 1.0) * 10.0 * s));
    // 0.1 outside the left or right edge falls into the 0.2 gap between two pages, which belongs
    // to neither of them.
    EXPECT_FALSE(page3->isXOnPage((page3->m_xpos - 0.1) * 10.0 * s));
    EXPECT_FALSE(page3->isXOnPage((page3->m_xpos + width + 0.1) * 10.0 * s));
    // When painting to a file the offset of the page in the row is left out, so the content of
    // page 3 starts at 1.5 like that of page 0.
    b.window()->m_paint_to_file = true;
    EXPECT_DOUBLE_EQ(1.5, page3->getContentXpos());
}

TEST_F(SystemPageTest, TimeOfAMeasureRunsOverTheSystemsOfAPage)
{
    FourPages s;
    // 99 is a value the call must overwrite: measure 2 is the first of its system, so its time
    // within that system is 0. The whole note of the system before it goes into running instead.
    unsigned long long time = 99, running = 0;
    EXPECT_TRUE(s.p[0]->findTimeOfMeasure(2, &time, &running));
    EXPECT_EQ(0ull, time);
    EXPECT_EQ((unsigned long long)WHOLE_NOTE, running);
    // Starting again from 0 makes the next total that of a single call.
    running = 0;
    EXPECT_FALSE(s.p[0]->findTimeOfMeasure(3, &time, &running));
    // A failed search still adds the length of every system on the page, here two whole notes, so
    // the caller can carry the total on to the next page.
    EXPECT_EQ(2ull * WHOLE_NOTE, running);
    EXPECT_TRUE(s.p[1]->findTimeOfMeasure(3, &time, &running));
}

// ---- Clones ----

// The dump from the staff elements down, without the staff lines (a copied
// staff gets its start clef and key from the next layout).
std::string musicLines(const std::string &dump)
{
    std::string out;
    size_t pos = 0;
    while (pos < dump.size()) {
        size_t end = dump.find('\n', pos);
        // The last line may have no line break. Its end is then the end of the text, and pos = end
        // + 1 finishes the loop.
        if (end == std::string::npos) end = dump.size();
        std::string line = dump.substr(pos, end - pos);
        size_t text = line.find_first_not_of(' ');
        // The blank after each word matters: "STAFF " drops the staff lines but lets lines that
        // begin with STAFFELEMENT through. The npos test must come first, because compare throws
        // when its start lies beyond the string.
        bool keep = text != std::string::npos && line.compare(text, 6, "STAFF ") != 0 &&
                    line.compare(text, 5, "PAGE ") != 0 && line.compare(text, 7, "SYSTEM ") != 0;
        if (keep) out += line + "\n";
        pos = end + 1;
    }
    return out;
}

// A score with chords, ties across a measure, rests, a tuplet and a grace note on two staves.
void buildCloneSource(ScoreBuilder &b)
{
    // The builder must have at least two staves. Both staves get two 4/4 measures.
    b.key(0, 2).clef(1, BASS_CLEF);
    b.voice(0, 0).chord({62, 66}, NOTE_4).chord({64}, NOTE_4).rest(NOTE_4).chord({67, 71}, NOTE_4);
    // The tied half chord is element 4 of the voice and opens the second measure; its partner,
    // element 3, is the last quarter of the first. The dump therefore names this tie with e4.
    b.chord({67, 71}, NOTE_2).tieToPrevious().grace(69).chord({69}, NOTE_2);
    b.voice(0, 1).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    // Three triplet quarters last a half, which with the half chord makes a full measure.
    b.voice(1, 0).beginTuplet(3).chord({43}, NOTE_4).chord({45}, NOTE_4).rest(NOTE_4).endTuplet();
    b.chord({48}, NOTE_2).chord({36, 43}, WHOLE_NOTE);
    // The time WHOLE_NOTE is the start of the second measure. This change is an element of the
    // staff, unlike the bass clef the staff starts with.
    b.clefChange(1, WHOLE_NOTE, TENOR_CLEF);
    b.layout();
}

TEST_F(SystemPageTest, ClonedPageIsAnIndependentCopy)
{
    ScoreBuilder b(2);
    buildCloneSource(b);
    KivPage *page = b.page();
    std::string before = ScoreDump::dumpPage(page);
    // Makes sure the source has the tie at all; without it the checks on the copied ties would
    // prove nothing.
    ASSERT_NE(std::string::npos, before.find("tie=s0/t0/v0/e4/n0")) << before;

    ScoreBuilder target(2, 4, 4, false);
    GList *tieMap = nullptr, *slurMap = nullptr;
    // One flag per staff, indexed by staff number; here both staves are copied.
    const char all[2] = {1, 1};
    // clone fills the two maps while it copies, and adjustPointers needs them afterwards to lead
    // ties and slurs to the copied objects. That is a second step because a note's partner can be
    // copied later than the note itself.
    KivPage *copy = page->clone(&tieMap, &slurMap, target.window(), all);
    target.window()->m_pages = g_list_append(target.window()->m_pages, copy);
    copy->adjustPointers(tieMap, slurMap);
    // The maps are used up once adjustPointers has run. The tie map has its own freeing function,
    // while the slur map is released as a plain list.
    KivChordOrRest::freeNoteAddressList(tieMap);
    g_list_free(slurMap);

    EXPECT_EQ(target.window(), copy->m_main_window);
    EXPECT_EQ(page->m_page_number, copy->m_page_number);
    ASSERT_EQ(1, copy->getSystemCount());
    KivSystem *sysCopy = copy->getFirstSystem();
    EXPECT_EQ(copy, sysCopy->m_page);
    EXPECT_NE(b.system(), sysCopy);
    // Same music; measures are not copied (the next layout gives them).
    ScoreDumpOptions music;
    music.measures = false;
    std::string copied = ScoreDump::dumpPage(copy, music);
    EXPECT_EQ(musicLines(ScoreDump::dumpPage(page, music)), musicLines(copied));
    // Ties of the copy join copied notes only.
    EXPECT_EQ(std::string::npos, copied.find("outside")) << copied;
    // The dump names the partner of a tie by its position and not by its address, so a correct
    // copy gives the same text as the source.
    EXPECT_NE(std::string::npos, copied.find("tie=s0/t0/v0/e4/n0")) << copied;

    // Change the copy in every level; the original stays as it was.
    KivStaff *staffCopy = sysCopy->getStaff(0);
    KivChordOrRest *firstCopy = (KivChordOrRest *)staffCopy->m_voices[0]->m_chord_or_rests->data;
    ((KivNote *)firstCopy->m_notes->data)->setLine(7);
    firstCopy->m_status |= STAT_STACC;
    GList *lastNode = g_list_last(staffCopy->m_voices[0]->m_chord_or_rests);
    // The element has to be deleted through the node while the node still exists, because
    // g_list_delete_link frees the node but not its data.
    delete (KivChordOrRest *)lastNode->data;
    // The returned head is stored back, since it changes when the removed node was the first.
    staffCopy->m_voices[0]->m_chord_or_rests =
        g_list_delete_link(staffCopy->m_voices[0]->m_chord_or_rests, lastNode);
    sysCopy->getStaff(1)->m_keysig = -3;
    sysCopy->m_ypos = 12.0;
    // Works on the measure records of the copy; the last check of this test makes sure the first
    // measure of the source still has number 1.
    sysCopy->timeMeasures(40);
    copy->setPageSize(10.0, 10.0);
    sysCopy->deleteStaff(1);

    ScoreDumpOptions everything;
    everything.geometry = true;
    EXPECT_EQ(before, ScoreDump::dumpPage(page));
    // The changes must show in the copy. Had they not taken hold, the unchanged dump of the source
    // would say nothing about independence.
    EXPECT_NE(ScoreDump::dumpPage(page, everything), ScoreDump::dumpPage(copy, everything));
    EXPECT_EQ(1, b.system()->getNumberOfFirstMeasure());
}

TEST_F(SystemPageTest, ClonedSystemTakesOnlyTheChosenStaves)
{
    ScoreBuilder b(2);
    buildCloneSource(b);
    std::string before = ScoreDump::dump(b.window());

    GList *tieMap = nullptr, *slurMap = nullptr;
    const char onlySecond[2] = {0, 1};
    // The copy is told its page but is not put into that page's list, so the dump of the window
    // does not contain it and the test has to delete it itself.
    KivSystem *copy = b.system()->clone(&tieMap, &slurMap, b.page(), onlySecond);
    copy->adjustPointers(tieMap, slurMap);
    KivChordOrRest::freeNoteAddressList(tieMap);
    g_list_free(slurMap);

    ASSERT_EQ(1, copy->getStaffCount());
    KivStaff *st = copy->getStaff(0);
    // Staff 1 of the source becomes staff 0 here: numbers follow the position in the copy, not in
    // the source.
    EXPECT_EQ(0, st->m_staff_number);
    EXPECT_EQ(copy, st->m_system);
    EXPECT_EQ(b.system()->m_ypos, copy->m_ypos);
    EXPECT_EQ(b.system()->m_system_width, copy->m_system_width);
    EXPECT_EQ(b.system()->getNumberOfFirstMeasure(), copy->getNumberOfFirstMeasure());
    // The bass staff's music came along, with its tenor clef change.
    EXPECT_EQ(b.staff(1)->m_voices[0]->getElementCount(), st->m_voices[0]->getElementCount());
    ASSERT_EQ(1u, g_list_length(st->m_staff_elements));
    // The clef change must point to the voice of the copy; a pointer left on the source's voice
    // would tie the two scores together.
    EXPECT_EQ(st->m_voices[0], ((KivChordOrRest *)st->m_staff_elements->data)->m_voice);

    // Emptying the copy leaves the original alone.
    copy->deleteAllElements();
    EXPECT_EQ(0, st->m_voices[0]->getElementCount());
    EXPECT_EQ(before, ScoreDump::dump(b.window()));
    // Destroying the copy must not free anything the source still uses, so the source is dumped
    // once more afterwards.
    delete copy;
    EXPECT_EQ(before, ScoreDump::dump(b.window()));
}

// ---- The score dump itself ----

TEST_F(SystemPageTest, DumpIsStableAndSeesEveryLevel)
{
    // Two scores built separately from the same calls must give the same text, so the dump may not
    // contain addresses or other values that differ between objects.
    ScoreBuilder a(2), b(2);
    buildCloneSource(a);
    buildCloneSource(b);
    std::string dump = ScoreDump::dump(a.window());
    EXPECT_EQ(dump, ScoreDump::dump(b.window()));
    // A second dump of the same score must match the first: dumping changes nothing.
    EXPECT_EQ(dump, ScoreDump::dump(a.window()));
    for (const char *word : {"WINDOW", "CONTEXT 1", "PAGE 0", "SYSTEM 0", "MEASURE 2", "STAFF 1",
                             "STAFFELEMENT CLEF", "VOICE 3", "GRACE", "REST", "CHORD", "NOTE"}) {
        EXPECT_NE(std::string::npos, dump.find(word)) << word;
    }
    // One changed note shows.
    KivNote *note = (KivNote *)((KivChordOrRest *)b.staff(1)->m_voices[0]->m_chord_or_rests->data)->m_notes->data;
    // A single status bit on one note is enough to change the text.
    note->m_status |= STAT_SHARP;
    EXPECT_NE(dump, ScoreDump::dump(b.window()));
}

// The builder writes pitches as lines with the accidentals that key and
// measure need, and times with dots, tuplets and the upbeat.
TEST_F(SystemPageTest, BuilderWritesLinesAccidentalsAndTimes)
{
    ScoreBuilder b(1);
    // With an upbeat of a half the music starts at time NOTE_2, as if the first half of the
    // measure had passed, so the next measure begins at WHOLE_NOTE.
    b.key(0, 2).upbeat(NOTE_2);
    b.voice(0, 0).chord({62, 66}, NOTE_4).chord({65}, NOTE_4); // upbeat: D F#, then F natural
    b.chord({66}, NOTE_4, 1).chord({66}, NOTE_8);             // next measure: F# again needs no sign
    // Each triplet eighth lasts two thirds of NOTE_8, so the three elements start at 0, 2/3 and
    // 4/3 of NOTE_8 after the triplet begins.
    b.beginTuplet(3).chord({63}, NOTE_8).rest(NOTE_8).chord({63}, NOTE_8).endTuplet();
    b.layout();

    struct { int line; unsigned int accidental; unsigned long long time; } expected[] = {
        {-1, 0, NOTE_2},
        {1, STAT_NATURAL, NOTE_2 + NOTE_4},
        {1, 0, WHOLE_NOTE},
        {1, 0, WHOLE_NOTE + NOTE_4 + NOTE_8},
        {-1, STAT_SHARP, WHOLE_NOTE + NOTE_2},              // D# in the triplet
        {3, 0, WHOLE_NOTE + NOTE_2 + NOTE_8 * 2 / 3},       // the rest
        {-1, 0, WHOLE_NOTE + NOTE_2 + NOTE_8 * 4 / 3},      // D# again: the sharp holds
    };
    GList *l = b.staff(0)->m_voices[0]->m_chord_or_rests;
    for (auto &e : expected) {
        ASSERT_NE(nullptr, l);
        KivChordOrRest *element = (KivChordOrRest *)l->data;
        EXPECT_EQ(e.time, element->m_midi_time);
        // For the rest only the time is compared; the line and accidental in its row are not used.
        if (element->isChord()) {
            // The first note in the list is the lowest: the chord of 62 and 66 is expected on line
            // -1, the line of the D.
            KivNote *low = (KivNote *)element->m_notes->data;
            EXPECT_EQ(e.line, low->m_line);
            EXPECT_EQ(e.accidental, low->getAccidental()) << "line " << e.line;
        }
        l = l->next;
    }
    KivChordOrRest *last = b.last();
    // The last element of a tuplet carries the tuplet's size together with the end flag; the
    // element before it has the plain size 3.
    EXPECT_EQ(3u | LAST_TUPLET_FLAG, last->m_tuplet_val);
    EXPECT_EQ(3u, ((KivChordOrRest *)g_list_last(b.staff(0)->m_voices[0]->m_chord_or_rests)->prev->data)->m_tuplet_val);
    // The upbeat counts as a measure of its own, next to the one that follows it.
    EXPECT_EQ(2, b.system()->m_measure_count);
}

// ---- Importer part records ----

TEST_F(SystemPageTest, ImporterPartRecords)
{
    // The overrides do no work, so the test sees just the record keeping of the base class.
    struct NullImporter : KivImporter {
        bool import() override { return true; }
        bool convertToNotes() override { return true; }
        const char *getErrorText() override { return nullptr; }
    } importer;
    // With a part count of 0 there is nothing left to finish, so the answer is true from the
    // start.
    EXPECT_TRUE(importer.allPartsFinished());
    EXPECT_DOUBLE_EQ(500.0, importer.m_tempo_inverse);
    EXPECT_EQ(0u, importer.m_upbeat_inverse);
    EXPECT_EQ(0, importer.m_partcount);
    // The records exist with their default values even though no part is counted yet.
    EXPECT_EQ(1, importer.m_parts[31].m_divisions);
    EXPECT_EQ(64, importer.m_parts[0].m_volume);
    EXPECT_TRUE(importer.m_parts[0].m_first_clef);
    EXPECT_EQ(4, importer.m_parts[0].m_start_numerator);

    KivImporterPart &part = importer.m_parts[0];
    g_strlcpy(part.m_name, "Flute", sizeof part.m_name);
    part.m_start_key = 3;
    // Whether a part is empty depends on its voices; a name and a key do not make it non-empty.
    EXPECT_TRUE(part.isEmpty());
    // The count decides which records are looked at: part 0 is now included, and it is not
    // finished.
    importer.m_partcount = 1;
    EXPECT_FALSE(importer.allPartsFinished());

    // Voice 0: e0 e1 | e2 e3; the measure taken last began at e2.
    int dummy[4];
    // Only the list nodes matter here, so addresses of plain integers serve as elements.
    for (int &d : dummy) part.m_voices[0] = g_list_append(part.m_voices[0], &d);
    EXPECT_FALSE(part.isEmpty());
    part.m_measure_start[0] = g_list_nth(part.m_voices[0], 2);
    part.m_last_taken[0] = g_list_nth(part.m_voices[0], 3);
    // Voice 1: its only measure began at the first node.
    part.m_voices[1] = g_list_append(nullptr, &dummy[0]);
    part.m_measure_start[1] = part.m_voices[1];
    part.m_last_taken[1] = part.m_voices[1];
    // Rewinding sets the last taken node to the one before the start of the measure, so the
    // measure can be taken again: for voice 0 that is e1, with e2 next in turn. If the measure
    // began at the first node there is no node before it, and the result is null.
    importer.rewindLastMeasure();
    EXPECT_EQ(g_list_nth(part.m_voices[0], 1), part.m_last_taken[0]);
    EXPECT_EQ(nullptr, part.m_last_taken[1]);
    EXPECT_EQ(nullptr, part.m_last_taken[2]); // nothing taken

    for (bool &f : part.m_finished) f = true;
    EXPECT_TRUE(part.isFinished());
    EXPECT_TRUE(importer.allPartsFinished());

    // The copy takes the lists over and leaves the source a fresh record.
    GList *voice0 = part.m_voices[0];
    // Both pointers are saved before the copy, because copyFrom resets the source record.
    GList *lastTaken0 = part.m_last_taken[0];
    KivImporterPart copy;
    copy.copyFrom(part);
    EXPECT_STREQ("Flute", copy.m_name);
    EXPECT_EQ(3, copy.m_start_key);
    // The same pointer, not a duplicate: the nodes move to the copy. Were the source to keep them
    // as well, two records would hold one list.
    EXPECT_EQ(voice0, copy.m_voices[0]);
    EXPECT_EQ(lastTaken0, copy.m_last_taken[0]);
    EXPECT_TRUE(copy.isFinished());
    EXPECT_STREQ("", part.m_name);
    EXPECT_TRUE(part.isEmpty());
    EXPECT_FALSE(part.isFinished());
    for (int v = 0; v < KivImporterPart::VOICES; v++) {
        EXPECT_EQ(nullptr, part.m_measure_start[v]);
        EXPECT_EQ(nullptr, part.m_last_taken[v]);
    }
    // The lists hold stand-ins, not elements: the importer must not delete them.
    g_list_free(copy.m_voices[0]);
    g_list_free(copy.m_voices[1]);
    // The nodes are freed by now, so the pointers are cleared to keep the copy from reaching them
    // when it is destroyed.
    copy.m_voices[0] = copy.m_voices[1] = nullptr;
}

} // namespace
