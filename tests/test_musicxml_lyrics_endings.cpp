// MusicXML lyrics and endings as other programs write them: every syllable of the file arrives
// on a line of its staff's first voice (verses of later voices, named lines, elisions), and
// every bar arrives, with the endings the score can number. The page, the LilyPond export and
// the saved file agree, and a saved import reads back to the same bytes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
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
#include "support/MusicXMLText.h"
#include "support/ReadBack.h"
#include "support/SavedScore.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreInvariants.h"
#include "support/TraceCapture.h"

namespace {

const char *FOLDER = "musicxml-lyrics-endings";


const std::string ATTRIBUTES = "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                               "</time><clef><sign>G</sign><line>2</line></clef></attributes>";

// A note of the given step and octave, quarters long, in a voice, with lyrics inside.
std::string note(const std::string &pitch, int quarters, int voice, const std::string &lyrics = "")
{
    return "<note><pitch><step>" + pitch.substr(0, 1) + "</step><octave>" + pitch.substr(1) + "</octave></pitch>" +
           "<duration>" + std::to_string(quarters) + "</duration><voice>" + std::to_string(voice) + "</voice>" +
           lyrics + "</note>";
}

std::string rest(int quarters, int voice)
{
    return "<note><rest/><duration>" + std::to_string(quarters) + "</duration><voice>" + std::to_string(voice) +
           "</voice></note>";
}

std::string backup(int quarters) { return "<backup><duration>" + std::to_string(quarters) + "</duration></backup>"; }

// <lyric number="..."> (no number for null) with the inside given.
std::string lyric(const char *number, const std::string &inside, const char *name = nullptr)
{
    std::string s = "<lyric";
    if (number != nullptr) s += std::string(" number=\"") + number + "\"";
    if (name != nullptr) s += std::string(" name=\"") + name + "\"";
    return s + ">" + inside + "</lyric>";
}

std::string word(const char *number, const char *text, const char *syllabic = "single")
{
    return lyric(number, std::string("<syllabic>") + syllabic + "</syllabic><text>" + text + "</text>");
}

template <typename F> void forEachSystem(KivMainWindow *w, F f)
{
    for (GList *p = w->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next) f((KivSystem *) s->data);
}

// The syllables of the first voices, staff by staff, as "line:text" in time order; with the
// count of syllables on other voices, which the score file does not keep.
std::vector<std::string> syllables(KivMainWindow *w, int *elsewhere = nullptr)
{
    std::vector<std::string> all;
    if (elsewhere) *elsewhere = 0;
    forEachSystem(w, [&](KivSystem *system) {
        for (int st = 0; st < system->getStaffCount(); st++)
            for (int v = 0; v < 4; v++)
                for (GList *l = system->getStaff(st)->m_voices[v]->m_chord_or_rests; l; l = l->next) {
                    KivChordOrRest *e = (KivChordOrRest *) l->data;
                    for (int line = 0; line < LYRICS_LINE_COUNT; line++) {
                        if (e->m_lyrics[line] == nullptr) continue;
                        if (v == 0) all.push_back(std::to_string(line + 1) + ":" + e->m_lyrics[line]->getText());
                        else if (elsewhere) (*elsewhere)++;
                    }
                }
    });
    return all;
}

// The LilyPond export of the window; the file's name is returned.
std::string exportLilyPond(KivMainWindow *w, const std::string &name)
{
    const std::string dir = scratchFile(FOLDER, "lily");
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name + ".ly";
    FILE *out = fopen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    if (out == nullptr) return path;
    std::vector<unsigned char> selected(w->m_staff_count, 1), keep(w->m_staff_count, 0);
    w->exportLilyPond(out, false, selected.data(), keep.data());
    fclose(out);
    return path;
}

// The syllables of one lyrics block of the export ("StaffALyricsB" is line 2 of the first
// staff), blanks of empty places left out.
std::vector<std::string> lilySyllables(const std::string &ly, int line)
{
    const std::string head = std::string("StaffALyrics") + (char) ('A' + line) + " = \\lyricmode{";
    std::vector<std::string> found;
    size_t at = ly.find(head);
    if (at == std::string::npos) return found;
    at += head.size();
    const size_t end = ly.find('}', at);
    for (size_t p = ly.find('"', at); p != std::string::npos && p < end; p = ly.find('"', p + 1)) {
        size_t q = p + 1;
        while (q < end && !(ly[q] == '"' && ly[q - 1] != '\\')) q++;
        const std::string text = ly.substr(p + 1, q - p - 1);
        if (text != " ") found.push_back(text);
        p = q;
    }
    return found;
}

// LilyPond's errors on the exports, given by their paths in the folder's "lily" subfolder.
void expectLilyPondCompiles(const std::vector<std::string> &paths)
{
    std::vector<std::string> names;
    for (const std::string &path : paths) names.push_back(path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 4));
    expectLilyPondCompilesIn(scratchFile(FOLDER, "lily"), names);
}

class MusicXMLLyricsEndings : public testing::Test {
protected:
    void SetUp() override { KivDialogRunner::setResponder(&m_responder); }
    void TearDown() override { KivDialogRunner::setResponder(nullptr); }

    // Imports the file through the window; the importer's warning lands in *warning.
    bool importFile(KivMainWindow *w, const std::string &path, std::string *warning = nullptr)
    {
        KivMusicXMLImport importer;
        captureTrace();
        const bool ok = w->do_import(&importer, path.c_str(), true);
        takeTrace();
        if (warning) *warning = importer.getWarningText();
        return ok;
    }

    bool import(KivMainWindow *w, const std::string &name, const std::string &text, std::string *warning = nullptr)
    {
        return importFile(w, writeScratchFile(FOLDER, name + ".xml", text), warning);
    }

    // Saves the window, opens the file in another and saves that: the same bytes. The window
    // that read it back is handed to check.
    template <typename F> void expectSaveOpenSaveKeeps(KivMainWindow *w, const std::string &name, F check)
    {
        const std::string saved = savedScoreText(w);
        const std::string path = writeScratchFile(FOLDER, name + ".kiv", saved);
        ScoreBuilder again(1);
        ASSERT_TRUE(readScoreInto(again.window(), path));
        EXPECT_EQ(savedScoreText(again.window()), saved);
        check(again.window());
    }

    KivScriptedResponder m_responder;
};

}   // namespace

// ---------------------------------------------------------------------------------------------
// Lyrics

TEST_F(MusicXMLLyricsEndings, EverySyllableArrivesOnTheFirstVoiceInTheExportAndAfterOpen)
{
    struct Case {
        const char *name;
        std::vector<std::string> measures;
        std::vector<std::string> wanted;   // line:text on the first voice, in time order
    } cases[] = {
        // Two voices singing line 1 at the same times: the second voice's verse takes line 2.
        {"two-voices-one-line",
         {ATTRIBUTES + note("E5", 2, 1, word("1", "up1")) + note("D5", 2, 1, word("1", "up2")) + backup(4) +
              note("C4", 2, 2, word("1", "low1")) + note("B3", 2, 2, word("1", "low2")),
          note("E5", 4, 1, word("1", "up3")) + backup(4) + note("C4", 4, 2, word("1", "low3"))},
         {"1:up1", "2:low1", "1:up2", "2:low2", "1:up3", "2:low3"}},
        // The line stays the same for the whole part, also where the first voice is silent
        // on its own line.
        {"verse-keeps-its-line",
         {ATTRIBUTES + note("E5", 2, 1, word("1", "a")) + note("D5", 2, 1) + backup(4) + note("C4", 2, 2, word("1", "x")) +
              note("B3", 2, 2, word("1", "y"))},
         {"1:a", "2:x", "2:y"}},
        // Three voices; the third one's two verses go after the others'.
        {"three-voices",
         {ATTRIBUTES + note("E5", 4, 1, word("1", "one")) + backup(4) + note("C5", 4, 2, word("1", "two")) + backup(4) +
              note("C4", 4, 3, word("1", "three") + word("2", "four"))},
         {"1:one", "2:two", "3:three", "4:four"}},
        // A second voice's own verse 2 keeps its number when line 2 is free.
        {"second-verse-of-voice-2",
         {ATTRIBUTES + note("E5", 4, 1, word("1", "eins")) + backup(4) + note("C4", 4, 2, word("2", "zwei"))},
         {"1:eins", "2:zwei"}},
        // Numbers and names on one note: each distinct one takes the next line.
        {"numbers-and-names",
         {ATTRIBUTES + note("C5", 2, 1, word("1", "a") + word("2", "b") + word("iij", "c")) +
              note("D5", 2, 1, word("iij", "f") + word("1", "d"))},
         {"1:a", "2:b", "3:c", "1:d", "3:f"}},
        // The same number under two names: the second name takes a line of its own.
        {"number-with-names",
         {ATTRIBUTES +
              note("C5", 2, 1,
                   lyric("1", "<syllabic>single</syllabic><text>Verse</text>", "verse") +
                       lyric("1", "<syllabic>single</syllabic><text>Chorus</text>", "chorus")) +
              note("D5", 2, 1, lyric("1", "<syllabic>single</syllabic><text>again</text>", "chorus"))},
         {"1:Verse", "2:Chorus", "2:again"}},
        // Texts of one lyric make one syllable, joined by the elision; an empty elision joins
        // with the no-break blank, none at all joins directly; the last syllabic counts.
        {"elisions",
         {ATTRIBUTES +
          note("C5", 1, 1, lyric("1", "<syllabic>single</syllabic><text>d</text><elision/><text>e</text>")) +
          note("D5", 1, 1, lyric("1", "<text>lo</text><elision>\u203f</elision><text>a</text>")) +
          note("E5", 1, 1, lyric("1", "<text>Ky</text><text>rie</text>")) +
          note("F5", 1, 1,
               lyric("1", "<syllabic>begin</syllabic><text>mi</text><elision> </elision><syllabic>middle</syllabic>"
                          "<text>a</text>"))},
         {"1:d\\.e", "1:lo\u203fa", "1:Kyrie", "1:mi a-"}},
    };
    std::vector<std::string> lily;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        std::string warning;
        ASSERT_TRUE(import(w, k.name, onePart(k.measures), &warning)) << (m_responder.last() ? m_responder.last()->m_text : "");
        int elsewhere = 0;
        EXPECT_EQ(syllables(w, &elsewhere), k.wanted);
        EXPECT_EQ(elsewhere, 0);
        EXPECT_EQ(warning.find("dropped"), std::string::npos) << warning;
        EXPECT_EQ(checkInvariants(w), "");
        // Every syllable stands in its line's lyrics block, in order.
        const std::string path = exportLilyPond(w, k.name);
        const std::string ly = readFile(path);
        for (int line = 0; line < LYRICS_LINE_COUNT; line++) {
            std::vector<std::string> wanted;
            for (const std::string &s : k.wanted) {
                if (s[0] - '1' != line) continue;
                std::string text = s.substr(2);
                if (text.back() == '-') text.pop_back();
                char *lilyText = KivPangoCairoText::makeLilyString(text.c_str());
                wanted.push_back(std::string(lilyText + 1, strlen(lilyText) - 2));
                g_free(lilyText);
            }
            EXPECT_EQ(lilySyllables(ly, line), wanted) << "line " << line + 1;
        }
        lily.push_back(path);
        expectSaveOpenSaveKeeps(w, k.name, [&](KivMainWindow *again) { EXPECT_EQ(syllables(again), k.wanted); });
    }
    expectLilyPondCompiles(lily);
}

TEST_F(MusicXMLLyricsEndings, TheWarningNamesOnlySyllablesThatFoundNoPlace)
{
    std::string five;
    for (int i = 1; i <= 5; i++) five += word(std::to_string(i).c_str(), ("v" + std::to_string(i)).c_str());
    struct Case {
        const char *name;
        std::vector<std::string> measures;
        std::vector<std::string> wanted;
        const char *warning;   // a part of it; null: no warning
    } cases[] = {
        // Where the first voice rests there is no chord to sing on.
        {"first-voice-rests",
         {ATTRIBUTES + rest(2, 1) + note("F5", 2, 1, word("1", "two")) + backup(4) + note("C4", 2, 2, word("1", "x")) +
          note("D4", 2, 2, word("1", "y"))},
         {"1:two", "2:y"},
         "1 syllables of a later voice dropped where the first voice of their staff has no note"},
        // Five verses on the first voice leave no line for the second voice's.
        {"no-line-left",
         {ATTRIBUTES + note("E5", 4, 1, five) + backup(4) + note("C4", 4, 2, word("1", "x"))},
         {"1:v1", "2:v2", "3:v3", "4:v4", "5:v5"},
         "no lyric line left"},
        // Where the first voice's chord starts later, nothing can hold the syllable; where it
        // starts together, the verse takes its line even after a syllable was dropped.
        {"offbeat",
         {ATTRIBUTES + note("E5", 4, 1, word("1", "a")) + backup(4) + rest(1, 2) + note("C4", 3, 2, word("1", "off")),
          note("E5", 4, 1, word("1", "b")) + backup(4) + note("C4", 4, 2, word("1", "on"))},
         {"1:a", "1:b", "2:on"},
         "where the first voice of their staff has no note"},
        // A sixth verse is more than the score holds.
        {"sixth-verse", {ATTRIBUTES + note("E5", 4, 1, five + word("6", "v6"))},
         {"1:v1", "2:v2", "3:v3", "4:v4", "5:v5"},
         "after the fifth dropped"},
        {"all-placed",
         {ATTRIBUTES + note("E5", 4, 1, word("1", "a")) + backup(4) + note("C4", 4, 2, word("1", "b"))},
         {"1:a", "2:b"},
         nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        std::string warning;
        ASSERT_TRUE(import(w, k.name, onePart(k.measures), &warning));
        EXPECT_EQ(syllables(w), k.wanted);
        if (k.warning == nullptr) {
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_NE(warning.find(k.warning), std::string::npos) << warning;
            // Only what found no place is named.
            EXPECT_EQ(warning.find("; "), std::string::npos) << warning;
        }
    }
}

TEST_F(MusicXMLLyricsEndings, TheReproFilesKeepEverySyllable)
{
    REPRO_FOLDER_OR_SKIP(repro);
    struct Case {
        const char *file;
        std::vector<std::string> wanted;
    } cases[] = {
        {"lyr-v2-both.xml", {"1:up1", "2:low1", "1:up2", "2:low2"}},
        {"lyr-v2.xml", {"1:la"}},
        {"lyric-names.xml", {"1:Verse", "2:Chorus"}},
        {"lyric-elision.xml", {"1:d\\.e"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file);
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        ASSERT_TRUE(importFile(w, repro + "/" + k.file)) << (m_responder.last() ? m_responder.last()->m_text : "");
        EXPECT_EQ(syllables(w), k.wanted);
        expectSaveOpenSaveKeeps(w, k.file, [&](KivMainWindow *again) { EXPECT_EQ(syllables(again), k.wanted); });
    }
}

// ---------------------------------------------------------------------------------------------
// Bars and endings

namespace {

// Bar n of a test piece: a whole note whose pitch tells the bar, or a whole rest; barlines
// at its left and right.
std::string bar(int n, bool sounding, const std::string &left = "", const std::string &right = "")
{
    static const char *steps = "CDEFGAB";
    std::string s;
    if (!left.empty()) s += "<barline location=\"left\">" + left + "</barline>";
    if (n == 1) s += ATTRIBUTES;
    s += sounding ? note(std::string(1, steps[(n - 1) % 7]) + std::to_string(4 + (n - 1) / 7), 4, 1) : rest(4, 1);
    if (!right.empty()) s += "<barline location=\"right\">" + right + "</barline>";
    return s;
}

std::string ending(const char *number, const char *type)
{
    return std::string("<ending number=\"") + number + "\" type=\"" + type + "\"/>";
}

const std::string FORWARD = "<repeat direction=\"forward\"/>";
const std::string BACKWARD = "<repeat direction=\"backward\"/>";

// What each measure of the first voice holds, in order: the MIDI pitch of its chord, 0 for rests.
std::vector<int> barContents(KivMainWindow *w)
{
    std::vector<int> bars;
    forEachSystem(w, [&](KivSystem *system) {
        KivVoice *v = system->getStaff(0)->m_voices[0];
        KivMeasure *current = nullptr;
        for (GList *l = v->m_chord_or_rests; l; l = l->next) {
            KivChordOrRest *e = (KivChordOrRest *) l->data;
            if (e->m_measure != current) {
                current = e->m_measure;
                bars.push_back(0);
            }
            if (e->isChord()) bars.back() = ((KivNote *) e->m_notes->data)->getCurrentPitch();
        }
    });
    return bars;
}

std::string specialMeasures(KivMainWindow *w)
{
    std::ostringstream out;
    for (GList *l = w->m_special_measures; l; l = l->next) {
        const SpecialMeasure *m = (const SpecialMeasure *) l->data;
        out << m->m_measure_number << ":" << std::hex << m->m_type << std::dec << " ";
    }
    return out.str();
}

}   // namespace

TEST_F(MusicXMLLyricsEndings, EveryBarArrivesWithTheEndingsTheScoreCanNumber)
{
    struct Bar {
        bool sounding;
        std::string left, right;
    };
    struct Case {
        const char *name;
        std::vector<Bar> bars;
        const char *marks;     // the special measures
        const char *warning;   // a part of it; null: none
    } cases[] = {
        // Endings 1, 2, "3, 5, 7", "4, 6" and 8, the last bars resting: the score numbers the
        // first two; the others keep their bars and repeat signs.
        {"many-endings",
         {{true, FORWARD, ""}, {true, "", ""}, {true, ending("1", "start"), ending("1", "stop") + BACKWARD},
          {true, ending("2", "start"), ending("2", "stop") + BACKWARD},
          {true, ending("3, 5, 7", "start"), ending("3, 5, 7", "stop") + BACKWARD},
          {true, ending("4, 6", "start"), ""}, {true, "", ending("4, 6", "stop") + BACKWARD},
          {true, ending("8", "start"), ending("8", "discontinue")}, {true, "", ""}, {true, "", ""}, {false, "", ""},
          {false, "", ""}},
         "1:1 3:100 4:10202 5:20002 6:2 8:2 ", "endings numbered other than 1 and 2"},
        // A repeat inside a first ending: its endings get no brackets, the outer ones keep theirs.
        {"nested-in-first-ending",
         {{true, FORWARD, ""}, {true, ending("1", "start"), ""}, {true, FORWARD, ""},
          {true, ending("1", "start"), ending("1", "stop") + BACKWARD},
          {true, ending("2", "start"), ending("2", "stop") + ending("1", "stop") + BACKWARD},
          {true, ending("2", "start"), ending("2", "discontinue")}, {true, "", ""}, {false, "", ""}},
         "1:1 2:100 3:1 5:2 6:10202 7:20000 ", "endings inside other endings"},
        // Nested repeats, each with its endings one after the other.
        {"nested-repeats",
         {{true, FORWARD, ""}, {true, FORWARD, ""}, {true, "", BACKWARD},
          {true, ending("1", "start"), ending("1", "stop") + BACKWARD},
          {true, ending("2", "start"), ending("2", "discontinue")}, {false, "", ""}},
         "1:1 2:1 4:102 5:10202 6:20000 ", nullptr},
        // A second ending of two bars ends after its second bar; one the file leaves open
        // ends with the part.
        {"long-second-ending",
         {{true, FORWARD, ""}, {true, ending("1", "start"), ending("1", "stop") + BACKWARD},
          {true, ending("2", "start"), ""}, {true, "", ending("2", "discontinue")}, {false, "", ""}},
         "1:1 2:100 3:10202 5:20000 ", nullptr},
        {"open-second-ending",
         {{true, FORWARD, ""}, {true, ending("1", "start"), ending("1", "stop") + BACKWARD},
          {true, ending("2", "start"), ""}, {false, "", ""}},
         "1:1 2:100 3:10202 5:20000 ", nullptr},
    };
    std::vector<std::string> lily;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> measures;
        std::vector<int> wanted;
        for (size_t i = 0; i < k.bars.size(); i++) {
            measures.push_back(bar((int) i + 1, k.bars[i].sounding, k.bars[i].left, k.bars[i].right));
            static const int pitches[7] = {0, 2, 4, 5, 7, 9, 11};
            wanted.push_back(k.bars[i].sounding ? 60 + 12 * ((int) i / 7) + pitches[i % 7] : 0);
        }
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        std::string warning;
        ASSERT_TRUE(import(w, k.name, onePart(measures), &warning));
        // The file's bars come first; the layout only fills the last system with rests.
        auto expectBars = [&](KivMainWindow *window) {
            std::vector<int> bars = barContents(window);
            ASSERT_GE(bars.size(), wanted.size());
            EXPECT_EQ(std::vector<int>(bars.begin(), bars.begin() + (long) wanted.size()), wanted);
            for (size_t i = wanted.size(); i < bars.size(); i++) EXPECT_EQ(bars[i], 0) << "measure " << i + 1;
            EXPECT_EQ(specialMeasures(window), k.marks);
        };
        expectBars(w);
        if (k.warning == nullptr) {
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_NE(warning.find(k.warning), std::string::npos) << warning;
        }
        EXPECT_EQ(checkInvariants(w), "");
        lily.push_back(exportLilyPond(w, k.name));
        expectSaveOpenSaveKeeps(w, k.name, expectBars);
    }
    expectLilyPondCompiles(lily);
}
