// The toolbox palette: its buttons, groups, pages and keypad map as plain objects, its queries
// and state changes, the action codes applied to a selection, and the real window drawn
// under Xvfb.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gdk/gdkkeysyms.h>

#include "commands/KivCommandHistory.h"
#include "dialogs/KivToolbox.h"
#include "dialogs/X11button.h"
#include "dialogs/X11buttonGroup.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivScoreConstants.h"
#include "support/ScoreBuilder.h"

namespace {

bool haveDisplay()
{
    if (gdk_display_get_default() == nullptr) return false;
    static bool initialized = false;
    if (!initialized) {
        KivResource::m_sequencer_wanted = false;
        KivResource::initialize();
        initialized = true;
    }
    return true;
}

void runPendingEvents()
{
    for (int i = 0; i < 200 && gtk_events_pending(); i++) gtk_main_iteration_do(FALSE);
}

// A toolbox with its buttons made without images, as the resource's one toolbox.
struct ToolboxFixture : ::testing::Test {
    KivToolbox *toolbox = nullptr;

    void SetUp() override
    {
        if (!haveDisplay()) GTEST_SKIP() << "no display";
        KivResource::setMainWindow(nullptr);
        KivResource::deleteToolbox();
        toolbox = new KivToolbox();
        KivResource::m_toolbox = toolbox;
        toolbox->createButtons(false);
    }
    void TearDown() override
    {
        KivResource::setMainWindow(nullptr);
        KivResource::deleteToolbox();
        runPendingEvents();
    }
    static X11button *b(int page, int slot) { return KivToolbox::getButton(page, slot); }
    static int pressedOnPage(int page)
    {
        int n = 0;
        for (int slot = 0; slot < TOOLBOX_SLOTS; slot++) n += b(page, slot)->m_pressed ? 1 : 0;
        return n;
    }
    // Press and release at the middle of a button, as a click.
    void click(X11button *button)
    {
        double x = button->m_x + button->m_width / 2.0, y = button->m_y + button->m_height / 2.0;
        toolbox->pressAt(x, y);
        toolbox->releaseAt(x, y);
    }
};

} // namespace

TEST(ToolboxDefaults, WithoutToolboxOrButtonsTheQueriesAnswerAPlainQuarter)
{
    KivResource::deleteToolbox();
    EXPECT_EQ(11531520u, KivResource::getCurrentLength());
    EXPECT_EQ(0u, KivResource::getStatus());
    EXPECT_EQ(0, KivResource::getDotCount());
    EXPECT_FALSE(KivResource::getRestMode());
    KivResource::toggleFlat();   // no toolbox: nothing to do
    if (!haveDisplay()) return;
    KivResource::m_toolbox = new KivToolbox();
    ASSERT_FALSE(KivToolbox::buttonsExist());
    KivResource::toggleFlat();
    KivResource::toggleRest();
    EXPECT_EQ(11531520u, KivResource::getCurrentLength());
    EXPECT_EQ(0u, KivResource::getStatus());
    EXPECT_FALSE(KivResource::getRestMode());
    KivResource::deleteToolbox();
}

TEST_F(ToolboxFixture, InitialStateAndQueries)
{
    EXPECT_TRUE(b(0, 10)->m_pressed);          // quarter
    EXPECT_TRUE(b(3, 4)->m_pressed);           // normal head
    int pressed = 0;
    for (int page = 0; page < TOOLBOX_PAGES; page++) pressed += pressedOnPage(page);
    EXPECT_EQ(2, pressed);
    EXPECT_EQ(NOTE_4, KivToolbox::getCurrentLength());
    EXPECT_EQ(0, KivToolbox::getNoteHead());
    EXPECT_EQ(0u, KivToolbox::getStatus());
    EXPECT_EQ(0, KivToolbox::getDotCount());

    // Sizes and places follow from the 35 x 35 and 25 x 25 backgrounds.
    EXPECT_EQ(8, KivToolbox::button_gap);
    EXPECT_EQ(b(0, 7)->m_height, 70);
    EXPECT_EQ(b(0, 15)->m_width, 70);
    EXPECT_EQ(3 * 8 + 2 * 25 + 4 * 35, b(0, 15)->m_y);
    EXPECT_EQ(8 + 25 + 8, KivToolbox::getSmallButton(5)->m_y);

    // The accidentals combine by OR; the dots exclude each other.
    KivToolbox::getButton(0, 5)->m_pressed = true;   // sharp
    b(1, 12)->m_pressed = true;                      // staccato
    b(4, 6)->m_pressed = true;                       // tremolo 3
    EXPECT_EQ(STAT_SHARP | STAT_STACC | STAT_TREMOLO3, KivToolbox::getStatus());
    toolbox->toggleDot();
    EXPECT_EQ(1, KivToolbox::getDotCount());
    b(1, 6)->m_pressed = true;
    toolbox->toggleDot();
    toolbox->toggleDot();
    EXPECT_FALSE(b(1, 6)->m_pressed);
    toolbox->toggleSharp();
    toolbox->toggleFlat();
    EXPECT_EQ(STAT_FLAT, KivToolbox::getStatus() & ACCIDENTAL_MASK);
    toolbox->toggleNatural();
    EXPECT_EQ(STAT_NATURAL, KivToolbox::getStatus() & ACCIDENTAL_MASK);
    toolbox->toggleNatural();
    EXPECT_EQ(0u, KivToolbox::getStatus() & ACCIDENTAL_MASK);
}

TEST_F(ToolboxFixture, GroupsAndClicks)
{
    // A pressed member of a group that may not be emptied stays pressed.
    click(b(0, 10));
    EXPECT_TRUE(b(0, 10)->m_pressed);
    click(b(0, 11));
    EXPECT_FALSE(b(0, 10)->m_pressed);
    EXPECT_EQ(NOTE_8, KivToolbox::getCurrentLength());
    // Accidentals may be emptied: the natural is released by its second click.
    click(b(0, 4));
    click(b(0, 5));
    EXPECT_FALSE(b(0, 4)->m_pressed);
    EXPECT_EQ(STAT_SHARP, KivToolbox::getStatus());
    click(b(0, 5));
    EXPECT_EQ(0u, KivToolbox::getStatus());
    // An empty slot is inert; a point on the common edge of two neighbours hits both.
    EXPECT_FALSE(b(0, 0)->testPress(10, 90));
    X11button *left = b(0, 8), *right = b(0, 9);
    EXPECT_TRUE(left->hits(35, right->m_y + 5));
    EXPECT_TRUE(right->hits(35, right->m_y + 5));
    EXPECT_FALSE(left->hits(35.6, right->m_y + 5));

    X11buttonGroup group(false);
    X11button x(nullptr, 0, nullptr, 0, nullptr, nullptr, 0, 0, 1, 1, 0, 0, 0, X11button::KIND_TOGGLE, 0, true, true);
    group.addX11button(&x);
    EXPECT_FALSE(group.mayRelease());
    group.removeX11button(&x);
    EXPECT_EQ(nullptr, x.m_group);
}

TEST_F(ToolboxFixture, PagesTurnByArrowsKeypadAndSelectors)
{
    EXPECT_EQ(-1, KivToolbox::keypadSlot(GDK_KP_0));
    EXPECT_EQ(14, KivToolbox::keypadSlot(GDK_KP_Enter));
    toolbox->toggleButton(KivToolbox::keypadSlot(GDK_KP_Subtract));
    EXPECT_EQ(1, toolbox->m_current_page);
    toolbox->toggleButton(KivToolbox::keypadSlot(GDK_KP_Enter));   // empty slot
    EXPECT_EQ(1, toolbox->m_current_page);
    EXPECT_EQ(NOTE_4, KivToolbox::getCurrentLength());
    toolbox->toggleButton(3);
    toolbox->toggleButton(3);
    EXPECT_EQ(3, toolbox->m_current_page);
    toolbox->toggleButton(KivToolbox::keypadSlot(GDK_KP_Divide));
    EXPECT_EQ(3, toolbox->m_current_page);
    EXPECT_EQ(OPEN_HIGH_HAT, KivToolbox::getNoteHead());

    // Releasing outside a pressed arrow keeps it drawn pressed and the page as it was.
    X11button *back = b(3, 0);
    toolbox->pressAt(back->m_x + 5, back->m_y + 5);
    toolbox->releaseAt(back->m_x + 100, back->m_y + 5);
    EXPECT_TRUE(back->m_pressed);
    EXPECT_EQ(3, toolbox->m_current_page);
    toolbox->pressAt(back->m_x + 5, back->m_y + 5);
    EXPECT_FALSE(back->m_pressed);
    toolbox->releaseAt(back->m_x + 5, back->m_y + 5);
    EXPECT_EQ(2, toolbox->m_current_page);

    click(KivToolbox::getSmallButton(4));
    EXPECT_EQ(4, toolbox->m_current_page);
    click(KivToolbox::getSmallButton(5));  // empty selector
    EXPECT_EQ(4, toolbox->m_current_page);
    click(b(4, 1));
    EXPECT_EQ(3, toolbox->m_current_page);
    click(KivToolbox::getSmallButton(0));
    EXPECT_EQ(0, toolbox->m_current_page);
}

TEST_F(ToolboxFixture, SetButtonsShowsAnElementAndResetsRelease)
{
    unsigned int page2Bits = STAT_TURN | STAT_BOW_UP | STAT_BOW_DOWN | STAT_PED_ON | STAT_PED_OFF | STAT_TRILL |
                             STAT_PRALL | STAT_OPEN | STAT_MORDENT | STAT_ARPEGGIO | STAT_REVTURN;
    toolbox->setButtons(NOTE_8, 2, page2Bits | STAT_FERMATA | STAT_TREMOLO2 | STAT_UP, STAT_DFLAT, false, true, 7);
    EXPECT_EQ(11, pressedOnPage(2));     // every toggle of page 2
    EXPECT_EQ(NOTE_8, KivToolbox::getCurrentLength());
    EXPECT_EQ(2, KivToolbox::getDotCount());
    EXPECT_EQ(7, KivToolbox::getNoteHead());
    EXPECT_TRUE(KivToolbox::getTiedMode());
    EXPECT_EQ(page2Bits | STAT_FERMATA | STAT_TREMOLO2 | STAT_DFLAT, KivToolbox::getStatus());
    toolbox->resetSomeButtons();
    EXPECT_EQ(0, pressedOnPage(2));
    EXPECT_EQ(0u, KivToolbox::getStatus());
    EXPECT_FALSE(KivToolbox::getTiedMode());
    EXPECT_EQ(NOTE_8, KivToolbox::getCurrentLength());
    EXPECT_EQ(7, KivToolbox::getNoteHead());

    // A rest shows no accidental; grace lengths are shown, head 0 is the normal head.
    toolbox->setButtons(GRACE_16, 0, 0, STAT_SHARP, true, false, 0);
    EXPECT_EQ(0u, KivToolbox::getStatus());
    EXPECT_TRUE(KivToolbox::getRestMode());
    EXPECT_EQ(GRACE_16, KivToolbox::getCurrentLength());
    EXPECT_TRUE(b(3, 4)->m_pressed);
    toolbox->setNoteLengthButton(GRACE_8);
    EXPECT_EQ(NOTE_4, KivToolbox::getCurrentLength());
    toolbox->setNoteLengthButton(NOTE_32);
    EXPECT_EQ(NOTE_32, KivToolbox::getCurrentLength());
    toolbox->resetButtons();
    EXPECT_EQ(NOTE_4, KivToolbox::getCurrentLength());
    EXPECT_FALSE(KivToolbox::getRestMode());
}

// The action codes applied to the selection of the current window.
TEST_F(ToolboxFixture, ButtonsApplyTheirSettingToTheSelection)
{
    ScoreBuilder sb(1);
    sb.voice(0, 0).chord({61}, NOTE_4).rest(NOTE_4, 0, STAT_HIDDEN | STAT_USER_PLACED_REST | STAT_FERMATA)
        .chord({64, 67}, NOTE_2);
    sb.layout();
    KivMainWindow *w = sb.window();
    KivResource::setMainWindow(w);
    KivChordOrRest *chord = (KivChordOrRest *) sb.voice(0, 0).currentVoice()->m_chord_or_rests->data;
    KivChordOrRest *rest = chord->getNextChordOrRest();
    KivNote *note = (KivNote *) chord->m_notes->data;
    note->m_status = (note->m_status & ~ACCIDENTAL_MASK) | STAT_NATURAL;
    auto steps = [&]() { return (int) g_list_length(w->m_command_history->m_command_lists); };

    // The selection shows on the buttons; the pressed quarter runs nothing when clicked.
    w->setSelected(chord, note);
    w->setToolboxFromSelection();
    EXPECT_TRUE(b(0, 4)->m_pressed);
    click(b(0, 10));
    EXPECT_EQ(0, steps());
    // The pressed natural is released and runs code 3: the note loses its accidental.
    click(b(0, 4));
    EXPECT_FALSE(b(0, 4)->m_pressed);
    EXPECT_EQ(1, steps());
    EXPECT_EQ(0u, note->m_status & ACCIDENTAL_MASK);
    // A head the note already has makes no step; another head does.
    toolbox->toggleButton(3);
    toolbox->toggleButton(3);
    toolbox->toggleButton(3);
    ASSERT_EQ(3, toolbox->m_current_page);
    toolbox->toggleButton(5);
    EXPECT_EQ(1, note->m_note_head);
    EXPECT_EQ(2, steps());
    // Untying a note without tie does nothing.
    w->untieFromToolbox();
    EXPECT_EQ(2, steps());
    // The eighth button gives the selected chord its length as a step of the voice.
    click(KivToolbox::getSmallButton(0));
    click(b(0, 11));
    EXPECT_EQ(NOTE_8, chord->m_length);
    EXPECT_EQ(3, steps());
    w->m_command_history->undo();
    EXPECT_EQ(NOTE_4, chord->m_length);
    w->m_command_history->redo();
    click(b(0, 10));
    EXPECT_EQ(NOTE_4, chord->m_length);

    // A rest keeps only its fermata, hidden and placed bits: staccato does not reach it.
    w->setSelected(rest, nullptr);
    w->setToolboxFromSelection();
    EXPECT_TRUE(b(0, 7)->m_pressed);
    b(1, 12)->m_pressed = true;
    w->setChordStatusFromToolbox();
    EXPECT_EQ(STAT_HIDDEN | STAT_USER_PLACED_REST | STAT_FERMATA, rest->m_status);
    b(0, 7)->m_pressed = false;
    w->setChordStatusFromToolbox();
    EXPECT_EQ(STAT_HIDDEN | STAT_USER_PLACED_REST, rest->m_status);
    // A chord takes the articulations and keeps its stem bits.
    chord->m_status = STAT_UP | STAT_USER_STEM_DIR | STAT_TRILL;
    w->setSelected(chord, note);
    w->setChordStatusFromToolbox();
    EXPECT_EQ(STAT_UP | STAT_USER_STEM_DIR | STAT_STACC, chord->m_status);
    // With a grace length pressed the element codes do nothing.
    b(1, 9)->m_pressed = true;
    b(0, 10)->m_pressed = false;
    int before = steps();
    w->setChordStatusFromToolbox();
    w->setNoteHeadFromToolbox();
    EXPECT_EQ(before, steps());
    w->m_command_history->undo();
    w->m_command_history->undo();
    EXPECT_EQ(STAT_HIDDEN | STAT_USER_PLACED_REST | STAT_FERMATA, rest->m_status);
    KivResource::setMainWindow(nullptr);
    w->setSelected(nullptr, nullptr);
}

TEST(ToolboxWindow, FirstExposeMakesTheButtonsAndClosingDeletesThem)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    KivResource::deleteToolbox();
    KivResource::showToolbox(nullptr);
    KivToolbox *toolbox = KivResource::m_toolbox;
    ASSERT_NE(nullptr, toolbox);
    for (int i = 0; i < 50 && !KivToolbox::buttonsExist(); i++) {
        runPendingEvents();
        g_usleep(10000);
    }
    ASSERT_TRUE(KivToolbox::buttonsExist());
    EXPECT_NE(nullptr, KivToolbox::getButton(0, 10)->m_images[1]);
    EXPECT_EQ(140, toolbox->m_drawing_area->allocation.width);
    EXPECT_EQ(249, toolbox->m_drawing_area->allocation.height);
    KivToolbox::getButton(0, 11)->m_pressed = true;

    // The keypad of the toolbox window presses slots.
    GdkEvent *key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toolbox->m_window)));
    key->key.keyval = GDK_KP_Subtract;
    gtk_main_do_event(key);
    gdk_event_free(key);
    EXPECT_EQ(1, toolbox->m_current_page);

    // Closing by the window manager deletes the toolbox; a new one starts fresh.
    GdkEvent *del = gdk_event_new(GDK_DELETE);
    del->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toolbox->m_window)));
    gtk_main_do_event(del);
    gdk_event_free(del);
    runPendingEvents();
    EXPECT_EQ(nullptr, KivResource::m_toolbox);
    EXPECT_FALSE(KivToolbox::buttonsExist());
    KivResource::showToolbox(nullptr);
    KivResource::m_toolbox->createButtons(false);
    EXPECT_EQ(NOTE_4, KivResource::getCurrentLength());
    EXPECT_EQ(0, KivResource::m_toolbox->m_current_page);
    KivResource::deleteToolbox();
    runPendingEvents();
}
