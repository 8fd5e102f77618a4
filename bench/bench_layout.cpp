// Lays out a score of about 100 pages from scratch (every system unplaced, all systems on the
// first page), then widens the first measure and lays out again from the first system, the
// worst case for measures pushed onward through every later system. Both layouts record their
// moves into a command list, as an edit does. Prints the two times.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchTiming.h"
#include "commands/KivChangeMeasureSpreadCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivRemovePageCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

const int STAFFS = 2;
const double PAGE_WIDTH = 24.8, PAGE_HEIGHT = 35.1;

struct Builder {
    KivVoice *voice = nullptr;
    int clef = TREBLE_CLEF;

    void chord(int pitch, unsigned int length)
    {
        int direction = 0;
        int line = KivNote::pitchToLine(pitch, clef, 0, 0, &direction, 0);
        KivChordOrRest *c = new KivChordOrRest(voice, TYPE_CHORD, false, line, 0, length, NORMAL_NOTE, 0, 0);
        voice->m_chord_or_rests = g_list_prepend(voice->m_chord_or_rests, c);
    }
    void rest(unsigned int length)
    {
        KivChordOrRest *r = new KivChordOrRest(voice, TYPE_REST, false, 3, 0, length, NORMAL_NOTE, 0, 0);
        voice->m_chord_or_rests = g_list_prepend(voice->m_chord_or_rests, r);
    }
};

// A measure of quarters and eighths; every measure is as wide as the others, so every full
// system is exactly full and a wider first measure pushes a measure through every system.
void fillMeasure(Builder &b, int staff)
{
    int base = staff ? 48 : 67;
    b.chord(base, NOTE_4);
    b.chord(base + 2, NOTE_8);
    b.chord(base + 4, NOTE_8);
    b.rest(NOTE_4);
    b.chord(base + 5, NOTE_4);
}

KivSystem *newSystem(KivMainWindow *window, KivPage *page, int measures)
{
    KivSystem *sys = new KivSystem(page, 0.0, PAGE_WIDTH - KivPage::SYSTEM_MARGIN,
                                   page->getSystemCount(), 1, false);
    page->m_systems = g_list_append(page->m_systems, sys);
    for (int n = 0; n < window->m_staff_count; n++) {
        KivStaff *staff = new KivStaff(sys, n * 2.88, sys->m_system_width, n, true);
        staff->m_clef_type = n ? BASS_CLEF : TREBLE_CLEF;
        sys->do_append_staff(staff);
        Builder b;
        b.voice = staff->m_voices[0];
        b.clef = staff->m_clef_type;
        for (int m = 0; m < measures; m++) fillMeasure(b, n);
        b.voice->m_chord_or_rests = g_list_reverse(b.voice->m_chord_or_rests);
        // The other voices hold hidden whole rests, as in the systems the editor makes.
        for (int other = 1; other < VOICE_COUNT; other++)
            for (int m = 0; m < measures; m++)
                if (staff->m_voices[other]) staff->m_voices[other]->appendWholeRest(nullptr);
    }
    return sys;
}

// As an importer fills systems: as many measures as fit without the system being overfull.
// Also gives how many such systems a page holds.
int measuresPerSystem(int *systemsPerPage)
{
    KivMainWindow window;
    window.m_staff_count = STAFFS;
    KivPage *page = new KivPage(&window, PAGE_WIDTH, PAGE_HEIGHT, 0, 1, false);
    window.m_pages = g_list_append(window.m_pages, page);
    int fit = 1;
    for (int k = 2; k < KivSystem::MAX_MEASURE_COUNT; k++) {
        KivSystem *sys = newSystem(&window, page, k);
        sys->timeMeasures(1);
        bool overfull = sys->isOverfull();
        page->removeSystem(sys);
        delete sys;
        if (overfull) break;
        fit = k;
    }
    KivSystem *sys = newSystem(&window, page, fit);
    sys->timeMeasures(1);
    sys->placeMeasures(true);
    page->reposit(0, nullptr);
    double height = sys->placeStaffs(0.0);
    *systemsPerPage = height > 0.0 ? (int)((PAGE_HEIGHT - 1.1 - KivPage::FIRST_SYSTEM_Y) / height) : 1;
    if (*systemsPerPage < 1) *systemsPerPage = 1;
    return fit;
}

// All systems on the first page, none placed: the layout spreads them over the pages.
KivMainWindow *buildScore(int measures, int perSystem)
{
    KivMainWindow *window = new KivMainWindow();
    window->m_staff_count = STAFFS;
    KivPage *page = new KivPage(window, PAGE_WIDTH, PAGE_HEIGHT, 0, 1, false);
    window->m_pages = g_list_append(window->m_pages, page);
    for (int done = 0; done < measures; done += perSystem)
        newSystem(window, page, measures - done < perSystem ? measures - done : perSystem);
    int number = 1;
    for (GList *s = page->m_systems; s; s = s->next) {
        KivSystem *sys = (KivSystem *)s->data;
        sys->timeMeasures(number);
        sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
        number += sys->m_measure_count;
    }
    return window;
}

// The window's own layout driver, from the start system on.
void layout(KivMainWindow *window, KivCommandList *list, KivSystem *start)
{
    window->reposit(list, start ? start->m_page : nullptr, start, false);
}

int systemCount(KivMainWindow *window)
{
    int n = 0;
    for (GList *p = window->m_pages; p; p = p->next) n += ((KivPage *)p->data)->getSystemCount();
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    int systemsPerPage = 1;
    int perSystem = measuresPerSystem(&systemsPerPage);
    int measures = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : perSystem * systemsPerPage * 100;
    if (measures < 10) measures = 10;
    KivMainWindow *window = buildScore(measures, perSystem);
    window->setSystemsUnpositioned();

    KivCommandList *full = new KivCommandList(window);
    auto t0 = std::chrono::steady_clock::now();
    layout(window, full, ((KivPage *)window->m_pages->data)->getFirstSystem());
    double fullMs = msSince(t0);
    window->m_command_history->addCommandList(full);
    int pages = (int)g_list_length(window->m_pages);
    int systems = systemCount(window);

    // One measure at the start gets much wider, then narrow again, and so on: each time its
    // system passes measures on (or takes them back) through every later system. The median
    // of the runs is the figure.
    KivSystem *first = ((KivPage *)window->m_pages->data)->getFirstSystem();
    std::vector<double> times;
    int localCommands = 0;
    int runs = argc > 2 ? atoi(argv[2]) : 5;
    if (runs < 1) runs = 1;
    for (int run = 0; run < runs; run++) {
        KivCommandList *local = new KivCommandList(window, first);
        KivCommand *spread = new KivChangeMeasureSpreadCommand(&first->m_measures[0], run % 2 ? -10 : 10);
        spread->execute(false);
        local->addCommand(spread);
        t0 = std::chrono::steady_clock::now();
        layout(window, local, first);
        times.push_back(msSince(t0));
        if (run == 0) localCommands = local->getNumberOfCommands();
        window->m_command_history->addCommandList(local);
    }
    std::sort(times.begin(), times.end());
    double localMs = times[times.size() / 2];

    printf("%d measures a system; ", perSystem);
    printf("pages %d systems %d measures %d, full layout %d commands, local re-layout %d commands\n",
           pages, systems, measures, full->getNumberOfCommands(), localCommands);
    printf("BENCH layout_full_100p_ms %.1f ms\n", fullMs);
    printf("BENCH relayout_local_ms %.2f ms\n", localMs);
    // The score and its steps are left to the process end: executed steps own systems.
    return 0;
}
