// Notes inside a chord, ties and the note and lyrics commands: each step undoes and redoes
// exactly (the whole score's dump), ties hold across bar lines and systems, and erasing
// notes keeps the chord valid.

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

#include "commands/KivAddNoteAtCommand.h"
#include "commands/KivChangeAccidentalCommand.h"
#include "commands/KivChangeLyricsCommand.h"
#include "commands/KivChangeNoteHeadCommand.h"
#include "commands/KivChangeNoteStatusCommand.h"
#include "commands/KivChangeTieCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivEreaseNoteCommand.h"
#include "commands/KivMoveNoteRelativeCommand.h"
#include "commands/KivNewLyricsCommand.h"
#include "commands/KivNoteMoveCommand.h"
#include "commands/KivTieNotesCommand.h"
#include "commands/KivTransposeCommand.h"
#include "commands/KivUnTieForwardCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/VoiceElements.h"

namespace {

// GLib gives null for an index past the end, so a caller that dereferences the result must know
// the note exists.
KivNote *noteAt(KivChordOrRest *e, int i)
{
    return (KivNote *)g_list_nth_data(e->m_notes, (guint)i);
}

// The lines come in list order, so comparing the result with a vector checks both which notes are
// there and how they are sorted.
std::vector<int> linesOf(KivChordOrRest *e)
{
    std::vector<int> lines;
    for (GList *n = e->m_notes; n; n = n->next) lines.push_back(((KivNote *)n->data)->m_line);
    return lines;
}

// The layout runs before the dump, so two dumps are compared in the same settled state and differ
// only where the score itself does.
std::string settle(ScoreBuilder &b)
{
    b.layout();
    return ScoreDump::dump(b.window());
}

// This counts recorded steps, not the commands inside them: an erase that also removes two ties
// adds 1.
int historySteps(ScoreBuilder &b)
{
    return (int)g_list_length(b.window()->m_command_history->m_command_lists);
}

// The step the code under test has just recorded: undo gives back `before`, redo `after`.
void expectRecordedStepUndoes(ScoreBuilder &b, const std::string &before)
{
    KivCommandHistory *history = b.window()->m_command_history;
    std::string after = settle(b);
    // A step that changed nothing would pass the undo check below without proving anything, so a
    // difference is required first.
    EXPECT_NE(after, before);
    history->undo();
    EXPECT_EQ(settle(b), before);
    // The helper ends with the step redone. Callers that look at the score afterwards see the
    // changed state, and must undo once more to get the old one.
    history->redo();
    EXPECT_EQ(settle(b), after);
}

// One command run as a step of the window, then undone and redone.
void expectExactUndo(ScoreBuilder &b, KivCommand *command, const std::string &before)
{
    auto *list = new KivCommandList(b.window(), b.system());
    list->addCommand(command);
    // The list is run here and then handed to the history, which undoes and redoes it from then
    // on. The false marks the first run; where these tests call a command directly to undo or redo
    // it, they pass true.
    list->execute(false);
    b.window()->m_command_history->addCommandList(list);
    expectRecordedStepUndoes(b, before);
}

// Every note tied forward has its partner pointing back, and the other way round.
void expectTiesConsistent(KivVoice *v)
{
    // The walk covers the notes of this voice only. A tie into another system has its partner in
    // another voice, so both voices have to be passed in to check it from both ends.
    for (GList *l = v->m_chord_or_rests; l; l = l->next) {
        auto *e = (KivChordOrRest *)l->data;
        for (GList *n = e->m_notes; n; n = n->next) {
            auto *note = (KivNote *)n->data;
            EXPECT_EQ(note->m_chord, e);
            if (note->m_tied_forward) {
                EXPECT_EQ(note->m_tied_forward->m_tied_backward, note);
            }
            if (note->m_tied_backward) {
                EXPECT_EQ(note->m_tied_backward->m_tied_forward, note);
            }
        }
    }
}

}  // namespace

TEST(NoteCommands, EveryCommandUndoesAndRedoesExactly)
{
    // The command is built by a function, not stored ready-made, because it needs pointers to
    // notes that exist only once the score of its own case has been built.
    struct Case {
        const char *name;
        std::function<KivCommand *(KivVoice *, ScoreBuilder &)> make;
    };
    // The tie case joins C to D directly and still has to change the score: the command itself
    // does not compare pitches, whereas tieWith turns such a pair down.
    const std::vector<Case> cases = {
        {"move by drag",
         [](KivVoice *v, ScoreBuilder &) { 
             // D sits on line -1, so this C is on line -2, with E on 0 and G on 2. Moving it to 7
             // takes it past both, which makes the chord sort its notes again.
             KivNote *note = noteAt(at(v, 0), 0);
             return new KivNoteMoveCommand(note, note->m_line, 7);
         }},
        {"move by key", [](KivVoice *v, ScoreBuilder &) { return new KivMoveNoteRelativeCommand(noteAt(at(v, 0), 1), -3); }},
        {"add note",
         [](KivVoice *v, ScoreBuilder &) { return new KivAddNoteAtCommand(v, at(v, 1), 6, NORMAL_NOTE, 0); }},
        {"erase note", [](KivVoice *v, ScoreBuilder &) { return new KivEreaseNoteCommand(at(v, 0), noteAt(at(v, 0), 1)); }},
        {"untie",
         [](KivVoice *v, ScoreBuilder &) {
             // Chord 2 is the first F, which the setup ties to the second, so the forward partner
             // passed here is not null.
             KivNote *note = noteAt(at(v, 2), 0);
             return new KivUnTieForwardCommand(note, note->m_tied_forward);
         }},
        {"tie", [](KivVoice *v, ScoreBuilder &) { return new KivTieNotesCommand(noteAt(at(v, 0), 0), noteAt(at(v, 1), 0)); }},
        {"tie offset", [](KivVoice *v, ScoreBuilder &) { return new KivChangeTieCommand(noteAt(at(v, 2), 0), 0.3); }},
        {"sharp", [](KivVoice *v, ScoreBuilder &) { return new KivChangeNoteStatusCommand(noteAt(at(v, 1), 0), STAT_SHARP); }},
        {"respell",
         [](KivVoice *v, ScoreBuilder &) { return new KivChangeAccidentalCommand(noteAt(at(v, 1), 0), STAT_FLAT, 3); }},
        {"head", [](KivVoice *v, ScoreBuilder &) { return new KivChangeNoteHeadCommand(noteAt(at(v, 1), 0), CROSS_NOTE1); }},
        {"transpose",
         [](KivVoice *, ScoreBuilder &b) {
             // The selection has one entry for each staff, here a single staff that is chosen, and
             // the amount is 2. The array may go out of scope on return because the command copies
             // it.
             const char selection[1] = {1};
             return new KivTransposeCommand(b.window(), 2, 1, selection, nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh score and history, so every command starts from the same notes.
        ScoreBuilder b(1);
        // C-E-G, D, F tied into F, rest.
        b.voice(0, 0).chord({60, 64, 67}, NOTE_4).chord({62}, NOTE_4).chord({65}, NOTE_4).chord({65}, NOTE_4);
        b.tieToPrevious();
        std::string before = settle(b);
        expectExactUndo(b, c.make(b.currentVoice(), b), before);
        expectTiesConsistent(b.currentVoice());
    }
}

TEST(NoteCommands, MovedNoteIsSortedIntoTheChord)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{0, 0}, {4, 0}}, NOTE_4);
    settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);
    // The note is followed by its pointer: the same object must turn up at index 1 after the move
    // and at index 0 after the undo.
    KivNote *low = noteAt(chord, 0);
    // The box is brought up to date by hand, so that top and height are real measurements for the
    // undo to be compared with.
    chord->reconfigure();
    chord->xPositNotes();
    chord->computeBbox();
    double top = chord->m_bbox_ypos, height = chord->m_bbox_height;
    KivNoteMoveCommand move(low, 0, 6);
    move.execute(false);
    EXPECT_EQ(linesOf(chord), (std::vector<int>{4, 6}));
    EXPECT_EQ(noteAt(chord, 1), low);
    EXPECT_DOUBLE_EQ(low->m_ypos, -6 * 0.11);
    EXPECT_NE(chord->m_bbox_ypos + chord->m_bbox_height, top + height);
    move.unexecute(true);
    EXPECT_EQ(linesOf(chord), (std::vector<int>{0, 4}));
    EXPECT_EQ(noteAt(chord, 0), low);
    EXPECT_DOUBLE_EQ(chord->m_bbox_ypos, top);
    EXPECT_DOUBLE_EQ(chord->m_bbox_height, height);
}

TEST(NoteCommands, InsertNoteKeepsLineOrderAndRefusesTheSamePitch)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{1, 0}, {5, 0}}, NOTE_4);
    settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);

    // Same line, same pitch: nothing changes.
    auto *twin = new KivNote(chord, 1, NORMAL_NOTE, 0);
    chord->insertNote(twin, false);
    EXPECT_EQ(g_list_length(chord->m_notes), 2u);
    // The chord did not take the twin, so it still belongs to the test. The two notes inserted
    // below do go into the chord and must not be deleted here.
    delete twin;

    // Same line, another pitch: after the note already there.
    auto *sharp = new KivNote(chord, 1, NORMAL_NOTE, STAT_SHARP);
    chord->insertNote(sharp, false);
    EXPECT_EQ(linesOf(chord), (std::vector<int>{1, 1, 5}));
    EXPECT_EQ(noteAt(chord, 1), sharp);

    auto *middle = new KivNote(chord, 3, NORMAL_NOTE, 0);
    chord->insertNote(middle, false);
    EXPECT_EQ(linesOf(chord), (std::vector<int>{1, 1, 3, 5}));
    EXPECT_EQ(middle->m_chord, chord);
}

TEST(NoteCommands, LineConflicts)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{2, 0}, {4, 0}}, NOTE_4).chordOnLines({{2, 0}}, NOTE_4);
    settle(b);
    KivVoice *v = b.currentVoice();
    KivChordOrRest *chord = at(v, 0);
    KivNote *low = noteAt(chord, 0);
    struct Case {
        int line;
        bool free;
    };
    for (Case c : {Case{2, false}, Case{4, false}, Case{3, true}, Case{-5, true}}) {
        EXPECT_EQ(chord->noConflict(c.line), c.free) << "line " << c.line;
        EXPECT_EQ(low->noConflict(c.line - 2), c.free) << "line " << c.line;
    }
    // No drag under way: nothing to commit.
    EXPECT_FALSE(low->noConflict());
    // Without an argument the check uses the drag line: 6 is free in a chord on 2 and 4, while 4
    // is occupied.
    low->m_drag_line = 6;
    EXPECT_TRUE(low->noConflict());
    low->m_drag_line = 4;
    EXPECT_FALSE(low->noConflict());
    // A guitar chord takes no further note.
    KivNote *guitar = noteAt(at(v, 1), 0);
    guitar->m_note_head = GUITAR_NOTE;
    EXPECT_FALSE(at(v, 1)->noConflict(6));
}

TEST(NoteCommands, AddedNoteOnAnOccupiedLineUndoesItsOwnNote)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{1, 0}, {5, 0}}, NOTE_4);
    std::string before = settle(b);
    KivVoice *v = b.currentVoice();
    KivChordOrRest *chord = at(v, 0);
    KivNote *natural = noteAt(chord, 0);
    auto *command = new KivAddNoteAtCommand(v, chord, 1, NORMAL_NOTE, STAT_SHARP);
    expectExactUndo(b, command, before);
    EXPECT_EQ(noteAt(chord, 0), natural);
    EXPECT_EQ(noteAt(chord, 1), command->getNote());
}

// A grace note's stem direction is not chosen again by the layout: undo of a note added or
// erased gives back the one it had.
TEST(NoteCommands, NoteAddedToOrErasedFromAGraceNoteUndoesItsStemDirection)
{
    for (bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "erase" : "add");
        ScoreBuilder b(1);
        b.voice(0, 0).grace(60).chord({62}, NOTE_4);
        settle(b);
        KivVoice *v = b.currentVoice();
        KivChordOrRest *grace = at(v, 0);
        ASSERT_TRUE(grace->isGrace());
        if (erase) {
            // The erase case takes the note at index 1, so the grace note first needs a second
            // one. This command never enters the history and is therefore not part of the step
            // being undone.
            KivAddNoteAtCommand second(v, grace, 0, NORMAL_NOTE, 0);
            second.execute(false);
        }
        // Stem down, although its notes would choose up.
        grace->m_status &= ~STAT_UP;
        std::string before = settle(b);
        // The layout has just run inside settle. Had it set the bit again, the stem would already
        // be up and the undo would have no unusual direction to restore.
        ASSERT_EQ(grace->m_status & STAT_UP, 0u);
        if (erase)
            expectExactUndo(b, new KivEreaseNoteCommand(grace, noteAt(grace, 1)), before);
        else
            expectExactUndo(b, new KivAddNoteAtCommand(v, grace, 0, NORMAL_NOTE, 0), before);
    }
}

TEST(NoteCommands, AddedNoteSelectsAndUndoClearsTheSelection)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_2).chord({62}, NOTE_2);
    settle(b);
    KivVoice *v = b.currentVoice();
    KivChordOrRest *chord = at(v, 1);
    KivAddNoteAtCommand command(v, chord, 4, NORMAL_NOTE, 0);
    command.execute(false);
    KivMainWindow *w = b.window();
    EXPECT_EQ(w->m_selected_chord_or_rest, chord);
    EXPECT_EQ(w->m_selected_note, command.getNote());
    EXPECT_EQ(linesOf(chord), (std::vector<int>{-1, 4}));
    // Undo takes the note out of the chord, so a selection left in place would make the window
    // point at a note that is no longer in the score.
    command.unexecute(true);
    EXPECT_EQ(w->m_selected_chord_or_rest, nullptr);
    EXPECT_EQ(w->m_selected_note, nullptr);
    EXPECT_EQ(linesOf(chord), (std::vector<int>{-1}));
    command.execute(true);
    EXPECT_EQ(linesOf(chord), (std::vector<int>{-1, 4}));
}

TEST(NoteCommands, ErasingTheMiddleNoteAndUndoingPutsItBackInPlace)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{0, 0}, {2, 0}, {4, 0}}, NOTE_4);
    std::string before = settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);
    KivNote *middle = noteAt(chord, 1);
    GList *notes = chord->m_notes;
    // Erasing through the chord records its own step in the window's history, so the check
    // afterwards only has to undo and redo it.
    chord->ereaseNote(middle);
    EXPECT_EQ(linesOf(chord), (std::vector<int>{0, 4}));
    // The chord's own list head stays valid.
    EXPECT_EQ(chord->m_notes, notes);
    EXPECT_TRUE(chord->isChord());
    expectRecordedStepUndoes(b, before);
    // The check above left the erase redone, so one more undo is needed to see that the very same
    // note object returns to index 1.
    b.window()->m_command_history->undo();
    EXPECT_EQ(noteAt(chord, 1), middle);
}

TEST(NoteCommands, ErasingTheFirstNoteLeavesTheChordListValid)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{0, 0}, {2, 0}}, NOTE_4);
    std::string before = settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);
    KivNote *first = noteAt(chord, 0);
    KivNote *second = noteAt(chord, 1);
    chord->ereaseNote(first);
    // Removing the first note frees the old head of the list, so the chord must store the new one.
    // A valid head holds the second note and has nothing before it.
    ASSERT_NE(chord->m_notes, nullptr);
    EXPECT_EQ(chord->m_notes->data, second);
    EXPECT_EQ(chord->m_notes->prev, nullptr);
    expectRecordedStepUndoes(b, before);
}

TEST(NoteCommands, ErasingTiedNotesUntiesInTheSameStep)
{
    for (bool lastNote : {false, true}) {
        SCOPED_TRACE(lastNote ? "last note: chord becomes a rest" : "one of two notes");
        ScoreBuilder b(1);
        b.voice(0, 0).chord({60}, NOTE_4);
        // The middle chord is either a lone C, which becomes a rest when erased, or C with G,
        // which stays a chord. The G has no partner on either side and carries no tie.
        if (lastNote) b.chord({60}, NOTE_4);
        else b.chord({60, 67}, NOTE_4);
        b.tieToPrevious().chord({60}, NOTE_2).tieToPrevious();
        std::string before = settle(b);
        KivVoice *v = b.currentVoice();
        KivChordOrRest *chord = at(v, 1);
        KivNote *note = noteAt(chord, 0);
        ASSERT_NE(note->m_tied_backward, nullptr);
        ASSERT_NE(note->m_tied_forward, nullptr);
        int steps = historySteps(b);
        chord->ereaseNote(note);
        // The erase and the removal of both ties form one step, so a single undo brings back the
        // note and its two ties together.
        EXPECT_EQ(historySteps(b), steps + 1);
        EXPECT_EQ(noteAt(at(v, 0), 0)->m_tied_forward, nullptr);
        EXPECT_EQ(noteAt(at(v, 2), 0)->m_tied_backward, nullptr);
        // A chord that loses its last note becomes a rest of the same length, so the rest of the
        // measure keeps its place in time.
        EXPECT_EQ(chord->isRest(), lastNote);
        if (lastNote) {
            EXPECT_EQ(chord->m_length, (uint32_t)NOTE_4);
        }
        expectTiesConsistent(v);
        expectRecordedStepUndoes(b, before);
        // The round trip ends with the erase redone, so this checks that redo, like the first run,
        // leaves no pointer to the erased note in the voice.
        expectTiesConsistent(v);
    }
}

TEST(NoteCommands, TiesAcrossABarLineAndASystemBreakUndo)
{
    ScoreBuilder b(1);
    // The dotted half and the quarter make 3 + 1 = 4 quarters and fill the first measure; the two
    // halves fill the second. Chords 1 and 2 therefore stand on either side of the bar line.
    b.voice(0, 0).chord({60}, NOTE_2, 1).chord({64, 67}, NOTE_4).chord({64, 67}, NOTE_2).chord({62}, NOTE_2);
    // The first system is kept here because the builder moves on to the new one, and its current
    // voice then belongs to that.
    KivSystem *first = b.system();
    b.addSystem();
    b.voice(0, 0).chord({62}, WHOLE_NOTE);
    std::string before = settle(b);
    KivVoice *v = first->getStaff(0)->m_voices[0];
    KivVoice *next = b.currentVoice();

    // Across the bar line: both notes of the chord.
    KivChordOrRest *left = at(v, 1), *right = at(v, 2);
    left->tieCompleteTo(right);
    EXPECT_EQ(noteAt(left, 0)->m_tied_forward, noteAt(right, 0));
    EXPECT_EQ(noteAt(left, 1)->m_tied_forward, noteAt(right, 1));
    expectRecordedStepUndoes(b, before);
    // The tie across the bar line is still in place after the redo, so the second step needs this
    // dump, not the first, as its starting point.
    std::string tiedOnce = settle(b);

    // Into the next system: the last chord of one system to the first of the next.
    KivChordOrRest *last = (KivChordOrRest *)g_list_last(v->m_chord_or_rests)->data;
    KivChordOrRest *opening = at(next, 0);
    ASSERT_EQ(last->getSorting(opening), 2);
    // The later note is the one asked and the earlier one is the argument. tieWith sorts out the
    // order itself, so the forward pointer still ends up on the earlier note.
    noteAt(opening, 0)->tieWith(noteAt(last, 0));
    EXPECT_EQ(noteAt(last, 0)->m_tied_forward, noteAt(opening, 0));
    EXPECT_EQ(noteAt(opening, 0)->m_tied_backward, noteAt(last, 0));
    expectRecordedStepUndoes(b, tiedOnce);
    expectTiesConsistent(v);
    expectTiesConsistent(next);
}

TEST(NoteCommands, TiesThatCannotBeMadeAddNoStep)
{
    ScoreBuilder b(1);
    // D, D sharp on the same line, D, D.
    b.voice(0, 0).chord({62}, NOTE_4).chord({63}, NOTE_4).chord({62}, NOTE_4).chord({62}, NOTE_4);
    settle(b);
    KivVoice *v = b.currentVoice();
    // The number of steps is what counts here: a refused tie must record nothing, or the user
    // would meet an undo that does nothing.
    int steps = historySteps(b);
    at(v, 0)->tieCompleteTo(at(v, 1));                     // other pitch
    noteAt(at(v, 0), 0)->tieWith(noteAt(at(v, 1), 0));     // other pitch
    noteAt(at(v, 0), 0)->tieWith(noteAt(at(v, 2), 0));     // not adjacent
    noteAt(at(v, 2), 0)->tieWith(noteAt(at(v, 2), 0));     // itself
    EXPECT_EQ(historySteps(b), steps);
    noteAt(at(v, 3), 0)->tieWith(noteAt(at(v, 2), 0));     // given later first
    EXPECT_EQ(historySteps(b), steps + 1);
    EXPECT_EQ(noteAt(at(v, 2), 0)->m_tied_forward, noteAt(at(v, 3), 0));
    at(v, 2)->tieCompleteTo(at(v, 3));                     // already tied
    EXPECT_EQ(historySteps(b), steps + 1);
    at(v, 3)->tieToPrevious();
    EXPECT_EQ(historySteps(b), steps + 1);
}

TEST(NoteCommands, TieOffsetsUndoExactly)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_2).chord({60}, NOTE_2).tieToPrevious();
    settle(b);
    KivNote *note = noteAt(at(b.currentVoice(), 0), 0);
    KivNote *partner = note->m_tied_forward;
    // The offset is set directly to a value other than 0, so that its loss or return can be seen.
    note->m_tie_offset = 0.7;

    // The untie frees both notes but leaves 0.7 on the first. The tie built next resets it to 0,
    // and its undo has to bring back 0.7.
    KivUnTieForwardCommand untie(note, partner);
    untie.execute(false);
    KivTieNotesCommand tie(note, partner);
    tie.execute(false);
    EXPECT_DOUBLE_EQ(note->m_tie_offset, 0.0);
    tie.unexecute(true);
    EXPECT_DOUBLE_EQ(note->m_tie_offset, 0.7);
    EXPECT_EQ(note->m_tied_forward, nullptr);
    EXPECT_EQ(partner->m_tied_backward, nullptr);
    tie.execute(true);
    EXPECT_DOUBLE_EQ(note->m_tie_offset, 0.0);

    // These commands add to the offset instead of setting it: 0 + 0.1 - 0.3 gives -0.2. They are
    // undone in reverse order, and compared with a tolerance because neither 0.1 nor 0.3 is exact
    // in binary.
    KivChangeTieCommand up(note, 0.1), down(note, -0.3);
    up.execute(false);
    down.execute(false);
    EXPECT_NEAR(note->m_tie_offset, -0.2, 1e-12);
    down.unexecute(true);
    up.unexecute(true);
    EXPECT_NEAR(note->m_tie_offset, 0.0, 1e-12);
}

TEST(NoteCommands, RespellingSetsLineAndY)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{2, STAT_SHARP}}, NOTE_4);
    settle(b);
    KivNote *note = noteAt(at(b.currentVoice(), 0), 0);
    KivChangeAccidentalCommand command(note, STAT_FLAT, 3);
    command.execute(false);
    EXPECT_EQ(note->m_line, 3);
    EXPECT_DOUBLE_EQ(note->m_ypos, -0.33);
    EXPECT_EQ(note->getAccidental(), (unsigned)STAT_FLAT);
    command.unexecute(true);
    EXPECT_EQ(note->m_line, 2);
    EXPECT_EQ(note->getAccidental(), (unsigned)STAT_SHARP);
}

TEST(NoteCommands, GroupKeepsInnerTiesAndDropsOuterOnes)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({60}, NOTE_4).tieToPrevious().chord({60}, NOTE_4).tieToPrevious();
    b.chord({60}, NOTE_4).tieToPrevious();
    std::string before = settle(b);
    KivVoice *v = b.currentVoice();
    // The group is the middle two of four tied chords. The list holds only borrowed pointers, so
    // freeing it later leaves the chords alone.
    GList *group = g_list_append(g_list_append(nullptr, at(v, 1)), at(v, 2));
    auto *list = new KivCommandList(b.window(), b.system());
    // The ties are already gone when this returns, as the checks below show, so the list is only
    // recorded afterwards and not executed again.
    KivChordOrRest::removeTiesOutsideGroup(list, group);
    g_list_free(group);
    // Of the three ties, chord 0 to 1 and chord 2 to 3 cross the edge of the group and take one
    // command each; the tie from 1 to 2 lies inside and stays.
    EXPECT_EQ(list->getNumberOfCommands(), 2);
    EXPECT_EQ(noteAt(at(v, 1), 0)->m_tied_forward, noteAt(at(v, 2), 0));
    EXPECT_EQ(noteAt(at(v, 1), 0)->m_tied_backward, nullptr);
    EXPECT_EQ(noteAt(at(v, 2), 0)->m_tied_forward, nullptr);
    b.window()->m_command_history->addCommandList(list);
    expectRecordedStepUndoes(b, before);
}

TEST(NoteCommands, LyricsUndoKeepsTheTextAlive)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_2).chord({62}, NOTE_2);
    settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);
    chord->computeBbox();
    // This is the height without lyrics, which undo must restore exactly.
    double height = chord->m_bbox_height;
    chord->createLyrics(0, "la");
    ASSERT_NE(chord->m_lyrics[0], nullptr);
    // The pointer is kept to show that undo only detaches the text: redo has to put back this same
    // object, so it must not be freed in between.
    KivPangoCairoText *text = chord->m_lyrics[0];
    KivNewLyricsCommand add(chord, 0);
    add.execute(false);
    add.unexecute(true);
    EXPECT_EQ(chord->m_lyrics[0], nullptr);
    EXPECT_DOUBLE_EQ(chord->m_bbox_height, height);
    add.execute(true);
    EXPECT_EQ(chord->m_lyrics[0], text);
    EXPECT_STREQ(chord->getLyrics(0), "la");

    // A null text removes the lyrics of that line, and undo returns the original object, not a
    // copy of its words.
    KivChangeLyricsCommand remove(chord, 0, nullptr);
    remove.execute(false);
    EXPECT_EQ(chord->m_lyrics[0], nullptr);
    remove.unexecute(true);
    EXPECT_EQ(chord->m_lyrics[0], text);
}

TEST(NoteCommands, TransposeCopiesItsSelectionAndUndoesByTheNegatedAmount)
{
    ScoreBuilder b(2);
    b.voice(0, 0).chord({60}, WHOLE_NOTE);
    b.voice(1, 0).chord({48}, WHOLE_NOTE);
    std::string before = settle(b);
    // Only the second staff is chosen, so the first one shows whether the selection is respected.
    char selection[2] = {0, 1};
    auto *command = new KivTransposeCommand(b.window(), 2, 2, selection, nullptr);
    selection[1] = 0;   // the command keeps its own copy
    EXPECT_EQ(command->getStaffSelection()[1], 1);
    expectExactUndo(b, command, before);
    KivChordOrRest *top = at(b.system()->getStaff(0)->m_voices[0], 0);
    KivChordOrRest *bottom = at(b.system()->getStaff(1)->m_voices[0], 0);
    // The command is left redone, so the chosen staff reads 48 + 2 = 50 while the other keeps its
    // 60.
    EXPECT_EQ(top->getPitchOfFirstNote(), 60);
    EXPECT_EQ(bottom->getPitchOfFirstNote(), 50);
}

// The fatal exit prints on standard output; the death test reads standard error.
template <typename F> void dieLoudly(F f)
{
    // Text still buffered is flushed first, so that it does not end up in the stream being
    // matched. Then descriptor 1 is pointed at standard error. This happens in the child process
    // of the death test, so the parent keeps its own output.
    fflush(stdout);
    dup2(2, 1);
    f();
}

TEST(NoteCommandsDeath, RemovingAMissingLineAborts)
{
    // In this style the child starts the test program again and runs this test from the top, so
    // the score is built anew there before the fatal call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{0, 0}}, NOTE_4);
    settle(b);
    KivChordOrRest *chord = at(b.currentVoice(), 0);
    EXPECT_EXIT(dieLoudly([&] { chord->removeNoteAt(5); }), ::testing::ExitedWithCode(10), "KivChordOrRest::removeNoteAt");
    EXPECT_EXIT(dieLoudly([&] { chord->ereaseNote(nullptr); }), ::testing::ExitedWithCode(10), "KivChordOrRest::ereaseNote");
}
