// Edited notes sound at once through the preview, on their staff's channel with its program
// and volume; nothing sounds while previews are blocked (undo, redo, reading a file).

#include <gtest/gtest.h>

#include <vector>

#include "resources/KivClock.h"
#include "resources/KivResource.h"
#include "resources/KivSequencer.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "support/ScoreBuilder.h"

namespace {

class NotePreview : public testing::Test {
protected:
    void SetUp() override
    {
        KivSequencer::setBackend(&m_seq);
        KivClock::setSource(&m_clock);
        KivResource::openSequencer();
        ASSERT_NE(KivResource::m_alsa_out_seq, nullptr);
        KivResource::m_midi_echo = true;
        m_b.voice(0, 0).chord({60}, NOTE_4).rest(NOTE_4).rest(NOTE_2);
        m_b.layout();
        StaffContext &c = m_b.window()->m_staff_contexts[0];
        c.m_midi_channel = 3;
        c.m_voices[0].m_midi_program = 40;
        c.m_voices[0].m_volume = 90;
        m_seq.m_sent.clear();
    }

    void TearDown() override
    {
        m_clock.advance(1000000);
        KivResource::closeSequencer();
        KivSequencer::setBackend(nullptr);
        KivClock::setSource(nullptr);
    }

    KivNote *firstNote() { return ((KivChordOrRest *) m_b.staff(0)->m_voices[0]->m_chord_or_rests->data)->getFirstNote(); }

    KivRecordingSequencer m_seq;
    KivManualClock m_clock;
    ScoreBuilder m_b{1};
};

}   // namespace

TEST_F(NotePreview, AMovedNoteSoundsOnItsStaffsChannelForAWhile)
{
    firstNote()->setLine(2);   // G4 in the treble clef
    std::vector<KivSeqEvent> on = m_seq.sentOfType(KIV_SEQ_NOTEON);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].m_channel, 3);
    EXPECT_EQ(on[0].m_param, 67);
    EXPECT_EQ(on[0].m_value, 90);
    std::vector<KivSeqEvent> programs = m_seq.sentOfType(KIV_SEQ_PGMCHANGE);
    ASSERT_FALSE(programs.empty());
    EXPECT_EQ(programs.back().m_value, 40);
    // A second edit while the first still sounds is not heard; after 200 ms the note ends.
    firstNote()->setLine(4);
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEON).size(), 1u);
    m_clock.advance(250000);
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEOFF).size(), 1u);
    firstNote()->setLine(1);
    EXPECT_EQ(m_seq.sentOfType(KIV_SEQ_NOTEON).size(), 2u);
}

TEST_F(NotePreview, BlockedPreviewsAndMidiEchoOffStaySilent)
{
    KivResource::m_block_preview = true;
    firstNote()->setLine(2);
    KivResource::m_block_preview = false;
    KivResource::m_midi_echo = false;
    firstNote()->setLine(3);
    KivResource::m_midi_echo = true;
    EXPECT_TRUE(m_seq.sentOfType(KIV_SEQ_NOTEON).empty());
}
