// A 20-page piano score holding 2,000 free placeables of every kind (dynamics, tempo marks,
// signs, texts, slurs, hairpins, octave lines, accelerandos): draws a page, runs drag motions
// of a dynamic across the page (hit test, re-anchoring search, repaint request), and saves
// and reads back the score (reading includes its layout). Prints the three times.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <glib/gstdio.h>

#include "bench/BenchTiming.h"
#include "bench/BenchVoiceFiller.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivAcceleration.h"
#include "placeables/KivCrescendo.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivOctavation.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

// fontconfig keeps its caches for the life of the process.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

const int PAGES = 20;
const int SYSTEMS_PER_PAGE = 6;
const int MEASURES_PER_SYSTEM = 4;
const int PLACEABLES = 2000;
const double PAGE_WIDTH = 24.8, PAGE_HEIGHT = 35.1;

// Fills one 4/4 measure: a quarter chord, two eighths, a quarter rest and two eighths, six
// elements in all. The base pitch moves with the measure: for measure 3, (3 * 5) % 12 = 3, so the
// upper staff starts from 67 and the lower from 46.
void fillMeasure(BenchVoiceFiller &b, int staff, int measure)
{
    int base = (staff ? 43 : 64) + (measure * 5) % 12;
    b.newMeasure();
    b.chord({base, base + 4, base + 7}, NOTE_4);
    b.chord({base + 2}, NOTE_8);
    b.chord({base + 4}, NOTE_8);
    b.rest(NOTE_4);
    b.chord({base + 5}, NOTE_8);
    b.chord({base + 7}, NOTE_8);
}

// Builds 20 * 6 * 4 = 480 measures on two staves, then times and numbers them. It does no layout;
// main does that after the placeables are added.
KivMainWindow *buildScore()
{
    KivMainWindow *window = new KivMainWindow();
    window->m_staff_count = 2;
    // Keeps the window's context for the second staff in step with the bass clef given to that
    // staff in each system below.
    window->m_staff_contexts[1].m_clef_number = BASS_CLEF;
    int measure = 0;
    for (int p = 0; p < PAGES; p++) {
        KivPage *page = new KivPage(window, PAGE_WIDTH, PAGE_HEIGHT, p, 1, false);
        window->m_pages = g_list_append(window->m_pages, page);
        for (int s = 0; s < SYSTEMS_PER_PAGE; s++) {
            KivSystem *sys = new KivSystem(page, 0.0, PAGE_WIDTH - KivPage::SYSTEM_MARGIN, s, 1, false);
            page->m_systems = g_list_append(page->m_systems, sys);
            for (int n = 0; n < 2; n++) {
                KivStaff *staff = new KivStaff(sys, n * 1.76, sys->m_system_width, n, true);
                staff->m_clef_type = n ? BASS_CLEF : TREBLE_CLEF;
                sys->do_append_staff(staff);
                BenchVoiceFiller b;
                b.voice = staff->m_voices[0];
                b.clef = staff->m_clef_type;
                for (int m = 0; m < MEASURES_PER_SYSTEM; m++) fillMeasure(b, n, measure + m);
                b.voice->m_chord_or_rests = g_list_reverse(b.voice->m_chord_or_rests);
                for (int other = 1; other < VOICE_COUNT; other++)
                    for (int m = 0; m < MEASURES_PER_SYSTEM; m++)
                        if (staff->m_voices[other]) staff->m_voices[other]->appendWholeRest(nullptr);
            }
            // Advanced only after both staves are filled, so the two staves of a system get the
            // same measure numbers and their base pitches move together.
            measure += MEASURES_PER_SYSTEM;
        }
    }
    // A second pass over the finished score: each system's first number depends on the measure
    // counts of all the systems before it.
    int number = 1;
    for (GList *p = window->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next) {
            KivSystem *sys = (KivSystem *) s->data;
            sys->timeMeasures(number);
            sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
            number += sys->m_measure_count;
        }
    return window;
}

// The elements of voice 0 of every staff, in score order.
std::vector<KivChordOrRest *> elementsOf(KivMainWindow *window)
{
    // Within a system the whole run of the first staff comes before that of the second. With 6
    // elements to a measure, each run has 24 elements and the score 120 * 2 * 24 = 5760.
    std::vector<KivChordOrRest *> out;
    for (GList *p = window->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next)
            for (GList *st = ((KivSystem *) s->data)->m_staffs; st; st = st->next)
                for (GList *e = ((KivStaff *) st->data)->m_voices[0]->m_chord_or_rests; e; e = e->next)
                    out.push_back((KivChordOrRest *) e->data);
    return out;
}

// Every kind in turn on every second element; slurs and lines run to elements two further on
// (over a system break now and then).
int addPlaceables(KivMainWindow *window)
{
    std::vector<KivChordOrRest *> elements = elementsOf(window);
    int made = 0;
    // The bound keeps elements[i + 4] in range; on a short score the loop stops early and returns
    // fewer. Here the 2,000th placeable starts at element 3998 and may reach 4002, well within
    // 5760, so all are made.
    for (size_t i = 0; made < PLACEABLES && i + 4 < elements.size(); i += 2, made++) {
        KivChordOrRest *e = elements[i], *next = elements[i + 2], *later = elements[i + 4];
        // Eight kinds take turns, so 2,000 placeables give 250 of each. The new objects aren't
        // kept in variables; they are tied to the score through the elements passed to them.
        switch (made % 8) {
        // As made is a multiple of 8 here, made % 10 runs through 0, 8, 6, 4, 2, and the signs
        // used are 1, 9, 7, 5 and 3.
        case 0: new KivVolumeSign(1 + made % 10, e, 0.0, 1.2, true); break;
        case 1: new KivTempoSign(NOTE_4, 60 + made % 100, e, 0.0, -2.0, true); break;
        case 2: new KivFreeSign(1 + made % 2, e, 0.1, -1.5, true); break;
        case 3: {
            KivFreeTextSettings s;
            new KivFreeText("dolce", nullptr, s, e, 0.0, 1.6, true);
            break;
        }
        case 4: {
            // The three points are numbered 0 to 2 and sit on successive chosen elements; the
            // middle one is higher than the ends, which bends the curve upwards. They must exist
            // before the slur that is built from them.
            KivSlurPoint *points[3] = {new KivSlurPoint(nullptr, 0, e, 0.0, -1.0, true),
                                       new KivSlurPoint(nullptr, 1, next, 0.0, -1.3, true),
                                       new KivSlurPoint(nullptr, 2, later, 0.0, -1.0, true)};
            new KivSlur(points);
            break;
        }
        case 5:
            // The last argument alternates within this kind: true for made = 5, false for 13, true
            // again for 21.
            new KivCrescendo(new KivLinePoint(nullptr, 0, e, 0.0, 1.8, true),
                             new KivLinePoint(nullptr, 1, later, 0.0, 1.8, true), made % 16 == 5);
            break;
        case 6:
            new KivOctavation(new KivLinePoint(nullptr, 0, e, 0.0, -2.2, true),
                              new KivLinePoint(nullptr, 1, later, 0.0, -2.2, true), LINE_TYPE_OCTAVATION_UP1);
            break;
        default:
            new KivAcceleration(new KivLinePoint(nullptr, 0, e, 0.0, -2.6, true),
                                new KivLinePoint(nullptr, 1, next, 0.0, -2.6, true),
                                new KivLinePoint(nullptr, 1, later, 0.0, -2.6, true), made % 16 == 7);
            break;
        }
    }
    return made;
}

} // namespace

int main()
{
    if (!getenv("KIVO_FONT_DIR")) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivResource::initFonts(KivResource::getFontPath().c_str());

    KivMainWindow *window = buildScore();
    window->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
    window->m_current_zoom = KivResource::getZoomLevel(window->m_zoom_level);
    // The placeables go in before the first layout, so that layout already deals with them.
    int made = addPlaceables(window);
    window->computeSystemIndent();
    window->setSystemsUnpositioned();
    KivCommandList *first = new KivCommandList(window);
    window->reposit(first, nullptr, nullptr, false);
    window->m_command_history->addCommandList(first);
    // Taken after the layout, so it can differ from the 20 pages the score was built on.
    int pages = (int) g_list_length(window->m_pages);

    // Drawing, as an export does: every page, the median page.
    window->m_paint_to_file = true;
    const double zoom = window->m_current_zoom;
    // The cast cuts the fraction off, so the added 1 keeps the surface from coming out a pixel too
    // small.
    const int width = (int) ((PAGE_WIDTH + 0.4) * zoom) + 1, height = (int) ((PAGE_HEIGHT + 0.4) * zoom) + 1;
    // One surface serves all the pages, so allocating it isn't timed. Each page first paints it
    // white, which wipes out the page before.
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    std::vector<double> draws;
    for (GList *p = window->m_pages; p; p = p->next) {
        auto t0 = std::chrono::steady_clock::now();
        cairo_t *cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        KivResource::setMusicFont(cr, window->m_zoom_level);
        cairo_set_source_rgb(cr, 0, 0, 0);
        ((KivPage *) p->data)->draw(cr, true, width);
        cairo_destroy(cr);
        // Completes any pending drawing on the surface before the clock is read, so its cost
        // counts for this page.
        cairo_surface_flush(surface);
        draws.push_back(msSince(t0));
    }
    // The image shows the last page only, as each page painted over the one before.
    if (getenv("KIVO_BENCH_PNG")) cairo_surface_write_to_png(surface, getenv("KIVO_BENCH_PNG"));
    cairo_surface_destroy(surface);
    // Cleared again before the drag motions, which work on the window as in editing and ask it to
    // repaint.
    window->m_paint_to_file = false;

    // Drag motions of a dynamic on page 10 over the page and onto the next one.
    KivPage *page = (KivPage *) g_list_nth_data(window->m_pages, (guint) (pages / 2));
    // The page index pages / 2 counts from zero, so 20 pages give index 10. The dynamic is
    // anchored at the first element of voice 0 in the top staff of that page's first system.
    KivSystem *sys = (KivSystem *) page->m_systems->data;
    KivChordOrRest *anchor = (KivChordOrRest *) sys->getStaff(0)->m_voices[0]->m_chord_or_rests->data;
    KivVolumeSign *sign = new KivVolumeSign(VOL_MF, anchor, 0.0, 1.2, true);
    const double scale = window->m_current_scale / 50.0;
    // Turns a page position into a pointer position, with zoom, then scroll, then scale. If x plus
    // the content position is 2, the zoom 10, the scroll 5 and the scale 1, the pointer is at 2 *
    // 10 - 5 = 15.
    auto pointerX = [&](double x) { return ((x + page->getContentXpos()) * zoom - window->getScrollX()) * scale; };
    // Adds a fixed 1.7 before scaling. The hit test below takes the same amount, scaled, off
    // again, while shift() is given the position with it.
    auto pointerY = [&](double y) { return (y * zoom - window->getScrollY() + 1.7) * scale; };
    std::vector<double> motions;
    const int MOTIONS = 400;
    int reanchored = 0;
    for (int i = 0; i < MOTIONS; i++) {
        // The sign's present position is read before the clock starts; the hit test then aims at
        // exactly that point.
        double startX = sign->getAbsX(), startY = sign->getAbsY();
        auto t0 = std::chrono::steady_clock::now();
        // Cleared in each round, so that the hit test can't profit from the selection of the round
        // before.
        window->m_selected_free_placeable = nullptr;
        page->trySelect(pointerX(startX), pointerY(startY) - 1.7 * scale, true);
        // x moves steadily from 1.0 to past the right edge, while y jumps through 37 heights. For
        // i = 200, x = 1 + 26.8 * 0.5 = 14.4 and, as 200 % 37 = 15, y = 3 + 29.1 * 15 / 37, about
        // 14.8.
        double x = 1.0 + (PAGE_WIDTH + 2.0) * i / MOTIONS, y = 3.0 + (PAGE_HEIGHT - 6.0) * (i % 37) / 37.0;
        sign->shift(pointerX(x), pointerY(y), zoom, scale, window->getScrollX(), window->getScrollY());
        window->repaint();
        motions.push_back(msSince(t0));
        // Counts the motions in which the search settled on an element other than the present
        // anchor. It is compared before toRel(), and both are left out of the measured time.
        if (sign->m_element != sign->m_move_element) reanchored++;
        sign->toRel();
        // A sign that ended up on another page is put back on its first anchor with its first
        // offset. Without this the next hit test, which asks only this page, would look for a sign
        // that is no longer there.
        if (sign->m_element->getPage() != page) {
            sign->detachFromElement();
            sign->attachToElement(anchor);
            sign->setXY(0.0, 1.2, true);
        }
    }

    // Save, then read back (with the reader's layout).
    gchar *path = nullptr;
    // A negative descriptor means that no file was opened; the test on it then skips saving and
    // leaves saved false. Saving isn't timed.
    int fd = g_file_open_tmp("kivo-bench-placeables-XXXXXX.kiv", &path, nullptr);
    bool saved = fd >= 0 && window->saveScore(fdopen(fd, "w"));
    // The score is read into a second window, so nothing of the first can make the load look
    // complete. The window is made before the clock starts; opening and closing the file are
    // counted.
    KivMainWindow *target = new KivMainWindow();
    auto t0 = std::chrono::steady_clock::now();
    FILE *in = fopen(path, "r");
    bool loaded = in != nullptr && target->restoreScore(in, path);
    if (in != nullptr) fclose(in);
    double loadMs = msSince(t0);
    g_unlink(path);
    g_free(path);

    printf("placeables: %d pages, %d placeables, %d of %d motions re-anchored, saved %s, loaded %s (%u pages)\n", pages,
           made, reanchored, MOTIONS, saved ? "yes" : "no", loaded ? "yes" : "no", g_list_length(target->m_pages));
    // The median keeps a single slow page or motion from shifting the result.
    printf("BENCH placeable_page_draw_ms %.3f ms\n", median(draws));
    printf("BENCH placeable_drag_motion_ms %.3f ms\n", median(motions));
    printf("BENCH placeable_load_ms %.1f ms\n", loadMs);
    delete target;
    delete window;
    // The exit status is 0 only if both the save and the load succeeded; the times are printed
    // either way.
    return saved && loaded ? 0 : 1;
}
