// The replay engine: the prepared time line played slot by slot on one-shot timers, each
// armed 10 ms early and then slept to its due time; sounding notes highlighted and followed.

#include "resources/KivResource.h"

#include <cmath>
#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivClock.h"
#include "resources/KivMidiEvent.h"
#include "resources/KivMidiTimeSlot.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivScoreConstants.h"

// Plays the prepared time line by walking its slots, one timer call at a time. startReplay strips
// the line, sends slots until one has notes to show, sets the first due time and arms the timer.
// playNext then sends one slot, moves m_next_due_time on and arms the timer again, until
// finishReplay or stopReplay ends the run. They share m_current_slot, the next slot to play, and
// two lists below that tell what to draw and which notes still need a note-off.
GList* KivResource::m_current_slot = nullptr;
guint KivResource::m_play_timer = 0;
struct timeval KivResource::m_next_due_time = {0, 0};

namespace {

constexpr guint EARLY_MS = 10;

// Notes whose state changed in the slot being played.
std::vector<KivNote*> highlighted;

// Note-ons sent and not yet ended, so that a stop can end every one.
struct SoundingNote {
    int m_channel;
    int m_pitch;
};
std::vector<SoundingNote> sounding;

KivMidiTimeSlot* slotOf(GList* node)
{
    return static_cast<KivMidiTimeSlot*>(node->data);
}

unsigned long long ticksToNext(GList* node)
{
    // The last slot has no successor, so its wait is 0. A successor that is not later also gives
    // 0, which keeps the unsigned subtraction from wrapping.
    if (node == nullptr || node->next == nullptr) return 0;
    const unsigned long long now = slotOf(node)->getTime();
    const unsigned long long next = slotOf(node->next)->getTime();
    return next > now ? next - now : 0;
}

long long microsecondsOf(const struct timeval& tv)
{
    return (long long) tv.tv_sec * 1000000LL + tv.tv_usec;
}

struct timeval timevalOf(long long us)
{
    struct timeval tv;
    tv.tv_sec = (time_t) (us / 1000000LL);
    tv.tv_usec = (suseconds_t) (us % 1000000LL);
    return tv;
}

bool tiedOnward(const KivMidiEvent* event, bool trillException)
{
    const KivNote* note = event->m_note;
    if (note == nullptr || note->m_tied_forward == nullptr) return false;
    // With trillException set, a tied note in a trill chord counts as not tied and gets its own
    // note-off. playNext asks for this, startReplay does not.
    return !(trillException && note->m_chord != nullptr && (note->m_chord->m_status & STAT_TRILL));
}

bool tiedFromBefore(const KivMidiEvent* event, bool trillException)
{
    const KivNote* note = event->m_note;
    if (note == nullptr || note->m_tied_backward == nullptr) return false;
    // The trill test looks at the chord the tie comes from, as tiedOnward does, so both ends of
    // one tie get the same answer.
    const KivChordOrRest* partner = note->m_tied_backward->m_chord;
    return !(trillException && partner != nullptr && (partner->m_status & STAT_TRILL));
}

void noteOn(const KivMidiEvent* event)
{
    KivResource::sendNoteOn(event->m_channel, event->m_value, event->m_program, event->m_velocity);
    // The masked values are stored because noteOff masks before it compares: channel 17 is kept as
    // 1.
    sounding.push_back({event->m_channel & 0x0f, event->m_value & 0x7f});
}

void noteOff(const KivMidiEvent* event)
{
    KivResource::sendNoteOff(event->m_channel, event->m_value);
    const int channel = event->m_channel & 0x0f;
    const int pitch = event->m_value & 0x7f;
    // Only the first match goes, so a pitch started twice on a channel needs two note-offs before
    // it has left the list.
    for (auto it = sounding.begin(); it != sounding.end(); ++it) {
        if (it->m_channel == channel && it->m_pitch == pitch) {
            sounding.erase(it);
            break;
        }
    }
}

void highlight(KivNote* note, unsigned char state)
{
    if (note == nullptr) return;
    // State 1 marks a note starting in this slot, 2 one that ends in it.
    note->m_active = state;
    highlighted.push_back(note);
}

void drawHighlighted()
{
    KivMainWindow* window = KivResource::getMainWindow();
    if (window && !highlighted.empty()) window->drawPlayingNotes(highlighted.data(), (int) highlighted.size());
}

}   // namespace

long long KivResource::slotDelayMs(unsigned long long ticks)
{
    // m_tempo is the milliseconds that NOTE_4 ticks last: at 500, half of NOTE_4 gives 250 ms.
    // Fractions of a millisecond are cut off.
    return (long long) std::trunc((double) ticks / (double) NOTE_4 * m_tempo);
}

void KivResource::armReplayTimer(long long delayMs, bool early)
{
    if (delayMs < 0) delayMs = 0;
    guint ms = (guint) delayMs;
    // 500 ms becomes 490 and 11 becomes 1, while 10 stays 10, so the result cannot reach zero or
    // wrap.
    if (early && ms > EARLY_MS) ms -= EARLY_MS;
    m_play_timer = KivClock::addTimeout(ms, playNext, nullptr);
}

void KivResource::startReplay(KivNote* note, double tempo)
{
    applyDynamicsAndTempoChanges(tempo);
    removeMeasureAndVolumeEvents();
    // 255 equals no 7-bit program, so the first note on each channel sends a program change,
    // whatever the preview or keyboard input has set there.
    for (int& program : m_channel_programs) program = 255;
    KivMainWindow* window = getMainWindow();
    if (m_midi_events == nullptr) {
        if (window) window->stopReplayToggle();
        return;
    }
    stopMidiInput();
    KivClock::removeTimeout(m_play_timer);
    m_play_timer = 0;
    sounding.clear();

    // From a note: its slot, with the tempo in force there.
    GList* start = m_midi_events;
    m_tempo = tempo;
    if (note != nullptr) {
        double carried = tempo;
        bool found = false;
        // The first slot with a note-on of this note is taken. Tempo changes passed on the way are
        // carried along, so replay from the middle runs at the tempo reached there.
        for (GList* l = m_midi_events; l && !found; l = l->next) {
            KivMidiTimeSlot* slot = slotOf(l);
            if (slot->m_tempo > 0.0) carried = slot->m_tempo;
            for (KivMidiEvent* event : slot->m_events) {
                if (event->isNoteOn() && event->m_note == note) {
                    start = l;
                    m_tempo = carried;
                    found = true;
                    break;
                }
            }
        }
    }

    m_playing = true;
    if (window) window->repaint();
    bool firstNoteOn = true;
    for (GList* l = start; l; l = l->next) {
        KivMidiTimeSlot* slot = slotOf(l);
        if (slot->m_tempo > 0.0) m_tempo = slot->m_tempo;
        const long long delay = slotDelayMs(ticksToNext(l));
        highlighted.clear();
        for (KivMidiEvent* event : slot->m_events) {
            if (event->isNoteOff()) {
                if (!tiedOnward(event, false)) noteOff(event);
                highlight(event->m_note, 2);
            } else if (event->m_type == MIDI_EVENT_CONTROLLER) {
                sendController(event->m_value, event->m_channel, event->m_velocity);
            } else if (event->isNoteOn()) {
                if (!tiedFromBefore(event, false)) noteOn(event);
                if (firstNoteOn && window && event->m_note) window->showNote(event->m_note);
                firstNoteOn = false;
                highlight(event->m_note, 1);
            }
        }
        // A slot without notes, such as one of controllers only, is sent and followed by the next
        // at once. The first slot with notes starts the clock.
        if (highlighted.empty()) continue;
        if (l->next == nullptr) break;
        drawHighlighted();
        // Due times count on the monotonic clock: a wall-clock step neither stalls nor rushes replay.
        m_next_due_time = timevalOf(KivClock::monotonicMicroseconds() + delay * 1000LL);
        armReplayTimer(delay, false);
        m_current_slot = l->next;
        return;
    }
    drawHighlighted();
    finishReplay();
}

gboolean KivResource::playNext(gpointer data)
{
    (void) data;
    // This one-shot timer is gone once FALSE is returned, so its id is dropped before stopReplay
    // could try to remove it.
    m_play_timer = 0;
    if (m_current_slot == nullptr) return FALSE;
    if (!m_playing) {
        stopReplay();
        return FALSE;
    }
    GList* current = m_current_slot;
    KivMidiTimeSlot* slot = slotOf(current);
    const unsigned long long ticks = ticksToNext(current);

    const struct timeval now = timevalOf(KivClock::monotonicMicroseconds());
    // A positive wait is what the early timer left over. A late call has none and plays at once.
    const long long wait = subtractTimevals(&m_next_due_time, &now);
    if (wait > 0) KivClock::sleepMicroseconds((unsigned long) wait);
    // Stopped while waiting for the due time.
    if (!m_playing || m_current_slot != current) return FALSE;

    highlighted.clear();
    bool stop = false;
    // Note-offs get a pass of their own, so a pitch repeated at this time is ended before it is
    // struck again, whatever the order inside the slot.
    for (KivMidiEvent* event : slot->m_events) {
        if (event->isNoteOff()) {
            if (!tiedOnward(event, true)) noteOff(event);
            highlight(event->m_note, 2);
        }
        if ((event->isNoteOff() || event->m_type == PSEUDO_EVENT_REST_END) && (event->m_segno_flags & SEGNO_STOP))
            stop = true;
    }
    if (stop) {
        // Drawing must come before stopReplay, which empties the highlighted list.
        drawHighlighted();
        stopReplay();
        KivMainWindow* window = getMainWindow();
        if (window) window->stopReplayToggle();
        return FALSE;
    }
    KivMainWindow* window = getMainWindow();
    for (KivMidiEvent* event : slot->m_events) {
        if (event->isNoteOn()) {
            if (!tiedFromBefore(event, true)) noteOn(event);
            if (window && event->m_note) window->showNote(event->m_note);
            highlight(event->m_note, 1);
        } else if (event->m_type == MIDI_EVENT_CONTROLLER) {
            sendController(event->m_value, event->m_channel, event->m_velocity);
        }
    }
    // A tempo set in this slot rules the wait after it, so it is taken before the delay is worked
    // out.
    if (slot->m_tempo > 0.0) m_tempo = slot->m_tempo;

    // The next due time counts from this slot's due time, so that lateness does not add up.
    const long long delay = slotDelayMs(ticks);
    // A slot due at 1000 ms but played at 1004, with a delay of 500, makes the next one due at
    // 1500, not 1504.
    m_next_due_time = timevalOf(microsecondsOf(m_next_due_time) + delay * 1000LL);
    drawHighlighted();
    m_current_slot = current->next;
    if (m_current_slot != nullptr) armReplayTimer(delay, true);
    else finishReplay();
    return FALSE;
}

// The end of the time line: whatever still sounds is ended and the play toggle goes off.
void KivResource::finishReplay()
{
    // sendNoteOff leaves the list alone. The local noteOff would erase from it during the walk.
    for (const SoundingNote& note : sounding) sendNoteOff(note.m_channel, note.m_pitch);
    sounding.clear();
    m_current_slot = nullptr;
    m_playing = false;
    KivMainWindow* window = getMainWindow();
    if (window) window->stopReplayToggle();
}

// A stop ends at once: no timer call follows, every sounding note gets its note-off.
void KivResource::stopReplay()
{
    // The timer goes first, so that playNext cannot run on a replay that has already ended.
    KivClock::removeTimeout(m_play_timer);
    m_play_timer = 0;
    m_current_slot = nullptr;
    for (const SoundingNote& note : sounding) sendNoteOff(note.m_channel, note.m_pitch);
    sounding.clear();
    highlighted.clear();
    m_playing = false;
    allSoundOff();
    KivMainWindow* window = getMainWindow();
    if (window) {
        window->resetActiveFlags();
        window->repaint();
    }
}
