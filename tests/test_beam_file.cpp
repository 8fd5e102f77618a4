// Beams through the score file in real score windows: Open keeps the direction a beam was saved
// with, so that a score saved, opened and saved again gives the same bytes. Beams over chords
// whose stems point either way are the ones whose direction hangs on the spacing.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/ReadBack.h"
#include "support/Corpus.h"
#include "support/FileText.h"
#include "support/InputWindow.h"
#include "support/LayoutDriver.h"
#include "support/SavedScore.h"
#include "support/ScoreBuilder.h"
#include "support/TraceCapture.h"
#include "support/WindowFixture.h"

namespace {

class BeamFile : public WindowFixture {
protected:
    BeamFile() : WindowFixture("/tmp/kivo-beams-XXXXXX") {}

    // The text read into a new realised window, as Open reads it; the window stays open.
    KivMainWindow *readIntoWindow(const std::string &text)
    {
        bool ok = false;
        std::string printed;
        KivMainWindow *w = readTextIntoNewWindow(m_dir + "/score.kiv", text, &ok, &printed);
        EXPECT_TRUE(ok) << printed;
        return w;
    }

    std::string openAndSave(const std::string &text) { return savedScoreText(readIntoWindow(text)); }
};

// The direction of every BEAMS entry, in file order.
std::string beamDirections(const std::string &text)
{
    std::string directions;
    for (size_t at = 0; (at = text.find("\n(", at)) != std::string::npos; at++) {
        const char kind = text[at + 2];
        if ((kind == 'u' || kind == 'd') && text[at + 3] == ' ') directions += kind;
    }
    return directions;
}

// The same file with every beam turned the other way.
std::string flippedBeams(std::string text)
{
    for (size_t at = 0; (at = text.find("\n(", at)) != std::string::npos; at++) {
        char &kind = text[at + 2];
        if ((kind == 'u' || kind == 'd') && text[at + 3] == ' ') kind = kind == 'u' ? 'd' : 'u';
    }
    return text;
}

// One bar: a beam of the direction over two eighth chords with the notes given as on file. By
// default the repro's: an up-stem and a down-stem chord, whose two fits come out even.
std::string beamFile(char direction, const char *first = "_1  , _4  , #6", const char *second = "_2  , _5  , #7")
{
    return std::string("KIVO version 24\nHEAD\nMEDIA A4\nORIENTATION Portrait\nSPACEMENT 1.000000\nSCALE 50\n"
                       "NUMERATOR 4\nDENOMINATOR 4\nTIMESIG_SYMBOL 0\nTEMPOINVERSE 500\nUPBEAT_INVERSE 0\n"
                       "MEASURE_NUMBERS On\nSTAFFS 1\nSTAFF 0: NAME: 6 Inst 1\nNAME_SHORT_NAME: 0 GROUP_NAME: 0 "
                       "GROUP_SHORT_NAME: 0  KEY: 0 CLEF: TREBLE 0 CHANNEL: 0 DIFFERENT: Off VOL: 80 80 80 80 "
                       "MIDIPGM: 0 0 0 0 PAN: 64 64 64 64 CHORUS: 0 REVERB: 0 FLAGS: 0\nPLAY_TRANSPOSED: 0\n"
                       "MUSIC\nPAGE 0\nSYSTEM 0: 1 MEASURES\nMEASURE: 1 1.000000\nSTAFF 0\nVOICE 0\n"
                       "(r 64, 0 )(<1>nu 64, 1  { ") +
           first + "  } )(<2>nd 64, 0  { " + second + "  } )(r 64, 0 )(r 256, 0 )\nBEAMS\n(" + direction +
           " 1  , 2 )\nVOICE 1\n(rh 512, 0 )\nVOICE 2\n(rh 512, 0 )\nVOICE 3\n(rh 512, 0 )\n";
}

// Measures of eighths and sixteenths whose chords reach as far above the middle line as below
// it, so that a beam over them fits as well above as below; a third note between makes each
// chord's own stem point up or down.
void evenChords(ScoreBuilder &b, std::mt19937 &random, int measures)
{
    b.voice(0, 0);
    for (int m = 0; m < measures; m++) {
        unsigned long long left = WHOLE_NOTE;
        while (left > 0) {
            const unsigned int length = left % NOTE_8 != 0 || random() % 4 == 0 ? NOTE_16 : NOTE_8;
            const int low = -1 + (int) (random() % 5);
            const int high = 8 - low;
            const int inner = low + 1 + (int) (random() % (unsigned) (high - low - 1));
            b.chordOnLines({{low, 0u}, {inner, 0u}, {high, 0u}}, length);
            left -= length;
        }
    }
}

}   // namespace

TEST_F(BeamFile, TheReprosBeamKeepsItsDirection)
{
    REPRO_FOLDER_OR_SKIP(repro);
    const std::string text = readFile(repro + "/beam-flip.kiv");
    ASSERT_EQ(beamDirections(text), "d");
    const std::string first = openAndSave(text);
    EXPECT_NE(first.find("BEAMS\n(d 1  , 2 )\n"), std::string::npos) << first;
    EXPECT_EQ(first, openAndSave(first));
}

TEST_F(BeamFile, EvenBeamsKeepTheDirectionOnFileEitherWay)
{
    for (const char direction : {'u', 'd'}) {
        SCOPED_TRACE(direction);
        const std::string first = openAndSave(beamFile(direction));
        EXPECT_EQ(beamDirections(first), std::string(1, direction));
        EXPECT_EQ(first, openAndSave(first));
    }
}

// Low notes ask for stems up; a beam read going down stays so until one of its chords changes.
TEST_F(BeamFile, AnEditedChordLetsItsBeamChooseAgain)
{
    KivMainWindow *w = readIntoWindow(beamFile('d', "_0  , _2", "_1  , _3"));
    KivVoice *voice = ((KivPage *) w->m_pages->data)->getFirstSystem()->getStaff(0)->getVoice(0);
    ASSERT_EQ(g_list_length(voice->m_beam_list), 1u);
    KivBeam *beam = (KivBeam *) voice->m_beam_list->data;
    EXPECT_FALSE(beam->m_up);
    EXPECT_EQ(beamDirections(savedScoreText(w)), "d");
    KivChordOrRest *second = beam->getLast();
    ((KivNote *) second->m_notes->data)->moveToLine(-1, false);
    ASSERT_EQ(g_list_length(voice->m_beam_list), 1u);
    EXPECT_TRUE(((KivBeam *) voice->m_beam_list->data)->m_up);
}

// Built scores with stems up and down under their beams, laid out as the editor lays them out:
// Open keeps every beam as saved, and so it does for a file that has the beams the other way
// (as a different spacing could have left them).
TEST_F(BeamFile, BuiltScoresWithMixedStemsUnderBeamsReadBackAsSaved)
{
    std::mt19937 random(20261227);
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        ScoreBuilder b(1);
        evenChords(b, random, 3 + round);
        b.layout();
        InputWindow iw(b);
        LayoutDriver::layout(iw.w, nullptr);
        LayoutDriver::layoutAsUndoStep(iw.w);
        const std::string saved = savedScoreText(iw.w);
        const std::string directions = beamDirections(saved);
        ASSERT_GE(directions.size(), 3u) << saved;
        int mixed = 0;
        for (GList *p = iw.w->m_pages; p != nullptr; p = p->next) {
            for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next) {
                KivVoice *voice = ((KivSystem *) s->data)->getStaff(0)->getVoice(0);
                for (GList *l = voice->m_beam_list; l != nullptr; l = l->next) {
                    bool up = false, down = false;
                    for (GList *c = ((KivBeam *) l->data)->m_chords; c != nullptr; c = c->next)
                        (((KivChordOrRest *) c->data)->m_status & STAT_UP ? up : down) = true;
                    mixed += up && down;
                }
            }
        }
        EXPECT_GT(mixed, 0) << "no beam over stems up and down";

        // Where the layout moves a measure at Open the bytes differ for that reason alone: the
        // beams are compared from the first cycle, the whole file from the second.
        const std::string first = openAndSave(saved);
        EXPECT_EQ(beamDirections(first), directions);
        EXPECT_EQ(first, openAndSave(first));
        const std::string flipped = flippedBeams(saved);
        const std::string again = openAndSave(flipped);
        EXPECT_EQ(beamDirections(again), beamDirections(flipped));
        EXPECT_EQ(again, openAndSave(again));
    }
}
