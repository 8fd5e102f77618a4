// The passes that turn the collected time line into what is heard: fermata ramps, repeats,
// one D.S. or D.C. jump, dynamics and tempo.

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "resources/KivMidiTimeSlot.h"
#include "resources/KivResource.h"
#include "score/KivScoreConstants.h"

namespace {

// Works on the shared time line m_midi_events in place. addFermataTempoChanges adds tempo changes
// around fermatas, handleJumps writes a jump out by placing copies of the slots to be heard again,
// and applyDynamicsAndTempoChanges walks from start to end, setting note velocities and slot
// tempos. That last pass takes the events as it finds them, so what the others add has to be there
// before it runs. The three begin with settleTimes, because they compare and shift the times of
// events. A tempo here is the length of a beat in milliseconds, so a larger value is slower.
KivMidiTimeSlot *slotOf(GList *node) { return (KivMidiTimeSlot *) node->data; }

int positionOf(GList *node)
{
    return g_list_position(KivResource::m_midi_events, node);
}

int clampByte(long long value, int low)
{
    return (int) std::max<long long>(low, std::min<long long>(127, value));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Fermatas

void KivResource::addFermataTempoChanges()
{
    settleTimes();
    if (m_fermata_list == nullptr || m_midi_events == nullptr) return;
    // The score's own tempo events, to leave a tempo set after a fermata in force.
    std::vector<unsigned long long> markTimes;
    std::vector<double> markTempos;
    // Gathered before the pass adds changes of its own. The upper_bound searches below need
    // ascending times, so this counts on the list being in time order.
    for (GList *l = m_midi_events; l != nullptr; l = l->next) {
        for (KivMidiEvent *event : slotOf(l)->m_events) {
            if (event->m_type != PSEUDO_EVENT_TEMPO) continue;
            markTimes.push_back(event->m_time);
            markTempos.push_back(event->m_tempo);
        }
    }
    // Signed, because a fermata within the first quarter makes m_time - q negative.
    const long long q = NOTE_4;
    // Fermatas in list order; only those whose ramp has begun and which may still act are tried.
    std::vector<KivFermataInfo *> fermatas;
    for (GList *f = m_fermata_list; f != nullptr; f = f->next) fermatas.push_back((KivFermataInfo *) f->data);
    std::vector<size_t> byTime(fermatas.size());
    for (size_t i = 0; i < byTime.size(); i++) byTime[i] = i;
    // Starting order comes from byTime, while active stays sorted by list index, so of two
    // overlapping fermatas the one earlier in the list decides.
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&](size_t a, size_t b) { return fermatas[a]->m_time < fermatas[b]->m_time; });
    size_t nextToStart = 0;
    std::vector<size_t> active;   // indexes into fermatas, ascending
    for (GList *l = m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = slotOf(l);
        size_t count = slot->m_events.size();
        bool nextSlot = false;
        for (size_t i = 0; i < count && !nextSlot; i++) {
            KivMidiEvent *event = slot->m_events[i];
            if (!event->isNoteOn()) continue;
            long long t = (long long) event->m_time;
            while (nextToStart < byTime.size() && (long long) fermatas[byTime[nextToStart]]->m_time - q <= t) {
                active.insert(std::lower_bound(active.begin(), active.end(), byTime[nextToStart]), byTime[nextToStart]);
                nextToStart++;
            }
            for (size_t index : active) {
                KivFermataInfo *info = fermatas[index];
                long long ft = (long long) info->m_time;
                double tempo = info->m_tempo;
                // The quarter before the fermata slows from tempo towards three times tempo: with
                // 500, a note half a quarter ahead gets 500 + 0.5 * 1000 = 1000.
                if (ft - q <= t && t < ft) {
                    addTempoChangeAbs(event->m_time, tempo + (double) (t - (ft - q)) * (2.0 * tempo) / (double) q);
                    info->m_restore_pending = 0;
                    nextSlot = true;
                    break;
                }
                // The quarter after it comes back down: 1500 on the fermata itself, 1000 half a
                // quarter later.
                if (ft <= t && t < ft + q) {
                    addTempoChangeAbs(event->m_time, 3.0 * tempo - (double) (t - ft) * (2.0 * tempo) / (double) q);
                    info->m_restore_pending = 0;
                    nextSlot = true;
                    break;
                }
                // A ramp sets m_restore_pending to 0 and the restore sets it to 1, so the first
                // note-on a quarter or more after the fermata puts the tempo back once.
                if (info->m_restore_pending == 0 && t >= ft + q) {
                    info->m_restore_pending = 1;
                    // A tempo the score sets after the fermata stays; else the tempo in force.
                    size_t upTo = std::upper_bound(markTimes.begin(), markTimes.end(), (unsigned long long) t) -
                                  markTimes.begin();
                    size_t afterFermata = std::upper_bound(markTimes.begin(), markTimes.end(), info->m_time) -
                                          markTimes.begin();
                    // Equal counts mean no tempo mark lies between the fermata and this note. With
                    // one mark before the fermata and one after it, upTo is 2 and afterFermata 1,
                    // so nothing is added and the later mark stands.
                    if (afterFermata >= upTo) addTempoChangeAbs(event->m_time, upTo > 0 ? markTempos[upTo - 1] : m_start_tempo);
                }
            }
            // A fermata passed over because another one's ramp ended the loop still has 0 here and
            // stays active until a later note-on restores it.
            active.erase(std::remove_if(active.begin(), active.end(),
                                        [&](size_t index) {
                                            return fermatas[index]->m_restore_pending != 0 &&
                                                   t >= (long long) fermatas[index]->m_time + q;
                                        }),
                         active.end());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Repeats and jumps

void KivResource::handleJumps()
{
    settleTimes();
    // Scores with no jump, or with more than one kind, are left as they are.
    int kinds = (int) m_ds_al_fine_seen + (int) m_ds_al_coda_seen + (int) m_dc_al_fine_seen + (int) m_dc_al_coda_seen;
    if (kinds != 1) return;
    if (m_ds_al_fine_seen) handleDSalFine(false);
    else if (m_ds_al_coda_seen) handleDSalCoda(false);
    else if (m_dc_al_fine_seen) handleDSalFine(true);
    else handleDSalCoda(true);
}

namespace {

bool slotHas(KivMidiTimeSlot *slot, bool (*test)(const KivMidiEvent *, unsigned), unsigned flags)
{
    for (KivMidiEvent *event : slot->m_events) {
        if (test(event, flags)) return true;
    }
    return false;
}

bool anyWith(const KivMidiEvent *event, unsigned flags) { return (event->m_segno_flags & flags) != 0; }
bool startWith(const KivMidiEvent *event, unsigned flags) { return event->isStartLike() && (event->m_segno_flags & flags); }
bool endWith(const KivMidiEvent *event, unsigned flags) { return event->isEndLike() && (event->m_segno_flags & flags); }

GList *firstFilledNode()
{
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next) {
        if (!slotOf(l)->isEmpty()) return l;
    }
    return nullptr;
}

// The jump target: the first slot for D.C., the first slot with a segno-marked start for D.S.
GList *jumpTarget(bool isDC, unsigned long long *targetTime)
{
    *targetTime = 0;
    // targetTime stays 0 for D.C. even when the first filled slot is later, so a rest before it is
    // kept in the repeat.
    if (isDC) return firstFilledNode();
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next) {
        if (slotHas(slotOf(l), startWith, SEGNO_MARK)) {
            *targetTime = slotOf(l)->getTime();
            return l;
        }
    }
    return nullptr;
}

} // namespace

void KivResource::handleDSalFine(bool isDC)
{
    unsigned flag = isDC ? SEGNO_DC_AL_FINE : SEGNO_DS_AL_FINE;
    GList *jump = nullptr;
    for (GList *l = m_midi_events; l != nullptr; l = l->next) {
        if (slotHas(slotOf(l), anyWith, flag)) jump = l;
    }
    if (jump == nullptr) return;
    unsigned long long tj = slotOf(jump)->getTime(), ts = 0;
    GList *target = jumpTarget(isDC, &ts);
    if (target == nullptr || positionOf(target) >= positionOf(jump) || ts > tj) return;
    // Both calls get the length from target to jump. With ts 100 and tj 500 that is 400: later
    // events make room of 400 and the copy of an event at 100 lands at 500.
    addTimeOffsetAfter(slotOf(jump), tj - ts);
    GList *copies = cloneAllMidiEventsBetween(slotOf(target), slotOf(jump), tj - ts);
    for (GList *l = copies; l != nullptr; l = l->next) {
        KivMidiEvent *copy = (KivMidiEvent *) l->data;
        // The stop goes on the copies alone, so the first pass plays on through the Fine and the
        // second can end there.
        if (copy->m_segno_flags & SEGNO_FINE) copy->m_segno_flags |= SEGNO_STOP;
    }
    placeMidiEventsAfter(slotOf(jump), copies);
}

void KivResource::handleDSalCoda(bool isDC)
{
    unsigned flag = isDC ? SEGNO_DC_AL_CODA : SEGNO_DS_AL_CODA;
    GList *jump = nullptr;
    for (GList *l = m_midi_events; l != nullptr; l = l->next) {
        if (slotHas(slotOf(l), endWith, flag)) jump = l;
    }
    if (jump == nullptr) return;
    unsigned long long tj = slotOf(jump)->getTime(), ts = 0;
    GList *target = jumpTarget(isDC, &ts);
    if (target == nullptr || target->next == nullptr) return;
    int jumpPos = positionOf(jump);
    // The al-Coda point: the earliest marked end between the target and the jump.
    GList *alCoda = nullptr;
    // Walking back from the end, the last hit kept is the earliest. A marked end after the jump
    // gives up; one in the jump slot itself is ignored.
    for (GList *l = g_list_last(m_midi_events); l != nullptr && l != target; l = l->prev) {
        if (!slotHas(slotOf(l), endWith, SEGNO_AL_CODA)) continue;
        int pos = positionOf(l);
        if (pos > jumpPos) return;
        if (pos < jumpPos) alCoda = l;
    }
    if (alCoda == nullptr) return;
    GList *coda = nullptr;
    bool atOrAfterJump = false;
    for (GList *l = m_midi_events; l != nullptr; l = l->next) {
        if (l == jump) atOrAfterJump = true;
        if (!slotHas(slotOf(l), startWith, SEGNO_CODA_MARK)) continue;
        if (!atOrAfterJump) return;
        coda = l;
    }
    if (coda == nullptr) return;
    unsigned long long tc = slotOf(alCoda)->getTime();
    if (ts > tc || ts > tj) return;
    KivMidiTimeSlot *jumpSlot = slotOf(jump), *codaSlot = slotOf(coda);
    // Room and shift differ here. With ts 100, tc 300 and tj 500 the room is 200, the length
    // copied, and the copies move by 400, so they fill 500 to 700 and a coda start at 600 moves to
    // 800.
    addTimeOffsetAfter(jumpSlot, tc - ts);
    GList *copies = cloneAllMidiEventsBetween(slotOf(target), slotOf(alCoda), tj - ts);
    for (GList *l = copies; l != nullptr; l = l->next) {
        KivMidiEvent *copy = (KivMidiEvent *) l->data;
        // Marks the copied al-Coda ends so that the search below tells them from the originals.
        // The test is for equality, so an end with further flags is not marked.
        if (copy->isEndLike() && copy->m_segno_flags == SEGNO_AL_CODA) copy->m_segno_flags |= SEGNO_AL_CODA_COPY;
    }
    placeMidiEventsAfter(jumpSlot, copies);
    if (jumpSlot == codaSlot) return;
    GList *copyEnd = nullptr, *codaStart = nullptr;
    for (GList *l = m_midi_events; l != nullptr; l = l->next) {
        for (KivMidiEvent *event : slotOf(l)->m_events) {
            if (event->m_segno_flags & SEGNO_AL_CODA_COPY) {
                copyEnd = l;
                break;
            }
            if (startWith(event, SEGNO_CODA_MARK)) {
                codaStart = l;
                break;
            }
        }
    }
    if (copyEnd == nullptr || codaStart == nullptr) return;
    unsigned long long tm = slotOf(copyEnd)->getTime(), tk = slotOf(codaStart)->getTime();
    if (!(tm < tk)) return;
    // Cuts out what lies between the copy's end and the coda. In the example tm is 700 and tk 800,
    // so the coda moves back by 100 to 700.
    subTimeOffsetAfter(slotOf(copyEnd), tk - tm);
    removeAllMidiEventsBetween(slotOf(copyEnd), slotOf(codaStart));
}

// ---------------------------------------------------------------------------------------------
// Dynamics and tempo

void KivResource::applyDynamicsAndTempoChanges(double startTempo)
{
    settleTimes();
    struct Crescendo {
        bool active = false;
        GList *slot = nullptr;
        unsigned long long time = 0;
        int volume = 0;
    } crescendo[16];
    struct {
        bool active = false;
        GList *slot = nullptr;
        unsigned long long time = 0;
        double tempo = 0.0;
    } accel;
    // Loudness of a voice relative to voice 0, fixed before volumes change. With 100 and 50 the
    // ratio is 0.5, so a later volume of 80 gives 80 and 40. A voice other than 0 with a volume
    // below 2 counts as mute.
    double ratio[16][4];
    for (int c = 0; c < 16; c++) {
        int base = m_channel_volumes[c][0];
        for (int w = 0; w < 4; w++) {
            int volume = m_channel_volumes[c][w];
            if (w == 0) ratio[c][w] = 1.0;
            else if (volume < 2) ratio[c][w] = 0.0;
            else ratio[c][w] = base < 1 ? 1.0 : (double) volume / base;
        }
    }
    auto setVolumes = [&](int c, int volume) {
        for (int w = 0; w < 4; w++) m_channel_volumes[c][w] = clampByte((long long) (ratio[c][w] * volume + 0.5), 0);
    };
    m_tempo = startTempo;
    for (GList *l = m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = slotOf(l);
        for (KivMidiEvent *event : slot->m_events) {
            int c = event->m_channel & 0x0f;
            switch (event->m_type) {
            case MIDI_EVENT_NOTEON:
                event->m_velocity = (unsigned char) clampByte(m_channel_volumes[c][event->m_voice & 3] & 0xff, 1);
                break;
            case PSEUDO_EVENT_VOLUME:
                setVolumes(c, event->m_value);
                break;
            case PSEUDO_EVENT_CRESC_START:
                crescendo[c] = {true, l, event->m_time, m_channel_volumes[c][0]};
                break;
            case PSEUDO_EVENT_CRESC_END: {
                if (!crescendo[c].active) break;
                crescendo[c].active = false;
                int start = crescendo[c].volume;
                long long d = event->m_value;
                // Keeps the goal within 0 to 127: from 100 a change of 40 becomes 27.
                if (start + d >= 128) d = 127 - start;
                if (start + d < 0) d = -start;
                unsigned long long span = event->m_time - crescendo[c].time;
                // A short or backward span is dropped with the volume left as it was; the
                // comparison also catches a span that wrapped round.
                if (event->m_time <= crescendo[c].time || span <= 100) break;
                for (GList *r = crescendo[c].slot; r != nullptr; r = r->next) {
                    KivMidiTimeSlot *ramp = slotOf(r);
                    if (ramp->isEmpty()) continue;
                    double t = (double) (ramp->getTime() - crescendo[c].time);
                    for (KivMidiEvent *note : ramp->m_events) {
                        if (!note->isNoteOn() || (note->m_channel & 0x0f) != c) continue;
                        // From 60 with a change of 40, a note halfway gets 20 + 60 = 80, and a
                        // voice with ratio 0.5 gets 40.
                        double volume = (double) ((long long) (t * d / span + 0.5) + start) * ratio[c][note->m_voice & 3];
                        note->m_velocity = (unsigned char) clampByte((long long) volume, 1);
                    }
                    if (r == l) {
                        setVolumes(c, (int) (start + d));
                        break;
                    }
                }
                break;
            }
            case PSEUDO_EVENT_TEMPO:
                m_tempo = event->m_tempo;
                slot->m_tempo = m_tempo;
                break;
            case PSEUDO_EVENT_ACCEL_START:
                accel.active = true;
                accel.slot = l;
                accel.time = event->m_time;
                accel.tempo = m_tempo;
                break;
            case PSEUDO_EVENT_ACCEL_END: {
                if (!accel.active) break;
                accel.active = false;
                if (accel.tempo <= 0.0) break;
                // A whole number of beats a minute stays whole although 60000 / t is inexact.
                double target = std::trunc(60000.0 / accel.tempo + 1e-6) + event->m_value;
                target = std::max(20.0, std::min(300.0, target));
                // The change is given in beats a minute but the ramp runs in milliseconds: tempo
                // 500 is 120, a change of -20 makes 100 or 600 ms, so diff is 100 and a slot
                // halfway gets 550.
                double diff = 60000.0 / target - accel.tempo;
                if (event->m_time <= accel.time || event->m_time - accel.time <= 100) break;
                double span = (double) (event->m_time - accel.time);
                for (GList *r = accel.slot; r != nullptr; r = r->next) {
                    KivMidiTimeSlot *ramp = slotOf(r);
                    if (ramp->isEmpty()) continue;
                    if (r == l) {
                        // The end slot gets the goal itself, and m_tempo carries it on as the base
                        // for a later change.
                        ramp->m_tempo = accel.tempo + diff;
                        m_tempo = ramp->m_tempo;
                        break;
                    }
                    ramp->m_tempo = (double) (ramp->getTime() - accel.time) * diff / span + accel.tempo;
                }
                break;
            }
            default:
                break;
            }
        }
    }
    // The walk used m_tempo as its running value, so it is set back to what holds at the start; a
    // slot tempo of 0 counts as not set.
    m_tempo = startTempo;
    GList *first = firstFilledNode();
    if (first != nullptr && slotOf(first)->m_tempo > 0.0) m_tempo = slotOf(first)->m_tempo;
}
