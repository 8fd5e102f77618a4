// Writes a generated 100-page piano score of 20,000 notes (5 systems of two staves a page,
// 4 measures a system, 5 notes a measure with an eighth triplet) as PDF, as the export does,
// and prints the mean time per page.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/BenchGeneratedScore.h"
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

}   // namespace

int main()
{
    if (!getenv("KIVO_FONT_DIR")) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivResource::initFonts(KivResource::getFontPath().c_str());

    KivMainWindow *window =
        BenchGeneratedScore::buildPianoScore(PAGES, SYSTEMS_PER_PAGE, MEASURES_PER_SYSTEM, 0, fillMeasure);
    window->m_paper = KivResource::getPaperInfo("A4");
    const int notes = PAGES * SYSTEMS_PER_PAGE * 2 * MEASURES_PER_SYSTEM * 5;
    window->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
    window->m_current_zoom = KivResource::getZoomLevel(window->m_zoom_level);
    BenchGeneratedScore::layoutPianoScore(window, 0);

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
