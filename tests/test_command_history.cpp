/*
 * Checks undo and redo over lists of commands, and who frees the score objects those commands
 * hold. The first tests use commands that only write to a log, so the order of calls can be read
 * as a string. The later ones build a small score, execute real editing commands, record them as a
 * step in the window's history, and then clear the history or undo and replace the step. They
 * compare the running totals in KivLeftovers before and after, and the count of living elements
 * around the whole score's life. Commands are executed before their list is added, because adding
 * a list does not run it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/KivAddNoteAtCommand.h"
#include "commands/KivAppendNewPageCommand.h"
#include "commands/KivAppendStaffCommand.h"
#include "commands/KivAppendSystemCommand.h"
#include "commands/KivClipBoard.h"
#include "commands/KivClipBoardElement.h"
#include "commands/KivCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteChordCommand.h"
#include "commands/KivDeleteChordOrRestGroupCommand.h"
#include "commands/KivDeleteStaffCommand.h"
#include "commands/KivDeleteSystemCommand.h"
#include "commands/KivEreaseChordOrRestCommand.h"
#include "commands/KivEreaseNoteCommand.h"
#include "commands/KivInsertChordOrRestCommand.h"
#include "commands/KivInsertChordOrRestGroupCommand.h"
#include "commands/KivInsertStaffElemCommand.h"
#include "commands/KivInsertTiedElementCommand.h"
#include "commands/KivLeftovers.h"
#include "commands/KivMoveChordsAndRestsCommand.h"
#include "commands/KivRemoveLastPageCommand.h"
#include "commands/KivRemovePageCommand.h"
#include "commands/KivRemoveStaffElemCommand.h"
#include "support/LayoutDriver.h"
#include "support/ScoreBuilder.h"
#include "support/ToolboxTest.h"

namespace {

// Records every call in a shared log; counts its own deletion.
struct LogCommand : KivCommand {
    // The deletion counter may be null for tests that do not look at ownership. The log and the
    // counter are borrowed and must outlive the command.
    LogCommand(std::string *log, char name, int *deleted) : m_log(log), m_name(name), m_deleted(deleted) {}
    ~LogCommand() override { if (m_deleted) ++*m_deleted; }
    // An entry is a sign, the name and a trailing "a" when adjust is set, so "+ba" means b was
    // executed with adjust, not that b and a ran.
    void execute(bool adjust) override { *m_log += std::string("+") + m_name + (adjust ? "a" : ""); }
    void unexecute(bool adjust) override { *m_log += std::string("-") + m_name + (adjust ? "a" : ""); }
    std::string *m_log;
    char m_name;
    int *m_deleted;
};

struct HistoryTest : ::testing::Test {
    // The log and the counter are declared before the history, so they are destroyed after it and
    // stay valid for commands that go with it.
    std::string log;
    int deleted = 0;
    KivCommandHistory history{nullptr};

    // Makes one history step with a command per letter. The returned pointer is for comparing
    // identity; the history may delete the list once the step has been undone and another is
    // added.
    KivCommandList *step(const char *names)
    {
        KivCommandList *list = new KivCommandList(nullptr);
        for (const char *c = names; *c; ++c) {
            LogCommand *command = new LogCommand(&log, *c, &deleted);
            // Execution comes first and without adjust, which is why a fresh step logs "+a+b"
            // while a redo logs "+aa+ba".
            command->execute(false);
            list->addCommand(command);
        }
        history.addCommandList(list);
        return list;
    }
};

} // namespace

TEST_F(HistoryTest, UndoRunsLastToFirstAndRedoFirstToLast)
{
    step("ab");
    EXPECT_EQ(log, "+a+b");
    log.clear();
    history.undo();
    // Read this as "-ba" then "-aa": b is undone before a, both with adjust set. The reverse order
    // matters because a later command may rest on what an earlier one did.
    EXPECT_EQ(log, "-ba-aa");
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(history.canRedo());
    log.clear();
    history.redo();
    EXPECT_EQ(log, "+aa+ba");
    EXPECT_TRUE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

TEST_F(HistoryTest, UndoAndRedoAtTheEndsDoNothing)
{
    // An empty history must accept both calls. Further down, the redo with nothing undone and the
    // second undo past the first step add nothing to the log either.
    history.undo();
    history.redo();
    EXPECT_EQ(log, "");
    step("a");
    log.clear();
    history.redo();
    history.undo();
    history.undo();
    EXPECT_EQ(log, "-aa");
    history.redo();
    EXPECT_EQ(log, "-aa+aa");
}

TEST_F(HistoryTest, NewStepDeletesOnlyTheUndoneSteps)
{
    KivCommandList *first = step("a");
    step("b");
    step("c");
    history.undo();
    history.undo();
    // Undone steps must survive as long as a redo is possible, so nothing is deleted yet. Adding d
    // then makes b and c unreachable, which gives two deletions and leaves a and d.
    EXPECT_EQ(deleted, 0);
    KivCommandList *fresh = step("d");
    EXPECT_EQ(deleted, 2);
    ASSERT_EQ(g_list_length(history.m_command_lists), 2u);
    EXPECT_EQ(history.m_command_lists->data, first);
    EXPECT_EQ(history.getCurrent(), fresh);
    EXPECT_FALSE(history.canRedo());
}

TEST_F(HistoryTest, NewStepAfterUndoingEverythingFreesTheUndoneSteps)
{
    step("a");
    step("b");
    step("c");
    history.undo();
    history.undo();
    history.undo();
    // The position is now before the first step, so the new one has no predecessor to be linked
    // after. The three old steps must go and d becomes the whole list.
    step("d");
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(g_list_length(history.m_command_lists), 1u);
}

TEST_F(HistoryTest, SavedPositionLostWithItsStepStaysChanged)
{
    EXPECT_TRUE(history.atSavedPosition());
    step("a");
    step("b");
    history.setSavedPosition();
    EXPECT_TRUE(history.atSavedPosition());
    history.undo();
    EXPECT_FALSE(history.atSavedPosition());
    // The save was made with two steps done, and a followed by c is two steps again. A position
    // kept as a mere count would match here, although the saved state went away with b.
    step("c");
    EXPECT_FALSE(history.atSavedPosition());
    history.undo();
    EXPECT_FALSE(history.atSavedPosition());
    history.redo();
    EXPECT_FALSE(history.atSavedPosition());
    // Only a new save makes the history match again.
    history.setSavedPosition();
    EXPECT_TRUE(history.atSavedPosition());
}

TEST_F(HistoryTest, ResetForgetsStepsAndSavedPosition)
{
    KivCommandList *a = step("a");
    history.setSavedPosition();
    history.reset();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_TRUE(history.atSavedPosition());
    // Reset lets go of the steps without deleting them, so the test still owns the list and
    // deletes it itself.
    EXPECT_EQ(deleted, 0);
    delete a;
}

TEST(CommandList, BreakMarkExecutesOnlyTheLaterCommands)
{
    std::string log;
    KivCommandList list(nullptr);
    LogCommand *done = new LogCommand(&log, 'a', nullptr);
    done->execute(false);
    // The mark tells the list that a has already run, so the later call must start at b.
    list.addCommandAndSetBreak(done);
    list.addCommand(new LogCommand(&log, 'b', nullptr));
    list.addCommand(new LogCommand(&log, 'c', nullptr));
    // Runs b and c, then moves the mark behind them. If it stayed after a, the next call would log
    // b and c a second time instead of d alone.
    list.executeAfterBreakAndSetBreak();
    EXPECT_EQ(log, "+a+b+c");
    list.addCommand(new LogCommand(&log, 'd', nullptr));
    list.executeAfterBreak();
    EXPECT_EQ(log, "+a+b+c+d");
    EXPECT_EQ(list.getNumberOfCommands(), 4);
}

TEST(CommandList, WithoutBreakMarkExecutesEverything)
{
    std::string log;
    KivCommandList list(nullptr);
    list.addCommand(new LogCommand(&log, 'a', nullptr));
    list.addCommand(new LogCommand(&log, 'b', nullptr));
    // With no mark set, execution starts at the first command.
    list.executeAfterBreak();
    EXPECT_EQ(log, "+a+b");
}

// Commands put in front run before the others and are undone after them, in their own order.
TEST(CommandList, CommandsInFrontRunFirstAndUndoLast)
{
    std::string log;
    KivCommandList list(nullptr);
    list.addCommandInFront(new LogCommand(&log, 'x', nullptr));
    list.addCommand(new LogCommand(&log, 'a', nullptr));
    list.addCommand(new LogCommand(&log, 'b', nullptr));
    // y arrives after a and b but must land behind x and before a. Inserting at the very head
    // would give y, x and reverse the order of the front commands.
    list.addCommandInFront(new LogCommand(&log, 'y', nullptr));
    list.addCommand(new LogCommand(&log, 'c', nullptr));
    list.execute(false);
    EXPECT_EQ(log, "+x+y+a+b+c");
    log.clear();
    list.unexecute(false);
    EXPECT_EQ(log, "-c-b-a-y-x");
    EXPECT_EQ(list.getNumberOfCommands(), 5);
}

namespace {

using Counts = KivLeftovers::Counts;

// The arguments run from the largest kind to the smallest: pages, systems, staves, elements,
// notes. The case tables below are read in this order.
Counts counts(long pages, long systems, long staffs, long elements, long notes)
{
    Counts c;
    c.pages = pages;
    c.systems = systems;
    c.staffs = staffs;
    c.elements = elements;
    c.notes = notes;
    return c;
}

// Comparing text lets one expectation cover the five totals, and a failure shows them by name.
std::string text(const Counts &c)
{
    return "pages " + std::to_string(c.pages) + ", systems " + std::to_string(c.systems) + ", staffs " +
           std::to_string(c.staffs) + ", elements " + std::to_string(c.elements) + ", notes " +
           std::to_string(c.notes);
}

// What the leftovers freed since the given totals.
std::string freedSince(const Counts &before)
{
    // The totals keep growing across tests, so only the difference from an earlier snapshot means
    // anything.
    const Counts &now = KivLeftovers::s_freed;
    return text(counts(now.pages - before.pages, now.systems - before.systems, now.staffs - before.staffs,
                       now.elements - before.elements, now.notes - before.notes));
}

// Gives a step something to contain while it holds nothing of the score, so it adds nothing to the
// freed totals.
struct NoCommand : KivCommand {
    void execute(bool) override {}
    void unexecute(bool) override {}
};

// Two staves over two pages (two systems, then one). In every system the first staff holds a
// chord of two notes, a chord and a rest, and a clef change; the second staff a whole rest.
struct FreeingScore {
    ScoreBuilder b{2};
    std::vector<KivSystem *> systems;
    std::vector<KivPage *> pages;

    FreeingScore()
    {
        for (int s = 0; s < 3; s++) {
            // The page is added before its system so that the third system lands on the second
            // page. The builder starts with a page and a system, which the first round uses as
            // they are.
            if (s == 2) pages.push_back(b.addPage());
            if (s > 0) b.addSystem();
            if (s == 0) pages.push_back(b.page());
            systems.push_back(b.system());
            // The cases pick elements by these positions: 0 is the two-note chord, 1 the
            // single-note chord and 2 the rest. Their lengths fill one whole note.
            b.voice(0, 0).chord({60, 64}, NOTE_2).chord({67}, NOTE_4).rest(NOTE_4);
            b.voice(1, 0).rest(WHOLE_NOTE);
            b.clefChange(0, NOTE_2, BASS_CLEF);
        }
        b.layout();
    }
    KivMainWindow *w() { return b.window(); }
    KivVoice *voice(int system, int staff = 0) { return systems[(size_t)system]->getStaff(staff)->m_voices[0]; }
    KivChordOrRest *element(int system, int index, int staff = 0)
    {
        // The position is looked up in the voice as it is now, so the same index can name another
        // element after an erase or insert.
        return (KivChordOrRest *)g_list_nth_data(voice(system, staff)->m_chord_or_rests, (guint)index);
    }
    KivChordOrRest *clef(int system)
    {
        return (KivChordOrRest *)systems[(size_t)system]->getStaff(0)->m_staff_elements->data;
    }
    // The rest knows its voice but is not yet in the voice's list; a command has to insert it.
    KivChordOrRest *newRest(int system, unsigned int length)
    {
        return new KivChordOrRest(voice(system), TYPE_REST, false, 3, 0, length, NORMAL_NOTE, 0, 0);
    }
    // Executes a command as the editing code does and records it in the step.
    void run(KivCommandList *step, KivCommand *command)
    {
        command->execute(false);
        step->addCommand(command);
    }
};

// Elements that the step's layout moves dropped (whole-rest measures off the score's end).
long droppedRests(KivCommandList *step)
{
    long dropped = 0;
    for (GList *l = step->m_commands; l; l = l->next) {
        // The cast gives null for commands of other kinds, which are skipped. Moves that put their
        // elements elsewhere in the score are skipped too, as only those marked m_remove_only take
        // elements out for good.
        auto *move = dynamic_cast<KivMoveChordsAndRestsCommand *>((KivCommand *)l->data);
        if (!move || !move->getClipBoard()->m_remove_only) continue;
        for (GList *g = move->getClipBoard()->m_elements; g; g = g->next)
            dropped += (long)g_list_length(((KivClipBoardElement *)g->data)->elements);
    }
    return dropped;
}

struct FreeingCase {
    const char *name;
    // A plain function pointer, so the lambdas capture nothing and get the score and the step as
    // arguments.
    void (*make)(FreeingScore &s, KivCommandList *step);
    Counts whenCleared;    // executed, then the history cleared (the score goes)
    Counts whenReplaced;   // undone, then a new step made
    bool dropsRests;       // the cleared elements are the rests the step's layout dropped
};

// An object is counted once, under its own kind, and its contents are not added: a deleted system
// counts as one system and no elements. A case that only takes things out has zeros in its second
// set of counts, because undo gives them back to the score.
const FreeingCase FREEING_CASES[] = {
    {"erase a chord", [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivEreaseChordOrRestCommand(s.element(0, 1))); },
     counts(0, 0, 0, 1, 0), counts(0, 0, 0, 0, 0), false},
    {"replace a chord by a rest",
     [](FreeingScore &s, KivCommandList *l) {
         // Both commands share one step. Executed, the step holds the erased chord; undone, the
         // chord is back and the step holds the new rest. Each way one element is freed, but not
         // the same one.
         s.run(l, new KivEreaseChordOrRestCommand(s.element(0, 1)));
         s.run(l, new KivInsertChordOrRestCommand(s.voice(0), 1, s.newRest(0, NOTE_4)));
     },
     counts(0, 0, 0, 1, 0), counts(0, 0, 0, 1, 0), false},
    {"erase a note",
     [](FreeingScore &s, KivCommandList *l) {
         KivChordOrRest *chord = s.element(0, 0);
         // The chord has two notes, so it stays in the score with one and only a note is freed.
         s.run(l, new KivEreaseNoteCommand(chord, (KivNote *)g_list_last(chord->m_notes)->data));
     },
     counts(0, 0, 0, 0, 1), counts(0, 0, 0, 0, 0), false},
    {"add a note", [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivAddNoteAtCommand(s.voice(0), s.element(0, 1), 8, NORMAL_NOTE, 0)); },
     counts(0, 0, 0, 0, 0), counts(0, 0, 0, 0, 1), false},
    {"turn a chord into a rest", [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivDeleteChordCommand(s.element(0, 0))); },
     counts(0, 0, 0, 0, 0), counts(0, 0, 0, 0, 0), false},
    {"delete a group",
     [](FreeingScore &s, KivCommandList *l) {
         // Taking positions 1 and 2 leaves the two-note chord in the voice. The step then holds
         // two elements.
         GList *group = g_list_append(g_list_append(nullptr, s.element(1, 1)), s.element(1, 2));
         s.run(l, new KivDeleteChordOrRestGroupCommand(s.voice(1), group));
     },
     counts(0, 0, 0, 2, 0), counts(0, 0, 0, 0, 0), false},
    {"insert a group",
     [](FreeingScore &s, KivCommandList *l) {
         // Position 3 is just behind the three existing elements, so the group goes to the end of
         // the voice.
         GList *group = g_list_append(g_list_append(nullptr, s.newRest(1, NOTE_8)), s.newRest(1, NOTE_8));
         s.run(l, new KivInsertChordOrRestGroupCommand(s.voice(1), group, 3));
     },
     counts(0, 0, 0, 0, 0), counts(0, 0, 0, 2, 0), false},
    {"insert a tied piece", [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivInsertTiedElementCommand(s.voice(2), s.element(2, 0), NOTE_4, 0)); },
     counts(0, 0, 0, 0, 0), counts(0, 0, 0, 1, 0), false},
    {"remove a clef change", [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivRemoveStaffElemCommand(s.w(), 0, s.clef(1), false)); },
     counts(0, 0, 0, 1, 0), counts(0, 0, 0, 0, 0), false},
    {"insert a clef change",
     [](FreeingScore &s, KivCommandList *l) {
         KivStaff *staff = s.systems[2]->getStaff(1);
         // The clef is made here and belongs to the score only while the command is executed.
         // After undo the step alone holds it, so replacing the step frees one element.
         auto *clef = new KivChordOrRest(staff->m_voices[0], TYPE_CLEF, (uint32_t)ALTO_CLEF, 0, NOTE_4, 0);
         s.run(l, new KivInsertStaffElemCommand(clef, TREBLE_CLEF, 0, staff, false));
     },
     counts(0, 0, 0, 0, 0), counts(0, 0, 0, 1, 0), false},
    // The deleted staves stay with their systems, which free them when they go.
    {"delete a staff", [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivDeleteStaffCommand(s.w(), 1)); },
     counts(0, 0, 0, 0, 0), counts(0, 0, 0, 0, 0), false},
    {"append a staff",
     [](FreeingScore &s, KivCommandList *l) {
         KivSystem *system = s.systems[0];
         // The new staff is counted as a staff only after undo, since an executed append leaves it
         // with its system.
         s.run(l, new KivAppendStaffCommand(system, new KivStaff(system, 0.0, system->m_system_width, 2, true)));
     },
     counts(0, 0, 0, 0, 0), counts(0, 0, 1, 0, 0), false},
    {"delete a system", [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivDeleteSystemCommand(s.systems[1])); },
     counts(0, 1, 0, 0, 0), counts(0, 0, 0, 0, 0), false},
    {"append a system", [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivAppendSystemCommand(s.pages[1])); },
     counts(0, 0, 0, 0, 0), counts(0, 1, 0, 0, 0), false},
    {"remove a page", [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivRemovePageCommand(s.w(), s.pages[0])); },
     counts(1, 0, 0, 0, 0), counts(0, 0, 0, 0, 0), false},
    {"remove the last page", [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivRemoveLastPageCommand(s.w())); },
     counts(1, 0, 0, 0, 0), counts(0, 0, 0, 0, 0), false},
    {"append a page", [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivAppendNewPageCommand(s.w(), 2, 4)); },
     counts(0, 0, 0, 0, 0), counts(1, 0, 0, 0, 0), false},
    // The last system of the score, too full of whole-rest measures, drops them.
    {"a layout that drops rest measures",
     [](FreeingScore &s, KivCommandList *l) {
         // Sixty more whole rests for each staff go into the last system, far more than it has
         // room for.
         for (int i = 0; i < 60; i++) {
             s.b.voice(0, 0).rest(WHOLE_NOTE);
             s.b.voice(1, 0).rest(WHOLE_NOTE);
         }
         s.b.layout();
         // Passing the step records the layout's moves in it, which is where droppedRests finds
         // them and what the history later frees.
         LayoutDriver::layoutSystemsFrom(s.w(), s.systems[2], l);
     },
     counts(0, 0, 0, -1, 0), counts(0, 0, 0, 0, 0), true},
};

class StepFreeing : public ToolboxTest {};

}  // namespace

// When a step goes for good, what it alone holds is freed, once, by kind: what it took out of
// the score when it was executed and the score goes, what it made when it was undone and a new
// step replaces it. The score itself loses nothing: when the window goes, every element is gone.
TEST_F(StepFreeing, WhatAStepTookOutOrMadeIsFreedWhenItGoes)
{
    for (const FreeingCase &c : FREEING_CASES) {
        // Each case gets a fresh score for each of the two endings, so one run cannot change the
        // positions or totals of the other.
        for (bool undone : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (undone ? ", undone and replaced" : ", executed and cleared"));
            // Taken before the score exists and compared after the inner block has destroyed it,
            // so elements of the score and of the steps are both covered.
            const long aliveAtStart = KivAliveCount::s_count;
            Counts expected = undone ? c.whenReplaced : c.whenCleared;
            {
                FreeingScore s;
                KivMainWindow *w = s.w();
                KivCommandList *step = new KivCommandList(w);
                c.make(s, step);
                // A case that recorded nothing would otherwise pass with zeros.
                ASSERT_GT(step->getNumberOfCommands(), 0);
                if (c.dropsRests && !undone) {
                    // How many rests are dropped depends on the layout, so the -1 in the table is
                    // replaced by a count. It has to be taken now, while the step still exists.
                    expected.elements = droppedRests(step);
                    EXPECT_GT(expected.elements, 0) << "the layout dropped no rests";
                }
                w->m_command_history->addCommandList(step);
                // Snapshot after the step is recorded, so only what the undo and replacement, or
                // the clear, frees is counted.
                const Counts before = KivLeftovers::s_freed;
                if (undone) {
                    w->m_command_history->undo();
                    KivCommandList *next = new KivCommandList(w);
                    next->addCommand(new NoCommand);
                    w->m_command_history->addCommandList(next);
                } else {
                    w->m_command_history->clear(w->m_pages);
                }
                EXPECT_EQ(freedSince(before), text(expected));
            }
            // A higher count means elements were left behind, a lower one that some were destroyed
            // twice. The freed totals alone would not show what happens to the elements that stay
            // in the score.
            EXPECT_EQ(KivAliveCount::s_count, aliveAtStart) << "elements left behind or freed twice";
        }
    }
}

namespace {

// A step, undone, and a new step that takes out again what the undone one took out: the
// new step holds it now, so it stays until the new step goes.
struct TakenAgainCase {
    const char *name;
    void (*undoneStep)(FreeingScore &s, KivCommandList *step);
    // Runs after the first step has been undone, so it meets the same objects back in their
    // places.
    void (*newStep)(FreeingScore &s, KivCommandList *step);
    Counts whenCleared;   // after the replacement, the history cleared
};

const TakenAgainCase TAKEN_AGAIN_CASES[] = {
    {"the same chord erased again",
     [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivEreaseChordOrRestCommand(s.element(0, 1))); },
     [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivEreaseChordOrRestCommand(s.element(0, 1))); },
     counts(0, 0, 0, 1, 0)},
    {"the erased note's chord in a group deleted",
     [](FreeingScore &s, KivCommandList *l) {
         // The note returns to its chord on undo, then the chord leaves with the group. Only one
         // element is expected, with no separate note, because the note is now part of what the
         // chord holds.
         KivChordOrRest *chord = s.element(0, 0);
         s.run(l, new KivEreaseNoteCommand(chord, (KivNote *)chord->m_notes->data));
     },
     [](FreeingScore &s, KivCommandList *l) {
         GList *group = g_list_append(nullptr, s.element(0, 0));
         s.run(l, new KivDeleteChordOrRestGroupCommand(s.voice(0), group));
     },
     counts(0, 0, 0, 1, 0)},
    {"the erased chord's system deleted",
     [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivEreaseChordOrRestCommand(s.element(1, 1))); },
     [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivDeleteSystemCommand(s.systems[1])); },
     counts(0, 1, 0, 0, 0)},
    {"the deleted system's page removed",
     [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivDeleteSystemCommand(s.systems[2])); },
     [](FreeingScore &s, KivCommandList *l) { s.run(l, new KivRemoveLastPageCommand(s.w())); },
     counts(1, 0, 0, 0, 0)},
};

}  // namespace

TEST_F(StepFreeing, WhatTheNewStepTakesOutAgainStaysUntilItGoes)
{
    for (const TakenAgainCase &c : TAKEN_AGAIN_CASES) {
        SCOPED_TRACE(c.name);
        const long aliveAtStart = KivAliveCount::s_count;
        {
            FreeingScore s;
            KivMainWindow *w = s.w();
            KivCommandList *first = new KivCommandList(w);
            c.undoneStep(s, first);
            w->m_command_history->addCommandList(first);
            // The undo must come before the second step is made: it puts the object back into the
            // score, where the new command can find it and take it out again.
            w->m_command_history->undo();
            KivCommandList *second = new KivCommandList(w);
            c.newStep(s, second);
            Counts before = KivLeftovers::s_freed;
            // Adding the second step deletes the first while both refer to the same object. The
            // first must not free it, or the second would be left with a dangling pointer, so the
            // expected total is zero.
            w->m_command_history->addCommandList(second);
            EXPECT_EQ(freedSince(before), text(counts(0, 0, 0, 0, 0)));
            before = KivLeftovers::s_freed;
            // Now the second step goes as well, and the object is freed once, under the kind that
            // step took out.
            w->m_command_history->clear(w->m_pages);
            EXPECT_EQ(freedSince(before), text(c.whenCleared));
        }
        EXPECT_EQ(KivAliveCount::s_count, aliveAtStart) << "elements left behind or freed twice";
    }
}
