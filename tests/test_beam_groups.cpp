// Beam groups by beat and meter, tuplets built from the elements' tuplet words, and the
// operations that make, break and remove tuplets and set beam bits, each undone exactly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteChordOrRestGroupCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"
#include "score/KivVoice.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/VoiceElements.h"

namespace {

// Elements of the first measure; the layout fills the rest of the system with empty measures.
int firstMeasureCount(KivVoice *v, unsigned long long measureEnd = WHOLE_NOTE)
{
    // Counts by start time, so an element belongs to the first measure when it begins before
    // measureEnd. Meters other than 4/4 must pass their own end.
    int count = 0;
    for (GList *l = v->m_chord_or_rests; l; l = l->next)
        if (((KivChordOrRest *)l->data)->m_midi_time < measureEnd) count++;
    return count;
}

// Brings the score to a state that can be compared: lays it out, then rebuilds beams and tuplets
// in every voice of the builder's system. Tests call it after an edit and before they read
// m_beam_list, m_tuplet_list or element positions.
std::string settle(ScoreBuilder &b)
{
    b.layout();
    for (int i = 0; i < b.system()->getStaffCount(); i++)
        for (int n = 0; n < VOICE_COUNT; n++) {
            KivVoice *v = b.system()->getStaff(i)->m_voices[n];
            v->searchForBeamGroups();
            // The extents that computeTuplets reports are not needed here; the call is made for
            // the tuplet list it builds.
            double top = 0.0, bottom = 0.0;
            v->computeTuplets(&top, &bottom);
        }
    return ScoreDump::dump(b.window());
}

// Chord counts in beam list order, so {3, 2} means a beam of three followed by a beam of two.
std::vector<int> beamSizes(KivVoice *v)
{
    std::vector<int> sizes;
    for (GList *l = v->m_beam_list; l; l = l->next) sizes.push_back(((KivBeam *)l->data)->getChordCount());
    return sizes;
}

std::vector<int> tupletSizes(KivVoice *v)
{
    std::vector<int> sizes;
    for (GList *l = v->m_tuplet_list; l; l = l->next) sizes.push_back((int)g_list_length(((KivTuplet *)l->data)->m_elements));
    return sizes;
}

// Undo of the window's last step gives back `before`, redo the state after it.
void expectExactUndo(ScoreBuilder &b, const std::string &before)
{
    KivCommandHistory *history = b.window()->m_command_history;
    std::string after = settle(b);
    // A step that changed nothing would pass the undo check below without proving anything, so the
    // two dumps must differ first.
    EXPECT_NE(after, before);
    history->undo();
    EXPECT_EQ(settle(b), before);
    // The score is left in the redone state. A caller that wants to go on from the earlier state
    // has to undo once more.
    history->redo();
    EXPECT_EQ(settle(b), after);
}

// Adds up the durations and requires each element to start exactly where the previous one ended,
// so neither a gap nor an overlap passes. No element may run past its measure, and the sum must
// reach the end of the system.
void expectMeasureCovered(KivVoice *v)
{
    KivSystem *sys = v->getSystem();
    unsigned long long t = 0;
    for (GList *l = v->m_chord_or_rests; l; l = l->next) {
        auto *e = (KivChordOrRest *)l->data;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(e->m_midi_time, t);
        KivMeasure *m = sys->getMeasure(t);
        ASSERT_NE(m, nullptr);
        EXPECT_LE(t + e->getDuration(-1), m->m_midi_end);
        t += e->getDuration(-1);
    }
    EXPECT_EQ(t, sys->getSystemEndTime());
}

}  // namespace

TEST(BeamGroups, ByBeatForCommonMeters)
{
    struct Case {
        int numerator, denominator;
        unsigned int length;
        int tuplet;  // elements grouped in tuplets of this value (0: none)
        int count;
        std::vector<int> beams;
    };
    // The expected groups depend on the note length as well as the meter: in 3/4 six eighths share
    // one beam, while twelve sixteenths split into fours. 9/8 eighths split unevenly into 6 and 3,
    // and quarters expect an empty list.
    const std::vector<Case> cases = {
        {4, 4, NOTE_16, 0, 16, {4, 4, 4, 4}},
        {4, 4, NOTE_8, 0, 8, {4, 4}},
        {4, 4, NOTE_8, 3, 12, {3, 3, 3, 3}},
        {4, 4, NOTE_16, 6, 24, {6, 6, 6, 6}},  // sextuplets: by the half, cut at the tuplet ends
        {4, 4, NOTE_32, 0, 32, {4, 4, 4, 4, 4, 4, 4, 4}},
        {2, 4, NOTE_8, 0, 4, {2, 2}},
        {2, 4, NOTE_16, 0, 8, {4, 4}},
        {2, 4, NOTE_32, 0, 16, {4, 4, 4, 4}},
        {3, 4, NOTE_8, 0, 6, {6}},
        {3, 4, NOTE_16, 0, 12, {4, 4, 4}},
        {6, 8, NOTE_8, 0, 6, {3, 3}},
        {6, 8, NOTE_16, 0, 12, {6, 6}},
        {9, 8, NOTE_8, 0, 9, {6, 3}},
        {12, 8, NOTE_8, 0, 12, {12}},
        {2, 2, NOTE_8, 0, 8, {2, 2, 2, 2}},
        {2, 2, NOTE_16, 0, 16, {4, 4, 4, 4}},
        {2, 2, NOTE_4, 0, 4, {}},
        {5, 4, NOTE_8, 0, 10, {10}},
        {3, 8, NOTE_8, 0, 3, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << " length " << c.length
                                        << " tuplet " << c.tuplet);
        ScoreBuilder b(1, c.numerator, c.denominator);
        b.voice(0, 0);
        for (int i = 0; i < c.count; i++) {
            // With tuplet 3 and count 12, tuplets open at i = 0, 3, 6, 9 and close at i = 2, 5, 8,
            // 11.
            if (c.tuplet && i % c.tuplet == 0) b.beginTuplet(c.tuplet);
            b.chord({60 + i % 8}, c.length);
            if (c.tuplet && i % c.tuplet == c.tuplet - 1) b.endTuplet();
        }
        settle(b);
        // The notes of a row have to fit one measure, otherwise the sizes below would mix the
        // groups of several bars.
        ASSERT_EQ(b.system()->getMeasureCount(), 1);
        EXPECT_EQ(beamSizes(b.currentVoice()), c.beams);
    }
}

TEST(BeamGroups, RestsGraceNotesStatusBitsAndBarLines)
{
    {
        // A rest ends a beam; the single eighth before it gets none.
        ScoreBuilder b(1);
        // Elements 0 to 3 are chord, rest, chord, chord, so only 2 and 3 are neighbours that can
        // share a beam.
        b.voice(0, 0).chord({60}, NOTE_8).rest(NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).rest(NOTE_2);
        settle(b);
        KivVoice *v = b.currentVoice();
        EXPECT_EQ(beamSizes(v), std::vector<int>({2}));
        EXPECT_EQ(at(v, 0)->m_beam, nullptr);
        EXPECT_EQ(at(v, 2)->m_beam, at(v, 3)->m_beam);
    }
    {
        // Three grace notes form one beam; the chord after them starts a new group.
        ScoreBuilder b(1);
        // The grace notes are elements 1 to 3 and the eighths 4 and 5, which gives beams of three
        // and two chords.
        b.voice(0, 0).chord({60}, NOTE_4).grace(62).grace(64).grace(65).chord({67}, NOTE_8).chord({69}, NOTE_8);
        b.rest(NOTE_2);
        settle(b);
        KivVoice *v = b.currentVoice();
        EXPECT_EQ(beamSizes(v), std::vector<int>({3, 2}));
        EXPECT_NE(at(v, 1)->m_beam, at(v, 4)->m_beam);
    }
    {
        // Stroked grace notes are never beamed.
        ScoreBuilder b(1);
        b.voice(0, 0).chord({60}, NOTE_4).grace(62, STROKEN_GRACE).grace(64, STROKEN_GRACE).chord({67}, NOTE_2, 1);
        settle(b);
        EXPECT_TRUE(beamSizes(b.currentVoice()).empty());
    }
    {
        // STAT_FORCE_BEAM joins across the half measure, STAT_BREAK_BEAM starts a new group.
        ScoreBuilder b(1);
        b.voice(0, 0);
        // Chord 4 starts the second half of the bar and would normally start a new beam. Forced,
        // it joins chords 0 to 3, chord 5 follows, and the break at chord 6 leaves 6 and 7 as a
        // pair.
        for (int i = 0; i < 8; i++) b.chord({60 + i}, NOTE_8, 0, i == 4 ? STAT_FORCE_BEAM : (i == 6 ? STAT_BREAK_BEAM : 0u));
        settle(b);
        EXPECT_EQ(beamSizes(b.currentVoice()), std::vector<int>({6, 2}));
    }
    {
        // No beam across a bar line or a clef change.
        ScoreBuilder b(1);
        b.voice(0, 0).rest(NOTE_2).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).chord({65}, NOTE_8);
        b.chord({67}, NOTE_8).chord({69}, NOTE_8).rest(NOTE_4, 1);
        // The four eighths of the first bar start at 4/8, 5/8, 6/8 and 7/8. The clef at 7/8 cuts
        // off the fourth, and the bar line keeps it from joining the two eighths that follow, so
        // it stays without a beam between the groups of 3 and 2.
        b.clefChange(0, 3 * NOTE_8 + NOTE_2, BASS_CLEF);
        settle(b);
        EXPECT_EQ(beamSizes(b.currentVoice()), std::vector<int>({3, 2}));
    }
}

TEST(Tuplets, BuiltFromTupletWords)
{
    ScoreBuilder b(1);
    b.voice(0, 0).beginTuplet(3).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).endTuplet();
    b.chord({65}, NOTE_4).rest(NOTE_2);
    settle(b);
    KivVoice *v = b.currentVoice();
    EXPECT_EQ(tupletSizes(v), std::vector<int>({3}));
    // The quarter after endTuplet carries no tuplet word and so must not be drawn into the
    // triplet.
    EXPECT_EQ(at(v, 3)->m_tuplet, nullptr);

    // Words 0, 0, 3, 5, 5+end at the end of the voice: a one-element tuplet, an element of no
    // tuplet, and a run left open at the end.
    at(v, 0)->m_tuplet_val = 0;
    at(v, 1)->m_tuplet_val = 0;
    at(v, 2)->m_tuplet_val = 3;
    at(v, 3)->m_tuplet_val = 5;
    at(v, 4)->m_tuplet_val = 5 | LAST_TUPLET_FLAG;
    double top = 0.0, bottom = 0.0;
    // Called directly instead of through settle, so the words written by hand are read with no
    // layout in between. The triplet built earlier must be gone from the list, and the elements'
    // m_tuplet pointers must follow the new words.
    v->computeTuplets(&top, &bottom);
    EXPECT_EQ(tupletSizes(v), std::vector<int>({1}));
    EXPECT_NE(at(v, 2)->m_tuplet, nullptr);
    EXPECT_EQ(at(v, 3)->m_tuplet, nullptr);
    EXPECT_EQ(at(v, 4)->m_tuplet, nullptr);
}

TEST(Tuplets, ConvertEveryValueFromTwoToThirteen)
{
    for (int method = 1; method <= 2; method++) {
        // Method 2 starts at 3 because it refuses the value 2, as ConvertRefusals checks.
        for (int n = method == 2 ? 3 : 2; n <= 13; n++) {
            SCOPED_TRACE(testing::Message() << "value " << n << " method " << method);
            ScoreBuilder b(1);
            // Both methods fill one 4/4 bar: 1 + 15 sixteenths for method 1, and an eighth plus 14
            // sixteenths for method 2.
            b.voice(0, 0).chord({60, 64}, method == 2 ? NOTE_8 : NOTE_16);
            for (int i = 0; i < (method == 2 ? 14 : 15); i++) b.chord({62}, NOTE_16);
            std::string before = settle(b);
            KivVoice *v = b.currentVoice();
            KivChordOrRest *first = at(v, 0);
            ASSERT_TRUE(v->tryConvertToTuplet(method == 2, n, first));
            settle(b);
            ASSERT_EQ(v->m_tuplet_list != nullptr, true);
            auto *tuplet = (KivTuplet *)v->m_tuplet_list->data;
            EXPECT_EQ(tuplet->m_tuplet_val, n);
            // In method 2 the first chord is worth two units of the tuplet. A quintuplet is then
            // an eighth and three sixteenths, 2 + 3 = 5 units in 4 elements.
            EXPECT_EQ((int)g_list_length(tuplet->m_elements), method == 2 ? n - 1 : n);
            // The conversion must keep the chord object itself as first element, not put a copy in
            // its place.
            EXPECT_EQ(tuplet->getFirstElement(), first);
            EXPECT_TRUE(tuplet->getLastElement()->isLastInTuplet());
            // The unit is a sixteenth in both methods, since method 2 halves the length of the
            // first chord. The time taken is therefore the same for a given n.
            EXPECT_EQ(tuplet->getDuration(), NOTE_16 * KivChordOrRest::tupletNumerator(n));
            expectMeasureCovered(v);
            expectExactUndo(b, before);
        }
    }
}

TEST(Tuplets, ConvertFillsTheSurplusWithCopies)
{
    {
        // A triplet on an eighth followed by two eighths: the next eighth goes, the third stays.
        ScoreBuilder b(1);
        b.voice(0, 0).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).rest(NOTE_8).rest(NOTE_2);
        settle(b);
        KivVoice *v = b.currentVoice();
        KivChordOrRest *third = at(v, 2);
        // The triplet takes the time of two eighths: the first chord and the one after it. The
        // result is chord, rest, rest, and then the old third chord at index 3.
        ASSERT_TRUE(v->tryConvertToTuplet(false, 3, at(v, 0)));
        settle(b);
        EXPECT_EQ(at(v, 1)->m_type, TYPE_REST);
        EXPECT_EQ(at(v, 1)->m_tuplet_val, 3u);
        EXPECT_EQ(at(v, 2)->m_tuplet_val, 3u | LAST_TUPLET_FLAG);
        // Compared by address: a chord outside the converted range must remain the same object.
        EXPECT_EQ(at(v, 3), third);
        expectMeasureCovered(v);
    }
    {
        // Followed by a quarter chord: the chord goes and an eighth chord of its notes fills.
        ScoreBuilder b(1);
        b.voice(0, 0).chord({60}, NOTE_8).chord({65, 69}, NOTE_4).rest(NOTE_8).rest(NOTE_2);
        std::string before = settle(b);
        KivVoice *v = b.currentVoice();
        // The triplet covers 0 to 1/4, but the quarter chord it runs into lasts from 1/8 to 3/8.
        // The uncovered 1/8 at its end is filled with an eighth that has the same two notes.
        ASSERT_TRUE(v->tryConvertToTuplet(false, 3, at(v, 0)));
        settle(b);
        KivChordOrRest *fill = at(v, 3);
        EXPECT_EQ(fill->m_type, TYPE_CHORD);
        EXPECT_EQ(fill->m_length, NOTE_8);
        EXPECT_EQ(fill->m_tuplet_val, 0u);
        EXPECT_EQ(g_list_length(fill->m_notes), 2u);
        expectMeasureCovered(v);
        expectExactUndo(b, before);
    }
    {
        // Method 2, quintuplet on a quarter before a quarter: three eighth rests, nothing filled.
        ScoreBuilder b(1);
        b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).rest(NOTE_2);
        settle(b);
        KivVoice *v = b.currentVoice();
        // The unit is an eighth, half the quarter. Quarter plus three eighth rests make five units
        // in the time of four, which is exactly the two quarters, so no surplus is left to fill.
        ASSERT_TRUE(v->tryConvertToTuplet(true, 5, at(v, 0)));
        settle(b);
        // The chord, three tuplet rests and the half rest.
        ASSERT_EQ(firstMeasureCount(v), 5);
        for (int i = 1; i <= 3; i++) {
            EXPECT_EQ(at(v, i)->m_type, TYPE_REST);
            EXPECT_EQ(at(v, i)->m_length, NOTE_8);
        }
        EXPECT_EQ(at(v, 4)->m_length, NOTE_2);
        expectMeasureCovered(v);
    }
}

TEST(Tuplets, ConvertRefusals)
{
    ScoreBuilder b(1);
    // The elements start at 0, 1/2, 3/4, 7/8, 57/64, 29/32 and 15/16, and the last one ends on the
    // bar line.
    b.voice(0, 0).chord({60}, NOTE_2).chord({62}, NOTE_4).chord({64}, NOTE_8).chord({65}, NOTE_64);
    b.chord({67}, NOTE_64).chord({69}, NOTE_32).rest(NOTE_16);
    std::string before = settle(b);
    KivVoice *v = b.currentVoice();
    // Five eighths in the time of four need a half note, and from 3/4 that would end at 5/4.
    EXPECT_FALSE(v->tryConvertToTuplet(false, 5, at(v, 2)));   // would cross the bar line
    EXPECT_FALSE(v->tryConvertToTuplet(false, 3, at(v, 3)));   // a 64th
    EXPECT_FALSE(v->tryConvertToTuplet(false, 1, at(v, 0)));
    EXPECT_FALSE(v->tryConvertToTuplet(true, 2, at(v, 0)));
    EXPECT_FALSE(v->tryConvertToTuplet(false, 14, at(v, 0)));  // no ratio: refused, no crash
    // None of the refusals may leave a trace in the score.
    EXPECT_EQ(settle(b), before);
    // The accepting counterpart: a quarter triplet from 1/2 takes a half note and ends exactly on
    // the bar line, which is allowed.
    ASSERT_TRUE(v->tryConvertToTuplet(false, 3, at(v, 1)));
    settle(b);
    EXPECT_FALSE(v->tryConvertToTuplet(false, 3, at(v, 1)));   // already in a tuplet
}

// A refused conversion leaves the voice as it was, rest heights too: no layout follows it.
TEST(Tuplets, RefusedConversionKeepsRestHeights)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({72}, NOTE_2).rest(NOTE_2);
    settle(b);
    KivVoice *v = b.currentVoice();
    KivChordOrRest *rest = at(v, 1);
    rest->m_ypos = -1.1;   // as a layout moves a rest away from another voice
    EXPECT_FALSE(v->tryConvertToTuplet(false, 5, at(v, 0)));   // would cross the bar line
    // The height is read straight from the element with no settle before it, because a new layout
    // could set it again and hide a change.
    EXPECT_EQ(rest->m_ypos, -1.1);
}

TEST(Tuplets, RemoveAndBreakReplaceByRests)
{
    // The triplet fills 1/4 to 3/4, between two plain quarters.
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).beginTuplet(3).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    b.endTuplet().chord({67}, NOTE_4);
    std::string before = settle(b);
    KivVoice *v = b.currentVoice();
    KivChordOrRest *middle = at(v, 2);
    unsigned long long start = at(v, 1)->m_midi_time;

    // Range tests: a range ending inside the triplet ends at its start.
    unsigned long long end = 0;
    // NOTE_2 falls inside the triplet, so the end is pulled back to 1/4.
    v->testForTupletEnd(0, NOTE_2, &end);
    EXPECT_EQ(end, start);
    // The end of the bar cuts no tuplet, so it comes back unchanged.
    v->testForTupletEnd(0, NOTE_4 * 4, &end);
    EXPECT_EQ(end, NOTE_4 * 4);

    {
        // Breaking at the tuplet's start replaces nothing.
        KivCommandList list(b.window(), b.system());
        EXPECT_FALSE(v->searchForBreakableTuplet(&list, start));
        EXPECT_EQ(list.getNumberOfCommands(), 0);
    }
    {
        // On the heap, because the list is handed over to the command history; the one above was
        // never recorded and could live on the stack.
        auto *list = new KivCommandList(b.window(), b.system());
        EXPECT_TRUE(v->searchForBreakableTuplet(list, middle->m_midi_time));
        b.window()->m_command_history->addCommandList(list);
        settle(b);
        EXPECT_EQ(v->m_tuplet_list, nullptr);
        // The triplet's whole time, 1/4 to 3/4, becomes a single half rest.
        EXPECT_EQ(at(v, 1)->m_type, TYPE_REST);
        EXPECT_EQ(at(v, 1)->m_length, NOTE_2);
        expectMeasureCovered(v);
        expectExactUndo(b, before);
        // expectExactUndo ended with a redo, so this brings the triplet back for the removal test
        // below.
        b.window()->m_command_history->undo();
    }
    settle(b);
    EXPECT_EQ(settle(b), before);
    // The pointer taken before the break is used again, which relies on undo putting back the same
    // element objects. With a null command list the removal records its own step, the one undone
    // below.
    v->removeTuplet(middle, nullptr);
    settle(b);
    EXPECT_EQ(v->m_tuplet_list, nullptr);
    EXPECT_EQ(firstMeasureCount(v), 3);
    expectMeasureCovered(v);
    expectExactUndo(b, before);
}

TEST(BeamGroups, IsolateAndGroupSetTheBeamBits)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    for (int i = 0; i < 8; i++) b.chord({60 + i}, NOTE_8);
    std::string before = settle(b);
    KivVoice *v = b.currentVoice();
    ASSERT_EQ(beamSizes(v), std::vector<int>({4, 4}));

    auto *list = new KivCommandList(b.window(), b.system());
    v->isolate(list, at(v, 1));
    b.window()->m_command_history->addCommandList(list);
    settle(b);
    // Chord 1 leaves the first group of four. Chord 0 then has no neighbour to beam with, chords 2
    // and 3 keep a beam, and the second half is untouched.
    EXPECT_EQ(beamSizes(v), std::vector<int>({2, 4}));
    EXPECT_EQ(at(v, 0)->m_beam, nullptr);
    EXPECT_EQ(at(v, 1)->m_beam, nullptr);
    expectExactUndo(b, before);
    b.window()->m_command_history->undo();
    EXPECT_EQ(settle(b), before);

    // Group beams: elements 1 to 4 become one group across the half measure.
    GList *selected = nullptr;
    // The list only points at the elements of the voice, so freeing it afterwards leaves them
    // alone.
    for (int i = 1; i <= 4; i++) selected = g_list_append(selected, at(v, i));
    list = new KivCommandList(b.window(), b.system());
    v->setBeamFlagsOf(list, selected, at(v, 1));
    g_list_free(selected);
    b.window()->m_command_history->addCommandList(list);
    settle(b);
    // Chord 0 stays single, 1 to 4 form the new group, and 5 to 7 remain as a beam of three.
    EXPECT_EQ(beamSizes(v), std::vector<int>({4, 3}));
    EXPECT_EQ(at(v, 1)->m_beam, at(v, 4)->m_beam);
    EXPECT_EQ(at(v, 0)->m_beam, nullptr);
    expectExactUndo(b, before);
}

namespace {

// Tuplets and beams as the layout built them must be well-formed runs of the voice.
void expectGroupsValid(KivVoice *v)
{
    for (GList *l = v->m_tuplet_list; l; l = l->next) {
        auto *t = (KivTuplet *)l->data;
        // From here the voice list and the tuplet's own list are walked in step. Any foreign
        // element between two members makes the pointers differ.
        GList *node = g_list_find(v->m_chord_or_rests, t->getFirstElement());
        ASSERT_NE(node, nullptr);
        KivMeasure *m = v->getSystem()->getMeasure(t->getMidiStartTime());
        ASSERT_NE(m, nullptr);
        EXPECT_LE(t->getEndTime(), m->m_midi_end) << "tuplet across a bar line";
        for (GList *e = t->m_elements; e; e = e->next, node = node->next) {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->data, e->data) << "tuplet elements not consecutive";
            auto *el = (KivChordOrRest *)e->data;
            EXPECT_EQ(el->getTupletValue(), t->m_tuplet_val);
            // The end flag must be on the last element and on no other, since the words mark where
            // a run stops.
            EXPECT_EQ(el->isLastInTuplet(), e->next == nullptr);
        }
    }
    for (GList *l = v->m_beam_list; l; l = l->next) {
        auto *beam = (KivBeam *)l->data;
        EXPECT_GE(beam->getChordCount(), 2);
        // Compares neighbouring pairs, so a beam of n chords gets n - 1 checks.
        for (GList *c = beam->m_chords; c && c->next; c = c->next) {
            auto *a = (KivChordOrRest *)c->data, *b = (KivChordOrRest *)c->next->data;
            EXPECT_EQ(a->m_measure, b->m_measure) << "beam across a bar line";
            EXPECT_EQ(v->getNextChordOrRest(a), b) << "beam over a gap";
        }
    }
}

}  // namespace

TEST(RandomEdits, LongSequenceUndoesAndRedoesExactly)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    // The lengths add up to eight eighths, one full 4/4 bar for each pass of the outer loop.
    const unsigned int pattern[] = {NOTE_8, NOTE_8, NOTE_16, NOTE_16, NOTE_8, NOTE_4, NOTE_8, NOTE_8};
    for (int bar = 0; bar < 4; bar++)
        for (unsigned int length : pattern) b.chord({60 + bar, 64 + bar}, length);
    const std::string initial = settle(b);
    KivVoice *v = b.currentVoice();
    KivMainWindow *window = b.window();
    KivCommandHistory *history = window->m_command_history;
    // The fixed seed gives the same edits on every run, so a failing round can be repeated.
    GRand *rand = g_rand_new_with_seed(20261221);
    int steps = 0;

    // Asks for the element count on each call, because the edits add and remove elements.
    auto pick = [&]() { return at(v, g_rand_int_range(rand, 0, v->getElementCount())); };
    for (int round = 0; round < 600; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        KivChordOrRest *e = pick();
        bool recorded = false;
        switch (g_rand_int_range(rand, 0, 6)) {
        case 0:
            // The upper bound of g_rand_int_range is exclusive, so values 2 to 13 are tried. A
            // refusal is normal here and records nothing.
            recorded = v->tryConvertToTuplet(g_rand_boolean(rand), g_rand_int_range(rand, 2, 14), e);
            break;
        case 1:
            if (e->m_tuplet) {
                v->removeTuplet(e, nullptr);
                recorded = true;
            }
            break;
        case 2: {
            auto *list = new KivCommandList(window, b.system());
            // The middle of an element inside a tuplet lies after the tuplet's start, where a
            // break has something to replace.
            unsigned long long t = e->m_midi_time + e->getDuration(-1) / 2;
            if (v->searchForBreakableTuplet(list, t)) {
                history->addCommandList(list);
                recorded = true;
            } else {
                // A list that never reached the history still belongs to this test. Recording an
                // empty one would also add a step that changes nothing.
                delete list;
            }
            break;
        }
        case 3: {
            auto *list = new KivCommandList(window, b.system());
            v->isolate(list, e);
            if (list->getNumberOfCommands() > 0) {
                history->addCommandList(list);
                recorded = true;
            } else {
                delete list;
            }
            break;
        }
        case 4: {
            // Erasing a chord: its time becomes rests on the beat.
            if (!e->isChord() || e->m_tuplet_val) break;
            auto *list = new KivCommandList(window, b.system());
            // Position and offset are read while the chord is still in the voice; the rests go in
            // at that place.
            int position = v->getPosition(e);
            unsigned long long offset = e->m_midi_time - e->m_measure->m_midi_start;
            auto *erase = new KivDeleteChordOrRestGroupCommand(v, g_list_append(nullptr, e));
            // Executed before the rests are added, so that fillWithRestsAt works on a voice that
            // already has the gap. Both parts go into one list and are undone as one step.
            erase->execute(false);
            list->addCommand(erase);
            v->fillWithRestsAt(list, offset, &position, (unsigned int)e->getDuration(-1), nullptr, 0, false, true);
            history->addCommandList(list);
            recorded = true;
            break;
        }
        case 5: {
            GList *selected = nullptr;
            // Takes up to three consecutive elements, fewer when the voice ends first.
            for (KivChordOrRest *s = e; s && g_list_length(selected) < 3; s = v->getNextChordOrRest(s))
                selected = g_list_append(selected, s);
            auto *list = new KivCommandList(window, b.system());
            v->setBeamFlagsOf(list, selected, e);
            g_list_free(selected);
            if (list->getNumberOfCommands() > 0) {
                history->addCommandList(list);
                recorded = true;
            } else {
                delete list;
            }
            break;
        }
        }
        settle(b);
        // Counts exactly the history entries, since the loops at the end undo and redo this many
        // times.
        if (recorded) steps++;
        expectMeasureCovered(v);
        expectGroupsValid(v);
        // Later rounds build on this one, so going on after a failure would only repeat it.
        if (HasFailure()) break;
    }
    g_rand_free(rand);
    // Guards against a run in which nearly all edits were refused and little was tested.
    EXPECT_GT(steps, 150);
    const std::string final = settle(b);
    for (int i = 0; i < steps; i++) {
        history->undo();
        settle(b);
        expectMeasureCovered(v);
    }
    // Nothing may be left to undo: a surplus entry would mean that an edit recorded more than the
    // one step counted.
    EXPECT_FALSE(history->canUndo());
    EXPECT_EQ(settle(b), initial);
    // Redone without a layout between the steps, so the commands must not depend on one having
    // run.
    for (int i = 0; i < steps; i++) history->redo();
    EXPECT_EQ(settle(b), final);
}
