// Insertion at a pointer position: the time and line under the pointer, replacing what the
// new element covers (clipped at the bar line and at tuplets), chords from MIDI pitches, grace
// notes, staff elements, refusals that leave the score alone, and exact undo of each step.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivToolbox.h"
#include "mainwindow/KivMainWindow.h"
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
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/VoiceElements.h"

namespace {

struct Value {
    int type;
    unsigned int length;
    int dots;
};

// The leading elements of a voice (the layout fills the rest of the system with empty measures).
void expectValues(KivVoice *v, const std::vector<Value> &expected)
{
    ASSERT_GE(v->getElementCount(), (int)expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        KivChordOrRest *e = at(v, (int)i);
        EXPECT_EQ(e->m_type, expected[i].type) << "element " << i;
        EXPECT_EQ(e->m_length, expected[i].length) << "element " << i;
        EXPECT_EQ(e->m_dot_count, expected[i].dots) << "element " << i;
    }
}

std::vector<int> linesOf(KivChordOrRest *e)
{
    std::vector<int> lines;
    for (GList *n = e->m_notes; n; n = n->next) lines.push_back(((KivNote *)n->data)->m_line);
    return lines;
}

class Insertion : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (KivResource::m_font_face == nullptr) KivResource::initFonts(KivResource::getFontPath().c_str());
    }
    void SetUp() override { KivResource::deleteToolbox(); }
    void TearDown() override { KivResource::deleteToolbox(); }

    // The toolbox state of the next insertion.
    static void toolbox(unsigned int length, int dots = 0, bool rest = false, unsigned int status = 0,
                        unsigned int accidental = 0)
    {
        if (!KivResource::m_toolbox) KivResource::m_toolbox = new KivToolbox();
        KivResource::m_toolbox->createButtons(false);
        KivResource::setButtons(length, dots, status, accidental, rest, false, NORMAL_NOTE);
    }

    // Times, measures, positions, beams and tuplets as the window's layout leaves them.
    static std::string settle(KivMainWindow *w)
    {
        LayoutDriver::layout(w, nullptr);
        return ScoreDump::dump(w);
    }

    // The first layout of a built score, with the measures it appends, as a step of its own.
    static std::string prepare(KivMainWindow *w)
    {
        KivCommandList *list = new KivCommandList(w);
        LayoutDriver::layout(w, list);
        w->m_command_history->addCommandList(list);
        return settle(w);
    }

    // Window pixels of a point m staff units below the bottom line of the voice's staff.
    static void toWindow(KivVoice *v, double staffX, double below, double *wx, double *wy)
    {
        KivMainWindow *w = v->getMainWindow();
        double s = w->m_current_scale / 50.0, z = w->m_current_zoom;
        *wx = ((staffX + v->getPage()->getContentXpos()) * z - w->getScrollX()) * s;
        *wy = ((v->getSystem()->m_ypos + v->m_staff->getBottomPos() + below) * z - w->getScrollY()) * s;
    }

    // A click on an element's x at a line.
    static bool clickAt(KivVoice *v, KivChordOrRest *e, int line, KivChordOrRest **made = nullptr,
                        bool restWanted = false, double dx = 0.0)
    {
        double wx, wy;
        toWindow(v, e->m_xpos + dx, -0.11 * line, &wx, &wy);
        bool done = v->insertAtPosition(wx, wy, 0, nullptr, made, restWanted);
        if (done) LayoutDriver::layout(v->getMainWindow(), v->getMainWindow()->m_command_history->getCurrent());
        return done;
    }

    static bool midiAt(KivVoice *v, KivChordOrRest *e, std::vector<int> pitches, KivChordOrRest **made = nullptr)
    {
        double wx, wy;
        toWindow(v, e->m_xpos, 0.0, &wx, &wy);
        bool done = v->insertAtPosition(wx, wy, (int)pitches.size(), pitches.data(), made, false);
        if (done) LayoutDriver::layout(v->getMainWindow(), v->getMainWindow()->m_command_history->getCurrent());
        return done;
    }

    // Undo gives back `before`, redo the state after the step.
    static void expectExactUndo(KivMainWindow *w, const std::string &before)
    {
        std::string after = settle(w);
        EXPECT_NE(after, before);
        w->m_command_history->undo();
        EXPECT_EQ(settle(w), before);
        w->m_command_history->redo();
        EXPECT_EQ(settle(w), after);
    }
};

}  // namespace

TEST_F(Insertion, PointerToStaffCoordinates)
{
    ScoreBuilder b(2);
    b.voice(1, 0).rest(WHOLE_NOTE);
    KivMainWindow *w = b.window();
    prepare(w);
    w->m_current_zoom = 1.5;
    w->m_current_scale = 60;
    w->m_scroll_x = 7.0;
    w->m_scroll_y = 3.0;
    KivVoice *v = b.staff(1)->m_voices[0];

    struct Case {
        double below;  // staff units below the bottom line
        bool taken;
        int line;
    };
    const Case cases[] = {
        {0.06, true, -1}, {0.05, true, 0}, {-0.05, true, 0}, {-0.06, true, 1}, {-0.88, true, 8},
        {0.22, true, -2}, {1.3, true, -12}, {1.4, false, 0}, {-2.19, true, 20}, {-2.3, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.below);
        double wx, wy;
        toWindow(v, 4.25, c.below, &wx, &wy);
        EXPECT_NEAR(v->windowToStaffX(wx), 4.25, 1e-9);
        int line = 99;
        EXPECT_EQ(v->windowToLine(wy, &line), c.taken);
        if (c.taken) {
            EXPECT_EQ(line, c.line);
        }
    }
    // A click too far from the staff inserts nothing.
    std::string before = ScoreDump::dump(w);
    GList *step = w->m_command_history->m_current;
    double wx, wy;
    toWindow(v, at(v, 0)->m_xpos, 1.4, &wx, &wy);
    EXPECT_FALSE(v->insertAtPosition(wx, wy, 0, nullptr, nullptr, false));
    EXPECT_EQ(ScoreDump::dump(w), before);
    EXPECT_EQ(w->m_command_history->m_current, step);
}

TEST_F(Insertion, QuarterOverWholeMeasureRestsAtTimeAndLine)
{
    // Without a toolbox the new element is a plain quarter note.
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    KivMainWindow *w = b.window();
    std::string before = prepare(w);
    KivVoice *v = b.currentVoice();

    KivChordOrRest *made = nullptr;
    ASSERT_TRUE(clickAt(v, at(v, 1), 4, &made));
    ASSERT_NE(made, nullptr);
    expectValues(v, {{TYPE_REST, WHOLE_NOTE, 0}, {TYPE_CHORD, NOTE_4, 0}, {TYPE_REST, NOTE_4, 0},
                     {TYPE_REST, NOTE_2, 0}});
    EXPECT_EQ(made, at(v, 1));
    EXPECT_EQ(made->m_midi_time, (unsigned long long)WHOLE_NOTE);
    EXPECT_EQ(linesOf(made), std::vector<int>{4});
    EXPECT_EQ(at(v, 2)->m_midi_time, (unsigned long long)WHOLE_NOTE + NOTE_4);
    EXPECT_EQ(at(v, 3)->m_midi_time, (unsigned long long)WHOLE_NOTE + NOTE_2);
    EXPECT_EQ(w->m_selected_chord_or_rest, made);
    EXPECT_EQ(w->m_selected_note, made->getFirstNote());
    expectExactUndo(w, before);
}

TEST_F(Insertion, NewElementsStopAtTheBarLineAndBeforeTuplets)
{
    // A half note on the last quarter of a full measure keeps to that measure.
    {
        ScoreBuilder b(1);
        b.voice(0, 0);
        for (int i = 0; i < 3; i++) b.chord({60 + i}, NOTE_4);
        b.rest(NOTE_4);
        for (int i = 0; i < 4; i++) b.chord({60 + i}, NOTE_4);
        KivMainWindow *w = b.window();
        std::string before = prepare(w);
        KivVoice *v = b.currentVoice();
        int count = v->getElementCount();
        toolbox(NOTE_2);
        KivChordOrRest *made = nullptr;
        ASSERT_TRUE(clickAt(v, at(v, 3), 6, &made));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->m_length, NOTE_4);
        EXPECT_EQ(made->m_midi_time, 3ull * NOTE_4);
        EXPECT_EQ(linesOf(made), std::vector<int>{6});
        EXPECT_EQ(v->getElementCount(), count);
        EXPECT_EQ(at(v, 4)->m_midi_time, (unsigned long long)WHOLE_NOTE);
        EXPECT_EQ(at(v, 4)->m_length, NOTE_4);
        expectExactUndo(w, before);
    }
    // A dotted quarter that would end inside a triplet on the second beat stops at its start.
    {
        ScoreBuilder b(1);
        b.voice(0, 0).rest(NOTE_4);
        b.beginTuplet(3).chord({67}, NOTE_8).chord({69}, NOTE_8).chord({71}, NOTE_8).endTuplet();
        b.chord({72}, NOTE_4).chord({74}, NOTE_4);
        KivMainWindow *w = b.window();
        std::string before = prepare(w);
        KivVoice *v = b.currentVoice();
        int count = v->getElementCount();
        toolbox(NOTE_4, 1);
        KivChordOrRest *made = nullptr;
        ASSERT_TRUE(clickAt(v, at(v, 0), 2, &made));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->m_length, NOTE_4);
        EXPECT_EQ(made->m_dot_count, 0);
        EXPECT_EQ(made->m_tuplet_val, 0u);
        ASSERT_EQ(v->getElementCount(), count);
        EXPECT_EQ(at(v, 1)->getTupletValue(), 3);
        EXPECT_EQ(at(v, 1)->m_midi_time, (unsigned long long)NOTE_4);
        EXPECT_TRUE(at(v, 3)->isLastInTuplet());
        expectExactUndo(w, before);
    }
}

TEST_F(Insertion, RemainderKeepsTheCoveredKind)
{
    // In rest mode a quarter at a half-note chord: the rest of the chord's time keeps its notes.
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60, 64}, NOTE_2).chord({67}, NOTE_2);
    KivMainWindow *w = b.window();
    std::string before = prepare(w);
    KivVoice *v = b.currentVoice();
    std::vector<int> chordLines = linesOf(at(v, 0));
    toolbox(NOTE_4, 0, true);
    KivChordOrRest *made = nullptr;
    ASSERT_TRUE(clickAt(v, at(v, 0), 3, &made));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isRest());
    expectValues(v, {{TYPE_REST, NOTE_4, 0}, {TYPE_CHORD, NOTE_4, 0}, {TYPE_CHORD, NOTE_2, 0}});
    EXPECT_EQ(linesOf(at(v, 1)), chordLines);
    EXPECT_EQ(at(v, 1)->m_midi_time, (unsigned long long)NOTE_4);
    expectExactUndo(w, before);

    // Alt held (rest wanted) inserts a rest without rest mode; a dotted value from the toolbox.
    toolbox(NOTE_8, 1);
    ASSERT_TRUE(clickAt(v, at(v, 2), 5, &made, true));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isRest());
    EXPECT_EQ(made->m_length, NOTE_8);
    EXPECT_EQ(made->m_dot_count, 1);
    EXPECT_EQ(made->m_midi_time, (unsigned long long)NOTE_2);
    expectValues(v, {{TYPE_REST, NOTE_4, 0}, {TYPE_CHORD, NOTE_4, 0}, {TYPE_REST, NOTE_8, 1},
                     {TYPE_CHORD, NOTE_16, 0}, {TYPE_CHORD, NOTE_4, 0}});
    unsigned long long t = 0;
    for (GList *l = v->m_chord_or_rests; l; l = l->next) {
        EXPECT_EQ(((KivChordOrRest *)l->data)->m_midi_time, t);
        t += ((KivChordOrRest *)l->data)->getDuration(-1);
    }
    EXPECT_EQ(t, b.system()->getSystemEndTime());
}

// A tuplet that starts inside the measure: the rests that fill up behind a shorter new element
// align to the tuplet's start, so the voice keeps its time.
TEST_F(Insertion, RestsBehindAShorterElementInATupletFillItsTime)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(NOTE_8).beginTuplet(4).rest(NOTE_8).rest(NOTE_8).rest(NOTE_8).rest(NOTE_8).endTuplet();
    b.rest(NOTE_2);
    KivMainWindow *w = b.window();
    std::string before = prepare(w);
    KivVoice *v = b.currentVoice();
    // Where the half rest after the tuplet starts.
    auto halfRestTime = [v]() {
        for (GList *l = v->m_chord_or_rests; l; l = l->next)
            if (((KivChordOrRest *)l->data)->m_length == NOTE_2) return ((KivChordOrRest *)l->data)->m_midi_time;
        return 0ull;
    };
    ASSERT_EQ(halfRestTime(), (unsigned long long)NOTE_2);

    toolbox(NOTE_16, 0, true);
    KivChordOrRest *made = nullptr;
    ASSERT_TRUE(clickAt(v, at(v, 2), 4, &made));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_length, (unsigned int)NOTE_16);
    EXPECT_EQ(halfRestTime(), (unsigned long long)NOTE_2);
    KivChordOrRest *after = at(v, 3);
    EXPECT_TRUE(after->isRest());
    EXPECT_EQ(after->m_length, (unsigned int)NOTE_16);
    EXPECT_EQ(after->getTupletValue(), 4);
    EXPECT_EQ(after->m_midi_time, made->m_midi_time + made->getDuration(-1));
    expectExactUndo(w, before);
}

TEST_F(Insertion, InsideTupletsTheTupletStaysWhole)
{
    ScoreBuilder b(1);
    b.voice(0, 0).beginTuplet(3).rest(NOTE_8).rest(NOTE_8).rest(NOTE_8).endTuplet();
    b.rest(NOTE_4).rest(NOTE_2);
    KivMainWindow *w = b.window();
    std::string before = prepare(w);
    KivVoice *v = b.currentVoice();
    int count = v->getElementCount();

    // An eighth on the last element takes its place and its end mark.
    toolbox(NOTE_8);
    KivChordOrRest *made = nullptr;
    ASSERT_TRUE(clickAt(v, at(v, 2), 4, &made));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTupletValue(), 3);
    EXPECT_TRUE(made->isLastInTuplet());
    EXPECT_EQ(v->getElementCount(), count);
    ASSERT_NE(made->m_tuplet, nullptr);
    EXPECT_EQ(made->m_tuplet->getDuration(), NOTE_4);
    expectExactUndo(w, before);

    // A quarter on the second element covers the second and the third; the end mark moves to it.
    toolbox(NOTE_4);
    ASSERT_TRUE(clickAt(v, at(v, 1), 2, &made));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTupletValue(), 3);
    EXPECT_TRUE(made->isLastInTuplet());
    EXPECT_EQ(made->getDuration(-1), 2ull * NOTE_4 / 3);
    EXPECT_EQ(v->getElementCount(), count - 1);
    ASSERT_NE(made->m_tuplet, nullptr);
    EXPECT_EQ(made->m_tuplet->getFirstElement(), at(v, 0));
    EXPECT_EQ(at(v, 2)->m_midi_time, (unsigned long long)NOTE_4);

    // The tuplet's first element cannot be replaced by one as long as the whole tuplet; the
    // refused step publishes nothing.
    std::string refused = settle(w);
    KivChordOrRest *selected = w->m_selected_chord_or_rest;
    toolbox(NOTE_2);
    made = at(v, 3);
    EXPECT_FALSE(clickAt(v, at(v, 0), 2, &made));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(w->m_selected_chord_or_rest, selected);
    EXPECT_EQ(settle(w), refused);
}

TEST_F(Insertion, ChordsFromMidiPitches)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE);
    KivMainWindow *w = b.window();
    std::string before = prepare(w);
    KivVoice *v = b.currentVoice();

    // C, E and G at a rest: one chord of three notes on their lines; F sharp gets its sharp.
    KivChordOrRest *made = nullptr;
    ASSERT_TRUE(midiAt(v, at(v, 0), {64, 60, 67}, &made));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isChord());
    EXPECT_EQ(linesOf(made), (std::vector<int>{-2, 0, 2}));
    EXPECT_EQ(made->m_midi_time, 0ull);
    expectValues(v, {{TYPE_CHORD, NOTE_4, 0}, {TYPE_REST, NOTE_4, 0}, {TYPE_REST, NOTE_2, 0}});
    expectExactUndo(w, before);

    ASSERT_TRUE(midiAt(v, at(v, 1), {66, 66}, &made));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(g_list_length(made->m_notes), 1u);  // the same pitch twice is one note
    KivNote *fSharp = made->getFirstNote();
    EXPECT_EQ(fSharp->m_line, 1);
    EXPECT_EQ(fSharp->getAccidental(), STAT_SHARP);

    // At a chord only the first pitch is added, as one more note of that chord.
    KivChordOrRest *chord = at(v, 0);
    ASSERT_TRUE(midiAt(v, chord, {72, 74}, &made));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(linesOf(chord), (std::vector<int>{-2, 0, 2, 5}));
    // A pitch whose line is taken is refused.
    std::string full = settle(w);
    EXPECT_FALSE(midiAt(v, chord, {72}, &made));
    EXPECT_EQ(settle(w), full);
}

TEST_F(Insertion, ClicksOnNotesOfAChord)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_2).rest(NOTE_2);
    KivMainWindow *w = b.window();
    std::string before = prepare(w);
    KivVoice *v = b.currentVoice();
    KivChordOrRest *chord = at(v, 0);
    int count = v->getElementCount();

    // A click on a free line of a chord adds a note there.
    ASSERT_TRUE(clickAt(v, chord, 4));
    EXPECT_EQ(linesOf(chord), (std::vector<int>{-2, 4}));
    EXPECT_EQ(w->m_selected_chord_or_rest, chord);
    ASSERT_NE(w->m_selected_note, nullptr);
    EXPECT_EQ(w->m_selected_note->m_line, 4);
    expectExactUndo(w, before);

    // A click on one note of two removes that note; on the only note the chord becomes a rest.
    // At the note head, where the note's x places it.
    auto head = [&](int line) {
        for (GList *n = chord->m_notes; n; n = n->next)
            if (((KivNote *)n->data)->m_line == line) return ((KivNote *)n->data)->m_xpos;
        return 0.0;
    };
    ASSERT_TRUE(clickAt(v, chord, 4, nullptr, false, head(4)));
    EXPECT_EQ(linesOf(chord), std::vector<int>{-2});
    ASSERT_TRUE(clickAt(v, chord, -2, nullptr, false, head(-2)));
    EXPECT_TRUE(at(v, 0)->isRest());
    EXPECT_EQ(at(v, 0)->m_length, NOTE_2);
    EXPECT_EQ(v->getElementCount(), count);
}

TEST_F(Insertion, GraceNotesGoBeforeTheElementAfterThePointer)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({72}, NOTE_2).chord({74}, NOTE_2);
    KivMainWindow *w = b.window();
    std::string before = prepare(w);
    KivVoice *v = b.currentVoice();
    toolbox(GRACE_8);
    // On the first ledger line below the staff, just before the second chord.
    double wx, wy;
    toWindow(v, at(v, 1)->m_xpos - 0.01, 0.22, &wx, &wy);
    ASSERT_TRUE(v->insertAtPosition(wx, wy, 0, nullptr, nullptr, false));
    LayoutDriver::layout(w, w->m_command_history->getCurrent());
    KivChordOrRest *grace = at(v, 1);
    EXPECT_TRUE(grace->isGrace());
    EXPECT_EQ(linesOf(grace), std::vector<int>{-2});
    EXPECT_EQ(grace->m_status & ACCIDENTAL_MASK, 0u);
    EXPECT_EQ(grace->getFirstNote()->m_status, 0u);
    EXPECT_EQ(grace->m_midi_time, (unsigned long long)NOTE_2);
    EXPECT_EQ(at(v, 2)->m_midi_time, (unsigned long long)NOTE_2);
    expectExactUndo(w, before);

    // Past the last element there is nothing to go before.
    toWindow(v, at(v, v->getElementCount() - 1)->m_xpos + 1.0, 0.0, &wx, &wy);
    EXPECT_FALSE(v->insertGraceNote(wx, wy, -1));
    // A click on the grace note's head takes it away: it has no time to leave as a rest.
    toolbox(NOTE_4);
    int count = v->getElementCount();
    toWindow(v, grace->m_xpos + grace->getFirstNote()->m_xpos, 0.22, &wx, &wy);
    ASSERT_TRUE(v->insertAtPosition(wx, wy, 0, nullptr, nullptr, false));
    LayoutDriver::layout(w, w->m_command_history->getCurrent());
    EXPECT_EQ(v->getElementCount(), count - 1);
    EXPECT_EQ(at(v, 1)->m_length, NOTE_2);
    EXPECT_EQ(at(v, 1)->m_midi_time, (unsigned long long)NOTE_2);
    w->m_command_history->undo();
    // From the MIDI keyboard the line comes from the pitch.
    toolbox(GRACE_8);
    toWindow(v, at(v, 0)->m_xpos, 0.0, &wx, &wy);
    ASSERT_TRUE(v->insertGraceNote(wx, wy, 67));
    EXPECT_EQ(linesOf(at(v, 0)), std::vector<int>{2});
}

TEST_F(Insertion, PendingStaffElements)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_2);
    KivMainWindow *w = b.window();
    std::string before = prepare(w);
    KivVoice *v = b.currentVoice();
    KivStaff *staff = b.staff(0);
    int count = v->getElementCount();
    double wx, wy;

    // The key already in force: nothing is inserted and the placement is cleared.
    GList *step = w->m_command_history->m_current;
    w->m_placing_kind = TYPE_KEYSIG;
    w->m_placing_param = 0;
    toWindow(v, at(v, 1)->m_xpos - 0.05, -0.66, &wx, &wy);
    EXPECT_TRUE(v->insertAtPosition(wx, wy, 0, nullptr, nullptr, false));
    EXPECT_EQ(w->m_placing_kind, -1);
    EXPECT_EQ(staff->m_staff_elements, nullptr);
    EXPECT_EQ(w->m_command_history->m_current, step);

    // A bass clef before the second chord stands at its time.
    w->m_placing_kind = TYPE_CLEF;
    w->m_placing_param = (100 << 16) | BASS_CLEF;
    ASSERT_TRUE(v->insertAtPosition(wx, wy, 0, nullptr, nullptr, false));
    EXPECT_EQ(w->m_placing_kind, -1);
    EXPECT_EQ(w->m_placing_param, 0);
    ASSERT_EQ(g_list_length(staff->m_staff_elements), 1u);
    KivChordOrRest *clef = (KivChordOrRest *)staff->m_staff_elements->data;
    EXPECT_EQ(clef->m_type, TYPE_CLEF);
    EXPECT_EQ(clef->m_length, (uint32_t)BASS_CLEF);
    EXPECT_EQ(clef->m_dot_count, 0);
    EXPECT_EQ(clef->m_midi_time, (unsigned long long)NOTE_4);
    EXPECT_EQ(v->getElementCount(), count);
    expectExactUndo(w, before);

    // Left of the first element nothing is placed.
    w->m_placing_kind = TYPE_STAFF_SIGN;
    w->m_placing_param = SIGN_BREATH1;
    toWindow(v, at(v, 0)->m_xpos - 0.5, 0.0, &wx, &wy);
    EXPECT_TRUE(v->insertAtPosition(wx, wy, 0, nullptr, nullptr, false));
    EXPECT_EQ(w->m_placing_kind, -1);
    EXPECT_EQ(g_list_length(staff->m_staff_elements), 1u);
}

TEST_F(Insertion, EmptyVoiceRefuses)
{
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    prepare(w);
    KivVoice *v = b.staff(0)->m_voices[2];
    // The elements go behind the history's back: no step may refer to them afterwards.
    w->m_command_history->clear(w->m_pages);
    v->deleteAllElements();
    double wx, wy;
    toWindow(v, 3.0, 0.0, &wx, &wy);
    KivChordOrRest *made = nullptr;
    EXPECT_FALSE(v->insertAtPosition(wx, wy, 0, nullptr, &made, false));
    EXPECT_EQ(made, nullptr);
}
