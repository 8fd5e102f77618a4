// Score-level commands, staff management and the score-wide edit actions on built scores.

#include <gtest/gtest.h>

#include <string>

#include "commands/KivChangeMeasureTypeCommand.h"
#include "commands/KivChangeStaffClefCmd.h"
#include "commands/KivChangeStaffKeysigCmd.h"
#include "commands/KivChangeTimeSigCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivMoveVoltaMarkCommand.h"
#include "commands/KivRemoveStaffElemCommand.h"
#include "commands/KivSetStaffContext.h"
#include "commands/KivTransposeCommand.h"
#include "dialogs/KivStaffContextDialog.h"
#include "resources/KivPangoCairoText.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "support/LayoutDriver.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"

namespace {

// One step of commands, each executed as it joins, then laid out and recorded.
void runStep(KivMainWindow *w, std::initializer_list<KivCommand *> commands)
{
    KivCommandList *list = new KivCommandList(w);
    for (KivCommand *c : commands) {
        // Executing before the next command is reached lets a later command in the same step see
        // the score as the earlier ones left it.
        c->execute(false);
        list->addCommand(c);
    }
    list->m_full_reposit = true;
    // Systems still marked as positioned could keep their old layout, so the marks are cleared
    // before reposit runs. Reposit gets the list too, so the layout's own changes can join the
    // step before it enters the history.
    w->setSystemsUnpositioned();
    w->reposit(list, nullptr, nullptr, false);
    w->m_command_history->addCommandList(list);
}

KivChordOrRest *element(KivMainWindow *w, int staff, int index)
{
    // Looks just at the first system of the first page and at voice 0. The index counts chords and
    // rests alike across bar lines, so in 4/4 quarters index 4 opens the second measure. Past the
    // end the result is null.
    KivSystem *system = ((KivPage *)w->m_pages->data)->getFirstSystem();
    return (KivChordOrRest *)g_list_nth_data(system->getStaff(staff)->m_voices[0]->m_chord_or_rests, (guint)index);
}

KivNote *firstNote(KivChordOrRest *e)
{
    // Needs a chord: a rest has no first note to give.
    return (KivNote *)e->m_notes->data;
}

class ScoreEdits : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The font face is static and shared by all suites, so it is loaded only if none has done
        // it yet.
        if (KivResource::m_font_face == nullptr) KivResource::initFonts(KivResource::getFontPath().c_str());
    }
    // The responder outlives a single test, so answers and callbacks left by an earlier one are
    // cleared before the next starts.
    void SetUp() override { static_cast<KivScriptedResponder *>(KivDialogRunner::getResponder())->clear(); }
};

// The first layout (with the measures it appends) as a step of its own.
void firstStep(ScoreBuilder &b)
{
    b.layout();
    LayoutDriver::layoutAsUndoStep(b.window());
}

// The other voices of every staff hold whole rests, as in a score the window made.
void fillOtherVoices(ScoreBuilder &b, int staves, int measures)
{
    for (int s = 0; s < staves; s++)
        for (int v = 1; v < VOICE_COUNT; v++) {
            b.voice(s, v);
            for (int m = 0; m < measures; m++) b.rest(WHOLE_NOTE);
        }
}

// Four measures of quarters on each of the staves.
void fillQuarters(ScoreBuilder &b, int staves)
{
    for (int s = 0; s < staves; s++) {
        b.voice(s, 0);
        // The pitches run from 60 to 67 and then repeat, so within the first eight quarters a
        // pitch tells its index. Tests that cut the start rely on this: if 62 comes first, two
        // quarters are gone.
        for (int i = 0; i < 16; i++) b.chord({60 + (i % 8)}, NOTE_4);
    }
    fillOtherVoices(b, staves, 4);
    firstStep(b);
}

}   // namespace

TEST_F(ScoreEdits, TimeSignatureKeepsTheUpbeatOnlyForAnEqualMeasureLength)
{
    // 6/8 and 3/4 both last six eighths, so the upbeat of a quarter stays. From 4/4 to 2/4 the
    // measure halves and the upbeat becomes 0. 4/4 and 2/2 are equal again, although the
    // denominator differs.
    const struct {
        int fromN, fromD, toN, toD;
        unsigned int upbeat, expected;
    } cases[] = {{6, 8, 3, 4, NOTE_4, NOTE_4}, {4, 4, 2, 4, NOTE_4, 0}, {4, 4, 2, 2, NOTE_8, NOTE_8}};
    for (const auto &c : cases) {
        ScoreBuilder b(1, c.fromN, c.fromD);
        b.upbeat(c.upbeat);
        KivMainWindow *w = b.window();
        // The command lives on the stack and is run directly, without the history, so the test
        // calls execute and unexecute itself and in that order.
        KivChangeTimeSigCommand command(w, c.toN, c.toD, 0);
        command.execute(false);
        EXPECT_EQ(w->m_upbeat_inverse, c.expected) << c.toN << "/" << c.toD;
        EXPECT_EQ(w->m_numerator, c.toN);
        command.unexecute(false);
        EXPECT_EQ(w->m_upbeat_inverse, c.upbeat);
        EXPECT_EQ(w->m_numerator, c.fromN);
        EXPECT_EQ(w->m_denominator, c.fromD);
    }
}

TEST_F(ScoreEdits, VoltaMarksMoveBetweenRecordsAndBack)
{
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    // The type is a set of bits: the repeat is 2 and the mark is 256, so this record reads 5:258.
    // Moving the mark must take the 256 out and leave the 2 behind.
    w->setSpecMeasureType(5, REPEAT_CLOSE | REP1START, false, nullptr, false);
    w->setSpecMeasureType(8, REPEAT_OPEN, false, nullptr, false);
    auto records = [w]() {
        std::string s;
        // Walks the list in its own order, so the text also shows whether the records stay sorted
        // by measure.
        for (GList *l = w->m_special_measures; l; l = l->next) {
            auto *r = (SpecialMeasure *)l->data;
            s += std::to_string(r->m_measure_number) + ":" + std::to_string(r->m_type) + " ";
        }
        return s;
    };
    const std::string start = records();
    const struct {
        int from, distance;
        const char *after;
    } cases[] = {
        {5, 2, "5:2 7:256 8:1 "},     // split: the repeat stays, a new record carries the mark
        {5, 3, "5:2 8:257 "},         // merged into the record that is there
    };
    for (const auto &c : cases) {
        KivMoveVoltaMarkCommand command(w, c.from, c.distance);
        command.execute(false);
        EXPECT_EQ(records(), c.after) << c.distance;
        command.unexecute(false);
        EXPECT_EQ(records(), start) << c.distance;
    }
    // A record of the mark alone moves whole, and onto another it leaves nothing behind.
    w->setSpecMeasureType(5, REP1START, false, nullptr, true);
    const std::string alone = records();
    // Distance 1 ends on measure 6, which has no record, so the record simply moves there.
    // Distance 3 ends on measure 8, where 256 joins the 1 already there and makes 257. Undo then
    // has to split them into two records again.
    for (int distance : {1, 3}) {
        KivMoveVoltaMarkCommand command(w, 5, distance);
        command.execute(false);
        EXPECT_EQ(records(), distance == 1 ? "6:256 8:1 " : "8:257 ");
        command.unexecute(false);
        EXPECT_EQ(records(), alone);
    }
    // Changes a record that exists: measure 8 goes from 1 to 4, while the mark at measure 5 is
    // left alone.
    KivChangeMeasureTypeCommand type(w, 8, DOUBLE_BAR, false);
    type.execute(false);
    EXPECT_EQ(records(), "5:256 8:4 ");
    type.unexecute(false);
    EXPECT_EQ(records(), alone);
    // Measure 3 has no record beforehand, so execute must create one and unexecute must remove it,
    // not just reset its type.
    KivChangeMeasureTypeCommand fresh(w, 3, END_BAR, true);
    fresh.execute(false);
    fresh.unexecute(false);
    EXPECT_EQ(records(), alone);   // a record the execute made is gone again
}

TEST_F(ScoreEdits, AdjustedKeyAndClefChangesKeepPitchesAndUndoRestoresSpellings)
{
    // G flat, a courtesy natural on A and an F sharp, spelled as the user wrote them.
    ScoreBuilder b(1);
    b.voice(0, 0);
    b.chordOnLines({{2, STAT_FLAT}}, NOTE_4).chordOnLines({{3, STAT_NATURAL}}, NOTE_4)
        .chordOnLines({{1, STAT_SHARP}}, NOTE_4).chordOnLines({{1, 0}}, NOTE_4);
    b.layout();
    KivMainWindow *w = b.window();
    // The dump is the reference for undo. Comparing pitches alone would miss a note that sounds
    // right but came back with a different line or accidental.
    const std::string before = LayoutDriver::settledDump(w);
    int pitches[4];
    for (int i = 0; i < 4; i++) pitches[i] = firstNote(element(w, 0, i))->m_pitch;

    const struct {
        const char *what;
        // Holds a function and not a finished command, so a command is built when its case runs,
        // after the case before it has been undone.
        std::function<KivCommand *()> make;
    } cases[] = {
        {"key to G", [w] { return new KivChangeStaffKeysigCmd(w, 0, 1, true); }},
        {"key to E flat", [w] { return new KivChangeStaffKeysigCmd(w, 0, -3, true); }},
        {"clef to bass", [w] { return new KivChangeStaffClefCmd(w, 0, 1, 0, true); }},
        {"clef octave up", [w] { return new KivChangeStaffClefCmd(w, 0, 0, 12, true); }},
    };
    for (const auto &c : cases) {
        runStep(w, {c.make()});
        LayoutDriver::settledDump(w);
        for (int i = 0; i < 4; i++) EXPECT_EQ(firstNote(element(w, 0, i))->m_pitch, pitches[i]) << c.what << " " << i;
        w->m_command_history->undo();
        EXPECT_EQ(LayoutDriver::settledDump(w), before) << c.what;
        // Redo runs the same command object a second time. The undo after it catches a command
        // that saved the old spellings wrongly on that second run.
        w->m_command_history->redo();
        for (int i = 0; i < 4; i++) EXPECT_EQ(firstNote(element(w, 0, i))->m_pitch, pitches[i]) << c.what << " " << i;
        w->m_command_history->undo();
        EXPECT_EQ(LayoutDriver::settledDump(w), before) << c.what << " after redo";
    }

    // Without adjusting, the lines stay and the key alone changes.
    runStep(w, {new KivChangeStaffKeysigCmd(w, 0, 1, false)});
    EXPECT_EQ(firstNote(element(w, 0, 3))->m_line, 1);
    EXPECT_EQ(w->m_staff_contexts[0].m_key_signature_number, 1);
    w->m_command_history->undo();
    EXPECT_EQ(LayoutDriver::settledDump(w), before);
}

TEST_F(ScoreEdits, RemovingAnAdjustedKeyChangeGivesBackItsSpellings)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    // Four quarters fill the first measure, so index 4 is the first note after the key change.
    for (int i = 0; i < 4; i++) b.chord({60, 64, 67}, NOTE_4);
    b.keyChange(0, NOTE_2, 2);
    b.chordOnLines({{1, 0}}, NOTE_4).chordOnLines({{-1, STAT_SHARP}}, NOTE_4);
    b.layout();
    KivMainWindow *w = b.window();
    const std::string before = LayoutDriver::settledDump(w);
    KivStaff *staff = ((KivPage *)w->m_pages->data)->getFirstSystem()->getStaff(0);
    // Taken as the head of the list because the key change is the one staff element in this score.
    // That is also why the list must be null once it is removed.
    KivChordOrRest *change = (KivChordOrRest *)staff->m_staff_elements->data;
    // Read while the key change still acts on the note. Removing the change takes its sharps away,
    // so the note has to be spelled anew to keep this pitch.
    int pitch = firstNote(element(w, 0, 4))->m_pitch;
    runStep(w, {new KivRemoveStaffElemCommand(w, 0, change, true)});
    LayoutDriver::settledDump(w);
    EXPECT_EQ(staff->m_staff_elements, nullptr);
    EXPECT_EQ(firstNote(element(w, 0, 4))->m_pitch, pitch);
    w->m_command_history->undo();
    EXPECT_EQ(LayoutDriver::settledDump(w), before);
}

TEST_F(ScoreEdits, AppendedStaffTakesTheLowestFreeChannelButTen)
{
    // Channels count from 0 here, so 9 is the one to skip: with 0 to 8 in use the next is 10. If
    // all but 9 are taken the result falls back to 0. Gaps are filled from below, so {1} gives 0
    // and {0, 9} gives 1.
    const struct {
        std::vector<int> channels;
        int expected;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 10},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}, 0},
        {{1}, 0},
        {{0, 9}, 1},
    };
    for (const auto &c : cases) {
        int count = (int)c.channels.size();
        ScoreBuilder b(count);
        fillQuarters(b, count);
        KivMainWindow *w = b.window();
        // Set after the score is built and before the reference dump, so the dump belongs to the
        // same state that undo must return to.
        for (int i = 0; i < count; i++) w->m_staff_contexts[i].m_midi_channel = (unsigned char)c.channels[(size_t)i];
        const std::string before = LayoutDriver::settledDump(w);
        KivMainWindow::append_staff(nullptr, w);
        // Stops the test here on failure, because the next check reads the context at index count,
        // which is valid only if the staff was added.
        ASSERT_EQ(w->m_staff_count, count + 1);
        EXPECT_EQ(w->m_staff_contexts[count].m_midi_channel, c.expected);
        EXPECT_EQ(((KivPage *)w->m_pages->data)->getFirstSystem()->getStaffCount(), count + 1);
        w->m_command_history->undo();
        EXPECT_EQ(w->m_staff_count, count);
        EXPECT_EQ(LayoutDriver::settledDump(w), before);
    }
}

TEST_F(ScoreEdits, StavesAreDeletedRestoredAndMovedWithTheirContexts)
{
    ScoreBuilder b(3);
    fillQuarters(b, 3);
    KivMainWindow *w = b.window();
    // The channels 1, 2 and 3 serve as labels, so the later checks can follow each context through
    // deleting and moving.
    for (int i = 0; i < 3; i++) w->m_staff_contexts[i].m_midi_channel = (unsigned char)(i + 1);
    KivStaff *middle = ((KivPage *)w->m_pages->data)->getFirstSystem()->getStaff(1);
    // The context is copied before the deletion, since closing the gap puts the context of channel
    // 3 at index 1. The caller has to supply the old context again to restoreStaff.
    StaffContext kept = w->m_staff_contexts[1];
    w->deleteStaff(1);
    EXPECT_EQ(w->m_staff_count, 2);
    EXPECT_EQ(w->m_staff_contexts[1].m_midi_channel, 3);
    w->restoreStaff(1, &kept);
    EXPECT_EQ(w->m_staff_count, 3);
    EXPECT_EQ(w->m_staff_contexts[1].m_midi_channel, 2);
    // The pointer is compared because restoring must put back the same staff object. Anything
    // still pointing to it would otherwise be left with the wrong staff.
    EXPECT_EQ(((KivPage *)w->m_pages->data)->getFirstSystem()->getStaff(1), middle);

    // The staff is taken out and put in at its new index, and those between move up by one: 1, 2,
    // 3 becomes 2, 3, 1. It is not a swap, which would give 3, 2, 1. The call with the two indexes
    // reversed undoes it.
    w->shiftStaff(0, 2);
    int moved[] = {2, 3, 1};
    for (int i = 0; i < 3; i++) EXPECT_EQ(w->m_staff_contexts[i].m_midi_channel, moved[i]);
    EXPECT_EQ(((KivPage *)w->m_pages->data)->getFirstSystem()->getStaff(0), middle);
    w->shiftStaff(2, 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(w->m_staff_contexts[i].m_midi_channel, i + 1);
}

TEST_F(ScoreEdits, UpbeatOfTheFirstFullMeasure)
{
    // The selected quarter becomes the start of the first full measure, and the value is what the
    // upbeat measure lacks. With index 3, three quarters come before it, so one is lacking:
    // NOTE_4. Index 0 has nothing before it and index 4 lies in the second measure, so neither
    // makes a step.
    const struct {
        int index;              // the selected quarter of the first system
        unsigned int expected;  // the upbeat afterwards
        bool step;
    } cases[] = {{1, 34594560u, true}, {0, 0, false}, {3, NOTE_4, true}, {4, 0, false}};
    for (const auto &c : cases) {
        ScoreBuilder b(1);
        fillQuarters(b, 1);
        KivMainWindow *w = b.window();
        const std::string before = LayoutDriver::settledDump(w);
        w->m_selected_chord_or_rest = element(w, 0, c.index);
        // The position in the history is kept so that a new step can be told from none by
        // comparing pointers.
        GList *current = w->m_command_history->m_current;
        KivMainWindow::set_upbeat_measure(nullptr, w);
        EXPECT_EQ(w->m_upbeat_inverse, c.expected) << c.index;
        EXPECT_EQ(w->m_command_history->m_current != current, c.step) << c.index;
        if (c.step) {
            w->m_selected_chord_or_rest = nullptr;
            w->m_command_history->undo();
            EXPECT_EQ(LayoutDriver::settledDump(w), before) << c.index;
        }
    }
}

TEST_F(ScoreEdits, UpbeatStartCutsTheLeadingElements)
{
    ScoreBuilder b(1);
    fillQuarters(b, 1);
    KivMainWindow *w = b.window();
    const std::string before = LayoutDriver::settledDump(w);
    w->m_selected_chord_or_rest = element(w, 0, 2);
    KivMainWindow::set_upbeat_start(nullptr, w);
    // The quarters 60 and 61 are removed, and 62 keeps its place in the measure. The first element
    // therefore starts at NOTE_2 and not at 0, the same amount that the upbeat now lacks.
    EXPECT_EQ(w->m_upbeat_inverse, NOTE_2);
    EXPECT_EQ(firstNote(element(w, 0, 0))->m_pitch, 62);
    EXPECT_EQ(element(w, 0, 0)->m_midi_time, NOTE_2);
    w->m_selected_chord_or_rest = nullptr;
    w->m_command_history->undo();
    EXPECT_EQ(LayoutDriver::settledDump(w), before);

    // With an upbeat already there, only the ticks up to the element go.
    ScoreBuilder u(1);
    u.upbeat(NOTE_4);
    u.voice(0, 0).chord({60}, NOTE_4);
    for (int i = 0; i < 12; i++) u.chord({62 + (i % 5)}, NOTE_4);
    // With zero measures this writes no rests. The next line fills the voices instead, with a
    // quarter and three wholes, which are 13 quarters like the chords of voice 0.
    fillOtherVoices(u, 1, 0);
    for (int v = 1; v < VOICE_COUNT; v++) u.voice(0, v).rest(NOTE_4).rest(WHOLE_NOTE).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    firstStep(u);
    KivMainWindow *uw = u.window();
    const std::string withUpbeat = LayoutDriver::settledDump(uw);
    uw->m_selected_chord_or_rest = element(uw, 0, 2);   // on the fourth beat
    KivMainWindow::set_upbeat_start(nullptr, uw);
    // The score already began at NOTE_4, and the two quarters before the selected one are cut.
    // That makes NOTE_4 plus 2 * NOTE_4, so the new value includes the old upbeat.
    EXPECT_EQ(uw->m_upbeat_inverse, 3 * NOTE_4);
    EXPECT_EQ(firstNote(element(uw, 0, 0))->m_pitch, 63);
    EXPECT_EQ(element(uw, 0, 0)->m_midi_time, 3 * NOTE_4);
    uw->m_selected_chord_or_rest = nullptr;
    uw->m_command_history->undo();
    EXPECT_EQ(LayoutDriver::settledDump(uw), withUpbeat);

    // A triplet at the start cannot be cut.
    ScoreBuilder t(1);
    // The three eighths last as long as two, so with the quarter and the half they fill one 4/4
    // measure. Index 3 is the first element after the triplet, and cutting up to it would have to
    // break the triplet up.
    t.voice(0, 0).beginTuplet(3).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).endTuplet();
    t.chord({65}, NOTE_4).chord({67}, NOTE_2);
    fillOtherVoices(t, 1, 1);
    firstStep(t);
    KivMainWindow *tw = t.window();
    const std::string tuplet = LayoutDriver::settledDump(tw);
    tw->m_selected_chord_or_rest = element(tw, 0, 3);
    auto *r = static_cast<KivScriptedResponder *>(KivDialogRunner::getResponder());
    // Cleared again so that last() can only be the message of the action that follows.
    r->clear();
    KivMainWindow::set_upbeat_start(nullptr, tw);
    EXPECT_EQ(tw->m_upbeat_inverse, 0u);
    EXPECT_EQ(LayoutDriver::settledDump(tw), tuplet);
    // The message is checked only where a display exists; the refusal itself is checked above in
    // either case.
    if (KivDialogRunner::haveDisplay()) {
        ASSERT_NE(r->last(), nullptr);
        EXPECT_EQ(r->last()->m_text, "Upbeat not possible here because note structures must be destroyed");
    }
}

TEST_F(ScoreEdits, UpbeatActionsTakeOnlyAnElementOfTheScoresFirstMeasure)
{
    // MIDI times restart in every system: the third quarter of the first measure of system 2
    // has the same time as the third quarter of the score.
    for (bool start : {true, false}) {
        SCOPED_TRACE(start ? "set_upbeat_start" : "set_upbeat_measure");
        ScoreBuilder b(1);
        b.voice(0, 0);
        // 96 quarters make 24 measures, meant to be more than one system holds. The check on the
        // system count below stops the test if the layout ever fits them all into one.
        for (int i = 0; i < 96; i++) b.chord({60 + (i % 8)}, NOTE_4);
        fillOtherVoices(b, 1, 24);
        firstStep(b);
        KivMainWindow *w = b.window();
        KivPage *page = (KivPage *)w->m_pages->data;
        ASSERT_GE(page->getSystemCount(), 2);
        KivSystem *second = (KivSystem *)g_list_nth_data(page->m_systems, 1);
        KivChordOrRest *third =
            (KivChordOrRest *)g_list_nth_data(second->getStaff(0)->m_voices[0]->m_chord_or_rests, 2);
        ASSERT_NE(third, nullptr);
        // Makes sure the two elements really share a time, since otherwise the refusal would prove
        // nothing. An action that compared times alone would accept this one.
        ASSERT_EQ(third->m_midi_time, element(w, 0, 2)->m_midi_time);
        const std::string before = LayoutDriver::settledDump(w);
        GList *current = w->m_command_history->m_current;
        w->m_selected_chord_or_rest = third;
        if (start) KivMainWindow::set_upbeat_start(nullptr, w);
        else KivMainWindow::set_upbeat_measure(nullptr, w);
        EXPECT_EQ(w->m_upbeat_inverse, 0u);
        EXPECT_EQ(w->m_command_history->m_current, current);
        EXPECT_EQ(firstNote(element(w, 0, 0))->m_pitch, 60);
        w->m_selected_chord_or_rest = nullptr;
        EXPECT_EQ(LayoutDriver::settledDump(w), before);

        // The same quarter of system 1 is taken.
        w->m_selected_chord_or_rest = element(w, 0, 2);
        if (start) KivMainWindow::set_upbeat_start(nullptr, w);
        else KivMainWindow::set_upbeat_measure(nullptr, w);
        EXPECT_EQ(w->m_upbeat_inverse, NOTE_2);
        EXPECT_NE(w->m_command_history->m_current, current);
        // Cutting the start removes 60 and 61, so 62 comes first. The other action moves the bar
        // lines and leaves the notes, so 60 stays.
        EXPECT_EQ(firstNote(element(w, 0, 0))->m_pitch, start ? 62 : 60);
    }
}

TEST_F(ScoreEdits, BracketBraceAndConnectionRules)
{
    // Writes the flags of all staves as numbers: a brace uses 1 and 2, a bracket 4 and 8, a
    // connection 16 and 32, for start and end. A bracket on one staff has both ends there, which
    // gives 12.
    auto flags = [](KivMainWindow *w) {
        std::string s;
        for (int i = 0; i < w->m_staff_count; i++) s += std::to_string(w->m_staff_contexts[i].m_flags) + " ";
        return s;
    };
    const struct {
        const char *what;
        int first, last;   // the group present
        int firstFlag, lastFlag;
        int selFirst, selLast;
        int action;        // 0 bracket, 1 brace, 2 connected, 3 remove
        const char *after;
    } cases[] = {
        {"bracket inside a bracket is refused", 0, 3, BRACKET_START, BRACKET_END, 1, 2, 0, "4 0 0 8 "},
        {"bracket around a bracket replaces it", 1, 2, BRACKET_START, BRACKET_END, 0, 3, 0, "4 0 0 8 "},
        {"brace inside a bracket is added", 0, 3, BRACKET_START, BRACKET_END, 1, 2, 1, "4 1 2 8 "},
        {"one-staff bracket", -1, -1, 0, 0, 2, 2, 0, "0 0 12 0 "},
        {"one-staff connection does nothing", -1, -1, 0, 0, 1, 1, 2, "0 0 0 0 "},
        {"connection", -1, -1, 0, 0, 1, 3, 2, "0 16 0 32 "},
        {"connection inside a connection is refused", 0, 3, CON_BAR_START, CON_BAR_END, 1, 2, 2, "16 0 0 32 "},
        {"remove the group", 0, 3, BRACKET_START, BRACKET_END, 0, 3, 3, "0 0 0 0 "},
        {"no range does nothing", 0, 3, BRACKET_START, BRACKET_END, -1, -1, 3, "4 0 0 8 "},
    };
    for (const auto &c : cases) {
        ScoreBuilder b(4);
        KivMainWindow *w = b.window();
        // A first staff of -1 means that the score starts with no group.
        if (c.first >= 0) {
            w->m_staff_contexts[c.first].m_flags |= c.firstFlag;
            w->m_staff_contexts[c.last].m_flags |= c.lastFlag;
        }
        // The selected staff range is static and not part of the window, so it would carry over
        // into later tests. That is why it is set back to -1 after the loop.
        KivResource::m_sel_first_staff = c.selFirst;
        KivResource::m_sel_last_staff = c.selLast;
        GList *current = w->m_command_history->m_current;
        switch (c.action) {
        case 0: KivMainWindow::set_bracket(nullptr, w); break;
        case 1: KivMainWindow::set_brace(nullptr, w); break;
        case 2: KivMainWindow::set_connected(nullptr, w); break;
        default: KivMainWindow::remove_element(nullptr, w); break;
        }
        EXPECT_EQ(flags(w), c.after) << c.what;
        // These actions write the flags without making a history step, so undo does not take them
        // back.
        EXPECT_EQ(w->m_command_history->m_current, current) << c.what;
        EXPECT_FALSE(w->isScoreChanged()) << c.what;
    }
    KivResource::m_sel_first_staff = KivResource::m_sel_last_staff = -1;
}

TEST_F(ScoreEdits, HidingRestsOfABlockAndOfTheCurrentVoice)
{
    ScoreBuilder b(2);
    for (int s = 0; s < 2; s++) {
        b.voice(s, 0);
        for (int m = 0; m < 4; m++) b.chord({60}, NOTE_4).rest(NOTE_4).rest(NOTE_2);
    }
    fillOtherVoices(b, 2, 4);
    firstStep(b);
    KivMainWindow *w = b.window();
    const std::string before = LayoutDriver::settledDump(w);
    auto count = [w](int staff, bool hidden) {
        int n = 0;
        for (GList *l = ((KivPage *)w->m_pages->data)->getFirstSystem()->getStaff(staff)->m_voices[0]->m_chord_or_rests;
             l; l = l->next) {
            auto *e = (KivChordOrRest *)l->data;
            // With hidden false all rests are counted, otherwise just those carrying the status
            // bit.
            if (e->isRest() && (!hidden || (e->m_status & STAT_HIDDEN))) n++;
        }
        return n;
    };
    auto hiddenCount = [&count](int staff) { return count(staff, true); };
    const int rests = count(0, false);
    // The four written measures hold two rests each, so 8. More than that means the measures
    // appended by the layout are counted too, and hiding has to reach them as well.
    ASSERT_GT(rests, 8);
    // Nothing selected: the current voice of every staff.
    KivMainWindow::hide_rests(nullptr, w);
    EXPECT_EQ(hiddenCount(0), rests);
    EXPECT_EQ(hiddenCount(1), rests);
    KivMainWindow::unhide_rests(nullptr, w);
    EXPECT_EQ(LayoutDriver::settledDump(w), before);

    // Without a block the all-voices actions make an empty step.
    GList *current = w->m_command_history->m_current;
    KivMainWindow::hide_rests_of_all_voices(nullptr, w);
    EXPECT_NE(w->m_command_history->m_current, current);
    EXPECT_EQ(hiddenCount(0), 0);

    // A block over the first two elements of staff 1.
    w->m_selection_list = g_list_append(g_list_append(nullptr, element(w, 1, 0)), element(w, 1, 1));
    w->m_rubber_band[2] = w->m_rubber_band[3] = 10;
    KivMainWindow::hide_rests_of_all_voices(nullptr, w);
    EXPECT_EQ(hiddenCount(0), 0);
    EXPECT_EQ(hiddenCount(1), 1);
    KivMainWindow::unhide_rests_of_all_voices(nullptr, w);
    EXPECT_EQ(hiddenCount(1), 0);
    w->dropBlockSelection();
    // Five steps were made since the reference dump: hide, unhide, the empty one, and hide and
    // unhide for the block. The empty one counts too, so a change in the number of actions above
    // must change this number.
    for (int i = 0; i < 5; i++) w->m_command_history->undo();
    EXPECT_EQ(LayoutDriver::settledDump(w), before);
}

TEST_F(ScoreEdits, PaperSizesEveryPageForTheScale)
{
    ScoreBuilder b(1);
    fillQuarters(b, 1);
    KivMainWindow *w = b.window();
    w->m_paper = KivResource::getPaperInfo("A4");
    w->setPaper(false, KivResource::getPaperInfo("A3"), false, 60);
    KivPage *page = (KivPage *)w->m_pages->data;
    // For a scale of 60 the factor is 60 * 24 / 50 = 28.8. The page is in landscape, so its width
    // comes from the height of the paper and its height from the width.
    double factor = 60 * 24.0 / 50.0;
    EXPECT_DOUBLE_EQ(page->m_width, KivResource::getPaperInfo("A3")->m_height / factor);
    EXPECT_DOUBLE_EQ(page->m_height, KivResource::getPaperInfo("A3")->m_width / factor);
    EXPECT_EQ(w->m_current_scale, 60);
    EXPECT_FALSE(w->m_portrait);
    // A new page size makes the old positions wrong, so the systems must be marked for a new
    // layout.
    EXPECT_FALSE(page->getFirstSystem()->m_is_positioned);
}

TEST_F(ScoreEdits, StaffContextDialogAppliesOnlyWhatChanged)
{
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "no display";
    auto *r = static_cast<KivScriptedResponder *>(KivDialogRunner::getResponder());
    ScoreBuilder b(2, 21, 8);
    fillQuarters(b, 2);
    KivMainWindow *w = b.window();
    // This tempo, like the 21/8 and the pan of 0, is a value that must survive the dialog exactly.
    // Writing back what the widgets show would lose it.
    w->m_tempo_inverse = 700.0;
    w->m_staff_contexts[0].m_voices[0].m_pan = 0;
    const std::string before = LayoutDriver::settledDump(w);
    GList *current = w->m_command_history->m_current;
    KivSystem *system = ((KivPage *)w->m_pages->data)->getFirstSystem();

    // Accepted untouched: nothing changes, no step, not marked changed.
    r->setDefaultResponse(GTK_RESPONSE_OK);
    r->setBeforeAnswer(nullptr);
    w->editStaffContext(0, system);
    EXPECT_DOUBLE_EQ(w->m_tempo_inverse, 700.0);
    EXPECT_EQ(w->m_numerator, 21);
    EXPECT_EQ(w->m_staff_contexts[0].m_voices[0].m_pan, 0);
    EXPECT_EQ(w->m_staff_contexts[0].m_chorus, 0);
    EXPECT_EQ(w->m_command_history->m_current, current);
    EXPECT_FALSE(w->m_config_changed);
    EXPECT_EQ(LayoutDriver::settledDump(w), before);

    // A name alone: no step, but the score counts as changed.
    r->setBeforeAnswer([](GtkDialog *d, const char *) {
        gtk_entry_set_text(GTK_ENTRY(KivDialogRunner::findWidget(GTK_WIDGET(d), "staff-name")), "Oboe");
    });
    w->editStaffContext(1, system);
    ASSERT_NE(w->m_staff_contexts[1].m_staff_name, nullptr);
    EXPECT_STREQ(w->m_staff_contexts[1].m_staff_name->getText(), "Oboe");
    EXPECT_EQ(w->m_command_history->m_current, current);
    EXPECT_TRUE(w->m_config_changed);

    // Delete-staff: one step that undo takes back.
    w->m_config_changed = false;
    r->setBeforeAnswer(nullptr);
    r->setDefaultResponse(KivStaffContextDialog::RESPONSE_DELETE_STAFF);
    const std::string named = LayoutDriver::settledDump(w);
    w->editStaffContext(0, system);
    EXPECT_EQ(w->m_staff_count, 1);
    // Staff 0 is gone and the other one has moved up with its name, so "Oboe" is now found at
    // index 0.
    EXPECT_STREQ(w->m_staff_contexts[0].m_staff_name->getText(), "Oboe");
    EXPECT_FALSE(w->m_config_changed);
    w->m_command_history->undo();
    EXPECT_EQ(LayoutDriver::settledDump(w), named);
    // Without this the shared responder would keep giving the delete-staff answer after this test.
    r->clear();
}

TEST_F(ScoreEdits, TranspositionMovesATieAcrossSystemsOnce)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_2).chord({64}, NOTE_2);
    b.addSystem();
    b.voice(0, 0).chord({64}, NOTE_2).chord({67}, NOTE_2);
    b.layout();
    KivMainWindow *w = b.window();
    KivSystem *first = ((KivPage *)w->m_pages->data)->getFirstSystem();
    KivSystem *second = (KivSystem *)((KivPage *)w->m_pages->data)->m_systems->next->data;
    auto noteAt = [](KivSystem *s, int i) {
        return firstNote((KivChordOrRest *)g_list_nth_data(s->getStaff(0)->m_voices[0]->m_chord_or_rests, (guint)i));
    };
    // The notes stay the same objects wherever the layout moves them.
    KivNote *from = noteAt(first, 1), *to = noteAt(second, 0), *after = noteAt(second, 1);
    // The tie runs from the last note of the first system to the first of the second, so each of
    // its ends is met in a different system.
    from->tieWith(to);
    const std::string before = LayoutDriver::settledDump(w);
    unsigned char staves[] = {1, 0};
    runStep(w, {new KivTransposeCommand(w, 2, 1, (const char *)staves, nullptr)});
    EXPECT_EQ(from->m_pitch, 66);
    // Two semitones up from 64 is 66. A result of 68 would mean that the note was moved twice,
    // once through the tie and once as a note of its own system.
    EXPECT_EQ(to->m_pitch, 66);
    EXPECT_EQ(to->m_line, from->m_line);
    EXPECT_EQ(after->m_pitch, 69);
    w->m_command_history->undo();
    EXPECT_EQ(LayoutDriver::settledDump(w), before);
}
