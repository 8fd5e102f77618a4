// What placeables play: volume and crescendo events, tempo changes of tempo marks, texts and
// accelerandos, the octave shift of octave lines, segno marks, and a text's channel change.

#include <gtest/gtest.h>

#include <string>

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivAcceleration.h"
#include "placeables/KivCrescendo.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivOctavation.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivResource.h"
#include "support/ScoreBuilder.h"
#include "support/TimeLineDump.h"
#include "support/VoiceElements.h"

namespace {

// Hangs placeables of several kinds on the chords of a one-staff score and checks the replay
// events that come out. The fixture prepares the MIDI event list before the test and frees it
// afterwards, so the events have to be dumped inside the test body. The constructors attach the
// placeables to their chords, prepareReplayTimeLine turns the score into events, and a text dump
// of these is searched for the expected entries.
class PlaceableReplay : public ::testing::Test {
protected:
    void SetUp() override { KivResource::prepareMidiEventList(500.0); }
    void TearDown() override { KivResource::freeMidiEventList(); }
};

TEST_F(PlaceableReplay, PlaceablesAddTheirEventsAtTheirElements)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    b.chord({67}, NOTE_4).chord({69}, NOTE_4).chord({71}, NOTE_4).chord({72}, NOTE_4);
    b.layout();
    KivVoice *v = b.staff(0)->m_voices[0];
    new KivVolumeSign(VOL_F, at(v, 0), 0.0, 1.0, true);
    new KivOctavation(new KivLinePoint(nullptr, 0, at(v, 0), 0.0, -2.0, true),
                      new KivLinePoint(nullptr, 1, at(v, 1), 0.0, -2.0, true), LINE_TYPE_OCTAVATION_UP1);
    new KivCrescendo(new KivLinePoint(nullptr, 0, at(v, 1), 0.0, 1.5, true),
                     new KivLinePoint(nullptr, 1, at(v, 3), 0.0, 1.5, true), false, 30);
    new KivTempoSign(NOTE_4 * 3 / 2, 60, at(v, 2), 0.0, -2.0, true);
    new KivFreeSign(SIGN_SEGNO, at(v, 3), 0.0, -1.5, true);
    new KivAcceleration(new KivLinePoint(nullptr, 0, at(v, 4), 0.0, -2.5, true),
                        new KivLinePoint(nullptr, 1, at(v, 5), 0.0, -2.5, true),
                        new KivLinePoint(nullptr, 1, at(v, 6), 0.0, -2.5, true), false, 20.0);
    KivFreeTextSettings s;
    s.m_enable_channel = true;
    s.m_channel = 5;
    s.m_enable_tempo = true;
    s.m_tempo = 100;
    new KivFreeText("Solo", nullptr, s, at(v, 7), 0.0, -1.5, true);
    b.window()->prepareReplayTimeLine(false);
    std::string dump = TimeLineDump::dump();
    // A plain substring search over the whole dump, so a check may leave out the time, as the last
    // tempo check does.
    auto has = [&](const std::string &line) { return dump.find(line) != std::string::npos; };
    EXPECT_TRUE(has("0 vol c0 91")) << dump;
    // The octave line shifts its two notes; the third sounds as written.
    EXPECT_TRUE(has("0 on c0 72")) << dump;
    // A quarter spans 16 steps in the dump, so chord 1 sounds at 16 and chord 7 at 112. The octave
    // line raises 62 to 74.
    EXPECT_TRUE(has("16 on c0 74")) << dump;
    EXPECT_TRUE(has("32 on c0 64")) << dump;
    EXPECT_TRUE(has("16 cresc+ c0 30")) << dump;
    EXPECT_TRUE(has("48 cresc- c0 30")) << dump;
    // A dotted quarter at 60 makes 90 quarters a minute, and 60000 / 90 gives 666.667 ms for a
    // quarter.
    EXPECT_TRUE(has("32 tempo=666.667")) << dump;
    EXPECT_TRUE(has("48 on c0 65 v64 s1")) << dump;
    EXPECT_TRUE(has("64 accel+")) << dump;
    EXPECT_TRUE(has("96 accel-")) << dump;
    // The text's channel takes effect at its own note.
    EXPECT_TRUE(has("112 on c5 72")) << dump;
    // The text's tempo of 100 gives 60000 / 100 = 600 ms for a quarter.
    EXPECT_TRUE(has("tempo=600")) << dump;
}

} // namespace
