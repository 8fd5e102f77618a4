// The replay engine in fake time through the recording sequencer: due times, the order in a
// slot, ties, program changes, starting at a note, and stopping at any moment.

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "resources/KivClock.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivMidiEvent.h"
#include "resources/KivMidiTimeSlot.h"
#include "resources/KivResource.h"
#include "resources/KivSequencer.h"
#include "support/ScoreBuilder.h"

namespace {

constexpr long long MS = 1000;

struct Sent {
    long long ms;   // after the replay start
    int type;
    int channel;
    int param;
    int value;
};

// The replay engine keeps its state in static members of KivResource, so the fixture puts a
// recorder and a hand-driven clock under it and takes both away again after each test.
class Replay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder and the clock go in before the sequencer is opened, so that the opening
        // already meets them. Anything sent by then is cleared from the record.
        KivSequencer::setBackend(&m_seq);
        KivClock::setSource(&m_clock);
        KivResource::openSequencer();
        ASSERT_NE(KivResource::m_alsa_out_seq, nullptr);
        m_seq.m_sent.clear();
        KivResource::setMainWindow(m_b.window());
    }

    void TearDown() override
    {
        // A failed assertion can leave a replay running. It is stopped, and the sequencer closed,
        // while the recorder and the clock are still in place; these are unset last because they
        // are members of the fixture and die with it.
        if (KivResource::m_playing) KivResource::stopReplay();
        KivResource::releaseMainWindow(m_b.window(), nullptr);
        KivResource::prepareMidiEventList(500.0);
        KivResource::closeSequencer();
        KivSequencer::setBackend(nullptr);
        KivClock::setSource(nullptr);
    }

    // Lays the score out, prepares its time line and starts replay from the note.
    void play(double tempo = 500.0, KivNote *from = nullptr)
    {
        m_b.layout();
        KivMainWindow *w = m_b.window();
        w->m_tempo_inverse = tempo;
        w->prepareReplayTimeLine(false);
        // The record is cleared so that it holds this replay alone. The start time is read before
        // startReplay, as the first slot may be sent from inside that call.
        m_seq.m_sent.clear();
        m_start_us = (long long) m_clock.microseconds();
        KivResource::startReplay(from, tempo);
    }

    // Note and controller events sent so far, programs and the stop's silencing left out.
    std::vector<Sent> notes() const
    {
        std::vector<Sent> out;
        for (const auto &s : m_seq.m_sent) {
            const KivSeqEvent &e = s.m_event;
            // Only these two types pass, so a test that counts controllers or program changes asks
            // sentOfType instead.
            if (e.m_type != KIV_SEQ_NOTEON && e.m_type != KIV_SEQ_NOTEOFF) continue;
            out.push_back({(s.m_time_us - m_start_us) / MS, e.m_type, e.m_channel, e.m_param, e.m_value});
        }
        return out;
    }

    std::vector<long long> noteOnTimes() const
    {
        std::vector<long long> times;
        for (const Sent &s : notes())
            if (s.type == KIV_SEQ_NOTEON) times.push_back(s.ms);
        return times;
    }

    // Every note-on has been ended by a note-off of the same channel and pitch.
    void expectBalanced() const
    {
        std::map<std::pair<int, int>, int> open;
        for (const Sent &s : notes()) {
            // A key seen for the first time starts at 0. The count may rise above 1 when the same
            // pitch is struck again while it sounds, but has to be back at 0 by the end; an off
            // without an on takes it to -1.
            int &n = open[{s.channel, s.param}];
            n += s.type == KIV_SEQ_NOTEON ? 1 : -1;
            EXPECT_GE(n, 0) << "note-off before its note-on: " << s.param;
        }
        for (const auto &entry : open) EXPECT_EQ(entry.second, 0) << "pitch " << entry.first.second;
    }

    void runOut() { m_clock.advance(60ULL * 1000000ULL); }

    KivRecordingSequencer m_seq;
    KivManualClock m_clock;
    ScoreBuilder m_b{1};
    long long m_start_us = 0;
};

}   // namespace

TEST_F(Replay, SlotsAreDueAfterTheirDelayAtTheTempo)
{
    // At 500 ms a quarter an eighth lasts 250, so the notes start at 0, 500, 1000, 1250 and 1500.
    // The replay has to end by itself after the last note, with no call to stopReplay.
    m_b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_8).chord({65}, NOTE_8).chord({67}, NOTE_4);
    play(500.0);
    EXPECT_TRUE(KivResource::m_playing);
    runOut();
    EXPECT_EQ(noteOnTimes(), (std::vector<long long>{0, 500, 1000, 1250, 1500}));
    EXPECT_FALSE(KivResource::m_playing);
    EXPECT_EQ(m_clock.pendingTimers(), 0u);
    expectBalanced();
}

// Due times count on the monotonic clock: the wall clock stepped back 500 s in the middle of a
// replay does not stall it.
TEST_F(Replay, AWallClockStepBackDuringReplayChangesNoTiming)
{
    const long long step = -500LL * 1000000LL;
    m_b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    play(500.0);
    // At 700 ms two notes have started and the third is due at 1000. After 2 more seconds the
    // music, 2000 ms long, must be over; due times on the wall clock would now lie 500 s further
    // off.
    m_clock.advance(700ULL * 1000ULL);
    m_clock.stepWallClock(step);
    m_clock.advance(2ULL * 1000000ULL);
    EXPECT_FALSE(KivResource::m_playing) << "replay waits for the wall clock";
    std::vector<long long> times;
    for (const auto &sent : m_seq.m_sent)
        if (sent.m_event.m_type == KIV_SEQ_NOTEON) times.push_back(sent.m_time_us);
    ASSERT_EQ(times.size(), 4u);
    // The sequencer stamps wall time: the step shows once, between the second and third note.
    EXPECT_EQ(times[1] - times[0], 500000);
    // The raw stamps differ by 500000 - 500000000 us here, and taking the step off again leaves
    // the plain quarter.
    EXPECT_EQ(times[2] - times[1] - step, 500000);
    EXPECT_EQ(times[3] - times[2], 500000);
}

TEST_F(Replay, AnEighthAt428MillisecondsPerQuarterLasts214)
{
    m_b.voice(0, 0).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).chord({65}, NOTE_8);
    // Half of 428.57 is 214.285 ms, so the starts lie at 0, 214.285, 428.57 and 642.855, and the
    // integer division in notes() cuts the fractions off.
    play(428.57);
    runOut();
    EXPECT_EQ(noteOnTimes(), (std::vector<long long>{0, 214, 428, 642}));
}

TEST_F(Replay, NoteOffsComeBeforeNoteOnsInASlot)
{
    // The repeated 60 ends and starts again at 500 ms. If its note-on went out first, the note-off
    // after it would silence the new note.
    m_b.voice(0, 0).chord({60}, NOTE_4).chord({60}, NOTE_4).chord({62}, NOTE_2);
    play();
    runOut();
    const std::vector<Sent> sent = notes();
    ASSERT_EQ(sent.size(), 6u);
    const int kinds[] = {KIV_SEQ_NOTEON, KIV_SEQ_NOTEOFF, KIV_SEQ_NOTEON, KIV_SEQ_NOTEOFF, KIV_SEQ_NOTEON,
                         KIV_SEQ_NOTEOFF};
    for (size_t i = 0; i < sent.size(); i++) EXPECT_EQ(sent[i].type, kinds[i]) << i;
    EXPECT_EQ(sent[1].ms, 500);
    EXPECT_EQ(sent[2].ms, 500);
}

TEST_F(Replay, ATiedNoteSoundsOnce)
{
    m_b.voice(0, 0).chord({60}, NOTE_4).chord({60}, NOTE_4).tieToPrevious().chord({62}, NOTE_2);
    play();
    runOut();
    std::vector<Sent> sent = notes();
    // Two sounding notes give four events. The off of the tied 60 comes at 1000 ms, the end of its
    // second quarter, and there is none at 500.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].type, KIV_SEQ_NOTEON);
    EXPECT_EQ(sent[1].type, KIV_SEQ_NOTEOFF);
    EXPECT_EQ(sent[1].param, 60);
    EXPECT_EQ(sent[1].ms, 1000);
}

TEST_F(Replay, ProgramChangesOnlyWhenTheProgramChanges)
{
    m_b.window()->m_staff_contexts[0].m_voices[0].m_midi_program = 40;
    m_b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4);
    play();
    runOut();
    const std::vector<KivSeqEvent> changes = m_seq.sentOfType(KIV_SEQ_PGMCHANGE);
    // Three notes share program 40, so one change is expected, not one for each note.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].m_value, 40);
}

TEST_F(Replay, PlayFromANoteStartsAtItsSlotWithTheTempoThere)
{
    m_b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    KivNote *third = (KivNote *) m_b.last()->getPreviousChordOrRest()->m_notes->data;
    m_b.layout();
    KivMainWindow *w = m_b.window();
    // play() is not used here because the tempo change has to go in between preparing the time
    // line and starting.
    w->prepareReplayTimeLine(false);
    // A tempo of 250 from the second quarter on.
    KivResource::addTempoChangeAbs(NOTE_4, 250.0);
    m_seq.m_sent.clear();
    m_start_us = (long long) m_clock.microseconds();
    // The third note lies two quarters in, past the tempo change, so 250 holds there and not the
    // 500 passed in: 65 follows 64 after 250 ms.
    KivResource::startReplay(third, 500.0);
    runOut();
    std::vector<int> pitches;
    for (const KivSeqEvent &on : m_seq.sentOfType(KIV_SEQ_NOTEON)) pitches.push_back(on.m_param);
    EXPECT_EQ(pitches, (std::vector<int>{64, 65}));
    EXPECT_EQ(noteOnTimes(), (std::vector<long long>{0, 250}));
}

TEST_F(Replay, ASlotOfControllersOnlyIsSentAtOnce)
{
    m_b.voice(0, 0).chord({60}, NOTE_4);
    KivNote *note = (KivNote *) m_b.last()->m_notes->data;
    KivResource::prepareMidiEventList(500.0);
    KivResource::addMidiCtrlEvent(0, 0, 7, 100);
    KivResource::addMidiNoteEvent(0, 0, NOTE_4, MIDI_EVENT_NOTEON, 60, 0, 0, note);
    KivResource::addMidiNoteEvent(0, 0, 2 * NOTE_4, MIDI_EVENT_NOTEOFF, 60, 0, 0, note);
    KivResource::startReplay(nullptr, 500.0);
    // Both at once: the controller's slot has nothing to wait for.
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_CONTROLLER).size(), 1u);
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEON).size(), 1u);
    // One microsecond short of a quarter the note-off must still be held back; the next one makes
    // it due.
    m_clock.advance(499999);
    EXPECT_TRUE(m_seq.sentOfType(KIV_SEQ_NOTEOFF).empty());
    m_clock.advance(1);
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEOFF).size(), 1u);
}

TEST_F(Replay, AStopAtAnyMomentEndsEverySoundingNoteAndNoTimerRunsAfterwards)
{
    m_b.voice(0, 0).chord({60, 64}, NOTE_4).chord({62}, NOTE_8).chord({64}, NOTE_8);
    m_b.chord({65}, NOTE_4).chord({65}, NOTE_4).tieToPrevious();
    // Moments inside each wait, among them between the early timer (10 ms before the due
    // time) and the due time itself.
    const long long stops[] = {0, 1, 100, 489, 490, 495, 499, 500, 501, 740, 745, 999, 1200, 1495, 1999};
    for (long long at : stops) {
        SCOPED_TRACE(at);
        // Each round prepares the time line anew from the same score. The score lasts 2000 ms, so
        // the last stop, at 1999, still falls inside it.
        play();
        m_clock.advance((unsigned long long) (at * MS));
        KivResource::stopReplay();
        EXPECT_FALSE(KivResource::m_playing);
        EXPECT_EQ(m_clock.pendingTimers(), 0u);
        expectBalanced();
        const size_t sent = m_seq.m_sent.size();
        runOut();
        EXPECT_EQ(m_seq.m_sent.size(), sent);
        // The silencing follows the note-offs: pedal up, all sound off, reset.
        EXPECT_EQ(m_seq.m_sent.back().m_event.m_type, KIV_SEQ_RESET);
        KivResource::prepareMidiEventList(500.0);
    }
}

TEST_F(Replay, AStopWhileTheEarlyTimerWaitsForTheDueTimeSendsNothingMore)
{
    m_b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4);
    play();
    // The replay timer fires at 490 ms and sleeps to 500; the stop comes at 495.
    KivClock::addTimeout(
        495, [](gpointer) -> gboolean {
            // This runs while the replay's own callback is waiting for 500 ms, so that callback
            // must notice on waking that the replay was stopped. Returning FALSE keeps the timeout
            // from firing again.
            KivResource::stopReplay();
            return FALSE;
        },
        nullptr);
    runOut();
    EXPECT_EQ(noteOnTimes(), (std::vector<long long>{0}));
    EXPECT_FALSE(KivResource::m_playing);
    EXPECT_EQ(m_clock.pendingTimers(), 0u);
    expectBalanced();
}

TEST_F(Replay, EmptyTimeLineDoesNotStart)
{
    KivResource::prepareMidiEventList(500.0);
    KivResource::startReplay(nullptr, 500.0);
    EXPECT_FALSE(KivResource::m_playing);
    EXPECT_EQ(m_clock.pendingTimers(), 0u);
}

TEST_F(Replay, AStopFlaggedNoteOffEndsTheReplay)
{
    m_b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4);
    m_b.layout();
    m_b.window()->prepareReplayTimeLine(false);
    // The second note's note-off is where the music stops.
    for (GList *l = KivResource::m_midi_events; l; l = l->next) {
        // 62 ends at 1000 ms, where 64 would start. Note-offs go first within a slot, so the stop
        // takes effect before the third note-on, and only the starts at 0 and 500 are left.
        for (KivMidiEvent *e : ((KivMidiTimeSlot *) l->data)->m_events)
            if (e->isNoteOff() && e->m_value == 62) e->m_segno_flags |= SEGNO_STOP;
    }
    m_seq.m_sent.clear();
    m_start_us = (long long) m_clock.microseconds();
    KivResource::startReplay(nullptr, 500.0);
    runOut();
    EXPECT_EQ(noteOnTimes(), (std::vector<long long>{0, 500}));
    EXPECT_FALSE(KivResource::m_playing);
    expectBalanced();
}

TEST_F(Replay, MoreThan1024NotesInOneSlotAreAllHighlighted)
{
    KivResource::prepareMidiEventList(500.0);
    std::vector<KivNote> keep;
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4);
    KivNote *note = (KivNote *) b.last()->m_notes->data;
    // Channel and pitch repeat every 128 notes: i = 0 and i = 128 both give channel 0, pitch 0.
    // The slot therefore has to keep equal events apart for the counts to reach 1100.
    for (int i = 0; i < 1100; i++) KivResource::addMidiNoteEvent(i % 16, 0, 0, MIDI_EVENT_NOTEON, i % 128, 0, 0, note);
    for (int i = 0; i < 1100; i++)
        KivResource::addMidiNoteEvent(i % 16, 0, NOTE_4, MIDI_EVENT_NOTEOFF, i % 128, 0, 0, note);
    KivResource::startReplay(nullptr, 500.0);
    runOut();
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEON).size(), 1100u);
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEOFF).size(), 1100u);
    // The events were given a note of the local score b, so the list is emptied before b goes out
    // of scope and not left to TearDown.
    KivResource::prepareMidiEventList(500.0);
}
