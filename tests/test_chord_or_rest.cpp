// Chords, rests, grace notes and staff elements: construction rules, durations with dots and
// tuplets, status rules, copies and attached free placeables.

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "support/ScoreBuilder.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivDialogRunner.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivMeasure.h"
#include "score/KivVoice.h"

namespace {

// A placeable of any kind that counts its deletions and clones onto the new anchor.
class FakePlaceable : public KivFreeReplaceable {
public:
    // Shared by all instances, so a test that counts deletions has to set it back to 0 first; the
    // destructor adds one per object, whoever deletes it.
    static int s_deleted;
    // Returned by getType(), so this one class can stand for a text, a slur point or a volume
    // sign, and code that chooses by kind treats it accordingly.
    int m_kind;

    // Passing the element to the base constructor is what attaches the object: the tests find it
    // in the element's m_free_placeables without a separate attach call. From then on the element
    // owns it.
    FakePlaceable(int kind, KivChordOrRest *element) : KivFreeReplaceable(element, 0.5, -1.0, true), m_kind(kind) {}
    ~FakePlaceable() override { s_deleted++; }

    // Copies just the kind and ties the new object to newElement; the address list, widget and
    // window are ignored. The copy belongs to the new element, which deletes it together with
    // itself.
    KivFreeReplaceable *clone(GList **, KivChordOrRest *newElement, GtkWidget *, KivMainWindow *) override {
        return new FakePlaceable(m_kind, newElement);
    }
    // The fake holds no pointers of its own into the score, so there is nothing to redirect after
    // cloning.
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *, double, double, double, int, double) override {}
    void startContextDialog(GtkWidget *) override {}
    int getType() override { return m_kind; }
};

// The in-class line merely declares the counter; this definition gives it storage.
int FakePlaceable::s_deleted = 0;

// Builds a chord with a single normal note on the given line. The caller owns the result, and
// voice may be null. Length comes before dots here, while the constructor wants the dots first, so
// take care when swapping one call for the other.
KivChordOrRest *newChord(KivVoice *voice, int line, uint32_t length, int dots = 0, uint32_t status = 0) {
    return new KivChordOrRest(voice, TYPE_CHORD, false, line, dots, length, NORMAL_NOTE, status, 0);
}

KivChordOrRest *newRest(KivVoice *voice, uint32_t length, uint32_t status = 0) {
    return new KivChordOrRest(voice, TYPE_REST, false, 3, 0, length, NORMAL_NOTE, status, 0);
}

// The fatal exit prints its text on standard output; death tests read standard error.
void abortTextToStderr() {
    // The flush must come before dup2: text still buffered for the old standard output would
    // otherwise come out on standard error. The redirection is not undone, so this is called
    // inside the EXPECT_EXIT statements, which run in a child process.
    fflush(stdout);
    dup2(2, 1);
}

} // namespace

// Checks how the constructor corrects its arguments by kind: the type, dots, line and status that
// are stored may differ from those passed in.
TEST(ChordOrRestConstruction, MainFormKinds)
{
    KivVoice voice0(nullptr, 0);

    // The length decides here: STROKEN_GRACE turns the requested TYPE_CHORD into TYPE_GRACE, and
    // the one dot and both status bits are dropped. A grace note has a note but takes no time.
    KivChordOrRest *grace = newChord(&voice0, 4, STROKEN_GRACE, 1, STAT_STACC | STAT_SHARP);
    EXPECT_EQ(TYPE_GRACE, grace->m_type);
    EXPECT_EQ(0, grace->m_dot_count);
    EXPECT_EQ(0u, grace->m_status);
    ASSERT_EQ(1u, g_list_length(grace->m_notes));
    EXPECT_EQ(0ull, grace->getDuration());

    // An ordinary chord keeps its whole status. The constructor also makes the first note and
    // points it back at the chord.
    KivChordOrRest *chord = newChord(&voice0, 4, NOTE_4, 1, STAT_STACC | STAT_SHARP);
    EXPECT_EQ(TYPE_CHORD, chord->m_type);
    EXPECT_EQ(STAT_STACC | STAT_SHARP, chord->m_status);
    ASSERT_EQ(1u, g_list_length(chord->m_notes));
    EXPECT_EQ(4, chord->getFirstNoteLine());
    EXPECT_EQ(chord, chord->getFirstNote()->m_chord);
    EXPECT_DOUBLE_EQ(0.0, chord->m_ypos);

    KivChordOrRest *guitar = new KivChordOrRest(&voice0, TYPE_CHORD, false, 0, 0, NOTE_4, GUITAR_NOTE, 0, 0);
    EXPECT_EQ(5, guitar->m_line);
    EXPECT_EQ(5, guitar->getFirstNote()->m_line);

    // With all 32 bits passed in, the three that survive show exactly which bits a rest may carry.
    // Having no notes, a rest reports 0 as its first note line, which is not its own m_line of 3.
    KivChordOrRest *rest = newRest(&voice0, NOTE_8, 0xffffffffu);
    EXPECT_EQ(TYPE_REST, rest->m_type);
    EXPECT_EQ(STAT_FERMATA | STAT_HIDDEN | STAT_USER_PLACED_REST, rest->m_status);
    EXPECT_EQ(nullptr, rest->m_notes);
    EXPECT_EQ(3, rest->m_line);
    EXPECT_DOUBLE_EQ(-0.33, rest->m_ypos);
    EXPECT_EQ(0, rest->getFirstNoteLine());

    // The defaults every form starts from.
    EXPECT_DOUBLE_EQ(-1.0, rest->m_pending_x);
    EXPECT_DOUBLE_EQ(0.748, rest->m_stem_height);
    EXPECT_DOUBLE_EQ(-10010.0, rest->m_pre_drag_stem_height);
    EXPECT_DOUBLE_EQ(-10010.0, rest->m_pre_drag_beam_y_offs);
    EXPECT_EQ(-1000, rest->m_pre_drag_slope_offs);
    EXPECT_EQ(0u, rest->m_tuplet_val);
    EXPECT_EQ(nullptr, rest->m_beam);
    EXPECT_EQ(nullptr, rest->m_tuplet);

    // The elements point at the voice but are not in its list, so the test deletes them itself,
    // while voice0 still exists.
    delete grace;
    delete chord;
    delete guitar;
    delete rest;
}

// A whole rest made in voices 1 to 3 is marked m_auto_hidden at once, since it just fills the
// measure there; in voice 0 it is real music and stays visible. Shorter rests are not marked in
// any of the four voices.
TEST(ChordOrRestConstruction, WholeRestIsFillerOnlyInLowerVoices)
{
    for (int nr = 0; nr < 4; nr++) {
        KivVoice voice(nullptr, nr);
        KivChordOrRest *whole = newRest(&voice, WHOLE_NOTE);
        EXPECT_EQ(nr != 0, whole->m_auto_hidden) << "voice " << nr;
        KivChordOrRest *half = newRest(&voice, NOTE_2);
        EXPECT_FALSE(half->m_auto_hidden);
        delete whole;
        delete half;
    }
    // Without a voice there is no voice number to judge by, and the flag stays off.
    KivChordOrRest *loose = newRest(nullptr, WHOLE_NOTE);
    EXPECT_FALSE(loose->m_auto_hidden);
    delete loose;
}

// Staff elements share the class with chords and reuse its fields: m_length and m_dot_count hold
// the sign, key or clef data. The duration therefore has to depend on the type first, and is 0 for
// all three forms.
TEST(ChordOrRestConstruction, StaffElementForms)
{
    KivChordOrRest sign(nullptr, TYPE_STAFF_SIGN, SIGN_BREATH2, 777ull);
    EXPECT_EQ(TYPE_STAFF_SIGN, sign.m_type);
    EXPECT_EQ(SIGN_BREATH2, sign.m_dot_count);
    EXPECT_EQ(777ull, sign.m_midi_time);
    EXPECT_EQ(0ull, sign.getDuration());

    // The signed key is stored in the unsigned m_length, so -3 is held as 4294967293 and has to be
    // cast back to a signed type before it is used as a number.
    KivChordOrRest key(nullptr, TYPE_KEYSIG, (uint32_t) -3, 2, 5ull);
    EXPECT_EQ((uint32_t) -3, key.m_length);
    EXPECT_EQ(2, key.m_dot_count);
    EXPECT_EQ(0ull, key.getDuration());

    // m_dot_count may be negative for a clef, so it must not be read as a number of dots without
    // looking at m_type.
    KivChordOrRest clef(nullptr, TYPE_CLEF, BASS_CLEF, -12, 5ull, 99);
    EXPECT_EQ((uint32_t) BASS_CLEF, clef.m_length);
    EXPECT_EQ(-12, clef.m_dot_count);
    EXPECT_EQ(0ull, clef.getDuration());
    EXPECT_EQ(nullptr, clef.m_notes);
}

// Worked from an eighth of 5765760: a quintuplet takes 4/5 of it, 4612608, and a triplet 2/3,
// 3843840. For 2 and 8 the ratio is 3/2, so those elements get longer: 8648640.
TEST(ChordOrRestDuration, DotsAndTupletsForEveryValue)
{
    // Duration of one plain eighth inside a tuplet of each value n: NOTE_8 x t(n) / n.
    struct Case {
        int n;
        unsigned long long eighth;
    };
    const Case cases[] = {
        {2, 8648640},  {3, 3843840},  {4, 4324320},  {5, 4612608},  {6, 3843840},
        {7, 3294720},  {8, 8648640},  {9, 5125120},  {10, 4612608}, {11, 4193280},
        {12, 3843840}, {13, 3548160},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.eighth, KivChordOrRest::computeDuration(NOTE_8, 0, (uint32_t) c.n)) << "n = " << c.n;
        // The last-element flag does not change the duration.
        EXPECT_EQ(c.eighth, KivChordOrRest::computeDuration(NOTE_8, 0, (uint32_t) c.n | LAST_TUPLET_FLAG));
        // Dotted inside the tuplet: the dot first, then the ratio.
        EXPECT_EQ(c.eighth * 3 / 2, KivChordOrRest::computeDuration(NOTE_8, 1, (uint32_t) c.n)) << "n = " << c.n;
    }
    // A quarter is 11531520, and one dot makes it 3/2 of that.
    EXPECT_EQ(17297280ull, KivChordOrRest::computeDuration(NOTE_4, 1, 0));
    // Two dots give 7/4: 5765760 / 4 * 7 = 10090080. Dividing first loses nothing, because the
    // eighth is a multiple of 4.
    EXPECT_EQ(NOTE_8 / 4 * 7ull, KivChordOrRest::computeDuration(NOTE_8, 2, 0));
    EXPECT_EQ(NOTE_4 * 2ull / 3, KivChordOrRest::computeDuration(NOTE_4, 0, 3));
    EXPECT_EQ(17297280ull, KivChordOrRest::computeDuration(NOTE_4, 0, 8));
    // Values outside 2..13 are no tuplet.
    EXPECT_EQ((unsigned long long) NOTE_4, KivChordOrRest::computeDuration(NOTE_4, 0, 1));
    EXPECT_EQ((unsigned long long) NOTE_4, KivChordOrRest::computeDuration(NOTE_4, 0, 14));
    // Three dots are not supported as a lengthening: the count is ignored and the plain quarter
    // comes back.
    EXPECT_EQ((unsigned long long) NOTE_4, KivChordOrRest::computeDuration(NOTE_4, 3, 0));

    // The member function takes length, dots and tuplet value from the element. A dotted quarter
    // of 17297280 in a triplet lasts 2/3 of that, 11531520, exactly a plain quarter.
    KivChordOrRest *chord = newChord(nullptr, 4, NOTE_4, 1);
    chord->m_tuplet_val = 3 | LAST_TUPLET_FLAG;
    EXPECT_EQ((unsigned long long) NOTE_4, chord->getDuration());
    delete chord;
}

// Round trip through getDuration() and setDuration(). For a plain quarter in a triplet, 11531520 *
// 2/3 = 7687680 is taken out, and setting it multiplies by 3/2 again before the notated value is
// looked up. Dots stop at 1 because the lookup yields at most one dot in the cases tested here.
TEST(ChordOrRestDuration, SetDurationUndoesTheTupletRatio)
{
    // Taking the duration of a tuplet element and setting it back gives the same notated value.
    for (int n = 2; n <= 13; n++) {
        for (uint32_t length : {NOTE_16, NOTE_8, NOTE_4, NOTE_2}) {
            for (int dots = 0; dots <= 1; dots++) {
                KivChordOrRest *chord = newChord(nullptr, 2, length, dots);
                chord->m_tuplet_val = (uint32_t) n;
                unsigned long long duration = chord->getDuration();
                // Both fields are overwritten so that the check cannot pass on values
                // setDuration() never wrote.
                chord->m_length = NOTE_64;
                chord->m_dot_count = 0;
                chord->setDuration(duration, n);
                EXPECT_EQ(length, chord->m_length) << "n = " << n << " length " << length << " dots " << dots;
                EXPECT_EQ(dots, chord->m_dot_count) << "n = " << n << " length " << length;
                delete chord;
            }
        }
    }
    // Outside a tuplet the duration is taken as it is.
    KivChordOrRest *plain = newChord(nullptr, 2, NOTE_4);
    // The 3 passed here has no effect, because the element's own m_tuplet_val is 0. 17297280 is
    // read directly as a dotted quarter; undoing a triplet ratio first would have made it
    // 25945920.
    plain->setDuration(17297280, 3);
    EXPECT_EQ(NOTE_4, plain->m_length);
    EXPECT_EQ(1, plain->m_dot_count);
    delete plain;
}

// The lookup rounds down to the longest value with no dot or one dot that fits. NOTE_4 + 1 gives a
// plain quarter, and a double-dotted eighth of 10090080 gives a dotted one of 8648640. Anything
// beyond a dotted whole note stays at that, and short durations down to 0 end at STROKEN_GRACE,
// with a dot from 540540 upwards.
TEST(ChordOrRestDuration, NotatedValueOfADuration)
{
    struct Case {
        // Needs 64 bits: the last row, 1 << 40, would not fit into 32.
        unsigned long long duration;
        uint32_t length;
        int dot;
    };
    const Case cases[] = {
        {17297280, NOTE_4, 1},          {NOTE_4, NOTE_4, 0},           {NOTE_4 + 1, NOTE_4, 0},
        {600000, STROKEN_GRACE, 1},     {540540, STROKEN_GRACE, 1},    {540539, STROKEN_GRACE, 0},
        {0, STROKEN_GRACE, 0},          {NOTE_64, NOTE_64, 0},         {3ull * WHOLE_NOTE, WHOLE_NOTE, 1},
        {WHOLE_NOTE, WHOLE_NOTE, 0},    {NOTE_2 * 3ull / 2, NOTE_2, 1}, {NOTE_8 * 7ull / 4, NOTE_8, 1},
        {(1ull << 40), WHOLE_NOTE, 1},
    };
    for (const Case &c : cases) {
        uint32_t length = 0;
        // No row expects -1, so a call that left the dot unwritten would fail.
        int dot = -1;
        KivChordOrRest::computeLengthAndDots(c.duration, &length, &dot);
        EXPECT_EQ(c.length, length) << c.duration;
        EXPECT_EQ(c.dot, dot) << c.duration;
    }
}

// A whole rest stands for its full measure: in 3/4 it lasts three quarters, 3 * 11531520 =
// 34594560, and not the 46126080 of a whole note.
TEST(ChordOrRestDuration, WholeRestLastsItsMeasure)
{
    ScoreBuilder b(1, 3, 4);
    b.voice(0, 0).rest(WHOLE_NOTE);
    KivChordOrRest *rest = b.last();
    ASSERT_NE(nullptr, rest);
    b.layout();
    EXPECT_EQ(34594560ull, rest->getDuration());
    // A measure duration handed in by the caller is used for the whole rest in place of the one
    // found through the window.
    EXPECT_EQ(100ull, rest->getDuration(100));

    // Without a window a whole rest lasts a whole note.
    KivChordOrRest *loose = newRest(nullptr, WHOLE_NOTE);
    EXPECT_EQ((unsigned long long) WHOLE_NOTE, loose->getDuration());
    delete loose;
}

// The product is what needs 64 bits: 100 * 46126080 = 4612608000 is above the 32-bit limit of
// 4294967295, although the result after dividing by 4, 1153152000, would fit. Multiplying in 32
// bits would give a wrong length without any error.
TEST(ChordOrRestDuration, LargeTimeSignaturesDoNotWrap)
{
    ScoreBuilder b(1, 100, 4);
    b.voice(0, 0).rest(WHOLE_NOTE);
    KivChordOrRest *rest = b.last();
    EXPECT_EQ(100ull * WHOLE_NOTE / 4, rest->getDuration());
    // The rest and the window must agree, or the voice would no longer fill its measure.
    EXPECT_EQ(100ull * WHOLE_NOTE / 4, b.window()->getMeasureDuration(1));
}

// setStatus() applies the same filter by type as the constructor: a rest keeps three bits, a chord
// keeps the bits set here, and grace notes and clefs keep none.
TEST(ChordOrRestStatus, RestsKeepOnlyTheirBits)
{
    KivChordOrRest *rest = newRest(nullptr, NOTE_4);
    rest->setStatus(0xffffffffu);
    EXPECT_EQ(STAT_FERMATA | STAT_HIDDEN | STAT_USER_PLACED_REST, rest->m_status);
    // The status is replaced, not added to: STAT_STACC is filtered out and the three bits set
    // before are gone as well.
    rest->setStatus(STAT_STACC);
    EXPECT_EQ(0u, rest->m_status);

    KivChordOrRest *chord = newChord(nullptr, 2, NOTE_4);
    chord->setStatus(STAT_STACC | STAT_TREMOLO2);
    EXPECT_EQ(STAT_STACC | STAT_TREMOLO2, chord->m_status);
    // The tremolo sits in its own group of bits, so it can be read through TREMOLO_MASK while
    // other signs are set.
    EXPECT_EQ(STAT_TREMOLO2, chord->m_status & TREMOLO_MASK);

    KivChordOrRest *grace = newChord(nullptr, 2, GRACE_8);
    grace->setStatus(STAT_STACC);
    EXPECT_EQ(0u, grace->m_status);

    KivChordOrRest clef(nullptr, TYPE_CLEF, TREBLE_CLEF, 0, 0ull, 0);
    clef.setStatus(STAT_STACC);
    EXPECT_EQ(0u, clef.m_status);

    delete rest;
    delete chord;
    delete grace;
}

TEST(ChordOrRestStatus, RestLineAndRestY)
{
    KivChordOrRest *rest = newRest(nullptr, NOTE_4);
    rest->setRestY(0.22);
    EXPECT_DOUBLE_EQ(0.22 - 0.33, rest->m_ypos);
    rest->resetRestY();
    EXPECT_DOUBLE_EQ(-0.33, rest->m_ypos);
    // Besides moving the rest, this sets STAT_USER_PLACED_REST, and that bit makes later
    // resetRestY() and setRestY() calls leave the height alone.
    rest->setRestLine(6);
    EXPECT_EQ(6, rest->m_line);
    EXPECT_TRUE(rest->m_status & STAT_USER_PLACED_REST);
    EXPECT_DOUBLE_EQ(-0.66, rest->m_ypos);
    // A placed rest stays where the user put it.
    rest->resetRestY();
    rest->setRestY(1.0);
    EXPECT_DOUBLE_EQ(-0.66, rest->m_ypos);

    // Only rests take a rest line.
    KivChordOrRest *chord = newChord(nullptr, 2, NOTE_4);
    chord->setRestLine(6);
    EXPECT_EQ(0u, chord->m_status & STAT_USER_PLACED_REST);
    EXPECT_EQ(2, chord->m_line);
    delete rest;
    delete chord;
}

// Switching to a rest changes the type and height but leaves the note list and status in place,
// which is what lets the switch back restore the same chord. Such a rest therefore still has
// notes, and still has STAT_STACC, a bit that setStatus() would remove from a rest.
TEST(ChordOrRestStatus, ChordTurnedIntoRestKeepsNotesAndStatus)
{
    KivChordOrRest *chord = newChord(nullptr, 2, NOTE_4, 0, STAT_STACC);
    chord->setRestOrChord(true);
    EXPECT_EQ(TYPE_REST, chord->m_type);
    EXPECT_DOUBLE_EQ(-0.33, chord->m_ypos);
    EXPECT_EQ(1u, g_list_length(chord->m_notes));
    EXPECT_EQ(STAT_STACC, chord->m_status);
    chord->setRestOrChord(false);
    EXPECT_EQ(TYPE_CHORD, chord->m_type);
    EXPECT_DOUBLE_EQ(0.0, chord->m_ypos);
    EXPECT_EQ(STAT_STACC, chord->m_status & ~STAT_UP);  // the stem direction is chosen anew
    delete chord;
}

// setLength() can turn the filler flag on but does not turn it off, so setting the old length
// alone is no complete undo.
TEST(ChordOrRestLength, FillerFlagIsOnlySetAndUndoRestoresIt)
{
    KivVoice voice2(nullptr, 2);
    KivChordOrRest *rest = newRest(&voice2, NOTE_4);
    EXPECT_FALSE(rest->isAutoHidden());
    // Has to be read before setLength(); afterwards the old flag can no longer be worked out from
    // the element.
    bool before = rest->isAutoHidden();
    rest->setLength(WHOLE_NOTE);
    EXPECT_TRUE(rest->isAutoHidden());
    // Setting the old length back leaves the flag; the undo restores the remembered flag.
    rest->setLength(NOTE_4);
    EXPECT_TRUE(rest->isAutoHidden());
    rest->setAutoHidden(before);
    EXPECT_FALSE(rest->isAutoHidden());
    delete rest;

    // In voice 0 a rest grown to a whole note is no filler, just as at construction.
    KivVoice voice0(nullptr, 0);
    KivChordOrRest *first = newRest(&voice0, NOTE_4);
    first->setLength(WHOLE_NOTE);
    EXPECT_FALSE(first->isAutoHidden());
    delete first;
}

// All conditions must hold together: a lower voice, an upbeat, start time 0 and a half rest with
// one dot. The first two rows meet them, and each of the other four breaks exactly one.
TEST(ChordOrRestLength, UpbeatFillerInLowerVoices)
{
    // In 3/4 with an upbeat a dotted half at the start of a lower voice fills the upbeat measure.
    struct Case {
        int voice;
        unsigned int upbeat;
        unsigned long long time;
        int dots;
        bool filler;
    };
    const Case cases[] = {
        {1, NOTE_4, 0, 1, true},   {3, NOTE_4, 0, 1, true},       {0, NOTE_4, 0, 1, false},
        {1, 0, 0, 1, false},       {1, NOTE_4, NOTE_4, 1, false}, {1, NOTE_4, 0, 0, false},
    };
    for (const Case &c : cases) {
        ScoreBuilder b(1, 3, 4);
        if (c.upbeat != 0) b.upbeat(c.upbeat);
        b.voice(0, c.voice).rest(NOTE_4);
        KivChordOrRest *rest = b.last();
        ASSERT_NE(nullptr, rest);
        rest->m_midi_time = c.time;
        // Cleared because setLength() would leave an old flag standing. The dots are set before
        // the call as well, since setLength() looks at them when it decides.
        rest->m_auto_hidden = false;
        rest->m_dot_count = c.dots;
        rest->setLength(NOTE_2);
        EXPECT_EQ(c.filler, rest->isAutoHidden()) << "voice " << c.voice << " upbeat " << c.upbeat
                                                   << " time " << c.time << " dots " << c.dots;
    }
}

// Moving back to exactly 0 is allowed: three quarters less one leaves two, and two less two leaves
// 0.
TEST(ChordOrRestTime, DecrMidiTime)
{
    KivChordOrRest *chord = newChord(nullptr, 2, NOTE_4);
    chord->setMidiTime(NOTE_4 * 3ull);
    chord->decrMidiTime(NOTE_4);
    EXPECT_EQ(NOTE_4 * 2ull, chord->m_midi_time);
    chord->decrMidiTime(NOTE_4 * 2ull);
    EXPECT_EQ(0ull, chord->m_midi_time);
    delete chord;
}

TEST(ChordOrRestTimeDeathTest, DecrMidiTimeBelowZeroIsFatal)
{
    // The threadsafe style starts the test program afresh for the child instead of merely forking,
    // which matters when the process may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Taking 6 from a time of 5 would wrap round in the unsigned field to an enormous time, so the
    // program ends instead. The expected text is matched against standard error, which is why the
    // child redirects its output first.
    EXPECT_EXIT(
        {
            abortTextToStderr();
            KivScriptedResponder responder;
            KivDialogRunner::setResponder(&responder);
            KivChordOrRest chord(nullptr, TYPE_KEYSIG, 0u, 0, 5ull);
            chord.decrMidiTime(6);
        },
        ::testing::ExitedWithCode(10), "KivChordOrRest::decrMidiTime, incr > m_midi_time");
}

// compareStaffElements() sorts by time first and, at equal times, puts the clef before the key
// signature and that before the sign. compareMidiTimes() looks at the time alone, so the clef and
// key at 100 count as equal.
TEST(ChordOrRestOrder, Comparators)
{
    KivChordOrRest clef(nullptr, TYPE_CLEF, TREBLE_CLEF, 0, 100ull, 0);
    KivChordOrRest key(nullptr, TYPE_KEYSIG, 2u, 0, 100ull);
    KivChordOrRest sign(nullptr, TYPE_STAFF_SIGN, SIGN_BREATH1, 100ull);
    KivChordOrRest early(nullptr, TYPE_STAFF_SIGN, SIGN_BREATH1, 50ull);
    EXPECT_LT(KivChordOrRest::compareStaffElements(&clef, &key), 0);
    EXPECT_LT(KivChordOrRest::compareStaffElements(&key, &sign), 0);
    EXPECT_GT(KivChordOrRest::compareStaffElements(&sign, &clef), 0);
    EXPECT_LT(KivChordOrRest::compareStaffElements(&early, &clef), 0);
    EXPECT_EQ(0, KivChordOrRest::compareMidiTimes(&clef, &key));
    EXPECT_GT(KivChordOrRest::compareMidiTimes(&key, &early), 0);

    // Appended in nearly the reverse of the expected order, so the sort has real work to do. The
    // list holds addresses of objects on the stack; g_list_free() releases just the links.
    GList *list = nullptr;
    list = g_list_append(list, &sign);
    list = g_list_append(list, &key);
    list = g_list_append(list, &clef);
    list = g_list_append(list, &early);
    list = g_list_sort(list, KivChordOrRest::compareStaffElements);
    EXPECT_EQ(&early, g_list_nth_data(list, 0));
    EXPECT_EQ(&clef, g_list_nth_data(list, 1));
    EXPECT_EQ(&key, g_list_nth_data(list, 2));
    EXPECT_EQ(&sign, g_list_nth_data(list, 3));
    g_list_free(list);
}

// Cloning takes two passes. clone() copies the notes and records each one in the address list;
// adjustPointers() then uses that list to lead the ties from the originals to the copies.
TEST(ChordOrRestClone, CopiesAreIndependentAndTiesFollowTheCopies)
{
    KivVoice voice(nullptr, 0);
    KivChordOrRest *a = newChord(&voice, 2, NOTE_4, 1, STAT_STACC);
    // The note's constructor sets its chord but does not enter it in the chord's list, so it is
    // appended by hand.
    a->m_notes = g_list_append(a->m_notes, new KivNote(a, 6, NORMAL_NOTE, STAT_FLAT));
    KivChordOrRest *b = newChord(&voice, 2, NOTE_4);
    KivNote *aLow = a->getFirstNote();
    KivNote *bLow = b->getFirstNote();
    aLow->setTieSimple(bLow);
    a->m_tuplet_val = 3;

    GList *addresses = nullptr;
    KivChordOrRest *ca = a->clone(&addresses, false);
    KivChordOrRest *cb = b->clone(&addresses, false);
    // One entry for each copied note: two from a and one from b.
    EXPECT_EQ(3u, g_list_length(addresses));
    // Both chords have to be cloned before the first call, because the tie from ca leads to a note
    // of cb, which must already be in the list. The list may be freed once both are adjusted.
    ca->adjustPointers(addresses, nullptr);
    cb->adjustPointers(addresses, nullptr);
    KivChordOrRest::freeNoteAddressList(addresses);

    ASSERT_EQ(2u, g_list_length(ca->m_notes));
    EXPECT_NE(a->m_notes, ca->m_notes);
    for (GList *l = ca->m_notes, *o = a->m_notes; l != nullptr; l = l->next, o = o->next) {
        KivNote *copy = (KivNote *) l->data;
        KivNote *orig = (KivNote *) o->data;
        EXPECT_NE(orig, copy);
        EXPECT_EQ(ca, copy->m_chord);
        EXPECT_EQ(orig->m_line, copy->m_line);
        EXPECT_EQ(orig->m_status, copy->m_status);
    }
    EXPECT_EQ(NOTE_4, ca->m_length);
    EXPECT_EQ(1, ca->m_dot_count);
    // STAT_UP is left out of the comparison because the stem direction may be chosen anew for the
    // copy.
    EXPECT_EQ(STAT_STACC, ca->m_status & ~STAT_UP);
    EXPECT_EQ(3u, ca->m_tuplet_val);
    EXPECT_EQ(&voice, ca->m_voice);

    // The copies are tied to each other, the originals still to each other.
    EXPECT_EQ(cb->getFirstNote(), ca->getFirstNote()->m_tied_forward);
    EXPECT_EQ(ca->getFirstNote(), cb->getFirstNote()->m_tied_backward);
    EXPECT_EQ(bLow, aLow->m_tied_forward);
    EXPECT_TRUE(cb->hasTiedBackwardNotes());
    EXPECT_FALSE(ca->hasTiedBackwardNotes());

    ca->m_length = NOTE_8;
    ca->getFirstNote()->m_line = -4;
    EXPECT_EQ(NOTE_4, a->m_length);
    EXPECT_EQ(2, aLow->m_line);

    // Deleting the originals leaves the copies whole (and the sanitizer watching).
    aLow->m_tied_forward = nullptr;
    bLow->m_tied_backward = nullptr;
    delete a;
    delete b;
    // Read after both originals are gone: a note shared between original and copy would be freed
    // memory here.
    EXPECT_EQ(-4, ca->getFirstNote()->m_line);
    delete ca;
    delete cb;
}

// The beam belongs to the original group of chords, so a copy keeps the pointer just when the flag
// asks for it. The form that moves the copy into another voice drops it.
TEST(ChordOrRestClone, BeamPointerIsKeptOnlyWhenAsked)
{
    KivChordOrRest *a = newChord(nullptr, 2, NOTE_8);
    KivBeam *marker = reinterpret_cast<KivBeam *>(a);  // never dereferenced
    a->m_beam = marker;
    GList *addresses = nullptr;
    KivChordOrRest *kept = a->clone(&addresses, true);
    KivChordOrRest *dropped = a->clone(&addresses, false);
    KivVoice other(nullptr, 1);
    KivChordOrRest *moved = a->clone(&addresses, nullptr, &other);
    EXPECT_EQ(marker, kept->m_beam);
    EXPECT_EQ(nullptr, dropped->m_beam);
    EXPECT_EQ(nullptr, moved->m_beam);
    EXPECT_EQ(&other, moved->m_voice);
    KivChordOrRest::freeNoteAddressList(addresses);
    // The marker is no real beam, so it is taken out before the elements are deleted and no
    // destructor can follow it.
    a->m_beam = nullptr;
    kept->m_beam = nullptr;
    delete a;
    delete kept;
    delete dropped;
    delete moved;
}

// The copy takes over the type, the chord's status and each note's line and head. It starts with
// time 0 and no filler flag, and the added note loses its STAT_SHARP.
TEST(ChordOrRestClone, CloneWithDifferentLength)
{
    KivVoice voice(nullptr, 0);
    KivChordOrRest *chord = new KivChordOrRest(&voice, TYPE_CHORD, false, 1, 0, NOTE_4, CROSS_NOTE1, STAT_STACC, 99);
    chord->m_notes = g_list_append(chord->m_notes, new KivNote(chord, 5, RECT_NOTE1, STAT_SHARP));
    chord->m_auto_hidden = true;
    KivChordOrRest *copy = chord->cloneWithDifferentLength(NOTE_8, 1);
    EXPECT_EQ(TYPE_CHORD, copy->m_type);
    EXPECT_EQ(NOTE_8, copy->m_length);
    EXPECT_EQ(1, copy->m_dot_count);
    EXPECT_EQ(STAT_STACC, copy->m_status & ~STAT_UP);
    EXPECT_EQ(0ull, copy->m_midi_time);
    EXPECT_FALSE(copy->m_auto_hidden);
    ASSERT_EQ(2u, g_list_length(copy->m_notes));
    KivNote *second = (KivNote *) g_list_nth_data(copy->m_notes, 1);
    EXPECT_EQ(1, copy->getFirstNote()->m_line);
    EXPECT_EQ(CROSS_NOTE1, copy->getFirstNote()->m_note_head);
    EXPECT_EQ(5, second->m_line);
    EXPECT_EQ(RECT_NOTE1, second->m_note_head);
    EXPECT_EQ(0u, second->m_status);
    EXPECT_EQ(copy, second->m_chord);

    KivChordOrRest *rest = newRest(&voice, NOTE_4, STAT_FERMATA);
    KivChordOrRest *restCopy = rest->cloneWithDifferentLength(NOTE_2, 0);
    EXPECT_EQ(TYPE_REST, restCopy->m_type);
    // A rest stays a rest without notes, and its fermata comes along.
    EXPECT_EQ(nullptr, restCopy->m_notes);
    EXPECT_EQ(STAT_FERMATA, restCopy->m_status);
    EXPECT_EQ(NOTE_2, restCopy->m_length);

    delete chord;
    delete copy;
    delete rest;
    delete restCopy;
}

// The element owns what is attached to it, and the deletion counter proves it. Attaching the same
// object twice must not enter it twice, or it would be deleted twice.
TEST(ChordOrRestPlaceables, AttachedPlaceablesBelongToTheElement)
{
    FakePlaceable::s_deleted = 0;
    KivChordOrRest *chord = newChord(nullptr, 2, NOTE_4);
    FakePlaceable *text = new FakePlaceable(FREE_PLACEABLE_TEXT, chord);
    FakePlaceable *slurPoint = new FakePlaceable(FREE_PLACEABLE_SLUR_POINT, chord);
    FakePlaceable *volume = new FakePlaceable(FREE_PLACEABLE_VOLUME_SIGN, chord);
    EXPECT_TRUE(chord->hasFreePlaceables());
    EXPECT_EQ(3u, g_list_length(chord->m_free_placeables));
    chord->addFreeDisplaceable(text);  // no duplicates
    EXPECT_EQ(3u, g_list_length(chord->m_free_placeables));
    EXPECT_EQ(chord, text->m_element);
    EXPECT_EQ(chord, text->m_move_element);

    // Voice cloning carries free texts and slur and line points, not the other kinds.
    GList *addresses = nullptr;
    GList *slurs = nullptr;
    KivChordOrRest *copy = chord->clone(&addresses, &slurs, nullptr);
    EXPECT_EQ(2u, g_list_length(copy->m_free_placeables));
    for (GList *l = copy->m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *p = (KivFreeReplaceable *) l->data;
        EXPECT_EQ(copy, p->m_element);
        EXPECT_NE(FREE_PLACEABLE_VOLUME_SIGN, p->getType());
    }
    // The copy-buffer form carries none.
    KivChordOrRest *bufferCopy = chord->clone(&addresses, false);
    EXPECT_FALSE(bufferCopy->hasFreePlaceables());
    KivChordOrRest::freeNoteAddressList(addresses);

    // Detaching takes the object out of the list without deleting it, so it can be attached again;
    // until then the element will not free it.
    volume->detachFromElement();
    EXPECT_EQ(2u, g_list_length(chord->m_free_placeables));
    volume->attachToElement(chord);
    EXPECT_EQ(3u, g_list_length(chord->m_free_placeables));

    delete chord;
    // The chord frees its three placeables. The copy then frees its own two, text and slur point,
    // which makes 5; bufferCopy has none to add.
    EXPECT_EQ(3, FakePlaceable::s_deleted);
    delete copy;
    EXPECT_EQ(5, FakePlaceable::s_deleted);
    delete bufferCopy;
    (void) slurPoint;
}

TEST(ChordOrRestPlaceablesDeathTest, RemovingAnUnattachedPlaceableIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // p was attached to a when it was made, so b does not have it in its list. The pattern needs
    // to match just a part of the output, so the function name is enough.
    EXPECT_EXIT(
        {
            abortTextToStderr();
            KivScriptedResponder responder;
            KivDialogRunner::setResponder(&responder);
            KivChordOrRest *a = newChord(nullptr, 2, NOTE_4);
            KivChordOrRest *b = newChord(nullptr, 2, NOTE_4);
            FakePlaceable *p = new FakePlaceable(FREE_PLACEABLE_SIGN, a);
            b->removeFreeDisplaceable(p);
        },
        ::testing::ExitedWithCode(10), "removeFreeDisplaceable");
}

// Without a measure these queries answer with false and STEM_DIR_NONE rather than failing, so they
// can be asked of an element not yet laid out.
TEST(ChordOrRestMeasure, SpreadTestAndStemEntriesNeedAMeasure)
{
    KivChordOrRest *chord = newChord(nullptr, 2, NOTE_4);
    EXPECT_FALSE(chord->testMeasureSpread(1));
    EXPECT_EQ(STEM_DIR_NONE, chord->getStemDirOfMeasure());
    EXPECT_EQ(STEM_DIR_NONE, chord->getStemDirOfVoice(3));

    KivMeasure measure;
    chord->m_measure = &measure;
    measure.m_spread = 1.0;
    // With a spread of 1.0 the limits are not symmetrical: 10 still passes and 11 does not, while
    // on the negative side it is -6 and -7.
    EXPECT_TRUE(chord->testMeasureSpread(10));
    EXPECT_FALSE(chord->testMeasureSpread(11));
    EXPECT_TRUE(chord->testMeasureSpread(-6));
    EXPECT_FALSE(chord->testMeasureSpread(-7));
    // The measure lives on the stack and is not owned by the chord, so the link is cut before the
    // chord is deleted.
    chord->m_measure = nullptr;
    delete chord;
}

// Chords as an importer makes them, outside any voice: C with C sharp on line -2, in the
// given order (tied notes may both show no accidental).
static KivChordOrRest *chordOf(std::initializer_list<unsigned int> accidentals)
{
    // Stays null until the first accidental; an empty list would return null, so each case names
    // at least one.
    KivChordOrRest *chord = nullptr;
    for (unsigned int accidental : accidentals) {
        // The first note is made by the chord's constructor, which gets the accidental through its
        // status argument; the later ones are added by hand on the same line.
        if (!chord) chord = new KivChordOrRest(nullptr, TYPE_CHORD, false, -2, 0, NOTE_4, NORMAL_NOTE, accidental, 0);
        else chord->m_notes = g_list_append(chord->m_notes, new KivNote(chord, -2, NORMAL_NOTE, accidental));
    }
    return chord;
}

// g_list_nth_data() returns null past the end of the list. The caller checks for -1 first, as the
// cast would turn it into a huge index.
static KivNote *noteOf(KivChordOrRest *chord, int index)
{
    return (KivNote *) g_list_nth_data(chord->m_notes, (guint) index);
}

// Two notes on one line cannot be told apart by line, so the accidental has to decide which goes
// with which. With {natural, sharp} followed by {sharp}, the C must stay untied and the C sharp
// tie to note 0, although the C comes first.
TEST(ChordOrRestTies, EachNoteOfALineTiesToOneNoteOfTheNextChord)
{
    struct Case {
        std::initializer_list<unsigned int> from, to;
        int partners[2];   // the note of the next chord each note of the first ties to, or -1
    };
    const Case cases[] = {
        // Both notes carried on with their accidentals, or with none shown.
        {{STAT_NATURAL, STAT_SHARP}, {STAT_NATURAL, STAT_SHARP}, {0, 1}},
        {{0, 0}, {0, 0}, {0, 1}},
        // Only the C sharp goes on: the C is not tied to it.
        {{STAT_NATURAL, STAT_SHARP}, {STAT_SHARP}, {-1, 0}},
        {{STAT_NATURAL, STAT_SHARP}, {STAT_NATURAL}, {0, -1}},
        // In the next measure the C shows no accidental: tied in order.
        {{STAT_NATURAL, STAT_SHARP}, {0, STAT_SHARP}, {0, 1}},
    };
    for (const Case &c : cases) {
        KivChordOrRest *first = chordOf(c.from);
        KivChordOrRest *next = chordOf(c.to);
        first->tieAllNotes(next, false);
        // Two rounds suffice because each from list has two notes.
        for (int i = 0; i < 2; i++) {
            KivNote *note = noteOf(first, i);
            KivNote *partner = c.partners[i] >= 0 ? noteOf(next, c.partners[i]) : nullptr;
            EXPECT_EQ(partner, note->m_tied_forward) << i;
            if (partner) {
                EXPECT_EQ(note, partner->m_tied_backward) << i;
            }
        }
        // Looks at the ties from the other end: a backward pointer whose note does not point
        // forward to the same place would go unnoticed above, where an untied note has no partner
        // to check.
        for (GList *n = next->m_notes; n; n = n->next) {
            KivNote *note = (KivNote *) n->data;
            if (note->m_tied_backward) {
                EXPECT_EQ(note, note->m_tied_backward->m_tied_forward);
            }
        }
        delete first;
        delete next;
    }
}
