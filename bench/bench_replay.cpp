// Prepares the replay time line of generated scores of 20,000 and 80,000 notes: collecting,
// fermata ramps, repeats, jumps, then dynamics and tempo as replay starts. Prints the best of
// five preparations of each. Then replays a generated score for 60 s (or the seconds given as
// the first argument) through the recording sequencer on the real clock and prints the 99th
// percentile of each slot's lateness against its due time counted from the replay start.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchMidiScore.h"
#include "resources/KivClock.h"
#include "resources/KivMidiEvent.h"
#include "resources/KivMidiTimeSlot.h"
#include "resources/KivResource.h"
#include "resources/KivSequencer.h"
#include "score/KivScoreConstants.h"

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

// A marker controller leads each slot, so that the send time of every slot can be told.
constexpr int MARK_CHANNEL = 15;
constexpr int MARK_CONTROLLER = 3;

double replayLateP99Ms(double seconds)
{
    KivRecordingSequencer seq;
    KivSequencer::setBackend(&seq);
    KivClock::setSource(nullptr);
    KivResource::openSequencer();
    KivMainWindow *window = BenchMidiScore::build(30, 1);
    window->prepareReplayTimeLine(false);
    KivResource::applyDynamicsAndTempoChanges(window->m_tempo_inverse);
    KivResource::removeMeasureAndVolumeEvents();

    // Due times as replay counts them: each slot's delay at the tempo in force after it.
    std::vector<long long> dueMs;
    double tempo = window->m_tempo_inverse;
    long long due = 0;
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        dueMs.push_back(due);
        KivMidiEvent *mark = new KivMidiEvent();
        mark->m_time = slot->getTime();
        mark->m_type = MIDI_EVENT_CONTROLLER;
        mark->m_channel = MARK_CHANNEL;
        mark->m_value = MARK_CONTROLLER;
        slot->m_events.insert(slot->m_events.begin(), mark);
        if (slot->m_tempo > 0.0) tempo = slot->m_tempo;
        if (l->next != nullptr) {
            unsigned long long ticks = ((KivMidiTimeSlot *) l->next->data)->getTime() - slot->getTime();
            due += (long long) std::trunc((double) ticks / (double) NOTE_4 * tempo);
        }
    }

    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    KivResource::startReplay(nullptr, window->m_tempo_inverse);
    g_timeout_add(
        (guint) (seconds * 1000.0),
        [](gpointer) -> gboolean {
            if (KivResource::m_playing) KivResource::stopReplay();
            return FALSE;
        },
        nullptr);
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            if (KivResource::m_playing) return TRUE;
            g_main_loop_quit((GMainLoop *) data);
            return FALSE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);

    std::vector<double> late;
    long long start = -1;
    size_t k = 0;
    for (const KivRecordingSequencer::Sent &sent : seq.m_sent) {
        const KivSeqEvent &e = sent.m_event;
        if (e.m_type != KIV_SEQ_CONTROLLER || e.m_channel != MARK_CHANNEL || e.m_param != MARK_CONTROLLER) continue;
        if (k >= dueMs.size()) break;
        if (start < 0) start = sent.m_time_us;
        late.push_back((double) (sent.m_time_us - start - dueMs[k] * 1000LL) / 1000.0);
        k++;
    }
    printf("%zu slots replayed in %.0f s\n", late.size(), seconds);
    KivResource::freeMidiEventList();
    delete window;
    KivResource::closeSequencer();
    KivSequencer::setBackend(nullptr);
    if (late.empty()) return 0.0;
    std::sort(late.begin(), late.end());
    return late[(size_t) ((double) (late.size() - 1) * 0.99)];
}

}   // namespace

int main(int argc, char **argv)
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
    const double seconds = argc > 1 ? atof(argv[1]) : 60.0;
    printf("BENCH replay_late_p99_ms %.3f ms\n", replayLateP99Ms(seconds > 0.0 ? seconds : 60.0));
    return 0;
}
