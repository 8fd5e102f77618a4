// Score files in real score windows, as the editor reads them: the view realised, so staff
// names are measured and the layout is the editor's. Saved, read and saved again, a score reads
// back and comes to the same bytes; a tie the file cannot hold in order is neither written nor
// read, so Save never meets it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "importers/KivMidiImporter.h"
#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/ReadBack.h"
#include "support/Corpus.h"
#include "support/FileText.h"
#include "support/InputWindow.h"
#include "support/LayoutDriver.h"
#include "support/SavedScore.h"
#include "support/ScoreBuilder.h"
#include "support/WindowFixture.h"
#include "support/TraceCapture.h"

namespace {

class WindowRoundTrip : public WindowFixture {
protected:
    WindowRoundTrip() : WindowFixture("/tmp/kivo-roundtrip-XXXXXX") {}

    // The text read into a new realised window; the window stays open.
    KivMainWindow *readIntoWindow(const std::string &text, std::string *output = nullptr)
    {
        bool ok = false;
        std::string printed;
        KivMainWindow *w = readTextIntoNewWindow(m_dir + "/score.kiv", text, &ok, &printed);
        if (output != nullptr) *output = printed;
        EXPECT_TRUE(ok) << printed;
        return w;
    }

    // A MIDI or MusicXML file imported into a new realised window; the window stays open.
    KivMainWindow *importIntoWindow(const std::string &path)
    {
        KivMainWindow *w = new KivMainWindow();
        w->createWindow(nullptr, nullptr);
        pump();
        responder()->clear();
        captureTrace();
        bool ok;
        if (path.compare(path.size() - 4, 4, ".xml") == 0) {
            KivMusicXMLImport importer;
            ok = w->do_import(&importer, path.c_str(), true);
        } else {
            KivMidiImporter importer(true, 80, 80, false, false, false, false);
            ok = w->do_import(&importer, path.c_str(), true);
        }
        const std::string printed = takeTrace();
        EXPECT_TRUE(ok) << path << "\n" << printed;
        pump();
        return w;
    }

    // A score file read into a realised window and saved, read into another and saved again:
    // the same bytes, from the first cycle on.
    void expectStableCycles(const std::string &text, const std::string &what)
    {
        const std::string first = savedScoreText(readIntoWindow(text));
        const std::string again = savedScoreText(readIntoWindow(first));
        EXPECT_EQ(first, again) << what;
        const std::string third = savedScoreText(readIntoWindow(again));
        EXPECT_EQ(again, third) << what;
        EXPECT_EQ(third, savedScoreText(readIntoWindow(third))) << what;
    }
};

void name(KivMainWindow *w, int staff, const char *text)
{
    delete w->m_staff_contexts[staff].m_staff_name;
    w->m_staff_contexts[staff].m_staff_name =
        new KivPangoCairoText(nullptr, text, "Serif", 0, 400, 0.4, 1.0, 1.0, false);
}

// Whether a chord holds two notes on one line (C with C sharp).
bool holdsOneLineTwice(const KivChordOrRest *chord)
{
    for (GList *n = chord != nullptr ? chord->m_notes : nullptr; n != nullptr && n->next != nullptr; n = n->next)
        if (((KivNote *) n->data)->m_line == ((KivNote *) n->next->data)->m_line) return true;
    return false;
}

// The last chord's notes once more, tied on: with their accidentals, or all shown without one
// (as an import leaves a tied C and C sharp inside a measure). The notes keep their order.
void tiedCopyOfLast(ScoreBuilder &b, bool shown, unsigned int length, int dots)
{
    std::vector<std::pair<int, unsigned int>> notes;
    for (GList *n = b.last()->m_notes; n != nullptr; n = n->next) {
        KivNote *note = (KivNote *) n->data;
        notes.insert(notes.begin(), {note->m_line, shown ? note->getAccidental() : 0u});
    }
    b.chordOnLines(notes, length, dots).tieToPrevious();
}

// A score of random music: chords and rests of several values, dots, ties, triplets, two voices,
// chords with two notes on one line tied on inside and across measures, staff names long and
// short, enough measures for several systems.
void randomScore(ScoreBuilder &b, std::mt19937 &random, int staves)
{
    const unsigned int lengths[] = {NOTE_16, NOTE_8, NOTE_4, NOTE_2, WHOLE_NOTE};
    const char *names[] = {"Violoncello", "Fl.", "Bass clarinet in B flat", "Tuba"};
    for (int s = 0; s < staves; s++) {
        if (random() % 3 != 0) name(b.window(), s, names[random() % 4]);
        const int voices = 1 + (int) (random() % 2);
        const unsigned long long end = (unsigned long long) (6 + random() % 20) * WHOLE_NOTE;
        for (int v = 0; v < voices; v++) {
            b.voice(s, v);
            int pitch = 60;
            while (b.time() < end) {
                // Every element within its measure, as the editor keeps them.
                const unsigned long long left = WHOLE_NOTE - b.time() % WHOLE_NOTE;
                const int kind = (int) (random() % 8);
                if (kind == 0 && left >= NOTE_4 && b.time() % NOTE_4 == 0) {
                    b.beginTuplet(3);
                    for (int i = 0; i < 3; i++) b.chord({55 + (int) (random() % 24)}, NOTE_8);
                    b.endTuplet();
                    continue;
                }
                unsigned int length = lengths[random() % 5];
                int dots = random() % 4 == 0 ? 1 : 0;
                while (length > NOTE_16 && (unsigned long long) length * (dots ? 3 : 2) / 2 > left) {
                    if (dots) dots = 0;
                    else length /= 2;
                }
                if ((unsigned long long) length * (dots ? 3 : 2) / 2 > left) break;
                if (kind == 1) {
                    b.rest(length, dots);
                    continue;
                }
                if (kind == 2) {
                    // C, D, F, G or A with its sharp, on one line.
                    static const int steps[] = {0, 2, 5, 7, 9};
                    const int base = 48 + 12 * (int) (random() % 3) + steps[random() % 5];
                    b.chord({base, base + 1}, length, dots);
                    continue;
                }
                if (holdsOneLineTwice(b.last()) && random() % 2 == 0) {
                    tiedCopyOfLast(b, random() % 2 == 0, length, dots);
                    continue;
                }
                const bool tie = random() % 4 == 0;
                if (!tie) pitch = 50 + (int) (random() % 30);
                b.chord({pitch}, length, dots);
                if (tie) b.tieToPrevious();
            }
        }
    }
}

// Tied notes that share their line with another note of their chord, and how many of those
// ties come from the system before.
void countOneLineTies(KivMainWindow *w, int *ties, int *acrossSystems)
{
    for (GList *p = w->m_pages; p != nullptr; p = p->next)
        for (GList *sy = ((KivPage *) p->data)->m_systems; sy != nullptr; sy = sy->next)
            for (GList *st = ((KivSystem *) sy->data)->m_staffs; st != nullptr; st = st->next)
                for (KivVoice *v : ((KivStaff *) st->data)->m_voices)
                    for (GList *e = v != nullptr ? v->m_chord_or_rests : nullptr; e != nullptr; e = e->next) {
                        KivChordOrRest *chord = (KivChordOrRest *) e->data;
                        if (!holdsOneLineTwice(chord)) continue;
                        for (GList *n = chord->m_notes; n != nullptr; n = n->next) {
                            KivNote *note = (KivNote *) n->data;
                            if (note->m_tied_backward == nullptr) continue;
                            (*ties)++;
                            if (note->m_tied_backward->getSystem() != note->getSystem()) (*acrossSystems)++;
                        }
                    }
}

// Every voice's chords in score order, each as its sounding pitches ("60+61"), rests as "r";
// ties that are not recorded on both sides, and chords that sound one pitch twice, are named.
std::string soundingPitches(KivMainWindow *w)
{
    std::string text;
    for (int staff = 0; staff < w->m_staff_count; staff++)
        for (int voice = 0; voice < 4; voice++) {
            text += "\n" + std::to_string(staff) + "." + std::to_string(voice) + ":";
            for (GList *p = w->m_pages; p != nullptr; p = p->next)
                for (GList *sy = ((KivPage *) p->data)->m_systems; sy != nullptr; sy = sy->next) {
                    KivStaff *st = ((KivSystem *) sy->data)->getStaff(staff);
                    KivVoice *v = st != nullptr ? st->m_voices[voice] : nullptr;
                    for (GList *e = v != nullptr ? v->m_chord_or_rests : nullptr; e != nullptr; e = e->next) {
                        KivChordOrRest *element = (KivChordOrRest *) e->data;
                        if (!element->isChord()) {
                            text += " r";
                            continue;
                        }
                        std::vector<int> pitches;
                        for (GList *n = element->m_notes; n != nullptr; n = n->next) {
                            KivNote *note = (KivNote *) n->data;
                            pitches.push_back(note->getCurrentPitch());
                            if (note->m_tied_forward != nullptr && note->m_tied_forward->m_tied_backward != note)
                                text += " [forward tie not recorded back]";
                            if (note->m_tied_backward != nullptr && note->m_tied_backward->m_tied_forward != note)
                                text += " [backward tie not recorded forward]";
                        }
                        std::sort(pitches.begin(), pitches.end());
                        text += " ";
                        for (size_t i = 0; i < pitches.size(); i++) {
                            if (i > 0) text += "+";
                            text += std::to_string(pitches[i]);
                            if (i > 0 && pitches[i] == pitches[i - 1]) text += "[twice]";
                        }
                    }
                }
        }
    return text;
}

}   // namespace

TEST_F(WindowRoundTrip, ReproFilesReadBackAsSavedFromTheFirstCycle)
{
    REPRO_FOLDER_OR_SKIP(repro);
    struct Case {
        const char *file;
        const char *chords;   // tied same-line chords as they sound, or "" when not checked
    };
    const Case cases[] = {
        {"tie-d.mid", " 60+61 60+61 "},          // C4 and C#4 tied inside a measure
        {"tie-e.mid", " 74+75 74+75 "},          // D5 and D#5 tied across a bar line
        {"dd-sharp-tie.xml", ""},                // (the pitches are the MusicXML reader's)
        {"accidental-min.mid", ""},
        {"debussy4-min.mid", ""},                // 2/4 and 4/4: a courtesy time signature at a system's end
        {"variety-21-min.kiv", ""},              // an empty two-staff score
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = repro + "/" + c.file;
        KivMainWindow *w = std::string(c.file).find(".kiv") != std::string::npos
                               ? readIntoWindow(readFile(path))
                               : importIntoWindow(path);
        if (HasFailure()) return;
        const std::string pitches = soundingPitches(w);
        EXPECT_EQ(std::string::npos, pitches.find(" tie not recorded")) << pitches;
        if (c.chords[0] != '\0') {
            EXPECT_EQ(std::string::npos, pitches.find("[twice]")) << pitches;
            EXPECT_NE(std::string::npos, pitches.find(c.chords)) << pitches;
        }
        const std::string first = savedScoreText(w);
        KivMainWindow *read = readIntoWindow(first);
        EXPECT_EQ(pitches, soundingPitches(read));
        EXPECT_EQ(first, savedScoreText(read));
    }
}

TEST_F(WindowRoundTrip, BuilderAndRandomScoresSurviveSaveReadSave)
{
    std::mt19937 random(27122026);
    int oneLineTies = 0, acrossSystems = 0;
    for (int round = 0; round < 24; round++) {
        SCOPED_TRACE(round);
        ScoreBuilder b(1 + (int) (random() % 3));
        randomScore(b, random, b.window()->m_staff_count);
        if (round % 4 == 3) b.window()->m_spacement = 2.0;
        b.layout();
        // Laid out in a realised window as an edit lays it out: measures and systems as the
        // editor makes them.
        InputWindow iw(b);
        LayoutDriver::layout(iw.w, nullptr);
        LayoutDriver::layoutAsUndoStep(iw.w);
        countOneLineTies(iw.w, &oneLineTies, &acrossSystems);
        expectStableCycles(savedScoreText(iw.w), "round " + std::to_string(round));
    }
    EXPECT_GT(oneLineTies, 20);
    EXPECT_GT(acrossSystems, 0);
}

TEST_F(WindowRoundTrip, NamedStavesOverSeveralSystemsAreStableFromTheFirstCycle)
{
    for (double spacement : {1.0, 2.0}) {
        SCOPED_TRACE(spacement);
        ScoreBuilder b(3);
        name(b.window(), 0, "Bass clarinet in B flat");
        name(b.window(), 1, "Vc.");
        name(b.window(), 2, "Contrabassoon");
        b.window()->m_spacement = spacement;
        for (int s = 0; s < 3; s++) {
            b.voice(s, 0);
            for (int m = 0; m < 24; m++) {
                const int p = 48 + 7 * s + m % 5;
                b.chord({p}, NOTE_4).chord({p + 2}, NOTE_8).chord({p + 4}, NOTE_8).rest(NOTE_4).chord({p + 1}, NOTE_4);
            }
        }
        b.layout();
        expectStableCycles(savedScoreText(b.window()), "named staves");
    }
}

TEST_F(WindowRoundTrip, ATieBackInTimeIntoAnotherVoiceIsNeitherWrittenNorRead)
{
    // Voice 1's last chord tied to voice 2's first: back in time, into another voice.
    ScoreBuilder b(1);
    name(b.window(), 0, "Horn");
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_2);
    KivChordOrRest *late = b.last();
    b.voice(0, 1).chord({64}, NOTE_2).chord({60}, NOTE_2);
    KivChordOrRest *early = (KivChordOrRest *) b.staff(0)->m_voices[1]->m_chord_or_rests->data;
    late->getFirstNote()->setTieSimple(early->getFirstNote());
    b.layout();
    const std::string text = savedScoreText(b.window());
    EXPECT_EQ(std::string::npos, text.find("TIES")) << text;
    expectStableCycles(text, "tie into another voice");

    // The same tie in a file, as an earlier save wrote it: dropped with a trace, the rest read.
    ScoreBuilder legal(1);
    name(legal.window(), 0, "Horn");
    legal.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_2);
    legal.voice(0, 1).chord({64}, NOTE_2).chord({64}, NOTE_2).tieToPrevious();
    legal.layout();
    std::string file = savedScoreText(legal.window());
    // Move the first marker of voice 2 onto the last note of voice 1.
    const size_t voice2 = file.find("VOICE 1");
    ASSERT_NE(std::string::npos, voice2) << file;
    const size_t marker = file.find("|1| ", voice2);
    ASSERT_NE(std::string::npos, marker) << file;
    file.erase(marker, 4);
    const size_t lastOfVoice1 = file.rfind("{ _0 ", voice2);   // the E4 half ending voice 1
    ASSERT_NE(std::string::npos, lastOfVoice1) << file;
    file.insert(lastOfVoice1 + 2, "|1| ");
    std::string printed;
    KivMainWindow *w = readIntoWindow(file, &printed);
    EXPECT_NE(std::string::npos, printed.find("tie dropped")) << printed;
    for (GList *l = ((KivSystem *) ((KivPage *) w->m_pages->data)->m_systems->data)->getStaff(0)->m_voices[0]->m_chord_or_rests; l;
         l = l->next)
        for (GList *n = ((KivChordOrRest *) l->data)->m_notes; n; n = n->next)
            EXPECT_EQ(nullptr, ((KivNote *) n->data)->m_tied_forward);
    // Save writes what was read, and the bytes stay.
    const std::string saved = savedScoreText(w);
    EXPECT_EQ(saved, savedScoreText(readIntoWindow(saved)));
}

// A built score brought into the state the editor saves: pages of the paper's size, names
// measured, system starts set, and laid out as an edit lays it out.
void layOutAsTheEditor(KivMainWindow *w)
{
    w->setPaper(false, w->m_paper, w->m_portrait, w->m_current_scale);
    w->computeSystemIndent();
    w->setSystemsUnpositioned();
    KivCommandList *step = new KivCommandList(w);
    w->reposit(step, nullptr, nullptr, false);
    w->m_command_history->addCommandList(step);
}

TEST_F(WindowRoundTrip, OpenKeepsTheMeasuresOfASavedLastSystem)
{
    REPRO_FOLDER_OR_SKIP(repro);
    // Saved with four measures in its only system and more room than a fresh layout leaves.
    const std::string saved = readFile(repro + "/resave-measures.kiv");
    ASSERT_NE(std::string::npos, saved.find("SYSTEM 0: 4 MEASURES")) << saved;
    const std::string first = savedScoreText(readIntoWindow(saved));
    EXPECT_EQ(saved, first);
    EXPECT_EQ(first, savedScoreText(readIntoWindow(first)));
}

TEST_F(WindowRoundTrip, BuiltScoresReadBackAsTheEditorSavedThemFromTheFirstCycle)
{
    struct Shape {
        const char *what;
        int staves;
        int measures;          // of music in every staff
        const char *name;      // of staff 0, or null
        double spacement;
    };
    const Shape shapes[] = {
        {"one system, one staff", 1, 3, nullptr, 1.0},
        {"one system, two staves", 2, 4, "Violoncello", 1.0},
        {"several systems, the last one short", 2, 14, "Bass clarinet in B flat", 1.0},
        {"wide spacing, three staves", 3, 9, "Fl.", 2.0},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.what);
        ScoreBuilder b(shape.staves, 2, 4);
        if (shape.name != nullptr) name(b.window(), 0, shape.name);
        b.window()->m_spacement = shape.spacement;
        b.window()->setAllSpreads(shape.spacement);
        for (int s = 0; s < shape.staves; s++) {
            b.voice(s, 0);
            for (int m = 0; m < shape.measures; m++) {
                const int p = 50 + 5 * s + (m * 3) % 11;
                if (m % 3 == 0) b.chord({p}, NOTE_16).chord({p + 3}, NOTE_16).chord({p + 1}, NOTE_8).rest(NOTE_4);
                else if (m % 3 == 1) b.chord({p, p + 4}, NOTE_8, 1).chord({p + 2}, NOTE_16).chord({p - 2}, NOTE_4);
                else b.chord({p + 6}, NOTE_2);
            }
        }
        b.layout();
        InputWindow iw(b);
        layOutAsTheEditor(iw.w);
        const std::string saved = savedScoreText(iw.w);
        const std::string first = savedScoreText(readIntoWindow(saved));
        EXPECT_EQ(saved, first);
        EXPECT_EQ(first, savedScoreText(readIntoWindow(first)));
    }
}
