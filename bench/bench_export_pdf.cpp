// Writes a generated 100-page piano score of 20,000 notes (5 systems of two staves a page,
// 4 measures a system, 5 notes a measure with an eighth triplet) as PDF, as the export does,
// and prints the mean time per page.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/BenchVoiceFiller.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

// fontconfig keeps its caches for the life of the process.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

const int PAGES = 100;
const int SYSTEMS_PER_PAGE = 5;
const int MEASURES_PER_SYSTEM = 4;
const double PAGE_WIDTH = 24.8, PAGE_HEIGHT = 35.1;

// One 4/4 measure of five notes: a quarter, an eighth triplet, a rest and a quarter.
void fillMeasure(BenchVoiceFiller &b, int staff, int measure)
{
    int base = (staff ? 43 : 64) + (measure * 5) % 12;
    b.newMeasure();
    b.chord({base}, NOTE_4);
    b.chord({base + 2}, NOTE_8, 0, 3);
    b.chord({base + 4}, NOTE_8, 0, 3);
    b.chord({base + 5}, NOTE_8, 0, 3 | LAST_TUPLET_FLAG);
    b.rest(NOTE_4);
    b.chord({base + 7}, NOTE_4);
}

KivMainWindow *buildScore(int *notes)
{
    KivMainWindow *window = new KivMainWindow();
    window->m_paper = KivResource::getPaperInfo("A4");
    window->m_staff_count = 2;
    window->m_staff_contexts[0].m_flags = BRACE_START | CON_BAR_START;
    window->m_staff_contexts[1].m_flags = BRACE_END | CON_BAR_END;
    window->m_staff_contexts[1].m_clef_number = BASS_CLEF;
    int measure = 0;
    *notes = 0;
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
                *notes += 5 * MEASURES_PER_SYSTEM;
            }
            measure += MEASURES_PER_SYSTEM;
        }
    }
    return window;
}

void layoutScore(KivMainWindow *window)
{
    int state[3 * 2] = {TREBLE_CLEF, 0, 0, BASS_CLEF, 0, 0};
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

}   // namespace

int main()
{
    if (!getenv("KIVO_FONT_DIR")) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivResource::initFonts(KivResource::getFontPath().c_str());

    int notes = 0;
    KivMainWindow *window = buildScore(&notes);
    window->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
    window->m_current_zoom = KivResource::getZoomLevel(window->m_zoom_level);
    layoutScore(window);

    char path[] = "/tmp/kivo-bench-XXXXXX";
    int fd = mkstemp(path);
    FILE *file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (file == nullptr) return 1;
    auto start = std::chrono::steady_clock::now();
    bool written = window->renderToStream(file, KivMainWindow::OUTPUT_PDF);
    written = fclose(file) == 0 && written;
    const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    struct stat info;
    const long long size = stat(path, &info) == 0 ? (long long) info.st_size : 0;
    if (getenv("KIVO_BENCH_PDF")) rename(path, getenv("KIVO_BENCH_PDF"));
    else unlink(path);

    printf("export_pdf: %d pages, %d notes, %lld bytes\n", PAGES, notes, size);
    printf("BENCH pdf_page_ms %.3f ms\n", total / PAGES);
    delete window;
    return written ? 0 : 1;
}
