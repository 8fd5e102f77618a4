// The MusicXML reader turns files into part records with the Part's values and messages, and
// the window builds a score from them: every measure full, the old score back on a failure.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivTempoSign.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/Corpus.h"
#include "support/FileText.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/ScoreInvariants.h"
#include "support/TraceCapture.h"

namespace {

// Gives a path in the musicxml scratch area. The failed-import test passes a name that this file
// writes nowhere, to get a path that cannot be opened.
std::string scratch(const std::string &name) { return scratchFile("musicxml", name); }

// Returns the path of the written file, so that a test can hand the result straight to
// importFile().
std::string writeScratch(const std::string &name, const std::string &text)
{
    return writeScratchFile("musicxml", name, text);
}

// Runs the reader alone over a text; the importer keeps its part records for inspection.
struct ReadResult {
    // Starts as false with an empty message. The message is a copy of the importer's error text,
    // so a test can still print it after the importer has gone.
    bool ok = false;
    std::string message;
};

// Stands in for the window's import: it sets the stream and the window on the importer and calls
// import() directly. No score is built, so a test can look at m_parts exactly as the reader left
// them. The caller owns the importer and must keep it alive while it inspects the records.
ReadResult readInto(KivMusicXMLImport &importer, KivMainWindow *window, const std::string &text)
{
    FILE *in = tmpfile();
    fwrite(text.data(), 1, text.size(), in);
    // After fwrite the stream stands at its end. Without the rewind the reader would find no text
    // at all.
    rewind(in);
    importer.m_file = in;
    importer.m_main_window = window;
    // The trace is captured around the import alone and dropped afterwards; the tests judge a read
    // by its return value and error text.
    captureTrace();
    ReadResult r;
    r.ok = importer.import();
    takeTrace();
    r.message = importer.getErrorText();
    fclose(in);
    // The importer outlives this call, so it must not keep a pointer to the stream that was just
    // closed.
    importer.m_file = nullptr;
    return r;
}

// A part-wise score of the given parts; each body is the content of one measure list.
std::string score(const std::vector<std::string> &partList, const std::vector<std::pair<std::string, std::string>> &parts)
{
    std::ostringstream s;
    s << "<?xml version=\"1.0\"?>\n<score-partwise><part-list>";
    for (const std::string &p : partList) s << p;
    s << "</part-list>";
    for (const auto &p : parts) s << "<part id=\"" << p.first << "\">" << p.second << "</part>";
    s << "</score-partwise>\n";
    return s.str();
}

// The id doubles as the part name, which is why tests compare m_name with "P1" and the like. The
// inner text lands after the name and carries the midi-instrument where a test needs one.
std::string scorePart(const std::string &id, const std::string &inner = "")
{
    return "<score-part id=\"" + id + "\"><part-name>" + id + "</part-name>" + inner + "</score-part>";
}

// With 4 divisions to the quarter, a duration of 4 is a quarter and 16 fills the 4/4 measure.
// Tests that use this text count their durations in that unit.
const char *ATTRIBUTES_4_4 =
    "<attributes><divisions>4</divisions><key><fifths>0</fifths></key>"
    "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";

// Builds a pitched note without an accidental. The extra text goes in after the duration, so a
// chord, voice, staff, tie or lyric element passed here is read when pitch and duration are
// already known.
std::string note(const char *step, int octave, int duration, const std::string &extra = "")
{
    std::ostringstream s;
    s << "<note><pitch><step>" << step << "</step><octave>" << octave << "</octave></pitch><duration>" << duration
      << "</duration>" << extra << "</note>";
    return s.str();
}

std::string measure(int number, const std::string &inner)
{
    return "<measure number=\"" + std::to_string(number) + "\">" + inner + "</measure>";
}

// The voice and index both count from 0. An index past the end of the list gives null, so tests
// that are unsure of the count assert the pointer before they use it.
KivChordOrRest *element(KivImporterPart &part, int voice, int index)
{
    return (KivChordOrRest *) g_list_nth_data(part.m_voices[voice], (guint) index);
}

class MusicXMLImport : public testing::Test {
protected:
    // While a test runs, dialogs are answered by the fixture's responder instead of a user.
    // TearDown takes it out again, because the dialog runner would otherwise keep a pointer into a
    // fixture that gtest destroys after the test.
    void SetUp() override { KivDialogRunner::setResponder(&m_responder); }
    void TearDown() override { KivDialogRunner::setResponder(nullptr); }

    // Imports a file into the window; the importer's messages go to the responder.
    bool importFile(KivMainWindow *w, const std::string &path)
    {
        // The importer lives for this one call. What a test can check afterwards is the window's
        // score and what the responder has recorded.
        KivMusicXMLImport importer;
        captureTrace();
        bool ok = w->do_import(&importer, path.c_str(), true);
        takeTrace();
        return ok;
    }

    // Gtest builds a new fixture for each test, so scripted answers and recorded messages do not
    // carry over from one test to the next. Within a test, clear() separates one step from
    // another.
    KivScriptedResponder m_responder;
};

}   // namespace

// The length in quarters is duration / divisions, multiplied by actual / normal when there is a
// time modification; -1 stands for none. So 6/4 is 1.5 quarters, a dotted quarter, and 7/4 a
// double-dotted one. The triplet gives 2/6 * 3/2 = 1/2, an eighth. For 3/4 the modification
// decides: none gives a dotted eighth, 2:3 gives 1/2 and 4:3 gives 1.
TEST_F(MusicXMLImport, LengthsFromDurationsAndDivisions)
{
    ScoreBuilder b(1);
    struct Case {
        int duration, divisions, actual, normal;
        unsigned int length;
        int dots;
        bool tuplet;
    } cases[] = {
        {4, 4, -1, -1, NOTE_4, 0, false},
        {6, 4, -1, -1, NOTE_4, 1, false},
        {7, 4, -1, -1, NOTE_4, 2, false},
        {1, 4, -1, -1, NOTE_16, 0, false},
        {3, 4, -1, -1, NOTE_8, 1, false},
        {2, 6, 3, 2, NOTE_8, 0, true},    // triplet eighth
        {3, 4, 2, 3, NOTE_8, 0, true},    // duplet eighth, not a dotted eighth
        {3, 4, 4, 3, NOTE_4, 0, true},    // quartuplet quarter, not a dotted eighth
        {16, 4, -1, -1, WHOLE_NOTE, 0, false},
    };
    // One part at the given divisions, with a note's duration and time modification read.
    auto atNote = [](KivMusicXMLImport &x, int duration, int divisions, int actual, int normal) {
        // Sets by hand the state that the reader would have reached inside a note: one part, that
        // part as the current one, and the note's own values. determineLength() can then be tested
        // without a document.
        x.m_partcount = 1;
        x.m_current_part = &x.m_parts[0];
        x.m_parts[0].m_divisions = divisions;
        x.m_duration = duration;
        x.m_actual_notes = actual;
        x.m_normal_notes = normal;
    };
    for (const Case &c : cases) {
        KivMusicXMLImport x;
        atNote(x, c.duration, c.divisions, c.actual, c.normal);
        unsigned int length = 0;
        // Starts at -1, which no case expects, so a dot count that is left unset shows up as a
        // failure.
        int dots = -1;
        ASSERT_TRUE(x.determineLength(&length, &dots)) << c.duration << "/" << c.divisions;
        EXPECT_EQ(length, c.length) << c.duration << "/" << c.divisions;
        EXPECT_EQ(dots, c.dots) << c.duration << "/" << c.divisions;
        // Tells a length that was found through the time modification from a plain one. The two
        // can agree in length and dots: 2/6 with 3:2 gives the same undotted eighth that 2/4 would
        // give without one.
        EXPECT_EQ(x.m_tuplet_matched, c.tuplet);
    }
    // A duplet eighth lasts 8648640 ticks in the score.
    KivChordOrRest duplet(nullptr, TYPE_CHORD, false, 0, 0, NOTE_8, NORMAL_NOTE, 0, 0);
    // A quarter is 11531520 ticks, so a plain eighth is 5765760. Two duplet eighths take the time
    // of three plain ones, hence 5765760 * 3 / 2 = 8648640.
    duplet.m_tuplet_val = 2;
    EXPECT_EQ(duplet.getDuration(), 8648640u);

    // Five quarters of a quarter lies between the plain quarter (4) and the dotted one (6) and
    // fits neither. The other two are refused for their time modification: the message for 8:6
    // names both numbers, the one for 14:8 just the actual notes.
    const struct {
        int duration, divisions, actual, normal;
        const char *message;
    } failures[] = {
        {5, 4, -1, -1, "unsupported note length: 5 (divisions = 4)"},
        {2, 6, 8, 6, "actual notes value 8 and normal-notes value 6 is not allowed"},
        {2, 6, 14, 8, "actual notes value 14 is not allowed"},
    };
    for (const auto &f : failures) {
        KivMusicXMLImport x;
        atNote(x, f.duration, f.divisions, f.actual, f.normal);
        unsigned int length = 0;
        int dots = 0;
        captureTrace();
        EXPECT_FALSE(x.determineLength(&length, &dots));
        takeTrace();
        // Searches for the message instead of comparing the whole text, since the reader can put a
        // position in front of it.
        EXPECT_NE(strstr(x.getErrorText(), f.message), nullptr) << x.getErrorText();
    }
    // The second argument is the slash. It turns an eighth into STROKEN_GRACE, and a quarter
    // becomes STROKEN_GRACE even without it; an unslashed eighth or 16th keeps a grace type of its
    // own.
    EXPECT_EQ(KivMusicXMLImport::determineGraceLength("eighth", false), GRACE_8);
    EXPECT_EQ(KivMusicXMLImport::determineGraceLength("eighth", true), STROKEN_GRACE);
    EXPECT_EQ(KivMusicXMLImport::determineGraceLength("16th", false), GRACE_16);
    EXPECT_EQ(KivMusicXMLImport::determineGraceLength("quarter", false), STROKEN_GRACE);
}

TEST_F(MusicXMLImport, LinesFromPitchesUnderTheClef)
{
    struct Case {
        int clef, shift;
        const char *step, *octave;
        int line;
    } cases[] = {
        {TREBLE_CLEF, 0, "E", "4", 0}, {TREBLE_CLEF, 0, "F", "5", 8}, {TREBLE_CLEF, 0, "C", "4", -2},
        {BASS_CLEF, 0, "G", "2", 0},   {TREBLE_CLEF, -12, "E", "3", 0}, {ALTO_CLEF, 0, "F", "3", 0},
        {TREBLE_CLEF, 0, "c", "8", 26},
    };
    for (const Case &c : cases) {
        KivMusicXMLImport x;
        x.m_partcount = 1;
        x.m_current_part = &x.m_parts[0];
        x.m_parts[0].m_clef = c.clef;
        x.m_parts[0].m_octave_shift = c.shift;
        strcpy(x.m_step, c.step);
        strcpy(x.m_octave, c.octave);
        EXPECT_EQ(x.pitchToLine(), c.line) << c.step << c.octave;
    }
    // The octave is kept as text and has to be exactly one digit: a letter, two digits and an
    // empty string each give the same message. The step is a valid C throughout, so the octave
    // alone causes the refusal.
    for (const char *octave : {"x", "10", ""}) {
        KivMusicXMLImport x;
        x.m_partcount = 1;
        x.m_current_part = &x.m_parts[0];
        strcpy(x.m_step, "C");
        strcpy(x.m_octave, octave);
        captureTrace();
        EXPECT_EQ(x.pitchToLine(), KivMusicXMLImport::PITCH_FAILED);
        takeTrace();
        EXPECT_NE(strstr(x.getErrorText(), "unknown octave"), nullptr);
    }
    // Octave 9 under a treble clef lies above the lines the score can hold.
    KivMusicXMLImport x;
    x.m_partcount = 1;
    x.m_current_part = &x.m_parts[0];
    strcpy(x.m_step, "B");
    strcpy(x.m_octave, "9");
    captureTrace();
    EXPECT_EQ(x.pitchToLine(), KivMusicXMLImport::PITCH_FAILED);
    takeTrace();
}

// One measure is made to yield five elements in voice 0: the chord C+E, the grace note D, two F
// sharps and a rest. The tests below address them by those indexes, 0 to 4.
TEST_F(MusicXMLImport, ReaderBuildsNotesChordsTiesAndMarks)
{
    ScoreBuilder b(1);
    KivMusicXMLImport x;
    std::string body = measure(1, std::string(ATTRIBUTES_4_4) +
                                       note("C", 4, 4, "<lyric number=\"1\"><text>Ky</text></lyric>") +
                                       note("E", 4, 4, "<chord/>") +                     // joins the C
                                       "<note><grace slash=\"yes\"/><pitch><step>D</step><octave>4</octave></pitch>"
                                       "<type>eighth</type></note>" +
                                       "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch>"
                                       "<duration>4</duration></note>"
                                       "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch>"
                                       "<duration>4</duration><tie type=\"stop\"/></note>" +
                                       "<note><rest/><duration>4</duration></note>" +
                                       "<barline><repeat direction=\"backward\"/></barline>");
    ReadResult r = readInto(x, b.window(), score({scorePart("P1")}, {{"P1", body}}));
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(x.m_partcount, 1);
    KivImporterPart &part = x.m_parts[0];
    EXPECT_STREQ(part.m_name, "P1");
    // The E with the chord mark adds a note to element 0 and no element of its own, so six note
    // elements in the text give five in the list.
    ASSERT_EQ(g_list_length(part.m_voices[0]), 5u);
    KivChordOrRest *chord = element(part, 0, 0);
    EXPECT_EQ(g_list_length(chord->m_notes), 2u);
    // Lyric lines are numbered from 1 in the file and from 0 in m_lyrics.
    ASSERT_NE(chord->m_lyrics[0], nullptr);
    EXPECT_STREQ(chord->m_lyrics[0]->getText(), "Ky");
    EXPECT_EQ(element(part, 0, 1)->m_type, TYPE_GRACE);
    // The grace note's type is "eighth", but its slash makes it STROKEN_GRACE instead of GRACE_8.
    EXPECT_EQ(element(part, 0, 1)->m_length, STROKEN_GRACE);
    KivChordOrRest *sharp = element(part, 0, 2);
    EXPECT_EQ(sharp->getFirstNote()->getAccidental(), STAT_SHARP);
    // The text has just a stop, on the second F sharp. The link is nevertheless stored on the
    // first one and points forward to the second.
    EXPECT_EQ(sharp->getFirstNote()->m_tied_forward, element(part, 0, 3)->getFirstNote());
    EXPECT_EQ(element(part, 0, 4)->m_type, TYPE_REST);
    // The repeat closes before the next measure; the first measure is full: no upbeat.
    EXPECT_EQ(b.window()->getSpecialType(2) & SPEC_MEASURE_BAR_MASK, REPEAT_CLOSE);
    // The chord, the two F sharps and the rest last 4 divisions each; the chord's second note and
    // the grace note take no time. That makes 16, the whole 4/4 measure, so nothing is missing at
    // its start.
    EXPECT_EQ(x.m_upbeat_inverse, 0u);
}

// Covers three things in turn: documents that must be refused, the limit of 32 part records, and
// the conversion of values from the file's scales to the score's.
TEST_F(MusicXMLImport, ReaderValuesAndRefusals)
{
    // Each refused document gives its message in the "line %d:%d: %s" form.
    const std::string plain = measure(1, std::string(ATTRIBUTES_4_4) + note("C", 4, 16));
    // A null message leaves the wording and the position open: the read has to fail with some
    // text. In the case with a sound element, the program number is refused although a
    // midi-instrument encloses it, because it stands in a measure and not in the part list.
    struct Refusal {
        std::string text;
        const char *message;
    } refusals[] = {
        {score({scorePart("P1")}, {{"P1", measure(1, "<attributes><divisions>0</divisions></attributes>")}}),
         "Bad divisions number: 0"},
        {score({scorePart("P1")}, {{"P1", measure(1, std::string(ATTRIBUTES_4_4) + note("C", 4, 4, "<chord/>"))}}),
         "standalone chord"},
        {score({scorePart("P1", "<midi-instrument><midi-program>200</midi-program></midi-instrument>")}, {{"P1", plain}}),
         "Bad midi-programm number: 200"},
        {score({scorePart("P1")},
               {{"P1", measure(1, std::string(ATTRIBUTES_4_4) +
                                      "<sound><midi-instrument><midi-program>3</midi-program></midi-instrument></sound>")}}),
         "\"midi-programm\" outside \"midi-instrument\""},
        {score({scorePart("P1")}, {{"P1", measure(1, "<attributes><time><beats>0</beats><beat-type>4</beat-type></time></attributes>")}}),
         "unsupported time signature: 0/4"},
        {score({}, {}) + "<voice>1</voice>", nullptr},   // text after the document
        {"<score-partwise><part-list><score-part id=\"P1\"><part-name>x</part-", nullptr},   // cut short
        {"<voice>1</voice>", "element outside a part"},
    };
    for (const Refusal &r : refusals) {
        KivMusicXMLImport x;
        // Each case gets a new importer and a new window, so an error text cannot be left over
        // from the case before.
        ScoreBuilder b(1);
        ReadResult result = readInto(x, b.window(), r.text);
        EXPECT_FALSE(result.ok) << r.text;
        EXPECT_FALSE(result.message.empty()) << r.text;
        if (r.message != nullptr) {
            EXPECT_NE(result.message.find(r.message), std::string::npos) << result.message;
            // rfind with position 0 can match just at the beginning, so this checks that the
            // message starts with "line ".
            EXPECT_EQ(result.message.rfind("line ", 0), 0u) << result.message;
        }
    }

    // 33 score-parts keep 32; the 33rd part element is not defined.
    std::vector<std::string> list;
    std::vector<std::pair<std::string, std::string>> parts;
    // Both lists run to 33, so the part list and the part elements agree and the record limit is
    // the one thing that can go wrong.
    for (int i = 1; i <= 33; i++) {
        list.push_back(scorePart("P" + std::to_string(i)));
        parts.push_back({"P" + std::to_string(i), plain});
    }
    KivMusicXMLImport many;
    ScoreBuilder b(1);
    ReadResult result = readInto(many, b.window(), score(list, parts));
    EXPECT_FALSE(result.ok);
    // The surplus entry in the part list passes without an error. The read fails later, when the
    // part element with the id P33 finds no record to go with it.
    EXPECT_NE(result.message.find("part \"P33\" not defined"), std::string::npos) << result.message;
    EXPECT_EQ(many.m_partcount, 32);
    EXPECT_STREQ(many.m_parts[31].m_name, "P32");

    // Values: channel 10 gives drum heads, volume 100 % is 127, "half = 60" is a quarter of 500 ms,
    // a lyric line 6 is ignored, a voice-5 part is empty and removed.
    const std::string direction =
        "<direction><direction-type><metronome><beat-unit>half</beat-unit><per-minute>60</per-minute>"
        "</metronome></direction-type></direction>";
    // Channel and program count from 1 in the file and from 0 in the record: 10 becomes 9 and 5
    // becomes 4. Sixty half notes a minute are 120 quarters, and 60000 / 120 = 500 ms.
    KivMusicXMLImport values;
    ScoreBuilder b2(1);
    result = readInto(values, b2.window(),
                      score({scorePart("A", "<midi-instrument><midi-channel>10</midi-channel><volume>100</volume>"
                                            "<midi-program>5</midi-program></midi-instrument>"),
                             scorePart("B")},
                            {{"A", measure(1, std::string(ATTRIBUTES_4_4) + direction +
                                                  note("C", 5, 16, "<lyric number=\"6\"><text>x</text></lyric>"))},
                             {"B", measure(1, std::string(ATTRIBUTES_4_4) + note("C", 4, 16, "<voice>5</voice>"))}}));
    ASSERT_TRUE(result.ok) << result.message;
    // Part B has a single staff, and its one note is in voice 5. It leaves no music in B's record,
    // so the count falls from 2 to 1.
    EXPECT_EQ(values.m_partcount, 1);
    EXPECT_EQ(values.m_parts[0].m_midi_channel, 9);
    EXPECT_EQ(values.m_parts[0].m_midi_program, 4);
    EXPECT_EQ(values.m_parts[0].m_volume, 127);
    EXPECT_DOUBLE_EQ(values.m_tempo_inverse, 500.0);
    KivChordOrRest *drum = element(values.m_parts[0], 0, 0);
    EXPECT_EQ(drum->getFirstNote()->m_note_head, ((drum->getFirstNote()->m_line + 1007) % 9) + 1);
    EXPECT_EQ(drum->m_lyrics[0], nullptr);
}

// Damages one good file in six ways: four cuts, one broken tag and one missing part list. The
// reader has to return false with a text for each of them, whatever the text says.
TEST_F(MusicXMLImport, DamagedCopiesOfRealFilesAreRefusedWithAMessage)
{
    CORPUS_FOLDER_OR_SKIP(CORPUS, "musicxml");
    const std::string original = readFile(CORPUS + "/41a-MultiParts-Partorder.xml");
    ASSERT_FALSE(original.empty());
    std::vector<std::string> damaged;
    // The cuts fall near the start, in the middle and 20 bytes before the end. With the last one
    // nearly the whole file has been read before the fault can show.
    for (size_t cut : {size_t(10), original.size() / 3, original.size() / 2, original.size() - 20})
        damaged.push_back(original.substr(0, cut));
    std::string flipped = original;
    // The space in the search text keeps it from matching "<part-list>". Replacing the p gives
    // "<#art ", which is not a legal tag name.
    flipped[original.find("<part ") + 1] = '#';
    damaged.push_back(flipped);
    std::string noPartList = original;
    size_t a = noPartList.find("<part-list>"), e = noPartList.find("</part-list>");
    // Erases from the opening tag up to and including the closing one, so the tags still balance.
    // What remains is XML whose part elements refer to ids that nothing declares.
    noPartList.erase(a, e + strlen("</part-list>") - a);
    damaged.push_back(noPartList);
    for (size_t i = 0; i < damaged.size(); i++) {
        KivMusicXMLImport x;
        ScoreBuilder b(1);
        ReadResult r = readInto(x, b.window(), damaged[i]);
        EXPECT_FALSE(r.ok) << "copy " << i;
        EXPECT_FALSE(r.message.empty()) << "copy " << i;
    }
}

// Takes each corpus file through import, save, read back and second save. Files that are expected
// to be refused stop after the import.
TEST_F(MusicXMLImport, CorpusFilesImportWithFullMeasuresAndSaveStably)
{
    CORPUS_FOLDER_OR_SKIP(CORPUS, "musicxml");
    // What each file of the corpus gives.
    const std::map<std::string, bool> outcomes = {
        {"11a-TimeSignatures.xml", true},
        {"12a-Clefs.xml", false},   // a percussion clef without a line
        {"21a-Chord-Basic.xml", true},
        {"23a-Tuplets.xml", false},   // a 4:2 tuplet
        {"24a-GraceNotes.xml", true},
        {"41a-MultiParts-Partorder.xml", true},
        {"43a-PianoStaff.xml", true},
        {"45b-RepeatWithAlternatives.xml", true},
        {"46e-PickupMeasure-SecondVoiceStartsLater.xml", true},
    };
    int seen = 0;
    for (const auto &entry : std::filesystem::directory_iterator(CORPUS)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".xml") continue;
        seen++;
        auto wanted = outcomes.find(name);
        // A corpus file without an entry fails the test here, and an entry without a file fails it
        // at the count after the loop. Whoever adds or removes a corpus file has to change the
        // table as well.
        ASSERT_NE(wanted, outcomes.end()) << "no outcome for " << name;
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        // Drops the messages of the file before, so the text printed on a mismatch belongs to this
        // file. last() is null if no dialog came up, which the message below allows for.
        m_responder.clear();
        const bool ok = importFile(w, entry.path().string());
        EXPECT_EQ(ok, wanted->second) << name << ": "
                                      << (m_responder.last() ? m_responder.last()->m_text : std::string());
        if (!ok) continue;
        EXPECT_EQ(checkInvariants(w), "") << name;
        // Saved, read back and saved again: the same score and the same bytes.
        const std::string path = scratch(name + ".kiv");
        // From here the score goes to disk and back into a second window. The dumps are compared
        // to show that the music is the same, and the second file is compared byte for byte with
        // the first.
        ASSERT_TRUE(w->writeScoreFile(path.c_str())) << name;
        const std::string saved = readFile(path);
        ScoreBuilder again(1);
        FILE *in = fopen(path.c_str(), "r");
        captureTrace();
        // On failure the captured trace becomes part of the message. Gtest evaluates the streamed
        // part just in that case, so the line after this one drops the trace of a good read.
        ASSERT_TRUE(again.window()->restoreScore(in, path.c_str())) << name << takeTrace();
        takeTrace();
        fclose(in);
        ScoreDumpOptions music;
        music.measures = false;   // a read score keeps every measure's spread as its own
        EXPECT_EQ(ScoreDump::dump(again.window(), music), ScoreDump::dump(w, music)) << name;
        const std::string path2 = scratch(name + ".again.kiv");
        ASSERT_TRUE(again.window()->writeScoreFile(path2.c_str()));
        EXPECT_EQ(readFile(path2), saved) << name;
    }
    EXPECT_EQ(seen, (int) outcomes.size());
}

// Checks positions and marks that a comparison of dumps would not judge by itself: if the import
// put them in the wrong place, both dumps would agree on it.
TEST_F(MusicXMLImport, PickupRepeatsAndEndingsOfRealFiles)
{
    CORPUS_FOLDER_OR_SKIP(CORPUS, "musicxml");
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    ASSERT_TRUE(importFile(w, CORPUS + "/46e-PickupMeasure-SecondVoiceStartsLater.xml"));
    // A quarter is 11531520 ticks and the 4/4 measure 46126080. The pickup holds one quarter, so
    // 46126080 - 11531520 = 34594560 ticks are missing before it.
    EXPECT_EQ(w->m_upbeat_inverse, 34594560u);
    // The pickup holds one quarter: its music starts 34594560 ticks into the first measure.
    KivSystem *first = ((KivPage *) w->m_pages->data)->getFirstSystem();
    // The first measure still ends at its full 4/4 length although it holds one quarter of music.
    EXPECT_EQ(first->getMeasureRecord(0)->m_midi_end, 46126080u);
    KivVoice *v = first->getStaff(0)->m_voices[0];
    KivChordOrRest *pickup = (KivChordOrRest *) v->m_chord_or_rests->data;
    EXPECT_EQ(pickup->m_midi_time, 34594560u);
    EXPECT_EQ(pickup->getDuration(), 11531520u);
    // The note after the pickup starts at the bar: 34594560 + 11531520 = 46126080.
    EXPECT_EQ(((KivChordOrRest *) v->m_chord_or_rests->next->data)->m_midi_time, 46126080u);

    ScoreBuilder b2(1);
    KivMainWindow *w2 = b2.window();
    ASSERT_TRUE(importFile(w2, CORPUS + "/45b-RepeatWithAlternatives.xml"));
    // Collects the marks as "measure:type" with the type in hex. The text is printed if one of the
    // checks below fails.
    std::ostringstream marks;
    for (GList *l = w2->m_special_measures; l; l = l->next) {
        SpecialMeasure *s = (SpecialMeasure *) l->data;
        marks << s->m_measure_number << ":" << std::hex << s->m_type << std::dec << " ";
    }
    // The file: measure 1, a first ending over measure 2 closing the repeat, a second ending
    // over measure 3.
    EXPECT_NE(w2->getSpecialType(2) & REP1START, 0) << marks.str();
    EXPECT_NE(w2->getSpecialType(3) & REP1END, 0) << marks.str();
    // Ending flags and the kind of bar line share one value, so the mask takes the bar line out
    // for comparison. Measure 3 carries three marks at once: the end of the first ending, the
    // closing repeat and the start of the second ending.
    EXPECT_EQ(w2->getSpecialType(3) & SPEC_MEASURE_BAR_MASK, REPEAT_CLOSE) << marks.str();
    EXPECT_NE(w2->getSpecialType(3) & REP2START, 0) << marks.str();
}

namespace {

// A note of the given voice and staff; extra goes inside the note.
std::string staffNote(const char *step, int octave, int duration, int voice, int staff, const std::string &extra = "")
{
    // Voice and staff both count from 1, as in the file. Voices are numbered across the whole
    // part, so the lower staff of the piano can use 5 and 6.
    return note(step, octave, duration,
                extra + "<voice>" + std::to_string(voice) + "</voice><staff>" + std::to_string(staff) + "</staff>");
}

// Moves the reading position back by a duration in the part's divisions. A voice that begins after
// another one in the same measure needs it to start from the bar again.
std::string backup(int duration)
{
    return "<backup><duration>" + std::to_string(duration) + "</duration></backup>";
}

std::string clef(int staff, const char *sign, int line)
{
    // The number attribute says which staff of the part the clef is for, so one attributes element
    // can set the clefs of both hands.
    return "<clef number=\"" + std::to_string(staff) + "\"><sign>" + sign + "</sign><line>" + std::to_string(line) +
           "</line></clef>";
}

// A piano part (both hands with chords, two voices each and clef changes) above a flute.
std::string pianoAndFlute()
{
    // There are 2 divisions to the quarter, so a measure lasts 8. Key and time are given once,
    // without a staff number, and the clef once for each staff.
    const std::string start = "<attributes><divisions>2</divisions><key><fifths>-1</fifths></key><time><beats>4</beats>"
                              "<beat-type>4</beat-type></time><staves>2</staves>" +
                              clef(1, "G", 2) + clef(2, "F", 4) + "</attributes>";
    // Four voices each fill the 8 divisions, with a backup of 8 between them: C5+E5 and G4 as
    // halves, a whole E4, C3+G3 and C3 as halves, a whole E2.
    const std::string m1 = start +
                           staffNote("C", 5, 4, 1, 1) + staffNote("E", 5, 4, 1, 1, "<chord/>") +
                           staffNote("G", 4, 4, 1, 1) +
                           backup(8) + staffNote("E", 4, 8, 2, 1) +
                           backup(8) + staffNote("C", 3, 4, 5, 2) + staffNote("G", 3, 4, 5, 2, "<chord/>") +
                           staffNote("C", 3, 4, 5, 2) + backup(8) + staffNote("E", 2, 8, 6, 2);
    // Both hands change clef at the bar; the left hand goes back to bass in mid-measure.
    const std::string m2 = "<attributes>" + clef(1, "F", 4) + clef(2, "G", 2) + "</attributes>" +
                           staffNote("C", 4, 8, 1, 1) + backup(8) + staffNote("E", 4, 4, 5, 2) +
                           "<attributes>" + clef(2, "F", 4) + "</attributes>" + staffNote("C", 3, 4, 5, 2);
    // The right hand has 6 + 2 = 8 divisions, a dotted half and a quarter, over a whole note in
    // the left hand.
    const std::string m3 = staffNote("C", 4, 6, 1, 1) + staffNote("D", 4, 2, 1, 1) + backup(8) +
                           staffNote("C", 3, 8, 5, 2);
    // The flute counts 1 division to the quarter, so its whole notes last 4 where the piano's last
    // 8. The reader has to keep the divisions apart for each part.
    const std::string flute = measure(1, "<attributes><divisions>1</divisions><clef><sign>G</sign><line>2</line></clef>"
                                         "</attributes>" + note("F", 5, 4)) +
                              measure(2, note("G", 5, 4)) + measure(3, note("A", 5, 4));
    return score({scorePart("P1", "<midi-instrument><midi-channel>3</midi-channel><midi-program>2</midi-program>"
                                  "<volume>80</volume></midi-instrument>"),
                  scorePart("P2")},
                 {{"P1", measure(1, m1) + measure(2, m2) + measure(3, m3)}, {"P2", flute}});
}

// Saves the window, reads the file into a new window: the dump that comes back, or the fault.
std::string readBackDump(KivMainWindow *w, const std::string &name, std::string *wanted)
{
    // The dump of the given window goes to *wanted before anything is saved, so it is set even
    // when the function returns a fault.
    ScoreDumpOptions music;
    music.measures = false;   // a read score keeps every measure's spread as its own
    *wanted = ScoreDump::dump(w, music);
    const std::string path = scratch(name + ".kiv");
    // A fault comes back as text in place of the dump. The caller's single comparison then fails
    // and prints the reason.
    if (!w->writeScoreFile(path.c_str())) return "not written";
    ScoreBuilder again(1);
    FILE *in = fopen(path.c_str(), "r");
    captureTrace();
    const bool read = again.window()->restoreScore(in, path.c_str());
    const std::string said = takeTrace();
    fclose(in);
    if (!read) return "not read: " + said;
    return ScoreDump::dump(again.window(), music);
}

// Exports the window to LilyPond and compiles it: LilyPond's errors and failed bar checks.
std::string lilyPondFaults(KivMainWindow *w, const std::string &name, std::string *ly)
{
    // Returns an empty string when LilyPond is content, else the text of its complaint. *ly
    // receives the exported source, so the caller can check that too; it stays untouched if the
    // file cannot be opened.
    const std::string dir = scratch("lily");
    mkdir(dir.c_str(), 0755);
    FILE *out = fopen((dir + "/" + name + ".ly").c_str(), "w");
    if (out == nullptr) return "cannot write";
    // One byte for each staff: selected is 1 throughout, so the whole score is exported, and keep
    // is 0 throughout.
    std::vector<unsigned char> selected(w->m_staff_count, 1), keep(w->m_staff_count, 0);
    w->exportLilyPond(out, false, selected.data(), keep.data());
    // Closing writes out what is still buffered. LilyPond and readFile() open the file by name and
    // would otherwise see an incomplete text.
    fclose(out);
    *ly = readFile(dir + "/" + name + ".ly");
    // The cd makes LilyPond leave its output in the scratch folder. Both output streams go to the
    // .err file, which is read below.
    const std::string run = "cd '" + dir + "' && lilypond --loglevel=WARN -o '" + name + "' '" + name + ".ly' > '" +
                            name + ".err' 2>&1";
    if (system(run.c_str()) != 0) return "lilypond failed: " + readFile(dir + "/" + name + ".err");
    const std::string err = readFile(dir + "/" + name + ".err");
    // LilyPond reports a failed bar check as a warning and can still exit with 0, so its text has
    // to be searched as well as its status.
    if (err.find("error:") != std::string::npos || err.find("barcheck failed") != std::string::npos) return err;
    return "";
}

}   // namespace

// Reads the piano and the flute without building a score and checks the records: the two staves of
// P1 become records 0 and 1, and the flute moves to 2.
TEST_F(MusicXMLImport, APartOfTwoStavesGivesTwoBracedStaffRecords)
{
    ScoreBuilder b(1);
    KivMusicXMLImport x;
    ReadResult r = readInto(x, b.window(), pianoAndFlute());
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(x.m_partcount, 3);
    KivImporterPart &right = x.m_parts[0], &left = x.m_parts[1], &flute = x.m_parts[2];
    EXPECT_STREQ(right.m_name, "P1");
    // The part name goes to the upper staff's record. The lower one keeps an empty name, so the
    // name does not appear twice.
    EXPECT_STREQ(left.m_name, "");
    EXPECT_STREQ(flute.m_name, "P2");
    EXPECT_EQ(right.m_start_clef, TREBLE_CLEF);
    EXPECT_EQ(left.m_start_clef, BASS_CLEF);
    // The key of one flat was given once for the part and has to reach the second staff too.
    EXPECT_EQ(left.m_start_key, -1);
    for (KivImporterPart *p : {&right, &left}) {
        EXPECT_EQ(p->m_midi_channel, 2);
        EXPECT_EQ(p->m_midi_program, 1);
        // 80 % of 127 is 101.6, which is cut to 101. Channel 3 and program 2 become 2 and 1. Both
        // staves take these values from the one score-part.
        EXPECT_EQ(p->m_volume, 101);
    }
    EXPECT_EQ(right.m_flags, BRACE_START);
    EXPECT_EQ(left.m_flags, BRACE_END);
    EXPECT_EQ(flute.m_flags, 0);

    // Voices 5 and 6 are the left hand's first two; its notes stand under the bass clef.
    KivChordOrRest *chord = element(left, 0, 0);
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(g_list_length(chord->m_notes), 2u);
    // The bottom line of the bass clef is G2, so C3 is three steps up. The chord's line is that of
    // its lower note; the G3 above it would be 7.
    EXPECT_EQ(chord->m_line, 3);   // C3
    EXPECT_EQ(element(left, 1, 0)->m_length, WHOLE_NOTE);
    EXPECT_EQ(element(right, 1, 0)->m_line, 0);   // E4 of the right hand's second voice
    // The clef changes: each hand's in its own staff, in time order.
    std::vector<int> types;
    for (GList *l = left.m_voices[0]; l; l = l->next) types.push_back(((KivChordOrRest *) l->data)->m_type);
    // Measure 1 gives two chords, measure 2 the change to treble, E4, the change back to bass and
    // C3, and measure 3 the last C3. The clefs have to stand between the right notes, because a
    // note's line is worked out under the clef in force.
    EXPECT_EQ(types, (std::vector<int>{TYPE_CHORD, TYPE_CHORD, TYPE_CLEF, TYPE_CHORD, TYPE_CLEF, TYPE_CHORD, TYPE_CHORD}));
    EXPECT_EQ(element(left, 0, 3)->m_line, 0);    // E4 under the treble clef
    EXPECT_EQ(element(left, 0, 5)->m_line, 3);    // C3 under the bass clef again
    EXPECT_EQ(element(right, 0, 2)->m_type, TYPE_CLEF);
    EXPECT_EQ(element(right, 0, 3)->m_line, 10);  // C4 under the bass clef
}

// Takes the same score through the whole import, so the values checked on the part records above
// are now looked for in the window's staff contexts.
TEST_F(MusicXMLImport, APianoScoreKeepsBothStavesThroughSavingAndLilyPond)
{
    const std::string path = writeScratch("piano-and-flute.xml", pianoAndFlute());
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    ASSERT_TRUE(importFile(w, path));
    ASSERT_EQ(w->m_staff_count, 3);
    EXPECT_EQ(checkInvariants(w), "");
    EXPECT_EQ(w->m_staff_contexts[0].m_flags, BRACE_START);
    EXPECT_EQ(w->m_staff_contexts[1].m_flags, BRACE_END);
    EXPECT_EQ(w->m_staff_contexts[1].m_clef_number, BASS_CLEF);
    ASSERT_NE(w->m_staff_contexts[0].m_staff_name, nullptr);
    EXPECT_STREQ(w->m_staff_contexts[0].m_staff_name->getText(), "P1");
    // The empty name in the lower staff's record becomes no text object at all, so code that uses
    // m_staff_name has to allow for null.
    EXPECT_EQ(w->m_staff_contexts[1].m_staff_name, nullptr);
    EXPECT_EQ(w->m_staff_contexts[1].m_midi_channel, 2);
    EXPECT_EQ(w->m_staff_contexts[1].m_voices[0].m_midi_program, 1);
    // The left hand's clef changes are staff elements of its own staff.
    KivStaff *leftHand = ((KivPage *) w->m_pages->data)->getFirstSystem()->getStaff(1);
    int clefs = 0;
    for (GList *l = leftHand->m_staff_elements; l; l = l->next)
        if (((KivChordOrRest *) l->data)->m_type == TYPE_CLEF) clefs++;
    // These are the change to treble at measure 2 and the return to bass within it. The opening
    // bass clef is held in the staff context and is not counted here.
    EXPECT_EQ(clefs, 2);

    std::string wanted;
    // The call fills wanted, and gtest takes its arguments by reference, so the comparison sees
    // the filled string whichever argument is evaluated first.
    EXPECT_EQ(readBackDump(w, "piano-and-flute", &wanted), wanted);
    // On a machine without LilyPond the test fails at this point instead of being skipped.
    ASSERT_EQ(system("lilypond --version > /dev/null 2>&1"), 0) << "lilypond is not installed";
    std::string ly;
    EXPECT_EQ(lilyPondFaults(w, "piano-and-flute", &ly), "");
    // The two piano staves have to stand inside the PianoStaff group, with the flute after it and
    // outside.
    EXPECT_NE(ly.find("\\new PianoStaff <<\n\t\t\\StaffA\n\t\t\\StaffB\n\t>>\n\t\\StaffC\n"), std::string::npos) << ly;
}

// Both measures hold a whole note in voice 2 and nothing in voice 1, so the import has to deal
// with an empty first voice.
TEST_F(MusicXMLImport, APartInItsSecondVoiceAloneReadsBackAsImported)
{
    // Its music moves to the first voice; the rests left behind are the second voice's fillers.
    const std::string music = measure(1, std::string(ATTRIBUTES_4_4) + note("C", 4, 16, "<voice>2</voice>")) +
                              measure(2, note("D", 4, 16, "<voice>2</voice>"));
    const std::string path = writeScratch("second-voice.xml", score({scorePart("P1")}, {{"P1", music}}));
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    ASSERT_TRUE(importFile(w, path));
    EXPECT_EQ(checkInvariants(w), "");
    std::string wanted;
    EXPECT_EQ(readBackDump(w, "second-voice", &wanted), wanted);
}

TEST_F(MusicXMLImport, CrossStaffNotesForwardsAndKeyChangesStayInTheirStaves)
{
    // Voice 1 dips into the lower staff; the lower staff's voice 2 starts after a forward;
    // the key change of measure 2 holds for both staves.
    const std::string start = "<attributes><divisions>1</divisions><key><fifths>0</fifths></key><staves>2</staves>" +
                              clef(1, "G", 2) + clef(2, "F", 4) + "</attributes>";
    // Voice 1 counts 2 + 1 + 1 = 4 quarters across the two staves. The backup returns to the bar,
    // and the forward skips 2, so the G2 falls on the third beat.
    const std::string m1 = start + staffNote("C", 5, 2, 1, 1) + staffNote("C", 3, 1, 1, 2) + staffNote("E", 5, 1, 1, 1) +
                           backup(4) + "<forward><duration>2</duration><voice>2</voice><staff>2</staff></forward>" +
                           staffNote("G", 2, 2, 2, 2);
    const std::string m2 = "<attributes><key><fifths>2</fifths></key></attributes>" + staffNote("D", 5, 4, 1, 1) +
                           backup(4) + staffNote("D", 3, 4, 2, 2);
    const std::string path =
        writeScratch("cross-staff.xml", score({scorePart("P1")}, {{"P1", measure(1, m1) + measure(2, m2)}}));
    // The file is read twice: first by the reader alone, to look at the records, then through the
    // window, to check the finished score and its saved copy.
    KivMusicXMLImport x;
    ScoreBuilder b(1);
    ReadResult r = readInto(x, b.window(), readFile(path));
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(x.m_partcount, 2);
    for (int staff = 0; staff < 2; staff++) {
        // Counts over the staff's voices together. The key change has no staff number, so each
        // staff has to get it once, and not once for each voice.
        int keys = 0;
        for (int v = 0; v < KivImporterPart::VOICES; v++)
            for (GList *l = x.m_parts[staff].m_voices[v]; l; l = l->next)
                if (((KivChordOrRest *) l->data)->m_type == TYPE_KEYSIG) keys++;
        EXPECT_EQ(keys, 1) << "staff " << staff + 1;
    }
    // The dip: a hidden rest, then C3 on the lower staff's first voice.
    KivChordOrRest *dip = element(x.m_parts[1], 0, 1);
    ASSERT_NE(dip, nullptr);
    EXPECT_EQ(dip->m_line, 3);
    EXPECT_NE(element(x.m_parts[1], 0, 0)->m_status & STAT_HIDDEN, 0u);

    ScoreBuilder imported(1);
    KivMainWindow *w = imported.window();
    ASSERT_TRUE(importFile(w, path));
    EXPECT_EQ(w->m_staff_count, 2);
    EXPECT_EQ(checkInvariants(w), "");
    std::string wanted;
    EXPECT_EQ(readBackDump(w, "cross-staff", &wanted), wanted);
}

TEST_F(MusicXMLImport, TheRecordLimitCountsStaves)
{
    // A piano first: its second staff takes a record, and the 32nd part has none left.
    const std::string plain = measure(1, std::string(ATTRIBUTES_4_4) + note("C", 4, 16));
    // Both hands have one whole note: C5 in voice 1 of staff 1 and C3 in voice 5 of staff 2.
    const std::string piano = measure(1, "<attributes><divisions>4</divisions><staves>2</staves>" + clef(1, "G", 2) +
                                             clef(2, "F", 4) + "</attributes>" + staffNote("C", 5, 16, 1, 1) +
                                             backup(16) + staffNote("C", 3, 16, 5, 2));
    std::vector<std::string> list;
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 1; i <= 32; i++) {
        list.push_back(scorePart("P" + std::to_string(i)));
        parts.push_back({"P" + std::to_string(i), i == 1 ? piano : plain});
    }
    KivMusicXMLImport first;
    ScoreBuilder b(1);
    ReadResult r = readInto(first, b.window(), score(list, parts));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("part \"P32\" not defined"), std::string::npos) << r.message;
    EXPECT_EQ(first.m_partcount, 32);
    EXPECT_EQ(first.m_parts[1].m_staff, 2);
    // P1 takes records 0 and 1, so P2 is at index 2 and P31 at index 31, the last one. Nothing is
    // left for P32, and its part element stops the read.
    EXPECT_STREQ(first.m_parts[31].m_id, "P31");

    // A piano last: the first 32 staves are kept; its left hand is not among them.
    list.clear();
    parts.clear();
    for (int i = 1; i <= 32; i++) {
        list.push_back(scorePart("P" + std::to_string(i)));
        parts.push_back({"P" + std::to_string(i), i == 32 ? piano : plain});
    }
    KivMusicXMLImport last;
    r = readInto(last, b.window(), score(list, parts));
    // This read succeeds, since each part element still finds a record; what does not fit is just
    // the second staff of P32.
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(last.m_partcount, 32);
    EXPECT_EQ(last.m_parts[31].m_staff, 1);
    // The upper staff carries no brace flag, because the staff that would close the brace has no
    // record.
    EXPECT_EQ(last.m_parts[31].m_flags, 0);
    // The one element is the right hand's C5. The notes of the lost staff must not be put into the
    // upper one.
    EXPECT_EQ(g_list_length(last.m_parts[31].m_voices[0]), 1u);
}

TEST_F(MusicXMLImport, TheOpeningMetronomeSetsTheTempoAndLaterOnesBecomeSigns)
{
    // Makes a "unit = number" mark. The dot element follows the unit and makes it a dotted one.
    auto metronome = [](const char *unit, bool dot, int perMinute) {
        return std::string("<direction><direction-type><metronome><beat-unit>") + unit + "</beat-unit>" +
               (dot ? "<beat-unit-dot/>" : "") + "<per-minute>" + std::to_string(perMinute) +
               "</per-minute></metronome></direction-type></direction>";
    };
    // Both parts repeat each mark; measure 3 changes tempo on its second beat.
    const std::string music = measure(1, std::string(ATTRIBUTES_4_4) + metronome("quarter", false, 71) + note("C", 4, 16)) +
                              measure(2, metronome("quarter", true, 50) + note("D", 4, 16)) +
                              measure(3, note("E", 4, 4) + metronome("half", false, 30) + note("F", 4, 12));
    KivMusicXMLImport x;
    ScoreBuilder b(1);
    ReadResult r = readInto(x, b.window(), score({scorePart("P1"), scorePart("P2")}, {{"P1", music}, {"P2", music}}));
    ASSERT_TRUE(r.ok) << r.message;
    // Tempo is kept as milliseconds for a quarter, so 71 quarters a minute give 60000 / 71, about
    // 845.
    EXPECT_DOUBLE_EQ(x.m_tempo_inverse, 60000.0 / 71);
    // Searches the objects attached to an element and returns the first tempo sign, or null if
    // there is none.
    auto signOf = [](KivChordOrRest *e) -> KivTempoSign * {
        for (GList *l = e->m_free_placeables; l; l = l->next)
            if (((KivFreeReplaceable *) l->data)->getType() == FREE_PLACEABLE_TEMPO_SIGN) return (KivTempoSign *) l->data;
        return nullptr;
    };
    // The mark at the start has gone into the tempo and must not appear as a sign too.
    EXPECT_EQ(signOf(element(x.m_parts[0], 0, 0)), nullptr);
    KivTempoSign *slower = signOf(element(x.m_parts[0], 0, 1));
    ASSERT_NE(slower, nullptr);
    EXPECT_EQ(slower->m_beat, NOTE_4);
    EXPECT_TRUE(slower->m_dotted);
    EXPECT_EQ(slower->m_tempo, 50u);
    // In measure 3 the mark stands after the E, so it belongs to the F on the second beat, at
    // index 3.
    EXPECT_EQ(signOf(element(x.m_parts[0], 0, 2)), nullptr);
    KivTempoSign *half = signOf(element(x.m_parts[0], 0, 3));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->m_beat, NOTE_2);
    // The sign keeps what the file says, a half note at 30, and is not converted to quarters.
    EXPECT_EQ(half->m_tempo, 30u);
    // The second part has the same marks in its text, but one sign for the whole score is enough:
    // its four notes carry none.
    for (int i = 0; i < 4; i++) EXPECT_EQ(signOf(element(x.m_parts[1], 0, i)), nullptr) << i;

    // Without a mark at the start the piece keeps the default tempo; the first mark is a sign.
    KivMusicXMLImport later;
    r = readInto(later, b.window(),
                 score({scorePart("P1")}, {{"P1", measure(1, std::string(ATTRIBUTES_4_4) + note("C", 4, 16)) +
                                                       measure(2, metronome("quarter", false, 90) + note("D", 4, 16))}}));
    ASSERT_TRUE(r.ok) << r.message;
    // 500 ms for a quarter is 120 a minute. The mark of 90 in measure 2 leaves this value alone
    // and becomes a sign.
    EXPECT_DOUBLE_EQ(later.m_tempo_inverse, 500.0);
    ASSERT_NE(signOf(element(later.m_parts[0], 0, 1)), nullptr);
    EXPECT_EQ(signOf(element(later.m_parts[0], 0, 1))->m_tempo, 90u);

    // The window starts at the opening tempo; the signs are saved with the score.
    const std::string path = writeScratch(
        "tempi.xml", score({scorePart("P1")},
                           {{"P1", measure(1, std::string(ATTRIBUTES_4_4) + metronome("quarter", false, 80) + note("C", 4, 16)) +
                                       measure(2, metronome("quarter", false, 50) + note("D", 4, 16))}}));
    ScoreBuilder imported(1);
    KivMainWindow *w = imported.window();
    ASSERT_TRUE(importFile(w, path));
    // The opening mark of 80 quarters a minute gives 60000 / 80 = 750 ms.
    EXPECT_DOUBLE_EQ(w->m_tempo_inverse, 750.0);
    KivVoice *v = ((KivPage *) w->m_pages->data)->getFirstSystem()->getStaff(0)->m_voices[0];
    ASSERT_NE(signOf((KivChordOrRest *) g_list_nth_data(v->m_chord_or_rests, 1)), nullptr);
    std::string wanted;
    EXPECT_EQ(readBackDump(w, "tempi", &wanted), wanted);
}

// A syllable with "begin" or "middle" gets a hyphen at its end; "end" and "single" leave the text
// as it is. "a-" already has one and must not get a second.
TEST_F(MusicXMLImport, SyllablesBeginningOrInsideAWordEndInAHyphen)
{
    auto sung = [](const char *step, const char *syllabic, const char *text) {
        return note(step, 4, 4, std::string("<lyric number=\"1\"><syllabic>") + syllabic + "</syllabic><text>" + text +
                                    "</text></lyric>");
    };
    const std::string music = measure(1, std::string(ATTRIBUTES_4_4) + sung("C", "begin", "som") + sung("D", "end", "meil") +
                                             sung("E", "single", "la") + sung("F", "middle", "a-")) +
                              measure(2, sung("G", "begin", "Ah") + sung("A", "middle", "ve") + sung("B", "end", "rum") +
                                             note("C", 5, 4, "<lyric number=\"2\"><text>x</text><syllabic>begin</syllabic></lyric>"));
    KivMusicXMLImport x;
    ScoreBuilder b(1);
    ReadResult r = readInto(x, b.window(), score({scorePart("P1")}, {{"P1", music}}));
    ASSERT_TRUE(r.ok) << r.message;
    const char *wanted[8] = {"som-", "meil", "la", "a-", "Ah-", "ve-", "rum", nullptr};
    for (int i = 0; i < 8; i++) {
        KivPangoCairoText *syllable = element(x.m_parts[0], 0, i)->m_lyrics[0];
        if (wanted[i] == nullptr) {
            EXPECT_EQ(syllable, nullptr);
            continue;
        }
        ASSERT_NE(syllable, nullptr) << i;
        EXPECT_STREQ(syllable->getText(), wanted[i]);
        // The expected flag is read off the expected text: it is set exactly when that text ends
        // in a hyphen.
        EXPECT_EQ(syllable->hasHyphen(), wanted[i][strlen(wanted[i]) - 1] == '-') << wanted[i];
    }
    // The syllabic may follow the text; the second lyric line keeps its own.
    ASSERT_NE(element(x.m_parts[0], 0, 7)->m_lyrics[1], nullptr);
    // In this note the text comes before its syllabic, so the hyphen cannot be decided when the
    // text is read.
    EXPECT_STREQ(element(x.m_parts[0], 0, 7)->m_lyrics[1]->getText(), "x-");
}

TEST_F(MusicXMLImport, TransposingInstrumentsPlayAtConcertPitch)
{
    // The tag is left open on purpose: inner begins with ">" or with an attribute such as
    // number="2" followed by ">".
    auto transpose = [](const std::string &attributes, const std::string &inner) {
        return "<attributes><divisions>4</divisions>" + attributes + "<transpose" + inner + "</transpose></attributes>";
    };
    // The result is chromatic + 12 * octave-change in semitones; diatonic adds nothing. So -2 - 12
    // = -14. The range is -24 to 24: 5 + 36 = 41 is held to 24 and -36 to -24. Text that is no
    // number counts as 0.
    struct Case {
        const char *inner;
        int wanted;
    } cases[] = {
        {"><diatonic>-1</diatonic><chromatic>-2</chromatic>", -2},                                    // B-flat trumpet
        {"><diatonic>-1</diatonic><chromatic>-2</chromatic><octave-change>-1</octave-change>", -14},  // tenor saxophone
        {"><chromatic>-9</chromatic>", -9},                                                           // E-flat alto
        {"><chromatic>5</chromatic><octave-change>3</octave-change>", 24},                            // held to the range
        {"><octave-change>-3</octave-change>", -24},
        {"><chromatic>x</chromatic>", 0},
    };
    for (const Case &c : cases) {
        KivMusicXMLImport x;
        ScoreBuilder b(1);
        // The second measure asks for 3 semitones, yet the first transpose stays in force, even
        // when its value could not be read.
        const std::string music = measure(1, transpose("", c.inner) + note("D", 5, 16)) +
                                  measure(2, transpose("", "><chromatic>3</chromatic>") + note("D", 5, 16));
        ReadResult r = readInto(x, b.window(), score({scorePart("P1")}, {{"P1", music}}));
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(x.m_parts[0].m_play_transposed, c.wanted) << c.inner;
    }

    // A numbered transpose holds for its staff only; the window's staff context takes it.
    const std::string music =
        measure(1, transpose("<staves>2</staves>" + clef(1, "G", 2) + clef(2, "F", 4),
                             " number=\"2\"><chromatic>-12</chromatic>") +
                       staffNote("C", 5, 16, 1, 1) + backup(16) + staffNote("C", 3, 16, 5, 2));
    const std::string path = writeScratch("transposed.xml", score({scorePart("P1")}, {{"P1", music}}));
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    ASSERT_TRUE(importFile(w, path));
    ASSERT_EQ(w->m_staff_count, 2);
    EXPECT_EQ(w->m_staff_contexts[0].m_play_transposed, 0);
    EXPECT_EQ(w->m_staff_contexts[1].m_play_transposed, -12);
}

// The measure is 3/4, but its G lasts 4 quarters. It has to become a dotted half that fills the
// measure and a quarter in the next one, joined by a tie.
TEST_F(MusicXMLImport, NotesLongerThanTheirMeasureAreTiedIntoTheNext)
{
    const std::string text =
        score({scorePart("P1")},
              {{"P1", measure(1, "<attributes><divisions>1</divisions><time><beats>3</beats><beat-type>4</beat-type>"
                                 "</time><clef><sign>G</sign><line>2</line></clef></attributes>" +
                                     note("G", 4, 4)) +
                          measure(2, note("A", 4, 2) + note("B", 4, 1))}});
    const std::string path = writeScratch("whole-in-3-4.xml", text);
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    ASSERT_TRUE(importFile(w, path));
    EXPECT_EQ(checkInvariants(w), "");
    KivVoice *v = ((KivPage *) w->m_pages->data)->getFirstSystem()->getStaff(0)->m_voices[0];
    KivChordOrRest *first = (KivChordOrRest *) g_list_nth_data(v->m_chord_or_rests, 0);
    KivChordOrRest *second = (KivChordOrRest *) g_list_nth_data(v->m_chord_or_rests, 1);
    KivChordOrRest *third = (KivChordOrRest *) g_list_nth_data(v->m_chord_or_rests, 2);
    EXPECT_EQ(first->m_length, NOTE_2);
    EXPECT_EQ(first->m_dot_count, 1);
    EXPECT_EQ(second->m_length, NOTE_4);
    EXPECT_EQ(first->getFirstNote()->m_tied_forward, second->getFirstNote());
    // The next measure starts in step: the A half after the tied quarter.
    EXPECT_EQ(third->m_midi_time, 46126080u);
    EXPECT_EQ(third->m_length, NOTE_2);
}

// Runs three imports that fail in different ways, by a bad note, by Cancel and by a missing file,
// and compares the window with its first state after each. A good import at the end shows that the
// same window can still take a new score.
TEST_F(MusicXMLImport, AFailedImportBringsThePreviousScoreBack)
{
    CORPUS_FOLDER_OR_SKIP(CORPUS, "musicxml");
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).rest(NOTE_2);
    b.layout();
    KivMainWindow *w = b.window();
    // File name, change flag and staff name are set to values that an import would replace, so it
    // shows if one of them is not brought back.
    strcpy(w->m_file_name, "/tmp/kept.kiv");
    w->m_config_changed = false;
    w->m_staff_contexts[0].m_staff_name = new KivPangoCairoText(nullptr, "Flute", "Serif", 0, 400, 0.4, 1.0, 1.0, false);
    // Taken after the staff name is set; the comparisons below use this one dump.
    const std::string before = ScoreDump::dump(w);

    // The XML is well formed and the fault is a note of 5 divisions, so the reader is already
    // inside the music when it fails.
    const std::string bad = writeScratch("bad.xml", score({scorePart("P1")},
                                                          {{"P1", measure(1, std::string(ATTRIBUTES_4_4) +
                                                                                 note("C", 4, 5))}}));
    EXPECT_FALSE(importFile(w, bad));
    ASSERT_NE(m_responder.last(), nullptr);
    EXPECT_NE(m_responder.last()->m_text.find("unsupported note length: 5 (divisions = 4)"), std::string::npos);
    EXPECT_EQ(ScoreDump::dump(w), before);
    EXPECT_STREQ(w->m_file_name, "/tmp/kept.kiv");
    EXPECT_FALSE(w->m_config_changed);
    ASSERT_NE(w->m_staff_contexts[0].m_staff_name, nullptr);
    EXPECT_STREQ(w->m_staff_contexts[0].m_staff_name->getText(), "Flute");

    // Cancel in the paper dialog keeps the score too.
    if (gdk_display_get_default() != nullptr) {
        // The paper dialog is tried with a display alone, because GTK needs one to build it.
        m_responder.clear();
        m_responder.answer("Paper", GTK_RESPONSE_CANCEL);
        EXPECT_FALSE(importFile(w, CORPUS + "/41a-MultiParts-Partorder.xml"));
        EXPECT_EQ(ScoreDump::dump(w), before);
        EXPECT_STREQ(w->m_file_name, "/tmp/kept.kiv");
        // Drops the scripted Cancel, which must not answer the paper dialog of the good import
        // further down.
        m_responder.clear();
    }

    // A file that cannot be opened changes nothing either.
    m_responder.clear();
    EXPECT_FALSE(importFile(w, scratch("missing.xml")));
    // The user has to be told once, and not by a series of messages.
    EXPECT_EQ(m_responder.countKind("error"), 1u);
    EXPECT_EQ(ScoreDump::dump(w), before);

    // A good import replaces name, history and staves.
    EXPECT_TRUE(importFile(w, CORPUS + "/41a-MultiParts-Partorder.xml"));
    // The import takes the old file name away, so saving cannot write over the earlier score by
    // that name.
    EXPECT_STREQ(w->m_file_name, "");
    EXPECT_TRUE(w->m_config_changed);
    EXPECT_EQ(w->m_staff_count, 4);
    EXPECT_EQ(checkInvariants(w), "");
}

// Calls the voice's append step directly, with a part record built by hand, so that the measure
// length can be 0.
TEST_F(MusicXMLImport, AFirstMeasureOfNoLengthImports)
{
    // The whole first measure is missing: a first measure of length 0 gives nothing to take.
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    KivPage *page = (KivPage *) w->m_pages->data;
    KivVoice *v = page->getFirstSystem()->getStaff(0)->m_voices[0];
    v->deleteAllElements();
    KivImporterPart part;
    part.m_voices[0] = g_list_append(nullptr, new KivChordOrRest(nullptr, TYPE_CHORD, false, 0, 0, NOTE_4, NORMAL_NOTE, 0, 0));
    // Both import marks are reset, so the voice begins as if nothing had been appended yet.
    v->m_first_imported = v->m_last_appended = nullptr;
    v->appendElementsOfMeasureLength(&part, 0);
    EXPECT_EQ(v->m_chord_or_rests, nullptr);
    // Taking nothing must leave the mark null: there is no first element for it to point to.
    EXPECT_EQ(v->m_first_imported, nullptr);
    // The constant serves as a length in ticks here. A measure of one quarter takes the one
    // quarter chord, so the call with 0 before it has not used the part up.
    v->appendElementsOfMeasureLength(&part, NOTE_4);
    EXPECT_EQ(g_list_length(v->m_chord_or_rests), 1u);
    // g_list_free releases the list cells and not the chord they point to. The pointer is then
    // cleared, because the record still exists and would otherwise hold freed memory when it is
    // destroyed.
    g_list_free(part.m_voices[0]);
    part.m_voices[0] = nullptr;
}

// Drives the menu action itself instead of do_import(), so the question about unsaved changes and
// the file chooser are part of the test.
TEST_F(MusicXMLImport, TheActionAsksAboutChangesThenImportsTheChosenFile)
{
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "no display for the file chooser";
    CORPUS_FOLDER_OR_SKIP(CORPUS, "musicxml");
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    // The question about saving comes up because the score is marked as changed.
    w->m_config_changed = true;
    const std::string before = ScoreDump::dump(w);

    // Cancel in "Save Changes ?" stops before the chooser.
    m_responder.answer("warning", GTK_RESPONSE_CANCEL);
    KivMainWindow::import_musicxml(nullptr, w);
    EXPECT_EQ(m_responder.countKind("file"), 0u);
    EXPECT_EQ(ScoreDump::dump(w), before);

    // No goes on without saving; the chosen file replaces the score.
    m_responder.clear();
    m_responder.answer("warning", GTK_RESPONSE_NO);
    // The queued path is what the file chooser will return.
    m_responder.queueFile((CORPUS + "/41a-MultiParts-Partorder.xml").c_str());
    captureTrace();
    KivMainWindow::import_musicxml(nullptr, w);
    takeTrace();
    EXPECT_EQ(w->m_staff_count, 4);
    EXPECT_EQ(checkInvariants(w), "");
}

// Exports the files that import and compiles them side by side. One shell script starts the
// LilyPond runs, and their output is examined after the last has ended.
TEST_F(MusicXMLImport, ImportedFilesExportToLilyPondThatCompiles)
{
    CORPUS_FOLDER_OR_SKIP(CORPUS, "musicxml");
    ASSERT_EQ(system("lilypond --version > /dev/null 2>&1"), 0) << "lilypond is not installed";
    const std::string dir = scratch("lily");
    mkdir(dir.c_str(), 0755);
    std::vector<std::string> names;
    // Leaves the script at once if the folder is missing, since the runs would otherwise write
    // into the current folder.
    std::string script = "cd '" + dir + "' || exit 1\n";
    for (const auto &entry : std::filesystem::directory_iterator(CORPUS)) {
        if (entry.path().extension() != ".xml") continue;
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        // Files that the reader refuses are passed over here; which ones those are is checked
        // against the table in the corpus test.
        if (!importFile(w, entry.path().string())) continue;
        const std::string name = entry.path().stem().string();
        FILE *out = fopen((dir + "/" + name + ".ly").c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::vector<unsigned char> selected(w->m_staff_count, 1), keep(w->m_staff_count, 0);
        w->exportLilyPond(out, false, selected.data(), keep.data());
        names.push_back(name);
        // The & starts each run in the background, and the "wait" added after the loop holds the
        // script until the last one is done.
        script += "lilypond --loglevel=WARN -o '" + name + "' '" + name + ".ly' > '" + name + ".err' 2>&1 &\n";
    }
    script += "wait\n";
    // Without this the test would pass with nothing checked if no file had been imported.
    ASSERT_FALSE(names.empty());
    // A plain wait ends with 0 even if one of the runs has failed. This status therefore covers
    // the shell and the cd; the .err files below tell about LilyPond.
    ASSERT_EQ(system(script.c_str()), 0);
    for (const std::string &name : names) {
        const std::string err = readFile(dir + "/" + name + ".err");
        EXPECT_EQ(err.find("error:"), std::string::npos) << name << ":\n" << err;
        EXPECT_EQ(err.find("warning: barcheck failed"), std::string::npos) << name << ":\n" << err;
    }
}

// Tries the action first without a recorded staff, which has to end in a message, and then with
// one taken from a second score.
TEST_F(MusicXMLImport, TheRecordedStaffIsPastedAtTheSelection)
{
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    b.voice(0, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    b.layout();
    KivResource::m_recorded_staff = nullptr;
    KivMainWindow::import_recorded(nullptr, w);
    ASSERT_NE(m_responder.last(), nullptr);
    EXPECT_EQ(m_responder.last()->m_text, "No recorded staff found");

    ScoreBuilder take(1);
    take.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_2);
    take.layout();
    // The recorded staff still belongs to the second score. The static pointer is therefore set
    // back to null after the import, before that score goes away at the end of the test.
    KivResource::m_recorded_staff = take.staff(0);
    KivVoice *v = b.staff(0)->m_voices[0];
    // The selected element is the paste position: the first rest, at time 0.
    w->m_selected_chord_or_rest = (KivChordOrRest *) v->m_chord_or_rests->data;
    KivMainWindow::import_recorded(nullptr, w);
    KivResource::m_recorded_staff = nullptr;
    // Looks the voice up again through the page, so the checks see the score as it is after the
    // paste and do not depend on the earlier pointer.
    v = ((KivPage *) w->m_pages->data)->getFirstSystem()->getStaff(0)->m_voices[0];
    // At least three, since rests may still follow the pasted notes.
    ASSERT_GE(g_list_length(v->m_chord_or_rests), 3u);
    // Start times in ticks, for which the note constants serve as well: the second chord begins
    // after a quarter, the third after two quarters, which is a half.
    const unsigned long long times[3] = {0, NOTE_4, NOTE_2};
    for (int i = 0; i < 3; i++) {
        KivChordOrRest *e = (KivChordOrRest *) g_list_nth_data(v->m_chord_or_rests, (guint) i);
        EXPECT_TRUE(e->isChord()) << i;
        EXPECT_EQ(e->m_midi_time, times[i]) << i;
    }
}
