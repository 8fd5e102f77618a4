// The score view: zoom steps, scroll limits, visible pages, wheel paging, the page spinner,
// scrolling an element into view, the insert preview, the motion throttle and the expose
// drawing of a real window under Xvfb.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivClock.h"
#include "resources/KivResource.h"
#include "score/KivMeasure.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "support/GlyphRecorder.h"
#include "support/LayoutDriver.h"
#include "support/MainLoop.h"
#include "support/MusicFont.h"
#include "support/ScoreBuilder.h"

namespace {

// The view size that the tests count on: ViewWindow requests it for the drawing area, and tests
// without a window pass it straight to the methods that take a width and height.
constexpr int VIEW_WIDTH = 600;
constexpr int VIEW_HEIGHT = 400;
constexpr unsigned long TREBLE_CLEF_GLYPH = 68;

// GDK has no default display until one has been opened, so tests that create widgets ask here
// first and skip when there is none.
bool haveDisplay()
{
    return gdk_display_get_default() != nullptr;
}

void runPendingEvents()
{
    pumpMainLoop();
}

// A score of `pages` pages with `systems` systems each, every system holding one measure of
// quarter chords on two staves, laid out as the window would at the default zoom.
struct ViewScore {
    ScoreBuilder b;
    std::vector<KivPage *> pages;
    // Runs parallel to pages. An entry is null when the lookup in the page's last system finds no
    // element, so tests check it before use.
    std::vector<KivChordOrRest *> lastChordOfPage;

    // Builds the content first and lays it out second. The tests read m_xpos and m_ypos of pages,
    // systems and elements, and these are final only after placeSystems at the end of the
    // sequence.
    ViewScore(int pageCount, int systems = 1) : b(2, 4, 4, false)
    {
        loadMusicFont();
        KivMainWindow *w = b.window();
        // Level and factor are two fields that belong together. Both are set before the layout,
        // and the tests multiply page and element positions by the factor to get scroll offsets.
        w->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
        w->m_current_zoom = KivResource::getZoomLevel(w->m_zoom_level);
        for (int p = 0; p < pageCount; p++) {
            pages.push_back(b.addPage());
            for (int s = 0; s < systems; s++) {
                b.addSystem();
                b.voice(0, 0).chord({60, 64}, NOTE_4).chord({62}, NOTE_4).chord({67}, NOTE_4).chord({72}, NOTE_4);
                b.voice(1, 0).rest(WHOLE_NOTE);
            }
            b.voice(0, 0);
            // Keeps the vector as long as pages; the real element is looked up once the layout is
            // done.
            lastChordOfPage.push_back(nullptr);
        }
        b.layout();
        // One array serves all pages and is handed on in score order, with the first page flagged,
        // so the loop below must not be reordered or given a fresh array per page.
        std::vector<int> state(3 * MAX_STAFFS, 0);
        for (KivPage *page : pages) page->computeSystemIndent(state.data(), page == pages[0]);
        LayoutDriver::layoutSystems(w, nullptr);
        for (KivPage *page : pages) page->placeSystems(0.0);
        for (size_t p = 0; p < pages.size(); p++) {
            KivSystem *system = pages[p]->getLastSystem();
            GList *last = system->getLastChordOrRest(0, 0, 0, false, false);
            lastChordOfPage[p] = last ? (KivChordOrRest *) last->data : nullptr;
        }
    }
    KivMainWindow *w() { return b.window(); }
};

// A top-level window with the view's drawing area of a fixed size and a page spin button,
// connected to the view's handlers as the window construction does.
struct ViewWindow {
    GtkWidget *top = nullptr;
    KivMainWindow *w = nullptr;

    // The order matters: the widgets exist before their signals are connected, and the spin button
    // and the action exist before updatePageCount() adjusts them. Showing the window and running
    // the pending events comes last, so that the drawing area has its real size when the
    // constructor returns.
    explicit ViewWindow(KivMainWindow *window) : w(window)
    {
        top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(top), "Kivo");
        GtkWidget *box = gtk_vbox_new(FALSE, 0);
        // The range starts as 1..1; updatePageCount() below widens it to the number of pages, for
        // example 1..3 for a score of three.
        w->m_page_spin = gtk_spin_button_new_with_range(1, 1, 1);
        w->m_drawing_area = gtk_drawing_area_new();
        gtk_widget_set_size_request(w->m_drawing_area, VIEW_WIDTH, VIEW_HEIGHT);
        // A fixed white background makes the result independent of the desktop theme, which
        // matters to the test that counts dark pixels in the window.
        GdkColor white = {0, 0xffff, 0xffff, 0xffff};
        gtk_widget_modify_bg(w->m_drawing_area, GTK_STATE_NORMAL, &white);
        gtk_box_pack_start(GTK_BOX(box), w->m_page_spin, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), w->m_drawing_area, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(top), box);
        g_signal_connect(w->m_drawing_area, "expose-event", G_CALLBACK(KivMainWindow::expose), w);
        g_signal_connect(w->m_drawing_area, "size-allocate", G_CALLBACK(KivMainWindow::size_allocate), w);
        g_signal_connect(w->m_drawing_area, "scroll-event", G_CALLBACK(KivMainWindow::scroll_event), w);
        g_signal_connect(w->m_page_spin, "value-changed", G_CALLBACK(KivMainWindow::page_spin_changed), w);
        w->m_remove_page_action = gtk_action_new("remove_page", "Remove last page", nullptr, nullptr);
        w->updatePageCount();
        gtk_widget_show_all(top);
        runPendingEvents();
    }
    // The KivMainWindow lives on after this object, so its widget pointers are cleared here.
    // Destroying the top-level window takes the box, spin button and drawing area with it, while
    // the action is no widget and needs its own unref.
    ~ViewWindow()
    {
        gtk_widget_destroy(top);
        g_object_unref(w->m_remove_page_action);
        w->m_remove_page_action = nullptr;
        w->m_drawing_area = nullptr;
        w->m_page_spin = nullptr;
        runPendingEvents();
    }
    int spin() { return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w->m_page_spin)); }
    // Calls the handler directly instead of sending the event through GTK. Only type, direction
    // and state are filled in; every other field is zero, so a handler that starts to read the
    // position or the window would need more set here.
    void wheel(GdkScrollDirection direction, guint state = 0)
    {
        GdkEventScroll event = {};
        event.type = GDK_SCROLL;
        event.direction = direction;
        event.state = state;
        KivMainWindow::scroll_event(w->m_drawing_area, &event, w);
    }
};

// The largest vertical offset, at which the page's bottom edge meets the view's. Scale 50 shows
// one unit per pixel; at 72 a height of 400 pixels covers only 400 / 1.44 = 277.8 units, so the
// limit lies lower on the page.
double maxY(KivMainWindow *w, int height)
{
    return w->getFirstPageBottomEdge() - height / (w->m_current_scale / 50.0);
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Zoom

TEST(ScoreViewZoom, StepsStayWithinTheTwentyLevels)
{
    // The result is limited to 0..19: level 19 plus 1 stays 19, and level 0 minus 1 stays 0.
    struct Case { int level, step, expected; };
    const Case cases[] = {{10, 1, 11}, {10, -1, 9}, {19, 1, 19}, {0, -1, 0}, {0, 1, 1}, {18, 1, 19}, {1, -1, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, KivMainWindow::stepZoomLevel(c.level, c.step)) << c.level << " " << c.step;
}

TEST(ScoreViewZoom, ZoomInAndOutWalkTheFactorsAndKeepTheHorizontalCentre)
{
    ViewScore score(3);
    KivMainWindow *w = score.w();
    // Twelve steps are enough to reach level 0 from the default level; any surplus step stays
    // there.
    for (int i = 0; i < 12; i++) w->zoomOut();
    EXPECT_EQ(0, w->m_zoom_level);
    EXPECT_DOUBLE_EQ(9.0, w->m_current_zoom);
    for (int level = 1; level <= 19; level++) {
        w->zoomIn();
        EXPECT_EQ(level, w->m_zoom_level);
        // The factors rise evenly by 3.35 per level, from 9.0 at level 0 to 9.0 + 3.35 * 19 =
        // 72.65 at level 19.
        EXPECT_NEAR(9.0 + 3.35 * level, w->m_current_zoom, 1e-9);
    }
    w->zoomIn();
    EXPECT_EQ(19, w->m_zoom_level);
    EXPECT_NEAR(72.65, w->m_current_zoom, 1e-9);

    // The point at the view's centre stays there: (x + h) new / old - h.
    EXPECT_DOUBLE_EQ(2.0 * (100 + 300) - 300, KivMainWindow::centredScrollX(100, 300, 20, 40));
    // An unchanged factor gives the offset back: (100 + 300) * 20 / 20 - 300 = 100. Doubling it as
    // above gives 800 - 300 = 500.
    EXPECT_DOUBLE_EQ(100.0, KivMainWindow::centredScrollX(100, 300, 20, 20));
    EXPECT_DOUBLE_EQ(100.0, KivMainWindow::centredScrollX(100, 300, 0, 20));   // no division by 0
}

TEST(ScoreViewZoom, ZoomOfAShownWindowKeepsOffsetsInsideThePages)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    ViewScore score(3);
    KivMainWindow *w = score.w();
    // Declared after the score, and so destroyed before it: the destructor of ViewWindow still
    // writes to the score's main window.
    ViewWindow view(w);
    w->m_scroll_x = 2 * w->m_current_zoom * score.pages[1]->m_xpos;   // far right
    w->m_rubber_band[2] = w->m_rubber_band[3] = 10;
    w->zoomIn();
    EXPECT_EQ(0, w->m_rubber_band[2]);
    // The right edge is read after the zoom, since it grows with the factor. The small tolerance
    // allows for rounding in the products.
    EXPECT_LE(w->m_scroll_x, w->getLastPageRightEdge() - VIEW_WIDTH + 1e-9);
    // More steps than there are levels, so the walk ends at level 0 from wherever it starts. The
    // pages shrink on the way, and an offset that was valid before may have to come down to 0.
    for (int i = 0; i < 25; i++) w->zoomOut();
    EXPECT_EQ(0, w->m_zoom_level);
    EXPECT_GE(w->m_scroll_x, 0.0);
    EXPECT_GE(w->m_scroll_y, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Scroll maths and visible pages

TEST(ScoreViewScroll, VisiblePagesFollowTheOffsetAndWidth)
{
    ViewScore score(4);
    KivMainWindow *w = score.w();
    double z = w->m_current_zoom;
    double pageStep = score.pages[1]->m_xpos * z;   // zoomed distance between page origins
    // The view covers scrollX to scrollX + width. In the second case that is pageStep - 100 to
    // pageStep + 500, which touches pages 0 and 1; in the third it starts 10 units into page 1 and
    // ends before page 2.
    struct Case { double scrollX; int width, first, last; };
    const Case cases[] = {
        {0.0, VIEW_WIDTH, 0, 0},
        {pageStep - 100, VIEW_WIDTH, 0, 1},
        {pageStep + 10, VIEW_WIDTH, 1, 1},
        {0.0, (int) (4 * pageStep) + 50, 0, 3},
        {3 * pageStep + 10, VIEW_WIDTH, 3, 3},
    };
    for (const Case &c : cases) {
        w->m_scroll_x = c.scrollX;
        // No case expects -2, so an output that is never written fails the comparison.
        int first = -2, last = -2;
        EXPECT_TRUE(w->getVisiblePages(c.width, &first, &last));
        EXPECT_EQ(c.first, first) << c.scrollX;
        EXPECT_EQ(c.last, last) << c.scrollX;
    }
    // A larger scale shows less: at 72 a 600-pixel view spans 600 / 1.44 units.
    w->m_current_scale = 72;
    // 600 / 1.44 is 416.7 units, so the view ends 5 units before the second page and the last
    // visible page is 0. Without the division by the scale it would end about 178 units inside
    // that page and the result would be 1.
    w->m_scroll_x = pageStep - VIEW_WIDTH / 1.44 - 5;
    int first, last;
    w->getVisiblePages(VIEW_WIDTH, &first, &last);
    EXPECT_EQ(0, last);
    w->m_current_scale = 50;
    // Ten page steps lie beyond the fourth page: with nothing in view the return value is false,
    // and the two outputs are not looked at.
    w->m_scroll_x = 10 * pageStep;
    EXPECT_FALSE(w->getVisiblePages(VIEW_WIDTH, &first, &last));
}

TEST(ScoreViewScroll, ClampAndDragLimitTheOffsets)
{
    ViewScore score(3);
    KivMainWindow *w = score.w();
    double bottom = w->getFirstPageBottomEdge(), right = w->getLastPageRightEdge();
    w->m_scroll_x = 1e6;
    w->m_scroll_y = 1e6;
    // A selected element and a band of 20 x 20 are set up because clampScrollIn is expected to
    // drop both along with limiting the offsets.
    w->m_selection_list = g_list_append(nullptr, score.lastChordOfPage[0]);
    w->m_rubber_band[2] = w->m_rubber_band[3] = 20;
    w->clampScrollIn(VIEW_WIDTH, VIEW_HEIGHT);
    EXPECT_DOUBLE_EQ(right - VIEW_WIDTH, w->m_scroll_x);
    EXPECT_DOUBLE_EQ(bottom - VIEW_HEIGHT, w->m_scroll_y);
    EXPECT_EQ(nullptr, w->m_selection_list);
    EXPECT_EQ(0, w->m_rubber_band[2]);

    // A view taller and wider than all pages never gets negative offsets.
    w->clampScrollIn((int) right + 500, (int) bottom + 500);
    EXPECT_EQ(0.0, w->m_scroll_x);
    EXPECT_EQ(0.0, w->m_scroll_y);
    w->m_scroll_x = -5;
    w->m_scroll_y = -5;
    w->clampScrollIn(VIEW_WIDTH, VIEW_HEIGHT);
    EXPECT_EQ(0.0, w->m_scroll_x);
    EXPECT_EQ(0.0, w->m_scroll_y);

    // Drag: three units per pixel against the pointer, limited with the view size / s.
    w->m_current_scale = 72;
    w->m_drag_x = 100;
    w->m_drag_y = 100;
    // From offsets of 0, (100 - 90) * 3 = 30 and (100 - 95) * 3 = 15. The pointer position then
    // becomes the new drag origin, so that the next call adds only the movement since this one.
    w->dragViewIn(90, 95, VIEW_WIDTH, VIEW_HEIGHT);
    EXPECT_DOUBLE_EQ(30.0, w->m_scroll_x);
    EXPECT_DOUBLE_EQ(15.0, w->m_scroll_y);
    EXPECT_DOUBLE_EQ(90.0, w->m_drag_x);
    w->dragViewIn(-1e5, -1e5, VIEW_WIDTH, VIEW_HEIGHT);
    EXPECT_DOUBLE_EQ(right - VIEW_WIDTH / 1.44, w->m_scroll_x);
    EXPECT_DOUBLE_EQ(bottom - VIEW_HEIGHT / 1.44, w->m_scroll_y);
    w->dragViewIn(1e6, 1e6, VIEW_WIDTH, VIEW_HEIGHT);
    EXPECT_EQ(0.0, w->m_scroll_x);
    EXPECT_EQ(0.0, w->m_scroll_y);
}

TEST(ScoreViewScroll, VerticalStepsAndPageRequests)
{
    // pageStep is the page change that the function reports through its last argument, 0 for none.
    // A step that would cross an edge stops at it first; only another step in the same direction,
    // started at the edge, asks for a page.
    struct Case { double y, d, maxY, expected; int pageStep; };
    const Case cases[] = {
        {100, 40, 500, 140, 0},     // inside
        {480, 40, 500, 500, 0},     // runs into the bottom: stops there
        {500, 40, 500, 500, 1},     // already at the bottom: next page wanted
        {20, -40, 500, 0, 0},       // runs into the top
        {0, -40, 500, 0, -1},       // already at the top: previous page wanted
        {0, 40, -200, 0, 1},        // view taller than the page: both edges at 0
        {0, -40, -200, 0, -1},
    };
    for (const Case &c : cases) {
        // A value that is never expected, which shows that the function writes the step in every
        // case, also when it is 0.
        int step = 7;
        EXPECT_DOUBLE_EQ(c.expected, KivMainWindow::scrollVerticalOffset(c.y, c.d, c.maxY, &step))
            << c.y << " " << c.d << " " << c.maxY;
        EXPECT_EQ(c.pageStep, step) << c.y << " " << c.d << " " << c.maxY;
    }
}

TEST(ScoreViewScroll, WheelPagesThroughTheScore)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    ViewScore score(2);
    KivMainWindow *w = score.w();
    ViewWindow view(w);
    int width, height;
    // The height is asked for rather than taken from VIEW_HEIGHT, as the window may give the
    // drawing area another size. GTK reports 1 x 1 for a widget that has no allocation yet, hence
    // the check that follows.
    w->getViewSize(&width, &height);
    ASSERT_GT(height, 1);
    double bottomY = maxY(w, height);
    // With a page shorter than the view, top and bottom would both be offset 0 and the steps below
    // could not be told apart.
    ASSERT_GT(bottomY, 0.0);

    w->m_scroll_y = bottomY;
    view.wheel(GDK_SCROLL_DOWN);
    EXPECT_EQ(2, view.spin());
    EXPECT_EQ(0.0, w->m_scroll_y);
    // The wheel only moves the spin button; its value-changed handler then puts the page's zoomed
    // origin at the left edge and the offset to the top.
    EXPECT_DOUBLE_EQ(w->m_current_zoom * score.pages[1]->m_xpos, w->m_scroll_x);

    // Going back lands at the bottom of the page before, not at its top, so that scrolling up
    // continues where that page ends. bottomY is the limit for both pages.
    view.wheel(GDK_SCROLL_UP);
    EXPECT_EQ(1, view.spin());
    EXPECT_DOUBLE_EQ(bottomY, w->m_scroll_y);
    EXPECT_EQ(0.0, w->m_scroll_x);

    view.wheel(GDK_SCROLL_UP);
    // Inside a page a wheel step is 40 units and leaves the spin button alone.
    EXPECT_DOUBLE_EQ(bottomY - 40, w->m_scroll_y);

    // The last page's bottom is a hard stop.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->m_page_spin), 2);
    // Set after the page change, because the spin button's handler resets the vertical offset to
    // 0. From here a step of 40 would overshoot by 30 and is cut to the edge.
    w->m_scroll_y = bottomY - 10;
    view.wheel(GDK_SCROLL_DOWN);
    EXPECT_DOUBLE_EQ(bottomY, w->m_scroll_y);
    view.wheel(GDK_SCROLL_DOWN);
    EXPECT_DOUBLE_EQ(bottomY, w->m_scroll_y);
    EXPECT_EQ(2, view.spin());

    // Sideways wheels do nothing; nothing at all while replay runs.
    view.wheel(GDK_SCROLL_LEFT);
    EXPECT_DOUBLE_EQ(bottomY, w->m_scroll_y);
    // The flag is static and shared by all tests in the process, so it is put back right after the
    // one event.
    KivResource::m_playing = true;
    view.wheel(GDK_SCROLL_UP);
    KivResource::m_playing = false;
    EXPECT_DOUBLE_EQ(bottomY, w->m_scroll_y);
}

TEST(ScoreViewScroll, ShiftWheelChangesTheMeasureSpreadAsOneStep)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    ViewScore score(1);
    KivMainWindow *w = score.w();
    ViewWindow view(w);

    // Without a selected element there is no measure to change, and the history must stay empty.
    view.wheel(GDK_SCROLL_UP, GDK_SHIFT_MASK);   // no selection: nothing
    EXPECT_FALSE(w->m_command_history->canUndo());

    KivChordOrRest *element = score.lastChordOfPage[0];
    ASSERT_NE(nullptr, element);
    ASSERT_NE(nullptr, element->m_measure);
    w->m_selected_chord_or_rest = element;
    double spread = element->m_measure->m_spread;
    view.wheel(GDK_SCROLL_UP, GDK_SHIFT_MASK);
    ASSERT_TRUE(w->m_command_history->canUndo());
    // One wheel step up adds 0.1 to the spread of the selected element's measure, and the change
    // can be undone as one command.
    EXPECT_NEAR(spread + 0.1, element->m_measure->m_spread, 1e-9);
    EXPECT_TRUE(w->m_command_history->getCurrent()->m_full_reposit);

    // Beyond 2.0 nothing happens and no step is added.
    element->m_measure->m_spread = 2.0;
    // m_current is the link of the current command. If it is still the same after the wheel, no
    // command was added: 2.0 + 0.1 would exceed the limit.
    GList *steps = w->m_command_history->m_current;
    view.wheel(GDK_SCROLL_UP, GDK_SHIFT_MASK);
    EXPECT_EQ(steps, w->m_command_history->m_current);
    EXPECT_DOUBLE_EQ(2.0, element->m_measure->m_spread);
    w->m_selected_chord_or_rest = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Page spinner

TEST(ScoreViewPages, SpinnerJumpsToPagesAndFollowsThePageCount)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    ViewScore score(3);
    KivMainWindow *w = score.w();
    ViewWindow view(w);
    EXPECT_TRUE(gtk_action_get_sensitive(w->m_remove_page_action));
    double low, high;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(w->m_page_spin), &low, &high);
    EXPECT_EQ(1.0, low);
    EXPECT_EQ(3.0, high);

    // Any offset other than 0 will do; it makes the reset to the page's top visible.
    w->m_scroll_y = 50;
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->m_page_spin), 3);
    EXPECT_DOUBLE_EQ(w->m_current_zoom * score.pages[2]->m_xpos, w->m_scroll_x);
    EXPECT_EQ(0.0, w->m_scroll_y);

    // The spin button is at 3, the last page, so one further is refused. Two back leads to page 1,
    // from where one back is refused in turn.
    EXPECT_FALSE(w->changePage(1));
    EXPECT_TRUE(w->changePage(-2));
    EXPECT_EQ(1, view.spin());
    EXPECT_EQ(0.0, w->m_scroll_x);
    EXPECT_FALSE(w->changePage(-1));

    // While feedback is avoided the spin moves alone.
    w->m_avoid_feedback = true;
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->m_page_spin), 2);
    w->m_avoid_feedback = false;
    EXPECT_EQ(0.0, w->m_scroll_x);

    w->setPage(9);   // no such page: nothing
    EXPECT_EQ(0.0, w->m_scroll_x);

    // One page left: range 1..1 and "Remove last page" insensitive.
    while (g_list_length(w->m_pages) > 1) {
        // Pages are removed from the end of the window's own list. score.pages still holds the
        // deleted pointers and must not be read after this loop.
        GList *last = g_list_last(w->m_pages);
        delete (KivPage *) last->data;
        w->m_pages = g_list_delete_link(w->m_pages, last);
    }
    // The list was changed directly, so the spin button and the action learn of it only through
    // this call.
    w->updatePageCount();
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(w->m_page_spin), &low, &high);
    EXPECT_EQ(1.0, high);
    EXPECT_FALSE(gtk_action_get_sensitive(w->m_remove_page_action));
}

// ---------------------------------------------------------------------------------------------
// Scrolling an element into view

TEST(ScoreViewShow, ShowChordScrollsToTheElementAndKeepsThoseOffsets)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    ViewScore score(3, 6);
    KivMainWindow *w = score.w();
    ViewWindow view(w);
    KivChordOrRest *target = score.lastChordOfPage[2];
    ASSERT_NE(nullptr, target);
    KivPage *page = target->getPage();
    KivSystem *system = target->getSystem();
    ASSERT_EQ(score.pages[2], page);
    double z = w->m_current_zoom;
    // Page content and element positions are unzoomed; the sum is multiplied by the factor
    // wherever it is compared with a scroll offset.
    double ex = page->getContentXpos() + target->m_xpos;

    w->showChord(target);
    // Far right of page 3: the element's x at the view's left edge; the system's top in view.
    EXPECT_DOUBLE_EQ(ex * z, w->m_scroll_x);
    // One unit of room is left above the system, so its top does not touch the view's edge.
    EXPECT_DOUBLE_EQ((system->m_ypos - 1.0) * z, w->m_scroll_y);
    EXPECT_EQ(3, view.spin());   // the spin follows without resetting the offsets
    double a = ex * z - w->m_scroll_x;
    EXPECT_GE(a, 0.0);
    EXPECT_LE(a, VIEW_WIDTH);

    // Already in view: nothing moves.
    double sx = w->m_scroll_x, sy = w->m_scroll_y;
    w->showChord(target);
    EXPECT_EQ(sx, w->m_scroll_x);
    EXPECT_EQ(sy, w->m_scroll_y);

    // Back to the first element of page 1: its page's left edge and the top.
    KivSystem *firstSystem = score.pages[0]->getFirstSystem();
    GList *first = firstSystem->getFirstChordOrRest(0, 0, 0, false, false);
    ASSERT_NE(nullptr, first);
    w->showChord((KivChordOrRest *) first->data);
    EXPECT_EQ(0.0, w->m_scroll_x);
    EXPECT_EQ(0.0, w->m_scroll_y);
    EXPECT_EQ(1, view.spin());
}

TEST(ScoreViewShow, OffsetsNeverTurnNegativeAndNotesRememberTheSystem)
{
    ViewScore score(2, 6);
    KivMainWindow *w = score.w();
    double z = w->m_current_zoom;
    KivChordOrRest *target = score.lastChordOfPage[0];
    ASSERT_NE(nullptr, target);
    double ex = target->getPage()->getContentXpos() + target->m_xpos;

    // Element left of the view on a narrow view: its x minus the visible width, not below 0.
    w->m_scroll_x = ex * z + 50;
    // The element starts 50 units left of the view. The new offset, its x minus 100, places it at
    // the right edge of a view 100 pixels wide.
    EXPECT_TRUE(w->showChordIn(target, 100, VIEW_HEIGHT));
    EXPECT_DOUBLE_EQ(ex * z - 100, w->m_scroll_x);
    // At this scale 100 pixels show 100 / 1.44 = 69.4 units, so the same rule gives a larger
    // offset.
    w->m_current_scale = 72;
    w->m_scroll_x = ex * z + 50;
    w->showChordIn(target, 100, VIEW_HEIGHT);
    EXPECT_DOUBLE_EQ(ex * z - 100 / 1.44, w->m_scroll_x);
    w->m_current_scale = 50;

    // A note on the last system: the vertical move happens once per system.
    KivNote *note = (KivNote *) target->m_notes->data;
    KivSystem *system = target->getSystem();
    w->m_scroll_x = 0;
    w->m_scroll_y = 0;
    // Cleared because showNoteIn skips the vertical move when the note's system is the one it
    // showed last.
    w->m_last_shown_system = nullptr;
    EXPECT_TRUE(w->showNoteIn(note, 4000, 200));
    EXPECT_DOUBLE_EQ((system->m_ypos - 1.0) * z, w->m_scroll_y);
    EXPECT_EQ(system, w->m_last_shown_system);
    // The offset is moved away by hand. As the system is already the remembered one, the second
    // call returns false and leaves it at 0.
    w->m_scroll_y = 0;
    EXPECT_FALSE(w->showNoteIn(note, 4000, 200));
    EXPECT_EQ(0.0, w->m_scroll_y);

    EXPECT_FALSE(w->showChordIn(nullptr, 100, 100));
    EXPECT_FALSE(w->showNoteIn(nullptr, 100, 100));
    EXPECT_GE(w->m_scroll_x, 0.0);
    EXPECT_GE(w->m_scroll_y, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Insert preview and motion throttle

TEST(ScoreViewPreview, LedgerLinesOfThePreview)
{
    // Positions count downwards, from -8 on the top line to 0 on the bottom line. Below the staff
    // the count is position / 2 without remainder, so 3 gives 1; above it is (-8 - position) / 2,
    // so -11 gives 1 and -20 gives 6.
    struct Case { int position, lines; };
    const Case cases[] = {{-8, 0}, {-9, 0}, {-10, 1}, {-11, 1}, {-12, 2}, {-20, 6},
                          {0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {12, 6}};
    for (const Case &c : cases) EXPECT_EQ(c.lines, KivMainWindow::previewLedgerLines(c.position)) << c.position;
}

TEST(ScoreViewPreview, PreviewIsDrawnOnlyInInsertMode)
{
    loadMusicFont();
    ViewScore score(1);
    KivMainWindow *w = score.w();
    KivStaff *staff = score.pages[0]->getFirstSystem()->getStaff(0);
    double s = w->m_current_scale / 50.0;
    // Two ledger lines below the staff: position 4 at the pointer.
    double px = 300;
    double py = staff->getYposOfLine(4);
    w->m_pointer_x = px;
    w->m_pointer_y = py;
    GtkToggleAction *insert = gtk_toggle_action_new("toggle_insert_erease_mode", "insert", nullptr, nullptr);
    w->m_insert_mode_erease_action = insert;

    // Draws the preview alone on a fresh surface for each combination of insert mode and replay,
    // and returns the ink found around the pointer. The replay flag is reset before returning,
    // since it is static.
    auto ink = [&](bool active, bool playing) {
        gtk_toggle_action_set_active(insert, active);
        KivResource::m_playing = playing;
        // A new cairo image surface starts as zeros, which is black in RGB24; it is painted white
        // first so that only the preview counts as ink.
        cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, VIEW_WIDTH, VIEW_HEIGHT);
        cairo_t *cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        w->drawInsertPreview(cr);
        cairo_destroy(cr);
        // cairo must finish its pending drawing before the pixels are read directly.
        cairo_surface_flush(surface);
        int n = GlyphRecorder::inkInRect(surface, (int) (px - 0.3 * w->m_current_zoom * s), (int) py - 40,
                                         (int) (px + 0.3 * w->m_current_zoom * s), (int) py + 40);
        cairo_surface_destroy(surface);
        KivResource::m_playing = false;
        return n;
    };
    EXPECT_GT(ink(true, false), 20);
    EXPECT_EQ(0, ink(false, false));
    EXPECT_EQ(0, ink(true, true));
    // A negative pointer position suppresses the preview even in insert mode with replay stopped.
    w->m_pointer_x = -1;
    EXPECT_EQ(0, ink(true, false));
    // The window's pointer is cleared before the test gives up its reference, so the window never
    // holds a released action.
    w->m_insert_mode_erease_action = nullptr;
    g_object_unref(insert);
}

TEST(ScoreViewMotion, ThrottleCountsWholeSecondsThroughTheClock)
{
    // Seconds and microseconds count together, and more than 50,000 microseconds must have passed.
    // The second case gives 1,000,000 + 30,000 - 990,000 = 40,000, which is too little, though the
    // seconds differ.
    struct Case { long s0, us0, s1, us1; bool passed; };
    const Case cases[] = {
        {1, 990000, 3, 10000, true},    // 2.02 s apart
        {1, 990000, 2, 30000, false},   // 40 ms across a second boundary
        {5, 0, 5, 50000, false},        // exactly 50 ms is not more
        {5, 0, 5, 50001, true},
        {5, 100, 5, 0, false},          // clock went back
    };
    for (const Case &c : cases) {
        struct timeval a = {c.s0, c.us0}, b = {c.s1, c.us1};
        EXPECT_EQ(c.passed, KivMainWindow::motionIntervalPassed(a, b)) << c.s0 << "." << c.us0;
    }

    KivManualClock clock;
    KivClock::setSource(&clock);
    {
        // The inner scope destroys the builder and its window while the manual clock is still the
        // source.
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        w->renewMotionTime();
        clock.advance(50000);
        EXPECT_FALSE(w->motionIntervalPassed());
        // The clock now stands 50,001 microseconds after the renewal, one past the limit.
        clock.advance(1);
        EXPECT_TRUE(w->motionIntervalPassed());
        w->renewMotionTime();
        EXPECT_FALSE(w->motionIntervalPassed());
    }
    // The manual clock is a local object, so KivClock must let go of it before the test returns.
    KivClock::setSource(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST(ScoreViewDraw, DrawShowsOnlyTheVisiblePages)
{
    loadMusicFont();
    ViewScore score(3);
    KivMainWindow *w = score.w();
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, VIEW_WIDTH, VIEW_HEIGHT);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Page 2's left edge plus a little: page 1's shadow border is out of view too.
    w->m_scroll_x = w->m_current_zoom * (score.pages[1]->m_xpos + 0.5);
    {
        // The recorder lives only for this block, so it sees the glyphs of this one draw call.
        GlyphRecorder recorder;
        w->draw(cr, VIEW_WIDTH, VIEW_HEIGHT);
        ASSERT_GT(recorder.glyphs().size(), 0u) << "nothing drawn";
        for (const RecordedGlyph &g : recorder.glyphs()) {
            // A glyph may start a little outside the view and still reach into it, hence 50 pixels
            // of margin on both sides. Glyphs of pages out of view would lie well beyond that.
            EXPECT_GT(g.dx, -50.0);
            EXPECT_LT(g.dx, VIEW_WIDTH + 50.0);
        }
        EXPECT_GT(recorder.count(TREBLE_CLEF_GLYPH), 0) << recorder.describe();
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    EXPECT_GT(GlyphRecorder::inkInRect(surface, 0, 0, VIEW_WIDTH, VIEW_HEIGHT), 1000);
    cairo_surface_destroy(surface);

    // A rubber band is outlined only above 2 x 2 pixels.
    for (int size : {2, 40}) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, VIEW_WIDTH, VIEW_HEIGHT);
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        w->m_scroll_x = 1e5;   // beyond every page: only the band can draw
        w->m_rubber_band[0] = 100;
        w->m_rubber_band[1] = 100;
        // The band is stored as x, y, width and height. At 2 x 2 nothing may be drawn; at 40 x 40
        // the outline is about 160 pixels long, comfortably over the 100 asked for.
        w->m_rubber_band[2] = size;
        w->m_rubber_band[3] = size;
        w->draw(cr, VIEW_WIDTH, VIEW_HEIGHT);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        int n = GlyphRecorder::inkInRect(surface, 0, 0, VIEW_WIDTH, VIEW_HEIGHT);
        if (size == 2) EXPECT_EQ(0, n);
        else EXPECT_GT(n, 100);
        cairo_surface_destroy(surface);
    }
}

TEST(ScoreViewDraw, ExposeDrawsIntoTheShownWindow)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    loadMusicFont();
    ViewScore score(2, 3);
    KivMainWindow *w = score.w();
    ViewWindow view(w);
    gtk_widget_queue_draw(w->m_drawing_area);
    // Forces the queued redraw to happen now, through the connected expose handler, instead of at
    // some later idle time.
    gdk_window_process_all_updates();
    runPendingEvents();
    int width, height;
    w->getViewSize(&width, &height);
    // Reads the pixels back from the window itself, so the count below shows that the drawing
    // arrived there.
    GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable(nullptr, gtk_widget_get_window(w->m_drawing_area), nullptr,
                                                     0, 0, 0, 0, width, height);
    ASSERT_NE(nullptr, pixbuf);
    int dark = 0;
    int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Rows are stride bytes apart, which can be more than width * channels because of
            // padding.
            const guchar *p = pixels + y * stride + x * channels;
            // All three channels must be dark, so the white page and light shades are not counted.
            if (p[0] < 128 && p[1] < 128 && p[2] < 128) dark++;
        }
    }
    // An expectation, not an assertion: on failure the test goes on and still writes the picture,
    // which shows what was drawn.
    EXPECT_GT(dark, 1000) << "the window shows no drawn page";
    std::string path = std::string(KIVO_TEST_OUTPUT_DIR) + "/score_view_window.png";
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
}

// ---------------------------------------------------------------------------------------------
// The program's own window: its zoom actions, wheel and expose reach the view.

TEST(ScoreViewWindow, ActionsAndEventsOfTheBuiltWindowReachTheView)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display";
    KivResource::m_sequencer_wanted = false;
    KivResource::initialize();
    KivMainWindow *w = new KivMainWindow();
    w->createWindow(nullptr, nullptr);
    runPendingEvents();
    GtkAction *in = w->findAction("zoom_in"), *out = w->findAction("zoom_out");
    ASSERT_NE(nullptr, in);
    ASSERT_NE(nullptr, out);
    // 25 steps exceed the twenty levels, so level 0 is reached whatever level the program starts
    // with.
    for (int i = 0; i < 25; i++) gtk_action_activate(out);
    EXPECT_EQ(0, w->m_zoom_level);
    EXPECT_DOUBLE_EQ(9.0, w->m_current_zoom);
    for (int level = 1; level < 20; level++) {
        gtk_action_activate(in);
        EXPECT_EQ(level, w->m_zoom_level);
        EXPECT_NEAR(9.0 + 3.35 * level, w->m_current_zoom, 1e-9);
    }
    gtk_action_activate(in);
    EXPECT_EQ(19, w->m_zoom_level);

    // At the largest zoom the page is taller than the view: a wheel step scrolls it.
    runPendingEvents();
    GdkEvent *event = gdk_event_new(GDK_SCROLL);
    // gdk_event_free releases the event's window, so the event needs a reference of its own;
    // without it the drawing area's window would lose one.
    event->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w->m_drawing_area)));
    event->scroll.direction = GDK_SCROLL_DOWN;
    // Sends the event through GTK's normal dispatch, so this also tests that createWindow
    // connected the scroll handler, which ViewWindow::wheel bypasses.
    gtk_main_do_event(event);
    gdk_event_free(event);
    EXPECT_DOUBLE_EQ(40.0, w->m_scroll_y);
    EXPECT_EQ(1, w->getSpinPage());

    // No pixels are compared here; the expose of the fully built window at the largest zoom just
    // has to run through.
    gtk_widget_queue_draw(w->m_drawing_area);
    gdk_window_process_all_updates();
    runPendingEvents();
    // The window is deleted before the shared toolbox, and the last call handles the events that
    // the teardown leaves behind.
    delete w;
    KivResource::deleteToolbox();
    runPendingEvents();
}
