// The MIDI recorder in fake time with the recording sequencer: beat lengths, the metronome
// and its count-in, the score times of the notes played, the timer's end, and the record
// toggle of a score window that turns the take into a new window.

#include <gtest/gtest.h>

#include <vector>

#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "importers/KivMidiRecorder.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivClock.h"
#include "resources/KivResource.h"
#include "resources/KivSequencer.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/WindowFixture.h"

namespace {

// 120 * 100000 / 60 = 200000. Beats at this tempo last 500 ms in the quarter-based meters below,
// which is where the 500, 1000 and 2000 ms steps come from.
constexpr int BPM_120 = 200000;   // the record settings' tempo unit: bpm x 100000 / 60
// Length of a quarter note in score time units. Expected starts, ends and durations are written as
// multiples of it, so a half note is 2 * QUARTER.
constexpr unsigned long long QUARTER = 11531520ULL;

// The sequencer and the clock of every test here.
struct FakeStudio {
    // Both fakes are members, so they are destroyed only after the destructor body has detached
    // them from the global hooks.
    KivRecordingSequencer m_seq;
    KivManualClock m_clock;

    // Any sequencer still open is closed first, so that the reopening below goes through the fake
    // backend. The list of sent events is then emptied, because tests look at its first entry or
    // expect it to be empty and must not see what the opening itself sent.
    FakeStudio()
    {
        KivResource::closeSequencer();
        KivSequencer::setBackend(&m_seq);
        KivClock::setSource(&m_clock);
        KivResource::openSequencer();
        m_seq.m_sent.clear();
    }
    ~FakeStudio()
    {
        // Closing comes before the backend is taken away, so the sequencer is shut through the
        // same backend that opened it.
        KivResource::closeSequencer();
        KivSequencer::setBackend(nullptr);
        KivClock::setSource(nullptr);
    }

    // The fake clock counts in microseconds, hence the factor of 1000.
    void advanceMs(unsigned long long ms) { m_clock.advance(ms * 1000ULL); }

    // Pitches of the metronome's note-ons, in order.
    std::vector<int> clicks() const
    {
        // Channel numbers in events start at 0, so 9 is MIDI channel 10. Filtering on it keeps the
        // echoes of played notes, which go out on channel 0, from being counted as clicks.
        std::vector<int> out;
        for (const KivRecordingSequencer::Sent &s : m_seq.m_sent)
            if (s.m_event.m_type == KIV_SEQ_NOTEON && s.m_event.m_channel == 9) out.push_back(s.m_event.m_param);
        return out;
    }
};

// Collects the first voice of the first recorded instrument. The result is empty while the
// recorder has no editor or the editor no instruments. The pointers are the editor's own notes,
// not copies, so the tests read them while the recorder is still in scope.
std::vector<const KivIdiotsNote *> takeNotes(KivMidiRecorder &recorder)
{
    std::vector<const KivIdiotsNote *> out;
    KivIdiotsEditor *editor = recorder.getEditor();
    if (editor == nullptr || editor->m_instruments == nullptr) return out;
    const KivIdiotsInstrument *instrument = (const KivIdiotsInstrument *) editor->m_instruments->data;
    for (GList *l = instrument->m_voices[0]; l != nullptr; l = l->next) out.push_back((const KivIdiotsNote *) l->data);
    return out;
}

}   // namespace

TEST(MidiRecorderTiming, BeatLengthFollowsTempoAndBeatUnit)
{
    // Expected beat length is 60000 / bpm * 4 / denominator: 120 bpm over 8 gives 250 ms, 30 bpm
    // over 2 gives 4000 ms. The last two fields are the same length split into whole seconds and
    // the remaining microseconds. At 102 bpm the 588.235 ms are cut to 588, and the microseconds
    // follow the cut value: 588000, not 588235.
    struct Case { int bpm; int denominator; unsigned long long ms; int seconds; int microseconds; };
    const Case cases[] = {
        {120, 4, 500, 0, 500000}, {120, 8, 250, 0, 250000}, {30, 2, 4000, 4, 0}, {102, 4, 588, 0, 588000},
    };
    for (const Case &c : cases) {
        // The recorder is only asked for its beat length and never started, so this test needs no
        // fake sequencer or clock.
        KivMidiRecorder recorder(4, c.denominator, 0, 0, c.bpm * 100000 / 60, 64, false, false, false);
        EXPECT_EQ(recorder.getBeatMs(), c.ms) << c.bpm << "/" << c.denominator;
        EXPECT_EQ(recorder.getBeatSeconds(), c.seconds) << c.bpm << "/" << c.denominator;
        EXPECT_EQ(recorder.getBeatMicroseconds(), c.microseconds) << c.bpm << "/" << c.denominator;
    }
    // Settings no dialog gives still make a usable beat.
    KivMidiRecorder odd(0, 0, 0, 0, 0, 64, false, false, false);
    EXPECT_GE(odd.getBeatMs(), 1u);
}

class MidiRecorderTest : public ::testing::Test {
protected:
    // Built anew for each test. Recorders are locals of the test bodies, so they are gone before
    // the fake sequencer and clock are.
    FakeStudio m_studio;
};

TEST_F(MidiRecorderTest, ThreeFourCountsInOneMeasureOnChannelTen)
{
    // Program 5 and volume 90 differ from the values the other tests pass, so the checks below
    // show that these very settings reach the events.
    KivMidiRecorder recorder(3, 4, 0, 5, BPM_120, 90, false, false, false);
    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording());
    // The take's program goes out first, on channel 0.
    ASSERT_FALSE(m_studio.m_seq.m_sent.empty());
    const KivSeqEvent &first = m_studio.m_seq.m_sent[0].m_event;
    EXPECT_EQ(first.m_type, KIV_SEQ_PGMCHANGE);
    EXPECT_EQ(first.m_channel, 0);
    EXPECT_EQ(first.m_value, 5);

    // The count-in clicks fall at 0, 500 and 1000 ms. At 1000 ms the third one has just sounded
    // and the count-in measure is not yet over.
    m_studio.advanceMs(1000);
    EXPECT_FALSE(recorder.isCountedIn());
    m_studio.advanceMs(500);   // the second downbeat is time 0 of the take
    EXPECT_TRUE(recorder.isCountedIn());
    // The counter is already 1 on the downbeat at time 0.
    EXPECT_EQ(recorder.getBeatCounter(), 1u);
    // This brings the clock to 3050 ms, just past the click at 3000. Clicks at 0, 500 and so on up
    // to 3000 make seven: two full measures and a third downbeat, with 48 on each downbeat and 40
    // on the other beats.
    m_studio.advanceMs(1550);
    EXPECT_EQ(m_studio.clicks(), (std::vector<int>{48, 40, 40, 48, 40, 40, 48}));

    // Each click is program 1 on MIDI channel 10 at the configured volume, 500 ms apart.
    std::vector<long long> times;
    int programChanges = 0;
    for (const KivRecordingSequencer::Sent &s : m_studio.m_seq.m_sent) {
        if (s.m_event.m_channel != 9) continue;
        if (s.m_event.m_type == KIV_SEQ_PGMCHANGE) {
            EXPECT_EQ(s.m_event.m_value, 1);
            programChanges++;
        }
        if (s.m_event.m_type == KIV_SEQ_NOTEON) {
            EXPECT_EQ(s.m_event.m_value, 90);
            times.push_back(s.m_time_us);
        }
    }
    // One program change for each of the seven clicks, not just one at the start.
    EXPECT_EQ(programChanges, 7);
    for (size_t i = 1; i < times.size(); i++) EXPECT_EQ(times[i] - times[i - 1], 500000) << i;
    recorder.stopRecording();
}

TEST_F(MidiRecorderTest, NoteOneBeatAfterTimeZeroStartsAtAQuarter)
{
    KivMidiRecorder recorder(4, 4, 0, 0, BPM_120, 64, false, false, false);
    recorder.startRecording();
    m_studio.advanceMs(2000);   // count-in: time 0 is now
    ASSERT_TRUE(recorder.isCountedIn());
    // An event takes the time of the poll that reads it, not of its queueing. Queued at 496 ms and
    // read at 500, the note starts at exactly one quarter; the release, queued at 996 and read at
    // 1000, ends it at two.
    m_studio.advanceMs(496);
    // The input channel is 3 on purpose: the echo check below can then tell that events are moved
    // to channel 0 and not passed on as they came.
    m_studio.m_seq.queueInput(KIV_SEQ_NOTEON, 3, 60, 100);
    m_studio.advanceMs(4);      // polled with the click of beat 2
    m_studio.advanceMs(496);
    m_studio.m_seq.queueInput(KIV_SEQ_NOTEOFF, 3, 60, 0);
    m_studio.advanceMs(4);
    recorder.stopRecording();

    const std::vector<const KivIdiotsNote *> notes = takeNotes(recorder);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->m_pitch, 60);
    EXPECT_EQ(notes[0]->m_start, QUARTER);
    EXPECT_EQ(notes[0]->m_end, 2 * QUARTER);
    EXPECT_EQ(notes[0]->m_velocity, 64);   // the played velocity is not kept
    EXPECT_TRUE(notes[0]->m_valid);

    // Both events were echoed on channel 0.
    int echoes = 0;
    for (const KivRecordingSequencer::Sent &s : m_studio.m_seq.m_sent)
        if ((s.m_event.m_type == KIV_SEQ_NOTEON || s.m_event.m_type == KIV_SEQ_NOTEOFF) && s.m_event.m_param == 60) {
            EXPECT_EQ(s.m_event.m_channel, 0);
            echoes++;
        }
    EXPECT_EQ(echoes, 2);
}

TEST_F(MidiRecorderTest, PlayedDuringTheCountInWaitsForTimeZero)
{
    // Two beats of 500 ms make the count-in 1000 ms long, which the steps of 300, 300 and 400 ms
    // below add up to.
    KivMidiRecorder recorder(2, 4, 0, 0, BPM_120, 64, false, false, false);
    recorder.startRecording();
    m_studio.advanceMs(300);
    m_studio.m_seq.queueInput(KIV_SEQ_NOTEON, 0, 64, 80);
    m_studio.advanceMs(300);
    EXPECT_EQ(m_studio.m_seq.m_input.size(), 1u);   // not read while counting in
    m_studio.advanceMs(400);                        // time 0 at 1000 ms
    EXPECT_TRUE(m_studio.m_seq.m_input.empty());
    // The key is still held and the take still running here: a note is in the editor from its
    // note-on, before it has an end.
    const std::vector<const KivIdiotsNote *> notes = takeNotes(recorder);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->m_start, 0u);
    recorder.stopRecording();
}

// The wall clock stepping back (a time correction) during a take changes no score time.
TEST_F(MidiRecorderTest, WallClockStepBackLeavesTheBeatsAlone)
{
    KivMidiRecorder recorder(4, 4, 0, 0, BPM_120, 64, false, false, false);
    recorder.startRecording();
    m_studio.advanceMs(2000);
    // Fifteen minutes back, right at time 0. If score times came from the wall clock, the note
    // below would land before the start of the take.
    m_studio.m_clock.stepWallClock(-900LL * 1000000LL);
    m_studio.advanceMs(996);
    m_studio.m_seq.queueInput(KIV_SEQ_NOTEON, 0, 62, 80);
    m_studio.advanceMs(4);
    // A second step while the key is held, so that the end of the note is tested as well as its
    // start.
    m_studio.m_clock.stepWallClock(-5LL * 1000000LL);
    m_studio.advanceMs(496);
    m_studio.m_seq.queueInput(KIV_SEQ_NOTEOFF, 0, 62, 0);
    m_studio.advanceMs(4);
    recorder.stopRecording();
    const std::vector<const KivIdiotsNote *> notes = takeNotes(recorder);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->m_start, 2 * QUARTER);
    EXPECT_EQ(notes[0]->m_end, 3 * QUARTER);
    // The take ran 2000 + 1000 + 500 = 3500 ms, so clicks at 0 to 3500 ms make eight. None is lost
    // or doubled by the steps.
    EXPECT_EQ(m_studio.clicks().size(), 8u);
}

TEST_F(MidiRecorderTest, NoTimerRunsAfterTheStop)
{
    KivMidiRecorder recorder(4, 4, 0, 0, BPM_120, 64, false, false, false);
    recorder.startRecording();
    // 100 ms after the click at 2000 ms, so the recorder is stopped while that click still sounds.
    m_studio.advanceMs(2100);
    recorder.stopRecording();
    EXPECT_FALSE(recorder.isRecording());
    m_studio.advanceMs(300);   // the last click's note-off
    // Counted only after the pending note-off has gone out; taken earlier, the count would differ
    // at the end of the test for a harmless reason.
    const size_t sent = m_studio.m_seq.m_sent.size();
    EXPECT_EQ(m_studio.m_clock.pendingTimers(), 0u);
    // A recorder that still polled would read this event and echo it. The unchanged sent count and
    // the event left in the queue rule out both.
    m_studio.m_seq.queueInput(KIV_SEQ_NOTEON, 0, 60, 80);
    m_studio.advanceMs(5000);
    EXPECT_EQ(m_studio.m_seq.m_sent.size(), sent);
    EXPECT_EQ(m_studio.m_seq.m_input.size(), 1u);
}

TEST_F(MidiRecorderTest, NothingStartsDuringReplayOrWithoutInput)
{
    KivResource::m_playing = true;
    KivMidiRecorder during(4, 4, 0, 0, BPM_120, 64, false, false, false);
    during.startRecording();
    // The flag is global, so it is reset before the checks. Left on, it would also stop the second
    // recorder, and the case without input would prove nothing.
    KivResource::m_playing = false;
    EXPECT_FALSE(during.isRecording());
    EXPECT_TRUE(m_studio.m_seq.m_sent.empty());
    EXPECT_EQ(m_studio.m_clock.pendingTimers(), 0u);

    // The pointer is cleared along with the delete, so that neither the start below nor the
    // closing in FakeStudio's destructor finds a dangling one.
    delete KivResource::m_alsa_in_seq;
    KivResource::m_alsa_in_seq = nullptr;
    KivMidiRecorder withoutInput(4, 4, 0, 0, BPM_120, 64, false, false, false);
    withoutInput.startRecording();
    EXPECT_FALSE(withoutInput.isRecording());
    EXPECT_TRUE(m_studio.m_seq.m_sent.empty());
}

// ---------------------------------------------------------------------------------------------
// The record toggle of a score window

class RecordToggleTest : public WindowFixture {
protected:
    RecordToggleTest() : WindowFixture("/tmp/kivo-record-XXXXXX") {}

    void SetUp() override
    {
        // When the base fixture stops, m_studio and m_window stay null. Each test therefore asks
        // setUpStopped() before it touches them.
        WindowFixture::SetUp();
        if (setUpStopped()) return;
        // The fakes are installed before the window exists, so the window runs on the fake
        // sequencer and clock from its creation on.
        m_studio = new FakeStudio();
        m_window = new KivMainWindow();
        m_window->createWindow(nullptr, nullptr);
        pump();
    }

    void TearDown() override
    {
        // The base fixture is torn down while the fakes are still installed. Deleting the studio
        // is harmless when SetUp stopped early, as the pointer is then null.
        WindowFixture::TearDown();
        delete m_studio;
        m_studio = nullptr;
    }

    void setRecording(bool on)
    {
        // Goes through the toggle action as a click would. GTK signals a toggle only when the
        // state changes, so setting the same state twice does nothing.
        gtk_toggle_action_set_active(m_window->m_midi_record_action, on ? TRUE : FALSE);
    }

    // Plays pitch from beat `from` to beat `to` of the take (beats counted from time 0).
    void play(int pitch, int from, int to) { m_notes.push_back({pitch, from, to}); }

    // Counts in, then feeds the queued notes at their beats, polled with each beat's click.
    void perform(int numerator, unsigned long long beatMs, int beats)
    {
        // Stops 4 ms before time 0, so that each round of the loop queues its events just ahead of
        // a beat and the advance then carries the clock over it. With 3 beats of 500 ms this is
        // 1496 ms, and the first notes are read at 1500.
        m_studio->advanceMs(numerator * beatMs - 4);
        // The last beat is included, because notes that end on it need their note-off: a note
        // played from 2 to 4 is released in the round for beat 4.
        for (int beat = 0; beat <= beats; beat++) {
            for (const Played &p : m_notes) {
                if (p.m_to == beat) m_studio->m_seq.queueInput(KIV_SEQ_NOTEOFF, 0, p.m_pitch, 0);
                if (p.m_from == beat) m_studio->m_seq.queueInput(KIV_SEQ_NOTEON, 0, p.m_pitch, 90);
            }
            m_studio->advanceMs(beatMs);
        }
    }

    int windowCount() const { return (int) g_list_length(KivMainWindow::m_main_windows); }

    // m_to is the beat of the release, so a note from 2 to 4 lasts two beats.
    struct Played { int m_pitch; int m_from; int m_to; };
    std::vector<Played> m_notes;
    FakeStudio *m_studio = nullptr;
    KivMainWindow *m_window = nullptr;
};

TEST_F(RecordToggleTest, TakeBecomesANewWindowAtTheRecordingTempo)
{
    if (setUpStopped()) return;
    m_window->m_record_settings.m_tempo = 170000;   // 102 bpm, the default
    m_window->m_record_settings.m_triplet_recognition = false;
    // The beat in whole milliseconds, as the recorder's timing test expects it for 102 bpm.
    // Feeding notes at 588.235 ms would drift away from the clicks.
    const unsigned long long beatMs = 588;
    setRecording(true);
    ASSERT_NE(m_window->m_midi_recorder, nullptr);
    play(60, 0, 1);
    play(64, 1, 2);
    play(67, 2, 4);
    perform(4, beatMs, 4);
    setRecording(false);
    EXPECT_EQ(m_window->m_midi_recorder, nullptr);
    ASSERT_EQ(windowCount(), 2);
    KivMainWindow *take = (KivMainWindow *) g_list_last(KivMainWindow::m_main_windows)->data;
    // The new window keeps the exact tempo, 588.235 ms for a beat, not the 588 ms that the clicks
    // were spaced at.
    EXPECT_NEAR(take->m_tempo_inverse, 60000.0 / 102.0, 1e-9);
    ASSERT_NE(KivResource::m_recorded_staff, nullptr);
    KivPage *page = (KivPage *) take->m_pages->data;
    EXPECT_EQ(KivResource::m_recorded_staff, page->getFirstSystem()->getStaff(0));

    // The first measure: a quarter C, a quarter E and a half G.
    KivVoice *voice = page->getFirstSystem()->getStaff(0)->getVoice(0);
    ASSERT_NE(voice, nullptr);
    std::vector<std::pair<int, unsigned long long>> seen;
    // Elements without notes are rests and are skipped, since only sounding ones have a first
    // pitch. The loop ends after three, so whatever follows in the voice does not matter.
    for (GList *l = voice->m_chord_or_rests; l != nullptr && seen.size() < 3; l = l->next) {
        KivChordOrRest *element = (KivChordOrRest *) l->data;
        if (element->m_notes == nullptr) continue;
        seen.push_back({element->getPitchOfFirstNote(), element->getDuration()});
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, unsigned long long>>{{60, QUARTER}, {64, QUARTER}, {67, 2 * QUARTER}}));
}

// Nothing played, or only a key struck and released within one poll (no length, left open).
TEST_F(RecordToggleTest, TakeWithoutNotesLeavesNoWindow)
{
    if (setUpStopped()) return;
    // Both cases run in the same window, so the second one also shows that recording can start
    // again after an empty take.
    for (bool strikeOnce : {false, true}) {
        setRecording(true);
        ASSERT_NE(m_window->m_midi_recorder, nullptr);
        if (strikeOnce) {
            m_studio->m_seq.queueInput(KIV_SEQ_NOTEON, 0, 60, 90);
            m_studio->m_seq.queueInput(KIV_SEQ_NOTEOFF, 0, 60, 0);
        }
        // Long enough to get past the count-in. Input is not read before time 0, so the emptied
        // queue shows that the struck key really reached the recorder.
        m_studio->advanceMs(5000);
        EXPECT_TRUE(m_studio->m_seq.m_input.empty());
        setRecording(false);
        EXPECT_EQ(windowCount(), 1) << strikeOnce;
        EXPECT_EQ(m_window->m_midi_recorder, nullptr);
    }
}

// With a chord or rest selected, the take follows the score: its time signature, the key of
// the element's staff and that staff's program.
TEST_F(RecordToggleTest, SelectedElementGivesTimeKeyAndProgram)
{
    if (setUpStopped()) return;
    m_window->m_numerator = 3;
    m_window->m_denominator = 4;
    // Key signature 2 and program 40 are set on the staff only, so finding them in the take shows
    // that they came from the selected element's staff.
    m_window->m_staff_contexts[0].m_key_signature_number = 2;
    m_window->m_staff_contexts[0].m_voices[0].m_midi_program = 40;
    KivPage *page = (KivPage *) m_window->m_pages->data;
    KivVoice *voice = page->getFirstSystem()->getStaff(0)->getVoice(0);
    ASSERT_NE(voice->m_chord_or_rests, nullptr);
    m_window->m_selected_chord_or_rest = (KivChordOrRest *) voice->m_chord_or_rests->data;
    m_window->m_record_settings.m_tempo = BPM_120;

    setRecording(true);
    play(62, 0, 3);
    // The clock ends at 1496 + 4 * 500 = 3496 ms, after the click at 3000 and before the next,
    // which gives the seven clicks expected below.
    perform(3, 500, 3);
    setRecording(false);
    EXPECT_EQ(m_studio->clicks(), (std::vector<int>{48, 40, 40, 48, 40, 40, 48}));
    // -1 means none seen yet. Only the first program change on channel 0 is kept, the one that
    // opens the take.
    int takeProgram = -1;
    for (const KivRecordingSequencer::Sent &s : m_studio->m_seq.m_sent)
        if (s.m_event.m_type == KIV_SEQ_PGMCHANGE && s.m_event.m_channel == 0 && takeProgram < 0)
            takeProgram = s.m_event.m_value;
    EXPECT_EQ(takeProgram, 40);

    ASSERT_EQ(windowCount(), 2);
    KivMainWindow *take = (KivMainWindow *) g_list_last(KivMainWindow::m_main_windows)->data;
    EXPECT_EQ(take->m_numerator, 3);
    EXPECT_EQ(take->m_denominator, 4);
    EXPECT_EQ(take->m_staff_contexts[0].m_key_signature_number, 2);
    EXPECT_EQ(take->m_staff_contexts[0].m_voices[0].m_midi_program, 40);
    EXPECT_EQ(take->m_staff_contexts[0].m_midi_channel, 0);
    EXPECT_NEAR(take->m_tempo_inverse, 500.0, 1e-9);
    KivVoice *first = ((KivPage *) take->m_pages->data)->getFirstSystem()->getStaff(0)->getVoice(0);
    ASSERT_NE(first->m_chord_or_rests, nullptr);
    KivChordOrRest *element = (KivChordOrRest *) first->m_chord_or_rests->data;
    EXPECT_EQ(element->getPitchOfFirstNote(), 62);
    EXPECT_EQ(element->getDuration(), 3 * QUARTER);   // a dotted half fills the 3/4 measure
}

// Both hands of a take: the split makes a treble and a bass staff, both on channel 0.
TEST_F(RecordToggleTest, BothHandsBecomeTwoStavesOnChannelZero)
{
    if (setUpStopped()) return;
    m_window->m_record_settings.m_tempo = BPM_120;
    m_window->m_record_settings.m_midi_program = 0;
    setRecording(true);
    // Two high and two low pitches sound together for all four beats, so only their pitch can tell
    // the hands apart.
    play(72, 0, 4);
    play(76, 0, 4);
    play(40, 0, 4);
    play(47, 0, 4);
    perform(4, 500, 4);
    setRecording(false);
    ASSERT_EQ(windowCount(), 2);
    KivMainWindow *take = (KivMainWindow *) g_list_last(KivMainWindow::m_main_windows)->data;
    ASSERT_EQ(take->m_staff_count, 2);
    for (int i = 0; i < 2; i++) EXPECT_EQ(take->m_staff_contexts[i].m_midi_channel, 0) << i;
    EXPECT_EQ(take->m_staff_contexts[0].m_clef_number, TREBLE_CLEF);
    EXPECT_EQ(take->m_staff_contexts[1].m_clef_number, BASS_CLEF);
}
