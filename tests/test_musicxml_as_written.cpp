// An imported MusicXML file sounds and prints what it gives: the pitches against keys, clefs and
// staves, chords across staves, ties, lyrics of a second voice and the opening tempo; constructs
// the program can map or drop import with one warning instead of refusing the file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivTempoSign.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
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
#include "support/ReadBack.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/ScoreInvariants.h"
#include "support/TraceCapture.h"

namespace {

// Both scratch helpers pass the same folder name, so files written here, the LilyPond folder and
// the saved scores end up together. A name used again in a later case or test refers to the same
// path.
std::string scratch(const std::string &name) { return scratchFile("musicxml-as-written", name); }

std::string writeScratch(const std::string &name, const std::string &text)
{
    return writeScratchFile("musicxml-as-written", name, text);
}


// A note: step with an optional alter ("C#5", "Bb3", "E5"), quarters, voice, staff, extra inside.
std::string n(const std::string &pitch, int quarters, int voice = 1, int staff = 0, const std::string &extra = "",
              bool chord = false)
{
    // A pitch of three characters carries its accidental in the middle: "C#5" gives step C, alter
    // 1, octave 5, and "Bb3" gives step B, alter -1, octave 3. Two characters give no alter
    // element, which in MusicXML means a natural even under a key that sharpens or flats the step.
    // Double accidentals and octaves of two digits cannot be written this way.
    std::string alter;
    if (pitch.size() == 3) alter = pitch[1] == '#' ? "1" : "-1";
    std::string s = "<note>";
    if (chord) s += "<chord/>";
    s += "<pitch><step>" + pitch.substr(0, 1) + "</step>";
    if (!alter.empty()) s += "<alter>" + alter + "</alter>";
    // The number goes into the duration unchanged, so it counts quarters where the measure's
    // divisions are 1. With divisions 2, as in the test of the score's end, 1 is an eighth and 8 a
    // whole note. The extra text goes in as it is, between duration and voice.
    s += "<octave>" + pitch.substr(pitch.size() - 1) + "</octave></pitch><duration>" + std::to_string(quarters) +
         "</duration>" + extra + "<voice>" + std::to_string(voice) + "</voice>";
    // Staff 0 leaves the element out, as the parts with a single staff do.
    if (staff > 0) s += "<staff>" + std::to_string(staff) + "</staff>";
    return s + "</note>";
}

std::string c(const std::string &pitch, int quarters, int voice = 1, int staff = 0, const std::string &extra = "")
{
    // A chord member starts with the note before it and does not move the time on. It still needs
    // its own duration, and a following backup counts the chord once: a chord of three whole notes
    // is taken back with backup(4), not backup(12).
    return n(pitch, quarters, voice, staff, extra, true);
}

std::string backup(int quarters)
{
    // Takes the writing position back so that another voice or staff can start at the same time.
    // After four quarters on staff 1, backup(4) puts the next note at the start of the bar again.
    return "<backup><duration>" + std::to_string(quarters) + "</duration></backup>";
}

// What the score plays: staff, start in quarters, MIDI pitch, for every note that is struck
// (tied continuations hold and are left out).
struct Struck {
    int staff;
    double quarter;
    int pitch;
    // The starts are compared exactly. That holds because the wanted values are whole quarters or
    // 1.5, which a double represents without rounding.
    bool operator==(const Struck &o) const { return staff == o.staff && quarter == o.quarter && pitch == o.pitch; }
    bool operator<(const Struck &o) const
    {
        // Orders by staff, then start, then pitch. Wanted lists have to be written in this order,
        // with the whole of staff 1 before staff 2, because struck() sorts its result and the
        // tests compare the vectors element by element.
        return std::tie(staff, quarter, pitch) < std::tie(o.staff, o.quarter, o.pitch);
    }
};

std::ostream &operator<<(std::ostream &out, const Struck &s)
{
    // GoogleTest finds this through the argument's namespace and uses it to print both lists when
    // a comparison fails.
    return out << "{" << s.staff << ", " << s.quarter << ", " << s.pitch << "}";
}

// Walks pages, systems, staves and voices, and turns times that count from the start of a system
// into quarters from the start of the score. With heldNotes given, it also counts the tied
// continuations it leaves out, so a test can tell a held note from a lost one.
std::vector<Struck> struck(KivMainWindow *w, int *heldNotes = nullptr)
{
    std::vector<Struck> all;
    if (heldNotes) *heldNotes = 0;
    unsigned long long start = 0;
    bool first = true;
    for (GList *p = w->m_pages; p; p = p->next) {
        for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next) {
            KivSystem *system = (KivSystem *) s->data;
            // An upbeat shortens the first system alone. Its inverse is taken off the element
            // times there and off the length the system adds to the running start, so quarter 0 is
            // the tick m_upbeat_inverse of that system and the following systems join without a
            // gap.
            const unsigned long long offset = first ? w->m_upbeat_inverse : 0;
            for (int st = 0; st < system->getStaffCount(); st++) {
                KivStaff *staff = system->getStaff(st);
                for (KivVoice *v : staff->m_voices) {
                    // The voice slots of a staff can be empty, so null is passed over here.
                    if (v == nullptr) continue;
                    for (GList *l = v->m_chord_or_rests; l; l = l->next) {
                        KivChordOrRest *e = (KivChordOrRest *) l->data;
                        if (!e->isChord()) continue;
                        for (GList *nl = e->m_notes; nl; nl = nl->next) {
                            KivNote *note = (KivNote *) nl->data;
                            // A chain of ties counts once for each continuation. A chord of three
                            // notes struck once and then tied on twice gives three entries in the
                            // list and six held notes.
                            if (note->m_tied_backward) {
                                if (heldNotes) (*heldNotes)++;
                                continue;
                            }
                            // The sum is unsigned and is formed before the cast, so in the first
                            // system an element must not start before the upbeat's offset, or the
                            // value would wrap to a huge number. Dividing as double keeps
                            // fractions: the second 3/8 bar starts at 1.5.
                            const double q = (double) (start + e->m_midi_time - offset) / NOTE_4;
                            // Staves count from 1 here, as in MusicXML's staff element, while
                            // getStaff() counts from 0.
                            all.push_back({st + 1, q, note->getCurrentPitch()});
                        }
                    }
                }
            }
            // Has to follow the loop over the staves, since all staves of a system share the same
            // start.
            start += system->getSystemDuration() - offset;
            first = false;
        }
    }
    // The walk finishes all staves of one system before the next, so with several systems the
    // notes of staff 1 and staff 2 alternate. Sorting makes the order independent of where the
    // systems break.
    std::sort(all.begin(), all.end());
    return all;
}

// Exports the window to LilyPond, to be compiled with the others of its test.
void exportLilyPond(KivMainWindow *w, const std::string &name, std::vector<std::string> *names)
{
    // The cases of a test share one folder and are told apart by name, so two cases with the same
    // name would overwrite each other. The result of mkdir is not looked at because the folder
    // exists from the second call on; if it could not be made, the fopen check reports it.
    const std::string dir = scratch("lily");
    mkdir(dir.c_str(), 0755);
    FILE *out = fopen((dir + "/" + name + ".ly").c_str(), "w");
    ASSERT_NE(out, nullptr);
    // Both arrays hold one byte per staff and take their size from the window's present staff
    // count, so the export has to come after the import, which can change that count.
    std::vector<unsigned char> selected(w->m_staff_count, 1), keep(w->m_staff_count, 0);
    w->exportLilyPond(out, false, selected.data(), keep.data());
    fclose(out);
    // Reached after a successful write, because the assertion above leaves the function. A file
    // that could not be opened is therefore not handed on for compiling.
    names->push_back(name);
}

// Called once after a test's loop, with all names collected, rather than once per case.
void expectLilyPondCompiles(const std::vector<std::string> &names) { expectLilyPondCompilesIn(scratch("lily"), names); }

class MusicXMLAsWritten : public testing::Test {
protected:
    // The runner keeps a pointer to the fixture's member, so TearDown has to take it away before
    // the fixture is destroyed. While it is set, the texts of message dialogs can be read from the
    // responder.
    void SetUp() override { KivDialogRunner::setResponder(&m_responder); }
    void TearDown() override { KivDialogRunner::setResponder(nullptr); }

    // Imports the text into the builder's window; the importer's warning lands in *warning.
    bool import(KivMainWindow *w, const std::string &name, const std::string &text, std::string *warning = nullptr)
    {
        // The text takes the way of a user's file: it is written to disk and imported from its
        // path. The name gets ".xml" appended, so a name that already has the ending gets it
        // twice.
        const std::string path = writeScratch(name + ".xml", text);
        KivMusicXMLImport importer;
        // captureTrace and takeTrace enclose the import as a pair, and the captured text is
        // dropped. Nothing may return between them.
        captureTrace();
        const bool ok = w->do_import(&importer, path.c_str(), true);
        takeTrace();
        // The importer is local, so its warning is copied out before the return. This happens for
        // a refused file too; the return value alone tells whether the import went through.
        if (warning) *warning = importer.getWarningText();
        return ok;
    }

    KivScriptedResponder m_responder;
};

}   // namespace

// ---------------------------------------------------------------------------------------------
// Pitches against keys, per-staff keys and clefs

TEST_F(MusicXMLAsWritten, NotesSoundThePitchesTheFileGivesUnderKeysAndClefs)
{
    // Each string in measures is the content of one bar. In "natural-in-A" the key has three
    // sharps, yet the C5 without an alter must sound as 72 and the C#5 two quarters later as 73.
    // In "per-staff-key-after-backup" the lower staff gets one flat, and the plain B2 of the
    // second bar must still be 47, not 46.
    struct Case {
        const char *name;
        std::vector<std::string> measures;
        std::vector<Struck> wanted;
        // Index 0 is the top staff. These are the opening keys: "key-cancelled" passes through no
        // accidentals to two flats, but the staff context is expected to keep 3.
        std::vector<int> keys;   // of the staves at the start
    } cases[] = {
        {"natural-in-A", {attributes(3) + n("C5", 2) + n("C#5", 2)}, {{1, 0, 72}, {1, 2, 73}}, {3}},
        {"natural-after-sharp", {attributes(0) + n("F#5", 1) + n("F5", 1) + n("F#5", 1) + n("F5", 1)},
         {{1, 0, 78}, {1, 1, 77}, {1, 2, 78}, {1, 3, 77}}, {0}},
        {"key-cancelled",
         {attributes(3) + n("C#5", 1) + n("F#5", 1) + n("G#4", 2),
          "<attributes><key><fifths>0</fifths></key></attributes>" + n("C5", 1) + n("F5", 1) + n("G4", 1) +
              n("D5", 1),
          "<attributes><key><fifths>-2</fifths></key></attributes>" + n("B4", 1) + n("Bb4", 1) + n("E5", 1) +
              n("Eb5", 1)},
         {{1, 0, 73}, {1, 1, 78}, {1, 2, 68}, {1, 4, 72}, {1, 5, 77}, {1, 6, 67}, {1, 7, 74},
          {1, 8, 71}, {1, 9, 70}, {1, 10, 76}, {1, 11, 75}},
         {3}},
        {"per-staff-keys",
         {"<attributes><divisions>1</divisions><key number=\"1\"><fifths>-1</fifths></key>"
          "<key number=\"2\"><fifths>2</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time>"
          "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
          "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>" +
              n("Bb4", 2, 1, 1) + n("F5", 2, 1, 1) + backup(4) + n("F#3", 2, 5, 2) + n("F3", 2, 5, 2)},
         {{1, 0, 70}, {1, 2, 77}, {2, 0, 54}, {2, 2, 53}},
         {-1, 2}},
        {"per-staff-key-after-backup",
         {"<attributes><divisions>1</divisions><key number=\"1\"><fifths>0</fifths></key><time><beats>4</beats>"
          "<beat-type>4</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
          "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>" +
              n("F5", 4, 1, 1) + backup(4) +
              "<attributes><key number=\"2\"><fifths>-1</fifths></key></attributes>" + n("B2", 2, 5, 2) +
              n("Bb2", 2, 5, 2),
          n("F5", 4, 1, 1) + backup(4) + n("B2", 4, 5, 2)},
         {{1, 0, 77}, {1, 4, 77}, {2, 0, 47}, {2, 2, 46}, {2, 4, 47}},
         {0, -1}},
        {"clef-change-on-lower-staff",
         {attributes(0, true) + n("C5", 4, 1, 1) + backup(4) + n("C3", 4, 5, 2),
          n("E5", 4, 1, 1) + backup(4) + "<attributes><clef number=\"2\"><sign>G</sign><line>2</line></clef>"
                                         "</attributes>" + n("C4", 2, 5, 2) + n("G4", 2, 5, 2),
          n("E5", 4, 1, 1) + backup(4) + n("C4", 4, 5, 2)},
         {{1, 0, 72}, {1, 4, 76}, {1, 8, 76}, {2, 0, 48}, {2, 4, 60}, {2, 6, 67}, {2, 8, 60}},
         {0, 0}},
        {"clef-change-in-the-lower-staffs-first-attributes",
         {attributes(0, true) + n("C5", 4, 1, 1) + backup(4) + n("C3", 4, 5, 2),
          "<attributes><clef number=\"2\"><sign>G</sign><line>2</line></clef></attributes>" + n("E5", 4, 1, 1) +
              backup(4) + n("C4", 4, 5, 2)},
         {{1, 0, 72}, {1, 4, 76}, {2, 0, 48}, {2, 4, 60}},
         {0, 0}},
        {"clef-change-after-an-empty-bar-of-the-lower-staff",
         {attributes(0, true) + n("C5", 4, 1, 1),
          n("E5", 4, 1, 1) + backup(4) + "<attributes><clef number=\"2\"><sign>G</sign><line>2</line></clef>"
                                         "</attributes>" + n("C4", 4, 5, 2)},
         {{1, 0, 72}, {1, 4, 76}, {2, 4, 60}},
         {0, 0}},
        // Chords that go on across the staves: each note sounds on its own staff with the chord.
        {"chord-from-the-lower-staff-in-bar-2",
         {attributes(0, true) + n("C5", 4, 1, 1) + c("E5", 4, 1, 1) + backup(4) + n("C3", 4, 2, 2),
          n("A3", 4, 1, 2) + c("E4", 4, 1, 1) + c("G4", 4, 1, 1) + backup(4) + n("C3", 4, 2, 2)},
         {{1, 0, 72}, {1, 0, 76}, {1, 4, 64}, {1, 4, 67}, {2, 0, 48}, {2, 4, 48}, {2, 4, 57}},
         {0, 0}},
        {"chord-from-the-upper-staff-in-bar-1",
         {attributes(0, true) + n("A3", 4, 1, 1) + c("E4", 4, 1, 2) + c("G4", 4, 1, 2) + backup(4) +
          n("C3", 2, 5, 2) + n("D3", 2, 5, 2)},
         {{1, 0, 57}, {2, 0, 48}, {2, 0, 64}, {2, 0, 67}, {2, 2, 50}},
         {0, 0}},
        {"chord-joining-one-the-other-staff-holds",
         {attributes(0, true) + n("C5", 2, 1, 1) + n("D5", 2, 1, 1) + backup(4) + n("C3", 4, 5, 2) +
          c("E4", 4, 5, 1) + c("F#4", 4, 5, 1)},
         {{1, 0, 64}, {1, 0, 66}, {1, 0, 72}, {1, 2, 74}, {2, 0, 48}},
         {0, 0}},
    };
    std::vector<std::string> lily;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh window for each case keeps the keys and clefs of one case out of the next. It
        // starts with one staff, so the cases with two staves also depend on the import setting
        // the staff count.
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        // A failed import ends the whole test, including the cases after it and the LilyPond run,
        // because the checks below would otherwise read a score that did not come from this file.
        ASSERT_TRUE(import(w, k.name, onePart(k.measures)));
        // The check returns a description of what is broken, and an empty string when nothing is,
        // so a failure prints the reason.
        EXPECT_EQ(checkInvariants(w), "");
        EXPECT_EQ(struck(w), k.wanted);
        for (size_t s = 0; s < k.keys.size(); s++) EXPECT_EQ(w->m_staff_contexts[s].m_key_signature_number, k.keys[s]);
        exportLilyPond(w, k.name, &lily);
    }
    expectLilyPondCompiles(lily);
}

TEST_F(MusicXMLAsWritten, TheReproFilesSoundAsWritten)
{
    const std::string repro = corpusDir() + "/../repro";
    // The folder stands beside the corpus and need not be present. An empty text for the first
    // file is taken as its absence, and the test is skipped instead of failing.
    if (readFile(repro + "/natural-in-A.xml").empty()) GTEST_SKIP() << "no repro folder at " << repro;
    // The third case wants one chord split over two staves: 57 on staff 1, with 64 and 67 on staff
    // 2, all at quarter 0. A note put on its neighbour's staff would keep its pitch and time, and
    // the staff number alone would show it.
    struct Case {
        const char *file;
        std::vector<Struck> wanted;
    } cases[] = {
        {"natural-in-A.xml", {{1, 0, 72}, {1, 2, 73}}},
        {"xstaff-chord-after-m1.xml", {{1, 0, 72}, {1, 0, 76}, {1, 4, 64}, {1, 4, 67}, {2, 0, 48}, {2, 4, 48}, {2, 4, 57}}},
        {"xstaff-chord-1then2.xml", {{1, 0, 57}, {2, 0, 64}, {2, 0, 67}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file);
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        ASSERT_TRUE(import(w, k.file, readFile(repro + "/" + k.file)));
        EXPECT_EQ(checkInvariants(w), "");
        EXPECT_EQ(struck(w), k.wanted);
    }
}

// ---------------------------------------------------------------------------------------------
// Ties and grace notes

TEST_F(MusicXMLAsWritten, EveryTieTheFileGivesHoldsItsNote)
{
    // These two carry the sound tie and the notation tie together, while "both" below has the
    // sound ties alone. The cases mix them to cover files that give one kind or the other.
    const std::string start = "<tie type=\"start\"/><notations><tied type=\"start\"/></notations>";
    const std::string stop = "<tie type=\"stop\"/><notations><tied type=\"stop\"/></notations>";
    const std::string both = "<tie type=\"stop\"/><tie type=\"start\"/>";
    struct Case {
        const char *name;
        std::vector<std::string> measures;
        std::vector<Struck> wanted;
        // Counts continuations, not chains. In "notation-ties" the first E5 is struck and the next
        // two are held. The let-ring G5 is struck at quarter 3 and the G5 of the second bar is
        // held on it, which makes three.
        int held;
        bool warned;
    } cases[] = {
        {"tied-chord",
         {attributes(0) + n("C4", 2, 1, 0, start) + c("E4", 2, 1, 0, start) + c("G4", 2, 1, 0, start) +
              n("C4", 2, 1, 0, stop + "<tie type=\"start\"/>") + c("E4", 2, 1, 0, stop + "<tie type=\"start\"/>") +
              c("G4", 2, 1, 0, stop + "<tie type=\"start\"/>"),
          n("C4", 4, 1, 0, stop) + c("E4", 4, 1, 0, stop) + c("G4", 4, 1, 0, stop)},
         {{1, 0, 60}, {1, 0, 64}, {1, 0, 67}},
         6,
         false},
        {"tied-chord-upper-notes-only",
         {attributes(0) + n("C4", 2) + c("E4", 2, 1, 0, start) + c("G4", 2, 1, 0, start) + n("D4", 2) +
              c("E4", 2, 1, 0, stop) + c("G4", 2, 1, 0, stop),
          n("C4", 4)},
         {{1, 0, 60}, {1, 0, 64}, {1, 0, 67}, {1, 2, 62}, {1, 4, 60}},
         2,
         false},
        {"tied-chords-across-systems", {}, {}, 0, false},
        // Notation ties without sound ties, and the four types of the notation tie.
        {"notation-ties",
         {attributes(0) + n("E5", 1, 1, 0, "<notations><tied type=\"start\"/></notations>") +
              n("E5", 1, 1, 0, "<notations><tied type=\"continue\"/></notations>") +
              n("E5", 1, 1, 0, "<notations><tied type=\"stop\"/></notations>") +
              n("G5", 1, 1, 0, "<notations><tied type=\"let-ring\"/></notations>"),
          n("G5", 4, 1, 0, both)},
         {{1, 0, 76}, {1, 3, 79}},
         3,
         true},
    };
    // Sixteen measures of half-note chords, each tied into the next but at the phrase ends.
    Case &across = cases[2];
    for (int m = 0; m < 16; m++) {
        std::string measure = m == 0 ? attributes(0) : "";
        for (int half = 0; half < 2; half++) {
            // The phrases are four bars long. The first half of bars 0, 4, 8 and 12 has no tie
            // back, and the second half of bars 3, 7, 11 and 15 has no tie on. All other halves
            // are tied on both sides.
            const bool tiedBack = half == 1 || m % 4 != 0;
            const bool tiedOn = half == 0 || m % 4 != 3;
            std::string ties = std::string(tiedBack ? "<tie type=\"stop\"/>" : "") + (tiedOn ? "<tie type=\"start\"/>" : "");
            measure += n("F4", 2, 1, 0, ties) + c("A4", 2, 1, 0, ties) + c("C5", 2, 1, 0, ties);
            if (!tiedBack) {
                // Of the 32 chords, the four that open a phrase are struck, at quarters 0, 16, 32
                // and 48. They are added by time and then by rising pitch, which is the order
                // struck() returns.
                for (int p : {65, 69, 72}) across.wanted.push_back({1, (double) (m * 4 + half * 2), p});
            } else {
                // The other 28 chords add three held notes each, 84 in all. A tie lost at a system
                // break would lower this count and add a struck note.
                across.held += 3;
            }
        }
        across.measures.push_back(measure);
    }
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        std::string warning;
        ASSERT_TRUE(import(w, k.name, onePart(k.measures), &warning));
        EXPECT_EQ(checkInvariants(w), "");
        // The count is needed beside the list: a continuation that was dropped altogether would
        // leave the struck notes as wanted and show up here alone.
        int held = 0;
        EXPECT_EQ(struck(w, &held), k.wanted);
        EXPECT_EQ(held, k.held);
        EXPECT_EQ(!warning.empty(), k.warned) << warning;
        if (k.warned) {
            EXPECT_NE(warning.find("let-ring"), std::string::npos) << warning;
        }
    }
}

TEST_F(MusicXMLAsWritten, GraceNotesWithADynamicAreKept)
{
    const std::string dynamic = "<direction placement=\"below\"><direction-type><dynamics><f/></dynamics>"
                                "</direction-type><sound dynamics=\"106\"/></direction>";
    // A grace note has no duration and takes no time in the bar. This one carries its dynamic in
    // two places, as an attribute of the note and as a notation.
    const std::string grace = "<note dynamics=\"80\"><grace/><pitch><step>D</step><octave>5</octave></pitch>"
                              "<voice>1</voice><type>eighth</type><notations><dynamics><p/></dynamics></notations>"
                              "</note>";
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    // The dynamic stands before the grace note, between it and its main note, and before a pair of
    // grace notes. Counted in order, the four C5 have 1, 1, 1 and 2 grace notes before them, hence
    // five.
    ASSERT_TRUE(import(w, "grace-dynamic",
                       onePart({attributes(0) + dynamic + grace + n("C5", 1) + grace + dynamic + n("C5", 1) + grace +
                                n("C5", 1) + dynamic + grace + grace + n("C5", 1)})));
    int graces = 0;
    // One bar on one staff, so the first system's first voice holds all the notes to be counted.
    KivVoice *v = ((KivPage *) w->m_pages->data)->getFirstSystem()->getStaff(0)->m_voices[0];
    for (GList *l = v->m_chord_or_rests; l; l = l->next)
        if (((KivChordOrRest *) l->data)->isGrace()) graces++;
    EXPECT_EQ(graces, 5);
}

// ---------------------------------------------------------------------------------------------
// Lyrics of a second voice

namespace {

// The syllables of the first voices, staff by staff: "line:text" in time order.
std::vector<std::string> firstVoiceLyrics(KivMainWindow *w)
{
    // Lists a chord's lines from low to high before going on to the next chord, whatever order the
    // file gave them in. Lines are printed from 1, like the number attribute in MusicXML. The
    // first voice of a staff is read without a null test, unlike in struck(), so it has to exist.
    std::vector<std::string> all;
    for (GList *p = w->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next) {
            KivSystem *system = (KivSystem *) s->data;
            for (int st = 0; st < system->getStaffCount(); st++)
                for (GList *l = system->getStaff(st)->m_voices[0]->m_chord_or_rests; l; l = l->next) {
                    KivChordOrRest *e = (KivChordOrRest *) l->data;
                    for (int line = 0; line < LYRICS_LINE_COUNT; line++)
                        if (e->m_lyrics[line] != nullptr)
                            all.push_back(std::to_string(line + 1) + ":" + e->m_lyrics[line]->getText());
                }
        }
    return all;
}

std::string lyric(int number, const char *text)
{
    // The text goes in unescaped, so it must not contain markup characters. The syllable is marked
    // single, a whole word without a hyphen to the next.
    return "<lyric number=\"" + std::to_string(number) + "\"><syllabic>single</syllabic><text>" + text +
           "</text></lyric>";
}

}   // namespace

TEST_F(MusicXMLAsWritten, LyricsOfASecondVoiceGoToTheFirstVoiceAndReadBack)
{
    struct Case {
        const char *name;
        std::vector<std::string> measures;
        std::vector<std::string> wanted;
        bool warned;
    } cases[] = {
        {"lyric-on-voice-2", {attributes(0) + n("E5", 4) + backup(4) + n("C4", 4, 2, 0, lyric(1, "la"))}, {"1:la"}, false},
        // Two voices, a line each; the second voice's lines join the first voice's chords.
        {"two-voices-two-lines",
         {attributes(0) + n("E5", 2, 1, 0, lyric(1, "one")) + n("F5", 2, 1, 0, lyric(1, "two")) + backup(4) +
          n("C4", 2, 2, 0, lyric(2, "eins")) + n("D4", 2, 2, 0, lyric(2, "zwei"))},
         {"1:one", "2:eins", "1:two", "2:zwei"},
         false},
        // Where the first voice rests the syllable goes; where it sings that line already, the
        // second voice's verse takes a free line.
        {"no-room",
         {attributes(0) + "<note><rest/><duration>2</duration><voice>1</voice></note>" + n("F5", 2, 1, 0, lyric(1, "two")) +
          backup(4) + n("C4", 2, 2, 0, lyric(1, "x")) + n("D4", 2, 2, 0, lyric(1, "y"))},
         {"1:two", "2:y"},
         true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        std::string warning;
        ASSERT_TRUE(import(w, k.name, onePart(k.measures), &warning));
        EXPECT_EQ(firstVoiceLyrics(w), k.wanted);
        EXPECT_EQ(!warning.empty(), k.warned) << warning;
        // What the import shows is what Open reads back.
        const std::string path = scratch(std::string(k.name) + ".kiv");
        ASSERT_TRUE(w->writeScoreFile(path.c_str()));
        // The file is read into a second window, so the syllables compared there can come from the
        // file alone.
        ScoreBuilder again(1);
        ASSERT_TRUE(readScoreInto(again.window(), path));
        EXPECT_EQ(firstVoiceLyrics(again.window()), k.wanted);
    }
}

// ---------------------------------------------------------------------------------------------
// Tempo

TEST_F(MusicXMLAsWritten, TheFirstTempoAtTheStartSetsTheScoresTempoWhicheverDirectionCarriesIt)
{
    // The tempo stands in the sound element, in quarters per minute. The words are mere text and
    // say nothing about the speed that the import could calculate with.
    auto words = [](const char *text, int tempo) {
        return std::string("<direction><direction-type><words>") + text + "</words></direction-type><sound tempo=\"" +
               std::to_string(tempo) + "\"/></direction>";
    };
    // The mark counts halves and the sound counts quarters: 40 halves a minute are 80 quarters.
    // The score's tempo has to come out as 60000 / 80 = 750 ms, while the sign keeps the 40 it
    // prints.
    const std::string metronome = "<direction><direction-type><metronome><beat-unit>half</beat-unit>"
                                  "<per-minute>40</per-minute></metronome></direction-type><sound tempo=\"80\"/>"
                                  "</direction>";
    struct Case {
        const char *name;
        std::vector<std::string> measures;
        // Milliseconds per quarter, the inverse of the tempo: 60 a minute gives 1000. Without a
        // tempo at the start, 500 is expected, which is 120 a minute.
        double tempo;
        // Words at the start set the tempo and leave no sign, but words at a later bar become one.
        // The metronome case gives the same mark in both bars and wants a single 40.
        std::vector<unsigned> signs;   // tempo signs in the first voice, in order
    } cases[] = {
        {"words-only", {attributes(0) + words("Presto", 178) + n("C5", 4), n("D5", 4)}, 60000.0 / 178, {}},
        {"words-then-later-words", {attributes(0) + words("Allegro", 132) + n("C5", 4), words("Meno mosso", 90) + n("D5", 4)},
         60000.0 / 132, {90}},
        {"metronome-with-its-sound", {attributes(0) + metronome + n("C5", 4), metronome + n("D5", 4)}, 750.0, {40}},
        {"sound-alone-in-the-measure", {attributes(0) + "<sound tempo=\"60\"/>" + n("C5", 4)}, 1000.0, {}},
        {"none-at-the-start", {attributes(0) + n("C5", 4), words("Vivo", 150) + n("D5", 4)}, 500.0, {150}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        ASSERT_TRUE(import(w, k.name, onePart(k.measures)));
        // 60000 / 178 has no exact binary value, so the comparison allows for rounding in the last
        // places.
        EXPECT_DOUBLE_EQ(w->m_tempo_inverse, k.tempo);
        std::vector<unsigned> signs;
        // Looks at the first system alone, which is enough for the one or two bars of whole notes
        // these cases have.
        KivVoice *v = ((KivPage *) w->m_pages->data)->getFirstSystem()->getStaff(0)->m_voices[0];
        for (GList *l = v->m_chord_or_rests; l; l = l->next)
            for (GList *p = ((KivChordOrRest *) l->data)->m_free_placeables; p; p = p->next)
                if (((KivFreeReplaceable *) p->data)->getType() == FREE_PLACEABLE_TEMPO_SIGN)
                    signs.push_back(((KivTempoSign *) p->data)->m_tempo);
        EXPECT_EQ(signs, k.signs);
    }
}

// ---------------------------------------------------------------------------------------------
// Valid files refused whole for one element

namespace {

// The score with a part after the others that the part list does not name.
std::string withUndeclaredPart(std::string text)
{
    // The extra part goes in before the closing tag, which is then put back. The text has to
    // contain that tag, because replace() throws when find() comes back without a position.
    const std::string end = "</score-partwise>";
    text.replace(text.find(end), end.size(),
                 "<part id=\"P3\"><measure number=\"1\">" + attributes(0) + n("G5", 4) + "</measure></part>" + end);
    return text;
}

}   // namespace

TEST_F(MusicXMLAsWritten, ConstructsTheProgramCanMapOrDropImportWithOneWarning)
{
    // An unpitched note gives a place on the staff instead of a pitch. The import is expected to
    // read the displayed C5 as the pitch, so 72 is wanted.
    const std::string percussion =
        "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
        "<clef><sign>percussion</sign></clef></attributes>"
        "<note><unpitched><display-step>C</display-step><display-octave>5</display-octave></unpitched>"
        "<duration>4</duration><voice>1</voice></note>";
    // The duration of a figured bass does not move the time on. With three of them around two half
    // notes, the D4 still has to start at quarter 2.
    const std::string figured = "<figured-bass><figure><figure-number>6</figure-number></figure><duration>2</duration>"
                                "</figured-bass>";
    // With 96 divisions to the quarter, a 5/4 bar lasts 480. The second bar's notes of 192 and 288
    // are two and three quarters, and together fill it.
    const std::string fiveFour = "<attributes><divisions>96</divisions><time><beats>5</beats><beat-type>4</beat-type>"
                                 "</time><clef><sign>G</sign><line>2</line></clef></attributes>";
    // A null number leaves the attribute out altogether, which differs from an empty one.
    auto named = [](const char *number, const char *text) {
        return std::string("<lyric") + (number ? std::string(" number=\"") + number + "\"" : "") + "><text>" + text +
               "</text></lyric>";
    };
    struct Case {
        const char *name;
        std::string text;
        // Null asks for no warning at all, so a file that needs no change must import silently.
        const char *warning;   // a part of the warning
        // Left empty in two cases that the loop does not compare: the 5/4 rest, whose notes are
        // checked after it, and the transposition change. In 3/8 with divisions 2, the rest of 3
        // lasts 1.5 quarters, so the E5 starts at 1.5.
        std::vector<Struck> wanted;
    } cases[] = {
        {"percussion-clef", onePart({percussion}), "percussion", {{1, 0, 72}}},
        {"clef-without-line", onePart({"<attributes><divisions>1</divisions><clef><sign>F</sign></clef></attributes>" +
                                       n("C3", 4)}),
         nullptr, {{1, 0, 48}}},
        {"pedal-change",
         onePart({attributes(0) + "<direction><direction-type><pedal type=\"start\"/></direction-type></direction>" +
                  n("C4", 2) + "<direction><direction-type><pedal type=\"change\"/></direction-type></direction>" +
                  n("D4", 2)}),
         "pedal", {{1, 0, 60}, {1, 2, 62}}},
        {"undeclared-part", withUndeclaredPart(onePart({attributes(0) + n("C5", 4)})), "\"P3\"", {{1, 0, 72}}},
        {"figured-bass", onePart({attributes(0) + figured + n("C4", 2) + figured + figured + n("D4", 2)}), "figured bass",
         {{1, 0, 60}, {1, 2, 62}}},
        {"measure-rest-in-5-4",
         onePart({fiveFour + "<note><rest measure=\"yes\"/><duration>480</duration><voice>1</voice></note>",
                  "<note><pitch><step>C</step><octave>5</octave></pitch><duration>192</duration><voice>1</voice></note>"
                  "<note><pitch><step>D</step><octave>5</octave></pitch><duration>288</duration><voice>1</voice></note>"}),
         "measure rest", {}},
        // A staff context holds one transposition: a change is said, not kept.
        {"transposition-change",
         onePart({attributes(0, false, "<transpose><chromatic>-2</chromatic></transpose>") + n("D5", 4),
                  "<attributes><transpose><chromatic>0</chromatic></transpose></attributes>" + n("C5", 4)}),
         "transpositions changed", {}},
        {"measure-rest-in-3-8",
         onePart({"<attributes><divisions>2</divisions><time><beats>3</beats><beat-type>8</beat-type></time></attributes>"
                  "<note><rest measure=\"yes\"/><duration>3</duration><voice>1</voice></note>",
                  "<note><pitch><step>E</step><octave>5</octave></pitch><duration>3</duration><voice>1</voice></note>"}),
         "measure rest", {{1, 1.5, 76}}},
    };
    std::vector<std::string> lily;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        std::string warning;
        // No message may have been shown, so the pointer is tested before its text is added to the
        // failure.
        ASSERT_TRUE(import(w, k.name, k.text, &warning)) << (m_responder.last() ? m_responder.last()->m_text : "");
        EXPECT_EQ(checkInvariants(w), "");
        if (k.warning == nullptr) {
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_NE(warning.find(k.warning), std::string::npos) << warning;
        }
        // One side is made a std::string so that the characters are compared; two plain char
        // pointers would compare addresses.
        if (k.name != std::string("measure-rest-in-5-4") && k.name != std::string("transposition-change")) {
            EXPECT_EQ(struck(w), k.wanted);
        }
        exportLilyPond(w, k.name, &lily);
    }
    expectLilyPondCompiles(lily);

    // A percussion staff starts with the neutral clef; a pedal change releases and presses again.
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    // The imports from here on go into one window one after another, and each replaces the score
    // before it. The cases are taken by their index in the table, so moving a row means changing
    // these numbers.
    ASSERT_TRUE(import(w, "percussion-clef", cases[0].text));
    EXPECT_EQ(w->m_staff_contexts[0].m_clef_number, NEUTRAL_CLEF1);
    ASSERT_TRUE(import(w, "pedal-change", cases[2].text));
    // Fetched after the import, since the voice belongs to the score that was just read in.
    KivVoice *v = ((KivPage *) w->m_pages->data)->getFirstSystem()->getStaff(0)->m_voices[0];
    const unsigned both = STAT_PED_OFF | STAT_PED_ON;
    // Element 1 is the D4, the note that follows the change. Both bits have to be set on it, so
    // the comparison is with the whole mask and not merely with nonzero.
    EXPECT_EQ(((KivChordOrRest *) g_list_nth_data(v->m_chord_or_rests, 1))->m_status & both, both);
    // The 5/4 measure rest fills its measure: the C5 starts the second one.
    ASSERT_TRUE(import(w, "measure-rest-in-5-4", cases[5].text));
    // Rests do not appear in the list, so the rest's length shows in where the C5 starts: 5
    // quarters in, with the D5 two quarters later at 7.
    EXPECT_EQ(struck(w), (std::vector<Struck>{{1, 5, 72}, {1, 7, 74}}));

    // Lyric numbers that are names take the lines in order of appearance; none is line 1.
    std::string warning;
    ASSERT_TRUE(import(w, "lyric-names",
                       onePart({attributes(0) + n("C5", 1, 1, 0, named("verse1", "a") + named("iij", "b")) +
                                n("D5", 1, 1, 0, named("iij", "c") + named("verse1", "d")) +
                                n("E5", 1, 1, 0, named(nullptr, "e")) + n("F5", 1, 1, 0, named("2", "f"))}),
                       &warning));
    EXPECT_EQ(firstVoiceLyrics(w), (std::vector<std::string>{"1:a", "2:b", "1:d", "2:c", "1:e", "2:f"}));
    EXPECT_NE(warning.find("named"), std::string::npos) << warning;
}

TEST_F(MusicXMLAsWritten, FairRefusalsKeepTheirTextsAndCompressedFilesSayWhatToDo)
{
    std::vector<std::string> list;
    std::string parts;
    // Makes the part list and the parts with matching ids, P1 to P33. The message wanted for this
    // case names P33, so the 32 before it have to be accepted.
    for (int i = 1; i <= 33; i++) {
        list.push_back("<score-part id=\"P" + std::to_string(i) + "\"><part-name>x</part-name></score-part>");
        parts += "<part id=\"P" + std::to_string(i) + "\"><measure number=\"1\">" + attributes(0) + n("C5", 4) +
                 "</measure></part>";
    }
    std::string many = "<?xml version=\"1.0\"?>\n<score-partwise><part-list>";
    for (const std::string &p : list) many += p;
    many += "</part-list>" + parts + "</score-partwise>\n";
    struct Case {
        const char *name;
        // The compressed case builds its string with an explicit length of 8, because the bytes
        // include a zero at which a plain C string would end.
        std::string text;
        // A part of the message. The 128th note is a duration of 1 with 32 divisions to the
        // quarter, and both numbers have to appear in the text.
        const char *message;
    } cases[] = {
        {"128th", onePart({"<attributes><divisions>32</divisions></attributes>" + n("C5", 1)}),
         "unsupported note length: 1 (divisions = 32)"},
        {"key-beyond-7", onePart({attributes(8) + n("C5", 4)}), "unsupported key signature: 8"},
        {"composite-meter",
         onePart({"<attributes><divisions>1</divisions><time><beats>3</beats><beat-type>8</beat-type><beats>2</beats>"
                  "<beat-type>8</beat-type></time></attributes>" + n("C5", 1)}),
         "double \"beats\" in \"time\""},
        {"tablature", onePart({"<attributes><divisions>1</divisions><clef><sign>TAB</sign><line>5</line></clef>"
                               "</attributes>" + n("C5", 4)}),
         "unsupported clef: TAB 5"},
        {"33-parts", many, "part \"P33\" not defined"},
        {"compressed", std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "META-INF/container.xml", "compressed MusicXML"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        // The whole score is dumped before the attempt and compared afterwards, so a refusal
        // halfway through a file must leave nothing of it behind.
        const std::string before = ScoreDump::dump(w);
        // Clearing first makes sure that the message read below belongs to this case and is not
        // left from the one before.
        m_responder.clear();
        EXPECT_FALSE(import(w, k.name, k.text));
        ASSERT_NE(m_responder.last(), nullptr);
        EXPECT_NE(m_responder.last()->m_text.find(k.message), std::string::npos) << m_responder.last()->m_text;
        EXPECT_EQ(ScoreDump::dump(w), before);
    }
    // Still the message of the last round of the loop, so the compressed case has to stay at the
    // end of the table.
    EXPECT_NE(m_responder.last()->m_text.find(".xml file inside"), std::string::npos) << m_responder.last()->m_text;
}

TEST_F(MusicXMLAsWritten, TheImportActionOffersMusicXMLFilesAndSaysWhatItChanged)
{
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "no display for the file chooser";
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    w->m_config_changed = false;
    std::vector<std::string> accepted;
    // Runs when the chooser is put up, and asks its filter about four names without any such files
    // existing. The field "contains" tells GTK that the display name is filled in. Without a
    // filter, nothing is accepted and the comparison below fails.
    m_responder.setBeforeChoose([&accepted](GtkDialog *dialog, const char *) {
        GtkFileFilter *filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
        for (const char *name : {"a.xml", "a.musicxml", "a.mxl", "a.mid"}) {
            GtkFileFilterInfo info = {};
            info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
            info.display_name = name;
            if (filter != nullptr && gtk_file_filter_filter(filter, &info)) accepted.push_back(name);
        }
    });
    const std::string path = writeScratch(
        "figured.musicxml",
        onePart({attributes(0) + "<figured-bass><figure><figure-number>6</figure-number></figure>"
                                 "<duration>4</duration></figured-bass>" + n("C5", 4)}));
    // The action takes its path from the chooser, so the answer has to be queued before the action
    // is called.
    m_responder.queueFile(path.c_str());
    captureTrace();
    KivMainWindow::import_musicxml(nullptr, w);
    takeTrace();
    // The callback holds a reference to the local list, and the responder outlives this function,
    // so the callback is removed here.
    m_responder.setBeforeChoose(nullptr);
    EXPECT_EQ(accepted, (std::vector<std::string>{"a.xml", "a.musicxml"}));
    EXPECT_EQ(struck(w), (std::vector<Struck>{{1, 0, 72}}));
    EXPECT_EQ(m_responder.countKind("warning"), 1u);
    ASSERT_NE(m_responder.last(), nullptr);
    EXPECT_NE(m_responder.last()->m_text.find("figured bass dropped"), std::string::npos) << m_responder.last()->m_text;
}

// ---------------------------------------------------------------------------------------------
// The end of the score

TEST_F(MusicXMLAsWritten, TheImportEndsOnTheSystemThatHoldsTheLastMusic)
{
    // Rests do not count as music, so a system filled up with rests at the end is reported as
    // empty. A missing voice is treated as an empty list.
    auto systemHoldsMusic = [](KivSystem *system) {
        for (int st = 0; st < system->getStaffCount(); st++)
            for (KivVoice *v : system->getStaff(st)->m_voices)
                for (GList *l = v ? v->m_chord_or_rests : nullptr; l; l = l->next)
                    if (((KivChordOrRest *) l->data)->isChord()) return true;
        return false;
    };
    // Bars of eighths and of whole notes, in counts that end a system at every place.
    for (int bars = 3; bars <= 40; bars += 1) {
        // Bars of eighths take more room than bars of whole notes, so the same number of bars
        // breaks into systems at different places.
        for (bool eighths : {true, false}) {
            SCOPED_TRACE(std::to_string(bars) + (eighths ? " bars of eighths" : " bars of wholes"));
            std::vector<std::string> measures;
            for (int m = 0; m < bars; m++) {
                // In D major, as programs write it: every F and C with its alter.
                std::string music = m == 0 ? "<attributes><divisions>2</divisions><key><fifths>2</fifths></key><time>"
                                             "<beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign>"
                                             "<line>2</line></clef></attributes>"
                                           : "";
                // With divisions 2, eight notes of duration 1 or a single one of duration 8 fill
                // the 4/4 bar. The eighths alternate between F#4 and C#5; the whole note is F#4.
                for (int i = 0; i < (eighths ? 8 : 1); i++) music += n(i % 2 ? "C#5" : "F#4", eighths ? 1 : 8);
                measures.push_back(music);
            }
            ScoreBuilder b(1);
            KivMainWindow *w = b.window();
            ASSERT_TRUE(import(w, "bars", onePart(measures)));
            KivSystem *last = nullptr;
            int systems = 0;
            // Runs through all pages to the end, so the pointer is left on the last system of the
            // last page, and the count covers the whole score.
            for (GList *p = w->m_pages; p; p = p->next)
                for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next, systems++) last = (KivSystem *) s->data;
            ASSERT_NE(last, nullptr);
            EXPECT_TRUE(systemHoldsMusic(last)) << systems << " systems";
            EXPECT_EQ(checkInvariants(w), "");
            // The reading back is done for 5, 13, 21, 29 and 37 bars, with both note lengths: ten
            // of the 76 scores. The checks above run for all of them.
            if (bars % 8 != 5) continue;
            // Read back, the score keeps its systems.
            const std::string path = scratch("bars.kiv");
            ASSERT_TRUE(w->writeScoreFile(path.c_str()));
            ScoreBuilder again(1);
            ASSERT_TRUE(readScoreInto(again.window(), path));
            int readSystems = 0;
            for (GList *p = again.window()->m_pages; p; p = p->next)
                readSystems += ((KivPage *) p->data)->getSystemCount();
            // An empty system added or dropped in saving or loading would change this count, even
            // though the music stayed the same.
            EXPECT_EQ(readSystems, systems);
        }
    }
}
