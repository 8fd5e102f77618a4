// The sequencer clients: opening with and without a sequencer, the port lists and
// subscriptions, sending, the note preview and the MIDI keyboard poll (fake time).

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "resources/KivClock.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "resources/KivSequencer.h"
#include "support/Responder.h"
#include "support/SequencerPorts.h"

namespace {

// Copies the texts in the order of the dialogs, so one comparison with a vector checks wording,
// count and order together, and an empty result means that no dialog came up since the last
// clear().
std::vector<std::string> shownTexts()
{
    std::vector<std::string> texts;
    for (const KivShownDialog& shown : responder()->shown()) texts.push_back(shown.m_text);
    return texts;
}

// Swaps the sequencer backend and the clock for a recording and a hand-driven one, so a test needs
// neither a MIDI device nor real waiting. KivResource keeps its handles, addresses and program
// cache in static members that outlive a test, which is why the fixture has to put them back each
// time.
class Sequencer : public ::testing::Test {
protected:
    void SetUp() override
    {
        responder()->clear();
        KivSequencer::setBackend(&m_seq);
        KivClock::setSource(&m_clock);
    }

    void TearDown() override
    {
        // Subscriptions go first, since ending them needs open clients, and the clients are closed
        // before the backend is taken away. Both backend and clock pointers are reset here because
        // they point into the fixture, which is destroyed after TearDown.
        KivResource::endSubscriptions();
        KivResource::closeSequencer();
        KivSequencer::setBackend(nullptr);
        KivClock::setSource(nullptr);
        KivResource::m_block_preview = false;
        // MIDI programs run from 0 to 127, so 255 matches none of them and the next test's first
        // note on a channel sends its program change again. A leftover 5 on channel 3 would
        // swallow the first event that the program change test expects.
        for (int& program : KivResource::m_channel_programs) program = 255;
        responder()->clear();
    }

    // ASSERT_NE returns from the function it stands in, so this helper has to be void, and a
    // failure here leaves the helper only.
    void open()
    {
        KivResource::openSequencer();
        ASSERT_NE(KivResource::m_alsa_out_seq, nullptr);
        ASSERT_NE(KivResource::m_alsa_in_seq, nullptr);
        // Drops whatever opening may have sent, so tests can count events from zero.
        m_seq.m_sent.clear();
    }

    KivRecordingSequencer m_seq;
    KivManualClock m_clock;
};

}   // namespace

TEST_F(Sequencer, OpensTwoClientsWithTheirPorts)
{
    m_seq.m_ports.push_back(port(14, 0, "Midi Through", 0x63));
    open();
    EXPECT_TRUE(shownTexts().empty());
    // One port was there before and each client adds one. The output client is opened first, so
    // its port is at index 1 and the input client's at index 2.
    ASSERT_EQ(m_seq.m_ports.size(), 3u);
    EXPECT_EQ(m_seq.m_ports[1].m_client_name, "Kivo");
    // In ALSA's capability bits 0x21 is readable plus open to read subscriptions: others read what
    // the editor plays. The input port's 0x42 is the writing counterpart.
    EXPECT_EQ(m_seq.m_ports[1].m_capability, 0x21u);
    EXPECT_EQ(m_seq.m_ports[2].m_client_name, "Kivo");
    EXPECT_EQ(m_seq.m_ports[2].m_capability, 0x42u);
    EXPECT_EQ(KivResource::m_own_out_addr.m_client, m_seq.m_ports[1].m_client);
    EXPECT_EQ(KivResource::m_own_in_addr.m_client, m_seq.m_ports[2].m_client);
    EXPECT_EQ(KivResource::m_own_out_addr.m_port, 0);
    // No port has been chosen yet, so both partner addresses hold client 0.
    EXPECT_EQ(KivResource::m_out_dest_addr.m_client, 0);
    EXPECT_EQ(KivResource::m_in_source_addr.m_client, 0);
}

TEST_F(Sequencer, WithoutASequencerEverythingStaysSilent)
{
    // Each failed attempt uses up one of these, so the 1 left over further down shows that only
    // one client was tried.
    m_seq.m_open_failures = 2;
    KivResource::openSequencer();
    EXPECT_EQ(KivResource::m_alsa_out_seq, nullptr);
    EXPECT_EQ(KivResource::m_alsa_in_seq, nullptr);
    ASSERT_EQ(shownTexts().size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this checks the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(shownTexts()[0].rfind("Cannot open ALSA MIDI sequencer --> replay won't work :-((", 0), 0u);
    // The input client is not tried after the output client failed.
    EXPECT_EQ(m_seq.m_open_failures, 1);

    // With null handles each of these calls has to return without sending. The preview must also
    // leave its count at 0, because a count above 0 would block later previews.
    int pitch = 60;
    KivResource::sendNoteOn(0, 60, 0, 64);
    KivResource::sendController(7, 0, 100);
    KivResource::allSoundOff();
    KivResource::playImmediately(0, 0, 1, &pitch, 64);
    EXPECT_EQ(KivResource::m_preview_count, 0);
    responder()->clear();
    // Unlike the sending calls, starting the input reports the lack of a client. It must then
    // leave the flag off and start no timer, or the poll would run without a client.
    KivResource::startMidiInput();
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"Cannot open MIDI input device"});
    EXPECT_FALSE(KivResource::m_midi_input_on);
    EXPECT_EQ(m_clock.pendingTimers(), 0u);
    EXPECT_TRUE(m_seq.m_sent.empty());
}

TEST_F(Sequencer, FailuresOfTheSecondClientOrOfAPort)
{
    m_seq.m_open_failures = 0;
    // The editor addresses its own ports as port 0, so a port numbered 1 counts as a failure even
    // though the client itself opened. The exact list below also shows that no second message
    // about the input client follows.
    m_seq.m_port_number = 1;   // a port that is not the client's first
    KivResource::openSequencer();
    EXPECT_EQ(KivResource::m_alsa_out_seq, nullptr);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"Error creating ALSA sequencer output port --> replay won't work :-(("});
    KivResource::closeSequencer();

    responder()->clear();

    // Output opens, input does not.
    struct OneClient : KivRecordingSequencer {
        int opened = 0;
        KivSequencerClient* openClient() override
        {
            // The first call hands out a real recording client, the second returns null, which
            // matches the order of output before input.
            return opened++ == 0 ? KivRecordingSequencer::openClient() : nullptr;
        }
    } one;
    KivSequencer::setBackend(&one);
    KivResource::openSequencer();
    // A failing input client does not take the output down with it: the output handle stays and
    // the message speaks of reading and recording only.
    EXPECT_NE(KivResource::m_alsa_out_seq, nullptr);
    EXPECT_EQ(KivResource::m_alsa_in_seq, nullptr);
    ASSERT_EQ(shownTexts().size(), 1u);
    EXPECT_EQ(shownTexts()[0].rfind("Cannot open ALSA MIDI sequencer --> read/record won't work :-((", 0), 0u);
}

TEST_F(Sequencer, PortListsLeaveOutTheEditorsOwnPortsAndNoExportPorts)
{
    // 14:0 can do both directions and belongs in both lists, 20:0 (0x42) only in the output list,
    // 24:0 (0x21) only in the input list. 20:1 has 0x80, ALSA's no-export bit, on top of 0x42 and
    // is left out. 24:1 is readable but lacks the 0x20 for subscriptions, so it is left out too.
    m_seq.m_ports = {port(14, 0, "Midi Through", 0x63), port(20, 0, "Synth", 0x42), port(20, 1, "Synth", 0xc2),
                     port(24, 0, "Keyboard", 0x21), port(24, 1, "Keyboard", 0x01)};
    open();
    int index = -1;
    GList* out = KivResource::listMidiDevices(&index);
    ASSERT_EQ(g_list_length(out), 2u);
    EXPECT_EQ(((KivMidiPortInfo*) g_list_nth_data(out, 0))->m_client, 14);
    EXPECT_EQ(((KivMidiPortInfo*) g_list_nth_data(out, 1))->m_client, 20);
    EXPECT_STREQ(((KivMidiPortInfo*) g_list_nth_data(out, 1))->m_client_name, "Synth");
    // Starting from -1 shows that the call writes the index itself; with nothing subscribed it
    // gives 0.
    EXPECT_EQ(index, 0);
    GList* in = KivResource::listMidiInDevices(&index);
    ASSERT_EQ(g_list_length(in), 2u);
    EXPECT_EQ(((KivMidiPortInfo*) g_list_nth_data(in, 0))->m_client, 14);
    EXPECT_EQ(((KivMidiPortInfo*) g_list_nth_data(in, 1))->m_client, 24);
    for (GList* list : {out, in}) {
        for (GList* l = list; l; l = l->next) {
            const int client = ((KivMidiPortInfo*) l->data)->m_client;
            // Capabilities alone would not keep these out: the editor's input port has 0x42 like a
            // synth and its output port 0x21 like a keyboard. Only comparing the client numbers
            // does.
            EXPECT_NE(client, KivResource::m_own_out_addr.m_client);
            EXPECT_NE(client, KivResource::m_own_in_addr.m_client);
        }
    }

    // The index is the subscribed port's position.
    KivResource::subscribe_out(1);
    KivResource::listMidiDevices(&index);
    EXPECT_EQ(index, 1);
}

TEST_F(Sequencer, SubscribingAnotherPortEndsTheFirstSubscription)
{
    m_seq.m_ports = {port(20, 0, "A", 0x63), port(21, 0, "B", 0x63), port(22, 3, "C", 0x63)};
    open();
    // subscribe_out and subscribe_in take a position in these lists, so the lists have to be made
    // first. A null index is accepted when the position is not wanted.
    KivResource::listMidiDevices(nullptr);
    KivResource::listMidiInDevices(nullptr);
    KivResource::subscribe_out(0);
    KivResource::subscribe_out(2);
    KivResource::subscribe_in(1);
    const KivSeqAddr out = KivResource::m_own_out_addr;
    const KivSeqAddr in = KivResource::m_own_in_addr;
    // Three calls give four records, because choosing position 2 first ends the subscription to
    // position 0.
    ASSERT_EQ(m_seq.m_subscriptions.size(), 4u);
    // Sender and destination follow the flow of the events: for output the editor's port is the
    // sender, for input it is the destination.
    auto expect = [](const KivRecordingSequencer::Subscription& s, bool on, int sc, int sp, int dc, int dp) {
        EXPECT_EQ(s.m_subscribed, on);
        EXPECT_EQ(s.m_sender.m_client, sc);
        EXPECT_EQ(s.m_sender.m_port, sp);
        EXPECT_EQ(s.m_dest.m_client, dc);
        EXPECT_EQ(s.m_dest.m_port, dp);
    };
    expect(m_seq.m_subscriptions[0], true, out.m_client, 0, 20, 0);
    expect(m_seq.m_subscriptions[1], false, out.m_client, 0, 20, 0);
    // Port 3 makes sure that the port number is carried along and not taken as 0.
    expect(m_seq.m_subscriptions[2], true, out.m_client, 0, 22, 3);
    expect(m_seq.m_subscriptions[3], true, 21, 0, in.m_client, 0);
    EXPECT_EQ(KivResource::m_out_dest_addr.m_client, 22);
    EXPECT_EQ(KivResource::m_in_source_addr.m_client, 21);

    // The clean-up ends both.
    KivResource::endSubscriptions();
    ASSERT_EQ(m_seq.m_subscriptions.size(), 6u);
    expect(m_seq.m_subscriptions[4], false, out.m_client, 0, 22, 3);
    expect(m_seq.m_subscriptions[5], false, 21, 0, in.m_client, 0);
}

TEST_F(Sequencer, SubscribingOutsideTheListIsAnInternalError)
{
    // No foreign port exists here and the editor's own are filtered out, so the output list is
    // empty and even position 0 is outside it.
    open();
    KivResource::listMidiDevices(nullptr);
    // A fresh process for each: a child that showed the message leaves the X connection unusable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fatal exit prints on standard output; the death test reads standard error.
    auto fatal = [](bool output, int n) {
        // Flushing first keeps earlier buffered text out of the stream that is matched; dup2 then
        // sends standard output to standard error. This runs in the child process only, so the
        // parent's output is untouched.
        fflush(stdout);
        dup2(2, 1);
        KivScriptedResponder answers;
        KivDialogRunner::setResponder(&answers);
        if (output) KivResource::subscribe_out(n);
        else KivResource::subscribe_in(n);
    };
    EXPECT_EXIT(fatal(true, 0), ::testing::ExitedWithCode(10), "KivResource::subscribe_out");
    EXPECT_EXIT(fatal(false, -1), ::testing::ExitedWithCode(10), "KivResource::subscribe_in");
}

TEST_F(Sequencer, ProgramChangesOnlyOnChangeAndAllSoundOffSilencesEveryChannel)
{
    open();
    // The arguments are channel, pitch, program and velocity. The first note sends program 5
    // before it, the second finds 5 already set and has its velocity of 200 cut to 127, and the
    // third sends program 6 first.
    KivResource::sendNoteOn(3, 60, 5, 64);
    KivResource::sendNoteOn(3, 62, 5, 200);
    KivResource::sendNoteOn(3, 64, 6, 64);
    KivResource::sendNoteOff(3, 60);
    std::vector<std::vector<int>> got;
    for (const auto& s : m_seq.m_sent)
        got.push_back({s.m_event.m_type, s.m_event.m_channel, s.m_event.m_param, s.m_event.m_value});
    const std::vector<std::vector<int>> want = {{KIV_SEQ_PGMCHANGE, 3, 0, 5}, {KIV_SEQ_NOTEON, 3, 60, 64},
                                                {KIV_SEQ_NOTEON, 3, 62, 127},  {KIV_SEQ_PGMCHANGE, 3, 0, 6},
                                                {KIV_SEQ_NOTEON, 3, 64, 64},   {KIV_SEQ_NOTEOFF, 3, 60, 0}};
    EXPECT_EQ(got, want);

    m_seq.m_sent.clear();
    KivResource::allSoundOff();
    // Three controllers on each of 16 channels and one closing reset make 49 events.
    ASSERT_EQ(m_seq.m_sent.size(), 16u * 3u + 1u);
    for (int channel = 0; channel < 16; channel++) {
        // Collecting by channel fixes the order of the controllers within a channel but leaves
        // open how the channels are interleaved.
        std::vector<int> controllers;
        for (const auto& s : m_seq.m_sent) {
            if (s.m_event.m_type != KIV_SEQ_CONTROLLER || s.m_event.m_channel != channel) continue;
            controllers.push_back(s.m_event.m_param);
            if (s.m_event.m_param == 64) {
                // Controller 64 is the sustain pedal, and MIDI reads values below 64 as released,
                // so 1 lifts it.
                EXPECT_EQ(s.m_event.m_value, 1);
            }
        }
        EXPECT_EQ(controllers, (std::vector<int>{64, 120, 123})) << channel;
    }
    EXPECT_EQ(m_seq.m_sent.back().m_event.m_type, KIV_SEQ_RESET);
}

TEST_F(Sequencer, PreviewSoundsAtMost25NotesFor200Milliseconds)
{
    open();
    // Pitches 40 to 69 are offered and the first 25 are taken, so the last one to sound is 64.
    // With the program change in front that makes 26 events.
    int pitches[30];
    for (int i = 0; i < 30; i++) pitches[i] = 40 + i;
    KivResource::playImmediately(2, 19, 30, pitches, 90);
    EXPECT_EQ(KivResource::m_preview_count, 25);
    ASSERT_EQ(m_seq.m_sent.size(), 26u);
    EXPECT_EQ(m_seq.m_sent[0].m_event.m_type, KIV_SEQ_PGMCHANGE);
    EXPECT_EQ(m_seq.m_sent[0].m_event.m_value, 19);
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEON).back().m_param, 64);

    // A second preview meanwhile is ignored.
    m_clock.advance(100000);
    // Half of the 200000 microseconds has passed, the count is still 25, and so this call must
    // neither send anything nor move the end of the first preview.
    KivResource::playImmediately(2, 19, 1, pitches, 90);
    EXPECT_EQ(m_seq.m_sent.size(), 26u);

    // 100000 + 99999 is one microsecond short of the end, so no note may stop yet; the next step
    // of 1 reaches it.
    m_clock.advance(99999);
    EXPECT_TRUE(m_seq.sentOfType(KIV_SEQ_NOTEOFF).empty());
    m_clock.advance(1);
    const std::vector<KivSeqEvent> offs = m_seq.sentOfType(KIV_SEQ_NOTEOFF);
    ASSERT_EQ(offs.size(), 25u);
    for (int i = 0; i < 25; i++) {
        EXPECT_EQ(offs[i].m_param, 40 + i);
        EXPECT_EQ(offs[i].m_channel, 2);
        EXPECT_EQ(offs[i].m_value, 0);
    }
    // The count back at 0 is what lets the next preview in.
    EXPECT_EQ(KivResource::m_preview_count, 0);

    // Blocked previews stay silent; the program cache of replay is not used.
    m_seq.m_sent.clear();
    KivResource::m_block_preview = true;
    KivResource::playImmediately(2, 19, 1, pitches, 90);
    EXPECT_TRUE(m_seq.m_sent.empty());
    KivResource::m_block_preview = false;
    KivResource::playImmediately(2, 19, 1, pitches, 90);
    // Channel 2 already got program 19 from the first preview, yet it is sent again: each preview
    // that sounds sends its own program change.
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_PGMCHANGE).size(), 1u);
}

TEST_F(Sequencer, MidiInputPollsEvery30MillisecondsUntilStopped)
{
    open();
    KivResource::startMidiInput();
    EXPECT_TRUE(KivResource::m_midi_input_on);
    // Own echoes, other event kinds and values out of range are dropped; the rest is echoed.
    m_seq.queueInput(KIV_SEQ_NOTEON, 0, 60, 100);
    // The last argument is the client the event comes from. Without dropping the editor's own
    // clients, each echo could come back as new input and be echoed again.
    m_seq.queueInput(KIV_SEQ_NOTEON, 0, 61, 100, KivResource::m_own_out_addr.m_client);
    m_seq.queueInput(KIV_SEQ_NOTEON, 0, 62, 100, KivResource::m_own_in_addr.m_client);
    m_seq.queueInput(KIV_SEQ_CONTROLLER, 0, 7, 100);
    m_seq.queueInput(KIV_SEQ_NOTEON, 0, 128, 100);
    m_seq.queueInput(KIV_SEQ_NOTEON, 0, 63, 300);
    // A note-on with velocity 0 is in range and passes as it is, without being turned into a
    // note-off.
    m_seq.queueInput(KIV_SEQ_NOTEON, 0, 64, 0);
    m_seq.queueInput(KIV_SEQ_NOTEOFF, 0, 60, 0);
    // One microsecond before the first poll all eight events are still queued. The poll then
    // empties the whole queue at once, dropped events included.
    m_clock.advance(29999);
    EXPECT_EQ(m_seq.m_input.size(), 8u);
    m_clock.advance(1);
    EXPECT_TRUE(m_seq.m_input.empty());
    std::vector<std::vector<int>> echoed;
    for (const auto& s : m_seq.m_sent) {
        EXPECT_EQ(s.m_client, KivResource::m_own_out_addr.m_client);
        echoed.push_back({s.m_event.m_type, s.m_event.m_param, s.m_event.m_value});
    }
    EXPECT_EQ(echoed, (std::vector<std::vector<int>>{{KIV_SEQ_NOTEON, 60, 100}, {KIV_SEQ_NOTEON, 64, 0},
                                                     {KIV_SEQ_NOTEOFF, 60, 0}}));

    m_seq.queueInput(KIV_SEQ_NOTEON, 0, 70, 100);
    m_clock.advance(30000);
    // Pitches 60 and 64 from the first poll and 70 from this one make three, so the poll goes on
    // after its first run. The single pending timer shows that repeated polls do not pile up
    // timers.
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEON).size(), 3u);
    EXPECT_EQ(m_clock.pendingTimers(), 1u);

    KivResource::stopMidiInput();
    EXPECT_EQ(m_clock.pendingTimers(), 0u);
    m_seq.queueInput(KIV_SEQ_NOTEON, 0, 71, 100);
    m_clock.advance(100000);
    // 100000 microseconds would cover three polls, so the event still in the queue proves that
    // polling has ended.
    EXPECT_EQ(m_seq.m_input.size(), 1u);
}

// Uses no fixture, because the fixture would put the recording backend in; a null backend selects
// the real one. It therefore has to close the clients itself.
TEST(RealSequencer, OpensTheAlsaClientsWhenThereIsASequencer)
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/snd/seq";
    responder()->clear();
    KivSequencer::setBackend(nullptr);
    KivResource::openSequencer();
    ASSERT_NE(KivResource::m_alsa_out_seq, nullptr);
    ASSERT_NE(KivResource::m_alsa_in_seq, nullptr);
    // Both clients are there under their name; neither is offered for subscription.
    int seen = 0;
    // listPorts gives the unfiltered list, where the editor's own ports do appear; listMidiDevices
    // below has to leave them out.
    for (const KivSeqPort& p : KivResource::m_alsa_out_seq->listPorts()) {
        if (p.m_client == KivResource::m_own_out_addr.m_client || p.m_client == KivResource::m_own_in_addr.m_client) {
            EXPECT_EQ(p.m_client_name, "Kivo");
            EXPECT_EQ(p.m_port, 0);
            seen++;
        }
    }
    // Exactly two means one port for each client.
    EXPECT_EQ(seen, 2);
    int index = 0;
    for (GList* l = KivResource::listMidiDevices(&index); l; l = l->next)
        EXPECT_NE(((KivMidiPortInfo*) l->data)->m_client, KivResource::m_own_in_addr.m_client);
    // Nothing is compared after these calls; they only have to get through with real ALSA clients.
    KivResource::sendNoteOn(0, 60, 0, 1);
    KivResource::sendNoteOff(0, 60);
    KivResource::allSoundOff();
    KivResource::closeSequencer();
    EXPECT_EQ(KivResource::m_alsa_out_seq, nullptr);
}
