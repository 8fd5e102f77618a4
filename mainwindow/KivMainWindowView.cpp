// The score view: all pages side by side in one drawing area, scrolled by two offsets in
// zoomed page units and drawn at scale / 50. Zooming, scrolling, paging and the insert preview.

#include "mainwindow/KivMainWindow.h"

#include <cmath>

#include "commands/KivChangeMeasureSpreadCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "resources/KivClock.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

// Shows a movable part of the row of pages and turns user input into new offsets and zoom levels.
// m_scroll_x and m_scroll_y count page units times zoom, and scaleOf gives the further factor to
// pixels, so at scale 100 one such unit covers two pixels. Methods ending in "In" take the view
// size as arguments, and their counterparts read it from the widget first. Scrolling, dragging and
// paging drop the block selection, since its rectangle is held in widget pixels. Painting happens
// in expose, which draws the pages and then the insert preview.
constexpr long long MOTION_INTERVAL_US = 50000;
constexpr double WHEEL_STEP = 40.0;

double scaleOf(const KivMainWindow *window)
{
    return window->m_current_scale / 50.0;
}

bool toggleActive(GtkToggleAction *action)
{
    return action != nullptr && gtk_toggle_action_get_active(action);
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Plain view maths

int KivMainWindow::stepZoomLevel(int level, int step)
{
    // Stops at both ends of the level table, so the result can be used as an index: a step of -1
    // from level 0 stays at 0.
    int next = level + step;
    if (next < 0) return 0;
    if (next > KivResource::ZOOM_LEVEL_COUNT - 1) return KivResource::ZOOM_LEVEL_COUNT - 1;
    return next;
}

// Keeps the point in the middle of the view in place. With offset 100, half width 400 and zoom
// going from 50 to 100, the middle lies at 500, or 10 page units; the result 600 puts the middle
// at 1000, again 10 units. An old zoom of zero or less would make the division meaningless, so the
// offset is returned unchanged.
double KivMainWindow::centredScrollX(double scrollX, double halfWidth, double oldZoom, double newZoom)
{
    if (oldZoom <= 0.0) return scrollX;
    return (scrollX + halfWidth) * newZoom / oldZoom - halfWidth;
}

double KivMainWindow::limitOffset(double value, double maxValue)
{
    // The upper limit comes first, so a negative limit, from a view larger than the page, still
    // ends at 0. NaN fails both comparisons and needs its own test.
    if (value > maxValue) value = maxValue;
    if (value < 0.0 || std::isnan(value)) value = 0.0;
    return value;
}

double KivMainWindow::scrollVerticalOffset(double scrollY, double d, double maxY, int *pageStep)
{
    // A view taller than the page has no room to scroll: both edges lie at 0.
    if (maxY < 0.0) maxY = 0.0;
    *pageStep = 0;
    // Judged from the offset before the step, so a scroll first comes to rest at the edge and the
    // next one turns the page. With maxY 100, offset 80 and d 40 the result is 100 without a page
    // step; a second 40 sets pageStep to 1.
    bool atEdge = scrollY < 0.001 || scrollY > maxY - 0.001;
    double y = scrollY + d;
    if (y > maxY) {
        if (atEdge && d > 0.0) *pageStep = 1;
        return maxY;
    }
    if (y < 0.0) {
        if (atEdge && d < 0.0) *pageStep = -1;
        return 0.0;
    }
    return y;
}

// Positions count from the bottom line, with negative values going up. Positions -9 to 1 need no
// extra line; -10 and -11 give one, -12 gives two, and below the staff 2 and 3 give one and 4
// gives two.
int KivMainWindow::previewLedgerLines(int position)
{
    if (position <= -10) return (-8 - position) / 2;
    if (position >= 2) return position / 2;
    return 0;
}

bool KivMainWindow::motionIntervalPassed(const struct timeval &last, const struct timeval &now)
{
    // The microsecond difference may be negative and is made good by the seconds: from 1 s 990000
    // to 2 s 10000 is 1000000 - 980000 = 20000, which is not enough. A clock set back gives a
    // negative result and counts as not passed.
    long long us = ((long long) now.tv_sec - (long long) last.tv_sec) * 1000000LL +
                   ((long long) now.tv_usec - (long long) last.tv_usec);
    return us > MOTION_INTERVAL_US;
}

bool KivMainWindow::motionIntervalPassed()
{
    struct timeval now;
    KivClock::now(&now);
    return motionIntervalPassed(m_motion_time, now);
}

void KivMainWindow::renewMotionTime()
{
    KivClock::now(&m_motion_time);
}

// ---------------------------------------------------------------------------------------------
// Geometry of the view

void KivMainWindow::getViewSize(int *width, int *height)
{
    *width = 0;
    *height = 0;
    if (m_drawing_area == nullptr) return;
    GtkAllocation allocation;
    gtk_widget_get_allocation(m_drawing_area, &allocation);
    // GTK reports a size of 1 by 1 for a widget that has not been laid out, so such a size is
    // given out as 0.
    if (allocation.width > 1) *width = allocation.width;
    if (allocation.height > 1) *height = allocation.height;
}

double KivMainWindow::getFirstPageBottomEdge()
{
    if (m_pages == nullptr) return 0.0;
    return ((KivPage *) m_pages->data)->getScreenHeight();
}

double KivMainWindow::getLastPageRightEdge()
{
    if (m_pages == nullptr) return 0.0;
    return ((KivPage *) g_list_last(m_pages)->data)->getScreenRightEdge();
}

bool KivMainWindow::getVisiblePages(int width, int *first, int *last)
{
    *first = -1;
    *last = -1;
    double left = getScrollX();
    // The width arrives in pixels and is divided by the scale to match the zoomed page units of
    // the offset. Pages that just touch an edge of the view count as visible.
    double right = left + width / scaleOf(this);
    int index = 0;
    for (GList *l = m_pages; l != nullptr; l = l->next, index++) {
        KivPage *page = (KivPage *) l->data;
        double pageLeft = page->m_xpos * m_current_zoom;
        double pageRight = page->getScreenRightEdge();
        if (pageRight < left || pageLeft > right) continue;
        if (*first < 0) *first = index;
        *last = index;
    }
    return *first >= 0;
}

// Frees the list cells but not the chords and rests they point to. A band of size 0 is what makes
// draw leave out the rectangle and the selected elements.
void KivMainWindow::dropBlockSelection()
{
    g_list_free(m_selection_list);
    m_selection_list = nullptr;
    m_rubber_band[2] = 0;
    m_rubber_band[3] = 0;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void KivMainWindow::repaint()
{
    if (m_drawing_area != nullptr) gtk_widget_queue_draw(m_drawing_area);
}

bool KivMainWindow::getShowHidden()
{
    return toggleActive(m_show_hidden_action);
}

bool KivMainWindow::getShowMeasureNumbers()
{
    // The menu action decides when there is one; the field serves a window without it.
    if (m_show_measure_numbers_action == nullptr) return m_show_measure_numbers;
    return gtk_toggle_action_get_active(m_show_measure_numbers_action);
}

void KivMainWindow::draw(cairo_t *cr, int width, int height)
{
    (void) height;
    if (cr == nullptr) return;
    KivResource::setMusicFont(cr, m_zoom_level);
    bool measureNumbers = getShowMeasureNumbers();
    int first = 0, last = -1;
    if (m_paint_to_file) {
        // Output to a file takes every page, wherever the view is scrolled. On screen, when no
        // page is visible, first and last are both -1 and the loop below draws nothing.
        last = (int) g_list_length(m_pages) - 1;
    } else {
        getVisiblePages(width, &first, &last);
    }
    int index = 0;
    for (GList *l = m_pages; l != nullptr; l = l->next, index++) {
        if (index < first || index > last) continue;
        ((KivPage *) l->data)->draw(cr, measureNumbers, width);
    }
    if (m_paint_to_file || KivResource::m_playing || m_rubber_band[2] <= 2 || m_rubber_band[3] <= 2) return;
    // The band is stored in widget pixels, so it is drawn without any transformation. The selected
    // elements are then drawn again in the band's colour, under the view scale.
    cairo_identity_matrix(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 0.4, 0.0, 1.0);
    cairo_rectangle(cr, m_rubber_band[0], m_rubber_band[1], m_rubber_band[2], m_rubber_band[3]);
    cairo_stroke(cr);
    double s = scaleOf(this);
    cairo_scale(cr, s, s);
    for (GList *l = m_selection_list; l != nullptr; l = l->next) ((KivChordOrRest *) l->data)->draw(cr, nullptr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
}

void KivMainWindow::drawInsertPreview(cairo_t *cr)
{
    // A pointer position below 0 means there is no place to show the preview.
    if (cr == nullptr || m_lyrics_verse >= 0 || !toggleActive(m_insert_mode_erease_action) ||
        KivResource::m_playing || m_pointer_x < 0.0)
        return;
    double y = 0.0, bottomY = 0.0;
    int position = 0;
    bool found = false;
    for (GList *l = m_pages; l != nullptr && !found; l = l->next) {
        KivPage *page = (KivPage *) l->data;
        // Only the page under the pointer: the others' systems lie elsewhere.
        if (!page->isXOnPage(m_pointer_x)) continue;
        KivStaff *staff = nullptr;
        found = page->findLine(m_pointer_x, m_pointer_y, &y, &position, &bottomY, &staff);
    }
    if (!found) return;
    double s = scaleOf(this), z = m_current_zoom;
    // findLine gives its heights before scaling, whereas the pointer is already in pixels, so only
    // y and bottomY are multiplied.
    y *= s;
    bottomY *= s;
    double px = m_pointer_x;
    double hx = 0.15 * z * s, c = 0.24 * z * s;
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_set_line_width(cr, 0.02 * z);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.9);
    cairo_move_to(cr, px - hx, y);
    // Two mirrored curves between the same end points make the outline of the note head, bulging
    // down and then up.
    cairo_curve_to(cr, px - hx, y, px, y + c, px + hx, y);
    cairo_curve_to(cr, px + hx, y, px, y - c, px - hx, y);
    cairo_close_path(cr);
    cairo_stroke(cr);
    int lines = previewLedgerLines(position);
    double step = 0.22 * z * s, half = 0.25 * z * s;
    for (int i = 0; i < lines; i++) {
        // Above the staff the first extra line lies five line gaps over the bottom line, one
        // beyond the top line; below it the first lies one gap under.
        double ly = position < 0 ? bottomY - (i + 5) * step : bottomY + (i + 1) * step;
        // Cut to whole pixels, so that the lines get even positions.
        ly = (double) (long long) ly;
        cairo_move_to(cr, px - half, ly);
        cairo_line_to(cr, px + half, ly);
        cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
}

gboolean KivMainWindow::expose(GtkWidget *widget, GdkEventExpose *event, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *) data;
    GdkWindow *gdkWindow = gtk_widget_get_window(widget);
    if (window == nullptr || gdkWindow == nullptr) return FALSE;
    cairo_t *cr = gdk_cairo_create(gdkWindow);
    if (event != nullptr && event->region != nullptr) {
        // Limits drawing to the area that GTK asks to have renewed.
        gdk_cairo_region(cr, event->region);
        cairo_clip(cr);
    }
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    window->draw(cr, allocation.width, allocation.height);
    window->drawInsertPreview(cr);
    cairo_destroy(cr);
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void KivMainWindow::clampScrollIn(int width, int height)
{
    // Without pages there are no edges to clamp to, and the offsets and the block selection stay
    // as they are.
    if (m_pages == nullptr) return;
    double maxY = getFirstPageBottomEdge() - height;
    if (m_scroll_y > maxY) m_scroll_y = maxY;
    double maxX = getLastPageRightEdge() - width;
    if (m_scroll_x > maxX) m_scroll_x = maxX;
    dropBlockSelection();
    // The lower limit is applied last, so that a view larger than the score ends at 0 and not at a
    // negative offset.
    if (m_scroll_x < 0.0 || std::isnan(m_scroll_x)) m_scroll_x = 0.0;
    if (m_scroll_y < 0.0 || std::isnan(m_scroll_y)) m_scroll_y = 0.0;
}

void KivMainWindow::clampScroll()
{
    int width, height;
    getViewSize(&width, &height);
    clampScrollIn(width, height);
}

void KivMainWindow::size_allocate(GtkWidget *widget, GtkAllocation *allocation, gpointer data)
{
    (void) widget;
    (void) allocation;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window != nullptr) window->clampScroll();
}

// m_drag_x and m_drag_y hold the pointer position of the previous call and must be set before a
// drag begins. The view moves three times as far as the pointer: 10 to the left adds 30 to the
// horizontal offset, before limiting.
void KivMainWindow::dragViewIn(double x, double y, int width, int height)
{
    double s = scaleOf(this);
    m_scroll_x += 3.0 * (m_drag_x - x);
    m_scroll_y += 3.0 * (m_drag_y - y);
    m_scroll_y = limitOffset(m_scroll_y, getFirstPageBottomEdge() - height / s);
    m_scroll_x = limitOffset(m_scroll_x, getLastPageRightEdge() - width / s);
    m_drag_x = x;
    m_drag_y = y;
    dropBlockSelection();
}

void KivMainWindow::dragView(double x, double y)
{
    int width, height;
    getViewSize(&width, &height);
    dragViewIn(x, y, width, height);
}

int KivMainWindow::getSpinPage()
{
    if (m_page_spin != nullptr) return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(m_page_spin));
    // Without a spin button: the page whose extent holds the left edge of the view.
    int number = 1;
    for (GList *l = m_pages; l != nullptr; l = l->next, number++) {
        if (m_scroll_x < ((KivPage *) l->data)->getScreenRightEdge()) return number;
    }
    // The offset lies beyond the last page. The loop has counted one too far, so this yields the
    // last page, or 1 without pages.
    return m_pages == nullptr ? 1 : number - 1;
}

void KivMainWindow::setSpinPageQuietly(int page)
{
    if (m_page_spin == nullptr) return;
    // Setting the value makes page_spin_changed run, and its setPage would throw away the offsets
    // just reached. The old flag is put back, not cleared, so that calls made while it is already
    // set keep it.
    bool old = m_avoid_feedback;
    m_avoid_feedback = true;
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_page_spin), page);
    m_avoid_feedback = old;
}

void KivMainWindow::setPage(int n)
{
    // Page numbers start at 1. For n below 1 the index becomes the largest guint, which finds no
    // page, and an unknown page leaves the view untouched.
    KivPage *page = (KivPage *) g_list_nth_data(m_pages, n < 1 ? (guint) -1 : (guint) (n - 1));
    if (n < 1 || page == nullptr) return;
    m_scroll_y = 0.0;
    m_scroll_x = m_current_zoom * page->m_xpos;
    dropBlockSelection();
    repaint();
}

bool KivMainWindow::changePage(int n)
{
    int m = getSpinPage() + n;
    KivPage *page = m < 1 ? nullptr : (KivPage *) g_list_nth_data(m_pages, (guint) (m - 1));
    if (page == nullptr) return false;
    dropBlockSelection();
    if (m_page_spin != nullptr) {
        // With a spin button the new value leads to setPage through page_spin_changed; without one
        // setPage is called directly.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_page_spin), m);
    } else {
        setPage(m);
    }
    // Set here as well, so the horizontal offset is right even if the handler was held back by
    // m_avoid_feedback.
    m_scroll_x = m_current_zoom * page->m_xpos;
    return true;
}

void KivMainWindow::page_spin_changed(GtkSpinButton *spin, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || window->m_avoid_feedback) return;
    window->setPage(gtk_spin_button_get_value_as_int(spin));
}

double KivMainWindow::scrollVerticalIn(double d, int height)
{
    double maxY = getFirstPageBottomEdge() - height / scaleOf(this);
    if (maxY < 0.0) maxY = 0.0;
    int pageStep = 0;
    double y = scrollVerticalOffset(m_scroll_y, d, maxY, &pageStep);
    // Going forward enters the next page at its top, going back enters the previous page at its
    // bottom. If there is no such page, y stays at the edge it reached. This has to follow
    // changePage, which may reset the vertical offset to 0.
    if (pageStep != 0 && changePage(pageStep)) y = pageStep > 0 ? 0.0 : maxY;
    m_scroll_y = y;
    dropBlockSelection();
    return y;
}

void KivMainWindow::scrollVertical(double d)
{
    int width, height;
    getViewSize(&width, &height);
    scrollVerticalIn(d, height);
    repaint();
}

gboolean KivMainWindow::scroll_event(GtkWidget *widget, GdkEventScroll *event, gpointer data)
{
    (void) widget;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || event == nullptr || KivResource::m_playing) return FALSE;
    if ((event->state & GDK_SHIFT_MASK) == 0) {
        if (event->direction == GDK_SCROLL_UP) window->scrollVertical(-WHEEL_STEP);
        else if (event->direction == GDK_SCROLL_DOWN) window->scrollVertical(WHEEL_STEP);
        return FALSE;
    }
    KivChordOrRest *element = window->m_selected_chord_or_rest;
    if (element == nullptr || element->m_measure == nullptr) return FALSE;
    int step = event->direction == GDK_SCROLL_UP ? 1 : -1;
    // The element decides whether its measure can take the step; a refusal leaves no undo step
    // behind.
    if (!element->testMeasureSpread(step)) return FALSE;
    KivCommandList *list = new KivCommandList(window, element->getSystem());
    list->addCommand(new KivChangeMeasureSpreadCommand(element->m_measure, step));
    list->execute(false);
    window->setSystemsUnpositioned();
    // Passing the list lets the new layout be recorded with the spread change, so that one undo
    // covers both.
    window->reposit(list, nullptr, nullptr, false);
    list->m_full_reposit = true;
    window->m_command_history->addCommandList(list);
    window->repaint();
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Zoom

void KivMainWindow::zoomTexts()
{
    double s = scaleOf(this);
    for (int i = 0; i < m_staff_count && i < MAX_STAFFS; i++) {
        StaffContext &context = m_staff_contexts[i];
        KivPangoCairoText *texts[] = {context.m_staff_name, context.m_staff_short_name, context.m_group_name,
                                      context.m_group_short_name};
        for (KivPangoCairoText *text : texts) {
            if (text != nullptr) text->setZoom(m_current_zoom, s);
        }
    }
    layoutScoreInfo();
    layoutTexts(m_current_zoom, s);
    // Measuring has to wait until the texts have the new zoom. computeScoreInfoHeight divides text
    // sizes by m_current_zoom, and sizes from the old zoom would give a wrong title height.
    computeIndents();
    computeScoreInfoHeight();
}

static void changeZoom(KivMainWindow *window, int step)
{
    // Kept before the level changes, because recentring needs both zooms. At either end of the
    // table the two are equal and the recentring leaves the offset as it was.
    double oldZoom = window->m_current_zoom;
    window->m_zoom_level = KivMainWindow::stepZoomLevel(window->m_zoom_level, step);
    window->m_current_zoom = KivResource::getZoomLevel(window->m_zoom_level);
    window->zoomTexts();
    int width, height;
    window->getViewSize(&width, &height);
    window->m_scroll_x = KivMainWindow::centredScrollX(window->m_scroll_x, width / 2.0, oldZoom,
                                                       window->m_current_zoom);
    window->clampScroll();
    window->repaint();
}

void KivMainWindow::zoomIn()
{
    changeZoom(this, 1);
    m_rubber_band[2] = 0;
    m_rubber_band[3] = 0;
}

void KivMainWindow::zoomOut()
{
    changeZoom(this, -1);
    dropBlockSelection();
}

void KivMainWindow::zoom_in(GtkAction *action, gpointer data)
{
    (void) action;
    if (data != nullptr) ((KivMainWindow *) data)->zoomIn();
}

void KivMainWindow::zoom_out(GtkAction *action, gpointer data)
{
    (void) action;
    if (data != nullptr) ((KivMainWindow *) data)->zoomOut();
}

// ---------------------------------------------------------------------------------------------
// View toggles and the page count

void KivMainWindow::show_hidden_elements(GtkAction *action, gpointer data)
{
    (void) action;
    if (data == nullptr || KivResource::m_playing) return;
    ((KivMainWindow *) data)->repaint();
}

void KivMainWindow::show_measure_numbers(GtkAction *action, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr) return;
    // The state is copied to the field for getShowMeasureNumbers to use when the window has no
    // action of its own.
    if (action != nullptr && GTK_IS_TOGGLE_ACTION(action))
        window->m_show_measure_numbers = gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(action));
    window->repaint();
}

void KivMainWindow::color_notes(GtkAction *action, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr) return;
    if (action != nullptr && GTK_IS_TOGGLE_ACTION(action))
        window->m_color_notes = gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(action));
    window->repaint();
}

void KivMainWindow::updatePageCount()
{
    int count = (int) g_list_length(m_pages);
    // An empty score still counts as one page, which keeps the spin range valid and the remove
    // action disabled.
    if (count < 1) count = 1;
    if (m_page_spin != nullptr) gtk_spin_button_set_range(GTK_SPIN_BUTTON(m_page_spin), 1, count);
    m_rubber_band[2] = 0;
    m_rubber_band[3] = 0;
    if (m_remove_page_action != nullptr) gtk_action_set_sensitive(m_remove_page_action, count > 1);
}

// ---------------------------------------------------------------------------------------------
// Scrolling an element into view

// Horizontal part shared by chords and notes: a = ex z - scroll x must lie in 0..W.
static bool showX(KivMainWindow *window, KivPage *page, double elementX, double W)
{
    double z = window->m_current_zoom;
    double ex = page->getContentXpos() + elementX;
    double a = ex * z - window->m_scroll_x;
    if (a <= W && a >= 0.0) return false;
    double old = window->m_scroll_x;
    // If the element fits in the view together with the left edge of its page, the page is aligned
    // to the left. With zoom 50, page at 20 and element at 30 the distance is 500, so a view of
    // 800 scrolls to 1000.
    if (W > (ex - page->m_xpos) * z) {
        window->m_scroll_x = z * page->m_xpos;
    } else if (a > W) {
        // Otherwise an element beyond the right edge is moved to the left edge of the view, and
        // one beyond the left edge to the right edge. In the example with a view of 400 that gives
        // 1500 or 1100. The huge limit leaves just the lower bound of 0 in force.
        window->m_scroll_x = KivMainWindow::limitOffset(ex * z, 1e300);
    } else {
        window->m_scroll_x = KivMainWindow::limitOffset(ex * z - W, 1e300);
    }
    return window->m_scroll_x != old;
}

// Vertical part: v is the staff's top (or bottom line) in view units.
static bool showY(KivMainWindow *window, KivSystem *system, double v, double H)
{
    double z = window->m_current_zoom;
    double old = window->m_scroll_y;
    if (v > H) {
        // Leaves one page unit of room above the system.
        window->m_scroll_y = KivMainWindow::limitOffset((system->m_ypos - 1.0) * z, 1e300);
    } else if (v < 0.0) {
        // Goes to the top of the page when the system's bottom can still be seen from there.
        if (H > z * system->getBottomPos()) window->m_scroll_y = 0.0;
        else window->m_scroll_y = KivMainWindow::limitOffset((system->m_ypos - 1.0) * z, 1e300);
    }
    return window->m_scroll_y != old;
}

bool KivMainWindow::showChordIn(KivChordOrRest *element, int width, int height)
{
    if (element == nullptr) return false;
    KivPage *page = element->getPage();
    KivSystem *system = element->getSystem();
    KivStaff *staff = element->getStaff();
    if (page == nullptr || system == nullptr || staff == nullptr) return false;
    double s = scaleOf(this), z = m_current_zoom;
    bool changed = showX(this, page, element->m_xpos, width / s);
    double v = z * (system->m_ypos + staff->m_ypos) - m_scroll_y;
    if (showY(this, system, v, height / s)) changed = true;
    return changed;
}

bool KivMainWindow::showNoteIn(KivNote *note, int width, int height)
{
    if (note == nullptr || note->m_chord == nullptr) return false;
    KivChordOrRest *element = note->m_chord;
    KivPage *page = element->getPage();
    KivSystem *system = element->getSystem();
    KivStaff *staff = element->getStaff();
    if (page == nullptr || system == nullptr || staff == nullptr) return false;
    double s = scaleOf(this), z = m_current_zoom;
    bool changed = showX(this, page, element->m_xpos, width / s);
    // Once a note has caused a vertical scroll, further notes of that system move the view only
    // sideways, until another system is scrolled to.
    if (system != m_last_shown_system) {
        // 0.88 is four line gaps of 0.22, which leads from the staff's top to its bottom line.
        double v = z * (system->m_ypos + staff->m_ypos + 0.88) - m_scroll_y;
        if (showY(this, system, v, height / s)) {
            changed = true;
            m_last_shown_system = system;
        }
    }
    return changed;
}

void KivMainWindow::showChord(KivChordOrRest *element)
{
    int width, height;
    getViewSize(&width, &height);
    // A false result also covers a null element, so the page lookup below is reached only with an
    // element that has a page.
    if (!showChordIn(element, width, height)) return;
    repaint();
    setSpinPageQuietly(element->getPage()->m_page_number + 1);
}

void KivMainWindow::showNote(KivNote *note)
{
    int width, height;
    getViewSize(&width, &height);
    if (!showNoteIn(note, width, height)) return;
    repaint();
    // The page number counts from 0 and the spin button from 1. It is set quietly, since setPage
    // would jump to the page's top left corner and undo the scroll.
    setSpinPageQuietly(note->m_chord->getPage()->m_page_number + 1);
}
