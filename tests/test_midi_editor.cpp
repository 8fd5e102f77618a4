// The MIDI-to-notes editor: feeding instruments and timed events, the measures, tempo, start
// snapping and triplets of the quantisation, the instrument split and note shaping, and the
// conversion into chords and rests.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "importers/KivIdiotsChordPitch.h"
#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "importers/KivIdiotsTimedEvent.h"
#include "placeables/KivFreeReplaceable.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivScoreConstants.h"
#include "support/TraceCapture.h"

namespace {

// Time units as the importer counts them. A quarter divides evenly by 16 and by 3, so 64ths
// (720720) and triplet eighths (3843840) are whole numbers and the tests can compare for equality.
constexpr unsigned long long Q = 11531520ULL;       // quarter
constexpr unsigned long long W = 46126080ULL;       // whole, a 4/4 measure
constexpr unsigned long long E8 = 5765760ULL;       // eighth
constexpr unsigned long long S16 = 2882880ULL;      // sixteenth
constexpr unsigned long long T64 = 720720ULL;       // 64th

// Wraps the editor under test with short ways to feed notes and look at its lists. The note and
// event pointers it returns are borrowed from those lists, so a test should fetch them again after
// a step that reshapes the voices.
struct Editor {
    // The argument order differs from the editor's own constructor: sort comes first here but
    // fourth there.
    explicit Editor(bool sort = false, int tempoDensity = 0, int volumeDensity = 0, bool forcePiano = false,
                    bool dontSplit = false)
        : e(tempoDensity, volumeDensity, forcePiano, sort, dontSplit, false)
    {
    }
    // A closed note of one channel.
    void note(int pitch, unsigned long long start, unsigned long long end, int channel = 0, int program = 0,
              int velocity = 64)
    {
        // The closing call finds the open note by pitch, program and channel, so both calls must
        // get the same values.
        e.addNote(pitch, velocity, start, program, channel);
        e.closeNote(pitch, end, program, channel);
    }
    KivIdiotsInstrument *inst(int n) { return e.getInstrument(n, "test"); }
    std::vector<KivIdiotsNote *> voice(int n, int v)
    {
        std::vector<KivIdiotsNote *> notes;
        for (GList *l = inst(n)->m_voices[v]; l != nullptr; l = l->next) notes.push_back((KivIdiotsNote *) l->data);
        return notes;
    }
    std::vector<KivIdiotsNote *> valid(int n, int v)
    {
        std::vector<KivIdiotsNote *> notes;
        // Notes that are still open have m_valid unset and are left out, unlike in voice().
        for (KivIdiotsNote *note : voice(n, v))
            if (note->m_valid) notes.push_back(note);
        return notes;
    }
    std::vector<KivIdiotsTimedEvent *> specials(int kind)
    {
        std::vector<KivIdiotsTimedEvent *> found;
        for (GList *l = e.m_specials; l != nullptr; l = l->next)
            if (((KivIdiotsTimedEvent *) l->data)->m_kind == kind) found.push_back((KivIdiotsTimedEvent *) l->data);
        return found;
    }
    KivIdiotsEditor e;
};

// Names a note value by its denominator. An unexpected length is printed as "?" and its number, so
// a failed comparison shows what the conversion produced.
std::string valueName(unsigned int length)
{
    switch (length) {
    case WHOLE_NOTE: return "1";
    case NOTE_2: return "2";
    case NOTE_4: return "4";
    case NOTE_8: return "8";
    case NOTE_16: return "16";
    case NOTE_32: return "32";
    case NOTE_64: return "64";
    default: return "?" + std::to_string(length);
    }
}

// "r4 c2. c4~ k2/0 t3" style: rest or chord (k for a key change), value, dots, a tie forward,
// the tuplet word (L on the last), "+n" further notes, "T<bpm>" and "V<kind>" signs.
std::string describe(GList *elements)
{
    std::ostringstream s;
    for (GList *l = elements; l != nullptr; l = l->next) {
        KivChordOrRest *e = (KivChordOrRest *) l->data;
        if (l != elements) s << " ";
        // A key change keeps its two numbers in the length and dot fields, so it is printed on its
        // own and skips the note-value code, which would misread them.
        if (e->m_type == TYPE_KEYSIG) {
            s << "k" << (int) e->m_length << "/" << e->m_dot_count;
            continue;
        }
        s << (e->isRest() ? "r" : "c") << valueName(e->m_length) << std::string((size_t) e->m_dot_count, '.');
        if (e->isChord()) {
            const int count = (int) g_list_length(e->m_notes);
            if (count > 1) s << "+" << count - 1;
            // Only the first note of a chord is checked for a tie, so "~" says nothing about the
            // others. A chord must have at least one note here.
            KivNote *n = (KivNote *) e->m_notes->data;
            if (n->m_tied_forward != nullptr) s << "~";
        }
        if (e->getTupletValue() != 0) s << "t" << e->getTupletValue() << (e->isLastInTuplet() ? "L" : "");
        // Signs are appended in the order of the element's list, which is why a chord can read
        // "c4T90V9".
        for (GList *p = e->m_free_placeables; p != nullptr; p = p->next) {
            KivFreeReplaceable *f = (KivFreeReplaceable *) p->data;
            if (f->getType() == FREE_PLACEABLE_TEMPO_SIGN) s << "T" << ((KivTempoSign *) f)->m_tempo;
            if (f->getType() == FREE_PLACEABLE_VOLUME_SIGN) s << "V" << ((KivVolumeSign *) f)->m_kind;
        }
    }
    return s.str();
}

void freeElements(GList *elements)
{
    // The converted list belongs to the caller. The elements are deleted first because g_list_free
    // releases only the nodes, and any text has to be taken before this call.
    for (GList *l = elements; l != nullptr; l = l->next) delete (KivChordOrRest *) l->data;
    g_list_free(elements);
}

// Converts the four voices of instrument n (voice 0 first, as the importer does).
std::vector<std::string> convertVoices(Editor &ed, int n)
{
    std::vector<std::string> texts;
    // The order matters: converting voice 0 also runs the shaping, which can move overlapping
    // notes into the later voices. Those would be read too early if they were converted first.
    for (int voice = 0; voice < 4; voice++) {
        GList *elements = ed.e.convertToKiVoNotes(n, voice);
        texts.push_back(describe(elements));
        freeElements(elements);
    }
    return texts;
}

std::string convert(Editor &ed, int n)
{
    // All four voices are converted even though only the text of the first is returned.
    return convertVoices(ed, n)[0];
}

// Converts the notes as they stand, without the shaping that voice 0 runs first.
std::string convertAsTheyStand(Editor &ed)
{
    KivIdiotsInstrument *inst = ed.inst(0);
    // Moving the notes to voice 1 avoids the shaping tied to voice 0. The concatenation takes over
    // the nodes, so voice 0 must be set to null or both voices would hold the same list.
    inst->m_voices[1] = g_list_concat(inst->m_voices[1], inst->m_voices[0]);
    inst->m_voices[0] = nullptr;
    GList *elements = inst->convertToKiVoNotes(&ed.e, false, false, 1, ed.e.getLastTime());
    std::string text = describe(elements);
    freeElements(elements);
    return text;
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Feeding

TEST(MidiEditorFeeding, InstrumentsByChannelOrByProgram)
{
    // Without sorting, each source channel becomes an instrument. The second one gets output
    // channel 2, the drums keep 9, and a program of -1 is stored as 0.
    Editor byChannel;
    byChannel.note(60, 0, Q, 0, 0);
    byChannel.note(62, 0, Q, 1, 0);
    byChannel.note(36, 0, Q, 9, -1);
    ASSERT_EQ(byChannel.e.getNumberOfInstruments(), 3);
    EXPECT_EQ(byChannel.e.getChannel(0), 0);
    EXPECT_EQ(byChannel.e.getChannel(1), 2);
    EXPECT_EQ(byChannel.e.getChannel(2), 9);
    EXPECT_EQ(byChannel.e.getMidiPgm(2), 0);

    // With sorting the program decides, so channels 0 and 3 with program 5 share an instrument and
    // both notes end up in its first voice.
    Editor sorted(true);
    sorted.note(60, 0, Q, 0, 5);
    sorted.note(62, 0, Q, 3, 5);
    sorted.note(64, 0, Q, 4, 7);
    EXPECT_EQ(sorted.e.getNumberOfInstruments(), 2);
    EXPECT_EQ(sorted.voice(0, 0).size(), 2u);
}

TEST(MidiEditorFeeding, OutputChannelsStayWithinTheSixteenAndSkipTheDrums)
{
    Editor ed;
    // Feeds every channel except 9, replacing it with 8. Together with the 20 extra sources below,
    // 35 different source channels compete for sixteen output channels, so some must be shared.
    for (int i = 0; i < 40; i++) ed.note(60, 0, Q, i % 16 == 9 ? 8 : i % 16, 0);
    for (int i = 0; i < 20; i++) ed.e.addNote(60, 64, 0, 0, 100 + i);   // more sources than channels
    for (int i = 0; i < ed.e.getNumberOfInstruments(); i++) {
        EXPECT_GE(ed.e.getChannel(i), 0);
        EXPECT_LE(ed.e.getChannel(i), 15);
        // The first instrument is exempt from the check against the drum channel.
        if (i > 0) {
            EXPECT_NE(ed.e.getChannel(i), 9) << i;
        }
    }
}

TEST(MidiEditorFeeding, ClosingNotes)
{
    Editor ed;
    captureTrace();
    ed.e.addNote(60, 64, Q, 0, 0);
    // A close at the note's own start would give it length 0, so it is refused with a trace line
    // and the note stays open for the later close at 2 * Q.
    ed.e.closeNote(60, Q, 0, 0);   // at its own start: nothing closes
    const std::string out = takeTrace();
    EXPECT_EQ(out, "cannot close note, inst = 0, pitch = 60\n");
    EXPECT_FALSE(ed.voice(0, 0)[0]->m_valid);
    ed.e.closeNote(60, 2 * Q, 0, 0);
    EXPECT_TRUE(ed.voice(0, 0)[0]->m_valid);
    EXPECT_EQ(ed.voice(0, 0)[0]->m_end, 2 * Q);

    // The latest open note of the pitch closes first.
    ed.e.addNote(64, 64, 3 * Q, 0, 0);
    ed.e.addNote(64, 64, 4 * Q, 0, 0);
    // Two notes of pitch 64 are open, from 3 * Q and 4 * Q. The second one gets the end and the
    // first stays open.
    ed.e.closeNote(64, 5 * Q, 0, 0);
    EXPECT_FALSE(ed.voice(0, 0)[1]->m_valid);
    EXPECT_EQ(ed.voice(0, 0)[2]->m_end, 5 * Q);

    testing::internal::CaptureStderr();
    // No instrument exists for channel 5, which is a different failure from a missing note and is
    // reported on stderr with its own text.
    ed.e.closeNote(60, Q, 0, 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot close note(1), midi_nr = 0\n");
}

TEST(MidiEditorFeeding, NamesAndSpecials)
{
    Editor ed;
    // The pending name goes to the first instrument created afterwards and comes back as its first
    // 11 characters. Later instruments are named by position, counting from 1.
    ed.e.setPendingInstrumentName("A very long track name");   // 22 characters
    ed.note(60, 0, Q, 3);
    ed.note(60, 0, Q, 4);
    ed.note(60, 0, Q, 5);
    EXPECT_STREQ(ed.e.getInstrumentName(0), "A very long");
    EXPECT_STREQ(ed.e.getInstrumentName(2), "Inst 3");

    ed.e.addTempoChange(0, 90);
    // A second tempo at the same time replaces the first instead of adding another event.
    ed.e.addTempoChange(0, 100);
    ASSERT_EQ(ed.specials(KivIdiotsTimedEvent::TEMPO).size(), 1u);
    EXPECT_EQ(ed.specials(KivIdiotsTimedEvent::TEMPO)[0]->m_value, 100);

    // Keys are limited to six accidentals either way, so -7 becomes -6 and 9 becomes 6. Asking
    // with channel 9, the drums, gives 0 even where a key is in force.
    ed.e.addKeySig(0, -7);
    ed.e.addKeySig(W, 9);
    EXPECT_EQ(ed.e.getKeyAt(0, 0), -6);
    EXPECT_EQ(ed.e.getKeyAt(W, 0), 6);
    EXPECT_EQ(ed.e.getKeyAt(W, 9), 0);
    EXPECT_EQ(ed.e.getKeySignature(0), -6);
}

// ---------------------------------------------------------------------------------------------
// Measures, tempo, snapping, triplets

TEST(MidiEditorMeasures, TimeSignaturesAndLaterEventsMoveToTheirMeasureStarts)
{
    Editor ed;
    // The time signature is moved back to the start of its measure, W, as soon as it is added,
    // because the measures after it are counted from there.
    ed.e.addTimeSig(W + Q + 7, 3, 4);           // in the second 4/4 measure
    ed.e.addTempoChange(W + 3 * Q * 2 + Q, 80);   // third 3/4 measure after it, beat 2
    auto sigs = ed.specials(KivIdiotsTimedEvent::TIME_SIGNATURE);
    ASSERT_EQ(sigs.size(), 1u);
    EXPECT_EQ(sigs[0]->m_time, W);
    // From W on a measure lasts 3 * Q, so starts fall on W, W + 3 * Q and W + 6 * Q. The tempo at
    // W + 7 * Q therefore moves back to W + 6 * Q.
    ed.e.alignSpecialsToMeasures();
    EXPECT_EQ(ed.specials(KivIdiotsTimedEvent::TEMPO)[0]->m_time, W + 6 * Q);
    EXPECT_EQ(ed.e.getMeasureStart(W + 7 * Q + 5, false), W + 6 * Q);
    EXPECT_EQ(ed.e.getMeasureStart(W / 2, false), 0u);
    EXPECT_EQ(ed.e.getNextMeasureStart(W / 2, 10 * W), W);
    // The next measure start must lie before the limit given; 0 means there is none.
    EXPECT_EQ(ed.e.getNextMeasureStart(W / 2, W), 0u);
    int n = 0, d = 0;
    ed.e.getTimeSigAt(W, &n, &d);
    EXPECT_EQ(n * 10 + d, 34);
    // The editor's own numerator stays at the initial 4 although 3/4 rules from W.
    EXPECT_EQ(ed.e.getNumerator(), 4);
}

TEST(MidiEditorMeasures, TempoThinningAndTheInitialTempo)
{
    // The density of 10 is the smallest tempo step worth keeping: 125 is only 5 away from 120 and
    // is dropped, while 140 is 20 away and stays. The tempo at time 0 leaves the list and becomes
    // the inverse, 60000 / 100 = 600 milliseconds per beat.
    Editor ed(false, 10);
    ed.e.addTempoChange(0, 100);
    ed.e.addTempoChange(W, 120);
    ed.e.addTempoChange(2 * W, 125);
    ed.e.addTempoChange(3 * W, 140);
    ed.e.extractInitialTempo();
    EXPECT_DOUBLE_EQ(ed.e.getTempoInverse(), 600.0);
    std::vector<int> kept;
    for (KivIdiotsTimedEvent *s : ed.specials(KivIdiotsTimedEvent::TEMPO)) kept.push_back(s->m_value);
    EXPECT_EQ(kept, (std::vector<int>{120, 140}));
}

TEST(MidiEditorSnapping, StartsGoToTheGridOfTheirLength)
{
    // Offsets count from the second measure. A sixteenth snaps to a grid of 1441440, so 500000
    // falls back to 0 and 800000 goes up. The third case lies exactly on the second triplet
    // eighth, Q / 3; its start is stored on the sixteenth at 2882880 and slot 1 records the
    // triplet position. In the last case a length cut to 32 bits would be 1000 and look like a
    // very short note.
    struct Case {
        unsigned long long offset, length, start;
        int slot;
    } cases[] = {
        {500000, S16, 0, 0},            // grid 1441440
        {800000, S16, 1441440, 0},
        {3843840, Q, 2882880, 1},       // the triplet grid lies nearer
        {Q + 10000, Q, Q, 0},
        {800000, (1ULL << 32) + 1000, 0, 0},   // a long note's length is not cut to 32 bits
    };
    for (const Case &c : cases) {
        Editor ed;
        ed.note(60, W + c.offset, W + c.offset + c.length);
        ed.e.snapStartTimes();
        KivIdiotsNote *n = ed.voice(0, 0)[0];
        EXPECT_EQ(n->m_start, W + c.start) << c.offset;
        EXPECT_EQ(n->m_triplet_slot, c.slot) << c.offset;
        // The played start survives the snapping, so later steps can still compare against it.
        EXPECT_EQ(n->m_orig_start, W + c.offset);
    }
}

TEST(MidiEditorSnapping, EighthTripletsBecomeGroups)
{
    // A third of a quarter, the length of one triplet eighth.
    const unsigned long long slot = 3843840;
    Editor three(false);
    three.note(60, 0, slot);
    three.note(62, slot, 2 * slot);
    three.note(64, 2 * slot, 3 * slot);
    three.e.setLastTime(W);
    // Snapping must come first because it fills in the triplet slots that mark which notes belong
    // together.
    three.e.snapStartTimes();
    three.e.recognizeTriplets();
    auto notes = three.voice(0, 0);
    // The three notes are replaced by a single group note that holds them as sub-notes in slot
    // order.
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_TRUE(notes[0]->m_is_triplet_note);
    EXPECT_EQ(notes[0]->m_sub_notes[0]->m_pitch, 60);
    EXPECT_EQ(notes[0]->m_sub_notes[1]->m_pitch, 62);
    EXPECT_EQ(notes[0]->m_sub_notes[2]->m_pitch, 64);
    EXPECT_EQ(convert(three, 0), "c8t3 c8t3 c8t3L r2.");

    Editor two(false);
    two.note(62, Q + slot, Q + 2 * slot);
    two.note(64, Q + 2 * slot, Q + 3 * slot);
    two.e.setLastTime(W);
    two.e.snapStartTimes();
    two.e.recognizeTriplets();
    ASSERT_EQ(two.voice(0, 0).size(), 1u);
    // The group is recognised from two notes alone. Its first slot stays null and is written as a
    // triplet rest, so the beat still adds up to a quarter.
    EXPECT_EQ(two.voice(0, 0)[0]->m_sub_notes[0], nullptr);
    EXPECT_EQ(convert(two, 0), "r4 r8t3 c8t3 c8t3L r2");
}

// ---------------------------------------------------------------------------------------------
// Split and shaping

TEST(MidiEditorSplit, PianoRangesGetTheirOwnStaves)
{
    Editor ed;
    // Each pitch sounds alone for one quarter in rising order, so list order equals pitch order
    // and front() and back() give the notes on either side of the split.
    for (int p = 36; p <= 84; p += 2) ed.note(p, (unsigned long long) p * Q, (unsigned long long) (p + 1) * Q);
    ed.e.trySplitInstruments();
    ASSERT_EQ(ed.e.getNumberOfInstruments(), 2);
    EXPECT_EQ(ed.e.getClef(0), TREBLE_CLEF);
    EXPECT_EQ(ed.e.getClef(1), BASS_CLEF);
    EXPECT_EQ(ed.valid(0, 0).front()->m_pitch, 60);   // 59 would go up too; 58 stays below
    EXPECT_EQ(ed.valid(1, 0).back()->m_pitch, 58);

    // With forcePiano, a range that never goes below 60 stays on one staff, without an octave
    // shift, and none of the 11 notes is lost.
    Editor piano(false, 0, 0, true);
    for (int p = 60; p <= 100; p += 4) piano.note(p, (unsigned long long) p * Q, (unsigned long long) (p + 1) * Q);
    piano.e.trySplitInstruments();
    EXPECT_EQ(piano.e.getNumberOfInstruments(), 1);
    EXPECT_EQ(piano.e.getOctaveShift(0), 0);
    EXPECT_EQ(piano.valid(0, 0).size(), 11u);
}

// A note keeps its start however near the barline it lies; the barline ends it and a tied
// copy carries the rest, unless the rest is short.
TEST(MidiEditorShaping, NotesCrossingBarlines)
{
    // For the first case, a dotted quarter is six sixteenths; one lies before the barline and five
    // go to the copy, Q + S16. The second and third cases both run an eighth past the barline, yet
    // only the second gets a copy. That eighth is a third of its note but just an eighth of the
    // whole note, so the absolute length alone does not decide.
    struct Case {
        unsigned long long start, length;
        unsigned long long newEnd;
        unsigned long long copyLength;   // 0: no copy
    } cases[] = {
        {W - S16, Q + E8, W, Q + S16},    // dotted quarter a 16th early
        {W - Q, Q + E8, W, E8},           // tied eighth after the barline
        {W - 7 * E8, W, W, 0},            // whole note ends at the barline
        {W - T64, Q, W, Q - T64},         // quarter a 64th early
        {W - E8, 14 * Q, W, 14 * Q - E8}, // held for bars from an eighth before the barline
    };
    for (const Case &c : cases) {
        Editor ed;
        ed.note(72, c.start, c.start + c.length);
        ed.inst(0)->splitNotesAtMeasureStart();
        auto notes = ed.valid(0, 0);
        ASSERT_GE(notes.size(), 1u) << c.start;
        EXPECT_EQ(notes[0]->m_start, c.start) << c.start;
        EXPECT_EQ(notes[0]->m_end, c.newEnd) << c.start;
        // A long remainder may be spread over several copies, as with the note of 14 quarters.
        // They must join without gaps, and together they must give the expected length.
        unsigned long long copied = 0;
        for (size_t i = 1; i < notes.size(); i++) {
            EXPECT_TRUE(notes[i]->m_tied) << c.start;
            EXPECT_EQ(notes[i]->m_start, notes[i - 1]->m_end) << c.start;
            copied += notes[i]->getLength();
        }
        EXPECT_EQ(copied, c.copyLength) << c.start;
    }
}

TEST(MidiEditorShaping, ChordsLengthsAndVoices)
{
    // Notes with one start become a chord under the lowest pitch if their lengths are close
    // enough: a quarter and three quarters of one merge, while a quarter and an eighth stay
    // separate. That leaves three valid notes out of four.
    Editor chords;
    chords.note(64, 0, Q);
    chords.note(60, 0, Q * 3 / 4);
    chords.note(67, Q, 2 * Q);
    chords.note(71, Q, Q + E8);
    chords.inst(0)->mergeChords(false);
    auto merged = chords.valid(0, 0);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0]->m_pitch, 60);
    ASSERT_EQ(g_list_length(merged[0]->m_chord_pitches), 1u);
    EXPECT_EQ(((KivIdiotsChordPitch *) merged[0]->m_chord_pitches->data)->m_pitch, 64);

    Editor odd;
    // A length of 10000000 fits no note value. The conversion rounds it to a quarter and writes
    // the new end back into the note.
    odd.note(60, 0, 10000000);
    odd.e.setLastTime(W);
    EXPECT_EQ(convert(odd, 0), "c4 r2.");
    EXPECT_EQ(odd.valid(0, 0)[0]->m_end, Q);

    Editor overlap;
    // Each note starts while the earlier ones still sound, so each needs a voice of its own and
    // the last one, 67, lands in the third.
    overlap.note(60, 0, W);
    overlap.note(64, Q, W);
    overlap.note(67, 2 * Q, W);
    overlap.e.setLastTime(W);
    overlap.inst(0)->findConflictingNotes();
    EXPECT_EQ(overlap.valid(0, 0).size(), 1u);
    EXPECT_EQ(overlap.valid(0, 1).size(), 1u);
    EXPECT_EQ(overlap.valid(0, 2).size(), 1u);
    EXPECT_EQ(overlap.valid(0, 2)[0]->m_pitch, 67);
}

TEST(MidiEditorShaping, VolumeChangesFollowTheDensity)
{
    Editor ed;
    ed.note(60, 0, Q, 0, 0, 64);
    ed.note(62, Q, 2 * Q, 0, 0, 66);
    ed.note(64, 2 * Q, 3 * Q, 0, 0, 80);
    // With a density of 10 the first velocity, 64, sets a mark. The step to 66 is too small for
    // another, and 80 gets one at 2 * Q.
    ed.inst(0)->makeVolumeSpecials(10);
    std::vector<unsigned long long> times;
    for (GList *l = ed.inst(0)->m_volume_specials; l != nullptr; l = l->next)
        times.push_back(((KivIdiotsTimedEvent *) l->data)->m_time);
    EXPECT_EQ(times, (std::vector<unsigned long long>{0, 2 * Q}));
}

// Short notes (drum hits, grace-like notes) keep at least a 64th, however they were played.
TEST(MidiEditorShaping, ShortNotesDoNotVanish)
{
    const unsigned long long lengths[] = {1, 90000, 180180, 400000};
    for (unsigned long long length : lengths) {
        Editor ed;
        // One note starts 300000 off the beat and the other exactly on it, so both snapped and
        // unmoved starts are covered. Without a minimum length the shortest ones, down to a single
        // unit, could round to nothing.
        ed.note(38, Q + 300000, Q + 300000 + length, 9, -1);
        ed.note(42, 2 * Q, 2 * Q + length, 9, -1);
        ed.e.setLastTime(W);
        ed.e.snapStartTimes();
        ed.e.trySplitInstruments();
        GList *elements = ed.e.convertToKiVoNotes(0, 0);
        int chords = 0;
        for (GList *l = elements; l != nullptr; l = l->next) chords += ((KivChordOrRest *) l->data)->isChord();
        EXPECT_EQ(chords, 2) << length << ": " << describe(elements);
        freeElements(elements);
    }
}

// ---------------------------------------------------------------------------------------------
// Conversion

TEST(MidiEditorConvert, NotesAndRestsFollowTheSplitters)
{
    // Expected texts for one 4/4 measure. An empty measure is written as a dotted half and a
    // quarter rest, and a half note on the second beat is split into two tied quarters at the
    // middle of the measure.
    struct Case {
        unsigned long long start, length;
        const char *text;
    } cases[] = {
        {0, 0, "r2. r4"},   // no note: an empty measure
        {0, 2 * Q, "c2 r2"},
        {2 * Q, 2 * Q, "r2 c2"},
        {Q, 2 * Q, "r4 c4~ c4 r4"},
        {0, Q + E8, "c4. r2 r8"},
        {0, W, "c1"},
    };
    for (const Case &c : cases) {
        Editor ed;
        if (c.length > 0) ed.note(67, c.start, c.start + c.length);
        ed.e.setLastTime(W);
        EXPECT_EQ(convertAsTheyStand(ed), c.text) << c.start << "+" << c.length;
    }
}

TEST(MidiEditorConvert, TiesAcrossTheBarlineAndEveryVoiceCoversTheSameMeasures)
{
    Editor ed;
    // This note crosses the barline and comes out as two tied quarters. Each text must add up to
    // two measures, including that of voice 3, which has no notes at all.
    ed.note(67, W - Q, W + Q);
    ed.note(72, 0, Q);
    ed.note(76, E8, 3 * Q);   // starts while 72 sounds: a second voice
    ed.e.setLastTime(2 * W);
    const std::vector<std::string> voices = convertVoices(ed, 0);
    EXPECT_EQ(voices[0], "c4 r2 c4~ c4 r2.");
    EXPECT_EQ(voices[1], "r8 c8~ c4~ c2 r2. r4");   // no quarter rest left after it
    EXPECT_EQ(voices[3], "r2. r4 r2. r4");
}

TEST(MidiEditorConvert, TempoKeyAndVolumeSignsOnVoiceOneOnly)
{
    Editor ed;
    ed.e.addTempoChange(W, 90);
    ed.e.addKeySig(W, 2);
    ed.note(60, 0, Q, 0, 0, 64);
    ed.note(62, W, W + Q, 0, 0, 100);
    ed.note(64, W + Q, W + 2 * Q, 0, 0, 100);
    // It starts while the first voice is sounding and so moves to the second. The tempo, key and
    // volume changes in the same measure must not be repeated there.
    ed.note(52, W + E8, W + 3 * Q, 0, 0, 100);   // voice 2, lengthened to the measure's end
    ed.e.setLastTime(2 * W);
    const std::vector<std::string> voices = convertVoices(ed, 0);
    // With a density of 0 the jump from 64 to 100 gets a volume sign at the first loud chord, and
    // the following chord of equal velocity gets none.
    EXPECT_EQ(voices[0], "c4 r2. k2/0 c4T90V9 c4 r2");
    EXPECT_EQ(voices[1], "r2. r4 r8 c8~ c4~ c2");
}

TEST(MidiEditorConvert, DrumsSkipTheKeyAndTempoBeforeANote)
{
    Editor ed;
    ed.e.addTempoChange(W, 90);
    ed.e.addKeySig(W, 2);
    // The note starts a quarter after the tempo and key at W, so the measure opens with a rest
    // that could have taken the tempo sign.
    ed.note(38, W + Q, W + 2 * Q, 9, -1);
    ed.e.setLastTime(2 * W);
    ed.e.trySplitInstruments();
    // The key change comes with the first measure's closing check; the rests before the note
    // get no tempo sign, the chord does.
    EXPECT_EQ(convert(ed, 0), "r2. r4 k2/0 r4 c4T90 r2");
}

TEST(MidiEditorConvert, ANoteSnappedToTheEndOfTheMaterialIsStillWritten)
{
    Editor ed;
    ed.note(60, 0, Q);
    // The start moves up to W, later than the last time of W - 50000 set below, so a conversion
    // that stopped there would miss the note.
    ed.note(62, W - 100000, W - 50000);   // snaps onto the barline after the last note-off
    ed.e.setLastTime(W - 50000);
    ed.e.snapStartTimes();
    // Has to follow the snapping, because only then is it known how far the notes reach. The text
    // now has a second measure: a sixteenth, then rests for the other fifteen.
    ed.e.coverAllNotes();
    EXPECT_EQ(convert(ed, 0), "c4 r2. c16 r2. r8.");
}
