// Length changes of a selected element, block insertion, emptying and deletion, the copy
// buffer and paste: each step's result, its refusals, and undo back to the score before.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivToolbox.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"
#include "score/KivVoice.h"
#include "support/LayoutDriver.h"
#include "support/Responder.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/ToolboxTest.h"
#include "support/VoiceElements.h"

namespace {

std::vector<KivSystem *> systemsOf(KivMainWindow *w)
{
    std::vector<KivSystem *> systems;
    for (GList *p = w->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) systems.push_back((KivSystem *)s->data);
    return systems;
}

// One token per element of a voice over all systems: "c" or "r", the note value as a divisor
// of a whole note, "." per dot, "h" for a hidden or filler rest, "~" when tied on, and "|" at
// each bar line. Chords show their lowest pitch in front ("60:c4").
std::string voiceText(KivMainWindow *w, int staff, int voice)
{
    std::ostringstream out;
    for (KivSystem *sys : systemsOf(w)) {
        KivVoice *v = sys->getStaff(staff)->m_voices[voice];
        for (GList *l = v->m_chord_or_rests; l; l = l->next) {
            auto *e = (KivChordOrRest *)l->data;
            if (out.tellp() > 0) {
                KivMeasure *m = sys->getMeasure(e->m_midi_time);
                out << ((m && m->m_midi_start == e->m_midi_time) ? " | " : " ");
            }
            if (e->isChord()) out << e->getPitchOfFirstNote() << ":c";
            else out << "r";
            out << (WHOLE_NOTE / e->m_length);
            for (int d = 0; d < e->m_dot_count; d++) out << ".";
            if (e->isRest() && (e->m_auto_hidden || (e->m_status & STAT_HIDDEN))) out << "h";
            KivNote *n = e->getFirstNote();
            if (e->isChord() && n && n->m_tied_forward) out << "~";
        }
    }
    // The empty measures the layout appends at the end are left out.
    std::string text = out.str();
    const std::string empty = " | r1";
    while (text.size() > empty.size() && text.compare(text.size() - empty.size(), empty.size(), empty) == 0)
        text.resize(text.size() - empty.size());
    return text;
}

class BlockEdits : public ToolboxTest {
protected:
    void SetUp() override
    {
        ToolboxTest::SetUp();
        responder()->clear();
        KivResource::clearClipboard();
    }
    void TearDown() override
    {
        ToolboxTest::TearDown();
        KivResource::clearClipboard();
        KivResource::m_sel_first_staff = KivResource::m_sel_last_staff = -1;
    }

    // Filler rests in the other voices, then the first layout as a step of its own.
    static void finish(ScoreBuilder &b, int measures)
    {
        for (int staff = 0; staff < b.window()->m_staff_count; staff++)
            for (int vn = 1; vn < VOICE_COUNT; vn++) {
                b.voice(staff, vn);
                for (int m = 0; m < measures; m++) b.rest(WHOLE_NOTE);
            }
        KivMainWindow *w = b.window();
        KivCommandList *first = new KivCommandList(w);
        LayoutDriver::layout(w, first);
        w->m_command_history->addCommandList(first);
    }

    // The elements of voice 0 of a staff from one element index to another (inclusive) of the
    // first system, as a rubber band over that staff selects them.
    static void select(KivMainWindow *w, int staff, int from, int to)
    {
        g_list_free(w->m_selection_list);
        w->m_selection_list = nullptr;
        KivVoice *v = systemsOf(w)[0]->getStaff(staff)->m_voices[0];
        for (int i = from; i <= to; i++) w->m_selection_list = g_list_append(w->m_selection_list, at(v, i));
        KivResource::m_sel_first_staff = KivResource::m_sel_last_staff = staff;
    }

    static std::string lastMessage()
    {
        const KivShownDialog *shown = responder()->last();
        return shown ? shown->m_text : "";
    }
};

}  // namespace

// A table of toolbox lengths given to one element of a 4/4 measure.
TEST_F(BlockEdits, LengthChangesTakeOrGiveTimeWithinTheMeasure)
{
    struct Case {
        const char *name;
        std::vector<unsigned int> lengths;   // voice 0 of one measure, chords from pitch 60 up; 0 a quarter rest
        int element;
        unsigned int newLength;
        int dots;
        const char *expected;
    };
    const Case cases[] = {
        {"quarter before a quarter rest made a half", {NOTE_4, 0, NOTE_4, NOTE_4}, 0, NOTE_2, 0,
         "60:c2 62:c4 63:c4"},
        {"quarter before two eighths made a half", {NOTE_4, NOTE_8, NOTE_8, NOTE_2}, 0, NOTE_2, 0, "60:c2 63:c2"},
        {"quarter on the last beat stays a quarter", {NOTE_4, NOTE_4, NOTE_4, NOTE_4}, 3, NOTE_2, 0,
         "60:c4 61:c4 62:c4 63:c4"},
        {"half made a quarter leaves a rest", {NOTE_2, NOTE_2}, 0, NOTE_4, 0, "60:c4 r4 61:c2"},
        {"quarter made a dotted half over a half", {NOTE_4, NOTE_2, NOTE_4}, 0, NOTE_2, 1, "60:c2. 62:c4"},
        {"half made a dotted half shortens the next half", {NOTE_2, NOTE_2}, 0, NOTE_2, 1, "60:c2. 61:c4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScoreBuilder b(1);
        b.voice(0, 0);
        int pitch = 60;
        for (unsigned int length : c.lengths) {
            if (length == 0) b.rest(NOTE_4);
            else b.chord({pitch}, length);
            pitch++;
        }
        b.rest(WHOLE_NOTE);
        finish(b, 2);
        KivMainWindow *w = b.window();
        std::string before = ScoreDump::dump(w);
        KivCommandList *firstStep = w->m_command_history->getCurrent();
        KivVoice *v = systemsOf(w)[0]->getStaff(0)->m_voices[0];
        KivResource::setButtons(c.newLength, c.dots, 0, 0, false, false, NORMAL_NOTE);
        ASSERT_TRUE(v->changeLengthOfElement(at(v, c.element)));
        EXPECT_EQ(voiceText(w, 0, 0), std::string(c.expected));
        EXPECT_NE(w->m_command_history->getCurrent(), firstStep);
        w->m_command_history->undo();
        EXPECT_EQ(ScoreDump::dump(w), before);
    }
}

TEST_F(BlockEdits, AWholeNoteGivenToARestOfA34MeasureMakesAWholeMeasureRest)
{
    ScoreBuilder b(1, 3, 4);
    b.voice(0, 0).rest(NOTE_4).chord({60}, NOTE_4).chord({62}, NOTE_4).rest(WHOLE_NOTE);
    finish(b, 2);
    KivMainWindow *w = b.window();
    KivVoice *v = systemsOf(w)[0]->getStaff(0)->m_voices[0];
    KivResource::setButtons(WHOLE_NOTE, 0, 0, 0, true, false, NORMAL_NOTE);
    ASSERT_TRUE(v->changeLengthOfElement(at(v, 0)));
    EXPECT_EQ(voiceText(w, 0, 0), "r1");
}

TEST_F(BlockEdits, InsertedBlocksAreWholeRestsHiddenInTheOtherVoices)
{
    ScoreBuilder b(2);
    for (int staff = 0; staff < 2; staff++) {
        b.voice(staff, 0);
        for (int m = 0; m < 4; m++) b.chord({60 + m}, NOTE_2).chord({70 + m}, NOTE_2);
    }
    finish(b, 4);
    KivMainWindow *w = b.window();
    std::string before = ScoreDump::dump(w);
    w->m_selected_chord_or_rest = at(systemsOf(w)[0]->getStaff(1)->m_voices[0], 3);   // in measure 2
    w->insertBlocksAfterSelection(2);
    for (int staff = 0; staff < 2; staff++) {
        EXPECT_EQ(voiceText(w, staff, 0), "60:c2 70:c2 | 61:c2 71:c2 | r1 | r1 | 62:c2 72:c2 | 63:c2 73:c2");
        EXPECT_EQ(voiceText(w, staff, 2).substr(0, 33), "r1h | r1h | r1h | r1h | r1h | r1h");
    }
    w->m_command_history->undo();
    EXPECT_EQ(ScoreDump::dump(w), before);
}

// Emptying from the middle of measure 1 to the end of measure 2 leaves ordinary rests in
// measure 1 and one whole-measure rest in measure 2; a hidden rest among emptied notes stays
// and the notes around it become ordinary rests, so the measure keeps its length.
TEST_F(BlockEdits, EmptyingABlockLeavesRestsOfTheMeasureLength)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    b.chord({67}, NOTE_2).chord({69}, NOTE_4).chord({71}, NOTE_4);
    b.chord({72}, NOTE_4).rest(NOTE_4, 0, STAT_HIDDEN).chord({74}, NOTE_2);
    finish(b, 3);
    KivMainWindow *w = b.window();
    std::string before = ScoreDump::dump(w);
    select(w, 0, 2, 6);
    KivMainWindow::empty_block(nullptr, w);
    EXPECT_EQ(voiceText(w, 0, 0), "60:c4 62:c4 r2 | r1 | 72:c4 r4h 74:c2");
    w->m_command_history->undo();
    EXPECT_EQ(ScoreDump::dump(w), before);

    select(w, 0, 7, 9);
    KivMainWindow::empty_block(nullptr, w);
    EXPECT_EQ(voiceText(w, 0, 0), "60:c4 62:c4 64:c4 65:c4 | 67:c2 69:c4 71:c4 | r2. r4h");
}

TEST_F(BlockEdits, EmptyingRefusesAPartOfATuplet)
{
    ScoreBuilder b(1);
    b.voice(0, 0).beginTuplet(3).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).endTuplet();
    b.chord({65}, NOTE_4).chord({67}, NOTE_2);
    finish(b, 1);
    KivMainWindow *w = b.window();
    std::string before = ScoreDump::dump(w);
    select(w, 0, 1, 3);
    KivMainWindow::empty_block(nullptr, w);
    EXPECT_EQ(lastMessage(), "Empty not possible because of incomplete tuplets");
    EXPECT_EQ(ScoreDump::dump(w), before);
}

// A block from measure 2 of the first system to the first measure of the third is deleted
// in each of the three systems, in every staff.
TEST_F(BlockEdits, ABlockOverThreeSystemsIsDeletedInEach)
{
    ScoreBuilder b(2);
    const int MEASURES = 24;
    for (int staff = 0; staff < 2; staff++) {
        b.voice(staff, 0);
        for (int m = 0; m < MEASURES; m++)
            for (int i = 0; i < 16; i++) b.chord({48 + staff * 12 + m}, NOTE_16);
    }
    finish(b, MEASURES);
    KivMainWindow *w = b.window();
    std::vector<KivSystem *> systems = systemsOf(w);
    ASSERT_GE(systems.size(), 4u);
    std::string before = ScoreDump::dump(w);
    int inFirst = systems[0]->getMeasureCount(), inSecond = systems[1]->getMeasureCount();
    ASSERT_GE(inFirst, 2);

    // From measure 2 of the first system up to the end of the third system's first measure.
    g_list_free(w->m_selection_list);
    w->m_selection_list = nullptr;
    for (int staff = 0; staff < 2; staff++) {
        for (int s = 0; s < 3; s++) {
            KivVoice *v = systems[(size_t)s]->getStaff(staff)->m_voices[0];
            int from = s == 0 ? 16 : 0;
            int to = s == 2 ? 15 : v->getElementCount() - 1;
            for (int i = from; i <= to; i++) w->m_selection_list = g_list_append(w->m_selection_list, at(v, i));
        }
    }
    KivResource::m_sel_first_staff = 0;
    KivResource::m_sel_last_staff = 1;
    KivMainWindow::delete_block(nullptr, w);

    int deleted = inFirst - 1 + inSecond + 1;
    for (int staff = 0; staff < 2; staff++) {
        std::ostringstream expected;
        for (int m = 0; m < MEASURES; m++) {
            if (m >= 1 && m < 1 + deleted) continue;
            int pitch = 48 + staff * 12 + m;
            if (expected.tellp() > 0) expected << " | ";
            for (int i = 0; i < 16; i++) expected << (i ? " " : "") << pitch << ":c16";
        }
        EXPECT_EQ(voiceText(w, staff, 0), expected.str()) << "staff " << staff;
    }
    // The deleted block is in the copy buffer, ready to be pasted.
    EXPECT_EQ(g_list_length(KivResource::m_clipboard), g_list_length(w->m_selection_list) + 0u + (guint)(deleted * 32));
    w->m_command_history->undo();
    EXPECT_EQ(ScoreDump::dump(w), before);
}

TEST_F(BlockEdits, PastedElementsReplaceTheTimeTheyNeedAndAreSplitAtBarLines)
{
    struct Case {
        const char *name;
        std::vector<unsigned int> copied;   // chords from pitch 72 up
        int target;                         // element of the 4/4 quarters from pitch 60 up
        const char *expected;
    };
    const Case cases[] = {
        {"four quarters at beat 3", {NOTE_4, NOTE_4, NOTE_4, NOTE_4}, 2,
         "60:c4 61:c4 72:c4 73:c4 | 74:c4 75:c4 66:c4 67:c4"},
        {"a half at beat 4 becomes two tied quarters", {NOTE_2}, 3,
         "60:c4 61:c4 62:c4 72:c4~ | 72:c4 65:c4 66:c4 67:c4"},
        {"an eighth at beat 2 leaves a copy of the quarter's rest", {NOTE_8}, 1,
         "60:c4 72:c8 61:c8 62:c4 63:c4 | 64:c4 65:c4 66:c4 67:c4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScoreBuilder b(1);
        b.voice(0, 0);
        for (int i = 0; i < 8; i++) b.chord({60 + i}, NOTE_4);
        b.rest(WHOLE_NOTE);
        // The copied music stands in a second score.
        ScoreBuilder source(1);
        source.voice(0, 0);
        int pitch = 72;
        unsigned long long sum = 0;
        for (unsigned int length : c.copied) {
            source.chord({pitch++}, length);
            sum += length;
        }
        if (sum < WHOLE_NOTE) source.rest((unsigned int)(WHOLE_NOTE - sum));
        finish(source, 1);
        finish(b, 3);
        KivMainWindow *w = b.window();
        select(source.window(), 0, 0, (int)c.copied.size() - 1);
        KivMainWindow::copy(nullptr, source.window());
        std::string before = ScoreDump::dump(w);
        w->m_selected_chord_or_rest = at(systemsOf(w)[0]->getStaff(0)->m_voices[0], c.target);
        KivMainWindow::paste(nullptr, w);
        EXPECT_EQ(voiceText(w, 0, 0), c.expected);
        w->m_command_history->undo();
        EXPECT_EQ(ScoreDump::dump(w), before);
        w->m_command_history->redo();
        EXPECT_EQ(voiceText(w, 0, 0), c.expected);
    }
}

TEST_F(BlockEdits, RefusedPastesChangeNothing)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_8).chord({67}, NOTE_8);
    b.beginTuplet(3).chord({69}, NOTE_8).chord({71}, NOTE_8).chord({72}, NOTE_8).endTuplet();
    b.chord({74}, NOTE_4).chord({76}, NOTE_2).rest(WHOLE_NOTE);
    finish(b, 3);
    KivMainWindow *w = b.window();
    KivVoice *v = systemsOf(w)[0]->getStaff(0)->m_voices[0];

    // An eighth and a triplet pasted at the first eighth of a measure's last beat: the
    // triplet would cross the bar line.
    select(w, 0, 4, 7);
    KivMainWindow::copy(nullptr, w);
    std::string before = ScoreDump::dump(w);
    KivCommandList *step = w->m_command_history->getCurrent();
    w->m_selected_chord_or_rest = at(v, 3);
    KivMainWindow::paste(nullptr, w);
    EXPECT_EQ(lastMessage(), "Paste not possible: A tuplet would cross a measure");

    // At the triplet's second element.
    w->m_selected_chord_or_rest = at(v, 6);
    KivMainWindow::paste(nullptr, w);
    EXPECT_EQ(lastMessage(), "You select a note in an tuplet");

    // Two of the triplet's three notes in the buffer.
    select(w, 0, 5, 6);
    KivMainWindow::copy(nullptr, w);
    w->m_selected_chord_or_rest = at(v, 0);
    KivMainWindow::paste(nullptr, w);
    EXPECT_EQ(lastMessage(), "You cannot copy incomplete tuplets!");

    // Nothing selected.
    w->m_selected_chord_or_rest = nullptr;
    KivMainWindow::paste(nullptr, w);
    EXPECT_EQ(lastMessage(), "Please select a note or rest!");
    EXPECT_EQ(ScoreDump::dump(w), before);
    EXPECT_EQ(w->m_command_history->getCurrent(), step);

    // The whole triplet at a measure start fits.
    select(w, 0, 5, 7);
    KivMainWindow::copy(nullptr, w);
    w->m_selected_chord_or_rest = at(v, 0);
    KivMainWindow::paste(nullptr, w);
    EXPECT_NE(w->m_command_history->getCurrent(), step);
    EXPECT_EQ(at(v, 0)->getTupletValue(), 3);
}

// The buffer holds clones of its own: the copied score may go, and its elements change, before
// the buffer is pasted; ties between copied notes join the pasted copies.
TEST_F(BlockEdits, TheCopyBufferOutlivesTheCopiedScore)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({72}, NOTE_4).chord({72}, NOTE_2).tieToPrevious();
    finish(b, 1);
    {
        ScoreBuilder source(1);
        source.voice(0, 0).chord({67}, NOTE_2).chord({67}, NOTE_2).tieToPrevious();
        finish(source, 1);
        select(source.window(), 0, 0, 1);
        KivMainWindow::copy(nullptr, source.window());
    }
    KivMainWindow *w = b.window();
    w->m_selected_chord_or_rest = at(systemsOf(w)[0]->getStaff(0)->m_voices[0], 0);
    KivMainWindow::paste(nullptr, w);
    EXPECT_EQ(voiceText(w, 0, 0), "67:c2~ 67:c2");
    KivMainWindow::paste(nullptr, w);   // a second time, from the same buffer
    EXPECT_EQ(voiceText(w, 0, 0), "67:c2~ 67:c2");
    EXPECT_EQ(g_list_length(KivResource::m_clipboard), 2u);
}

TEST_F(BlockEdits, CopyBufferTupletChecksClonesAndSplits)
{
    ScoreBuilder b(1);
    b.voice(0, 0).beginTuplet(3).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).endTuplet();
    b.chord({65}, NOTE_4).chord({67}, NOTE_2);
    finish(b, 1);
    KivMainWindow *w = b.window();
    KivVoice *v = systemsOf(w)[0]->getStaff(0)->m_voices[0];
    KivVoice *v2 = systemsOf(w)[0]->getStaff(0)->m_voices[1];
    struct Case {
        std::vector<int> elements;
        bool incomplete;
    };
    for (const Case &c : {Case{{0, 1}, true}, Case{{0, 1, 2, 3}, false}, Case{{3, 4}, false}, Case{{1, 2, 3}, true}}) {
        GList *list = nullptr;
        for (int i : c.elements) list = g_list_append(list, at(v, i));
        EXPECT_EQ(KivResource::test_for_incomplete_tuplets(list), c.incomplete);
        EXPECT_EQ(KivResource::hasIncompleteTuplets(list), c.incomplete);
        g_list_free(list);
    }

    // Skipping leaves out a voice of filler rests only.
    GList *list = g_list_append(g_list_append(nullptr, at(v, 3)), at(v2, 0));
    GList *clones = KivResource::clone_chords_and_rests(list, true);
    EXPECT_EQ(g_list_length(clones), 1u);
    KivResource::freeClones(clones);
    clones = KivResource::clone_chords_and_rests(list, false);
    EXPECT_EQ(g_list_length(clones), 2u);
    KivResource::freeClones(clones);
    g_list_free(list);

    // A half split into a quarter and an eighth, then an eighth: a dotted quarter and a tied eighth.
    list = g_list_append(nullptr, at(v, 4));
    clones = KivResource::clone_chords_and_rests(list, false);
    KivResource::split_element(&clones, 0, NOTE_4 + NOTE_8, NOTE_8);
    ASSERT_EQ(g_list_length(clones), 2u);
    auto *first = (KivChordOrRest *)clones->data;
    auto *second = (KivChordOrRest *)clones->next->data;
    EXPECT_EQ(first->m_length, (uint32_t)NOTE_4);
    EXPECT_EQ(first->m_dot_count, 1);
    EXPECT_EQ(second->m_length, (uint32_t)NOTE_8);
    EXPECT_EQ(first->getFirstNote()->m_tied_forward, second->getFirstNote());
    EXPECT_EQ(second->getFirstNote()->m_tied_backward, first->getFirstNote());
    KivResource::freeClones(clones);
    g_list_free(list);
}

TEST_F(BlockEdits, AppendSystemAndRemovePageAreUndoneExactly)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_2).chord({62}, NOTE_2);
    finish(b, 1);
    KivMainWindow *w = b.window();
    std::string before = ScoreDump::dump(w);
    size_t systems = systemsOf(w).size();
    KivMainWindow::append_system(nullptr, w);
    EXPECT_EQ(systemsOf(w).size(), systems + 1);
    std::string appended = ScoreDump::dump(w);
    KivMainWindow::undo(nullptr, w);
    EXPECT_EQ(ScoreDump::dump(w), before);
    KivMainWindow::redo(nullptr, w);
    EXPECT_EQ(ScoreDump::dump(w), appended);

    // A single page stays.
    KivCommandList *step = w->m_command_history->getCurrent();
    KivMainWindow::remove_page(nullptr, w);
    EXPECT_EQ(w->m_command_history->getCurrent(), step);
    EXPECT_EQ(g_list_length(w->m_pages), 1u);
}

// Dropping a chord past the next one swaps them; between the measure's last element and the
// next measure's first it becomes the last of its measure; further into the next measure
// nothing happens.
TEST_F(BlockEdits, SidewaysMovesStayInTheMeasure)
{
    struct Case {
        const char *name;
        int dropAfter;   // element whose x (plus a little) is the drop place
        double extra;
        bool moved;
        const char *expected;
    };
    const Case cases[] = {
        {"past the next chord", 1, 0.01, true, "62:c4 60:c4 64:c4 65:c4 | 67:c4 69:c4 71:c4 72:c4"},
        {"behind the measure's last chord", 3, 0.01, true, "62:c4 64:c4 65:c4 60:c4 | 67:c4 69:c4 71:c4 72:c4"},
        {"into the next measure", 5, 0.01, false, "60:c4 62:c4 64:c4 65:c4 | 67:c4 69:c4 71:c4 72:c4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScoreBuilder b(1);
        b.voice(0, 0);
        for (int p : {60, 62, 64, 65, 67, 69, 71, 72}) b.chord({p}, NOTE_4);
        finish(b, 2);
        KivMainWindow *w = b.window();
        KivVoice *v = systemsOf(w)[0]->getStaff(0)->m_voices[0];
        std::string before = ScoreDump::dump(w);
        double x = at(v, c.dropAfter)->m_xpos + c.extra;
        if (c.dropAfter == 3) x = (at(v, 3)->m_xpos + at(v, 4)->m_xpos) / 2;
        EXPECT_EQ(v->setNewXpos(at(v, 0), x), c.moved);
        EXPECT_EQ(voiceText(w, 0, 0), c.expected);
        if (c.moved) {
            w->m_command_history->undo();
            EXPECT_EQ(ScoreDump::dump(w), before);
        }
    }
}

TEST_F(BlockEdits, InsertBlockAsksForTheCountAndUndoForgetsTheSelection)
{
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "no display";
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_2).chord({62}, NOTE_2).chord({64}, WHOLE_NOTE);
    finish(b, 2);
    KivMainWindow *w = b.window();
    std::string before = ScoreDump::dump(w);
    KivMainWindow::insert_block(nullptr, w);
    EXPECT_EQ(lastMessage(), "Please select a note or rest!");

    responder()->setBeforeAnswer([](GtkDialog *dialog, const char *) {
        GtkWidget *spin = KivDialogRunner::findWidget(GTK_WIDGET(dialog), "block-count");
        if (spin) gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 2);
    });
    w->m_selected_chord_or_rest = at(systemsOf(w)[0]->getStaff(0)->m_voices[0], 0);
    KivMainWindow::insert_block(nullptr, w);
    responder()->setBeforeAnswer(nullptr);
    EXPECT_EQ(responder()->last()->m_title, "Insert blocks");
    EXPECT_EQ(voiceText(w, 0, 0), "60:c2 62:c2 | r1 | r1 | 64:c1");

    // Undo forgets pointers into the score before it changes it.
    w->m_selected_chord_or_rest = at(systemsOf(w)[0]->getStaff(0)->m_voices[0], 2);
    w->m_selection_list = g_list_append(nullptr, w->m_selected_chord_or_rest);
    KivMainWindow::undo(nullptr, w);
    EXPECT_EQ(w->m_selected_chord_or_rest, nullptr);
    EXPECT_EQ(w->m_selection_list, nullptr);
    EXPECT_EQ(ScoreDump::dump(w), before);

    // Cancelled: nothing changes.
    responder()->answer("Insert blocks", GTK_RESPONSE_CANCEL);
    w->m_selected_chord_or_rest = at(systemsOf(w)[0]->getStaff(0)->m_voices[0], 0);
    KivMainWindow::insert_block(nullptr, w);
    EXPECT_EQ(ScoreDump::dump(w), before);
}

TEST_F(BlockEdits, RemovePageTakesTheLastPageEvenWithMusicAndUndoBringsItBack)
{
    ScoreBuilder b(2);
    const int MEASURES = 120;
    for (int staff = 0; staff < 2; staff++) {
        b.voice(staff, 0);
        for (int m = 0; m < MEASURES; m++)
            for (int i = 0; i < 16; i++) b.chord({55 + staff * 5 + m % 12}, NOTE_16);
    }
    finish(b, MEASURES);
    KivMainWindow *w = b.window();
    guint pages = g_list_length(w->m_pages);
    ASSERT_GE(pages, 2u);
    std::string before = ScoreDump::dump(w);
    KivPage *last = (KivPage *)g_list_last(w->m_pages)->data;
    KivMainWindow::remove_page(nullptr, w);
    EXPECT_EQ(g_list_length(w->m_pages), pages - 1);
    EXPECT_EQ(g_list_find(w->m_pages, last), nullptr);
    KivMainWindow::undo(nullptr, w);
    EXPECT_EQ(ScoreDump::dump(w), before);
}

// Two voices pasted at the second beat: the second voice's half note on the first beat keeps a
// quarter (a copy with its notes) and the pasted elements of both voices start at the beat;
// what the paste leaves of a replaced element is filled with copies of it.
// Two copied staves pasted onto the score's last staff paste only the first one.
TEST_F(BlockEdits, PastesOfSeveralVoicesAndStaves)
{
    ScoreBuilder b(2);
    for (int staff = 0; staff < 2; staff++) {
        b.voice(staff, 0);
        for (int i = 0; i < 8; i++) b.chord({48 + staff * 12 + i}, NOTE_4);
        b.voice(staff, 1).chord({40 + staff * 12}, NOTE_2).rest(NOTE_2).rest(WHOLE_NOTE);
        for (int vn = 2; vn < VOICE_COUNT; vn++) b.voice(staff, vn).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    }
    KivMainWindow *w = b.window();
    KivCommandList *first = new KivCommandList(w);
    LayoutDriver::layout(w, first);
    w->m_command_history->addCommandList(first);

    ScoreBuilder source(2);
    for (int staff = 0; staff < 2; staff++) {
        source.voice(staff, 0).chord({72 + staff}, NOTE_2).rest(NOTE_2);
        source.voice(staff, 1).chord({76 + staff}, NOTE_4).rest(NOTE_4).rest(NOTE_2);
        for (int vn = 2; vn < VOICE_COUNT; vn++) source.voice(staff, vn).rest(WHOLE_NOTE);
    }
    finish(source, 0);
    KivSystem *from = systemsOf(source.window())[0];
    GList *selected = nullptr;
    for (int staff = 0; staff < 2; staff++)
        for (int vn = 0; vn < VOICE_COUNT; vn++)
            for (GList *l = from->getStaff(staff)->m_voices[vn]->m_chord_or_rests; l; l = l->next)
                if (((KivChordOrRest *)l->data)->m_midi_time < WHOLE_NOTE) selected = g_list_append(selected, l->data);
    source.window()->m_selection_list = selected;
    KivResource::m_sel_first_staff = 0;
    KivResource::m_sel_last_staff = 1;
    KivMainWindow::copy(nullptr, source.window());

    std::string before = ScoreDump::dump(w);
    w->m_selected_chord_or_rest = at(systemsOf(w)[0]->getStaff(0)->m_voices[0], 1);
    KivMainWindow::paste(nullptr, w);
    for (int staff = 0; staff < 2; staff++) {
        SCOPED_TRACE(staff);
        int p = 48 + staff * 12;
        std::ostringstream voice0, voice1;
        voice0 << p << ":c4 " << 72 + staff << ":c2 r4 | r4 " << p + 5 << ":c4 " << p + 6 << ":c4 " << p + 7 << ":c4";
        voice1 << 40 + staff * 12 << ":c4 " << 76 + staff << ":c4 r4 r4 | r4 r2.";
        EXPECT_EQ(voiceText(w, staff, 0), voice0.str());
        EXPECT_EQ(voiceText(w, staff, 1).substr(0, voice1.str().size()), voice1.str());
    }
    w->m_command_history->undo();
    EXPECT_EQ(ScoreDump::dump(w), before);

    // Onto the last staff: only the first copied staff goes there, the first staff keeps its music.
    w->m_selected_chord_or_rest = at(systemsOf(w)[0]->getStaff(1)->m_voices[0], 0);
    KivMainWindow::paste(nullptr, w);
    EXPECT_EQ(voiceText(w, 1, 0), "72:c2 r2 | 64:c4 65:c4 66:c4 67:c4");
    EXPECT_EQ(voiceText(w, 0, 0), "48:c4 49:c4 50:c4 51:c4 | 52:c4 53:c4 54:c4 55:c4");
}

// A paste longer than the rest of the score appends systems in the same step.
TEST_F(BlockEdits, APasteBeyondTheScoreEndAppendsSystems)
{
    ScoreBuilder source(1);
    source.voice(0, 0);
    const int MEASURES = 40;
    for (int m = 0; m < MEASURES; m++)
        for (int i = 0; i < 16; i++) source.chord({60 + m % 12}, NOTE_16);
    finish(source, MEASURES);
    GList *selected = nullptr;
    for (KivSystem *sys : systemsOf(source.window()))
        for (GList *l = sys->getStaff(0)->m_voices[0]->m_chord_or_rests; l; l = l->next)
            selected = g_list_append(selected, l->data);
    source.window()->m_selection_list = selected;
    KivResource::m_sel_first_staff = KivResource::m_sel_last_staff = 0;
    KivMainWindow::copy(nullptr, source.window());
    std::string copied = voiceText(source.window(), 0, 0);

    ScoreBuilder b(1);
    b.voice(0, 0).chord({48}, WHOLE_NOTE);
    finish(b, 1);
    KivMainWindow *w = b.window();
    std::string before = ScoreDump::dump(w);
    w->m_selected_chord_or_rest = at(systemsOf(w)[0]->getStaff(0)->m_voices[0], 0);
    KivCommandList *step = w->m_command_history->getCurrent();
    KivMainWindow::paste(nullptr, w);
    EXPECT_GT(systemsOf(w).size(), 3u);
    EXPECT_EQ(voiceText(w, 0, 0), copied);
    EXPECT_EQ(w->m_command_history->getCurrent()->m_serial, step->m_serial + 1);
    w->m_command_history->undo();
    EXPECT_EQ(ScoreDump::dump(w), before);
}

// In a triplet: the same length changes nothing and the last element keeps the tuplet's end
// mark; a shorter last element leaves a rest that takes the end mark, and the triplet ends
// where it did.
TEST_F(BlockEdits, LengthChangesInsideATupletKeepItsEnd)
{
    ScoreBuilder b(1);
    b.voice(0, 0).beginTuplet(3).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).endTuplet();
    b.chord({65}, NOTE_2);
    finish(b, 1);
    KivMainWindow *w = b.window();
    KivVoice *v = systemsOf(w)[0]->getStaff(0)->m_voices[0];
    KivCommandList *step = w->m_command_history->getCurrent();
    KivResource::setButtons(NOTE_4, 0, 0, 0, false, false, NORMAL_NOTE);
    EXPECT_TRUE(v->changeLengthOfElement(at(v, 2)));
    EXPECT_TRUE(at(v, 2)->isLastInTuplet());
    EXPECT_EQ(w->m_command_history->getCurrent(), step);

    std::string before = ScoreDump::dump(w);
    KivResource::setButtons(NOTE_8, 0, 0, 0, false, false, NORMAL_NOTE);
    ASSERT_TRUE(v->changeLengthOfElement(at(v, 2)));
    EXPECT_EQ(voiceText(w, 0, 0), "60:c4 62:c4 64:c8 r8 65:c2");
    EXPECT_FALSE(at(v, 2)->isLastInTuplet());
    EXPECT_TRUE(at(v, 3)->isLastInTuplet());
    EXPECT_EQ(at(v, 3)->getTupletValue(), 3);
    EXPECT_EQ(at(v, 4)->m_midi_time, (unsigned long long)NOTE_2);
    w->m_command_history->undo();
    EXPECT_EQ(ScoreDump::dump(w), before);
}
