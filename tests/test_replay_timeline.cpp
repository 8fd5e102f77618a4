// The replay time line: placement into slots, and the events that notes, chords, grace notes,
// rests, voices and staves collect from small scores.

#include <gtest/gtest.h>

#include <vector>

#include "resources/KivDialogRunner.h"
#include "resources/KivMidiTimeSlot.h"
#include "resources/KivResource.h"
#include "support/ScoreBuilder.h"
#include "support/TimeLineDump.h"

namespace {

// Fills the static slot list of KivResource, either by direct calls or by letting the window of a
// ScoreBuilder prepare it, and compares a text dump of the list with the expected events. Dump
// times count 64th notes, so a quarter lasts 16 and a whole note 64. The list is shared static
// state, so the fixture prepares it before a test and frees it afterwards. The scale pitch and
// tempo ramp tests at the end do not touch the list and run without the fixture.
class ReplayTimeLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static because KivDialogRunner gets its address and TearDown does not take it back; a
        // local object would be gone when SetUp returns.
        static KivScriptedResponder responder;
        KivDialogRunner::setResponder(&responder);
        KivResource::prepareMidiEventList(500.0);
    }
    void TearDown() override { KivResource::freeMidiEventList(); }
};

// The score must be laid out before the window walks it. The events land in the shared list of
// KivResource, so a caller may ignore the returned text and read the slots themselves.
std::string collect(ScoreBuilder &b, bool keyEvents = false)
{
    b.layout();
    b.window()->prepareReplayTimeLine(keyEvents);
    return TimeLineDump::dump();
}

// Counts the list nodes, so a slot without events counts too, although the dump shows nothing for
// it.
int slotCount()
{
    return (int) g_list_length(KivResource::m_midi_events);
}

} // namespace

// ---- Placement ----

TEST_F(ReplayTimeLineTest, PlacementKeepsSlotsSortedAndEventsInPlacingOrder)
{
    // Same time from two systems (the second starting where the first ended) shares a slot.
    KivResource::addMidiNoteEvent(0, 0, NOTE_4, MIDI_EVENT_NOTEON, 60, 0, 0, nullptr);
    // Moves the base to which addMidiNoteEvent adds its time: the two events below pass 0 and land
    // at 32.
    KivResource::increaseSystemStartTime(NOTE_2);
    KivResource::addMidiNoteEvent(0, 0, 0, MIDI_EVENT_NOTEON, 62, 0, 0, nullptr);
    KivResource::addMidiNoteEvent(0, 0, 0, MIDI_EVENT_NOTEOFF, 61, 0, 0, nullptr);
    // placeMidiEvent takes the time from the start of the score and does not add the system start:
    // 4 * NOTE_4 below lands at 64, not at 96.
    KivResource::placeMidiEvent(TimeLineDump::make(0, MIDI_EVENT_NOTEOFF, 59));          // before all
    KivResource::placeMidiEvent(TimeLineDump::make(4 * NOTE_4, MIDI_EVENT_NOTEOFF, 63)); // after all
    // Joins the slot that already exists at 16 and goes behind the note on there, as events of one
    // slot keep the order of placing.
    KivResource::placeMidiEvent(TimeLineDump::make(NOTE_4, MIDI_EVENT_NOTEOFF, 60));     // in between
    EXPECT_EQ("0 off c0 59 v0\n"
              "16 on c0 60 v64\n"
              "16 off c0 60 v0\n"
              "32 on c0 62 v64\n"
              "32 off c0 61 v0\n"
              "64 off c0 63 v0\n",
              TimeLineDump::dump());
    EXPECT_EQ(4, slotCount());

    // A slot emptied by a pass is passed over: its former time gets a new slot.
    KivMidiTimeSlot *second = (KivMidiTimeSlot *) g_list_nth_data(KivResource::m_midi_events, 1);
    // The slot holds plain pointers, so the events are deleted before the vector is cleared. The
    // slot itself stays in the list.
    for (KivMidiEvent *e : second->m_events) delete e;
    second->m_events.clear();
    // The slot was emptied by hand and not through KivResource, so this call has to come before
    // the next placement.
    KivResource::timeLineChanged();
    KivResource::placeMidiEvent(TimeLineDump::make(NOTE_4, MIDI_EVENT_NOTEON, 70));
    EXPECT_EQ(5, slotCount());
    EXPECT_TRUE(((KivMidiTimeSlot *) g_list_nth_data(KivResource::m_midi_events, 1))->isEmpty());
    EXPECT_EQ("16 on c0 70 v64", TimeLineDump::event(
                                     ((KivMidiTimeSlot *) g_list_nth_data(KivResource::m_midi_events, 2))->m_events[0]));
    // Drops the empty slot as well, which takes the count from 5 back to 4; no measure or volume
    // event was placed here.
    KivResource::removeMeasureAndVolumeEvents();
    EXPECT_EQ(4, slotCount());
}

TEST_F(ReplayTimeLineTest, SeenFlagsKeyEntriesAndMeasureLookUps)
{
    // The sign is handed over with a note off and still sets its flag, and only that one of the
    // four.
    KivResource::addMidiNoteEvent(0, 0, 0, MIDI_EVENT_NOTEOFF, 60, 0, SEGNO_DS_AL_FINE, nullptr);
    EXPECT_TRUE(KivResource::m_ds_al_fine_seen);
    EXPECT_FALSE(KivResource::m_ds_al_coda_seen || KivResource::m_dc_al_fine_seen || KivResource::m_dc_al_coda_seen);
    KivResource::addKeysigEntry(0, 0, 2);           // at time 0 of the score: not entered
    KivResource::increaseSystemStartTime(NOTE_2);
    KivResource::addKeysigEntry(0, 0, 3);           // time 0 of the second system: entered
    EXPECT_EQ("0 off c0 60 v0 s4\n32 key c0 3 v0\n", TimeLineDump::dump());
    KivMeasure *out = nullptr;
    // No measure entry with that number: the last slot.
    EXPECT_EQ(g_list_last(KivResource::m_midi_events)->data, KivResource::findTimeSlotOfMeasure(7, &out));
    // The fallback to the last slot reports no measure: out keeps the null it was given.
    EXPECT_EQ(nullptr, out);
    KivResource::freeMidiEventList();
    // With an empty list there is no last slot to fall back to, so the answer is null.
    EXPECT_EQ(nullptr, KivResource::findTimeSlotOfMeasure(1, &out));
}

// Times far beyond 32 bits stay exact.
TEST_F(ReplayTimeLineTest, TimesAreSixtyFourBits)
{
    // Both large terms are multiples of 2^32, so a sum cut to 32 bits would leave just 5.
    KivResource::increaseSystemStartTime(1ull << 40);
    KivResource::addMidiNoteEvent(0, 0, (1ull << 33) + 5, MIDI_EVENT_NOTEON, 60, 0, 0, nullptr);
    KivMidiTimeSlot *slot = (KivMidiTimeSlot *) KivResource::m_midi_events->data;
    EXPECT_EQ((1ull << 40) + (1ull << 33) + 5, slot->getTime());
}

// ---- Events collected from small scores ----

struct CollectCase {
    const char *name;
    // A plain function pointer, so the lambdas of the table cannot capture; what they need has to
    // come through the builder.
    void (*build)(ScoreBuilder &b);
    const char *expected;
};

TEST_F(ReplayTimeLineTest, EventsOfSmallScores)
{
    // Ornaments divide the 16 units of a quarter. The trill gives eight notes of 2, starting on
    // the upper neighbour 62; the turn gives four notes of 4: 62, 60, 59, 60. Staccato halves the
    // length, so an eighth of 8 ends at 4. An arpeggio starts its notes 2 apart but ends them
    // together; with five notes the top one starts at 4 * 2 = 8, just where staccato ends the
    // chord.
    const CollectCase cases[] = {
        {"quarter", [](ScoreBuilder &b) { b.voice(0, 0).chord({60}, NOTE_4); },
         "0 on c0 60 v64\n16 off c0 60 v0\n"},
        // The quarter ends two 32nds early; the graces start 2 and 1 32nds before the chord.
        {"two graces before a chord",
         [](ScoreBuilder &b) { b.voice(0, 0).chord({60}, NOTE_4).grace(62).grace(64).chord({65}, NOTE_4); },
         "0 on c0 60 v64\n12 off c0 60 v0\n12 on c0 62 v64\n14 off c0 62 v0\n14 on c0 64 v64\n"
         "16 off c0 64 v0\n16 on c0 65 v64\n32 off c0 65 v0\n"},
        // Half a 16th leaves room for one grace note of three; it starts one 32nd early.
        {"16th with three graces",
         [](ScoreBuilder &b) { b.voice(0, 0).chord({60}, NOTE_16).grace(62).grace(64).grace(65).chord({67}, NOTE_4); },
         "0 on c0 60 v64\n2 off c0 60 v0\n2 on c0 62 v64\n4 off c0 62 v0\n4 on c0 67 v64\n20 off c0 67 v0\n"},
        {"trilled quarter", [](ScoreBuilder &b) { b.voice(0, 0).chord({60}, NOTE_4, 0, STAT_TRILL); },
         "0 on c0 62 v64\n2 off c0 62 v0\n2 on c0 60 v64\n4 off c0 60 v0\n4 on c0 62 v64\n6 off c0 62 v0\n"
         "6 on c0 60 v64\n8 off c0 60 v0\n8 on c0 62 v64\n10 off c0 62 v0\n10 on c0 60 v64\n12 off c0 60 v0\n"
         "12 on c0 62 v64\n14 off c0 62 v0\n14 on c0 60 v64\n16 off c0 60 v0\n"},
        {"turn on a quarter", [](ScoreBuilder &b) { b.voice(0, 0).chord({60}, NOTE_4, 0, STAT_TURN); },
         "0 on c0 62 v64\n4 off c0 62 v0\n4 on c0 60 v64\n8 off c0 60 v0\n8 on c0 59 v64\n12 off c0 59 v0\n"
         "12 on c0 60 v64\n16 off c0 60 v0\n"},
        {"staccato eighth", [](ScoreBuilder &b) { b.voice(0, 0).chord({60}, NOTE_8, 0, STAT_STACC); },
         "0 on c0 60 v64\n4 off c0 60 v0\n"},
        {"arpeggio of three", [](ScoreBuilder &b) { b.voice(0, 0).chord({60, 64, 67}, NOTE_4, 0, STAT_ARPEGGIO); },
         "0 on c0 60 v64\n2 on c0 64 v64\n4 on c0 67 v64\n16 off c0 60 v0\n16 off c0 64 v0\n16 off c0 67 v0\n"},
        // A staccato arpeggio would end its top note before it starts: it gets a 64th.
        {"staccato arpeggio",
         [](ScoreBuilder &b) { b.voice(0, 0).chord({60, 64, 67, 72, 76}, NOTE_4, 0, STAT_ARPEGGIO | STAT_STACC); },
         "0 on c0 60 v64\n2 on c0 64 v64\n4 on c0 67 v64\n6 on c0 72 v64\n8 off c0 60 v0\n8 off c0 64 v0\n"
         "8 off c0 67 v0\n8 off c0 72 v0\n8 on c0 76 v64\n9 off c0 76 v0\n"},
        {"pedal and fermata on a rest-free chord",
         [](ScoreBuilder &b) { b.voice(0, 0).chord({60}, NOTE_4, 0, STAT_PED_ON | STAT_PED_OFF); },
         "0 ctl c0 64 v100\n0 ctl c0 64 v1\n0 on c0 60 v64\n16 off c0 60 v0\n"},
        {"tied notes are both collected",
         [](ScoreBuilder &b) { b.voice(0, 0).chord({60}, NOTE_4).chord({60}, NOTE_4).tieToPrevious(); },
         "0 on c0 60 v64\n16 off c0 60 v0\n16 on c0 60 v64\n32 off c0 60 v0\n"},
        {"muted voice", [](ScoreBuilder &b) {
             // Muting comes after the notes are built and still counts, because the flag is read
             // when the events are collected.
             b.voice(0, 0).chord({60}, NOTE_4);
             b.window()->m_staff_contexts[0].m_muted[0] = true;
         }, ""},
        {"channel, program and play transposition", [](ScoreBuilder &b) {
             // A reference, so that the settings reach the window. The transposition turns 60 into
             // 58 in both the on and the off event; the program does not appear in the dump.
             StaffContext &c = b.window()->m_staff_contexts[0];
             c.m_midi_channel = 5;
             c.m_voices[0].m_midi_program = 40;
             c.m_play_transposed = -2;
             b.voice(0, 0).chord({60}, NOTE_4);
         }, "0 on c5 58 v64\n16 off c5 58 v0\n"},
    };
    for (const CollectCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own score, but the event list is shared by the whole loop. The
        // expected texts therefore also demand that preparing the time line replaces the events of
        // the case before.
        ScoreBuilder b(1);
        c.build(b);
        EXPECT_EQ(c.expected, collect(b));
    }
}

// With the flag off, voice 1 plays with the record of voice 0, so its event carries voice 0 and
// program 1. With the flag on it carries voice 1 and program 2.
TEST_F(ReplayTimeLineTest, VoicesUseTheirOwnRecordsOnlyWhenTheStaffSaysSo)
{
    for (bool different : {false, true}) {
        ScoreBuilder b(1);
        StaffContext &c = b.window()->m_staff_contexts[0];
        c.m_different_voices = different;
        c.m_voices[0].m_midi_program = 1;
        c.m_voices[1].m_midi_program = 2;
        b.voice(0, 0).chord({60}, NOTE_4);
        b.voice(0, 1).chord({48}, NOTE_4);
        collect(b);
        // Both chords start at time 0, so both note ons are in the first slot. The pointers still
        // belong to the list and are good only until the next round prepares it again.
        std::vector<KivMidiEvent *> ons;
        for (KivMidiEvent *e : ((KivMidiTimeSlot *) KivResource::m_midi_events->data)->m_events)
            if (e->isNoteOn()) ons.push_back(e);
        ASSERT_EQ(2u, ons.size());
        EXPECT_EQ(0, ons[0]->m_voice);
        EXPECT_EQ(different ? 1 : 0, ons[1]->m_voice);
        EXPECT_EQ(different ? 2 : 1, ons[1]->m_program);
        EXPECT_EQ(0, ons[1]->m_staff);
    }
}

TEST_F(ReplayTimeLineTest, KeyChangesAndMeasureEntriesAcrossSystems)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, WHOLE_NOTE).chord({62}, WHOLE_NOTE);
    b.keyChange(0, 0, 1);   // time 0 of the score: dropped
    // From here on the builder's voices and key changes go into the second system, which is why
    // its chord is expected at 128.
    b.addSystem();
    b.voice(0, 0).chord({64}, WHOLE_NOTE);
    b.keyChange(0, 0, 2);   // time 0 of the second system: kept
    b.layout();
    b.window()->prepareReplayTimeLine(true);
    // The argument true adds the measure entries to the dump, which the plain dump leaves out.
    std::string dump = TimeLineDump::dump(true);
    EXPECT_EQ(std::string::npos, dump.find("0 key c0 1"));
    // The first system holds two whole notes of 64 each, so the second one starts at 128.
    EXPECT_NE(std::string::npos, dump.find("128 key c0 2 v0\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("0 measure=1\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("64 measure=2\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("128 measure=3\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("128 on c0 64 v64\n")) << dump;
    // Without the flag no key events.
    b.window()->prepareReplayTimeLine(false);
    // The same score is prepared a second time. Key events left over from the first run would be
    // found here.
    EXPECT_EQ(std::string::npos, TimeLineDump::dump().find("key"));
}

// The first argument is the key, counted in sharps, or in flats when negative; the last one is the
// direction. The result is the next note of the scale and not a fixed interval: from 64 in C major
// one step up is 65, one step down 62. In F sharp major the note below 66 is 65, the E sharp.
TEST(ReplayNeighbours, ScalePitchesOfTheKey)
{
    EXPECT_EQ(65, KivNote::getNeighbourPitch(0, 64, 1));
    EXPECT_EQ(62, KivNote::getNeighbourPitch(0, 64, -1));
    EXPECT_EQ(71, KivNote::getNeighbourPitch(0, 69, 1));
    EXPECT_EQ(67, KivNote::getNeighbourPitch(0, 69, -1));
    EXPECT_EQ(74, KivNote::getNeighbourPitch(0, 72, 1));
    EXPECT_EQ(71, KivNote::getNeighbourPitch(0, 72, -1));
    EXPECT_EQ(68, KivNote::getNeighbourPitch(6, 66, 1));    // F sharp major
    EXPECT_EQ(65, KivNote::getNeighbourPitch(6, 66, -1));
    EXPECT_EQ(70, KivNote::getNeighbourPitch(-1, 69, 1));   // F major: A to B flat
}

TEST(ReplayTempo, RampsKeepAPositiveTempo)
{
    // The tempo is kept as milliseconds per beat while the change is in beats per minute: 60000 /
    // 500 = 120, less 20 is 100, and 60000 / 100 = 600.
    EXPECT_DOUBLE_EQ(600.0, KivChordOrRest::rampTempo(500.0, -20.0));   // 120 - 20 per minute
    EXPECT_DOUBLE_EQ(250.0, KivChordOrRest::rampTempo(500.0, 120.0));
    // A sum of zero or less has no inverse: 25 - 30 = -5 gives the slowest value, 999.
    EXPECT_DOUBLE_EQ(999.0, KivChordOrRest::rampTempo(2400.0, -30.0));  // 25 - 30 per minute
    EXPECT_DOUBLE_EQ(999.0, KivChordOrRest::rampTempo(500.0, -999.0));
    // The fast end is bounded too: 6000 + 999 beats per minute would be about 8.6 ms, and the
    // result stays at 10.
    EXPECT_DOUBLE_EQ(10.0, KivChordOrRest::rampTempo(10.0, 999.0));
}
