// MusicXML clefs, keys, ties and unpitched notes as other programs write them: an attribute
// holds on its staff from its own time on, also after a backup; each staff keeps its own key
// changes; a tie the score cannot hold and a note without pitch import with one warning. Each
// result is saved, read back and saved again, and its LilyPond export compiles.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/Corpus.h"
#include "support/FileText.h"
#include "support/MusicXMLText.h"
#include "support/GlyphRecorder.h"
#include "support/MusicFont.h"
#include "support/PageImage.h"
#include "support/ReadBack.h"
#include "support/SavedScore.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreInvariants.h"
#include "support/TraceCapture.h"

namespace {

const char *const DIR = "musicxml-attributes";


// "C#5", "Bb3", "E5": step, optional alter, octave.
std::string n(const std::string &pitch, int quarters, int voice = 1, int staff = 0, const std::string &extra = "")
{
    std::string s = "<note><pitch><step>" + pitch.substr(0, 1) + "</step>";
    if (pitch.size() == 3) s += std::string("<alter>") + (pitch[1] == '#' ? "1" : "-1") + "</alter>";
    s += "<octave>" + pitch.substr(pitch.size() - 1) + "</octave></pitch><duration>" + std::to_string(quarters) +
         "</duration>" + extra + "<voice>" + std::to_string(voice) + "</voice>";
    if (staff > 0) s += "<staff>" + std::to_string(staff) + "</staff>";
    return s + "</note>";
}

std::string backup(int quarters) { return "<backup><duration>" + std::to_string(quarters) + "</duration></backup>"; }

std::string forward(int quarters, int voice)
{
    return "<forward><duration>" + std::to_string(quarters) + "</duration><voice>" + std::to_string(voice) +
           "</voice></forward>";
}

std::string clef(const char *sign, int line, int staff = 0)
{
    return std::string("<attributes><clef") + (staff > 0 ? " number=\"" + std::to_string(staff) + "\"" : "") +
           "><sign>" + sign + "</sign><line>" + std::to_string(line) + "</line></clef></attributes>";
}

std::string key(int fifths, int staff = 0)
{
    return std::string("<attributes><key") + (staff > 0 ? " number=\"" + std::to_string(staff) + "\"" : "") +
           "><fifths>" + std::to_string(fifths) + "</fifths></key></attributes>";
}

// A struck note: staff, start in quarters, MIDI pitch (tied continuations are left out).
using Struck = std::tuple<int, double, int>;

// Walks every element of the score with its staff (1-based) and start in quarters.
template <typename F> void forEachElement(KivMainWindow *w, F f)
{
    unsigned long long start = 0;
    bool first = true;
    for (GList *p = w->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next) {
            KivSystem *system = (KivSystem *) s->data;
            const unsigned long long offset = first ? w->m_upbeat_inverse : 0;
            for (int st = 0; st < system->getStaffCount(); st++) {
                KivStaff *staff = system->getStaff(st);
                for (KivVoice *v : staff->m_voices)
                    for (GList *l = v ? v->m_chord_or_rests : nullptr; l; l = l->next) {
                        KivChordOrRest *e = (KivChordOrRest *) l->data;
                        f(st + 1, (double) (start + e->m_midi_time - offset) / NOTE_4, e, system);
                    }
                for (GList *l = staff->m_staff_elements; l; l = l->next) {
                    KivChordOrRest *e = (KivChordOrRest *) l->data;
                    f(st + 1, (double) (start + e->m_midi_time - offset) / NOTE_4, e, system);
                }
            }
            start += system->getSystemDuration() - offset;
            first = false;
        }
}

std::vector<Struck> struck(KivMainWindow *w)
{
    std::vector<Struck> all;
    forEachElement(w, [&all](int staff, double quarter, KivChordOrRest *e, KivSystem *) {
        if (!e->isChord()) return;
        for (GList *l = e->m_notes; l; l = l->next) {
            KivNote *note = (KivNote *) l->data;
            if (note->m_tied_backward == nullptr) all.emplace_back(staff, quarter, note->getCurrentPitch());
        }
    });
    std::sort(all.begin(), all.end());
    return all;
}

// Clef and key changes: staff, measure number, quarter, "clef 1" (its kind) or "key -3".
using Change = std::tuple<int, int, double, std::string>;

std::vector<Change> staffChanges(KivMainWindow *w)
{
    std::vector<Change> all;
    forEachElement(w, [&all](int staff, double quarter, KivChordOrRest *e, KivSystem *system) {
        if (e->m_type != TYPE_CLEF && e->m_type != TYPE_KEYSIG) return;
        KivMeasure *m = system->getMeasure(e->m_midi_time);
        all.emplace_back(staff, m ? m->m_measure_number : -1, quarter,
                         std::string(e->m_type == TYPE_CLEF ? "clef " : "key ") + std::to_string((int) e->m_length));
    });
    std::sort(all.begin(), all.end());
    return all;
}

std::vector<std::string> lyrics(KivMainWindow *w)
{
    std::vector<std::pair<double, std::string>> all;
    forEachElement(w, [&all](int, double quarter, KivChordOrRest *e, KivSystem *) {
        if (!e->isChord()) return;
        for (int line = 0; line < LYRICS_LINE_COUNT; line++)
            if (e->m_lyrics[line] != nullptr) all.emplace_back(quarter, e->m_lyrics[line]->getText());
    });
    std::sort(all.begin(), all.end());
    std::vector<std::string> texts;
    for (const auto &a : all) texts.push_back(a.second);
    return texts;
}

// Natural signs drawn on every page.
int naturalsDrawn(KivMainWindow *w)
{
    GlyphRecorder rec;
    for (GList *p = w->m_pages; p; p = p->next) PageImage image((KivPage *) p->data);
    return rec.count(83);
}

std::string exportLilyPond(KivMainWindow *w, const std::string &name)
{
    const std::string dir = scratchFile(DIR, "lily");
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name + ".ly";
    FILE *out = fopen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    if (out == nullptr) return "";
    std::vector<unsigned char> selected(w->m_staff_count, 1), keep(w->m_staff_count, 0);
    w->exportLilyPond(out, false, selected.data(), keep.data());
    fclose(out);
    return readFile(path);
}

void expectLilyPondCompiles(const std::vector<std::string> &names) { expectLilyPondCompilesIn(scratchFile(DIR, "lily"), names); }

class MusicXMLAttributes : public testing::Test {
protected:
    void SetUp() override
    {
        loadMusicFont();
        KivDialogRunner::setResponder(&m_responder);
    }
    void TearDown() override { KivDialogRunner::setResponder(nullptr); }

    bool import(KivMainWindow *w, const std::string &name, const std::string &text, std::string *warning)
    {
        const std::string path = writeScratchFile(DIR, name + ".xml", text);
        KivMusicXMLImport importer;
        captureTrace();
        const bool ok = w->do_import(&importer, path.c_str(), true);
        takeTrace();
        *warning = importer.getWarningText();
        return ok;
    }

    // Imports the text and checks the notes struck, the clef and key changes of each staff
    // and the warning (a part of it, said once; none: no warning). False: not imported.
    bool importAndCheck(KivMainWindow *w, const std::string &name, const std::string &text,
                        const std::vector<Struck> &wanted, const std::vector<Change> &changes,
                        const char *expectedWarning)
    {
        std::string warning;
        m_responder.clear();
        const bool imported = import(w, name, text, &warning);
        EXPECT_TRUE(imported) << (m_responder.last() ? m_responder.last()->m_text : "");
        if (!imported) return false;
        EXPECT_EQ(checkInvariants(w), "");
        EXPECT_EQ(struck(w), wanted);
        EXPECT_EQ(staffChanges(w), changes);
        if (expectedWarning == nullptr) {
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_NE(warning.find(expectedWarning), std::string::npos) << warning;
            EXPECT_EQ(warning.find(expectedWarning), warning.rfind(expectedWarning)) << "said once: " << warning;
        }
        return true;
    }

    // Saves the window, opens the file in another and saves that: the same music and the same
    // bytes.
    void expectSavedAsRead(KivMainWindow *w, const std::string &name)
    {
        const std::string path = scratchFile(DIR, name + ".kiv");
        ASSERT_TRUE(w->writeScoreFile(path.c_str()));
        ScoreBuilder again(1);
        std::string trace;
        ASSERT_TRUE(readScoreInto(again.window(), path, &trace)) << trace;
        EXPECT_EQ(checkInvariants(again.window()), "");
        EXPECT_EQ(struck(again.window()), struck(w));
        EXPECT_EQ(staffChanges(again.window()), staffChanges(w));
        EXPECT_EQ(lyrics(again.window()), lyrics(w));
        EXPECT_EQ(savedScoreText(again.window()), readFile(path));
    }

    KivScriptedResponder m_responder;
};

}   // namespace

TEST_F(MusicXMLAttributes, TheReproFilesImportAsWrittenAndSurviveSaveAndOpen)
{
    REPRO_FOLDER_OR_SKIP(repro);
    struct Case {
        const char *file;
        std::vector<Struck> wanted;
        const char *warning;   // a part of it; none: no warning
        std::vector<Change> changes;
    } cases[] = {
        // The tie from voice 1 into voice 2 is dropped: the G4 of voice 2 is struck.
        {"tie-across-voices", {{1, 0, 67}, {1, 1, 67}, {1, 1, 69}}, "ties", {}},
        {"clef-after-backup",
         {{1, 0, 60}, {1, 0, 76}, {1, 1, 74}, {1, 2, 62}, {1, 2, 72}, {1, 3, 71},
          {1, 4, 52}, {1, 4, 69}, {1, 5, 67}, {1, 6, 53}, {1, 6, 65}, {1, 7, 64}},
         nullptr, {{1, 2, 4, "clef " + std::to_string(BASS_CLEF)}}},
        {"key-after-backup",
         {{1, 0, 60}, {1, 0, 76}, {1, 1, 74}, {1, 2, 62}, {1, 2, 72}, {1, 3, 71},
          {1, 4, 64}, {1, 4, 69}, {1, 5, 67}, {1, 6, 65}, {1, 6, 65}, {1, 7, 64}},
         nullptr, {{1, 2, 6, "key 1"}}},
        {"clef-between-backups",
         {{1, 0, 60}, {1, 0, 76}, {1, 1, 74}, {1, 2, 62}, {1, 2, 72}, {1, 3, 71},
          {1, 4, 52}, {1, 4, 69}, {1, 5, 67}, {1, 6, 53}, {1, 6, 65}, {1, 7, 64}},
         nullptr, {{1, 2, 6, "clef " + std::to_string(BASS_CLEF)}}},
        {"unpitched", {{1, 0, 71}}, "display step", {}},
        {"key-F-to-Eb", {{1, 0, 70}, {1, 4, 75}}, nullptr, {{1, 2, 4, "key -3"}}},
        {"key-change-to-C", {{1, 0, 66}, {1, 4, 65}}, nullptr, {{1, 2, 4, "key 0"}}},
    };
    std::vector<std::string> compiled;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file);
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        if (!importAndCheck(w, k.file, readFile(repro + "/" + k.file + ".xml"), k.wanted, k.changes, k.warning))
            continue;
        const std::string lily = exportLilyPond(w, k.file);
        compiled.push_back(k.file);
        const std::string name = k.file;
        if (name == "clef-between-backups") {
            EXPECT_EQ(lyrics(w), (std::vector<std::string>{"la", "li", "lo", "lu"}));
        } else if (name == "clef-after-backup") {
            // The notes read before the clef stand where the bass clef has their pitches.
            std::vector<int> lines;
            forEachElement(w, [&lines](int, double quarter, KivChordOrRest *e, KivSystem *) {
                if (e->isChord() && e->m_voice->m_voice_nr == 0 && quarter >= 4) lines.push_back(e->getFirstNote()->m_line);
            });
            EXPECT_EQ(lines, (std::vector<int>{15, 14, 13, 12}));
        } else if (name == "unpitched") {
            forEachElement(w, [](int, double, KivChordOrRest *e, KivSystem *) {
                if (e->isChord()) {
                    EXPECT_EQ(e->getFirstNote()->m_line, 4);
                }
            });
        } else if (name == "key-F-to-Eb") {
            // From one flat to three: the B flat stays, nothing is cancelled.
            EXPECT_EQ(naturalsDrawn(w), 0);
        } else if (name == "key-change-to-C") {
            EXPECT_NE(lily.find("\\key c \\major"), std::string::npos) << lily;
        }
        expectSavedAsRead(w, k.file);
    }
    expectLilyPondCompiles(compiled);
}

namespace {

struct BuiltCase {
    const char *name;
    std::vector<std::string> measures;
    std::vector<Struck> wanted;
    std::vector<Change> changes;
    const char *warning;   // a part of it; none: no warning
};

}   // namespace

// Each case is imported, checked, exported to LilyPond, saved and read back.
class MusicXMLBuiltAttributes : public MusicXMLAttributes {
protected:
    void run(const std::vector<BuiltCase> &cases, std::vector<std::vector<int>> *startKeys = nullptr)
    {
        std::vector<std::string> compiled;
        for (size_t i = 0; i < cases.size(); i++) {
            const BuiltCase &k = cases[i];
            SCOPED_TRACE(k.name);
            ScoreBuilder b(1);
            KivMainWindow *w = b.window();
            if (!importAndCheck(w, k.name, onePart(k.measures), k.wanted, k.changes, k.warning)) continue;
            if (startKeys != nullptr && i < startKeys->size()) {
                std::vector<int> keys;
                for (int s = 0; s < w->m_staff_count; s++) keys.push_back(w->m_staff_contexts[s].m_key_signature_number);
                EXPECT_EQ(keys, (*startKeys)[i]);
            }
            exportLilyPond(w, k.name);
            compiled.push_back(k.name);
            expectSavedAsRead(w, k.name);
        }
        expectLilyPondCompiles(compiled);
    }
};

TEST_F(MusicXMLBuiltAttributes, AnAttributeHoldsOnItsStaffFromItsOwnTime)
{
    const std::string bass = "clef " + std::to_string(BASS_CLEF), treble = "clef " + std::to_string(TREBLE_CLEF);
    run({
        // Voice 1 is read to the bar's end, then the clef comes for beat 3 and voice 2.
        {"clef-mid-measure-after-backup",
         {attributes(0) + n("E5", 1) + n("D5", 1) + n("C5", 1) + n("B4", 1) + backup(2) + clef("F", 4) + n("C3", 2, 2),
          n("C3", 4)},
         {{1, 0, 76}, {1, 1, 74}, {1, 2, 48}, {1, 2, 72}, {1, 3, 71}, {1, 4, 48}},
         {{1, 1, 2, bass}},
         nullptr},
        // The key holds from beat 3: the Fs of voice 1 read before it keep their pitch.
        {"key-mid-measure-after-backup",
         {attributes(0) + n("F4", 1) + n("F4", 1) + n("F4", 1) + n("F4", 1) + backup(2) + key(1) + n("A3", 2, 2),
          n("F#4", 4)},
         {{1, 0, 65}, {1, 1, 65}, {1, 2, 57}, {1, 2, 65}, {1, 3, 65}, {1, 4, 66}},
         {{1, 1, 2, "key 1"}},
         nullptr},
        // A clef for the lower staff between two backups, at beat 3 of the second bar.
        {"lower-staff-clef-between-backups",
         {attributes(0, true) + n("C5", 4, 1, 1) + backup(4) + n("C3", 4, 5, 2),
          n("E5", 4, 1, 1) + backup(2) + clef("G", 2, 2) + backup(2) + n("C3", 2, 5, 2) + n("C4", 2, 5, 2),
          n("E5", 4, 1, 1) + backup(4) + n("G4", 4, 5, 2)},
         {{1, 0, 72}, {1, 4, 76}, {1, 8, 76}, {2, 0, 48}, {2, 4, 48}, {2, 6, 60}, {2, 8, 67}},
         {{2, 2, 6, treble}},
         nullptr},
        // A chord of the upper staff that goes on on the lower one, where a clef read later holds.
        {"chord-across-staves-under-a-later-clef",
         {attributes(0, true) + n("C5", 2, 1, 1) + n("A4", 2, 1, 1) + n("E4", 2, 1, 2, "<chord/>") + backup(2) +
          clef("G", 2, 2) + backup(2) + n("C3", 2, 5, 2) + n("C4", 2, 5, 2)},
         {{1, 0, 72}, {1, 2, 69}, {2, 0, 48}, {2, 2, 60}, {2, 2, 64}},
         {{2, 1, 2, treble}},
         nullptr},
        // A forward moves the time whatever voice it names.
        {"forward-of-a-voice-not-kept",
         {attributes(0) + forward(2, 6) + n("C5", 2), n("D5", 1) + forward(1, 7) + n("E5", 2)},
         {{1, 2, 72}, {1, 4, 74}, {1, 6, 76}},
         {},
         nullptr},
    });
}

// The import keeps the pitches with naturals when a key lands on the wrong staff, so the keys
// themselves are checked: each staff's changes at their measures.
TEST_F(MusicXMLBuiltAttributes, EachStaffHoldsItsKeySignaturesAtTheirMeasures)
{
    std::vector<std::vector<int>> startKeys = {{0, 0}, {0, -2}};
    run({
        {"keys-per-staff",
         {attributes(0, true) + n("F5", 4, 1, 1) + backup(4) + n("F3", 4, 5, 2),
          key(-1, 2) + n("F5", 4, 1, 1) + backup(4) + n("Bb2", 4, 5, 2),
          key(2) + n("F#5", 4, 1, 1) + backup(4) + n("F#3", 4, 5, 2),
          key(0, 1) + n("F5", 4, 1, 1) + backup(4) + n("F#3", 4, 5, 2)},
         {{1, 0, 77}, {1, 4, 77}, {1, 8, 78}, {1, 12, 77}, {2, 0, 53}, {2, 4, 46}, {2, 8, 54}, {2, 12, 54}},
         {{1, 3, 8, "key 2"}, {1, 4, 12, "key 0"}, {2, 2, 4, "key -1"}, {2, 3, 8, "key 2"}},
         nullptr},
        // Keys numbered in the first attributes, and one for the upper staff after a backup.
        {"numbered-keys-after-backup",
         {"<attributes><divisions>1</divisions><key number=\"1\"><fifths>0</fifths></key><key number=\"2\">"
          "<fifths>-2</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time><staves>2</staves>"
          "<clef number=\"1\"><sign>G</sign><line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line>"
          "</clef></attributes>" +
              n("F5", 4, 1, 1) + backup(4) + n("Bb2", 4, 5, 2),
          n("F#5", 4, 1, 1) + backup(4) + key(1, 1) + n("Bb2", 4, 5, 2),
          n("F#5", 4, 1, 1) + backup(4) + n("Bb2", 4, 5, 2)},
         {{1, 0, 77}, {1, 4, 78}, {1, 8, 78}, {2, 0, 46}, {2, 4, 46}, {2, 8, 46}},
         {{1, 2, 4, "key 1"}},
         nullptr},
    },
        &startKeys);
}

TEST_F(MusicXMLBuiltAttributes, TiesTheScoreCannotHoldAreDroppedWithOneWarning)
{
    const std::string start = "<tie type=\"start\"/><notations><tied type=\"start\"/></notations>";
    const std::string stop = "<tie type=\"stop\"/><notations><tied type=\"stop\"/></notations>";
    run({
        {"tie-stop-on-the-first-note", {attributes(0) + n("C5", 4, 1, 0, stop)}, {{1, 0, 72}}, {}, "ties"},
        // Into voice 2, whose chord before holds another pitch.
        {"tie-into-another-voice-across-the-bar",
         {attributes(0) + n("G4", 4, 1, 0, start) + backup(4) + n("E4", 4, 2),
          n("C5", 4, 1) + backup(4) + n("G4", 4, 2, 0, stop)},
         {{1, 0, 64}, {1, 0, 67}, {1, 4, 67}, {1, 4, 72}},
         {},
         "ties"},
        {"tie-in-its-voice", {attributes(0) + n("C5", 2, 1, 0, start) + n("C5", 2, 1, 0, stop)}, {{1, 0, 72}}, {}, nullptr},
    });
}
