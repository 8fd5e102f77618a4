// The MIDI recorder: metronome and count-in on the 4 ms timer, stamping of the notes played,
// and the import of the take through the MIDI-to-notes editor.

#include "importers/KivMidiRecorder.h"

#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "resources/KivClock.h"
#include "resources/KivResource.h"
#include "resources/KivSequencer.h"

namespace {

// Ticks of a whole note. Divided by the denominator it gives one beat: 46126080 / 4 = 11531520 for
// a quarter, 5765760 for an eighth.
constexpr unsigned long long WHOLE_TICKS = 46126080ULL;
constexpr int EDITOR_DENSITY = 20;   // thinning of tempo and volume changes, per cent

}   // namespace

// Numerator, denominator and tempo are raised to at least 1 here because they serve as divisors
// later: the numerator in nextClickPitch(), the denominator in tickTime(), the tempo in import().
KivMidiRecorder::KivMidiRecorder(int numerator, int denominator, int key, int midiProgram, int tempo, int volume,
                                 bool tripletRecognition, bool forcePiano, bool dontSplitTracks)
    : m_numerator(numerator < 1 ? 1 : numerator), m_denominator(denominator < 1 ? 1 : denominator),
      m_midi_program(midiProgram), m_tempo(tempo < 1 ? 1 : tempo), m_volume(volume),
      m_triplet_recognition(tripletRecognition)
{
    m_beat_ms = beatMilliseconds(m_tempo, m_denominator);
    // The beat is split into whole seconds and a rest in microseconds, 500 ms giving 0 and 500000;
    // tickTime() joins the two again.
    m_beat_seconds = (int) (m_beat_ms / 1000);
    m_beat_microseconds = (int) (m_beat_ms % 1000) * 1000;
    m_editor = new KivIdiotsEditor(EDITOR_DENSITY, EDITOR_DENSITY, forcePiano, false, dontSplitTracks, false);
    m_editor->addTimeSig(0, m_numerator, m_denominator);
    m_editor->addKeySig(0, key);
}

KivMidiRecorder::~KivMidiRecorder()
{
    // The timer goes first: its callback holds a bare pointer to this recorder and would otherwise
    // run on a deleted object.
    KivClock::removeTimeout(m_timer);
    delete m_editor;
}

unsigned long long KivMidiRecorder::beatMilliseconds(int tempo, int denominator)
{
    if (tempo < 1) tempo = 1;
    if (denominator < 1) denominator = 1;
    // The constant over the tempo is a whole note in ms, so tempo 200000 gives 2000, and
    // denominator 4 makes that 500. The fraction is cut off, and a result of 0 becomes 1 because
    // tickTime() divides by it.
    const unsigned long long ms = (unsigned long long) (400000000.0 / tempo / denominator);
    return ms > 0 ? ms : 1;
}

unsigned long long KivMidiRecorder::tickTime(unsigned long long elapsedMs) const
{
    // The counter runs one ahead of the beats completed, as the click that opened the current beat
    // is counted already. With counter 2, 250 ms after the click and 500 ms beats in 4/4, the
    // result is 750 x 46126080 / 4 / 500 = 17297280, one and a half quarters. Multiplying first
    // keeps the integer divisions from losing the fraction of a beat.
    const unsigned long long beats = m_beat_counter > 0 ? m_beat_counter - 1 : 0;
    const unsigned long long beatMs = (unsigned long long) m_beat_seconds * 1000ULL + m_beat_microseconds / 1000;
    return (beats * beatMs + elapsedMs) * WHOLE_TICKS / (unsigned long long) m_denominator / m_beat_ms;
}

int KivMidiRecorder::nextClickPitch() const
{
    // The counter holds the clicks made so far. In 4/4 it is 1, 2 and 3 for the weak beats and 4
    // when the next downbeat is due.
    return m_beat_counter % (unsigned) m_numerator == 0 ? DOWNBEAT_CLICK : BEAT_CLICK;
}

void KivMidiRecorder::sendProgramChange()
{
    KivSeqEvent change;
    change.m_type = KIV_SEQ_PGMCHANGE;
    change.m_channel = 0;
    change.m_value = m_midi_program & 0x7f;
    KivResource::m_alsa_out_seq->send(change);
}

void KivMidiRecorder::startRecording()
{
    // sendProgramChange() and the click below use the output client without a test of their own,
    // so this check must stay ahead of them.
    if (KivResource::m_playing || KivResource::m_alsa_out_seq == nullptr || KivResource::m_alsa_in_seq == nullptr)
        return;
    sendProgramChange();
    m_poll_descriptor_count = KivResource::m_alsa_in_seq->pollDescriptorCount();
    // Starts at 1 because the first downbeat is played right here and not by tick().
    m_beat_counter = 1;
    m_recording = true;
    m_counted_in = false;
    int click = DOWNBEAT_CLICK;
    KivResource::playImmediately(CLICK_CHANNEL, CLICK_PROGRAM, 1, &click, m_volume);
    m_last_beat_time = KivClock::monotonicMicroseconds();
    m_next_beat_time = m_last_beat_time + (gint64) m_beat_ms * 1000;
    KivClock::removeTimeout(m_timer);
    m_timer = KivClock::addTimeout(TIMER_MS, timerCallback, this);
}

void KivMidiRecorder::stopRecording()
{
    m_editor->changeChannelAndPgm(0, 0, m_midi_program);
    m_recording = false;
    m_counted_in = false;
    KivClock::removeTimeout(m_timer);
    m_timer = 0;
}

gboolean KivMidiRecorder::timerCallback(gpointer data)
{
    KivMidiRecorder *recorder = (KivMidiRecorder *) data;
    // The timer is one-shot: FALSE ends it and tick() arms the next. The id is cleared first so
    // that nobody later removes a timer that has already fired.
    recorder->m_timer = 0;
    if (!recorder->m_recording) return FALSE;
    recorder->tick();
    return FALSE;
}

// One click is due: the count-in ends at the second downbeat, which is time 0 of the take.
void KivMidiRecorder::advanceBeat(int *click)
{
    *click = nextClickPitch();
    // Counted after the pitch is chosen, since nextClickPitch() expects the number of clicks
    // before this one.
    m_beat_counter++;
    if (*click == DOWNBEAT_CLICK && !m_counted_in) {
        m_counted_in = true;
        m_beat_counter = 1;
    }
    m_last_beat_time = KivClock::monotonicMicroseconds();
    m_next_beat_time = m_last_beat_time + (gint64) m_beat_ms * 1000;
}

void KivMidiRecorder::tick()
{
    int click = 0;
    // The beat moves on before the input is read, so a key struck on the click is timed from the
    // new beat. The click sounds after the read, and the timer is armed last, so two ticks cannot
    // overlap.
    if (KivClock::monotonicMicroseconds() >= m_next_beat_time) advanceBeat(&click);
    if (m_counted_in && m_poll_descriptor_count > 0 && KivResource::m_alsa_in_seq != nullptr &&
        KivResource::m_alsa_in_seq->inputReady()) {
        const gint64 elapsedUs = KivClock::monotonicMicroseconds() - m_last_beat_time;
        readMidiEvents(tickTime(elapsedUs > 0 ? (unsigned long long) elapsedUs / 1000 : 0));
    }
    if (click != 0) KivResource::playImmediately(CLICK_CHANNEL, CLICK_PROGRAM, 1, &click, m_volume);
    m_timer = KivClock::addTimeout(TIMER_MS, timerCallback, this);
}

void KivMidiRecorder::readMidiEvents(unsigned long long t)
{
    KivSequencerClient *in = KivResource::m_alsa_in_seq;
    if (in == nullptr) return;
    KivSeqEvent event;
    while (in->readEvent(&event)) {
        if (event.m_type != KIV_SEQ_NOTEON && event.m_type != KIV_SEQ_NOTEOFF) continue;
        // Values no MIDI message carries are dropped with the rest.
        if (event.m_param < 0 || event.m_param > 127 || event.m_value < 0 || event.m_value > 127) continue;
        // By MIDI convention a note-on with velocity 0 is a note-off, so it closes the note.
        if (event.m_type == KIV_SEQ_NOTEON && event.m_value > 0) m_editor->addNote(event.m_param, 64, t, 0, 0);
        else m_editor->closeNote(event.m_param, t, 0, 0);
        if (KivResource::m_alsa_out_seq != nullptr) {
            KivSeqEvent echo = event;
            echo.m_channel = 0;
            echo.m_source_client = 0;
            KivResource::m_alsa_out_seq->send(echo);
        }
        m_last_event_time = t;
    }
}

// A take without a finished note gives no score. It is quantised like a MIDI file, plays at
// the tempo its beats were counted in, and every part gets channel 0.
bool KivMidiRecorder::import()
{
    m_editor->setLastTime(m_last_event_time);
    // Tested before quantising, on the notes as they were recorded.
    if (!hasFinishedNote()) return false;
    m_editor->quantise(m_main_window, m_triplet_recognition);
    m_editor->fillParts(this);
    // Milliseconds per quarter: 100000000 / 200000 = 500 at 120 bpm.
    m_tempo_inverse = 100000000.0 / m_tempo;
    for (int i = 0; i < m_partcount; i++) m_parts[i].m_midi_channel = 0;
    return m_partcount > 0;
}

bool KivMidiRecorder::hasFinishedNote() const
{
    for (GList *i = m_editor->m_instruments; i != nullptr; i = i->next)
        for (GList *l = ((KivIdiotsInstrument *) i->data)->m_voices[0]; l != nullptr; l = l->next)
            if (((KivIdiotsNote *) l->data)->m_valid) return true;
    return false;
}
