// The replay passes on hand-built time lines and small scores: fermata ramps, repeats and
// their unrolling from the bar-line records, D.S. and D.C. jumps, dynamics and tempo.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/KivDialogRunner.h"
#include "resources/KivMidiTimeSlot.h"
#include "resources/KivResource.h"
#include "score/KivMeasure.h"
#include "support/ScoreBuilder.h"
#include "support/TimeLineDump.h"

namespace {

// The time-line dumps count in 64ths, so Q prints as 16 and a whole-note measure spans 64.
constexpr unsigned long long Q = NOTE_4;

class ReplayPassesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The responder is static because TearDown leaves it registered, so it has to outlive the
        // test.
        static KivScriptedResponder responder;
        KivDialogRunner::setResponder(&responder);
        KivResource::prepareMidiEventList(500.0);
        for (int c = 0; c < 16; c++)
            for (int v = 0; v < 4; v++) KivResource::setChannelVolume(c, v, 100);
    }
    void TearDown() override { KivResource::freeMidiEventList(); }

    // A note of one channel and voice, with segno flags on both events.
    static void note(unsigned long long time, unsigned long long length, int pitch, unsigned segno = 0,
                     int channel = 0, int voice = 0)
    {
        KivResource::addMidiNoteEvent(channel, voice, time, MIDI_EVENT_NOTEON, pitch, 0, segno, nullptr);
        KivResource::addMidiNoteEvent(channel, voice, time + length, MIDI_EVENT_NOTEOFF, pitch, 0, segno, nullptr);
    }
};

// Tempo of every slot that has one, as "<64ths>:<ms>".
std::string slotTempos()
{
    std::string out;
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        // A tempo of -1 marks a slot that sets none. Each entry ends in a space, so the expected
        // strings do too.
        if (slot->isEmpty() || slot->m_tempo == -1.0) continue;
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%s:%g ", TimeLineDump::time(slot->getTime()).c_str(), slot->m_tempo);
        out += buffer;
    }
    return out;
}

// Note-on pitches in time order.
std::vector<int> onPitches()
{
    std::vector<int> out;
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next)
        for (KivMidiEvent *e : ((KivMidiTimeSlot *) l->data)->m_events)
            if (e->isNoteOn()) out.push_back(e->m_value);
    return out;
}

std::vector<int> onVelocities()
{
    std::vector<int> out;
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next)
        for (KivMidiEvent *e : ((KivMidiTimeSlot *) l->data)->m_events)
            if (e->isNoteOn()) out.push_back(e->m_velocity);
    return out;
}

// Measures of whole notes: measure m sounds pitch 59 + m.
void wholeNoteMeasures(ScoreBuilder &b, int count)
{
    b.voice(0, 0);
    // Because of this rule a pitch less 59 tells which measure was played: 64 is measure 5.
    for (int m = 1; m <= count; m++) b.chord({59 + m}, WHOLE_NOTE);
}

SpecialMeasure *addSpecial(KivMainWindow *w, int measure, int type)
{
    SpecialMeasure *record = new SpecialMeasure();
    record->m_measure_number = measure;
    record->m_type = type;
    // g_list_append returns the head, which is new when the list was empty, so the result has to
    // be stored.
    w->m_special_measures = g_list_append(w->m_special_measures, record);
    return record;
}

} // namespace

// ---- Fermatas ----

TEST_F(ReplayPassesTest, FermataRampsRiseToThreeTimesSlowerAndFallBack)
{
    // The fermata stands at 64 and its ramp reaches a quarter to either side, from 48 to 80. At
    // 56, halfway up from 500 to 1500, the tempo is 1000; at 72 it is 1000 again, and at 80 it is
    // back at 500.
    const unsigned long long f = 4 * Q;
    for (unsigned long long t : {f - Q / 2, f, f + Q / 2, f + Q, f + 2 * Q}) note(t, Q / 2, 60);
    KivResource::addFermata(f);
    KivResource::addFermataTempoChanges();
    KivResource::applyDynamicsAndTempoChanges(500.0);
    EXPECT_EQ("56:1000 64:1500 72:1000 80:500 ", slotTempos());
}

TEST_F(ReplayPassesTest, FermataInTheFirstQuarterStillRises)
{
    for (unsigned long long t : {0ull, Q / 2, Q, 2 * Q}) note(t, Q / 2, 60);
    // The ramp would begin at -8 in 64ths, which the unsigned times cannot hold, so 0 has to come
    // out as the halfway point between 500 and 1500. The slot at 24 holds only a note-off and gets
    // no entry.
    KivResource::addFermata(Q / 2);
    KivResource::addFermataTempoChanges();
    KivResource::applyDynamicsAndTempoChanges(500.0);
    // At 0 the ramp has risen for half a quarter already (from T at -q/2).
    EXPECT_EQ("0:1000 8:1500 16:1000 32:500 ", slotTempos());
}

TEST_F(ReplayPassesTest, FermataRestoreLeavesATempoSetAfterTheFermata)
{
    const unsigned long long f = 4 * Q;
    for (unsigned long long t : {f, f + Q, f + 2 * Q}) note(t, Q / 2, 60);
    // 72 lies between the fermata at 64 and the end of the ramp at 80. The 300 must replace the
    // ramp's value there and still hold at 80, so the expected string has no restoring entry.
    KivResource::addTempoChangeAbs(f + Q / 2, 300.0);   // "a tempo" mark inside the ramp window
    KivResource::addFermata(f);
    KivResource::addFermataTempoChanges();
    KivResource::applyDynamicsAndTempoChanges(500.0);
    EXPECT_EQ("64:1500 72:300 ", slotTempos());

    // Without the mark the tempo in force before the fermata comes back.
    KivResource::prepareMidiEventList(500.0);
    // The peak stays at 1500, three times the 500 handed to applyDynamicsAndTempoChanges and not
    // three times 400, while the tempo restored at 80 is the 400 in force before.
    KivResource::addTempoChangeAbs(0, 400.0);
    for (unsigned long long t : {f, f + Q}) note(t, Q / 2, 60);
    KivResource::addFermata(f);
    KivResource::addFermataTempoChanges();
    KivResource::applyDynamicsAndTempoChanges(500.0);
    EXPECT_EQ("0:400 64:1500 80:400 ", slotTempos());
}

// ---- Repeats ----

TEST_F(ReplayPassesTest, RepeatDoublesItsMeasuresAndShiftsTheRest)
{
    ScoreBuilder b(1);
    wholeNoteMeasures(b, 6);
    b.layout();
    b.window()->prepareReplayTimeLine(false);
    // Measure 5 is the first one after the repeat, and -1 means no first ending. Measures 1 to 4
    // take 256, so their copy starts there and measure 5 moves from 256 to 512.
    KivResource::copyAllBetweenMeasures(1, -1, 5);
    EXPECT_EQ((std::vector<int>{60, 61, 62, 63, 60, 61, 62, 63, 64, 65}), onPitches());
    std::string dump = TimeLineDump::dump(true);
    EXPECT_NE(std::string::npos, dump.find("512 measure=5\n512 on c0 64 v64\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("256 on c0 60 v64 copy\n")) << dump;

    // With a first ending at 3: 1 2 3 4 then 1 2, then 5 on.
    b.window()->prepareReplayTimeLine(false);
    // The second pass leaves out measures 3 and 4, which lie between the start of the ending and
    // the close, so eight notes sound instead of ten.
    KivResource::copyAllBetweenMeasures(1, 3, 5);
    EXPECT_EQ((std::vector<int>{60, 61, 62, 63, 60, 61, 64, 65}), onPitches());
}

TEST_F(ReplayPassesTest, RepeatsThatCannotBeFoundAreSkipped)
{
    // Every voice muted: no measure entries at all.
    ScoreBuilder b(1);
    wholeNoteMeasures(b, 4);
    // Muting the only voice in use leaves no events, and the list must be null rather than a list
    // of empty slots. The repeat record is still there and has to be passed over.
    b.window()->m_staff_contexts[0].m_muted[0] = true;
    addSpecial(b.window(), 3, REPEAT_CLOSE);
    b.layout();
    b.window()->prepareReplayTimeLine(false);
    EXPECT_EQ(nullptr, KivResource::m_midi_events);

    // Measures out of order, or not found, change nothing.
    ScoreBuilder c(1);
    wholeNoteMeasures(c, 4);
    c.layout();
    c.window()->prepareReplayTimeLine(false);
    std::string before = TimeLineDump::dump(true);
    // In turn: the close before the opening, the first ending after the close, the ending at the
    // close itself, and measures that a four-measure score does not have.
    KivResource::copyAllBetweenMeasures(3, -1, 2);
    KivResource::copyAllBetweenMeasures(1, 3, 2);
    KivResource::copyAllBetweenMeasures(1, 2, 2);
    KivResource::copyAllBetweenMeasures(9, -1, 12);
    EXPECT_EQ(before, TimeLineDump::dump(true));
}

TEST_F(ReplayPassesTest, BarLineRecordsUnrollEachSectionTwice)
{
    ScoreBuilder b(1);
    wholeNoteMeasures(b, 13);
    // A record names the measure after its bar line: the close at 6 repeats 3 to 5, and the ending
    // at 5 keeps 5 out of the second pass, so 3 4 5 is followed by 3 4 and then 6.
    addSpecial(b.window(), 3, REPEAT_OPEN);
    addSpecial(b.window(), 5, REP1START);
    addSpecial(b.window(), 6, REPEAT_CLOSE);
    addSpecial(b.window(), 9, REPEAT_OPEN_CLOSE);
    addSpecial(b.window(), 12, REPEAT_CLOSE);
    b.layout();
    b.window()->prepareReplayTimeLine(false);
    // Repeats (3, 5, 6), (6, -1, 9) and (9, -1, 12): a close starts the next section.
    std::vector<int> measures;
    for (int p : onPitches()) measures.push_back(p - 59);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 3, 4, 6, 7, 8, 6, 7, 8, 9, 10, 11, 9, 10, 11, 12, 13}), measures);
}

// ---- Jumps ----

TEST_F(ReplayPassesTest, DalSegnoAlFineMarksTheFineInTheRepeatedPass)
{
    note(0, Q, 60);
    note(Q, Q, 61, SEGNO_MARK);
    note(2 * Q, Q, 62, SEGNO_FINE);
    // The jump after 63 goes back to the mark at 61, so the copy lies 48 later: the off of 62
    // moves from 48 to 96. The copy still runs on to 63, and the fine shows only in the further
    // flag, s60 against s20.
    note(3 * Q, Q, 63, SEGNO_DS_AL_FINE);
    KivResource::handleJumps();
    EXPECT_EQ((std::vector<int>{60, 61, 62, 63, 61, 62, 63}), onPitches());
    std::string dump = TimeLineDump::dump();
    EXPECT_NE(std::string::npos, dump.find("96 off c0 62 v0 s60 copy\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("48 off c0 62 v0 s20\n")) << dump;
}

TEST_F(ReplayPassesTest, JumpsThatDoNotApply)
{
    struct Case {
        const char *name;
        unsigned first, second, third;
    } cases[] = {
        {"two jump kinds", SEGNO_MARK, SEGNO_DS_AL_FINE, SEGNO_DC_AL_CODA},
        {"D.S. without a segno", 0, SEGNO_FINE, SEGNO_DS_AL_FINE},
        {"D.S. al Coda without al-Coda point", SEGNO_MARK, 0, SEGNO_DS_AL_CODA},
    };
    // A jump that does not apply must leave the three notes played once. Preparing the list anew
    // keeps the flags of one case out of the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KivResource::prepareMidiEventList(500.0);
        note(0, Q, 60, c.first);
        note(Q, Q, 61, c.second);
        note(2 * Q, Q, 62, c.third);
        KivResource::handleJumps();
        EXPECT_EQ((std::vector<int>{60, 61, 62}), onPitches());
    }
}

TEST_F(ReplayPassesTest, DaCapoAlCodaGoesFromTheAlCodaPointToTheCoda)
{
    note(0, Q, 60);
    note(Q, Q, 61, SEGNO_AL_CODA);
    note(2 * Q, Q, 62);
    // A rest carrying the jump acts like a note.
    KivResource::addMidiNoteEvent(0, 0, 3 * Q, PSEUDO_EVENT_REST_START, 60, 0, SEGNO_DC_AL_CODA, nullptr);
    KivResource::addMidiNoteEvent(0, 0, 4 * Q, PSEUDO_EVENT_REST_END, 60, 0, SEGNO_DC_AL_CODA, nullptr);
    // The jump comes at 64. The second pass copies 60 and 61 up to the al-Coda point, 32 long, and
    // leaves 62 and the rest out, so the coda moves from 64 to 96.
    note(4 * Q, Q, 64, SEGNO_CODA_MARK);
    note(5 * Q, Q, 65);
    KivResource::handleJumps();
    // 60 61 62 (rest), then 60 61 again and straight on to the coda.
    EXPECT_EQ((std::vector<int>{60, 61, 62, 60, 61, 64, 65}), onPitches());
    std::string dump = TimeLineDump::dump();
    EXPECT_NE(std::string::npos, dump.find("96 on c0 64 v64 s80\n")) << dump;
}

// ---- Dynamics and tempo ----

TEST_F(ReplayPassesTest, VolumesAndCrescendosClampToTheMidiRange)
{
    struct Case {
        const char *name;
        int start, difference;
        std::vector<int> expected;   // velocities of the notes at 0, q, 2q, 3q, 4q
    } cases[] = {
        {"crescendo +40 from 100 is +27", 100, 40, {100, 109, 118, 127, 127}},
        {"decrescendo -80 from 64 is -64", 64, -80, {64, 44, 22, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KivResource::prepareMidiEventList(500.0);
        KivResource::setChannelVolume(0, 0, c.start);
        for (int i = 0; i < 5; i++) note(i * Q, Q, 60);
        // +40 would pass 127, so 27 is spread over three quarters, 9 for each. The decrescendo
        // ends at 1 and not 0, as a MIDI note-on with velocity 0 counts as a note-off.
        KivResource::addPseudoEvent2(0, PSEUDO_EVENT_CRESC_START, 0, c.difference);
        KivResource::addPseudoEvent2(3 * Q, PSEUDO_EVENT_CRESC_END, 0, c.difference);
        KivResource::applyDynamicsAndTempoChanges(500.0);
        EXPECT_EQ(c.expected, onVelocities());
    }

    // Within 100 ticks nothing changes.
    KivResource::prepareMidiEventList(500.0);
    KivResource::setChannelVolume(0, 0, 90);
    note(0, Q, 60);
    KivResource::addPseudoEvent2(0, PSEUDO_EVENT_CRESC_START, 0, 30);
    KivResource::addPseudoEvent2(100, PSEUDO_EVENT_CRESC_END, 0, 30);
    note(Q, Q, 61);
    KivResource::applyDynamicsAndTempoChanges(500.0);
    EXPECT_EQ((std::vector<int>{90, 90}), onVelocities());

    // A voice louder than voice 0 keeps its ratio but never leaves the byte range.
    KivResource::prepareMidiEventList(500.0);
    KivResource::setChannelVolume(0, 0, 50);
    KivResource::setChannelVolume(0, 1, 110);
    note(0, Q, 60, 0, 0, 1);
    // Voice 0 goes from 50 to 100, so voice 1 would double from 110 to 220 and is held at 127. The
    // note at 0 comes before the change and keeps 110.
    KivResource::addPseudoEvent2(Q, PSEUDO_EVENT_VOLUME, 0, 100);
    note(Q, Q, 61, 0, 0, 1);
    note(Q, Q, 62, 0, 0, 0);
    KivResource::applyDynamicsAndTempoChanges(500.0);
    EXPECT_EQ((std::vector<int>{110, 127, 100}), onVelocities());
}

TEST_F(ReplayPassesTest, AccelerandoRampsTheSlotTempos)
{
    for (int i = 0; i < 5; i++) note(i * Q, Q, 60);
    KivResource::addPseudoEvent2(0, PSEUDO_EVENT_ACCEL_START, 0, 400);
    // The ramp is even in milliseconds, not in beats per minute: from 500 to 200 over four
    // quarters is 75 less at each one, giving 425, 350, 275 and 200.
    KivResource::addPseudoEvent2(4 * Q, PSEUDO_EVENT_ACCEL_END, 0, 400);
    KivResource::applyDynamicsAndTempoChanges(500.0);
    // 120 per minute + 400 is limited to 300 per minute: 200 ms per quarter.
    EXPECT_EQ("0:500 16:425 32:350 48:275 64:200 ", slotTempos());
    // The ramp goes into the slots alone; the base tempo must stay at the value passed in.
    EXPECT_DOUBLE_EQ(500.0, KivResource::m_tempo);
}
