#ifndef BENCH_GENERATED_SCORE_H
#define BENCH_GENERATED_SCORE_H

// Generated benchmark scores: a piano score of fixed pages laid out page by page, and a score
// of repeated systems that the window's own layout driver spreads over the pages wanted.

#include <chrono>
#include <vector>

#include <glib.h>

#include "bench/BenchTiming.h"
#include "bench/BenchVoiceFiller.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace BenchGeneratedScore {

const double PAGE_WIDTH = 24.8, PAGE_HEIGHT = 35.1;

using ::msSince;

// Fills one measure of a staff; staff 0 is the treble staff.
typedef void (*MeasureFiller)(BenchVoiceFiller &b, int staff, int measure);

// Braced treble and bass staves under one key, filled measure by measure.
inline KivMainWindow *buildPianoScore(int pages, int systemsPerPage, int measuresPerSystem, int key,
                                      MeasureFiller fill)
{
    KivMainWindow *window = new KivMainWindow();
    window->m_staff_count = 2;
    window->m_staff_contexts[0].m_flags = BRACE_START | CON_BAR_START;
    window->m_staff_contexts[1].m_flags = BRACE_END | CON_BAR_END;
    window->m_staff_contexts[0].m_key_signature_number = window->m_staff_contexts[1].m_key_signature_number = key;
    window->m_staff_contexts[1].m_clef_number = BASS_CLEF;
    int measure = 0;
    for (int p = 0; p < pages; p++) {
        KivPage *page = new KivPage(window, PAGE_WIDTH, PAGE_HEIGHT, p, 1, false);
        window->m_pages = g_list_append(window->m_pages, page);
        for (int s = 0; s < systemsPerPage; s++) {
            KivSystem *sys = new KivSystem(page, 0.0, PAGE_WIDTH - KivPage::SYSTEM_MARGIN, s, 1, false);
            page->m_systems = g_list_append(page->m_systems, sys);
            for (int n = 0; n < 2; n++) {
                KivStaff *staff = new KivStaff(sys, n * 1.76, sys->m_system_width, n, true);
                staff->m_clef_type = n ? BASS_CLEF : TREBLE_CLEF;
                staff->m_keysig = key;
                sys->do_append_staff(staff);
                BenchVoiceFiller b;
                b.voice = staff->m_voices[0];
                b.clef = staff->m_clef_type;
                b.key = staff->m_keysig;
                for (int m = 0; m < measuresPerSystem; m++) fill(b, n, measure + m);
                b.voice->m_chord_or_rests = g_list_reverse(b.voice->m_chord_or_rests);
            }
            measure += measuresPerSystem;
        }
    }
    return window;
}

// Times and measures, pitches, the start clef, key and x of every system of the piano score,
// then the placing of each system's measures (with beams, extents and ties) and of the page's
// systems.
inline void layoutPianoScore(KivMainWindow *window, int key)
{
    int state[3 * 2] = {TREBLE_CLEF, 0, key, BASS_CLEF, 0, key};
    int number = 1;
    for (GList *p = window->m_pages; p; p = p->next) {
        KivPage *page = (KivPage *) p->data;
        for (GList *s = page->m_systems; s; s = s->next) {
            KivSystem *sys = (KivSystem *) s->data;
            sys->timeMeasures(number);
            sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
            number += sys->m_measure_count;
        }
        page->computePitches();
        page->computeSystemIndent(state, p == window->m_pages);
        for (GList *s = page->m_systems; s; s = s->next) {
            KivSystem *sys = (KivSystem *) s->data;
            sys->placeMeasures(sys->isFirstSystemOfScore());
        }
        page->placeSystems(0.0);
    }
}

const int MEASURES_PER_SYSTEM = 4;

inline void appendElement(KivVoice *voice, KivChordOrRest *e)
{
    voice->m_chord_or_rests = g_list_prepend(voice->m_chord_or_rests, e);
}

inline void appendChord(KivVoice *voice, int clef, int pitch, unsigned int length)
{
    int direction = 0;
    int line = KivNote::pitchToLine(pitch, clef, 0, 0, &direction, 0);
    appendElement(voice, new KivChordOrRest(voice, TYPE_CHORD, false, line, 0, length, NORMAL_NOTE, 0, 0));
}

inline void appendRest(KivVoice *voice, unsigned int length)
{
    appendElement(voice, new KivChordOrRest(voice, TYPE_REST, false, 3, 0, length, NORMAL_NOTE, 0, 0));
}

// A system of 4/4 measures on every staff of the window, treble and bass staves by turns.
inline void appendSystem(KivMainWindow *window, KivPage *page)
{
    KivSystem *sys = new KivSystem(page, 0.0, PAGE_WIDTH - KivPage::SYSTEM_MARGIN, page->getSystemCount(), 1, false);
    page->m_systems = g_list_append(page->m_systems, sys);
    for (int n = 0; n < window->m_staff_count; n++) {
        KivStaff *staff = new KivStaff(sys, n * 2.88, sys->m_system_width, n, true);
        staff->m_clef_type = n % 2 ? BASS_CLEF : TREBLE_CLEF;
        sys->do_append_staff(staff);
        KivVoice *v = staff->m_voices[0];
        int base = n % 2 ? 48 : 67;
        for (int m = 0; m < MEASURES_PER_SYSTEM; m++) {
            appendChord(v, staff->m_clef_type, base, NOTE_4);
            appendChord(v, staff->m_clef_type, base + 2, NOTE_8);
            appendChord(v, staff->m_clef_type, base + 4, NOTE_8);
            appendRest(v, NOTE_4);
            appendChord(v, staff->m_clef_type, base + 5, NOTE_4);
        }
        v->m_chord_or_rests = g_list_reverse(v->m_chord_or_rests);
        // The other voices hold hidden whole rests, as in the systems the editor makes.
        for (int other = 1; other < VOICE_COUNT; other++)
            for (int m = 0; m < MEASURES_PER_SYSTEM; m++)
                if (staff->m_voices[other]) staff->m_voices[other]->appendWholeRest(nullptr);
    }
}

inline std::vector<KivSystem *> systemsOf(KivMainWindow *window)
{
    std::vector<KivSystem *> systems;
    for (GList *p = window->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) systems.push_back((KivSystem *)s->data);
    return systems;
}

// Times and measures of every system, numbered through the score.
inline void timeSystems(KivMainWindow *window)
{
    int number = 1;
    for (KivSystem *sys : systemsOf(window)) {
        sys->timeMeasures(number);
        sys->assignElementsToMeasures(sys->isFirstSystemOfScore());
        number += sys->m_measure_count;
    }
}

// The window's own layout driver, from the start system on.
inline void layout(KivMainWindow *window, KivCommandList *list, KivSystem *start)
{
    window->reposit(list, start ? start->m_page : nullptr, start, false);
}

// A window of the given staves; systems are added until the laid-out score fills the pages
// wanted.
inline KivMainWindow *buildWindowScore(int staffs, int pagesWanted)
{
    KivMainWindow *window = new KivMainWindow();
    window->m_staff_count = staffs;
    KivPage *page = new KivPage(window, PAGE_WIDTH, PAGE_HEIGHT, 0, 1, false);
    window->m_pages = g_list_append(window->m_pages, page);
    for (int round = 0; round < 64 && (int)g_list_length(window->m_pages) < pagesWanted; round++) {
        KivPage *last = (KivPage *)g_list_last(window->m_pages)->data;
        for (int i = 0; i < 40; i++) appendSystem(window, last);
        timeSystems(window);
        window->setSystemsUnpositioned();
        KivCommandList *full = new KivCommandList(window);
        layout(window, full, ((KivPage *)window->m_pages->data)->getFirstSystem());
        window->m_command_history->addCommandList(full);
    }
    return window;
}

}  // namespace BenchGeneratedScore

#endif
