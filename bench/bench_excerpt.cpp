// Excerpt of 2 of the 8 staves of a generated 100-page score: the copy and its layouts.
// Needs a display (the excerpt opens a window). Prints "BENCH excerpt_100p_ms <value> ms".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtk/gtk.h>

#include "bench/BenchGeneratedScore.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"

int main(int argc, char **argv)
{
    if (getenv("KIVO_FONT_DIR") == nullptr) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "bench_excerpt: no display\n");
        return 2;
    }
    KivResource::m_sequencer_wanted = false;
    KivResource::initialize();
    KivMainWindow *source = BenchGeneratedScore::buildWindowScore(8, 100);
    fprintf(stderr, "bench_excerpt: %u pages\n", g_list_length(source->m_pages));
    std::vector<unsigned char> selection(MAX_STAFFS, 0);
    selection[1] = selection[6] = 1;
    std::vector<double> times;
    for (int run = 0; run < 3; run++) {
        auto t0 = std::chrono::steady_clock::now();
        KivMainWindow *excerpt = source->createExcerpt(selection.data());
        times.push_back(BenchGeneratedScore::msSince(t0));
        delete excerpt;
    }
    std::sort(times.begin(), times.end());
    printf("BENCH excerpt_100p_ms %.1f ms\n", times[times.size() / 2]);
    delete source;
    return 0;
}
