// The FREE_PLACEABLES section of voice records: the format's example byte for byte, every
// kind read back as written, the fields of older versions, slurs and lines whose points hang
// in two voices or staves, and records the reader refuses cleanly.

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <random>
#include <cstring>
#include <vector>
#include <string>

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivAcceleration.h"
#include "placeables/KivChordName.h"
#include "placeables/KivChordPainter.h"
#include "placeables/KivCrescendo.h"
#include "placeables/KivFreeChord.h"
#include "placeables/KivFreeSpacer.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivOctavation.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "support/LayoutDriver.h"
#include "support/MusicFont.h"
#include "support/SavedScore.h"
#include "support/ScoreBuilder.h"
#include "support/VoiceElements.h"

namespace {

// The reader reports its errors on standard output, so the captured text is kept beside the result
// for the tests to search.
struct LoadResult {
    bool ok = false;
    std::string output;
};

// Reads a score from a string through a temporary stream, since restoreScore takes a FILE. The
// name passed along is only a label; nothing with that name is opened.
LoadResult loadText(KivMainWindow *window, const std::string &text)
{
    FILE *in = tmpfile();
    fwrite(text.data(), 1, text.size(), in);
    // Besides going back to the start, this is required between writing and reading on one stream.
    rewind(in);
    LoadResult r;
    // Only one capture can run at a time, so it is closed again straight after the load.
    testing::internal::CaptureStdout();
    r.ok = window->restoreScore(in, "fixture.kiv");
    r.output = testing::internal::GetCapturedStdout();
    // Closing also deletes the temporary file.
    fclose(in);
    return r;
}

// The lines of a file that open a FREE_PLACEABLES section.
std::string sections(const std::string &text)
{
    std::string out;
    size_t pos = 0;
    while ((pos = text.find("FREE_PLACEABLES", pos)) != std::string::npos) {
        // A section fills one line. If the last line has no newline, the rest of the text is taken
        // and the next search ends the loop.
        size_t end = text.find('\n', pos);
        out += text.substr(pos, end - pos) + "\n";
        pos = end;
    }
    return out;
}

// Every placeable of a window, one line each: kind and values, anchor's voice index and x.
std::string placeablesOf(KivMainWindow *w)
{
    // Walks pages, systems, staffs, voices and elements down to the placeables. Two windows with
    // equal results carry the same placeables on the same elements, without comparing any
    // pointers.
    std::string out;
    char line[512];
    for (GList *pl = w->m_pages; pl; pl = pl->next)
        for (GList *sl = ((KivPage *) pl->data)->m_systems; sl; sl = sl->next)
            for (GList *st = ((KivSystem *) sl->data)->m_staffs; st; st = st->next)
                for (KivVoice *v : ((KivStaff *) st->data)->m_voices)
                    for (GList *el = v ? v->m_chord_or_rests : nullptr; el; el = el->next)
                        for (GList *p = ((KivChordOrRest *) el->data)->m_free_placeables; p; p = p->next) {
                            KivFreeReplaceable *f = (KivFreeReplaceable *) p->data;
                            // The two numbers after "at" are the staff number and the element's
                            // position in its voice. The voice itself is not written. Offsets are
                            // cut to four decimals.
                            snprintf(line, sizeof line, "type %d at %d,%d x %.4f y %.4f", f->getType(),
                                     ((KivStaff *) st->data)->m_staff_number, g_list_position(v->m_chord_or_rests, el),
                                     f->m_x, f->m_y);
                            out += line;
                            switch (f->getType()) {
                            case FREE_PLACEABLE_VOLUME_SIGN:
                                snprintf(line, sizeof line, " kind %d vol %d", ((KivVolumeSign *) f)->m_kind,
                                         ((KivVolumeSign *) f)->m_volume);
                                break;
                            case FREE_PLACEABLE_TEMPO_SIGN:
                                snprintf(line, sizeof line, " beat %u dot %d tempo %u", ((KivTempoSign *) f)->m_beat,
                                         ((KivTempoSign *) f)->m_dotted, ((KivTempoSign *) f)->m_tempo);
                                break;
                            case FREE_PLACEABLE_SLUR_POINT:
                                snprintf(line, sizeof line, " number %d", ((KivSlurPoint *) f)->m_number);
                                break;
                            case FREE_PLACEABLE_LINE_POINT: {
                                KivLine *l = ((KivLinePoint *) f)->m_line;
                                // A point that belongs to no line prints -1 instead of following a
                                // null pointer.
                                snprintf(line, sizeof line, " number %d line %d", ((KivLinePoint *) f)->m_number,
                                         l ? l->getLineType() : -1);
                                break;
                            }
                            case FREE_PLACEABLE_TEXT: {
                                KivFreeText *t = (KivFreeText *) f;
                                // The order matters to the expected strings in the tests below:
                                // text, family, size, volume flag and value, tempo flag and value,
                                // segno in hex, program, channel flag and value, anchor, slant,
                                // weight.
                                snprintf(line, sizeof line, " \"%s\" %s %.3f %d %d %d %d %x %d %d %d %d %d %d",
                                         t->getText(), t->m_font_family.c_str(), t->m_font_size, t->m_enable_volume,
                                         t->m_volume, t->m_enable_tempo, t->m_tempo, t->m_segno, t->m_program,
                                         t->m_enable_channel, t->m_channel, t->m_anchor, t->m_slant, t->m_weight);
                                break;
                            }
                            case FREE_PLACEABLE_SIGN: snprintf(line, sizeof line, " sign %d", ((KivFreeSign *) f)->m_kind); break;
                            case FREE_PLACEABLE_CHORD: {
                                KivFreeChord *c = (KivFreeChord *) f;
                                snprintf(line, sizeof line, " chord %s %s %d %x", c->getChordCode(), c->m_name_text,
                                         c->m_name_variant, c->m_chord_word);
                                break;
                            }
                            case FREE_PLACEABLE_CHORD_NAME: {
                                KivChordName *n = (KivChordName *) f;
                                // A part of the name may be null, which must not reach the format.
                                // The mark also keeps a missing part apart from an empty one.
                                auto part = [](const char *t) { return t != nullptr ? t : "(none)"; };
                                snprintf(line, sizeof line, " name %s|%s|%s %.3f", part(n->getRootText()),
                                         part(n->getUpText()), part(n->getDownText()), n->m_size);
                                break;
                            }
                            // Kinds without values of their own, such as the spacer, must empty
                            // the buffer. It still holds the "type" text, which would otherwise be
                            // appended a second time.
                            default: line[0] = '\0';
                            }
                            out += line;
                            out += "\n";
                        }
    // An element's list holds its placeables in reading order: compare as a set.
    std::vector<std::string> lines;
    // Splits at the newlines; every entry above ends in one, so nothing is left over.
    for (size_t pos = 0, end; (end = out.find('\n', pos)) != std::string::npos; pos = end + 1)
        lines.push_back(out.substr(pos, end - pos));
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string &l : lines) sorted += l + "\n";
    return sorted;
}

// The fixture only loads the music font; each test builds its own scores, and the round trip needs
// two of them side by side.
class PlaceableRecords : public ::testing::Test {
protected:
    void SetUp() override { loadMusicFont(); }

    // Saves, reads into a fresh window, saves again: both files equal, the placeables too.
    void expectRoundTrip(ScoreBuilder &source)
    {
        // The score is laid out before it is saved.
        LayoutDriver::layout(source.window(), nullptr);
        std::string first = savedScoreText(source.window());
        // The staff count given here does not matter, as loading replaces the content.
        ScoreBuilder target(1);
        LoadResult r = loadText(target.window(), first);
        // A failed assertion leaves only this helper; the calling test goes on. The output and the
        // whole file are printed to find the spot.
        ASSERT_TRUE(r.ok) << r.output << first;
        std::string second = savedScoreText(target.window());
        // The text comparison shows that writing is stable. The next one is needed as well, since
        // a value lost by both reader and writer could still give equal files.
        EXPECT_EQ(sections(second), sections(first));
        EXPECT_EQ(placeablesOf(target.window()), placeablesOf(source.window()));
    }
};

TEST_F(PlaceableRecords, ExampleSectionReadsAndWritesByteForByte)
{
    // Each record opens with the marker of its element and the x and y offsets. The 72 after
    // VOL_MF is the default volume of that kind, 11531520 is NOTE_4, and the 0 after it means no
    // dot.
    const std::string example = "FREE_PLACEABLES ( < 3 0.500000 -1.000000 > VOLUME_SIGN VOL_MF 72 ) ( < 3 0.000000 "
                                "-2.000000 > TEMPO_SIGN 11531520 0 120) ( < 3 0.000000 1.000000 > FREE_SIGN 1) \n";
    ScoreBuilder b(1);
    // Four beamed eighths give the markers 1 to 4; the third carries the placeables.
    b.voice(0, 0).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).chord({65}, NOTE_8).rest(NOTE_2);
    b.layoutWithGroups();
    KivChordOrRest *third = at(b.staff(0)->m_voices[0], 2);
    // A placeable made with an element hangs itself on it, so the pointer is not needed here.
    new KivVolumeSign(VOL_MF, third, 0.5, -1.0, true);
    new KivTempoSign(NOTE_4, 120, third, 0.0, -2.0, true);
    new KivFreeSign(SIGN_SEGNO, third, 0.0, 1.0, true);
    std::string text = savedScoreText(b.window());
    // The trailing blank and the newline belong to the comparison. An assertion is used because
    // the second half is pointless if the writer is already off.
    ASSERT_EQ(sections(text), example) << text;
    ScoreBuilder target(1);
    LoadResult r = loadText(target.window(), text);
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(sections(savedScoreText(target.window())), example);
}

TEST_F(PlaceableRecords, EveryKindRoundTrips)
{
    ScoreBuilder b(2);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    b.voice(0, 1).chord({55}, NOTE_2).chord({57}, NOTE_2);
    b.voice(1, 0).chord({48}, NOTE_2).rest(NOTE_2);
    b.layout();
    KivVoice *v = b.staff(0)->m_voices[0], *v1 = b.staff(0)->m_voices[1], *low = b.staff(1)->m_voices[0];
    // Ten kinds are spread over four quarters by kind % 4, so kinds 1, 5 and 9 share the second
    // quarter. The first of these then gets volume 33 in place of its default 18, to show that the
    // stored volume is read and not worked out from the kind.
    for (int kind = VOL_PPP; kind <= VOL_FFF; kind++) new KivVolumeSign(kind, at(v, kind % 4), 0.1 * kind, 1.0, true);
    ((KivVolumeSign *) at(v, 1)->m_free_placeables->data)->m_volume = 33;
    // Stored as the plain quarter with the dot flag 1, not as the longer length.
    new KivTempoSign(NOTE_4 * 3 / 2, 60, at(v, 0), 0.0, -2.0, true);
    new KivTempoSign(WHOLE_NOTE, 999, at(v, 1), 0.0, -2.0, true);
    new KivFreeSign(SIGN_CODA, at(v, 3), 0.2, -1.5, true);
    // The fields are moved off their defaults, so that one skipped or swapped in the record shows
    // up. Only the volume pair keeps its defaults and appears as 0 64.
    KivFreeTextSettings s;
    s.m_font_family = "DejaVu Serif";
    s.m_font_size = 0.6;
    s.m_slant = 2;
    s.m_weight = 700;
    s.m_enable_tempo = true;
    s.m_tempo = 88;
    s.m_segno = SEGNO_DS_AL_CODA;
    s.m_program = 40;
    s.m_enable_channel = true;
    s.m_channel = 9;
    s.m_anchor = TEXT_ANCHOR_RIGHT;
    new KivFreeText("\\S D.S. al Coda", nullptr, s, at(v, 2), -0.5, -1.8, true);
    // A second text covers the slant value that the first one does not use.
    KivFreeTextSettings oblique;
    oblique.m_slant = 1;
    new KivFreeText("dolce", nullptr, oblique, at(v, 0), 0.0, 1.4, true);
    // A slur within the voice given in reverse order, one from voice 1 to voice 0 and one down
    // to the other staff: written where every anchor already has its marker.
    KivSlurPoint *s1[3] = {new KivSlurPoint(nullptr, 0, at(v, 3), 0.0, -1.0, true),
                           new KivSlurPoint(nullptr, 1, at(v, 2), 0.0, -1.3, true),
                           new KivSlurPoint(nullptr, 2, at(v, 1), 0.0, -1.0, true)};
    new KivSlur(s1);
    // Starts in the second voice and continues in the first one.
    KivSlurPoint *s2[3] = {new KivSlurPoint(nullptr, 0, at(v1, 0), 0.0, 1.0, true),
                           new KivSlurPoint(nullptr, 1, at(v, 1), 0.0, 1.3, true),
                           new KivSlurPoint(nullptr, 2, at(v, 2), 0.0, 1.0, true)};
    new KivSlur(s2);
    // The last point hangs on the lower staff.
    KivSlurPoint *s3[3] = {new KivSlurPoint(nullptr, 0, at(v, 0), 0.0, 0.5, true),
                           new KivSlurPoint(nullptr, 1, at(v, 1), 0.0, 0.8, true),
                           new KivSlurPoint(nullptr, 2, at(low, 0), 0.0, -0.5, true)};
    new KivSlur(s3);
    new KivCrescendo(new KivLinePoint(nullptr, 0, at(v, 0), 0.0, 1.6, true),
                     new KivLinePoint(nullptr, 1, at(v, 3), 0.0, 1.6, true), true, -25);
    new KivCrescendo(new KivLinePoint(nullptr, 0, at(v1, 0), 0.0, 1.8, true),
                     new KivLinePoint(nullptr, 1, at(v, 3), 0.0, 1.8, true), false);
    new KivOctavation(new KivLinePoint(nullptr, 0, at(low, 0), 0.0, 1.0, true),
                      new KivLinePoint(nullptr, 1, at(low, 1), 0.0, 1.0, true), LINE_TYPE_OCTAVATION_DOWN2);
    // The line takes three points, and the last two both carry number 1.
    new KivAcceleration(new KivLinePoint(nullptr, 0, at(v, 0), 0.0, -2.5, true),
                        new KivLinePoint(nullptr, 1, at(v, 1), 0.0, -2.5, true),
                        new KivLinePoint(nullptr, 1, at(v, 3), 0.0, -2.5, true), true, -20.7);
    expectRoundTrip(b);
    std::string text = savedScoreText(b.window());
    EXPECT_NE(text.find("TEMPO_SIGN 11531520 1 60)"), std::string::npos);
    // The -20.7 given above arrives in the file as -20: the fraction is dropped, where rounding
    // would give -21.
    EXPECT_NE(text.find("LINE_RITARDANDO -20"), std::string::npos);
    // The record holds semitones: two octaves down are -24.
    EXPECT_NE(text.find("LINE_OCTAVATION -24"), std::string::npos);
    // Texts are preceded by their length, 15 and 12 here, so they may contain blanks. After the
    // size come volume 0 64, tempo 1 88, segno 2, program 40, channel 1 9, anchor 2 and slant 2.
    // The final 1 stands for weight 700.
    EXPECT_NE(text.find("FREE_TEXT 15 \\S D.S. al Coda 12 DejaVu Serif 0.600000 0 64 1 88 2 40 1 9 2 2 1  ) "),
              std::string::npos) << text;
    // Each slur and line once.
    size_t count = 0;
    // Moving on by one character is enough, since the word cannot overlap itself. A slur written
    // once per point or per voice would push the count above three.
    for (size_t pos = 0; (pos = text.find("SLUR", pos)) != std::string::npos; pos++) count++;
    EXPECT_EQ(count, 3u);
}

TEST_F(PlaceableRecords, ChordDiagramsSpacersAndChordNamesRoundTrip)
{
    ScoreBuilder b(2);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).rest(NOTE_4);
    b.voice(1, 0).chord({48}, NOTE_2).rest(NOTE_2);
    b.layout();
    KivMainWindow *w = b.window();
    KivVoice *v = b.staff(0)->m_voices[0], *low = b.staff(1)->m_voices[0];
    // Diagrams are looked up by their full code of 28 characters; the chord is built on the found
    // entry, so a null result has to stop the test.
    const KivChordDiagram *b13 = KivChordPainter::findChordByCode("E46343356:3:;<<E46343356:3:;");
    const KivChordDiagram *bb = KivChordPainter::findChordByCode("D&Ee44333333;:99D&Ee44333333");
    ASSERT_NE(b13, nullptr);
    ASSERT_NE(bb, nullptr);
    // The word packs the root in the low five bits, the modifier above it and the display flags on
    // top: 16 + 16 * 32 = 0x210, and 0x10000 for the diagram gives 10210.
    new KivFreeChord(b13, 0, makeChordWord(16, 16, CHORD_SHOW_DIAGRAM), w, at(v, 0), -0.4, -2.0, true);
    // Root 15 with text only is 0x20000 + 0xf, written as 2000f. The 1 before it in the record is
    // the name variant.
    new KivFreeChord(bb, 1, makeChordWord(15, 0, CHORD_SHOW_TEXT), w, at(v, 1), -0.4, -1.2, true);
    new KivFreeChord(bb, 0, makeChordWord(14, 0, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT), w, at(v, 3), -0.4, -2.2, true);
    // Hung on a rest, which can carry placeables as well as a chord can.
    new KivFreeSpacer(w, at(low, 1), 0.3, 2.5, true);
    // The missing lowered part is written as length 0 followed by an empty text, which leaves two
    // blanks before the size.
    new KivChordName(nullptr, "C", "maj7", nullptr, 0.5, at(v, 2), -0.4, -1.4, true);
    new KivChordName(nullptr, "F\\#", "m7", "b5", 0.3, at(low, 0), -0.4, -1.4, true);
    expectRoundTrip(b);
    std::string text = savedScoreText(w);
    EXPECT_NE(text.find("FREE_CHORD 28 D&Ee44333333;:99D&Ee44333333, 1, 2000f ) "), std::string::npos) << text;
    EXPECT_NE(text.find("FREE_CHORD 28 E46343356:3:;<<E46343356:3:;, 0, 10210 ) "), std::string::npos) << text;
    EXPECT_NE(text.find("FREE_SPACER ) "), std::string::npos);
    EXPECT_NE(text.find("FREE_CHORD_NAME 1 C 4 maj7 0  0.500000) "), std::string::npos) << text;
    EXPECT_NE(text.find("FREE_CHORD_NAME 3 F\\# 2 m7 2 b5 0.300000) "), std::string::npos) << text;

    // An unknown code is a read error that keeps the window's score.
    std::string damaged = text;
    size_t code = damaged.find("E46343356:3:;<<E46343356:3:;");
    // The new code is as long as the old one, so the length in front stays right and only the
    // lookup can fail.
    damaged.replace(code, 28, "E46343356:3:;<<E46343356:3:X");
    std::string before = placeablesOf(w);
    // Loaded into the window that already holds the score, to show that a failed load does not
    // touch it.
    LoadResult r = loadText(w, damaged);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.output.find("Chord code not found"), std::string::npos) << r.output;
    EXPECT_EQ(placeablesOf(w), before);
}

TEST_F(PlaceableRecords, OlderVersionsGetTheDefaultsOfLaterFields)
{
    // The sections start after the keyword because they go straight to the voice's reader. The
    // same fields mean different things by version: in version 11 the trailing "2 0" is slant and
    // weight flag, while in version 12 "4 1 1 1" is segno, anchor, slant and weight flag. A
    // missing volume becomes the default of its kind, 72 for sf.
    struct Case {
        int version;
        // The expected text is part of a placeablesOf line, so its order follows that function.
        std::string section, expect;
    } cases[] = {
        {6, "( < 1 0.0 1.0 > VOLUME_SIGN VOL_SF ) ", "kind 5 vol 72"},
        {7, "( < 1 0.0 1.0 > VOLUME_SIGN VOL_SF 20 ) ", "kind 5 vol 20"},
        {21, "( < 1 0.0 -2.0 > TEMPO_SIGN 11531520 60) ", "beat 11531520 dot 0 tempo 60"},
        {22, "( < 1 0.0 -2.0 > TEMPO_SIGN 11531520 1 60) ", "beat 11531520 dot 1 tempo 60"},
        {11, "( < 1 0.0 -2.0 > FREE_TEXT 3 rit 4 Sans 0.5 0 64 0 120 2 0 ) ",
         "\"rit\" Sans 0.500 0 64 0 120 0 -1 0 1 0 2 400"},
        {12, "( < 1 0.0 -2.0 > FREE_TEXT 3 rit 4 Sans 0.5 0 64 0 120 4 1 1 1 ) ",
         "\"rit\" Sans 0.500 0 64 0 120 4 -1 0 1 1 1 700"},
        {17, "( < 1 0.0 -2.0 > FREE_CHORD_NAME 1 G 1 7 0  ) ", "name G|7|(none) 0.500"},
        {18, "( < 1 0.0 -2.0 > FREE_CHORD_NAME 1 G 1 7 0  0.4) ", "name G|7|(none) 0.400"},
        // Sizes no dialog makes fall back to the default.
        {24, "( < 1 0.0 -2.0 > FREE_CHORD_NAME 1 G 0  0  -1) ", "name G|(none)|(none) 0.500"},
        {24, "( < 1 0.0 -2.0 > FREE_CHORD_NAME 0  2 m7 2 b5 0.3) ", "name (none)|m7|b5 0.300"},
        // Bits beside the root, modifier and display bits are dropped.
        {24, "( < 1 0.0 -2.0 > FREE_CHORD 28 D44433333333333D444333333333, 0, 4301cd ) ",
         "chord D44433333333333D444333333333 A11 0 301cd"},
        {24, "( < 1 0 0 > LINE_OCTAVATION 24 2 1.0 0.0 ) ", "number 0 line 32"},
        {24, "( < 1 0 0 > LINE_OCTAVATION 7 2 1.0 0.0 ) ", "number 0 line 8"},
    };
    for (const Case &c : cases) {
        ScoreBuilder b(1);
        b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).rest(NOTE_2);
        b.layout();
        KivVoice *v = b.staff(0)->m_voices[0];
        // Reading a whole file would register the markers. Here it is done by hand, and the table
        // has to be prepared before entries are added.
        KivResource::prepareAddrStruct();
        ASSERT_TRUE(KivResource::addAddr(1, at(v, 0)));
        // The second marker is needed by the line records, whose other end hangs on marker 2.
        ASSERT_TRUE(KivResource::addAddr(2, at(v, 1)));
        // The reader decides by this number which fields to expect, so it is set before the call
        // and put back to 0 afterwards.
        b.window()->m_file_version = c.version;
        FILE *in = tmpfile();
        fputs(c.section.c_str(), in);
        rewind(in);
        // The tokenizer is static state and is started anew for each stream.
        KivResource::startTokenizer();
        // The message may be null when nothing went wrong, and a null string must not be streamed.
        EXPECT_TRUE(v->restoreFreePlaceables(in)) << c.section << (KivResource::m_error_message ? KivResource::m_error_message : "");
        fclose(in);
        b.window()->m_file_version = 0;
        EXPECT_NE(placeablesOf(b.window()).find(c.expect), std::string::npos) << c.section << "\n"
                                                                             << placeablesOf(b.window());
    }
}

TEST_F(PlaceableRecords, DamagedRecordsAreCleanErrors)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    b.layout();
    new KivVolumeSign(VOL_F, at(b.staff(0)->m_voices[0], 0), 0.0, 1.0, true);
    // A valid saved score is the template: only its section line is swapped, so an error must come
    // from the swapped record.
    std::string text = savedScoreText(b.window());
    size_t start = text.find("FREE_PLACEABLES"), end = text.find('\n', start);
    // "FREE_PLACEABLES ( < " has 20 characters, so the marker begins there, and stoi stops at the
    // blank behind it. Using the real marker lets each record get past the anchor check to the
    // field that is wrong.
    std::string mk = std::to_string(std::stoi(text.substr(start + 20)));
    // A known code with its length in front, so that the chord cases fail only at the fields after
    // it.
    const std::string a11 = "28 D44433333333333D444333333333";
    // The message is looked for anywhere in the output. Two of the tempo cases differ in kind:
    // 11531521 is no note length, while 17297280 is a dotted quarter, which is refused because the
    // dot has a field of its own. In the chord words, 30011 has root 17 and 302cd has modifier 22,
    // each past the last name.
    struct Case {
        std::string section, message;
    } cases[] = {
        {"FREE_PLACEABLES < ", "( expected"},
        {"FREE_PLACEABLES ( " + mk + " ", "< expected"},
        {"FREE_PLACEABLES ( < 999 0 0 > FREE_SIGN 1) ", "unknown element marker in FREE_PLACEABLES"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > WHAT 1) ", "VOLUME_SIG, SLUR, TEMPO_SIGN"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > VOLUME_SIGN VOL_XX 3 ) ", "Wrong volume sig"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > VOLUME_SIGN VOL_F 200 ) ", "Midi volume expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > TEMPO_SIGN 11531521 0 60) ", "TEMPO kind expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > TEMPO_SIGN 17297280 0 60) ", "TEMPO kind expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > TEMPO_SIGN 11531520 2 60) ", "dot information expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > TEMPO_SIGN 11531520 0 1000) ", "TEMPO val expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_SIGN 3) ", "SIGN kind expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > LINE_WAVY " + mk + " 0 0 ) ", "LINE_CRESCENDO, LINE_DECRESCENDO"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_TEXT 0  4 Sans 0.5 0 64 0 120 0 -1 0 0 0 0 0 ) ", "text expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_TEXT 1 a 4 Sans 0.5 0 64 1 0 0 -1 0 0 0 0 0 ) ", "tempo expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_TEXT 1 a 4 Sans 0.5 0 64 0 120 0 -1 1 16 0 0 0 ) ", "channel expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_TEXT 1 a 4 Sans 0.5 0 64 0 120 0 -1 0 0 0 3 0 ) ", "unknown slant"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD 2 Am, 0, 20 ) ", "Chord code not found"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD ", "CHORD_CODE kind expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD " + a11 + " 0, 20 ) ", ", expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD " + a11 + ", 2, 20 ) ", "chordname val expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD " + a11 + ", 0 20 ) ", "expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD " + a11 + ", 0, ) ", "chordstatus val expected"},
        // A root past "B" or a modifier past "maj9" names nothing.
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD " + a11 + ", 0, 30011 ) ", "chordstatus val expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD " + a11 + ", 0, 302cd ) ", "chordstatus val expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD " + a11 + ", 0, 301cd ", ") expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_SPACER 1 ) ", ") expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD_NAME ) ", "root text expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD_NAME 1 C ) ", "raised text expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD_NAME 1 C 0  ) ", "lowered text expected"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_CHORD_NAME 1 C 0  0  ) ", "font size expected(2)"},
        {"FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_SIGN 1 ", ") expected"},
    };
    for (const Case &c : cases) {
        std::string t = text;
        // The newline at end is kept, so the following lines of the file are unchanged.
        t.replace(start, end - start, c.section);
        // A new window for each case, so that no case depends on the one before.
        ScoreBuilder target(1);
        LoadResult r = loadText(target.window(), t);
        EXPECT_FALSE(r.ok) << c.section;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.section << " -> " << r.output;
    }
    // Values out of the dialogs' ranges that older writers could leave are held in them.
    std::string t = text;
    // Size -1 becomes 0.5, volume 300 becomes 127, tempo 5 becomes 10 and channel 40 becomes 15.
    // The flags for volume, tempo and channel are off here. With the flag on, tempo 0 and channel
    // 16 are errors in the table above.
    t.replace(start, end - start,
              "FREE_PLACEABLES ( < " + mk + " 0 0 > FREE_TEXT 1 a 4 Sans -1 0 300 0 5 0 -1 0 40 0 0 0 ) ( < " + mk +
                  " 0 0 > LINE_CRESCENDO 500 " + mk + " 1 0 ) ");
    ScoreBuilder held(1);
    LoadResult r = loadText(held.window(), t);
    ASSERT_TRUE(r.ok) << r.output;
    // Reads in the order of placeablesOf: volume 0 127, tempo 0 10, segno 0, program -1, channel 0
    // 15.
    EXPECT_NE(placeablesOf(held.window()).find("\"a\" Sans 0.500 0 127 0 10 0 -1 0 15 0 0 400"), std::string::npos)
        << placeablesOf(held.window());
}

TEST_F(PlaceableRecords, EmptiedFreeTextLeavesNothingAndTheScoreReloads)
{
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "no display";
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).rest(NOTE_2);
    b.layout();
    KivChordOrRest *e = at(b.staff(0)->m_voices[0], 1);
    KivFreeText *text = new KivFreeText("cresc.", nullptr, KivFreeTextSettings(), e, 0.0, 1.2, true);
    // The cast relies on the test program having installed the scripted responder; with another
    // one it would be undefined.
    KivScriptedResponder *responder = static_cast<KivScriptedResponder *>(KivDialogRunner::getResponder());
    responder->clear();
    responder->setBeforeAnswer([](GtkDialog *dialog, const char *) {
        // Accepting an empty text is the way to delete it, so the OK armed below removes the
        // placeable.
        gtk_entry_set_text(GTK_ENTRY(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "text")), "");
    });
    responder->answer("Text", GTK_RESPONSE_OK);
    text->startContextDialog(nullptr);
    responder->clear();
    // An empty GList is a null pointer, so this checks that the list has no entries left.
    EXPECT_EQ(e->m_free_placeables, nullptr);
    std::string saved = savedScoreText(b.window());
    // An element without placeables must not leave an empty section behind.
    EXPECT_EQ(saved.find("FREE_PLACEABLES"), std::string::npos);
    ScoreBuilder target(1);
    EXPECT_TRUE(loadText(target.window(), saved).ok);
}

} // namespace

// Makes small random changes to a good section. Each load must either succeed or report an error
// and leave the window's placeables as they were.
TEST_F(PlaceableRecords, DamagedChordRecordsNeverCrashAndKeepTheScore)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).rest(NOTE_4);
    b.layout();
    KivMainWindow *w = b.window();
    KivVoice *v = b.staff(0)->m_voices[0];
    // Two chords share this diagram, along with a spacer and a chord name, so the changes hit each
    // of these record types.
    const KivChordDiagram *a75 = KivChordPainter::findChordByCode("D:08533744898933D:0853374489");
    new KivFreeChord(a75, 0, makeChordWord(13, 19, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT), w, at(v, 0), -0.4, -2.0, true);
    new KivFreeChord(a75, 0, makeChordWord(13, 19, CHORD_SHOW_TEXT), w, at(v, 1), -0.4, -1.2, true);
    new KivFreeSpacer(w, at(v, 2), 0.0, 2.0, true);
    new KivChordName(nullptr, "G", "7", "b9", 0.4, at(v, 3), -0.4, -1.5, true);
    LayoutDriver::layout(w, nullptr);
    const std::string good = savedScoreText(w);
    // Taken from the untouched text and used for all rounds.
    const size_t from = good.find("FREE_PLACEABLES"), to = good.find('\n', from);
    ASSERT_NE(from, std::string::npos);

    // One window takes all the loads, so a failed one always meets content that it could damage.
    ScoreBuilder target(1);
    std::string before = placeablesOf(target.window());
    // With a fixed seed the generator yields the same numbers on every run, so a failing round can
    // be repeated by its index.
    std::mt19937 random(20261227);
    // Digits, separators and brackets of the format are mixed with letters, a blank and a newline,
    // so fields can be split, joined or cut off.
    const char alphabet[] = "0123456789-.:(),_ \nABCDEFGHIJKLMNOPQRSTUVWXYZ<>;&=x";
    int failures = 0;
    const int rounds = 1500;
    for (int i = 0; i < rounds; i++) {
        std::string text = good;
        // One to three changes for each text.
        const int edits = 1 + (int) (random() % 3);
        for (int e = 0; e < edits; e++) {
            // Within the section, where the chord records are.
            const size_t at = from + random() % (to - from);
            // The string's terminating zero is left out of the choice.
            const char ch = alphabet[random() % (sizeof(alphabet) - 1)];
            switch (random() % 3) {
            // Overwrite one character, insert one, or erase one to four.
            case 0: text[at] = ch; break;
            case 1: text.insert(text.begin() + (long) at, ch); break;
            default: text.erase(at, 1 + random() % 4); break;
            }
        }
        LoadResult r = loadText(target.window(), text);
        if (r.ok) {
            // Some changed texts still read well. Their content is then what the next failure must
            // leave in place.
            before = placeablesOf(target.window());
        } else {
            failures++;
            // Assertions stop at the first bad round, and its number is printed.
            ASSERT_NE(r.output.find("Error loading "), std::string::npos) << i;
            ASSERT_EQ(placeablesOf(target.window()), before) << i;
        }
    }
    // More than 375 of the 1500 texts must fail, otherwise the changes would be too mild to test
    // the refusals.
    EXPECT_GT(failures, rounds / 4);
}
