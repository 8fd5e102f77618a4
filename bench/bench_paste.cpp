// On a generated score of 100 pages and 8 staves: copies 8 measures of all staves and pastes
// them at the start, undoes and redoes the paste, and deletes a 16-measure block on page 50,
// each with the re-layout that follows it. Prints the time of each.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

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
const int MEASURES_PER_SYSTEM = 4;
const double PAGE_WIDTH = 24.8, PAGE_HEIGHT = 35.1;

// Puts the element at the head, which costs the same however long the list is. The voice is
// therefore in reverse order until newSystem() turns it round.
void append(KivVoice *voice, KivChordOrRest *e) { voice->m_chord_or_rests = g_list_prepend(voice->m_chord_or_rests, e); }

void chord(KivVoice *voice, int clef, int pitch, unsigned int length)
{
    int direction = 0;
    int line = KivNote::pitchToLine(pitch, clef, 0, 0, &direction, 0);
    append(voice, new KivChordOrRest(voice, TYPE_CHORD, false, line, 0, length, NORMAL_NOTE, 0, 0));
}

void rest(KivVoice *voice, unsigned int length)
{
    append(voice, new KivChordOrRest(voice, TYPE_REST, false, 3, 0, length, NORMAL_NOTE, 0, 0));
}

// Adds one system to the end of the page with one staff for each of the window's m_staff_count, so
// that count must be set first. The measures are neither timed nor numbered here; main does this
// for the whole score before the layout.
void newSystem(KivMainWindow *window, KivPage *page)
{
    KivSystem *sys = new KivSystem(page, 0.0, PAGE_WIDTH - KivPage::SYSTEM_MARGIN, page->getSystemCount(), 1, false);
    page->m_systems = g_list_append(page->m_systems, sys);
    for (int n = 0; n < window->m_staff_count; n++) {
        KivStaff *staff = new KivStaff(sys, n * 2.88, sys->m_system_width, n, true);
        staff->m_clef_type = n % 2 ? BASS_CLEF : TREBLE_CLEF;
        sys->do_append_staff(staff);
        KivVoice *v = staff->m_voices[0];
        int base = n % 2 ? 48 : 67;
        // Each round fills exactly one 4/4 measure: a quarter, two eighths, a quarter rest and a
        // quarter.
        for (int m = 0; m < MEASURES_PER_SYSTEM; m++) {
            chord(v, staff->m_clef_type, base, NOTE_4);
            chord(v, staff->m_clef_type, base + 2, NOTE_8);
            chord(v, staff->m_clef_type, base + 4, NOTE_8);
            rest(v, NOTE_4);
            chord(v, staff->m_clef_type, base + 5, NOTE_4);
        }
        // Undoes the reversal left by append(). It must run once, after the last measure, or the
        // voice would read backwards.
        v->m_chord_or_rests = g_list_reverse(v->m_chord_or_rests);
        // The other voices hold hidden whole rests, as in the systems the editor makes.
        for (int other = 1; other < VOICE_COUNT; other++)
            for (int m = 0; m < MEASURES_PER_SYSTEM; m++)
                if (staff->m_voices[other]) staff->m_voices[other]->appendWholeRest(nullptr);
    }
}

// Collects a snapshot of the systems in page order. Adding systems makes it out of date, and so
// may a layout that spreads them over pages; callers therefore build a new one each time.
std::vector<KivSystem *> systemsOf(KivMainWindow *window)
{
    std::vector<KivSystem *> systems;
    for (GList *p = window->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) systems.push_back((KivSystem *)s->data);
    return systems;
}

// The window's own layout driver, from the start system on.
void layout(KivMainWindow *window, KivCommandList *list, KivSystem *start)
{
    window->reposit(list, start ? start->m_page : nullptr, start, false);
}

// Every element of every voice of the measures first..first + count - 1 of the systems from
// the given one on, as a rubber band over all staves selects them.
GList *selectMeasures(KivMainWindow *window, KivSystem *from, int count)
{
    // An element qualifies by its start time, so this works only once the measures are timed. If
    // the given system isn't in the score, the search ends at the vector's size, the loop doesn't
    // run and the result is an empty list.
    GList *selection = nullptr;
    std::vector<KivSystem *> systems = systemsOf(window);
    size_t i = std::find(systems.begin(), systems.end(), from) - systems.begin();
    for (; i < systems.size() && count > 0; i++) {
        KivSystem *sys = systems[i];
        // Takes whole systems until the count is used up: 8 measures over systems of 4 take two
        // systems, while a count of 2 takes only the first half of one. A system must hold at
        // least one measure, as the last one taken is looked up by index taken - 1.
        int taken = std::min(count, sys->getMeasureCount());
        // The end is exclusive: an element that starts exactly there belongs to the next measure
        // and is left out.
        unsigned long long end = sys->getMeasureRecord(taken - 1)->m_midi_end;
        for (int n = 0; n < sys->getStaffCount(); n++)
            for (int v = 0; v < VOICE_COUNT; v++)
                for (GList *l = sys->getStaff(n)->m_voices[v]->m_chord_or_rests; l; l = l->next)
                    if (((KivChordOrRest *)l->data)->m_midi_time < end) selection = g_list_append(selection, l->data);
        count -= taken;
    }
    return selection;
}

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}


}  // namespace

int main(int argc, char **argv)
{
    if (getenv("KIVO_FONT_DIR") == nullptr) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivResource::initFonts(KivResource::getFontPath().c_str());
    // atoi() gives 0 for text that isn't a number, so such an argument, like zero or a negative
    // one, falls back to 100 pages.
    int pagesWanted = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 100;

    KivMainWindow *window = new KivMainWindow();
    window->m_staff_count = STAFFS;
    KivPage *page = new KivPage(window, PAGE_WIDTH, PAGE_HEIGHT, 0, 1, false);
    window->m_pages = g_list_append(window->m_pages, page);
    // Systems are added until the laid-out score fills the pages wanted.
    int number = 1;
    // Each round adds 40 systems and lays out the score again, as only the layout tells how many
    // pages they fill. The cap of 64 rounds, 2560 systems, ends the loop even if the page count
    // stops growing.
    for (int round = 0; round < 64 && (int)g_list_length(window->m_pages) < pagesWanted; round++) {
        KivPage *last = (KivPage *)g_list_last(window->m_pages)->data;
        // All new systems go onto the last page, far more than fit there; the layout below spreads
        // them over further pages.
        for (int i = 0; i < 40; i++) newSystem(window, last);
        // Numbering starts again at 1 in every round and runs through the whole score, each system
        // starting where the one before it ended.
        number = 1;
        for (KivSystem *sys : systemsOf(window)) {
            sys->timeMeasures(number);
            sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
            number += sys->m_measure_count;
        }
        // Done before the layout, so that systems placed in earlier rounds are positioned afresh
        // too.
        window->setSystemsUnpositioned();
        KivCommandList *full = new KivCommandList(window);
        layout(window, full, ((KivPage *)window->m_pages->data)->getFirstSystem());
        window->m_command_history->addCommandList(full);
    }
    int pages = (int)g_list_length(window->m_pages);

    KivResource::m_toolbox = new KivToolbox();
    KivSystem *first = ((KivPage *)window->m_pages->data)->getFirstSystem();

    window->m_selection_list = selectMeasures(window, first, 8);
    // The staff range of the selection includes both ends: 0 to 7 for the 8 staves.
    KivResource::m_sel_first_staff = 0;
    KivResource::m_sel_last_staff = STAFFS - 1;
    KivMainWindow::copy(nullptr, window);
    // The paste goes to the selected element, here the first one in the top staff. It is set after
    // the copy and before the clock starts.
    window->m_selected_chord_or_rest = (KivChordOrRest *)first->getStaff(0)->m_voices[0]->m_chord_or_rests->data;
    auto t0 = std::chrono::steady_clock::now();
    KivMainWindow::paste(nullptr, window);
    double pasteMs = msSince(t0);

    t0 = std::chrono::steady_clock::now();
    KivMainWindow::undo(nullptr, window);
    double undoMs = msSince(t0);
    t0 = std::chrono::steady_clock::now();
    // The redo leaves the pasted measures in the score, so the deletion below is timed on the
    // longer score.
    KivMainWindow::redo(nullptr, window);
    double redoMs = msSince(t0);

    // Index 49 is the fiftieth page. A shorter score uses its last page instead: with 30 pages the
    // index is min(49, 29) = 29. The page is looked up after the redo, because the steps before it
    // may have changed the page list.
    KivPage *page50 = (KivPage *)g_list_nth_data(window->m_pages, std::min(49u, g_list_length(window->m_pages) - 1));
    window->m_selection_list = selectMeasures(window, page50->getFirstSystem(), 16);
    // The clock starts after the selection is built, so the cost of collecting the elements isn't
    // counted.
    t0 = std::chrono::steady_clock::now();
    KivMainWindow::delete_block(nullptr, window);
    double deleteMs = msSince(t0);

    // The first number is the page count before the paste, the second the count after all the
    // steps.
    printf("pages %d (now %d), staves %d\n", pages, (int)g_list_length(window->m_pages), STAFFS);
    printf("BENCH paste_block_ms %.3f ms\n", pasteMs);
    printf("BENCH undo_paste_ms %.3f ms\n", undoMs);
    printf("redo of the paste %.3f ms\n", redoMs);
    printf("BENCH delete_block_ms %.3f ms\n", deleteMs);
    // The score and its steps are left to the process end: executed steps own systems.
    return 0;
}
