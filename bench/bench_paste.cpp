// On a generated score of 100 pages and 8 staves: copies 8 measures of all staves and pastes
// them at the start, undoes and redoes the paste, and deletes a 16-measure block on page 50,
// each with the re-layout that follows it. Prints the time of each.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/BenchGeneratedScore.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivToolbox.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

const int STAFFS = 8;
using namespace BenchGeneratedScore;

// Every element of every voice of the measures first..first + count - 1 of the systems from
// the given one on, as a rubber band over all staves selects them.
GList *selectMeasures(KivMainWindow *window, KivSystem *from, int count)
{
    GList *selection = nullptr;
    std::vector<KivSystem *> systems = systemsOf(window);
    size_t i = std::find(systems.begin(), systems.end(), from) - systems.begin();
    for (; i < systems.size() && count > 0; i++) {
        KivSystem *sys = systems[i];
        int taken = std::min(count, sys->getMeasureCount());
        unsigned long long end = sys->getMeasureRecord(taken - 1)->m_midi_end;
        for (int n = 0; n < sys->getStaffCount(); n++)
            for (int v = 0; v < VOICE_COUNT; v++)
                for (GList *l = sys->getStaff(n)->m_voices[v]->m_chord_or_rests; l; l = l->next)
                    if (((KivChordOrRest *)l->data)->m_midi_time < end) selection = g_list_append(selection, l->data);
        count -= taken;
    }
    return selection;
}

}  // namespace

int main(int argc, char **argv)
{
    if (getenv("KIVO_FONT_DIR") == nullptr) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivResource::initFonts(KivResource::getFontPath().c_str());
    int pagesWanted = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 100;

    KivMainWindow *window = buildWindowScore(STAFFS, pagesWanted);
    int pages = (int)g_list_length(window->m_pages);

    KivResource::m_toolbox = new KivToolbox();
    KivResource::m_toolbox->createButtons(false);
    KivSystem *first = ((KivPage *)window->m_pages->data)->getFirstSystem();

    window->m_selection_list = selectMeasures(window, first, 8);
    KivResource::m_sel_first_staff = 0;
    KivResource::m_sel_last_staff = STAFFS - 1;
    KivMainWindow::copy(nullptr, window);
    window->m_selected_chord_or_rest = (KivChordOrRest *)first->getStaff(0)->m_voices[0]->m_chord_or_rests->data;
    auto t0 = std::chrono::steady_clock::now();
    KivMainWindow::paste(nullptr, window);
    double pasteMs = msSince(t0);

    t0 = std::chrono::steady_clock::now();
    KivMainWindow::undo(nullptr, window);
    double undoMs = msSince(t0);
    t0 = std::chrono::steady_clock::now();
    KivMainWindow::redo(nullptr, window);
    double redoMs = msSince(t0);

    KivPage *page50 = (KivPage *)g_list_nth_data(window->m_pages, std::min(49u, g_list_length(window->m_pages) - 1));
    window->m_selection_list = selectMeasures(window, page50->getFirstSystem(), 16);
    t0 = std::chrono::steady_clock::now();
    KivMainWindow::delete_block(nullptr, window);
    double deleteMs = msSince(t0);

    printf("pages %d (now %d), staves %d\n", pages, (int)g_list_length(window->m_pages), STAFFS);
    printf("BENCH paste_block_ms %.3f ms\n", pasteMs);
    printf("BENCH undo_paste_ms %.3f ms\n", undoMs);
    printf("redo of the paste %.3f ms\n", redoMs);
    printf("BENCH delete_block_ms %.3f ms\n", deleteMs);
    // The score and its steps are left to the process end: executed steps own systems.
    return 0;
}
