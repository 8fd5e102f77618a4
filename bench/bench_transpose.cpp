// Transposes the whole of a generated score of 100 pages and 8 staves by a whole tone, with the
// full layout that follows, as the transpose action does. Prints the time of that step.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivTransposeCommand.h"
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

// Elements go in at the front, which takes constant time, so a voice stays in reverse order until
// newSystem turns it round.
void append(KivVoice *voice, KivChordOrRest *e) { voice->m_chord_or_rests = g_list_prepend(voice->m_chord_or_rests, e); }

// The caller gives a pitch; pitchToLine turns it into a staff line for the clef, and the chord is
// built on that line.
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

// Adds one filled system at the end of the given page, even when the page is already full; the
// layout in main spreads the systems over pages afterwards. The number of staves comes from the
// window, so m_staff_count must be set before the first call.
void newSystem(KivMainWindow *window, KivPage *page)
{
    KivSystem *sys = new KivSystem(page, 0.0, PAGE_WIDTH - KivPage::SYSTEM_MARGIN, page->getSystemCount(), 1, false);
    page->m_systems = g_list_append(page->m_systems, sys);
    for (int n = 0; n < window->m_staff_count; n++) {
        KivStaff *staff = new KivStaff(sys, n * 2.88, sys->m_system_width, n, true);
        staff->m_clef_type = n % 2 ? BASS_CLEF : TREBLE_CLEF;
        sys->do_append_staff(staff);
        KivVoice *v = staff->m_voices[0];
        // Odd staves start from pitch 48 in the bass clef, even ones from 67 in the treble clef.
        // In measure m = 2 a treble staff gets 69, 69, 70, a rest and 73. A quarter, two eighths,
        // a quarter rest and a quarter fill four quarters.
        int base = n % 2 ? 48 : 67;
        for (int m = 0; m < MEASURES_PER_SYSTEM; m++) {
            chord(v, staff->m_clef_type, base + m, NOTE_4);
            chord(v, staff->m_clef_type, base + 2, NOTE_8);
            chord(v, staff->m_clef_type, base + 3, NOTE_8);
            rest(v, NOTE_4);
            chord(v, staff->m_clef_type, base + 6, NOTE_4);
        }
        // This must follow the last append to the voice, or the music would stand backwards.
        v->m_chord_or_rests = g_list_reverse(v->m_chord_or_rests);
        // The other voices hold hidden whole rests, as in the systems the editor makes.
        for (int other = 1; other < VOICE_COUNT; other++)
            for (int m = 0; m < MEASURES_PER_SYSTEM; m++)
                if (staff->m_voices[other]) staff->m_voices[other]->appendWholeRest(nullptr);
    }
}

// Copies the system pointers in score order, page by page, so that the caller can run through them
// in one plain loop.
std::vector<KivSystem *> systemsOf(KivMainWindow *window)
{
    std::vector<KivSystem *> systems;
    for (GList *p = window->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) systems.push_back((KivSystem *)s->data);
    return systems;
}

}  // namespace

int main(int argc, char **argv)
{
    if (getenv("KIVO_FONT_DIR") == nullptr) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivResource::initFonts(KivResource::getFontPath().c_str());
    // A missing, non-numeric, zero or negative argument falls back to 100 pages.
    int pagesWanted = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 100;

    KivMainWindow *window = new KivMainWindow();
    window->m_staff_count = STAFFS;
    for (int i = 0; i < STAFFS; i++) window->m_staff_contexts[i].m_clef_number = i % 2 ? BASS_CLEF : TREBLE_CLEF;
    KivPage *page = new KivPage(window, PAGE_WIDTH, PAGE_HEIGHT, 0, 1, false);
    window->m_pages = g_list_append(window->m_pages, page);
    // Systems are added until the laid-out score fills the pages wanted.
    for (int round = 0; round < 64 && (int)g_list_length(window->m_pages) < pagesWanted; round++) {
        KivPage *last = (KivPage *)g_list_last(window->m_pages)->data;
        // The number added shrinks as the score nears its goal: with 1 page of 100 it is 2 * 99 +
        // 1 = 199 systems, with 90 pages it is 21. The + 1 keeps it odd and above zero.
        int add = 2 * (pagesWanted - (int)g_list_length(window->m_pages)) + 1;
        for (int i = 0; i < add; i++) newSystem(window, last);
        // The measure number runs on through the whole score, so all systems are timed again from
        // 1 in every round, the old ones included.
        int number = 1;
        for (KivSystem *sys : systemsOf(window)) {
            sys->timeMeasures(number);
            sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
            number += sys->m_measure_count;
        }
        window->computeSystemIndent();
        window->setSystemsUnpositioned();
        // The list goes along with the layout and then into the history, so it is not deleted
        // here.
        KivCommandList *full = new KivCommandList(window);
        window->reposit(full, nullptr, nullptr, false);
        window->m_command_history->addCommandList(full);
    }
    window->computePitches();
    // Taken before the transposition, since the new layout may change the page count; both numbers
    // are printed.
    int pages = (int)g_list_length(window->m_pages);
    KivResource::m_toolbox = new KivToolbox();

    // The transpose action's step: every staff by two half-tones, then the whole layout.
    std::vector<char> staves(STAFFS + 1, 1);
    // The clock covers making and executing the command, the layout and the hand-over to the
    // history, but not the building of the score.
    auto t0 = std::chrono::steady_clock::now();
    KivCommandList *list = new KivCommandList(window);
    KivTransposeCommand *command = new KivTransposeCommand(window, 2, STAFFS, staves.data(), nullptr);
    // The command is executed here by hand before it joins the list, so the layout below already
    // sees the transposed notes.
    command->execute(false);
    list->addCommand(command);
    list->m_full_reposit = true;
    window->setSystemsUnpositioned();
    window->reposit(list, nullptr, nullptr, false);
    window->m_command_history->addCommandList(list);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

    printf("pages %d (now %d), staves %d\n", pages, (int)g_list_length(window->m_pages), STAFFS);
    printf("BENCH transpose_100p_ms %.3f ms\n", ms);
    // The score and its steps are left to the process end: executed steps own systems.
    return 0;
}
