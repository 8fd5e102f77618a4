// Inserts 2,000 notes one by one at pointer positions into a score of about 50 pages, each
// followed by the re-layout from the edited system with the step's list, as the window does
// after a click. Prints the mean and the worst time of one edit.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/BenchGeneratedScore.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivRemovePageCommand.h"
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

const int STAFFS = 2;
using namespace BenchGeneratedScore;

}  // namespace

int main(int argc, char **argv)
{
    if (getenv("KIVO_FONT_DIR") == nullptr) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivResource::initFonts(KivResource::getFontPath().c_str());
    int pagesWanted = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 50;
    int edits = argc > 2 && atoi(argv[2]) > 0 ? atoi(argv[2]) : 2000;

    KivMainWindow *window = buildWindowScore(STAFFS, pagesWanted);
    int pages = (int)g_list_length(window->m_pages);

    KivResource::m_toolbox = new KivToolbox();
    KivResource::m_toolbox->createButtons(false);
    std::mt19937 random(4711u);
    std::vector<double> times;
    times.reserve((size_t)edits);
    static const unsigned int lengths[] = {NOTE_16, NOTE_8, NOTE_4, NOTE_4, NOTE_2};
    int done = 0;
    for (int attempt = 0; done < edits && attempt < edits * 10; attempt++) {
        std::vector<KivSystem *> systems = systemsOf(window);
        KivSystem *sys = systems[random() % systems.size()];
        KivStaff *staff = sys->getStaff((int)(random() % (unsigned)sys->getStaffCount()));
        KivVoice *v = staff->m_voices[0];
        int count = v->getElementCount();
        if (count == 0) continue;
        KivChordOrRest *e = (KivChordOrRest *)g_list_nth_data(v->m_chord_or_rests, random() % (unsigned)count);
        int line = (int)(random() % 11) - 2;
        // Notes go in at rests and as added chord notes; at chords mostly rests, so that later
        // clicks find rests again.
        bool restMode = e->isChord() && random() % 3 != 0;
        KivResource::setButtons(lengths[random() % 5], 0, 0, 0, restMode, false, NORMAL_NOTE);
        double s = window->m_current_scale / 50.0, z = window->m_current_zoom;
        double wx = ((e->m_xpos + v->getPage()->getContentXpos()) * z - window->getScrollX()) * s;
        double wy = ((sys->m_ypos + staff->getBottomPos() - 0.11 * line) * z - window->getScrollY()) * s;
        GList *current = window->m_command_history->m_current;

        auto t0 = std::chrono::steady_clock::now();
        // The insertion lays the score out again itself, through the window's layout driver.
        v->insertAtPosition(wx, wy, 0, nullptr, nullptr, false);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (window->m_command_history->m_current == current) continue;
        times.push_back(ms);
        done++;
    }
    double sum = 0.0;
    for (double t : times) sum += t;
    double mean = times.empty() ? 0.0 : sum / (double)times.size();
    double worst = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
    printf("pages %d (now %d), edits %d\n", pages, (int)g_list_length(window->m_pages), done);
    printf("BENCH edit_mean_ms %.3f ms\n", mean);
    printf("BENCH edit_max_ms %.3f ms\n", worst);
    // The score and its steps are left to the process end: executed steps own systems.
    return 0;
}
