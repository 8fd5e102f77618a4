// Element commands: each one undoes and redoes exactly (the whole score's dump), plus the
// values they must restore that no dump shows (stem and beam drags, rest lines, filler marks).

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

#include "commands/KivChangeChordOrRestLengthCommand.h"
#include "commands/KivChangeChordOrRestStatusCommand.h"
#include "commands/KivChangeXPositionCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteChordCommand.h"
#include "commands/KivDeleteChordOrRestGroupCommand.h"
#include "commands/KivEreaseChordOrRestCommand.h"
#include "commands/KivFixIntermediateCommand.h"
#include "commands/KivFlipValuesCommand.h"
#include "commands/KivInsertChordOrRestCommand.h"
#include "commands/KivInsertTiedElementCommand.h"
#include "commands/KivRemoveConstraintsCommand.h"
#include "commands/KivRestMoveCommand.h"
#include "commands/KivSetToTupletCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/VoiceElements.h"

namespace {

// Times, measures, beams and tuplets as the layout leaves them, then a dump.
std::string settle(ScoreBuilder &b)
{
    // The strings compared in expectExactUndo come from here, so both sides are dumped after the
    // same layout. A dump taken without it would mix the command's effect with work the layout had
    // still to do.
    b.layoutWithGroups();
    return ScoreDump::dump(b.window());
}

// Runs one command as a step of the window (execute, record), then undo must give back
// `before` and redo the state after the step.
void expectExactUndo(ScoreBuilder &b, KivCommand *command, const std::string &before, bool changes = true)
{
    // Neither the list nor the command is deleted here, so a command passed in has to be made with
    // new. Tests that drive a command directly keep it on the stack instead.
    auto *list = new KivCommandList(b.window(), b.system());
    list->addCommand(command);
    list->execute(false);
    KivCommandHistory *history = b.window()->m_command_history;
    history->addCommandList(list);
    // The layout runs between the step and its undo, so undo has to cope with a score that was
    // laid out again after the change.
    std::string after = settle(b);
    // Without this check a command that did nothing would pass, because undo and redo would
    // trivially give the same dump.
    if (changes) {
        EXPECT_NE(after, before);
    }
    history->undo();
    EXPECT_EQ(settle(b), before);
    history->redo();
    EXPECT_EQ(settle(b), after);
}

// Two beamed eighths, a quarter tied on into a half, a quarter rest; voice 2 holds one
// quarter rest and the fill.
void buildSmallScore(ScoreBuilder &b)
{
    // The cases below pick elements by index: 0 and 1 are the eighths, 2 the quarter, 3 the half
    // tied to it, 4 the two-note chord, 5 the rest and 6 the last half. The lengths add up to a
    // whole note at index 3 and again at index 6. Inserting an element here shifts those indexes.
    b.voice(0, 0).chord({60, 64}, NOTE_8).chord({62}, NOTE_8).chord({65}, NOTE_4).chord({65}, NOTE_2);
    // This ties the chord added last to the one before it, so it has to stand before the next
    // chord is appended.
    b.tieToPrevious();
    b.chord({67, 72}, NOTE_4).rest(NOTE_4).chord({69}, NOTE_2);
}

}  // namespace

TEST(ElementCommands, EveryCommandUndoesAndRedoesExactly)
{
    // A case holds a function instead of a finished command, because the command needs pointers to
    // elements of a score that does not exist until the loop below builds it.
    struct Case {
        const char *name;
        std::function<KivCommand *(KivVoice *)> make;
    };
    const std::vector<Case> cases = {
        {"delete beamed chord", [](KivVoice *v) { return new KivDeleteChordCommand(at(v, 0)); }},
        {"delete tied chord", [](KivVoice *v) { return new KivDeleteChordCommand(at(v, 3)); }},
        {"erase element", [](KivVoice *v) { return new KivEreaseChordOrRestCommand(at(v, 4)); }},
        {"insert at position",
         [](KivVoice *v) {
             // Position 1 puts the rest between the two beamed eighths, so the beam's run is
             // interrupted and has to be whole again after undo.
             return new KivInsertChordOrRestCommand(
                 v, 1, new KivChordOrRest(v, TYPE_REST, false, 3, 0, NOTE_8, NORMAL_NOTE, 0, 0));
         }},
        {"shorten", [](KivVoice *v) { return new KivChangeChordOrRestLengthCommand(at(v, 2), NOTE_8, 1); }},
        {"status", [](KivVoice *v) { return new KivChangeChordOrRestStatusCommand(at(v, 1), STAT_BREAK_BEAM); }},
        {"tuplet word",
         [](KivVoice *v) { return new KivSetToTupletCommand(at(v, 0), 3u); }},
        {"move after the next one",
         [](KivVoice *v) { return new KivChangeXPositionCommand(v, at(v, 1), at(v, 0), false); }},
        {"move before the first one",
         [](KivVoice *v) { return new KivChangeXPositionCommand(v, at(v, 0), at(v, 4), true); }},
        {"tied split", [](KivVoice *v) { return new KivInsertTiedElementCommand(v, at(v, 4), NOTE_8, 0); }},
        {"rest line", [](KivVoice *v) { return new KivRestMoveCommand(at(v, 5), at(v, 5)->m_line, 7); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh score per case keeps the indexes above valid whatever the previous case did. The
        // score is settled before the command is made, so a value read while making it, such as
        // the rest's m_line, is the one the layout left.
        ScoreBuilder b(1);
        buildSmallScore(b);
        std::string before = settle(b);
        expectExactUndo(b, c.make(b.currentVoice()), before);
    }
}

TEST(ElementCommands, DeletedChordComesBackWithItsNotes)
{
    ScoreBuilder b(1);
    buildSmallScore(b);
    settle(b);
    KivVoice *v = b.currentVoice();
    KivChordOrRest *chord = at(v, 4);
    // The address of the list head is kept to show that undo hands back the very same list. A
    // rebuilt list with equal notes would pass a dump comparison but break pointers to the old
    // notes, such as ties.
    GList *notes = chord->m_notes;
    KivDeleteChordCommand command(chord);
    command.execute(false);
    // Deleting leaves the element in place as a rest of the same length, a quarter here, so the
    // time of the voice does not change.
    EXPECT_TRUE(chord->isRest());
    EXPECT_EQ(chord->m_length, (uint32_t)NOTE_4);
    command.unexecute(false);
    EXPECT_TRUE(chord->isChord());
    EXPECT_EQ(chord->m_notes, notes);
    EXPECT_EQ(g_list_length(chord->m_notes), 2u);
}

TEST(ElementCommands, AppendedElementIsUnlinkedWhereverItStands)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_2);
    settle(b);
    KivVoice *v = b.currentVoice();
    auto *rest = new KivChordOrRest(v, TYPE_REST, false, 3, 0, NOTE_2, NORMAL_NOTE, 0, 0);
    // Position -1 means append.
    KivInsertChordOrRestCommand insert(v, -1, rest);
    insert.execute(false);
    EXPECT_EQ(g_list_last(v->m_chord_or_rests)->data, rest);
    // Something else goes in before it: undo still finds it.
    auto *other = new KivChordOrRest(v, TYPE_REST, false, 3, 0, NOTE_4, NORMAL_NOTE, 0, 0);
    // The list is changed behind the command's back, which moves the rest up by one index. An undo
    // that relied on the index from the insertion would unlink a different element.
    v->m_chord_or_rests = g_list_prepend(v->m_chord_or_rests, other);
    insert.unexecute(false);
    EXPECT_EQ(g_list_find(v->m_chord_or_rests, rest), nullptr);
    // The test deletes both elements itself, and each has to be out of the voice's list first, or
    // the voice would be left with a pointer to freed memory.
    v->m_chord_or_rests = g_list_remove(v->m_chord_or_rests, other);
    delete other;
    delete rest;
}

TEST(ElementCommands, ReorderingTakesTheReferencePositionAfterUnlinking)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    settle(b);
    KivVoice *v = b.currentVoice();
    KivChordOrRest *a = at(v, 0), *bb = at(v, 1), *c = at(v, 2), *d = at(v, 3);
    // This puts a behind bb. Once a is unlinked, bb stands at 0, so a belongs at 1. Using bb's old
    // index 1 would insert a at 2, behind c, which is why c is checked as well.
    KivChangeXPositionCommand command(v, bb, a, false);
    command.execute(false);
    EXPECT_EQ(at(v, 0), bb);
    EXPECT_EQ(at(v, 1), a);
    EXPECT_EQ(at(v, 2), c);
    command.unexecute(false);
    EXPECT_EQ(at(v, 0), a);
    EXPECT_EQ(at(v, 1), bb);
    // d was not involved; finding it at 3 after undo shows that the elements behind the pair kept
    // their places.
    EXPECT_EQ(at(v, 3), d);
}

TEST(ElementCommands, GroupDeletionUndoReinsertsTheRunInOrder)
{
    ScoreBuilder b(1);
    for (int p : {60, 62, 64, 65, 67, 69, 71, 72}) b.voice(0, 0).chord({p}, NOTE_8);
    std::string before = settle(b);
    KivVoice *v = b.currentVoice();
    GList *group = nullptr;
    // The run is the fifth to seventh of eight eighths, so there are neighbours on both sides that
    // show a wrong insertion point.
    for (int i = 4; i <= 6; i++) group = g_list_append(group, at(v, i));
    KivChordOrRest *first = at(v, 4), *third = at(v, 6);
    auto *command = new KivDeleteChordOrRestGroupCommand(v, group);
    auto *list = new KivCommandList(b.window(), b.system());
    list->addCommand(command);
    list->execute(false);
    // getPosition gives -1 for an element that is not in the voice.
    EXPECT_EQ(v->getPosition(first), -1);
    b.window()->m_command_history->addCommandList(list);
    b.window()->m_command_history->undo();
    // The pointers are compared before the next layout and in addition to the dump. Reinserting
    // the three one by one at index 4 in forward order would leave the third at 4 and the first at
    // 6.
    EXPECT_EQ(at(v, 4), first);
    EXPECT_EQ(at(v, 6), third);
    EXPECT_EQ(settle(b), before);
}

// A rest moved and moved back must not keep the user-placed mark it never had: a rest made a
// chord would otherwise carry it into the file.
TEST(ElementCommands, RestMoveUndoRestoresTheUserPlacedMark)
{
    // Both starting states are needed: an undo that simply cleared the mark would pass the
    // automatic run but lose the mark of a rest placed earlier.
    for (bool placedBefore : {false, true}) {
        SCOPED_TRACE(placedBefore ? "placed before" : "automatic before");
        ScoreBuilder b(1);
        b.voice(0, 0).rest(NOTE_4).chord({60}, NOTE_2, 1);
        settle(b);
        KivChordOrRest *rest = at(b.currentVoice(), 0);
        if (placedBefore) rest->setRestLine(2);
        int oldLine = rest->m_line;
        uint32_t oldStatus = rest->m_status;
        // The height is saved because undo has to restore it together with the line; no layout
        // runs in this test that could correct it.
        double oldY = rest->m_ypos;
        KivRestMoveCommand command(rest, oldLine, 6);
        command.execute(false);
        EXPECT_EQ(rest->m_line, 6);
        EXPECT_NE(rest->m_status & STAT_USER_PLACED_REST, 0u);
        command.unexecute(false);
        EXPECT_EQ(rest->m_line, oldLine);
        EXPECT_EQ(rest->m_status, oldStatus);
        EXPECT_DOUBLE_EQ(rest->m_ypos, oldY);
        command.execute(true);
        EXPECT_EQ(rest->m_line, 6);
    }
}

// A rest of voice 2 lengthened to a whole-measure rest becomes an invisible filler; undo must
// make it a visible rest again ("r", not "rh").
TEST(ElementCommands, LengthUndoRestoresTheFillerMark)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, WHOLE_NOTE);
    b.voice(0, 1).rest(NOTE_2).rest(NOTE_2);
    std::string before = settle(b);
    KivVoice *v = b.currentVoice();
    KivChordOrRest *rest = at(v, 0);
    ASSERT_FALSE(rest->isAutoHidden());
    auto *list = new KivCommandList(b.window(), b.system());
    // The second half rest goes before the first one grows, so the voice passes from two halves to
    // one half and then to a whole note, without exceeding the measure in between.
    list->addCommand(new KivEreaseChordOrRestCommand(at(v, 1)));
    list->addCommand(new KivChangeChordOrRestLengthCommand(rest, WHOLE_NOTE, 0));
    list->execute(false);
    // The mark is read before any layout, here and after the undo, so it has to be the commands'
    // own work.
    EXPECT_TRUE(rest->isAutoHidden());
    KivCommandHistory *history = b.window()->m_command_history;
    history->addCommandList(list);
    history->undo();
    EXPECT_FALSE(rest->isAutoHidden());
    EXPECT_EQ(settle(b), before);
    history->redo();
    EXPECT_TRUE(rest->isAutoHidden());
}

TEST(ElementCommands, FixAfterAStemDragWritesOnlyWhatChanged)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_2, 1);
    settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);
    // The test plays the part of the drag: it stores the values from before in the pre-drag
    // fields, then changes the stem height. The command compares the two when it is constructed,
    // so the order matters. Status is stored but unchanged, and therefore must not count as a
    // change.
    chord->m_pre_drag_status = chord->m_status;
    chord->m_pre_drag_stem_height = chord->m_stem_height;
    chord->m_stem_height = 1.2;
    KivFixIntermediateCommand command(chord);
    EXPECT_TRUE(command.changesStemHeight());
    EXPECT_FALSE(command.changesBeamYOffs());
    EXPECT_FALSE(command.changesSlopeOffs());
    EXPECT_FALSE(command.changesStatus());
    command.execute(false);
    // Running the command overwrites the pre-drag fields, so the 0.748 that undo restores below
    // has to be kept in the command itself.
    EXPECT_DOUBLE_EQ(chord->m_pre_drag_stem_height, -10010.0);
    EXPECT_EQ(chord->m_pre_drag_slope_offs, -1000);
    // A later beam offset is not the command's business.
    chord->m_beam_y_offs = 0.4;
    command.unexecute(true);
    EXPECT_DOUBLE_EQ(chord->m_stem_height, 0.748);
    // The offset set after the command ran survives the undo, since the command recorded a change
    // of stem height alone.
    EXPECT_DOUBLE_EQ(chord->m_beam_y_offs, 0.4);
    command.execute(true);
    EXPECT_DOUBLE_EQ(chord->m_stem_height, 1.2);
    EXPECT_DOUBLE_EQ(chord->m_pre_drag_stem_height, -10010.0);
}

TEST(ElementCommands, FixAfterABeamDragRestoresStatusAndOffsets)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_8).chord({64}, NOTE_8).chord({62}, NOTE_2, 1);
    settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 1);
    // The beam comes from the layout in settle; without one, the offsets below would not describe
    // a dragged beam.
    ASSERT_NE(chord->m_beam, nullptr);
    uint32_t oldStatus = chord->m_status;
    // The old status is stored before the stem direction bit is added. Stored afterwards, it would
    // equal the new status, and undo would have nothing to take back.
    chord->m_pre_drag_status = oldStatus;
    chord->m_pre_drag_beam_y_offs = 0.0;
    chord->m_pre_drag_slope_offs = 0;
    chord->m_beam_y_offs = -0.5;
    chord->m_beam_slope_offs = 3;
    chord->m_status |= STAT_USER_STEM_DIR;
    KivFixIntermediateCommand command(chord);
    EXPECT_TRUE(command.changesStatus());
    command.execute(false);
    command.unexecute(true);
    EXPECT_DOUBLE_EQ(chord->m_beam_y_offs, 0.0);
    EXPECT_EQ(chord->m_beam_slope_offs, 0);
    EXPECT_EQ(chord->m_status, oldStatus);
    command.execute(true);
    EXPECT_DOUBLE_EQ(chord->m_beam_y_offs, -0.5);
    EXPECT_EQ(chord->m_beam_slope_offs, 3);
    EXPECT_NE(chord->m_status & STAT_USER_STEM_DIR, 0u);
}

TEST(ElementCommands, ConstraintRemovalAndFlipUndoTheUserValues)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_8).chord({64}, NOTE_8).chord({62}, NOTE_2, 1);
    settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);
    chord->m_stem_height = 1.1;
    chord->m_beam_y_offs = 0.3;
    chord->m_beam_slope_offs = -2;
    // The fermata is set along with the stem direction to show that removing constraints clears
    // the one bit and leaves the rest of the status alone.
    chord->m_status |= STAT_USER_STEM_DIR | STAT_FERMATA;
    uint32_t status = chord->m_status;

    KivRemoveConstraintsCommand remove(chord);
    remove.execute(false);
    EXPECT_DOUBLE_EQ(chord->m_stem_height, 0.748);
    EXPECT_DOUBLE_EQ(chord->m_beam_y_offs, 0.0);
    EXPECT_EQ(chord->m_beam_slope_offs, 0);
    EXPECT_EQ(chord->m_status, status & ~STAT_USER_STEM_DIR);
    remove.unexecute(true);
    EXPECT_DOUBLE_EQ(chord->m_stem_height, 1.1);
    EXPECT_DOUBLE_EQ(chord->m_beam_y_offs, 0.3);
    EXPECT_EQ(chord->m_beam_slope_offs, -2);
    EXPECT_EQ(chord->m_status, status);

    KivFlipValuesCommand flip(chord);
    flip.execute(false);
    // Flipping negates the vertical offset but sets the slope to 0. A second flip would bring back
    // 0.3 but not -2, so undo has to use stored values.
    EXPECT_DOUBLE_EQ(chord->m_beam_y_offs, -0.3);
    EXPECT_EQ(chord->m_beam_slope_offs, 0);
    flip.unexecute(true);
    EXPECT_DOUBLE_EQ(chord->m_beam_y_offs, 0.3);
    EXPECT_EQ(chord->m_beam_slope_offs, -2);
}

TEST(ElementCommands, TiedSplitUndoLeavesNoTieToTheCopy)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60, 67}, NOTE_2).chord({60}, NOTE_2);
    b.tieToPrevious();
    settle(b);
    KivVoice *v = b.currentVoice();
    KivChordOrRest *chord = at(v, 0);
    KivNote *low = chord->getFirstNote();
    KivNote *onward = low->m_tied_forward;
    ASSERT_NE(onward, nullptr);
    // The half is split into a quarter and a copy behind it. The tie that led from low to onward
    // then runs through the copy: low, the copy's first note, onward.
    KivInsertTiedElementCommand command(v, chord, NOTE_4, 0);
    command.execute(false);
    KivChordOrRest *copy = command.getCopy();
    EXPECT_EQ(at(v, 1), copy);
    EXPECT_EQ(low->m_tied_forward, copy->getFirstNote());
    EXPECT_EQ(copy->getFirstNote()->m_tied_forward, onward);
    command.unexecute(false);
    EXPECT_EQ(low->m_tied_forward, onward);
    // Both directions of the tie are checked, because repairing the forward link alone would leave
    // onward pointing back at the copy.
    EXPECT_EQ(onward->m_tied_backward, low);
    // The copy has two notes while the next chord continues just one of them, so the loop also
    // covers the note that had no onward tie.
    for (GList *n = copy->m_notes; n; n = n->next) {
        KivNote *piece = (KivNote *)n->data;
        EXPECT_EQ(piece->m_tied_backward, nullptr);
        EXPECT_EQ(piece->m_tied_forward, nullptr);
    }
    for (GList *n = chord->m_notes; n; n = n->next) EXPECT_NE(((KivNote *)n->data)->m_tied_forward, copy->getFirstNote());
    // The copy is out of the voice after undo and is deleted here, so a tie left pointing to it
    // would dangle.
    delete copy;
}

// The fatal exit prints on standard output; the death test reads standard error.
template <typename F> void dieLoudly(F f)
{
    // Text still buffered for standard output is flushed before descriptor 1 is redirected to
    // standard error; otherwise it would end up in the output the death test matches.
    fflush(stdout);
    dup2(2, 1);
    f();
}

TEST(ElementCommandsDeath, EreasingAnElementOutsideItsVoiceAborts)
{
    // In this style the child process starts the test binary afresh instead of continuing from a
    // fork, which avoids inheriting locks held by other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4);
    settle(b);
    KivVoice *v = b.currentVoice();
    // The rest names v as its voice but is not in v's list, which is the state the command's
    // constructor has to reject.
    KivChordOrRest stray(v, TYPE_REST, false, 3, 0, NOTE_4, NORMAL_NOTE, 0, 0);
    // Constructing the command is enough to exit with code 10. The redirection happens in the
    // child, so the output of the test run itself is unaffected. The backslashes make the
    // parentheses literal in the pattern.
    EXPECT_EXIT(dieLoudly([&] { KivEreaseChordOrRestCommand command(&stray); }), ::testing::ExitedWithCode(10), "KivEreaseChordOrRestCommand\\(2\\)");
}
