/*
 * Builds the score in three passes: systems are created in order and filled on the page their
 * index maps to, repeat marks are added as window records, and a final walk numbers and times the
 * measures. That walk comes last because it needs each voice's elements in playing order, which
 * holds only after the reversal. The returned window is allocated here and belongs to the caller.
 */
#ifndef BENCH_MIDI_SCORE_H
#define BENCH_MIDI_SCORE_H

// Builds a benchmark score for replay and MIDI export: four staves of mixed 4/4 measures
// (eight notes a staff and measure, with triplets), five measures a system spread over the
// given pages, a fermata every 16 measures and a repeated section every 50 measures.

#include <chrono>

#include <glib.h>

#include "bench/BenchVoiceFiller.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

struct BenchMidiScore {
    static constexpr int STAFFS = 4;
    static constexpr int MEASURES_PER_SYSTEM = 5;
    // Counts note heads and leaves rests out: 3 in the triad, 1 and 2 in the triplet, then the
    // dotted eighth and the sixteenth.
    static constexpr int NOTES_PER_MEASURE = 8;

    // measures: about notes / (STAFFS x NOTES_PER_MEASURE).
    static KivMainWindow *build(int measures, int pages)
    {
        KivMainWindow *window = new KivMainWindow();
        window->m_staff_count = STAFFS;
        // Rounds up so that a partial system still counts: 12 measures give (12 + 4) / 5 = 3
        // systems.
        int systems = (measures + MEASURES_PER_SYSTEM - 1) / MEASURES_PER_SYSTEM;
        KivPage *page = nullptr;
        int pageIndex = -1;
        int measure = 0;
        for (int s = 0; s < systems; s++) {
            // Spreads systems evenly: 10 systems on 4 pages give 3, 2, 3 and 2. With more pages
            // than systems, indexes are skipped and no empty page is made. The product is widened
            // so it can't overflow an int.
            int wanted = (int) ((long long) s * pages / systems);
            if (wanted != pageIndex) {
                pageIndex = wanted;
                page = new KivPage(window, 24.8, 35.1, pageIndex, 1, false);
                window->m_pages = g_list_append(window->m_pages, page);
            }
            int index = page->getSystemCount();
            KivSystem *sys = new KivSystem(page, KivPage::FIRST_SYSTEM_Y + index * 5.0,
                                           24.8 - KivPage::SYSTEM_MARGIN, index, 1, false);
            page->m_systems = g_list_append(page->m_systems, sys);
            int count = measures - measure < MEASURES_PER_SYSTEM ? measures - measure : MEASURES_PER_SYSTEM;
            for (int n = 0; n < STAFFS; n++) {
                KivStaff *staff = new KivStaff(sys, n * 1.76, sys->m_system_width, n, true);
                sys->do_append_staff(staff);
                BenchVoiceFiller b;
                b.voice = staff->m_voices[0];
                b.clef = n % 2 ? BASS_CLEF : TREBLE_CLEF;
                for (int m = 0; m < count; m++) {
                    b.mixedMeasure(n, measure + m);
                    // Elements are prepended, so the list head is the sixteenth that just ended
                    // the measure. This works only before the reversal below.
                    if (n == 0 && (measure + m) % 16 == 15)
                        ((KivChordOrRest *) b.voice->m_chord_or_rests->data)->m_status |= STAT_FERMATA;
                }
                b.voice->m_chord_or_rests = g_list_reverse(b.voice->m_chord_or_rests);
            }
            measure += count;
        }
        // Measure numbers start at 1 here: the first section runs from 3 to 11, the next from 53
        // to 61. Scores under 11 measures get none.
        for (int m = 1; m + 10 <= measures; m += 50) {
            addSpecial(window, m + 2, REPEAT_OPEN);
            addSpecial(window, m + 10, REPEAT_CLOSE);
        }
        int number = 1;
        for (GList *p = window->m_pages; p; p = p->next) {
            for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next) {
                KivSystem *sys = (KivSystem *) s->data;
                sys->timeMeasures(number);
                sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
                number += sys->m_measure_count;
            }
        }
        return window;
    }

    static void addSpecial(KivMainWindow *window, int measure, int type)
    {
        SpecialMeasure *record = new SpecialMeasure();
        record->m_measure_number = measure;
        record->m_type = type;
        window->m_special_measures = g_list_append(window->m_special_measures, record);
    }

    static double msSince(std::chrono::steady_clock::time_point t0)
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
};

#endif
