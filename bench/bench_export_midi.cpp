// Exports a generated 100-page score of 20,000 notes as a Standard MIDI File, with the
// preparation of the time line. Prints the best of five exports.

#include <algorithm>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "bench/BenchMidiScore.h"
#include "resources/KivResource.h"

int main()
{
    int measures = 20000 / (BenchMidiScore::STAFFS * BenchMidiScore::NOTES_PER_MEASURE);
    KivMainWindow *window = BenchMidiScore::build(measures, 100);
    gchar *dir = g_dir_make_tmp("kivo-bench-midi-XXXXXX", nullptr);
    const std::string path = std::string(dir) + "/score.mid";
    double best = 1e9;
    bool written = true;
    long size = 0;
    for (int run = 0; run < 5; run++) {
        auto t0 = std::chrono::steady_clock::now();
        FILE *out = fopen(path.c_str(), "w");
        written = out != nullptr && window->writeMidiFile(out, path.c_str()) && written;
        best = std::min(best, BenchMidiScore::msSince(t0));
    }
    if (FILE *f = fopen(path.c_str(), "r")) {
        fseek(f, 0, SEEK_END);
        size = ftell(f);
        fclose(f);
    }
    printf("pages %u, file %ld bytes, written %s\n", g_list_length(window->m_pages), size, written ? "yes" : "no");
    printf("BENCH midi_export_20k_ms %.1f ms\n", best);
    unlink(path.c_str());
    rmdir(dir);
    g_free(dir);
    KivResource::freeMidiEventList();
    delete window;
    return written ? 0 : 1;
}
