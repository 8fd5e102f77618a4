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
#include "support/MainLoop.h"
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
    pumpMainLoop();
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
    ASSERT_TRUE(waitOnMainLoop("the toolbox's first expose to make its buttons", [] { return KivToolbox::buttonsExist(); }));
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

// The toolbox's first place, without a stored offset: beside the score window's right edge
// when the monitor has room for it there, else at the score view's right side below its top.
TEST(ToolboxPlace, FirstOffsetBesideTheWindowOrBelowTheToolbar)
{
    struct Case {
        GdkRectangle frame, view, monitor;
        int width;
        int dx, dy;
    } cases[] = {
        // A 1023-wide window at the screen's left: the toolbox stands 8 pixels right of it.
        {{0, 0, 1023, 767}, {0, 60, 1023, 707}, {0, 0, 1280, 1024}, 150, 1031, 0},
        // Exactly enough room.
        {{100, 20, 1022, 767}, {100, 80, 1022, 707}, {0, 0, 1280, 1024}, 150, 1030, 0},
        // One pixel short: inside, at the view's right side, just below the toolbar.
        {{101, 20, 1022, 767}, {101, 80, 1022, 707}, {0, 0, 1280, 1024}, 150, 1022 - 150 - 8, 60 + 8},
        // A window on a second monitor with room to its right.
        {{1300, 10, 800, 600}, {1300, 70, 800, 540}, {1280, 0, 1920, 1080}, 150, 808, 0},
        // A maximised window on the second monitor.
        {{1280, 0, 1920, 1080}, {1280, 50, 1920, 1030}, {1280, 0, 1920, 1080}, 150, 1920 - 158, 58},
    };
    for (const Case &c : cases) {
        int dx = 0, dy = 0;
        KivToolbox::firstOffset(c.frame.x, c.frame.y, c.frame, c.view, c.monitor, c.width, &dx, &dy);
        EXPECT_EQ(c.dx, dx) << c.frame.x << "," << c.frame.y;
        EXPECT_EQ(c.dy, dy) << c.frame.x << "," << c.frame.y;
    }
}

namespace {

// Root-window rectangle of a realized widget.
GdkRectangle rootRect(GtkWidget *widget)
{
    GdkRectangle r = {0, 0, widget->allocation.width, widget->allocation.height};
    GtkWidget *top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    r.x = ox + x;
    r.y = oy + y;
    return r;
}

bool meet(const GdkRectangle &a, const GdkRectangle &b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}   // namespace

// On a first start the toolbox covers neither the menu bar, nor the toolbar, nor the start of
// the first system; with the window moved to the screen's right edge it goes inside, below the
// toolbar; a stored offset is used as it is.
TEST(ToolboxWindow, FirstPlaceLeavesMenuToolbarAndFirstSystemFree)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    KivResource::deleteToolbox();
    KivResource::m_toolbox_offset_known = false;
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_2);
    KivMainWindow *w = b.release();
    w->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
    w->m_current_zoom = KivResource::getZoomLevel(w->m_zoom_level);
    w->createWindow(nullptr, nullptr);   // shows the toolbox
    runMainLoopFor(200);   // the X server places windows in its own time
    ASSERT_NE(nullptr, KivResource::m_toolbox);
    EXPECT_TRUE(KivResource::m_toolbox_offset_known);
    GtkWidget *menubar = gtk_ui_manager_get_widget(w->m_ui_manager, "/MainMenu");
    GtkWidget *toolbar = gtk_ui_manager_get_widget(w->m_ui_manager, "/ToolBar");
    auto check = [&](const char *what) {
        runMainLoopFor(200);
        GdkRectangle box;
        gdk_window_get_frame_extents(gtk_widget_get_window(KivResource::m_toolbox->m_window), &box);
        GdkRectangle view = rootRect(w->m_drawing_area);
        // The first system's start: clef, key and time signature, and its first note.
        KivSystem *sys = ((KivPage *) w->m_pages->data)->getFirstSystem();
        KivPage *page = (KivPage *) w->m_pages->data;
        double s = w->m_current_scale / 50.0, z = w->m_current_zoom;
        GdkRectangle start = {view.x + (int) page->getScreenXpos(0.0), view.y + (int) ((sys->m_ypos - 0.5) * z * s),
                              (int) ((sys->m_system_start + 1.0) * z * s),
                              (int) ((sys->getStaff(0)->getBottomPos() + 1.0) * z * s)};
        EXPECT_FALSE(meet(box, rootRect(menubar))) << what << ": over the menu bar";
        EXPECT_FALSE(meet(box, rootRect(toolbar))) << what << ": over the toolbar";
        EXPECT_FALSE(meet(box, start)) << what << ": over the first system's start";
        GdkScreen *screen = gdk_screen_get_default();
        EXPECT_LE(box.x + box.width, gdk_screen_get_width(screen)) << what;
        return box;
    };
    GdkRectangle beside = check("beside");
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(w->m_window)), &frame);
    EXPECT_GE(beside.x, frame.x + frame.width) << "room on the right: beside the window";

    // No room on the right: inside, at the view's right side below the toolbar.
    GdkScreen *screen = gdk_screen_get_default();
    gtk_window_move(w->m_window, gdk_screen_get_width(screen) - frame.width, 0);
    runMainLoopFor(200);
    KivResource::m_toolbox_offset_known = false;
    KivResource::m_toolbox->attach(w);
    GdkRectangle inside = check("inside");
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(w->m_window)), &frame);
    EXPECT_LT(inside.x, frame.x + frame.width);

    // A stored offset stays as it is.
    KivResource::m_toolboxX = 40;
    KivResource::m_toolboxY = 300;
    KivResource::m_toolbox->attach(w);
    runMainLoopFor(200);
    int x = 0, y = 0, ox = 0, oy = 0;
    gdk_window_get_root_origin(gtk_widget_get_window(KivResource::m_toolbox->m_window), &x, &y);
    gdk_window_get_root_origin(gtk_widget_get_window(GTK_WIDGET(w->m_window)), &ox, &oy);
    EXPECT_EQ(40, x - ox);
    EXPECT_EQ(300, y - oy);

    KivResource::setMainWindow(nullptr);
    delete w;
    KivResource::deleteToolbox();
    KivResource::m_toolbox_offset_known = false;
    KivResource::m_toolboxX = KivResource::m_toolboxY = 0;
    runPendingEvents();
}
