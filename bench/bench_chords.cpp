// Chord diagrams and chord names: looks every row of the chord table up by its code, and draws a
// page of a guitar part holding 64 chord diagrams (grid and name) and 64 chord names. Prints both
// times; the lookups are timed all together, the page draw as the median of several draws.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchTiming.h"
#include "bench/BenchVoiceFiller.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivChordName.h"
#include "placeables/KivChordPainter.h"
#include "placeables/KivFreeChord.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

// fontconfig keeps its caches for the life of the process.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

// 8 systems of 4 measures with 4 chords each give 128 elements, exactly enough for the 64 diagrams
// and 64 names.
const int SYSTEMS = 8;
const int MEASURES_PER_SYSTEM = 4;
const int CHORDS = 64, NAMES = 64;
const double PAGE_WIDTH = 24.8, PAGE_HEIGHT = 35.1;

void fillMeasure(BenchVoiceFiller &b, int measure)
{
    // 5 and 12 share no factor, so the base takes all 12 values from 52 to 63 before repeating;
    // measure 3 gives 52 + 15 % 12 = 55.
    int base = 52 + (measure * 5) % 12;
    b.newMeasure();
    b.chord({base, base + 4, base + 7}, NOTE_4);
    b.chord({base + 4}, NOTE_4);
    b.chord({base, base + 7}, NOTE_4);
    b.chord({base + 4}, NOTE_4);
}

KivMainWindow *buildScore()
{
    KivMainWindow *window = new KivMainWindow();
    window->m_staff_count = 1;
    KivPage *page = new KivPage(window, PAGE_WIDTH, PAGE_HEIGHT, 0, 1, false);
    window->m_pages = g_list_append(window->m_pages, page);
    for (int s = 0; s < SYSTEMS; s++) {
        KivSystem *sys = new KivSystem(page, 0.0, PAGE_WIDTH - KivPage::SYSTEM_MARGIN, s, 1, false);
        page->m_systems = g_list_append(page->m_systems, sys);
        KivStaff *staff = new KivStaff(sys, 0.0, sys->m_system_width, 0, true);
        staff->m_clef_type = TREBLE_CLEF;
        sys->do_append_staff(staff);
        BenchVoiceFiller b;
        b.voice = staff->m_voices[0];
        b.clef = staff->m_clef_type;
        for (int m = 0; m < MEASURES_PER_SYSTEM; m++) fillMeasure(b, s * MEASURES_PER_SYSTEM + m);
        // The filler prepends, so the voice is turned round once when full; timing and addChords
        // below both walk it from the start.
        b.voice->m_chord_or_rests = g_list_reverse(b.voice->m_chord_or_rests);
        // One whole rest a measure gives the other voices the same length as the four quarters of
        // the first.
        for (int other = 1; other < VOICE_COUNT; other++)
            for (int m = 0; m < MEASURES_PER_SYSTEM; m++)
                if (staff->m_voices[other]) staff->m_voices[other]->appendWholeRest(nullptr);
    }
    // Each system starts at 1 plus the measures of the systems before it, so the count is added
    // only after the system has been timed.
    int number = 1;
    for (GList *s = page->m_systems; s; s = s->next) {
        KivSystem *sys = (KivSystem *) s->data;
        sys->timeMeasures(number);
        sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
        number += sys->m_measure_count;
    }
    return window;
}

// A diagram on every second element, a chord name on the others.
void addChords(KivMainWindow *window)
{
    // Gathers the first voice of all systems into one list, so the alternation by index runs on
    // across system borders.
    std::vector<KivChordOrRest *> elements;
    for (GList *s = ((KivPage *) window->m_pages->data)->m_systems; s; s = s->next)
        for (GList *e = ((KivSystem *) s->data)->getStaff(0)->m_voices[0]->m_chord_or_rests; e; e = e->next)
            elements.push_back((KivChordOrRest *) e->data);
    int count = KivChordPainter::getChordCount(), chords = 0, names = 0;
    static const char *const roots[] = {"C", "D", "E", "F\\#", "G", "A", "B\\b"};
    static const char *const ups[] = {"7", "maj7", "", "9", "6"};
    // Even indexes take diagrams and odd ones names. Should the diagrams run out first, even
    // indexes take names as well.
    for (size_t i = 0; i < elements.size() && (chords < CHORDS || names < NAMES); i++) {
        if (i % 2 == 0 && chords < CHORDS) {
            // Steps through the table 37 rows at a time (0, 37, 74 and so on), wrapping at its
            // end, so the page mixes distant rows.
            const KivChordDiagram *d = &chord_table[(chords * 37) % count];
            int word = CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT | ((chords % 12) & CHORD_ROOT_MASK);
            new KivFreeChord(d, 0, word, window, elements[i], -0.4, -2.4, true);
            chords++;
        } else if (names < NAMES) {
            // The list lengths 7 and 5 share no factor, so 35 names pass before a root and suffix
            // pair returns. Name 8 is D with 9 and no b5, since 8 % 3 is 2.
            new KivChordName(nullptr, roots[names % 7], ups[names % 5], names % 3 == 0 ? "b5" : "", 0.5, elements[i],
                             -0.4, -1.6, true);
            names++;
        }
    }
}

} // namespace

int main()
{
    // An existing setting wins; the default has to be in place before the font path is asked for
    // on the next line.
    if (!getenv("KIVO_FONT_DIR")) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivResource::initFonts(KivResource::getFontPath().c_str());

    // Every row by its code; the first pass builds the index, as the first file read does.
    int rows = KivChordPainter::getChordCount();
    // One entry per pass, in microseconds. The median of the five keeps the slower index-building
    // pass out of the reported figure, while that pass is still printed on its own.
    std::vector<double> lookups;
    int found = 0;
    for (int pass = 0; pass < 5; pass++) {
        auto t0 = std::chrono::steady_clock::now();
        // Compares addresses, so a row counts only if its code leads back to that very row and not
        // to another with the same code. A full match is five times the row count.
        for (int i = 0; i < rows; i++)
            if (KivChordPainter::findChordByCode(chord_table[i].m_code) == &chord_table[i]) found++;
        lookups.push_back(msSince(t0) * 1000.0);
    }

    KivMainWindow *window = buildScore();
    // The zoom is fixed before the layout, the text scaling and the surface size, which must all
    // agree with it.
    window->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
    window->m_current_zoom = KivResource::getZoomLevel(window->m_zoom_level);
    addChords(window);
    window->computeSystemIndent();
    window->setSystemsUnpositioned();
    // The layout takes a command list for its changes, which then goes into the window's history.
    KivCommandList *first = new KivCommandList(window);
    window->reposit(first, nullptr, nullptr, false);
    window->m_command_history->addCommandList(first);
    window->zoomTexts();

    const double zoom = window->m_current_zoom;
    // The cast cuts off the fraction and the added 1 makes up for it: a zoom of 11 gives 277.2, so
    // 278 pixels wide, and 390.5, so 391 high.
    const int width = (int) ((PAGE_WIDTH + 0.4) * zoom) + 1, height = (int) ((PAGE_HEIGHT + 0.4) * zoom) + 1;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Only the first page is drawn, whatever the layout did; the page count printed at the end
    // shows whether systems moved on to further pages.
    KivPage *page = (KivPage *) window->m_pages->data;
    window->m_paint_to_file = true;
    std::vector<double> draws;
    for (int i = 0; i < 15; i++) {
        auto t0 = std::chrono::steady_clock::now();
        // A new context for each draw keeps font and colour settings from carrying over. Its
        // creation and the white fill are part of the measured time.
        cairo_t *cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        KivResource::setMusicFont(cr, window->m_zoom_level);
        cairo_set_source_rgb(cr, 0, 0, 0);
        page->draw(cr, true, width);
        cairo_destroy(cr);
        // Completes pending drawing on the surface before the clock is read.
        cairo_surface_flush(surface);
        draws.push_back(msSince(t0));
    }
    window->m_paint_to_file = false;
    // Written after the timed loop, so the file output isn't measured; the image shows the last
    // draw.
    if (getenv("KIVO_BENCH_PNG")) cairo_surface_write_to_png(surface, getenv("KIVO_BENCH_PNG"));
    cairo_surface_destroy(surface);

    printf("chords: %d rows, %d found in 5 passes (first pass %.1f us), %u pages\n", rows, found, lookups[0],
           g_list_length(window->m_pages));
    printf("BENCH chord_lookup_all_us %.1f us\n", median(lookups));
    printf("BENCH chord_page_draw_ms %.3f ms\n", median(draws));
    delete window;
    return 0;
}
