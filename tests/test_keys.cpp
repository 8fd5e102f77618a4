// The key map of a real score view under Xvfb: length, toolbox and tuplet keys, the editing
// keys on the selection, keyboard insertion with the pointer moved on, and the key release.

#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <string>

#include "commands/KivCommandHistory.h"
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
#include "score/KivVoice.h"
#include "support/InputWindow.h"
#include "support/Responder.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/VoiceElements.h"

namespace {

KivNote *firstNote(KivChordOrRest *e)
{
    return e != nullptr && e->m_notes != nullptr ? (KivNote *) e->m_notes->data : nullptr;
}

struct Keys : ::testing::Test {
    void SetUp() override
    {
        if (!InputWindow::haveDisplay()) GTEST_SKIP() << "no display";
        responder()->clear();
    }
    void TearDown() override { responder()->clear(); }
};

// A toolbox with its buttons, so that the keys have state to change.
void withToolboxButtons()
{
    if (KivResource::m_toolbox == nullptr) KivResource::showToolbox(nullptr);
    KivResource::m_toolbox->createButtons(false);
    KivResource::resetButtons();
}

} // namespace

TEST_F(Keys, LengthAndToolboxKeys)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_2);
    InputWindow iw(b);
    withToolboxButtons();
    struct Case {
        guint key;
        guint state;
        unsigned int length;
    };
    const Case lengths[] = {
        {GDK_1, 0, WHOLE_NOTE}, {GDK_2, 0, NOTE_2},  {GDK_3, 0, NOTE_4},  {GDK_5, 0, NOTE_8},
        {GDK_4, 0, NOTE_4},     {GDK_6, 0, NOTE_16}, {GDK_7, 0, NOTE_32}, {GDK_8, 0, NOTE_64},
        {GDK_9, 0, NOTE_64},    {GDK_1, GDK_CONTROL_MASK, WHOLE_NOTE},     {GDK_KP_5, 0, NOTE_4},
    };
    for (const Case &c : lengths) {
        EXPECT_TRUE(iw.key(c.key, c.state)) << c.key;
        EXPECT_EQ(c.length, KivResource::getCurrentLength()) << gdk_keyval_name(c.key);
    }
    EXPECT_EQ(0, iw.steps());   // nothing selected, no keyboard insertion: only the buttons

    struct Toggle {
        guint key;
        unsigned int status;
        int dots;
        bool tie, rest;
    };
    const Toggle toggles[] = {
        {GDK_numbersign, STAT_SHARP, 0, false, false}, {GDK_minus, STAT_FLAT, 0, false, false},
        {GDK_equal, STAT_NATURAL, 0, false, false},    {GDK_period, STAT_NATURAL, 1, false, false},
        {GDK_underscore, STAT_NATURAL, 1, true, false}, {GDK_r, STAT_NATURAL, 1, true, true},
        {GDK_R, STAT_NATURAL, 1, true, false},
    };
    for (const Toggle &t : toggles) {
        iw.key(t.key);
        EXPECT_EQ(t.status, KivResource::getStatus()) << gdk_keyval_name(t.key);
        EXPECT_EQ(t.dots, KivResource::getDotCount()) << gdk_keyval_name(t.key);
        EXPECT_EQ(t.tie, KivResource::getTiedMode()) << gdk_keyval_name(t.key);
        EXPECT_EQ(t.rest, KivResource::getRestMode()) << gdk_keyval_name(t.key);
    }

    // The sixteen keypad keys press the toolbox's slots: minus turns page 0 to page 1.
    iw.key(GDK_KP_Subtract);
    EXPECT_EQ(1, KivResource::m_toolbox->m_current_page);
    iw.key(GDK_KP_Up);                       // slot 5 of page 1: double sharp
    EXPECT_EQ(STAT_DSHARP, KivResource::getStatus() & ACCIDENTAL_MASK);

    // While replay runs no key is taken.
    KivResource::m_playing = true;
    for (guint key : {GDK_4, GDK_numbersign, GDK_BackSpace, GDK_Up, GDK_Escape, GDK_KP_Subtract})
        EXPECT_FALSE(iw.key(key)) << gdk_keyval_name(key);
    KivResource::m_playing = false;
    EXPECT_EQ(1, KivResource::m_toolbox->m_current_page);
}

TEST_F(Keys, TupletKeysNeedAPlainSelection)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4, 1).chord({62}, NOTE_8).chord({64}, NOTE_8).chord({65}, NOTE_8);
    b.chord({67}, NOTE_8).rest(NOTE_8);
    KivVoice *voice = b.currentVoice();
    InputWindow iw(b);
    iw.key(GDK_3, GDK_CONTROL_MASK);
    EXPECT_EQ("please select a note or rest first", responder()->last()->m_text);
    iw.w->setSelected(at(voice, 0), nullptr);
    iw.key(GDK_3, GDK_CONTROL_MASK);
    EXPECT_EQ("you cannot select an element with dot", responder()->last()->m_text);
    iw.w->setSelected(at(voice, 4), nullptr);
    iw.key(GDK_9, GDK_CONTROL_MASK);
    EXPECT_EQ("I'm not able to create a tuplet here", responder()->last()->m_text);
    size_t shown = responder()->shown().size();
    iw.w->setSelected(at(voice, 2), nullptr);
    iw.key(GDK_3, GDK_CONTROL_MASK);
    EXPECT_EQ(shown, responder()->shown().size());
    EXPECT_EQ(3, at(voice, 2)->getTupletValue());
}

TEST_F(Keys, EditingKeysOnTheSelection)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60, 64}, NOTE_4).chord({62}, NOTE_4).rest(NOTE_4).chord({67}, NOTE_4);
    KivVoice *voice = b.currentVoice();
    InputWindow iw(b);
    KivMainWindow *w = iw.w;
    KivChordOrRest *c0 = at(voice, 0), *c1 = at(voice, 1), *r2 = at(voice, 2);

    // Left and Right walk the voice; the note follows.
    w->setSelected(c0, firstNote(c0));
    iw.key(GDK_Right);
    EXPECT_EQ(c1, w->m_selected_chord_or_rest);
    EXPECT_EQ(firstNote(c1), w->m_selected_note);
    iw.key(GDK_Right);
    EXPECT_EQ(r2, w->m_selected_chord_or_rest);
    EXPECT_EQ(nullptr, w->m_selected_note);
    iw.key(GDK_Left);
    iw.key(GDK_Left);
    EXPECT_EQ(c0, w->m_selected_chord_or_rest);

    // Up moves the selected note one line, as one undo step.
    KivNote *low = firstNote(c0);
    int line = low->m_line;
    EXPECT_TRUE(iw.key(GDK_Up));
    EXPECT_EQ(line + 1, low->m_line);
    EXPECT_EQ(1, iw.steps());
    // A rest moves by its own position.
    w->setSelected(r2, nullptr);
    int restLine = r2->m_line;
    iw.key(GDK_Down);
    EXPECT_EQ(restLine - 1, r2->m_line);
    EXPECT_EQ(2, iw.steps());

    // Shift+Up at the widest spread is refused without a step.
    w->setSelected(c1, firstNote(c1));
    c1->m_measure->m_spread = 2.0;
    EXPECT_FALSE(iw.key(GDK_Up, GDK_SHIFT_MASK));
    EXPECT_EQ(2, iw.steps());
    EXPECT_TRUE(iw.key(GDK_Down, GDK_SHIFT_MASK));
    EXPECT_EQ(3, iw.steps());

    // Delete takes the selected note; BackSpace makes the chord a rest and selects the one before.
    w->setSelected(c0, firstNote(c0));
    iw.key(GDK_Delete);
    EXPECT_EQ(1u, g_list_length(c0->m_notes));
    w->setSelected(c1, firstNote(c1));
    iw.key(GDK_BackSpace);
    EXPECT_TRUE(at(voice, 1)->isRest());
    EXPECT_EQ(c0, w->m_selected_chord_or_rest);
    EXPECT_EQ(firstNote(c0), w->m_selected_note);

    // Control's release clears the selection.
    iw.key(GDK_Control_L);
    EXPECT_TRUE(w->m_control_pressed);
    EXPECT_FALSE(iw.keyRelease(GDK_Control_L));
    EXPECT_FALSE(w->m_control_pressed);
    EXPECT_EQ(nullptr, w->m_selected_chord_or_rest);

    std::string after = ScoreDump::dump(w);
    while (w->m_command_history->canUndo()) w->m_command_history->undo();
    EXPECT_EQ(60, firstNote(at(voice, 0))->m_pitch);
    EXPECT_NE(after, ScoreDump::dump(w));
}

TEST_F(Keys, LyricsKeys)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    KivVoice *voice = b.currentVoice();
    InputWindow iw(b);
    KivMainWindow *w = iw.w;
    gtk_action_activate(w->findAction("lyrics_mode1"));
    // A letter with nothing selected changes nothing.
    EXPECT_TRUE(iw.key(GDK_a));
    EXPECT_EQ(0, iw.steps());
    w->setSelected(at(voice, 0), firstNote(at(voice, 0)));
    KivMainWindow::lyrics_commit(nullptr, (gchar *) "la", w);
    iw.key(GDK_space);
    EXPECT_EQ(at(voice, 1), w->m_selected_chord_or_rest);
    iw.key(GDK_Left);      // no text on chord 1: back to the end of chord 0
    EXPECT_EQ(at(voice, 0), w->m_selected_chord_or_rest);
    iw.key(GDK_BackSpace);
    EXPECT_STREQ("l", at(voice, 0)->getLyrics(0));
    iw.key(GDK_BackSpace);
    EXPECT_EQ(nullptr, at(voice, 0)->getLyrics(0));
    EXPECT_EQ(2, iw.steps());   // the typed syllable and its removal
    w->m_command_history->undo();
    EXPECT_STREQ("l", at(voice, 0)->getLyrics(0));

    // Escape leaves lyrics mode; p reaches page mode again.
    iw.key(GDK_Escape);
    EXPECT_EQ(-1, w->getLyricsMode());
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(w->m_window), GDK_p, (GdkModifierType) 0));
}

TEST_F(Keys, KeyboardInsertionMovesThePointerOn)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE);
    b.addSystem();
    b.voice(0, 0).rest(WHOLE_NOTE);
    KivVoice *voice = b.page()->getFirstSystem()->getStaff(0)->m_voices[0];
    InputWindow iw(b);
    KivMainWindow *w = iw.w;
    withToolboxButtons();
    iw.setToggle("toggle_keyboard_insert_mode", true);
    KivChordOrRest *rest = at(voice, 0);
    KivStaff *staff = rest->getStaff();
    int x = (int) rest->getPage()->getScreenXpos(rest->m_xpos) + 2;
    int y = (int) staff->getYposOfLine(4);
    iw.pointer.set(x, y);

    EXPECT_TRUE(iw.key(GDK_4));
    KivChordOrRest *inserted = w->m_keyboard_insert_pos.m_chord;
    ASSERT_NE(nullptr, inserted);
    EXPECT_TRUE(inserted->isChord());
    EXPECT_EQ(NOTE_4, inserted->m_length);
    EXPECT_EQ(1, iw.steps());
    KivChordOrRest *next = inserted->getNextChordOrRest();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ((int) next->getPage()->getScreenXpos(next->m_xpos), iw.pointer.x());
    EXPECT_EQ(y, iw.pointer.y());   // the same line on the same staff
    EXPECT_EQ(x, w->m_keyboard_insert_pos.m_x);

    // BackSpace takes it out again and puts the pointer back.
    std::string withNote = ScoreDump::dump(w);
    EXPECT_TRUE(iw.key(GDK_BackSpace));
    EXPECT_EQ(x, iw.pointer.x());
    EXPECT_EQ(y, iw.pointer.y());
    EXPECT_EQ(nullptr, w->m_keyboard_insert_pos.m_chord);
    EXPECT_TRUE(at(voice, 0)->isRest());

    // Alt+4 inserts a rest; Up moves the pointer a line up.
    iw.pointer.set(x, y);
    iw.key(GDK_4, GDK_MOD1_MASK);
    ASSERT_NE(nullptr, w->m_keyboard_insert_pos.m_chord);
    EXPECT_TRUE(w->m_keyboard_insert_pos.m_chord->isRest());
    int before = iw.pointer.y();
    iw.key(GDK_Up);
    EXPECT_EQ((int) staff->getYposOfLine(3), iw.pointer.y());
    EXPECT_LT(iw.pointer.y(), before);
    (void) withNote;
}

TEST_F(Keys, BackSpaceOnASlurPointRemovesTheWholeSlurOnce)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    KivVoice *voice = b.currentVoice();
    InputWindow iw(b);
    KivMainWindow *w = iw.w;
    GList *chords = nullptr;
    for (int i = 0; i < 3; i++) chords = g_list_append(chords, at(voice, i));
    at(voice, 0)->getPage()->insertSlur(0, 0, chords);
    g_list_free(chords);
    ASSERT_NE(nullptr, w->m_selected_free_placeable);
    auto placeables = [&]() {
        int n = 0;
        for (int i = 0; i < 4; i++) n += (int) g_list_length(at(voice, i)->m_free_placeables);
        return n;
    };
    EXPECT_EQ(3, placeables());
    int steps = iw.steps();
    iw.key(GDK_BackSpace);
    EXPECT_EQ(0, placeables());
    EXPECT_EQ(steps + 1, iw.steps());
    EXPECT_EQ(nullptr, w->m_selected_free_placeable);
    iw.key(GDK_BackSpace);
    EXPECT_EQ(steps + 1, iw.steps());
    w->m_command_history->undo();
    EXPECT_EQ(3, placeables());
}

// Left and Right in keyboard-insert mode step the pointer to the element of the neighbouring
// measure, and from a system's first or last measure into the system above or below.
TEST_F(Keys, KeyboardInsertLeftAndRightStepMeasureByMeasure)
{
    ScoreBuilder b(1);
    for (int s = 0; s < 2; s++) {
        if (s > 0) b.addSystem();
        b.voice(0, 0);
        for (int m = 0; m < 3; m++) b.chord({60 + m}, NOTE_4).chord({64}, NOTE_4).chord({67}, NOTE_2);
    }
    InputWindow iw(b);
    KivMainWindow *w = iw.w;
    withToolboxButtons();
    iw.setToggle("toggle_keyboard_insert_mode", true);
    KivPage *page = (KivPage *) w->m_pages->data;
    ASSERT_GE(page->getSystemCount(), 2);
    KivSystem *first = page->getFirstSystem(), *second = page->getNextSystem(first, nullptr);
    ASSERT_GE(first->getMeasureCount(), 3);
    KivStaff *staff = first->getStaff(0);
    // The first and last element of voice 0 in measure k of a system.
    auto inMeasure = [](KivSystem *system, int k, bool last) {
        KivChordOrRest *found = nullptr;
        for (GList *l = system->getStaff(0)->m_voices[0]->m_chord_or_rests; l; l = l->next) {
            KivChordOrRest *e = (KivChordOrRest *) l->data;
            if (e->m_measure != &system->m_measures[k]) continue;
            if (found == nullptr || last) found = e;
        }
        return found;
    };
    auto screenX = [&](KivChordOrRest *e) { return (int) e->getPage()->getScreenXpos(e->m_xpos); };
    const int y = (int) staff->getYposOfLine(2);

    // Right from inside measure 1 goes to the first element of measure 2; Left from there to
    // the last element of measure 1. The pointer keeps its line.
    KivChordOrRest *m1 = inMeasure(first, 1, false);
    iw.pointer.set(screenX(m1) + 1, y);
    iw.key(GDK_Right);
    EXPECT_EQ(screenX(inMeasure(first, 2, false)), iw.pointer.x());
    EXPECT_EQ(y, iw.pointer.y());
    iw.key(GDK_Left);
    EXPECT_EQ(screenX(inMeasure(first, 1, true)), iw.pointer.x());
    EXPECT_EQ(y, iw.pointer.y());

    // Right from the last measure of the first system: the next system's first element, on
    // the space above its staff's bottom line.
    int lastMeasure = first->getMeasureCount() - 1;
    iw.pointer.set(screenX(inMeasure(first, lastMeasure, false)) + 1, y);
    iw.key(GDK_Right);
    KivChordOrRest *start = inMeasure(second, 0, false);
    EXPECT_EQ(screenX(start), iw.pointer.x());
    EXPECT_EQ((int) second->getStaff(0)->getYposOfLine(-3), iw.pointer.y());
    // Left from the second system's first measure: the first system's last element.
    iw.pointer.set(screenX(start) + 1, (int) second->getStaff(0)->getYposOfLine(2));
    iw.key(GDK_Left);
    EXPECT_EQ(screenX(inMeasure(first, lastMeasure, true)), iw.pointer.x());
    EXPECT_EQ((int) staff->getYposOfLine(-3), iw.pointer.y());

    // Left at the score's first measure and Right at the page's last measure: no step.
    int warps = iw.pointer.warps();
    iw.pointer.set(screenX(inMeasure(first, 0, false)) + 1, y);
    iw.key(GDK_Left);
    KivSystem *last = page->getLastSystem();
    KivChordOrRest *end = inMeasure(last, last->getMeasureCount() - 1, false);
    ASSERT_NE(nullptr, end);
    w->showChord(end);
    iw.pointer.set(screenX(end) + 1, (int) last->getStaff(0)->getYposOfLine(2));
    iw.key(GDK_Right);
    EXPECT_EQ(warps, iw.pointer.warps());
    EXPECT_EQ(0, iw.steps());
}
