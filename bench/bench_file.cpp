// Saves a score of about 100 pages (4 staves, built as 4 measures a system of chords, rests,
// triplets and staff elements), laid out by the window, and reads it back into a fresh window
// with the layouts the window runs after reading. Prints the save and the read-plus-layout times.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <glib.h>
#include <unistd.h>

#include "bench/BenchGeneratedScore.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// Built pages; the window's layout spreads their music over about 100 pages.
const int PAGES = 35;
const int STAFFS = 4;
const int SYSTEMS_PER_PAGE = 6;
const int MEASURES_PER_SYSTEM = 4;
using BenchGeneratedScore::PAGE_WIDTH;
using BenchGeneratedScore::PAGE_HEIGHT;
using BenchGeneratedScore::msSince;

KivMainWindow *buildScore()
{
    KivMainWindow *window = new KivMainWindow();
    window->m_staff_count = STAFFS;
    int measure = 0;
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
                if (s == 2) {
                    staff->m_staff_elements = g_list_append(
                        staff->m_staff_elements,
                        new KivChordOrRest(staff->m_voices[0], TYPE_KEYSIG, (uint32_t) (n % 3), 0, NOTE_2));
                }
                BenchVoiceFiller b;
                b.voice = staff->m_voices[0];
                b.clef = n % 2 ? BASS_CLEF : TREBLE_CLEF;
                for (int m = 0; m < MEASURES_PER_SYSTEM; m++) b.mixedMeasure(n, measure + m);
                b.voice->m_chord_or_rests = g_list_reverse(b.voice->m_chord_or_rests);
            }
            measure += MEASURES_PER_SYSTEM;
        }
    }
    return window;
}

}   // namespace

int main()
{
    KivMainWindow *source = buildScore();
    BenchGeneratedScore::timeSystems(source);
    // Laid out as the window lays out a score it saves: measures and systems may move.
    source->computeSystemIndent();
    source->setSystemsUnpositioned();
    KivCommandList *sourceLayout = new KivCommandList(source);
    source->reposit(sourceLayout, nullptr, nullptr, false);
    source->m_command_history->addCommandList(sourceLayout);

    gchar *dir = g_dir_make_tmp("kivo-bench-file-XXXXXX", nullptr);
    const std::string path = std::string(dir) + "/score.kiv";

    auto t0 = std::chrono::steady_clock::now();
    FILE *out = fopen(path.c_str(), "w");
    const bool saved = out != nullptr && source->saveScore(out);
    const double saveMs = msSince(t0);

    KivMainWindow *target = new KivMainWindow();
    t0 = std::chrono::steady_clock::now();
    FILE *in = fopen(path.c_str(), "r");
    const bool loaded = in != nullptr && target->restoreScore(in, path.c_str());
    if (in != nullptr) fclose(in);
    const double loadMs = msSince(t0);

    long size = 0;
    if (FILE *f = fopen(path.c_str(), "r")) {
        fseek(f, 0, SEEK_END);
        size = ftell(f);
        fclose(f);
    }
    printf("pages %u (read back %u), file %ld bytes, saved %s, loaded %s\n", g_list_length(source->m_pages),
           g_list_length(target->m_pages), size, saved ? "yes" : "no", loaded ? "yes" : "no");
    printf("BENCH save_100p_ms %.1f ms\n", saveMs);
    printf("BENCH load_100p_ms %.1f ms\n", loadMs);

    remove(path.c_str());
    rmdir(dir);
    g_free(dir);
    delete target;
    // The source and its layout step are left to the process end: executed steps own systems.
    return saved && loaded ? 0 : 1;
}
