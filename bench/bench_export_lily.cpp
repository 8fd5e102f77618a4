// Exports a score of 100 pages (5 systems of two staves, 4 measures of chords, rests and
// triplets each: 20,000 notes) as LilyPond source. Prints the mean time of one export.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <glib.h>
#include <unistd.h>

#include "bench/BenchVoiceFiller.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

// Builds a score in memory by nesting pages, systems, staffs and measures, then hands it to the
// window's LilyPond export RUNS times. buildScore() links each page, system and staff into its
// parent before filling it, and uses measure() for the music of one staff. Timing and measure
// assignment run per system once both staffs are full, and pitches are computed per page after
// that. main() times opening, writing and closing the file together, overwriting the same
// temporary file in each run.
const int PAGES = 100;
const int SYSTEMS_PER_PAGE = 5;
const int STAFFS = 2;
const int MEASURES_PER_SYSTEM = 4;
const int RUNS = 5;
const double PAGE_WIDTH = 24.8, PAGE_HEIGHT = 35.1;

// Five notes: a triad, a rest, two triplet eighths and a triplet rest, a rest.
void measure(BenchVoiceFiller &b, int staff, int number)
{
    // The root moves by 5 semitones per measure modulo 12, so it takes 12 different values before
    // repeating. Measure 1 gives 60 + 5 = 65 on staff 0 and 43 + 6 = 49 on staff 1.
    int base = (staff % 2 ? 43 : 60) + (number * 5 + staff) % 12;
    b.newMeasure();
    b.chord({base, base + 4, base + 7}, NOTE_4);
    b.rest(NOTE_4);
    b.chord({base + 2}, NOTE_8, 0, 3);
    b.chord({base + 3}, NOTE_8, 0, 3);
    // The flag marks this rest as the end of the triplet. Three eighths in the time of two fill
    // one quarter, so the measure adds up to four quarters.
    b.rest(NOTE_8, 3 | LAST_TUPLET_FLAG);
    b.rest(NOTE_4);
}

KivMainWindow *buildScore(long long *notes)
{
    KivMainWindow *window = new KivMainWindow();
    window->m_staff_count = STAFFS;
    int number = 1;
    for (int p = 0; p < PAGES; p++) {
        KivPage *page = new KivPage(window, PAGE_WIDTH, PAGE_HEIGHT, p, 1, false);
        window->m_pages = g_list_append(window->m_pages, page);
        for (int s = 0; s < SYSTEMS_PER_PAGE; s++) {
            KivSystem *sys = new KivSystem(page, KivPage::FIRST_SYSTEM_Y + s * 5.0,
                                           PAGE_WIDTH - KivPage::SYSTEM_MARGIN, s, 1, false);
            page->m_systems = g_list_append(page->m_systems, sys);
            for (int n = 0; n < STAFFS; n++) {
                KivStaff *staff = new KivStaff(sys, n * 1.76, sys->m_system_width, n, true);
                sys->do_append_staff(staff);
                BenchVoiceFiller b;
                b.voice = staff->m_voices[0];
                // The filler, the staff and the window's context for this staff must agree on the
                // clef. The odd/even choice matches the one measure() uses for its base pitch.
                b.clef = n % 2 ? BASS_CLEF : TREBLE_CLEF;
                staff->m_clef_type = b.clef;
                window->m_staff_contexts[n].m_clef_number = b.clef;
                // Both staffs start from the same number, because it advances only after the whole
                // system is timed.
                for (int m = 0; m < MEASURES_PER_SYSTEM; m++) measure(b, n, number + m);
                // Reversed once, after the last measure: doing it inside the loop would scramble
                // the measures already there. The list gets a new head, which has to be stored
                // back.
                b.voice->m_chord_or_rests = g_list_reverse(b.voice->m_chord_or_rests);
                for (GList *l = b.voice->m_chord_or_rests; l; l = l->next)
                    *notes += g_list_length(((KivChordOrRest *) l->data)->m_notes);
            }
            sys->timeMeasures(number);
            sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
            number += sys->m_measure_count;
        }
        page->computePitches();
    }
    return window;
}

}   // namespace

int main()
{
    // Must start at zero, since buildScore() only adds to it.
    long long notes = 0;
    KivMainWindow *window = buildScore(&notes);
    // One byte per staff. A vector of bool could not supply the plain arrays the export takes.
    std::vector<unsigned char> selected(STAFFS, 1), keepBeams(STAFFS, 0);
    gchar *dir = g_dir_make_tmp("kivo-bench-lily-XXXXXX", nullptr);
    const std::string path = std::string(dir) + "/score.ly";

    double total = 0.0;
    long size = 0;
    for (int run = 0; run < RUNS; run++) {
        auto t0 = std::chrono::steady_clock::now();
        FILE *out = fopen(path.c_str(), "w");
        if (out == nullptr) return 1;
        window->exportLilyPond(out, false, selected.data(), keepBeams.data());
        // Read before fclose(), while the stream still exists; the position includes bytes that
        // are still buffered.
        size = ftell(out);
        fclose(out);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    printf("notes %lld, pages %d, file %ld bytes\n", notes, PAGES, size);
    printf("BENCH lily_export_100p_ms %.1f ms\n", total / RUNS);

    // The file goes first because rmdir() removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
    g_free(dir);
    delete window;
    return 0;
}
