// Pointer editing of a real score view under Xvfb: insertion at a click, selection, note and
// stem drags, the rubber band and its 50 ms throttle, clicks after a Control shortcut opened a
// dialog, the right button's measure dialog, the mode toggles, and a screenshot of a score
// window with the toolbox beside it.

#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "commands/KivCommandHistory.h"
#include "dialogs/KivToolbox.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivClock.h"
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
#include "support/KeyPress.h"
#include "support/MainLoop.h"
#include "support/Responder.h"
#include "support/ScoreBuilder.h"
#include "support/VoiceElements.h"

namespace {

struct Mouse : ::testing::Test {
    KivManualClock clock;
    void SetUp() override
    {
        if (!InputWindow::haveDisplay()) GTEST_SKIP() << "no display";
        responder()->clear();
        KivClock::setSource(&clock);
    }
    void TearDown() override
    {
        KivClock::setSource(nullptr);
        responder()->clear();
    }
};

// Window pixels of an element's x and a line of its staff.
int screenX(KivChordOrRest *e)
{
    return (int) e->getPage()->getScreenXpos(e->m_xpos);
}

int lineY(KivChordOrRest *e, int line)
{
    return (int) e->getStaff()->getYposOfLine(line);
}

const char *beamIcon(KivMainWindow *w)
{
    return gtk_tool_button_get_stock_id(GTK_TOOL_BUTTON(w->m_customize_beam_button));
}

// Eight quarter chords over two 4/4 measures of one staff.
struct EightQuarters {
    ScoreBuilder b{1};
    KivVoice *voice = nullptr;
    EightQuarters()
    {
        b.voice(0, 0);
        for (int p : {60, 62, 64, 65, 67, 69, 71, 72}) b.chord({p}, NOTE_4);
        voice = b.currentVoice();
    }
};

} // namespace

TEST_F(Mouse, ClickInInsertModeInsertsAtThePointer)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    KivVoice *voice = b.currentVoice();
    InputWindow iw(b);
    KivMainWindow *w = iw.w;
    iw.setToggle("toggle_insert_erease_mode", true);
    EXPECT_EQ(2, w->getModes());
    KivChordOrRest *rest = at(voice, 1);
    int line = -6;   // the staff's middle line
    iw.press(screenX(rest) + 2, lineY(rest, line));
    iw.release(screenX(rest) + 2, lineY(rest, line));
    EXPECT_EQ(1, iw.steps());
    KivChordOrRest *made = at(voice, 1);
    ASSERT_TRUE(made->isChord());
    EXPECT_EQ(NOTE_4, made->m_length);
    EXPECT_EQ((unsigned long long) WHOLE_NOTE, made->m_midi_time);
    KivNote *note = (KivNote *) made->m_notes->data;
    EXPECT_EQ(-line, note->m_line);

    // A motion without button in insert mode moves the preview.
    iw.motion(100, 120, 0);
    EXPECT_DOUBLE_EQ(100.0, w->m_pointer_x);
    // Page mode switches insert mode off; the hand cursor shows.
    iw.setToggle("set_page_mode", true);
    EXPECT_EQ(1, w->getModes());
    EXPECT_EQ(w->m_hand_cursor, gdk_window_get_cursor(gtk_widget_get_window(w->m_drawing_area)));
}

TEST_F(Mouse, SelectDragAndReleaseANote)
{
    EightQuarters s;
    InputWindow iw(s.b);
    KivMainWindow *w = iw.w;
    iw.setToggle("toggle_insert_erease_mode", false);
    KivChordOrRest *c = at(s.voice, 2);
    KivNote *note = (KivNote *) c->m_notes->data;
    int startLine = note->m_line;
    int x = screenX(c) - 10, y = (int) c->getStaff()->getYposOfLine(-startLine);
    iw.press(x, y);
    ASSERT_EQ(c, w->m_selected_chord_or_rest) << "no hit at " << x << "," << y;
    ASSERT_EQ(note, w->m_selected_note);
    // The drag back onto its own line makes no step.
    iw.motion(x, y);
    iw.release(x, y);
    EXPECT_EQ(0, iw.steps());
    EXPECT_EQ(NO_DRAG_LINE, note->m_drag_line);

    iw.press(x, y);
    int up = (int) c->getStaff()->getYposOfLine(-(startLine + 2));
    iw.motion(x, up);
    iw.release(x, up);
    EXPECT_EQ(1, iw.steps());
    EXPECT_EQ(startLine + 2, note->m_line);
    w->m_command_history->undo();
    EXPECT_EQ(startLine, note->m_line);
    EXPECT_STREQ("isolate-icon", beamIcon(w));

    // A press on empty paper clears the selection.
    iw.press(5, 5);
    EXPECT_EQ(nullptr, w->m_selected_chord_or_rest);
}

TEST_F(Mouse, RubberBandSelectsFromThreeByThreePixels)
{
    EightQuarters s;
    InputWindow iw(s.b);
    KivMainWindow *w = iw.w;
    w->renewMotionTime();   // on the test clock
    iw.setToggle("toggle_insert_erease_mode", false);
    KivChordOrRest *first = at(s.voice, 0), *last = at(s.voice, 7);
    int top = lineY(first, -12), bottom = lineY(first, 4);
    int left = screenX(first) - 10, right = screenX(last) + 10;

    // 2 x 10 pixels: nothing.
    iw.press(left, top);
    clock.advance(60000);
    iw.motion(left + 2, top + 10);
    EXPECT_EQ(nullptr, w->m_selection_list);
    iw.release(left + 2, top + 10);
    EXPECT_STREQ("isolate-icon", beamIcon(w));

    // 3 x 3 pixels runs the selection (of what lies inside: here nothing but the staff range).
    iw.press(left, top);
    clock.advance(60000);
    iw.motion(left + 3, top + 3);
    EXPECT_EQ(3, w->m_rubber_band[2]);
    EXPECT_EQ(3, w->m_rubber_band[3]);

    // Over the whole staff: all eight chords, staff 0; drawn upwards from the lower corner.
    iw.press(right, bottom);
    clock.advance(60000);
    iw.motion(left, top);
    EXPECT_EQ(left, w->m_rubber_band[0]);
    EXPECT_EQ(8u, g_list_length(w->m_selection_list));
    EXPECT_EQ(0, KivResource::m_sel_first_staff);
    EXPECT_EQ(0, KivResource::m_sel_last_staff);
    iw.release(left, top);
    EXPECT_STREQ("groupbeams-icon", beamIcon(w));

    // The throttle: a motion 30 ms later is ignored, one 2.02 s later is processed.
    int width = w->m_rubber_band[2];
    clock.advance(30000);
    iw.motion(left + 50, top);
    EXPECT_EQ(width, w->m_rubber_band[2]);
    clock.advance(2020000);
    iw.motion(left + 50, top);
    EXPECT_EQ(width - 50, w->m_rubber_band[2]);

    // The right button on the staff drops its elements from the block.
    iw.press(screenX(first) + 30, lineY(first, -4), 3);
    EXPECT_EQ(nullptr, w->m_selection_list);
}

namespace {

// Keys go to the top-level window (its accelerators first, then its focus widget), buttons to
// the view.
void sendFocusOut(GtkWidget *toplevel)
{
    GdkEvent *focus = gdk_event_new(GDK_FOCUS_CHANGE);
    focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
    focus->focus_change.in = FALSE;
    focus->focus_change.send_event = TRUE;
    gtk_main_do_event(focus);
    gdk_event_free(focus);
}

void sendClick(GtkWidget *area, double x, double y, guint state)
{
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent *button = gdk_event_new(type);
        button->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
        button->button.x = x;
        button->button.y = y;
        button->button.button = 1;
        button->button.state = type == GDK_BUTTON_RELEASE ? (state | GDK_BUTTON1_MASK) : state;
        button->button.time = GDK_CURRENT_TIME;
        gtk_main_do_event(button);
        gdk_event_free(button);
    }
}

}   // namespace

TEST_F(Mouse, ClicksInsertAgainAfterAControlShortcutOpenedADialog)
{
    // The Control release goes to the dialog; with a window manager the view's window also
    // loses the focus, without one (plain Xvfb) it does not.
    struct Case {
        const char *name;
        guint key;
        bool focusOut;
    } cases[] = {{"Ctrl+O", GDK_o, true}, {"Ctrl+O without focus change", GDK_o, false},
                 {"Ctrl+S untitled", GDK_s, true}, {"Ctrl+S untitled without focus change", GDK_s, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScoreBuilder b(1);
        b.voice(0, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
        KivVoice *voice = b.currentVoice();
        InputWindow iw(b);
        KivMainWindow *w = iw.w;
        GtkWidget *top = GTK_WIDGET(w->m_window);
        iw.setToggle("toggle_insert_erease_mode", true);
        gtk_widget_grab_focus(w->m_drawing_area);
        responder()->clear();
        responder()->setBeforeChoose([&](GtkDialog *dialog, const char *) {
            ASSERT_NE(dialog, nullptr);
            if (c.focusOut) sendFocusOut(top);
            sendKey(GTK_WIDGET(dialog), GDK_KEY_RELEASE, GDK_Control_L, GDK_CONTROL_MASK);
        });

        sendKey(top, GDK_KEY_PRESS, GDK_Control_L, 0);
        ASSERT_TRUE(w->m_control_pressed);
        sendKey(top, GDK_KEY_PRESS, c.key, GDK_CONTROL_MASK);
        ASSERT_EQ(1u, responder()->countKind("file"));
        EXPECT_EQ(!c.focusOut, w->m_control_pressed);
        InputWindow::runPendingEvents();

        // Without Control in the pointer's state the preview follows and a click inserts.
        KivChordOrRest *rest = at(voice, 1);
        const double x = screenX(rest) + 2, y = lineY(rest, -6);
        iw.motion(x, y, 0);
        EXPECT_DOUBLE_EQ(x, w->m_pointer_x);
        sendClick(w->m_drawing_area, x, y, 0);
        EXPECT_EQ(1, iw.steps());
        EXPECT_TRUE(at(voice, 1)->isChord());
        EXPECT_FALSE(w->m_control_pressed);

        // With Control held in the pointer's state a click selects instead.
        KivChordOrRest *last = (KivChordOrRest *) g_list_last(voice->m_chord_or_rests)->data;
        ASSERT_TRUE(last->isRest());
        sendClick(w->m_drawing_area, screenX(last) + 2, lineY(last, -6), GDK_CONTROL_MASK);
        EXPECT_EQ(1, iw.steps());
        EXPECT_TRUE(w->m_control_pressed);
        responder()->clear();
    }
}

TEST_F(Mouse, RubberBandTakesWhatStandsAboveTheTopLineOfTheLastSystem)
{
    // A high c (MIDI 96) above the second system, the last page's first system with two pages.
    struct Case {
        const char *name;
        bool twoPages;
        bool fromFirstSystem;   // else only around the high note
        bool belowExtent;       // the band ends just above the top line, else just above the high note
        int fromFirst;          // elements of the first system selected (-1: some)
        int fromSecond;         // the second system's first elements selected
    } cases[] = {
        {"around the high note", false, false, true, 0, 1},
        {"from the first page to above the top line", true, true, true, 8, 2},
        {"from the first system to above the high note", false, true, false, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScoreBuilder b(1);
        b.voice(0, 0);
        for (int i = 0; i < 8; i++) b.chord({64 + (i % 4)}, NOTE_4);
        if (c.twoPages) b.addPage();
        b.addSystem();
        b.voice(0, 0);
        for (int i = 0; i < 8; i++) b.chord({i == 1 ? 96 : 67}, NOTE_4);
        KivVoice *second = b.currentVoice();
        InputWindow iw(b);
        KivMainWindow *w = iw.w;
        iw.setToggle("toggle_insert_erease_mode", false);
        KivChordOrRest *high = at(second, 1);
        KivStaff *staff = high->getStaff();
        ASSERT_LT(staff->m_top_y_border, -1.0);
        ASSERT_EQ(c.twoPages ? 2u : 1u, g_list_length(w->m_pages));
        KivPage *first = (KivPage *) w->m_pages->data, *last = high->getPage();
        const double scale = w->m_current_scale / 50.0, zoom = w->m_current_zoom;
        auto px = [&](KivPage *p, double x) {
            return ((p->m_xpos + KivPage::CONTENT_X + x) * zoom - w->getScrollX()) * scale;
        };
        auto py = [&](double y) { return (y * zoom - w->getScrollY()) * scale; };
        const double topLine = high->getSystem()->m_ypos + staff->m_ypos;
        const double extentTop = topLine + staff->m_top_y_border;
        if (c.fromFirstSystem) {
            w->m_drag_x = px(first, 0.0);
            w->m_drag_y = py(((KivSystem *) first->m_systems->data)->m_ypos + 0.2);
        } else {
            w->m_drag_x = px(last, high->m_xpos - 0.3);
            w->m_drag_y = py(extentTop - 0.2);
        }
        w->m_rubber_band[0] = (int) w->m_drag_x;
        w->m_rubber_band[1] = (int) w->m_drag_y;
        w->spanRubberBand(px(last, high->m_xpos + 0.3), py((c.belowExtent ? topLine : extentTop) - 0.1));
        int inFirst = 0, inSecond = 0;
        for (GList *l = w->m_selection_list; l != nullptr; l = l->next)
            (((KivChordOrRest *) l->data)->m_voice == second ? inSecond : inFirst)++;
        if (c.fromFirst < 0) EXPECT_GT(inFirst, 0);
        else EXPECT_EQ(c.fromFirst, inFirst);
        EXPECT_EQ(c.fromSecond, inSecond);
        EXPECT_EQ(c.fromSecond > 0, g_list_find(w->m_selection_list, high) != nullptr);
        EXPECT_EQ(nullptr, g_list_find(w->m_selection_list, at(second, 2)));
    }
}

TEST_F(Mouse, RightPressOnABarLineOpensTheMeasureDialog)
{
    EightQuarters s;
    InputWindow iw(s.b);
    iw.setToggle("toggle_insert_erease_mode", false);
    KivSystem *system = at(s.voice, 0)->getSystem();
    KivMeasure *second = &system->m_measures[1];
    KivPage *page = system->getPage();
    int x = (int) page->getScreenXpos(second->m_start_x);
    int y = lineY(at(s.voice, 0), -4);
    responder()->answer("dialog", GTK_RESPONSE_CANCEL);
    responder()->setDefaultResponse(GTK_RESPONSE_CANCEL);
    size_t shown = responder()->shown().size();
    iw.press(x, y, 3);
    EXPECT_GT(responder()->shown().size(), shown);
    EXPECT_EQ(0, iw.steps());
}

TEST_F(Mouse, EveryHandlerWaitsWhileReplayRuns)
{
    EightQuarters s;
    InputWindow iw(s.b);
    iw.setToggle("toggle_insert_erease_mode", true);
    KivChordOrRest *c = at(s.voice, 0);
    KivResource::m_playing = true;
    iw.press(screenX(c) + 2, lineY(c, 0));
    iw.motion(screenX(c) + 40, lineY(c, 0));
    iw.release(screenX(c) + 40, lineY(c, 0));
    KivResource::m_playing = false;
    EXPECT_EQ(0, iw.steps());
    EXPECT_EQ(nullptr, iw.w->m_selection_list);
}

namespace {


bool viewable(GtkWidget *widget)
{
    GdkWindow *window = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    return window != nullptr && gdk_window_is_viewable(window);
}

}   // namespace

TEST_F(Mouse, ScreenshotOfAScoreWindowWithTheToolbox)
{
    EightQuarters s;
    InputWindow iw(s.b);
    KivMainWindow *w = iw.w;
    gtk_window_move(w->m_window, 0, 0);
    KivResource::showToolbox(w);
    GtkWidget *toolbox = KivResource::m_toolbox->m_window;
    gtk_window_move(GTK_WINDOW(toolbox), 1020, 40);
    ASSERT_TRUE(waitOnMainLoop("the score window and the toolbox to be viewable",
                               [&] { return viewable(GTK_WIDGET(w->m_window)) && viewable(toolbox); }));
    ASSERT_TRUE(KivToolbox::buttonsExist());
    KivChordOrRest *fourth = at(s.voice, 3);
    w->setSelected(fourth, (KivNote *) fourth->m_notes->data);
    w->setToolboxFromSelection();
    gtk_widget_queue_draw(w->m_drawing_area);
    int x = 0, y = 0;
    EXPECT_TRUE(waitOnMainLoop("the toolbox to stand at 1020, 40", [&] {
        gdk_window_get_root_origin(gtk_widget_get_window(toolbox), &x, &y);
        return x == 1020 && y == 40;
    })) << x << "," << y;
    gdk_flush();

    const char *display = gdk_display_get_name(gdk_display_get_default());
    std::string path = std::string(KIVO_TEST_OUTPUT_DIR) + "/score_window_with_toolbox.png";
    std::string command = std::string("import -display ") + display + " -window root " + path + " 2>/dev/null";
    if (system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's import is missing";
    GdkScreen *screen = gdk_screen_get_default();
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(toolbox), &width, &height);
    // The toolbox's buttons are drawn where it stands: not one flat colour there. The server
    // draws in its own time, and other tests share the display: the shot is taken again until
    // the buttons show.
    auto buttonsShow = [&] {
        gdk_flush();
        EXPECT_EQ(0, system(command.c_str()));
        GdkPixbuf *shot = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
        if (shot == nullptr) return false;
        EXPECT_EQ(gdk_pixbuf_get_width(shot), gdk_screen_get_width(screen));
        EXPECT_EQ(gdk_pixbuf_get_height(shot), gdk_screen_get_height(screen));
        GdkPixbuf *area = gdk_pixbuf_new_subpixbuf(shot, 1020, 40 + 30, std::min(width, 200), std::min(height - 30, 200));
        const guchar *pixels = gdk_pixbuf_get_pixels(area);
        const int stride = gdk_pixbuf_get_rowstride(area), channels = gdk_pixbuf_get_n_channels(area);
        bool varied = false;
        for (int row = 0; row < gdk_pixbuf_get_height(area) && !varied; row++)
            for (int col = 0; col < gdk_pixbuf_get_width(area) && !varied; col++)
                varied = memcmp(pixels + row * stride + col * channels, pixels, 3) != 0;
        g_object_unref(area);
        g_object_unref(shot);
        if (!varied) runMainLoopFor(100);
        return varied;
    };
    EXPECT_TRUE(waitOnMainLoop("the toolbox's buttons on the screen", buttonsShow, 15000));
}
