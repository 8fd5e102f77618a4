// Draws every page of a 100-page piano score (6 systems of two staves, 4 measures each, with
// chords, beamed eighths, triplets and rests) onto an image surface at the default zoom level,
// as a file export does, and prints the mean time per page.

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/BenchVoiceFiller.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

// fontconfig keeps its caches for the life of the process.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

const int PAGES = 100;
const int SYSTEMS_PER_PAGE = 6;
const int MEASURES_PER_SYSTEM = 4;
const double PAGE_WIDTH = 24.8, PAGE_HEIGHT = 35.1;


// One 4/4 measure: a triad, four beamed eighths, a triplet with a rest.
void fillMeasure(BenchVoiceFiller &b, int staff, int measure)
{
    int base = (staff ? 43 : 64) + (measure * 5) % 12;
    b.newMeasure();
    b.chord({base, base + 4, base + 7}, NOTE_4);
    b.chord({base + 2}, NOTE_8);
    b.chord({base + 4}, NOTE_8);
    b.chord({base + 5}, NOTE_8);
    b.chord({base + 7}, NOTE_8);
    b.chord({base + 9}, NOTE_8, 0, 3);
    b.chord({base + 3, base + 8}, NOTE_8, 0, 3);
    b.rest(NOTE_8, 3 | LAST_TUPLET_FLAG);
}

KivMainWindow *buildScore()
{
    KivMainWindow *window = new KivMainWindow();
    window->m_staff_count = 2;
    window->m_staff_contexts[0].m_flags = BRACE_START | CON_BAR_START;
    window->m_staff_contexts[1].m_flags = BRACE_END | CON_BAR_END;
    window->m_staff_contexts[0].m_key_signature_number = window->m_staff_contexts[1].m_key_signature_number = -2;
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
                staff->m_keysig = -2;
                sys->do_append_staff(staff);
                BenchVoiceFiller b;
                b.voice = staff->m_voices[0];
                b.clef = staff->m_clef_type;
                b.key = staff->m_keysig;
                for (int m = 0; m < MEASURES_PER_SYSTEM; m++) fillMeasure(b, n, measure + m);
                b.voice->m_chord_or_rests = g_list_reverse(b.voice->m_chord_or_rests);
            }
            measure += MEASURES_PER_SYSTEM;
        }
    }
    return window;
}

// Times and measures, pitches, the start clef, key and x of every system, then the placing
// of each system's measures (with beams, extents and ties) and of the page's systems.
void layoutScore(KivMainWindow *window)
{
    int state[3 * 2] = {TREBLE_CLEF, 0, -2, BASS_CLEF, 0, -2};
    int number = 1;
    for (GList *p = window->m_pages; p; p = p->next) {
        KivPage *page = (KivPage *) p->data;
        for (GList *s = page->m_systems; s; s = s->next) {
            KivSystem *sys = (KivSystem *) s->data;
            sys->timeMeasures(number);
            sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
            number += sys->m_measure_count;
        }
        page->computePitches();
        page->computeSystemIndent(state, p == window->m_pages);
        for (GList *s = page->m_systems; s; s = s->next) {
            KivSystem *sys = (KivSystem *) s->data;
            sys->placeMeasures(sys->isFirstSystemOfScore());
        }
        page->placeSystems(0.0);
    }
}

} // namespace

int main()
{
    if (!getenv("KIVO_FONT_DIR")) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivResource::initFonts(KivResource::getFontPath().c_str());

    KivMainWindow *window = buildScore();
    window->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
    window->m_current_zoom = KivResource::getZoomLevel(window->m_zoom_level);
    window->m_paint_to_file = true;
    layoutScore(window);

    const double zoom = window->m_current_zoom;
    const int width = (int) ((PAGE_WIDTH + 0.4) * zoom) + 1;
    const int height = (int) ((PAGE_HEIGHT + 0.4) * zoom) + 1;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);

    int pages = 0;
    double total = 0.0;
    for (GList *p = window->m_pages; p; p = p->next, pages++) {
        auto start = std::chrono::steady_clock::now();
        cairo_t *cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        KivResource::setMusicFont(cr, window->m_zoom_level);
        cairo_set_source_rgb(cr, 0, 0, 0);
        ((KivPage *) p->data)->draw(cr, true, width);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    if (getenv("KIVO_BENCH_PNG")) cairo_surface_write_to_png(surface, getenv("KIVO_BENCH_PNG"));
    cairo_surface_destroy(surface);

    printf("draw: %d pages of %d x %d pixels\n", pages, width, height);
    printf("BENCH draw_page_ms %.3f ms\n", pages ? total / pages : 0.0);
    delete window;
    return pages == PAGES ? 0 : 1;
}
