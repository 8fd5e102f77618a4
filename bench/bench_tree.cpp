// Builds a large score in memory (8 staves x 600 measures of chords, rests
// and triplets) and walks it the way a layout does: MIDI times, measure
// assignment and the pitch of every note. Prints the time and peak memory.

#include <chrono>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

#include "bench/BenchTiming.h"
#include "bench/BenchVoiceFiller.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

const int STAFFS = 8;
const int MEASURES = 600;
const int MEASURES_PER_SYSTEM = 12;
// With 600 measures at 12 to a system there are 50 systems, which at 5 to a page fill 10 pages.
const int SYSTEMS_PER_PAGE = 5;
const double PAGE_WIDTH = 24.8, PAGE_HEIGHT = 35.1;


// Builds the score and adds up in pitchSum what the filler reports for its notes. This sum is the
// expected value for the pitches that walkScore later reads from the score. The caller owns the
// window returned.
KivMainWindow *buildScore(long long *pitchSum)
{
    KivMainWindow *window = new KivMainWindow();
    window->m_staff_count = STAFFS;
    KivPage *page = nullptr;
    // Rounds up, so that a remainder still gets a system: 600 gives 611 / 12 = 50, and 601 would
    // give 51.
    int systems = (MEASURES + MEASURES_PER_SYSTEM - 1) / MEASURES_PER_SYSTEM;
    for (int s = 0; s < systems; s++) {
        // A new page starts at systems 0, 5, 10 and so on; the first pass always makes one, so
        // page is set before it is used.
        if (s % SYSTEMS_PER_PAGE == 0) {
            page = new KivPage(window, PAGE_WIDTH, PAGE_HEIGHT, s / SYSTEMS_PER_PAGE, 1, false);
            window->m_pages = g_list_append(window->m_pages, page);
        }
        KivSystem *sys = new KivSystem(page, 0.0, PAGE_WIDTH - KivPage::SYSTEM_MARGIN,
                                       page->getSystemCount(), 1, false);
        page->m_systems = g_list_append(page->m_systems, sys);
        for (int n = 0; n < STAFFS; n++) {
            KivStaff *staff = new KivStaff(sys, n * 1.76, sys->m_system_width, n, true);
            staff->m_clef_type = n % 2 ? BASS_CLEF : TREBLE_CLEF;
            // Staves 0 to 7 get the values -2, -1, 0, 1, 2, -2, -1, 0, so the pitches are computed
            // under differing key signatures.
            staff->m_keysig = (n % 5) - 2;
            sys->do_append_staff(staff);
            BenchVoiceFiller b;
            b.voice = staff->m_voices[0];
            b.clef = staff->m_clef_type;
            b.key = staff->m_keysig;
            int first = s * MEASURES_PER_SYSTEM;
            // The second bound cuts the last system short when the measures don't divide evenly;
            // with 600 and 12 it never takes effect.
            for (int m = first; m < first + MEASURES_PER_SYSTEM && m < MEASURES; m++) b.mixedMeasure(n, m);
            // The voice is turned round once, after its last measure is in and before walkScore
            // reads it.
            b.voice->m_chord_or_rests = g_list_reverse(b.voice->m_chord_or_rests);
            *pitchSum += b.pitchSum;
        }
    }
    return window;
}

// Times, measures and pitches, system by system; returns a checksum of the pitches.
long long walkScore(KivMainWindow *window, int *measureCount, long long *noteCount)
{
    long long sum = 0;
    // Starts at 1 and grows by the measures of the system just done (1, 13, 25 with 12 to a
    // system), so at the end it is one more than the total.
    int number = 1;
    for (GList *p = window->m_pages; p; p = p->next) {
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) {
            KivSystem *sys = (KivSystem *)s->data;
            // The number of the system's first measure goes in here, and m_measure_count is read
            // only after the timing and assignment are done.
            sys->timeMeasures(number);
            sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
            number += sys->m_measure_count;
            for (GList *t = sys->m_staffs; t; t = t->next) {
                KivStaff *staff = (KivStaff *)t->data;
                // Every note of the four voices, under the measure's accidentals.
                staff->computePitches();
                // Only the first voice is summed, because buildScore fills no other.
                for (GList *e = staff->m_voices[0]->m_chord_or_rests; e; e = e->next) {
                    KivChordOrRest *element = (KivChordOrRest *)e->data;
                    for (GList *n = element->m_notes; n; n = n->next) {
                        sum += ((KivNote *)n->data)->m_pitch;
                        (*noteCount)++;
                    }
                }
            }
        }
    }
    *measureCount = number - 1;
    return sum;
}

} // namespace

int main()
{
    // The time covers both building and walking the score; printing and freeing come after the
    // clock is stopped.
    auto start = std::chrono::steady_clock::now();
    long long wanted = 0;
    KivMainWindow *window = buildScore(&wanted);
    int measures = 0;
    long long notes = 0;
    long long checksum = walkScore(window, &measures, &notes);
    auto end = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(end - start).count();

    printf("tree: %d staves, %d measures, %lld notes, pitch sum %lld\n", STAFFS, measures, notes, checksum);
    printf("BENCH tree_build_ms %.1f ms\n", ms);
    printf("BENCH tree_peak_mb %.1f MB\n", peakMegabytes());
    delete window;
    if (checksum != wanted) printf("pitch sum %lld, expected %lld\n", checksum, wanted);
    // The exit code also checks the work: it is 1 when the walk counted other than 600 measures or
    // its pitches don't add up to the filler's sum.
    return measures == MEASURES && checksum == wanted ? 0 : 1;
}
