// Keyboard insertion and the rubber band on a real score window: 2,000 quarters typed with
// the "4" key in keyboard-insert mode into a 50-page score of quarter rests (each with its
// re-layout and repaint, the pointer moved on by the handler), then a rubber band dragged over
// a full page. Needs a display: without DISPLAY it prints nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivClock.h"
#include "resources/KivPointer.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// Drives the window's own event handlers with hand-made GDK events and times each call together
// with the repaint it causes. The score is built and laid out first, then shown in a window,
// because the events need the drawing area's GdkWindow. A fake pointer and a manual clock replace
// the real ones, so pointer position and elapsed time are under the program's control. The typing
// phase runs first and may change the score and its page count; the rubber band then works on the
// resulting first page. Both sources are reset before main() returns, since the replacements live
// on its stack.
const int STAFFS = 2;
const int MEASURES_PER_SYSTEM = 4;
const double PAGE_WIDTH = 24.8, PAGE_HEIGHT = 35.1;

void newSystem(KivMainWindow *window, KivPage *page)
{
    // The y position of 0.0 is provisional, as the later layout places the systems. The index is
    // the system count before the append, so the first system of a page gets 0.
    KivSystem *sys = new KivSystem(page, 0.0, PAGE_WIDTH - KivPage::SYSTEM_MARGIN, page->getSystemCount(), 1, false);
    page->m_systems = g_list_append(page->m_systems, sys);
    for (int n = 0; n < window->m_staff_count; n++) {
        KivStaff *staff = new KivStaff(sys, n * 2.88, sys->m_system_width, n, true);
        staff->m_clef_type = n ? BASS_CLEF : TREBLE_CLEF;
        sys->do_append_staff(staff);
        // Voice 1 holds quarter rests to type over, the others hidden whole rests.
        KivVoice *v = staff->m_voices[0];
        // Four quarters in each of 4 measures make 16 rests. Prepending takes constant time,
        // whereas appending would walk the list for each rest.
        for (int q = 0; q < 4 * MEASURES_PER_SYSTEM; q++)
            v->m_chord_or_rests = g_list_prepend(
                v->m_chord_or_rests, new KivChordOrRest(v, TYPE_REST, false, 3, 0, NOTE_4, NORMAL_NOTE, 0, 0));
        v->m_chord_or_rests = g_list_reverse(v->m_chord_or_rests);
        // One whole rest per measure lasts as long as the four quarters of the first voice. A
        // staff may lack some voices, hence the null test.
        for (int voice = 1; voice < VOICE_COUNT; voice++)
            for (int m = 0; m < MEASURES_PER_SYSTEM; m++)
                if (staff->m_voices[voice]) staff->m_voices[voice]->appendWholeRest(nullptr);
    }
}

// Returns a flat copy of the pointers in score order. The systems still belong to their pages, so
// the result is good only until a layout or an edit changes them.
std::vector<KivSystem *> systemsOf(KivMainWindow *window)
{
    std::vector<KivSystem *> systems;
    for (GList *p = window->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next) systems.push_back((KivSystem *) s->data);
    return systems;
}

void runPendingEvents()
{
    // The limit ends the loop even if handlers keep queueing new events, and FALSE keeps an
    // iteration from blocking when nothing is left.
    for (int i = 0; i < 500 && gtk_events_pending(); i++) gtk_main_iteration_do(FALSE);
}

// Draws what the last handler asked for, as the main loop would before the next event.
void flushDrawing(KivMainWindow *w)
{
    // The GdkWindow is null until the widget is realized. Processing the updates at once brings
    // the painting inside the caller's timing instead of leaving it to the main loop.
    GdkWindow *window = gtk_widget_get_window(w->m_drawing_area);
    if (window != nullptr) gdk_window_process_updates(window, TRUE);
}

// Calls the handler directly rather than through the GTK queue, so the key has been handled on
// return. The text buffer holds one character, enough for an ASCII key such as "4", and lives only
// for the duration of the call.
gboolean sendKey(KivMainWindow *w, guint keyval)
{
    GdkEventKey event = {};
    event.type = GDK_KEY_PRESS;
    event.window = gtk_widget_get_window(w->m_drawing_area);
    event.keyval = keyval;
    char text[2] = {(char) gdk_keyval_to_unicode(keyval), 0};
    event.string = text;
    event.length = 1;
    return KivMainWindow::key_press(w->m_drawing_area, &event, w);
}

double mean(const std::vector<double> &v)
{
    double sum = 0.0;
    for (double t : v) sum += t;
    // An empty vector gives 0 rather than a division by zero.
    return v.empty() ? 0.0 : sum / (double) v.size();
}

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (getenv("DISPLAY") == nullptr || !gtk_init_check(&argc, &argv)) return 0;
    // A font directory already set in the environment wins. This and the sequencer setting come
    // before initialize().
    if (getenv("KIVO_FONT_DIR") == nullptr) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivResource::m_sequencer_wanted = false;
    KivResource::initialize();
    // atoi() gives 0 for text that is not a number, so "abc", zero and negative values all fall
    // back to the default.
    int pagesWanted = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 50;
    int insertions = argc > 2 && atoi(argv[2]) > 0 ? atoi(argv[2]) : 2000;

    KivMainWindow *w = new KivMainWindow();
    w->m_staff_count = STAFFS;
    // Pages of eight systems each; the layout then moves systems between pages as it needs.
    for (int p = 0; p < pagesWanted; p++) {
        KivPage *page = new KivPage(w, PAGE_WIDTH, PAGE_HEIGHT, p, p + 1, false);
        w->m_pages = g_list_append(w->m_pages, page);
        for (int i = 0; i < 8; i++) newSystem(w, page);
    }
    // Measure numbers run on through the score: a system starting at 1 with 4 measures makes the
    // next one start at 5.
    int number = 1;
    for (KivSystem *sys : systemsOf(w)) {
        sys->timeMeasures(number);
        sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
        number += sys->m_measure_count;
    }
    // With the systems marked as unplaced and no start page or system given, reposit() works on
    // the whole score.
    w->setSystemsUnpositioned();
    KivCommandList *full = new KivCommandList(w);
    w->reposit(full, nullptr, nullptr, false);
    w->m_command_history->addCommandList(full);
    w->createWindow(nullptr, nullptr);
    gtk_window_resize(w->m_window, 1000, 800);
    // A resize is only a request until the event loop has run, and the scrolling and pointer
    // positions below depend on the real window.
    runPendingEvents();
    int pages = (int) g_list_length(w->m_pages);

    KivFakePointer pointer;
    KivPointer::setSource(&pointer);
    GtkToggleAction *keyboard = w->m_keyboard_insert_action;
    gtk_toggle_action_set_active(keyboard, TRUE);

    // The pointer starts on the first rest of the upper staff, at its middle line.
    KivSystem *first = ((KivPage *) w->m_pages->data)->getFirstSystem();
    KivStaff *top = first->getStaff(0);
    KivChordOrRest *start = (KivChordOrRest *) top->m_voices[0]->m_chord_or_rests->data;
    pointer.set((int) start->getPage()->getScreenXpos(start->m_xpos) + 2, (int) top->getYposOfLine(-4));

    std::vector<double> times;
    times.reserve((size_t) insertions);
    KivPage *shown = nullptr;
    // Keys that add no step to the history are not counted, so attempts are capped at three times
    // the goal: 6,000 for 2,000 insertions.
    for (int attempt = 0; (int) times.size() < insertions && attempt < insertions * 3; attempt++) {
        // The view follows the typing, outside the timing, as a user scrolls.
        KivChordOrRest *target = w->m_keyboard_insert_pos.m_chord != nullptr
                                     ? w->m_keyboard_insert_pos.m_chord->getNextChordOrRest()
                                     : start;
        if (target != nullptr && target->getPage() != shown && target->getPage() != nullptr) {
            shown = target->getPage();
            int x = pointer.x(), y = pointer.y();
            double oldX = w->m_scroll_x, oldY = w->m_scroll_y;
            w->showChord(target);
            double s = w->m_current_scale / 50.0;
            // Scrolling moves the score under a pointer that stands still, so the pointer is
            // shifted back by the same distance in pixels. At a scale of 50, s is 1: scrolling
            // down by 300 moves a pointer at y 400 to y 100.
            pointer.set(x - (int) ((w->m_scroll_x - oldX) * s), y - (int) ((w->m_scroll_y - oldY) * s));
            flushDrawing(w);
        }
        GList *before = w->m_command_history->m_current;
        auto t0 = Clock::now();
        sendKey(w, GDK_4);
        flushDrawing(w);
        double ms = since(t0);
        // A changed history position shows that the key made an edit, and only such keys enter the
        // mean. If there was no edit and no insertion position is left, the typing ends early.
        if (w->m_command_history->m_current != before) times.push_back(ms);
        else if (w->m_keyboard_insert_pos.m_chord == nullptr) break;
    }
    double keyMean = mean(times);
    // max_element() returns the end iterator for an empty vector, which must not be dereferenced.
    double keyMax = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());

    // A rubber band over the whole first page, every motion past the 50 ms throttle.
    gtk_toggle_action_set_active(keyboard, FALSE);
    GtkAction *insert = w->findAction("toggle_insert_erease_mode");
    if (insert != nullptr) gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(insert), FALSE);
    // With the scroll at zero, the page's top left corner and the drag's start are both near the
    // window's origin.
    w->m_scroll_x = 0.0;
    w->m_scroll_y = 0.0;
    KivManualClock clock;
    KivClock::setSource(&clock);
    // Called after the clock is switched, so that the last motion time and the later readings come
    // from the same clock.
    w->renewMotionTime();
    KivPage *firstPage = (KivPage *) w->m_pages->data;
    double s = w->m_current_scale / 50.0, z = w->m_current_zoom;
    // Page size in window pixels: page units times the zoom, times the scale relative to 50.
    double right = firstPage->m_width * z * s, bottom = firstPage->m_height * z * s;
    GdkEventButton press = {};
    press.type = GDK_BUTTON_PRESS;
    press.window = gtk_widget_get_window(w->m_drawing_area);
    press.button = 1;
    press.x = 1;
    press.y = 1;
    KivMainWindow::button_press(w->m_drawing_area, &press, w);
    std::vector<double> motions;
    const int steps = 60;
    for (int i = 1; i <= steps; i++) {
        // 60,000 microseconds are 60 ms, just over the throttle, so no motion is dropped for
        // coming too early.
        clock.advance(60000);
        GdkEventMotion motion = {};
        motion.type = GDK_MOTION_NOTIFY;
        motion.window = press.window;
        motion.state = GDK_BUTTON1_MASK;
        // The band grows evenly from the press point: step 30 of 60 is halfway, and step 60
        // reaches the page's far corner.
        motion.x = 1 + right * i / steps;
        motion.y = 1 + bottom * i / steps;
        auto t0 = Clock::now();
        KivMainWindow::motion_notify(w->m_drawing_area, &motion, w);
        flushDrawing(w);
        motions.push_back(since(t0));
    }
    // Counted while the drag is still under way, as no button release is sent.
    size_t selected = g_list_length(w->m_selection_list);
    KivClock::setSource(nullptr);

    printf("pages %d (now %d), insertions %d, selected %zu\n", pages, (int) g_list_length(w->m_pages),
           (int) times.size(), selected);
    printf("BENCH key_insert_mean_ms %.3f ms\n", keyMean);
    printf("BENCH key_insert_max_ms %.3f ms\n", keyMax);
    printf("BENCH rubber_band_motion_ms %.3f ms\n", mean(motions));
    KivPointer::setSource(nullptr);
    // The score and its steps are left to the process end.
    return 0;
}
