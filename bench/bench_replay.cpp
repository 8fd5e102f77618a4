// Prepares the replay time line of generated scores of 20,000 and 80,000 notes: collecting,
// fermata ramps, repeats, jumps, then dynamics and tempo as replay starts. Prints the best of
// five preparations of each.

#include <algorithm>
#include <cstdio>

#include "bench/BenchMidiScore.h"
#include "resources/KivMidiTimeSlot.h"
#include "resources/KivResource.h"

namespace {

double prepareMs(KivMainWindow *window, size_t *events)
{
    double best = 1e9;
    for (int run = 0; run < 5; run++) {
        auto t0 = std::chrono::steady_clock::now();
        window->prepareReplayTimeLine(false);
        KivResource::applyDynamicsAndTempoChanges(window->m_tempo_inverse);
        KivResource::removeMeasureAndVolumeEvents();
        best = std::min(best, BenchMidiScore::msSince(t0));
    }
    *events = 0;
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next)
        *events += ((KivMidiTimeSlot *) l->data)->m_events.size();
    return best;
}

}   // namespace

int main()
{
    const int notes[2] = {20000, 80000};
    const char *names[2] = {"replay_prepare_20k_ms", "replay_prepare_80k_ms"};
    for (int i = 0; i < 2; i++) {
        int measures = notes[i] / (BenchMidiScore::STAFFS * BenchMidiScore::NOTES_PER_MEASURE);
        KivMainWindow *window = BenchMidiScore::build(measures, measures / 6);
        size_t events = 0;
        double ms = prepareMs(window, &events);
        printf("%d measures, %zu events after the passes\n", measures, events);
        printf("BENCH %s %.1f ms\n", names[i], ms);
        KivResource::freeMidiEventList();
        delete window;
    }
    return 0;
}
