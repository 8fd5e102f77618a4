// Score-file records of voices, chords, rests and notes: round trips that give the same bytes,
// files of older versions, and damaged records that must fail with a read error.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivScoreConstants.h"
#include "score/KivTuplet.h"
#include "score/KivVoice.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"

namespace {

// The result is null when the index lies past the end of the list, so callers that dereference it
// need an element that exists.
KivChordOrRest *elementAt(KivVoice *voice, int index)
{
    return (KivChordOrRest *) g_list_nth_data(voice->m_chord_or_rests, (guint) index);
}

KivNote *noteAt(KivChordOrRest *element, int index)
{
    return (KivNote *) g_list_nth_data(element->m_notes, (guint) index);
}

// The stream is read from its start whatever its position, and it stays open for the caller to
// close.
std::string contentsOf(FILE *f)
{
    std::string text;
    rewind(f);
    // The variable is an int so that EOF stays distinct from a byte of value 0xff.
    int c;
    while ((c = getc(f)) != EOF) text.push_back((char) c);
    return text;
}

FILE *fileWith(const std::string &text)
{
    // The text is written by size, so a zero byte inside it is kept. The rewind is required
    // between writing and reading on one stream. The caller closes the file, which also removes
    // it.
    FILE *f = tmpfile();
    fwrite(text.data(), 1, text.size(), f);
    rewind(f);
    return f;
}

// One marker space over every voice written, as in a score file.
std::string writeVoices(const std::vector<KivVoice *> &voices)
{
    // The marker table is prepared once, before the first voice. Preparing it per voice would
    // restart the numbers, and a tie from one voice to another could not be told from one inside a
    // voice.
    KivResource::prepareAddrStruct();
    FILE *f = tmpfile();
    for (size_t i = 0; i < voices.size(); i++) {
        // The first voice gets no heading, so two voices give one separator, "VOICE 1", which
        // readVoices expects at the same place.
        if (i > 0) fprintf(f, "VOICE %d\n", (int) i);
        voices[i]->save(f);
    }
    std::string text = contentsOf(f);
    fclose(f);
    return text;
}

std::string writeVoice(KivVoice *voice) { return writeVoices({voice}); }

// Reads voice records written by writeVoices (separated by "VOICE n").
bool readVoices(const std::string &text, const std::vector<KivVoice *> &voices, int version = 24)
{
    // The version is set on the window because the reader's treatment of lengths, status and ties
    // depends on it. It stays set after the call.
    for (KivVoice *v : voices) v->getMainWindow()->m_file_version = version;
    // Tokenizer, marker table and error message are shared by all reads, so they are reset first.
    // Otherwise a word left over from the last read, a marker number already used or an old
    // message could leak into this one.
    KivResource::startTokenizer();
    KivResource::prepareAddrStruct();
    KivResource::m_error_message = nullptr;
    FILE *f = fileWith(text);
    bool ok = true;
    for (size_t i = 0; i < voices.size() && ok; i++) {
        if (i > 0) {
            char word[KivResource::WORD_BUFFER_SIZE];
            int nr = -1;
            // The separator has to carry the index of the voice that follows, so a missing or
            // misnumbered heading stops the reading.
            ok = KivResource::readKeyword(f, word, sizeof(word)) && strcmp(word, "VOICE") == 0 &&
                 KivResource::readInt(f, &nr) && nr == (int) i;
            if (!ok) break;
        }
        // Reading stops at the first voice that fails. Elements read up to that point stay in
        // their voices, so callers that go on using a voice empty it themselves.
        ok = voices[i]->restore(f);
    }
    fclose(f);
    return ok;
}

bool readVoice(const std::string &text, KivVoice *voice, int version = 24)
{
    return readVoices(text, {voice}, version);
}

// A system's dump with each note's status cut to its accidental: the other bits of a note's
// word are copies of its chord's status at construction and carry nothing of their own.
std::string normalisedDump(KivSystem *system)
{
    std::string text = ScoreDump::dumpSystem(system);
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a newline still counts, and it gets one in the result, so both dumps
        // end alike.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        size_t at = line.find("NOTE line=");
        size_t st = line.find(" status=0x");
        if (at != std::string::npos && st != std::string::npos) {
            // The text from this blank on is kept, so a note line needs another field behind its
            // status; without one the substr below would throw.
            size_t valueEnd = line.find(' ', st + 1);
            // The 10 skips " status=0x", so parsing starts at the first hexadecimal digit and
            // stops at the blank behind the value.
            unsigned long status = strtoul(line.c_str() + st + 10, nullptr, 16);
            char buffer[32];
            snprintf(buffer, sizeof(buffer), " accidental=%lu", status & ACCIDENTAL_MASK);
            line = line.substr(0, st) + buffer + line.substr(valueEnd);
        }
        out += line + "\n";
        pos = end + 1;
    }
    return out;
}

// A missing message gives an empty string, so a comparison reports a plain mismatch instead of
// dereferencing null.
std::string errorText() { return KivResource::m_error_message ? KivResource::m_error_message : ""; }

// What the layout rebuilds after reading: tuplets from the tuplet words, and beams over the
// element ranges given (first index, count, stems up).
struct BeamSpec {
    int first;
    int count;
    bool up;
};

void buildGroups(KivVoice *voice, const std::vector<BeamSpec> &beams)
{
    for (const BeamSpec &spec : beams) {
        GList *chords = nullptr;
        // The range has to lie inside the voice, since elementAt would otherwise put a null into
        // the beam's list. Indexes count grace notes and rests too.
        for (int i = 0; i < spec.count; i++) chords = g_list_append(chords, elementAt(voice, spec.first + i));
        KivBeam *beam = new KivBeam(chords);
        beam->m_up = spec.up;
        voice->appendBeam(beam);
    }
    GList *group = nullptr;
    int value = 0;
    for (GList *l = voice->m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = (KivChordOrRest *) l->data;
        // Elements outside a tuplet are skipped without closing the group; the last-in-tuplet mark
        // alone does that.
        if (e->getTupletValue() == 0) continue;
        value = e->getTupletValue();
        group = g_list_append(group, e);
        if (e->isLastInTuplet()) {
            double top = 0.0, bottom = 0.0;
            // The tuplet takes over the collected list, so the pointer is cleared without freeing.
            // With the words 3, 3 and 0x1000003, as the reader test below shows them, the third
            // element closes a group of three.
            voice->m_tuplet_list = g_list_append(voice->m_tuplet_list, new KivTuplet(value, group, &top, &bottom));
            group = nullptr;
        }
    }
    // This frees the list cells of a group that did not reach its last element; after closed
    // tuplets it is null and nothing happens.
    g_list_free(group);
}

// Voice 0 of staff 0 with every element feature the records hold.
void fillRichVoice(ScoreBuilder &b)
{
    // The indexes used by the beams and the round-trip test follow from this order: 0 the triad, 1
    // and 2 the tied pair, 3 and 4 the grace notes, 5 the placed rest, 6 to 8 the tuplet, 9 the
    // chord with the long syllable, 10 the half and 11 the whole rest.
    b.voice(0, 0);
    b.chord({60, 64, 67}, NOTE_4, 0, STAT_UP | STAT_STACC | STAT_USER_STEM_DIR);
    b.last()->m_stem_height = 1.25;
    b.last()->setLyricsText(b.window(), 0, "Hal");
    b.last()->setLyricsText(b.window(), 2, "two words");
    b.chord({62}, NOTE_8, 1, STAT_TENUTO | STAT_FERMATA | STAT_TREMOLO3);
    b.last()->m_beam_y_offs = -0.3;
    b.last()->m_beam_slope_offs = -2;
    noteAt(b.last(), 0)->m_note_head = CROSS_NOTE1;
    b.chord({62}, NOTE_16);
    b.tieToPrevious();
    // The offset of a tie is kept on the note where it starts, so it is reached backwards from the
    // note just added.
    noteAt(b.last(), 0)->m_tied_backward->m_tie_offset = 0.75;
    b.grace(66, GRACE_8);
    // The whole status word is replaced, which is harmless to the comparison because
    // normalisedDump keeps just the accidental of a note.
    noteAt(b.last(), 0)->m_status = STAT_SHARP;
    b.grace(61, STROKEN_GRACE);
    b.rest(NOTE_8, 2, STAT_FERMATA | STAT_HIDDEN);
    b.last()->setRestLine(6);
    b.beginTuplet(3);
    b.chord({61, 63}, NOTE_8).chord({70}, NOTE_8).rest(NOTE_8);
    b.endTuplet();
    b.chordOnLines({{2, STAT_DFLAT}, {4, STAT_NATURAL}, {9, STAT_DSHARP}}, NOTE_4, 0,
                   STAT_ARPEGGIO | STAT_TRILL | STAT_TURN | STAT_REVTURN | STAT_BREAK_BEAM);
    b.last()->setLyricsText(b.window(), 4, "long-syllable-of-many-letters");
    b.chord({72}, NOTE_2, 0, STAT_PED_ON | STAT_PED_OFF | STAT_BOW_UP | STAT_BOW_DOWN | STAT_SFORZATO |
                                 STAT_SFORZANDO | STAT_PRALL | STAT_MORDENT | STAT_OPEN | STAT_STACCATISSIMO |
                                 STAT_FORCE_BEAM | STAT_TREMOLO4);
    b.rest(WHOLE_NOTE);
    // The groups come last because they need every element in place and the tuplet words finished
    // by endTuplet.
    buildGroups(b.currentVoice(), {{1, 2, true}, {6, 2, false}});
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(ElementRecords, RichVoiceRoundTripGivesSameBytesAndSameScore)
{
    ScoreBuilder original(1);
    fillRichVoice(original);
    original.layout();
    const std::string first = writeVoice(original.currentVoice());

    ScoreBuilder copy(1);
    KivVoice *voice = copy.voice(0, 0).currentVoice();
    ASSERT_TRUE(readVoice(first, voice)) << errorText();
    // The reader does not keep beams, so the same two ranges are built again. Without them the
    // second writing would lack the BEAMS section and the markers it refers to.
    buildGroups(voice, {{1, 2, true}, {6, 2, false}});
    copy.layout();
    // Equal bytes alone would miss a field that is neither written nor read, so the dumps are
    // compared as well.
    EXPECT_EQ(first, writeVoice(voice));
    EXPECT_EQ(normalisedDump(original.system()), normalisedDump(copy.system()));

    // A few fields the dump does not show.
    EXPECT_DOUBLE_EQ(1.25, elementAt(voice, 0)->m_stem_height);
    EXPECT_DOUBLE_EQ(-0.3, elementAt(voice, 1)->m_beam_y_offs);
    EXPECT_EQ(-2, elementAt(voice, 1)->m_beam_slope_offs);
    EXPECT_STREQ("two words", elementAt(voice, 0)->getLyrics(2));
    // The unused lyrics line between the two filled ones has to come back as null, not as an empty
    // string.
    EXPECT_EQ(nullptr, elementAt(voice, 0)->getLyrics(1));
    EXPECT_STREQ("long-syllable-of-many-letters", elementAt(voice, 9)->getLyrics(4));
    EXPECT_DOUBLE_EQ(-0.66, elementAt(voice, 5)->m_ypos);
}

TEST(ElementRecords, WrittenFormOfTheRecords)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(NOTE_2).chordOnLines({{-2, 0}}, NOTE_4, 0, STAT_UP);
    b.chordOnLines({{3, 0}, {5, STAT_SHARP}}, NOTE_4);
    b.last()->setLyricsText(b.window(), 0, "la");
    b.last()->setLyricsText(b.window(), 2, "lu");
    b.chordOnLines({{5, STAT_SHARP}}, NOTE_4);
    b.tieToPrevious();
    buildGroups(b.currentVoice(), {{1, 2, true}});
    EXPECT_EQ("(r 256, 0 )(<1>nu 128, 1  { _-2  } )(<2>nu 128, 1  { _3  , |3| #5  } [ la  ,  ,  lu  ] )"
              "(nd 128, 0  { |4| #5  } )\n"
              "BEAMS\n(u 1  , 2 )\nTIES\n( 3, 4, 0.000000 )\n",
              writeVoice(b.currentVoice()));
}

TEST(ElementRecords, WriterLeavesOutWhatTheReaderRefuses)
{
    // A chord that kept the rest-line bit (a rest turned back into a chord) and a tremolo value
    // beyond the four stroke counts.
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{3, 0}}, NOTE_4, 0, STAT_USER_STEM_DIR);
    // The bits are set directly, since the point is a status that has to be cleaned when it is
    // written.
    b.last()->m_status |= STAT_USER_PLACED_REST | 0x30000000u;
    const std::string text = writeVoice(b.currentVoice());
    // Of the three settings just the user stem direction is left, written in hexadecimal as
    // 400000. The reading below confirms that the result is accepted.
    EXPECT_EQ("(nd 128, 400000  { _3  } )\n", text);
    ScoreBuilder c(1);
    EXPECT_TRUE(readVoice(text, c.voice(0, 0).currentVoice())) << errorText();
}

TEST(ElementRecords, TiesAcrossTwoVoicesShareOneMarkerSpace)
{
    // Voice records of two systems in a row: the tie reaches from the first into the second.
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{4, 0}}, NOTE_2);
    KivVoice *firstVoice = b.currentVoice();
    // A new system gives a second voice 0 of staff 0, so the voice has to be fetched again after
    // this.
    b.addSystem();
    b.voice(0, 0).chordOnLines({{4, 0}}, NOTE_2);
    KivVoice *secondVoice = b.currentVoice();
    KivNote *before = noteAt(elementAt(firstVoice, 0), 0);
    before->setTieSimple(noteAt(elementAt(secondVoice, 0), 0));
    before->m_tie_offset = -0.5;
    const std::string text = writeVoices({firstVoice, secondVoice});

    ScoreBuilder c(1);
    KivVoice *v0 = c.voice(0, 0).currentVoice();
    c.addSystem();
    KivVoice *v1 = c.voice(0, 0).currentVoice();
    // The tie can be resolved across the records because readVoices prepares the marker table once
    // for both voices.
    ASSERT_TRUE(readVoices(text, {v0, v1})) << errorText();
    KivNote *a = noteAt(elementAt(v0, 0), 0);
    KivNote *z = noteAt(elementAt(v1, 0), 0);
    // Both ends are checked, since the record names the pair once and the reader has to set both
    // links.
    EXPECT_EQ(z, a->m_tied_forward);
    EXPECT_EQ(a, z->m_tied_backward);
    EXPECT_DOUBLE_EQ(-0.5, a->m_tie_offset);
    // Writing the voices again also shows that the marker numbers do not depend on how the score
    // was made.
    EXPECT_EQ(text, writeVoices({v0, v1}));
}

// The sounding pitches of a chord's notes, in the chord's order.
std::vector<int> pitchesOf(KivChordOrRest *chord)
{
    // The order is kept because the tests below compare position by position, where swapped
    // pitches count as an error.
    std::vector<int> pitches;
    for (GList *n = chord->m_notes; n != nullptr; n = n->next) pitches.push_back(((KivNote *) n->data)->getCurrentPitch());
    return pitches;
}

TEST(ElementRecords, TiedNotesOfOneLineAreToldApartByTheirTies)
{
    // D5 and D sharp 5 on one line, tied on inside the measure with neither accidental shown,
    // and from there into the next system.
    ScoreBuilder b(1);
    b.voice(0, 0).chordOnLines({{6, STAT_NATURAL}, {6, STAT_SHARP}}, NOTE_4).chordOnLines({{6, 0}, {6, 0}}, NOTE_2);
    b.tieToPrevious().rest(NOTE_4);
    KivVoice *firstVoice = b.currentVoice();
    KivChordOrRest *held = elementAt(firstVoice, 1);
    b.addSystem();
    b.voice(0, 0).chordOnLines({{6, 0}, {6, 0}}, WHOLE_NOTE);
    KivVoice *secondVoice = b.currentVoice();
    // The notes are tied in matching order, the first to the first and the second to the second;
    // crossing them would swap the pitches in the next system.
    for (int i = 0; i < 2; i++) noteAt(held, i)->setTieSimple(noteAt(elementAt(secondVoice, 0), i));
    // The pitches are compared after a layout on both sides, in the original and in the copy, so
    // that neither is judged half prepared.
    b.layout();
    const std::vector<int> sounding = pitchesOf(elementAt(firstVoice, 0));
    // If the two notes sounded alike, a reader that mixed up the ties would go unnoticed, so the
    // setup is checked first.
    ASSERT_NE(sounding[0], sounding[1]);
    ASSERT_EQ(sounding, pitchesOf(held));
    ASSERT_EQ(sounding, pitchesOf(elementAt(secondVoice, 0)));
    const std::string text = writeVoices({firstVoice, secondVoice});

    ScoreBuilder c(1);
    KivVoice *v0 = c.voice(0, 0).currentVoice();
    c.addSystem();
    KivVoice *v1 = c.voice(0, 0).currentVoice();
    ASSERT_TRUE(readVoices(text, {v0, v1})) << errorText() << "\n" << text;
    c.layout();
    EXPECT_EQ(text, writeVoices({v0, v1}));
    for (KivChordOrRest *chord : {elementAt(v0, 1), elementAt(v1, 0)}) {
        EXPECT_EQ(sounding, pitchesOf(chord)) << text;
        // Equal pitches could still hide two notes tied from the same partner, so the partners
        // have to differ too.
        EXPECT_NE(noteAt(chord, 0)->m_tied_backward, noteAt(chord, 1)->m_tied_backward);
    }

    // Written by hand: each note tied from its own partner reads; so does one note of the two
    // without a tie. The damaged forms are among the read errors below.
    c.voice(0, 0);
    // The voice is emptied because reading adds to what it holds, and the indexes below start at
    // 0.
    v0->deleteAllElements();
    ASSERT_TRUE(readVoice("(nd 128, 0  { |1| =6  , |2| #6  } )(nd 128, 0  { |3| _6  , _6  } )\nTIES\n( 2, 3, 0.0 )\n",
                          v0))
        << errorText();
    EXPECT_EQ(noteAt(elementAt(v0, 0), 1), noteAt(elementAt(v0, 1), 0)->m_tied_backward);
}

TEST(ElementRecords, LyricsWithBlanksControlsAndLongWordsSurvive)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4);
    b.last()->setLyricsText(b.window(), 0, "eleven-char");
    b.last()->setLyricsText(b.window(), 1, "a\tb\nc");
    // This syllable is far longer than an ordinary word and has to come back uncut.
    std::string longWord(3000, 'x');
    b.last()->setLyricsText(b.window(), 3, longWord.c_str());
    const std::string text = writeVoice(b.currentVoice());
    // Blanks separate the words of a record, so the tab and the newline are written as underscores
    // to keep the syllable in one piece.
    EXPECT_NE(std::string::npos, text.find(" a_b_c "));

    ScoreBuilder c(1);
    KivVoice *voice = c.voice(0, 0).currentVoice();
    ASSERT_TRUE(readVoice(text, voice)) << errorText();
    EXPECT_STREQ("eleven-char", elementAt(voice, 0)->getLyrics(0));
    EXPECT_STREQ("a b c", elementAt(voice, 0)->getLyrics(1));   // control characters come back as blanks
    EXPECT_EQ(longWord, elementAt(voice, 0)->getLyrics(3));
    // The text read back has blanks where tab and newline stood, yet blanks are also written as
    // underscores, so the second writing equals the first.
    EXPECT_EQ(text, writeVoice(voice));
}

TEST(ElementRecords, SeparatorSyllablesAreRefusedAtEntry)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4);
    // In a record such as "[ la  ,  ,  lu  ]" a comma or bracket standing alone ends a syllable or
    // the list, so such a text could not be read back as lyrics.
    for (const char *bad : {",", "]", ".", ""}) {
        b.last()->setLyricsText(b.window(), 0, bad);
        EXPECT_EQ(nullptr, b.last()->getLyrics(0)) << bad;
    }
    // A comma inside a word is kept, since the separator has to be a word of its own.
    b.last()->setLyricsText(b.window(), 0, "a,");
    EXPECT_STREQ("a,", b.last()->getLyrics(0));
}

// ---------------------------------------------------------------------------------------------
// Reading fixtures, old versions and the model rules of the reader

TEST(ElementRecords, FixturesOfOldVersionsAndReaderRules)
{
    ScoreBuilder b(1);
    // One voice serves all the fixtures, and it is emptied after each so that the next one's
    // indexes start at 0 again.
    KivVoice *voice = b.voice(0, 0).currentVoice();

    // Version 3: no status, units of 360360 ticks; a dotted half rest.
    ASSERT_TRUE(readVoice("(r 64  D 1 )\n", voice, 3)) << errorText();
    // The record has "D 1" and no status, so it yields one dot and a status of 0.
    EXPECT_EQ(NOTE_2, elementAt(voice, 0)->m_length);
    EXPECT_EQ(1, elementAt(voice, 0)->m_dot_count);
    EXPECT_EQ(0u, elementAt(voice, 0)->m_status);
    voice->deleteAllElements();

    // The same length number is a half note in version 9 and an eighth from version 10.
    ASSERT_TRUE(readVoice("(nd 64, 0  { _3  } )\n", voice, 9)) << errorText();
    // In the current form a half is written as 256, so a number from version 9 counts for four
    // times as much as the same number today.
    EXPECT_EQ(NOTE_2, elementAt(voice, 0)->m_length);
    voice->deleteAllElements();
    ASSERT_TRUE(readVoice("(nd 64, 0  { _3  } )\n", voice, 10)) << errorText();
    EXPECT_EQ(NOTE_8, elementAt(voice, 0)->m_length);
    voice->deleteAllElements();

    // Version 8 ties have no offset; the same entry in version 9 lacks its comma.
    const std::string tied = "(nd 128, 0  { |1| _3  } )(nd 128, 0  { |2| _3  } )\nTIES\n( 1, 2 )\n";
    ASSERT_TRUE(readVoice(tied, voice, 8)) << errorText();
    EXPECT_EQ(noteAt(elementAt(voice, 1), 0), noteAt(elementAt(voice, 0), 0)->m_tied_forward);
    EXPECT_DOUBLE_EQ(0.0, noteAt(elementAt(voice, 0), 0)->m_tie_offset);
    voice->deleteAllElements();
    // The error comes in the TIES section, when both chords have already been read, so the voice
    // has to be emptied after the failure too.
    EXPECT_FALSE(readVoice(tied, voice, 9));
    EXPECT_EQ(", expected", errorText());
    voice->deleteAllElements();

    // A grace note keeps its first note's accidental; further notes keep theirs.
    ASSERT_TRUE(readVoice("(nu 2, 0  { #3  , b5  } )\n", voice)) << errorText();
    KivChordOrRest *grace = elementAt(voice, 0);
    EXPECT_TRUE(grace->isGrace());
    EXPECT_EQ(STAT_SHARP, noteAt(grace, 0)->getAccidental());
    EXPECT_EQ(STAT_FLAT, noteAt(grace, 1)->getAccidental());
    voice->deleteAllElements();

    // A chord's rest-line bit from an old file is dropped, and no rest line is read for it.
    ASSERT_TRUE(readVoice("(nd 128, 1000000  { _3  } )(r 128, 1000000 5 )\n", voice)) << errorText();
    EXPECT_EQ(0u, elementAt(voice, 0)->m_status & STAT_USER_PLACED_REST);
    EXPECT_EQ(5, elementAt(voice, 1)->m_line);
    EXPECT_DOUBLE_EQ(-0.55, elementAt(voice, 1)->m_ypos);
    voice->deleteAllElements();

    // Tuplet words; beams are checked and dropped; element records may follow TUPLETS.
    ASSERT_TRUE(readVoice("(<5>nd 64, 0  { _3  } )(<6>nd 64, 0  { _3  } )(<7>nd 64, 0  { _3  } )\n"
                          "TUPLETS\n( 3 ;5  , 6  , 7 )\n(r 128, 0 )\nBEAMS\n(x 5  , 99 )\n",
                          voice))
        << errorText();
    EXPECT_EQ(3u, elementAt(voice, 0)->m_tuplet_val);
    EXPECT_EQ(3u, elementAt(voice, 1)->m_tuplet_val);
    // The last element named in the TUPLETS entry carries the additional bit 0x1000000 that marks
    // the end of the tuplet.
    EXPECT_EQ(0x1000003u, elementAt(voice, 2)->m_tuplet_val);
    // Three chords and the rest behind TUPLETS make four. The BEAMS entry names marker 99, which
    // no element has, and is still accepted because its markers are not looked up.
    EXPECT_EQ(4, voice->getElementCount());
    voice->deleteAllElements();

    // Two notes on one line with different accidentals are two pitches.
    ASSERT_TRUE(readVoice("(nd 128, 0  { =2  , p2  } )\n", voice)) << errorText();
    EXPECT_EQ(2, (int) g_list_length(elementAt(voice, 0)->m_notes));
    EXPECT_EQ(STAT_DFLAT, noteAt(elementAt(voice, 0), 1)->getAccidental());
    voice->deleteAllElements();

    // Stem and beam settings in any order; a chord of voice 1 drops its lyrics.
    KivVoice *second = b.voice(0, 1).currentVoice();
    ASSERT_TRUE(readVoice("(nd 128, 0  { _3  }  BEAM_Y_OFFS: 0.500000  STEM_HEIGHT: 1.000000 [ la  ] )\n", second))
        << errorText();
    EXPECT_DOUBLE_EQ(1.0, elementAt(second, 0)->m_stem_height);
    EXPECT_DOUBLE_EQ(0.5, elementAt(second, 0)->m_beam_y_offs);
    // The lyrics still have to be parsed, since the closing parenthesis of the record follows
    // them.
    EXPECT_EQ(nullptr, elementAt(second, 0)->getLyrics(0));
    second->deleteAllElements();

    // The voice record ends before the next record's keyword, which stays to be read.
    ASSERT_TRUE(readVoice("(r 512, 0 )\nSTAFF 1\n", voice)) << errorText();
    char word[KivResource::WORD_BUFFER_SIZE];
    // The file is already closed, so a null stream is passed: the word has to come from what the
    // tokenizer kept. This works until the next readVoice restarts the tokenizer.
    EXPECT_TRUE(KivResource::readKeyword(nullptr, word, sizeof(word)));
    EXPECT_STREQ("STAFF", word);
    voice->deleteAllElements();
}

// ---------------------------------------------------------------------------------------------
// Damaged records

struct DamagedCase {
    const char *text;
    int version;
    // The message is compared in full, including leading blanks and numbers such as (1) and (2),
    // which tell apart the places where the same thing is expected.
    const char *message;
};

TEST(ElementRecords, DamagedRecordsGiveReadErrors)
{
    // The truncated records grow by about one token per case, so each stops where the next part is
    // due: "(nd" lacks the length, "(nd 128" the comma, "(nd 128," the status. The later groups
    // are complete enough to reach the faulty value or section, so that its own check answers and
    // not an earlier one.
    static const DamagedCase cases[] = {
        // Truncated records.
        {"(", 24, "Note or address expected"},
        {"(<3", 24, "> expected"},
        {"(<3>", 24, "Note expected"},
        {"(nd", 24, "Note length expected"},
        {"(nd 128", 24, ", expected(0)"},
        {"(nd 128,", 24, "status expected"},
        {"(nd 128, 0", 24, "{ or D expected"},
        {"(nd 128, 0  D", 24, "dotcount expected"},
        {"(nd 128, 0  D 1", 24, "{ expected"},
        {"(nd 128, 0  {", 24, " | _, b , #, p, c, or = expected(1)"},
        {"(nd 128, 0  { _3", 24, " [ or } or , expected"},
        {"(nd 128, 0  { _3  ,", 24, " | _, b , #, p, c, or = expected(2)"},
        {"(nd 128, 0  { _3  , _4", 24, " }, [ or ,  expected"},
        {"(nd 128, 0  { _3  }", 24, " ) or STEM_HEIGHT or BEAM_Y_OFFS or BEAM_SLOPE_OFFS expected"},
        {"(nd 128, 0  { _3  } [ la", 24, ",  or ]  expected"},
        {"(nd 128, 0  { _3  } [ la  ,", 24, "lyrics expected"},
        {"(nd 128, 0  { _3  } [ la  ]", 24, " )  expected"},
        {"(r 128, 1000000", 24, "rest line expected(1)"},
        // Wrong keywords and characters.
        {"(x 128, 0 )", 24, "n or r expected"},
        {"(rx 128, 0 )", 24, "rh expected"},
        {"(nd 128, 0  ) ", 24, "{ expected"},
        {"(nd 128, 0  { x3  } )", 24, "_, b , #, p, c, or = expected"},
        {"(nd 128, 0  { _3  , x4  } )", 24, "_, b , #, p, c or = expected"},
        {"(nd 128, 0  { _3  ; _4  } )", 24, " ,  expected"},
        {"(nd 128, 0  { |1 _3  } )", 24, " | expected"},
        {"(nd 128, 0  { | _3  } )", 24, "addr expected"},
        {"(nd 128, 0  { _3  [ hat : 1 ] } )", 24, "head expected"},
        {"(nd 128, 0  { _3  [ head 1 ] } )", 24, ": expected"},
        {"(nd 128, 0  { _3  [ head : 1 } )", 24, "] expected"},
        {"(nd 128, 0  { _3  } STEM_HEIGHT 1.0 )", 24, " : expected"},
        {"(nd 128, 0  { _3  } BEAM_Y_OFFS: x )", 24, "beam y offset value expected"},
        {"(nd 128, 0  { _3  } WHATEVER )", 24, " )  expected"},
        {"(nd 128, 0  { _3  } )\nMEASURE", 24, "( BEAMS, TIES, VOICE, STAFF SYSTEM or PAGE expected"},
        // Numbers out of range.
        {"(r 100, 0 )", 24, "Note length expected"},
        {"(r 4, 0 )", 24, "Note length expected"},
        {"(r 512, 0 )", 9, "Note length expected"},
        {"(nd 3, 0  { _3  } )", 24, "Note length expected"},
        {"(nd 100000, 0  { _3  } )", 24, "Note length expected"},
        {"(nd -128, 0  { _3  } )", 24, "Note length expected"},
        {"(nd 128, 0  D 3  { _3  } )", 24, "dotcount expected"},
        {"(nd 128, 0  D -1  { _3  } )", 24, "dotcount expected"},
        {"(nd 128, 28000000  { _3  } )", 24, "tremolo value expected"},
        {"(nd 128, 38000000  { _3  } )", 24, "tremolo value expected"},
        {"(nd 128, 0  { _31  } )", 24, "line expected(2)"},
        {"(nd 128, 0  { _3  , _-31  } )", 24, "line expected(3)"},
        {"(nd 128, 0  { _3  [  head :  15  ] } )", 24, "head value expected(2)"},
        {"(nd 128, 0  { _3  , _4  [  head :  0  ] } )", 24, "head value expected(1)"},
        {"(nd 128, 0  { _3  } BEAM_SLOPE_OFFS: 9 )", 24, "beam slope offset value expected"},
        {"(nd 128, 0  { _3  } [ a  , b  , c  , d  , e  , f  ] )", 24, "more than five lyrics lines"},
        {"(nd 128, 0  { _3  , _3  } )", 24, "the same note twice"},
        // Two notes of one line with one accidental need ties to tell them apart.
        {"(nd 128, 0  { |1| _3  , |2| _3  } )\n", 24, "the same note twice"},
        {"(nd 128, 0  { _3  , |1| _3  } )\n", 24, "the same note twice"},
        {"(nd 128, 0  { |1| _3  } )(nd 128, 0  { |2| _3  , |3| _3  , |4| _3  } )\nTIES\n( 1, 2, 0.0 )\n", 24,
         "the same note twice"},
        {"(nd 99999999999, 0  { _3  } )", 24, "Note length expected"},
        // Marker numbers.
        {"(<1>nd 128, 0  { _3  } )(<1>nd 128, 0  { _3  } )", 24, "marker number twice"},
        {"(nd 128, 0  { |1| _3  , |1| _5  } )", 24, "marker number twice"},
        {"(<1>nd 64, 0  { _3  } )\nTUPLETS\n( 3 ;1  , 2 )\n", 24, "unknown element marker in TUPLETS"},
        {"(nd 64, 0  { |1| _3  } )\nTUPLETS\n( 3 ;1 )\n", 24, "unknown element marker in TUPLETS"},
        {"(nd 128, 0  { |1| _3  } )\nTIES\n( 1, 7, 0.0 )\n", 24, "unknown note marker in TIES"},
        {"(<1>nd 128, 0  { |2| _3  } )\nTIES\n( 1, 2, 0.0 )\n", 24, "unknown note marker in TIES"},
        // Sections.
        {"(<1>nd 64, 0  { _3  } )\nTUPLETS\n( 14 ;1 )\n", 24, "tuplet val expected"},
        {"(<1>nd 64, 0  { _3  } )\nTUPLETS\n( 3 1 )\n", 24, "; expected"},
        {"(<1>nd 64, 0  { _3  } )\nTUPLETS\n( 3 ;1  ; 2 )\n", 24, ", or ) expected"},
        {"(<1>nd 64, 0  { _3  } )\nTUPLETS\nFOO\n", 24, "( TIES VOICE STAFF SYSTEM or PAGE expected(4)"},
        {"(r 128, 0 )\nBEAMS\n(u )\n", 24, "marker expected(1)"},
        {"(r 128, 0 )\nBEAMS\n(u 1 , )\n", 24, "marker expected(2)"},
        {"(r 128, 0 )\nBEAMS\n(u 1 )\nFOO", 24, "( TIES VOICE STAFF SYSTEM or PAGE expected(3)"},
        {"(r 128, 0 )\nBEAMS\nTIES\nBEAMS\n", 24, "BEAMS twice"},
        {"(r 128, 0 )\nBEAMS\n(u 1 )\nBEAMS\n", 24, "( TIES VOICE STAFF SYSTEM or PAGE expected(3)"},
        {"(r 128, 0 )\nBEAMS\nNOTES", 24, "( TIES VOICE STAFF SYSTEM or PAGE expected(1)"},
        {"(r 128, 0 )\nBEAMS\nTUPLETS\n(r 128, 0 )", 24, "Notes after BEAMS"},
        {"(r 128, 0 )\nTIES\nTUPLETS\nTIES\n", 24, "TIES twice"},
        {"(r 128, 0 )\nTUPLETS\nTIES\nTUPLETS\n", 24, "TUPLETS twice"},
        {"(r 128, 0 )\nTIES\nBEAMS\n", 24, "BEAMS after TIES"},
        {"(r 128, 0 )\nTIES\nTUPLETS\n(r 128, 0 )", 24, "Notes after TIES"},
        {"(<1>nd 64, 0  { _3  } )\nTUPLETS\n( 3 ;1 )\nFOO", 24,
         "( FREE_PLACEABLES TIES VOICE STAFF SYSTEM or PAGE expected"},
        {"(r 128, 0 )\nTIES\n( 1 2 )", 24, ", expected"},
        {"(r 128, 0 )\nTIES\n( 1, 2, x )", 24, "tie offset expected"},
        {"(r 128, 0 )\nTIES\n( 1, 2, 0.5 ", 24, ") expected"},
        {"(r 128, 0 )\nTIES\n(", 24, "address expected"},
        {"(<1>r 128, 0 )\nFREE_PLACEABLES ( < 1 0.0 0.0 > FREE_CHORD 4 none, 0, 20 ) \n", 24, "Chord code not found"},
        {"(r 128, 0 )\nFREE_PLACEABLES ( < 1 0.0 0.0 > FREE_SIGN 1 ) \n", 24,
         "unknown element marker in FREE_PLACEABLES"},
        // Bad ties.
        {"(nd 128, 0  { |1| _3  } )\nTIES\n( 1, 1, 0.0 )\n", 24, "tie to a note not later"},
        {"(nd 128, 0  { |1| _3  } )(nd 128, 0  { |2| _3  } )\nTIES\n( 2, 1, 0.0 )\n", 24, "tie to a note not later"},
        {"(nd 128, 0  { |1| _3  , |2| #3  } )\nTIES\n( 1, 2, 0.0 )\n", 24, "tie to a note not later"},
        {"(nd 128, 0  { |1| _3  } )(nd 128, 0  { |2| _3  } )(nd 128, 0  { |3| _3  } )\n"
         "TIES\n( 1, 2, 0.0 )\n( 1, 3, 0.0 )\n",
         24, "note tied twice"},
        {"(nd 128, 0  { |1| _3  } )(nd 128, 0  { |2| _3  } )(nd 128, 0  { |3| _3  } )\n"
         "TIES\n( 1, 3, 0.0 )\n( 2, 3, 0.0 )\n",
         24, "note tied twice"},
        {"(nd 128, 0  { |1| _3  } )(nd 128, 0  { |2| _4  } )\nTIES\n( 1, 2, 0.0 )\n", 24,
         "tied notes on different lines"},
    };
    ScoreBuilder b(1);
    KivVoice *voice = b.voice(0, 0).currentVoice();
    for (const DamagedCase &c : cases) {
        EXPECT_FALSE(readVoice(c.text, voice, c.version)) << c.text;
        // Checking the text as well as the failure makes sure the record was refused for the
        // intended reason.
        EXPECT_EQ(std::string(c.message), errorText()) << c.text;
        // A failed read leaves behind what came before the error; the record ending in MEASURE,
        // for example, leaves a complete chord. Emptying the voice keeps the cases independent.
        voice->deleteAllElements();
    }
}

TEST(ElementRecords, EveryTruncationOfAGoodVoiceFailsOrReadsCleanly)
{
    ScoreBuilder original(1);
    fillRichVoice(original);
    const std::string text = writeVoice(original.currentVoice());
    ScoreBuilder b(1);
    KivVoice *voice = b.voice(0, 0).currentVoice();
    // The length runs from 0, an empty file, to one byte less than the full text.
    for (size_t n = 0; n < text.size(); n++) {
        std::string cut = text.substr(0, n);
        // Some cuts end right behind a complete record and read without error, so success is
        // allowed; what is required is that a failure leaves a message.
        if (!readVoice(cut, voice)) {
            EXPECT_FALSE(errorText().empty()) << n;
        }
        voice->deleteAllElements();
        // A changed byte must not crash either.
        std::string changed = text;
        // The exclusive-or is done with a value other than zero, so the byte is sure to change:
        // "(" is 0x28 and becomes 0x72, an "r". The cast is needed because the operation yields an
        // int.
        changed[n] = (char) (changed[n] ^ 0x5a);
        if (!readVoice(changed, voice)) {
            EXPECT_FALSE(errorText().empty()) << n;
        }
        // The changed text may have been read in whole or in part, so the voice is emptied before
        // the next length is tried.
        voice->deleteAllElements();
    }
}
