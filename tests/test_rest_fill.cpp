// Rest fill-up, whole-measure rests and splitting at bar lines: the voice stays gap-free and
// every change undoes and redoes exactly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteChordOrRestGroupCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/VoiceElements.h"

namespace {

// Holds how an element is written, without its time: expectValues compares the notation, while
// expectGapFree checks where the elements lie.
struct Value {
    int type;
    unsigned int length;
    int dots;
};

// Takes the elements in list order without filtering by type, so an index in the result is also
// the element's index in the voice.
std::vector<Value> valuesOf(KivVoice *v)
{
    std::vector<Value> out;
    for (GList *l = v->m_chord_or_rests; l; l = l->next) {
        auto *e = (KivChordOrRest *)l->data;
        out.push_back({e->m_type, e->m_length, e->m_dot_count});
    }
    return out;
}

void expectValues(KivVoice *v, const std::vector<Value> &expected)
{
    std::vector<Value> got = valuesOf(v);
    // A wrong count ends this helper before the loop can index past the shorter vector. ASSERT
    // returns from the helper alone, so the calling test still runs on.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].type, expected[i].type) << "element " << i;
        EXPECT_EQ(got[i].length, expected[i].length) << "element " << i;
        EXPECT_EQ(got[i].dots, expected[i].dots) << "element " << i;
    }
}

// Every measure of the system covered without gap or overlap, no element across a bar line.
void expectGapFree(KivVoice *v)
{
    KivSystem *sys = v->getSystem();
    ASSERT_GT(sys->getMeasureCount(), 0);
    // The walk starts at the first measure's own start time and keeps in t the time at which the
    // next chord or rest has to begin.
    unsigned long long t = sys->getMeasureRecord(0)->m_midi_start;
    for (GList *l = v->m_chord_or_rests; l; l = l->next) {
        auto *e = (KivChordOrRest *)l->data;
        // Elements that are neither chord nor rest are passed over without advancing t.
        if (!e->isChord() && !e->isRest()) continue;
        // A time later than t means a gap, an earlier one an overlap. The walk stops here, since
        // each following time would be measured against a wrong t.
        ASSERT_EQ(e->m_midi_time, t) << "gap or overlap at element " << g_list_position(v->m_chord_or_rests, l);
        KivMeasure *m = sys->getMeasure(t);
        ASSERT_NE(m, nullptr) << "element beyond the last measure";
        unsigned long long d = e->getDuration(-1);
        EXPECT_LE(t + d, m->m_midi_end) << "element across a bar line at " << t;
        t += d;
    }
    // Catches a voice that simply stops early, which the loop cannot see: eleven quarters in three
    // 4/4 measures follow each other cleanly, yet t ends one quarter short.
    EXPECT_EQ(t, sys->getSystemEndTime());
}

// Times, measures, beams and tuplets as the layout leaves them, then a dump.
std::string settle(ScoreBuilder &b)
{
    // The layout changes the score itself, so two dumps compare fairly when both were taken in a
    // settled state.
    b.layoutWithGroups();
    return ScoreDump::dump(b.window());
}

// Records an executed list as one step, then checks that undo gives back `before` and redo
// the state after the step.
void expectExactUndo(ScoreBuilder &b, KivCommandList *list, const std::string &before)
{
    KivCommandHistory *history = b.window()->m_command_history;
    // The list has to be executed before it comes here. Tests that pass it to the history do not
    // delete it afterwards; tests that keep it do.
    history->addCommandList(list);
    std::string after = settle(b);
    // Guards against an empty check: a step that changed nothing would pass the undo and redo
    // comparisons below.
    EXPECT_NE(after, before);
    history->undo();
    EXPECT_EQ(settle(b), before);
    // The score is left in the redone state, so a caller can go on checking the result of the
    // step.
    history->redo();
    EXPECT_EQ(settle(b), after);
}

// Counts sounding time without rests. Cutting a chord into tied pieces leaves the sum alone (a
// whole note as four quarters is still one whole note), and so do added fill-up rests; lost music
// lowers it.
unsigned long long chordTime(KivVoice *v)
{
    unsigned long long sum = 0;
    for (GList *l = v->m_chord_or_rests; l; l = l->next) {
        auto *e = (KivChordOrRest *)l->data;
        if (e->isChord()) sum += e->getDuration(-1);
    }
    return sum;
}

// Counts a chord together with its tied continuations once, so the result survives any number of
// splits. The tie is read from the first note alone, which means each chord must have at least one
// note.
int chainStarts(KivVoice *v)
{
    int n = 0;
    for (GList *l = v->m_chord_or_rests; l; l = l->next) {
        auto *e = (KivChordOrRest *)l->data;
        if (e->isChord() && !e->getFirstNote()->m_tied_backward) n++;
    }
    return n;
}

}  // namespace

TEST(RestFill, NoteValuesOfTheFills)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60, 64}, NOTE_4);
    settle(b);
    KivVoice *v = b.currentVoice();
    KivChordOrRest *templ = at(v, 0);
    // This list stays on the stack because it never goes to the history; the test unexecutes it by
    // hand at the end.
    KivCommandList list(b.window(), b.system());

    struct Case {
        const char *name;
        bool aligned;
        // Used by the aligned cases alone; fillWithRests takes no start time.
        unsigned long long time;
        // Sounding length to fill. Inside a tuplet it is shorter than the written value: a triplet
        // element sounds for two thirds of it.
        unsigned int duration;
        bool withTemplate;
        int tuplet;
        bool whole;
        std::vector<Value> expected;
    };
    // Unaligned, a whole note's length becomes a dotted half plus a quarter (3 + 1 quarters); the
    // single whole rest needs the flag. Alignment depends on the start: three eighths from the
    // second eighth give an eighth up to the next quarter, then a quarter, while the same length
    // at 0 fits one dotted quarter. The triplet quarter's duration is twice that of the triplet
    // eighth.
    const std::vector<Case> cases = {
        {"whole note unaligned", false, 0, WHOLE_NOTE, false, 0, false,
         {{TYPE_REST, NOTE_2, 1}, {TYPE_REST, NOTE_4, 0}}},
        {"whole-rest flag", false, 0, WHOLE_NOTE, false, 0, true, {{TYPE_REST, WHOLE_NOTE, 0}}},
        {"aligned from the second eighth", true, NOTE_8, 3 * NOTE_8, false, 0, false,
         {{TYPE_REST, NOTE_8, 0}, {TYPE_REST, NOTE_4, 0}}},
        {"aligned dotted quarter at 0", true, 0, 3 * NOTE_8, false, 0, false, {{TYPE_REST, NOTE_4, 1}}},
        {"template chord", false, 0, NOTE_2 + NOTE_4, true, 0, false, {{TYPE_CHORD, NOTE_2, 1}}},
        {"triplet eighth", false, 0, 3843840, false, 3, false, {{TYPE_REST, NOTE_8, 0}}},
        {"aligned triplet quarter", true, 0, 7687680, false, 3, false, {{TYPE_REST, NOTE_4, 0}}},
    };
    // The cases share one voice and pile up in it, so each reads the element count first and
    // checks just what lies behind it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int before = v->getElementCount();
        int position = before;
        KivChordOrRest *last =
            c.aligned ? v->fillWithRestsAt(&list, c.time, &position, c.duration, c.withTemplate ? templ : nullptr,
                                           c.tuplet, c.whole, true)
                      : v->fillWithRests(&list, &position, c.duration, c.withTemplate ? templ : nullptr, c.tuplet,
                                         c.whole, true);
        ASSERT_NE(last, nullptr);
        std::vector<Value> got = valuesOf(v);
        ASSERT_EQ(got.size(), before + c.expected.size());
        // A normal fill moves the position behind its last element: the first case goes from 1 to
        // 3. The whole-rest fill leaves it where it was: the second case stays at 3 although the
        // voice then has 4 elements.
        EXPECT_EQ(position, c.whole ? before : (int)got.size());
        for (size_t i = 0; i < c.expected.size(); i++) {
            KivChordOrRest *e = at(v, before + (int)i);
            EXPECT_EQ(e->m_type, c.expected[i].type);
            EXPECT_EQ(e->m_length, c.expected[i].length);
            EXPECT_EQ(e->m_dot_count, c.expected[i].dots);
            EXPECT_EQ(e->m_tuplet_val, (uint32_t)c.tuplet);
            EXPECT_FALSE(e->m_auto_hidden);
            if (c.withTemplate) {
                // Both notes must exist before the second one is read through next below.
                ASSERT_EQ(g_list_length(e->m_notes), 2u);
                EXPECT_EQ(((KivNote *)e->m_notes->data)->m_line, ((KivNote *)templ->m_notes->data)->m_line);
                EXPECT_EQ(((KivNote *)e->m_notes->next->data)->m_line,
                          ((KivNote *)templ->m_notes->next->data)->m_line);
            }
        }
        // The return value is the last inserted element, not the first; the cases with two values
        // tell these apart.
        EXPECT_EQ(last, at(v, before + (int)c.expected.size() - 1));
    }
    // Unexecuted in reverse, the fills leave the voice as it was.
    list.unexecute(false);
    // The seven cases added nine elements; what remains is the template chord.
    EXPECT_EQ(v->getElementCount(), 1);
}

TEST(RestFill, ErasingKeepsEveryMeasureCovered)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    for (int i = 0; i < 12; i++) b.chord({60 + i}, NOTE_4);
    std::string before = settle(b);
    KivVoice *v = b.currentVoice();
    // The indexes below rest on this: twelve quarters make three measures of four.
    ASSERT_EQ(b.system()->getMeasureCount(), 3);

    // Two quarters from the middle of the first measure go and leave an aligned fill; the
    // last five elements go and the fill-up covers measure two and three again.
    auto *list = new KivCommandList(b.window(), b.system());
    GList *middle = g_list_append(g_list_append(nullptr, at(v, 1)), at(v, 2));
    auto *erase = new KivDeleteChordOrRestGroupCommand(v, middle);
    // Executed before it is recorded, because the fill and the tail indexes below work on the
    // voice as this step leaves it.
    erase->execute(false);
    list->addCommand(erase);
    // Index 1 is the hole behind the first quarter, where the two erased chords stood.
    int position = 1;
    // A half's length starting on the second quarter is written as two quarter rests, because the
    // fill respects the beat.
    v->fillWithRestsAt(list, NOTE_4, &position, NOTE_2, nullptr, 0, false, true);
    GList *tail = nullptr;
    // Two chords went and two rests came, so there are twelve elements again. The last five are
    // indexes 7 to 11: the fourth quarter of measure two and all of measure three.
    for (int i = v->getElementCount() - 5; i < v->getElementCount(); i++) tail = g_list_append(tail, at(v, i));
    auto *eraseTail = new KivDeleteChordOrRestGroupCommand(v, tail);
    eraseTail->execute(false);
    list->addCommand(eraseTail);
    v->testAllMeasuresForFillup(list);

    // Measure 1: quarter, quarter rest, quarter rest (aligned), quarter; measure 2: three
    // quarters and a quarter rest; measure 3: a whole-measure rest.
    expectValues(v, {{TYPE_CHORD, NOTE_4, 0}, {TYPE_REST, NOTE_4, 0}, {TYPE_REST, NOTE_4, 0}, {TYPE_CHORD, NOTE_4, 0},
                     {TYPE_CHORD, NOTE_4, 0}, {TYPE_CHORD, NOTE_4, 0}, {TYPE_CHORD, NOTE_4, 0},
                     {TYPE_REST, NOTE_4, 0}, {TYPE_REST, WHOLE_NOTE, 0}});
    // Runs before any new layout, so the commands and the fill-up must themselves have left
    // correct times.
    expectGapFree(v);
    expectExactUndo(b, list, before);
    expectGapFree(v);
}

TEST(RestFill, WholeMeasureRestsAppendedAndCompressed)
{
    ScoreBuilder b(1);
    b.voice(0, 1).chord({60}, WHOLE_NOTE).rest(NOTE_2).rest(NOTE_4).rest(NOTE_4).chord({62}, NOTE_2).rest(NOTE_2);
    settle(b);
    KivVoice *v = b.currentVoice();
    // The music fills three measures; the two extra ones stay empty until appendWholeRests.
    b.system()->setMeasureCount(5);
    // Measure three also ends in a rest but contains a chord, so its half rest stays as written.
    v->compressRestMeasures();
    // The all-rest measure becomes one whole-measure rest, a filler in voice 2.
    expectValues(v, {{TYPE_CHORD, WHOLE_NOTE, 0}, {TYPE_REST, WHOLE_NOTE, 0}, {TYPE_CHORD, NOTE_2, 0},
                     {TYPE_REST, NOTE_2, 0}});
    EXPECT_TRUE(at(v, 1)->m_auto_hidden);
    // The argument is not the number of rests: the voice grows from 4 to 6 elements, one rest each
    // for measures four and five.
    v->appendWholeRests(3);
    EXPECT_EQ(v->getElementCount(), 6);
    EXPECT_TRUE(at(v, 5)->m_auto_hidden);
    expectGapFree(v);
    // Rests of a duration: the largest values first.
    KivVoice *other = b.staff(0)->m_voices[0];
    // Nine eighths become a dotted half (6) and a dotted quarter (3). The second rest runs over
    // the 4/4 bar line after eight eighths, so this call does not cut at measures and
    // expectGapFree would not suit the result.
    other->appendRestsOfDuration(WHOLE_NOTE + NOTE_8);
    expectValues(other, {{TYPE_REST, NOTE_2, 1}, {TYPE_REST, NOTE_4, 1}});
    EXPECT_FALSE(at(other, 0)->m_auto_hidden);
}

TEST(RestFill, SplittingAtBarLinesWithTies)
{
    ScoreBuilder b(1);
    // The half covers the fourth quarter and the first of the next measure. All values add up to
    // eight quarters, so after the cut both measures are full without any added rest.
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65, 69}, NOTE_2);
    b.chord({67}, NOTE_4).chord({65}, NOTE_4).chord({64}, NOTE_4);
    settle(b);
    KivVoice *v = b.currentVoice();
    // Built across the bar line on purpose: the half note starts on the fourth quarter.
    std::string before = ScoreDump::dump(b.window());
    auto *list = new KivCommandList(b.window(), b.system());
    v->checkForElementsToSplit(list);
    expectValues(v, {{TYPE_CHORD, NOTE_4, 0}, {TYPE_CHORD, NOTE_4, 0}, {TYPE_CHORD, NOTE_4, 0},
                     {TYPE_CHORD, NOTE_4, 0}, {TYPE_CHORD, NOTE_4, 0}, {TYPE_CHORD, NOTE_4, 0},
                     {TYPE_CHORD, NOTE_4, 0}, {TYPE_CHORD, NOTE_4, 0}});
    // The shortened chord stays at index 3 and the new piece follows directly behind it.
    KivChordOrRest *cut = at(v, 3), *piece = at(v, 4);
    EXPECT_EQ(piece->m_midi_time, WHOLE_NOTE);
    // The loop below stops at the end of the shorter list, so a missing note would go unnoticed
    // without this count.
    ASSERT_EQ(g_list_length(piece->m_notes), 2u);
    // Notes are paired by their order in the chord, and each tie is stored at both ends; the two
    // pointers must agree.
    for (GList *a = cut->m_notes, *p = piece->m_notes; a && p; a = a->next, p = p->next) {
        EXPECT_EQ(((KivNote *)a->data)->m_tied_forward, (KivNote *)p->data);
        EXPECT_EQ(((KivNote *)p->data)->m_tied_backward, (KivNote *)a->data);
    }
    expectGapFree(v);
    // Undo takes the piece out and leaves no tie pointing to it.
    KivCommandHistory *history = b.window()->m_command_history;
    // The steps of expectExactUndo are written out here because the ties of the cut chord have to
    // be looked at between undo and redo.
    history->addCommandList(list);
    std::string after = settle(b);
    history->undo();
    EXPECT_EQ(settle(b), before);
    for (GList *a = cut->m_notes; a; a = a->next) EXPECT_EQ(((KivNote *)a->data)->m_tied_forward, nullptr);
    history->redo();
    EXPECT_EQ(settle(b), after);
}

TEST(RestFill, SplitPieceTakesOverAnOnwardTie)
{
    ScoreBuilder b(1);
    // After the dotted half, the half starts on the fourth quarter and crosses the bar line. Its
    // tie to the following quarter exists before the split.
    b.voice(0, 0).chord({60}, NOTE_2, 1).chord({62}, NOTE_2).chord({62}, NOTE_4).tieToPrevious();
    b.chord({64}, NOTE_2);
    std::string before = settle(b);
    KivVoice *v = b.currentVoice();
    auto *list = new KivCommandList(b.window(), b.system());
    v->checkForElementsToSplit(list);
    // The half tied onward is cut into two quarters: the tie onward now leaves the second.
    ASSERT_EQ(v->getElementCount(), 5);
    // The new piece n2 goes between n1 and n3, so the old link between those two has to be
    // replaced in both directions, giving n1, n2, n3 as one chain.
    KivNote *n1 = at(v, 1)->getFirstNote(), *n2 = at(v, 2)->getFirstNote(), *n3 = at(v, 3)->getFirstNote();
    EXPECT_EQ(n1->m_tied_forward, n2);
    EXPECT_EQ(n2->m_tied_backward, n1);
    EXPECT_EQ(n2->m_tied_forward, n3);
    EXPECT_EQ(n3->m_tied_backward, n2);
    EXPECT_EQ(at(v, 2)->m_midi_time, WHOLE_NOTE);
    expectGapFree(v);
    expectExactUndo(b, list, before);
}

// A new meter: the system re-times its measures and fits every voice to them.
static KivCommandList *changeMeter(ScoreBuilder &b, int numerator, int denominator)
{
    // The meter is set directly on the window, outside the command list. Undoing the list does not
    // bring it back, so tests that compare with the old dump reset the numerator themselves.
    b.window()->m_numerator = numerator;
    b.window()->m_denominator = denominator;
    auto *list = new KivCommandList(b.window(), b.system());
    int counter = 1;
    b.system()->checkForElementsToSplit(list, &counter);
    // The list comes back already executed and belongs to the caller, who hands it to the history
    // or deletes it.
    return list;
}

TEST(RestFill, ShorterMeterCompletesTheMeasureBeforeAWholeRest)
{
    ScoreBuilder b(1);
    // In 3/4 the whole note's four quarters fill measure one and carry a tied quarter into measure
    // two. A half rest completes that measure, and the whole rest moves to measure three.
    b.voice(0, 0).chord({60}, WHOLE_NOTE).rest(WHOLE_NOTE);
    std::string before = settle(b);
    KivCommandList *list = changeMeter(b, 3, 4);
    KivVoice *v = b.currentVoice();
    expectValues(v, {{TYPE_CHORD, NOTE_2, 1}, {TYPE_CHORD, NOTE_4, 0}, {TYPE_REST, NOTE_2, 0},
                     {TYPE_REST, WHOLE_NOTE, 0}});
    EXPECT_EQ(at(v, 0)->getFirstNote()->m_tied_forward, at(v, 1)->getFirstNote());
    // The last rest is written as a whole note but stands in a measure of three quarters; this
    // holds only if its duration follows the measure.
    expectGapFree(v);
    // Undo restores the voice; the dump is compared in the new meter.
    b.window()->m_command_history->addCommandList(list);
    b.window()->m_command_history->undo();
    b.window()->m_numerator = 4;
    EXPECT_EQ(settle(b), before);
}

TEST(RestFill, CarryLongerThanTheNextMeasureIsSpreadOverMeasures)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, WHOLE_NOTE).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_2);
    settle(b);
    KivVoice *v = b.currentVoice();
    // Taken before the meter changes, as the reference for the comparison after the split.
    unsigned long long sounding = chordTime(v);
    KivCommandList *list = changeMeter(b, 1, 4);
    // Four tied quarters in four measures, then the rest of the music in step.
    ASSERT_GE(v->getElementCount(), 7);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(at(v, i)->m_length, NOTE_4);
        EXPECT_EQ(at(v, i)->m_midi_time, (unsigned long long)i * NOTE_4);
        if (i > 0) {
            EXPECT_EQ(at(v, i)->getFirstNote()->m_tied_backward, at(v, i - 1)->getFirstNote());
        }
    }
    // The two original quarters follow right behind the four pieces, at the fifth and sixth
    // quarter, so the carry neither overlaps nor delays them.
    EXPECT_EQ(at(v, 4)->m_midi_time, 4ull * NOTE_4);
    EXPECT_EQ(at(v, 5)->m_midi_time, 5ull * NOTE_4);
    EXPECT_EQ(chordTime(v), sounding);
    // One chain for each chord that was built: the whole note, the two quarters and the half,
    // however many pieces they now have.
    EXPECT_EQ(chainStarts(v), 4);
    expectGapFree(v);
    delete list;
}

TEST(RestFill, MeterChangePastTheMeasureCapKeepsAllMusic)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    for (int i = 0; i < 200; i++) b.chord({60 + i % 12}, NOTE_4);
    // The triplet lasts one quarter and the dotted half rest three, which completes the 51st
    // measure of 4/4 after the 200 quarters.
    b.beginTuplet(3).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).endTuplet().rest(NOTE_2, 1);
    settle(b);
    KivVoice *v = b.currentVoice();
    unsigned long long sounding = chordTime(v);
    // 204 quarters would need 816 measures of one sixteenth, which takes the system to its cap.
    KivCommandList *list = changeMeter(b, 1, 16);
    EXPECT_EQ(b.system()->getMeasureCount(), KivSystem::MAX_MEASURE_COUNT);
    // Nothing deleted: every note is there, the part beyond the timed measures (the triplet
    // among it) waits for the layout to push it on.
    EXPECT_EQ(chainStarts(v), 203);
    EXPECT_EQ(chordTime(v), sounding);
    int triplet = 0;
    for (GList *l = v->m_chord_or_rests; l; l = l->next)
        if (((KivChordOrRest *)l->data)->getTupletValue() == 3) triplet++;
    // The triplet keeps its three elements because it lies beyond the timed measures; inside them,
    // a bar line through a tuplet turns it into rests, as the next test shows.
    EXPECT_EQ(triplet, 3);
    unsigned long long end = b.system()->getSystemEndTime();
    for (GList *l = v->m_chord_or_rests; l; l = l->next) {
        auto *e = (KivChordOrRest *)l->data;
        // Past the end there is no measure to look up, and the result is dereferenced below.
        // Stopping at the first such element relies on the voice being in time order.
        if (e->m_midi_time >= end) break;
        EXPECT_LE(e->m_midi_time + e->getDuration(-1), b.system()->getMeasure(e->m_midi_time)->m_midi_end);
    }
    delete list;
}

TEST(RestFill, TupletAcrossTheNewBarLineBecomesRests)
{
    ScoreBuilder b(1);
    // The triplet lasts a half and covers the third and fourth quarter, so the 3/4 bar line after
    // three quarters falls inside it.
    b.voice(0, 0).chord({60}, NOTE_2).beginTuplet(3).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    b.endTuplet().chord({67}, WHOLE_NOTE);
    std::string before = settle(b);
    KivCommandList *list = changeMeter(b, 3, 4);
    KivVoice *v = b.currentVoice();
    for (GList *l = v->m_chord_or_rests; l; l = l->next) EXPECT_EQ(((KivChordOrRest *)l->data)->m_tuplet_val, 0u);
    // The triplet's half becomes a half rest cut at the bar line; the whole note is cut into
    // two tied halves over measures two and three, and the last measure is filled up.
    expectValues(v, {{TYPE_CHORD, NOTE_2, 0}, {TYPE_REST, NOTE_4, 0}, {TYPE_REST, NOTE_4, 0},
                     {TYPE_CHORD, NOTE_2, 0}, {TYPE_CHORD, NOTE_2, 0}, {TYPE_REST, NOTE_4, 0}});
    expectGapFree(v);
    b.window()->m_command_history->addCommandList(list);
    b.window()->m_command_history->undo();
    b.window()->m_numerator = 4;
    EXPECT_EQ(settle(b), before);
}

TEST(RestFill, UpbeatCutsTheStart)
{
    {
        ScoreBuilder b(1);
        b.voice(0, 0).chord({60, 67}, NOTE_2).chord({62}, NOTE_2);
        std::string before = settle(b);
        KivVoice *v = b.currentVoice();
        auto *list = new KivCommandList(b.window(), b.system());
        ASSERT_TRUE(v->removeUpbeatStart(list, NOTE_4));
        // Here the test runs the list itself before passing it on, since expectExactUndo counts on
        // an executed one.
        list->execute(false);
        // A quarter is taken off the front of the half, which stays as a quarter with both its
        // notes; the second chord is untouched.
        expectValues(v, {{TYPE_CHORD, NOTE_4, 0}, {TYPE_CHORD, NOTE_2, 0}});
        EXPECT_EQ(g_list_length(at(v, 0)->m_notes), 2u);
        expectExactUndo(b, list, before);
    }
    {
        ScoreBuilder b(1);
        b.voice(0, 0).beginTuplet(3).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).endTuplet();
        b.chord({65}, NOTE_2, 1);
        settle(b);
        KivCommandList list(b.window(), b.system());
        // With a triplet in the first quarter the cut is refused and the four elements stay, so
        // the result has to be checked before the list is used.
        EXPECT_FALSE(b.currentVoice()->removeUpbeatStart(&list, NOTE_4));
        EXPECT_EQ(b.currentVoice()->getElementCount(), 4);
    }
    {
        // A voice shorter than the cut.
        ScoreBuilder b(1);
        b.voice(0, 0).chord({60}, NOTE_4);
        settle(b);
        KivCommandList list(b.window(), b.system());
        EXPECT_FALSE(b.currentVoice()->removeUpbeatStart(&list, NOTE_2));
    }
}
