// Draws every page of a 100-page piano score (6 systems of two staves, 4 measures each, with
// chords, beamed eighths, triplets and rests) onto an image surface at the default zoom level,
// as a file export does, and prints the mean time per page.

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/BenchGeneratedScore.h"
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
const int KEY = -2;
using BenchGeneratedScore::PAGE_WIDTH;
using BenchGeneratedScore::PAGE_HEIGHT;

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

} // namespace

int main()
{
    if (!getenv("KIVO_FONT_DIR")) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivResource::initFonts(KivResource::getFontPath().c_str());

    KivMainWindow *window =
        BenchGeneratedScore::buildPianoScore(PAGES, SYSTEMS_PER_PAGE, MEASURES_PER_SYSTEM, KEY, fillMeasure);
    window->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
    window->m_current_zoom = KivResource::getZoomLevel(window->m_zoom_level);
    window->m_paint_to_file = true;
    BenchGeneratedScore::layoutPianoScore(window, KEY);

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
