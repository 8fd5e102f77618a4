// Who owns the elements of an import: everything a voice of the built score holds is the score's,
// the importer deletes the rest, and the rests that fill a measure taken back go with it. Each
// case imports into a real window, draws it, writes it as PDF and closes it; a freed element
// still in use stops the sanitizer build, one left behind shows in the count of live elements.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "importers/KivImporter.h"
#include "importers/KivMidiImporter.h"
#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/Corpus.h"
#include "support/SmfBuilder.h"
#include "support/WindowFixture.h"
#include "support/TraceCapture.h"

namespace {

// Part lists made in memory; the build takes them as the MusicXML reader's.
struct ListImporter : KivImporter {
    bool import() override { return true; }
    bool convertToNotes() override { return true; }
    const char *getErrorText() override { return nullptr; }
};

class ImportOwnership : public WindowFixture {
protected:
    ImportOwnership() : WindowFixture("/tmp/kivo-ownership-XXXXXX") {}

    void openWindow()
    {
        m_alive_before = KivAliveCount::s_count;
        m_window = new KivMainWindow();
        m_window->createWindow(nullptr, nullptr);
        pump();
    }

    bool importXml(const std::string &xml)
    {
        const std::string path = m_dir + "/score.xml";
        FILE *out = fopen(path.c_str(), "w");
        fputs(xml.c_str(), out);
        fclose(out);
        KivMusicXMLImport importer;
        captureTrace();
        const bool ok = m_window->do_import(&importer, path.c_str(), true);
        takeTrace();
        return ok;
    }

    bool importMidi(const std::string &path)
    {
        KivMidiImporter importer(true, 80, 80, false, false, false, false);
        captureTrace();
        testing::internal::CaptureStderr();
        const bool ok = m_window->do_import(&importer, path.c_str(), true);
        testing::internal::GetCapturedStderr();
        takeTrace();
        return ok;
    }

    int systemCount() const
    {
        int count = 0;
        for (GList *p = m_window->m_pages; p; p = p->next) count += (int) g_list_length(((KivPage *) p->data)->m_systems);
        return count;
    }

    // Expose, PDF export and the close button's path; afterwards no element may be alive.
    void drawExportAndClose()
    {
        gtk_widget_queue_draw(m_window->m_drawing_area);
        pump();
        gdk_window_process_all_updates();
        pump();
        const std::string pdf = m_dir + "/score.pdf";
        FILE *out = fopen(pdf.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(m_window->renderToStream(out, KivMainWindow::OUTPUT_PDF));
        fclose(out);
        m_window->m_config_changed = false;
        EXPECT_TRUE(m_window->closeWindow());
        m_window = nullptr;
        pump();
        EXPECT_EQ(KivAliveCount::s_count, m_alive_before) << "elements left behind";
    }

    KivMainWindow *m_window = nullptr;
    long m_alive_before = 0;
};

const char *const EIGHTHS[8][2] = {{"C", "5"}, {"D", "5"}, {"E", "5"}, {"F", "5"},
                                   {"G", "5"}, {"A", "5"}, {"B", "5"}, {"C", "6"}};

std::string pitched(const char *step, const char *octave, int duration, const std::string &extra = "")
{
    return "<note>" + extra + "<pitch><step>" + step + "</step><octave>" + octave + "</octave></pitch><duration>" +
           std::to_string(duration) + "</duration></note>";
}

std::string partwise(const std::string &measures)
{
    return "<?xml version=\"1.0\"?>\n<score-partwise><part-list><score-part id=\"P1\"><part-name>Horn</part-name>"
           "</score-part></part-list><part id=\"P1\">" +
           measures + "</part></score-partwise>\n";
}

const char *ATTRIBUTES = "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                         "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";

// Full measures of eight eighths, then one measure holding a single quarter.
std::string eighthsThenAQuarter(int fullMeasures)
{
    std::ostringstream s;
    for (int m = 1; m <= fullMeasures; m++) {
        s << "<measure number=\"" << m << "\">" << (m == 1 ? ATTRIBUTES : "");
        for (const auto &p : EIGHTHS) s << pitched(p[0], p[1], 1);
        s << "</measure>";
    }
    s << "<measure number=\"" << fullMeasures + 1 << "\">" << pitched("C", "5", 2) << "</measure>";
    return partwise(s.str());
}

// A part of three-note chords of dotted halves, four to a measure element, so every other one
// crosses a bar line and is split into tied pieces, above a part of eighths that goes on for
// longer: every system the second part fills takes a measure back while the first is done.
std::string dottedHalfChordsOverEighths(int chordMeasures, int eighthMeasures)
{
    std::ostringstream s;
    s << "<?xml version=\"1.0\"?>\n<score-partwise><part-list><score-part id=\"P1\"><part-name>Horn</part-name>"
         "</score-part><score-part id=\"P2\"><part-name>Flute</part-name></score-part></part-list><part id=\"P1\">";
    for (int m = 1; m <= chordMeasures; m++) {
        s << "<measure number=\"" << m << "\">" << (m == 1 ? ATTRIBUTES : "");
        for (int i = 0; i < 4; i++) {
            const char *root = EIGHTHS[(m + i) % 5][0];
            s << pitched(root, "4", 3) << pitched("E", "5", 3, "<chord/>") << pitched("G", "5", 3, "<chord/>");
        }
        s << "</measure>";
    }
    s << "</part><part id=\"P2\">";
    for (int m = 1; m <= eighthMeasures; m++) {
        s << "<measure number=\"" << m << "\">" << (m == 1 ? ATTRIBUTES : "");
        for (const auto &p : EIGHTHS) s << pitched(p[0], p[1], 1);
        s << "</measure>";
    }
    s << "</part></score-partwise>\n";
    return s.str();
}

}   // namespace

TEST_F(ImportOwnership, AMeasureTakenBackAfterTheLastOneStaysWithTheScore)
{
    // The measure after the last one (whole rests of a finished part) is what the system takes
    // back; the measure before it must not be freed with the importer.
    for (int full : {9, 10, 11, 14, 15, 20, 25, 30}) {
        SCOPED_TRACE(full);
        openWindow();
        ASSERT_TRUE(importXml(eighthsThenAQuarter(full)));
        EXPECT_GE(systemCount(), 2);
        KivSystem *last = nullptr;
        for (GList *p = m_window->m_pages; p; p = p->next)
            for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next) last = (KivSystem *) s->data;
        ASSERT_NE(last, nullptr);
        // The lone quarter is still in the score and drawn from there.
        bool quarterFound = false;
        for (GList *l = last->getStaff(0)->m_voices[0]->m_chord_or_rests; l; l = l->next) {
            KivChordOrRest *e = (KivChordOrRest *) l->data;
            if (e->isChord() && e->m_length == NOTE_4) quarterFound = true;
        }
        EXPECT_TRUE(quarterFound);
        drawExportAndClose();
    }
}

TEST_F(ImportOwnership, TiedPiecesOfChordsAcrossBarLinesStayWithTheScore)
{
    for (int chordMeasures : {1, 2, 3}) {
        SCOPED_TRACE(chordMeasures);
        openWindow();
        ASSERT_TRUE(importXml(dottedHalfChordsOverEighths(chordMeasures, 3 * chordMeasures + 20)));
        EXPECT_GE(systemCount(), 3);
        // Every tie leads to a note the score holds.
        int ties = 0;
        for (GList *p = m_window->m_pages; p; p = p->next)
            for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next)
                for (GList *l = ((KivSystem *) s->data)->getStaff(0)->m_voices[0]->m_chord_or_rests; l; l = l->next)
                    for (GList *n = ((KivChordOrRest *) l->data)->m_notes; n; n = n->next) {
                        KivNote *note = (KivNote *) n->data;
                        if (note->m_tied_forward == nullptr) continue;
                        ties++;
                        EXPECT_EQ(note->m_tied_forward->m_tied_backward, note);
                        EXPECT_NE(note->m_tied_forward->m_chord->m_voice, nullptr);
                    }
        EXPECT_GT(ties, 0);
        drawExportAndClose();
    }
}

TEST_F(ImportOwnership, RandomPartListsImportDrawExportAndClose)
{
    std::mt19937 random(20261227);
    const unsigned int lengths[] = {NOTE_16, NOTE_8, NOTE_4, NOTE_2, WHOLE_NOTE};
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE(round);
        openWindow();
        auto owned = std::make_unique<ListImporter>();
        ListImporter &importer = *owned;
        importer.m_partcount = 1 + (int) (random() % 3);
        for (int p = 0; p < importer.m_partcount; p++) {
            KivImporterPart &part = importer.m_parts[p];
            snprintf(part.m_name, sizeof part.m_name, "Part %d", p + 1);
            const int voices = 1 + (int) (random() % 2);
            const int measures = 4 + (int) (random() % 40);   // several systems and pages
            for (int v = 0; v < voices; v++) {
                unsigned long long total = 0;
                const unsigned long long wanted = (unsigned long long) measures * WHOLE_NOTE;
                KivChordOrRest *previous = nullptr;
                while (total < wanted) {
                    const int kind = (int) (random() % 10);
                    if (kind == 0) {
                        // A triplet of eighths.
                        for (int i = 0; i < 3; i++) {
                            auto *chord = new KivChordOrRest(nullptr, TYPE_CHORD, false, (int) (random() % 9), 0, NOTE_8,
                                                             NORMAL_NOTE, 0, 0);
                            chord->m_tuplet_val = 3;
                            part.m_voices[v] = g_list_append(part.m_voices[v], chord);
                        }
                        total += NOTE_4;
                        previous = nullptr;
                        continue;
                    }
                    const unsigned int length = lengths[random() % 5];
                    const int dots = length > NOTE_16 && random() % 3 == 0 ? 1 : 0;
                    KivChordOrRest *element;
                    if (kind == 1) {
                        element = new KivChordOrRest(nullptr, TYPE_REST, false, 3, dots, length, NORMAL_NOTE, 0, 0);
                        previous = nullptr;
                    } else {
                        const int line = (int) (random() % 9);
                        element = new KivChordOrRest(nullptr, TYPE_CHORD, false, line, dots, length, NORMAL_NOTE, 0, 0);
                        // Ties to the chord before, often across a bar line.
                        if (previous != nullptr && random() % 3 == 0 && previous->getFirstNote()->m_line == line)
                            previous->getFirstNote()->setTieSimple(element->getFirstNote());
                        previous = element;
                    }
                    part.m_voices[v] = g_list_append(part.m_voices[v], element);
                    total += element->getDuration();
                }
            }
        }
        captureTrace();
        const bool ok = m_window->do_import(&importer, nullptr, false);
        takeTrace();
        // A run of tuplets off the grid is refused; the score stands either way.
        (void) ok;
        owned.reset();   // as the import action does, before the next expose
        drawExportAndClose();
    }
}

// MIDI files of the shapes that leave elements behind: notes held across bar lines, chords
// whose notes end apart, a note of no length, a drum track, tempo and metre changes, and a
// part that ends early; then the small files of real imports when they are there.
TEST_F(ImportOwnership, MidiImportsLeaveNoElementBehind)
{
    std::vector<std::string> files;
    for (int shape = 0; shape < 4; shape++) {
        SmfTrack meta, melody, chords, drums;
        meta.timeSignature(0, shape == 1 ? 3 : 4, 2).tempo(0, 500000);
        if (shape == 2) meta.timeSignature(1920 * 3, 2, 2).tempo(0, 400000);
        meta.endOfTrack();
        const int bars = 6 + 10 * shape;
        for (int bar = 0; bar < bars; bar++) {
            const int pitch = 67 + (bar * 5) % 12;
            // A dotted half, then a quarter tied over the bar line.
            melody.noteOn(0, 0, pitch, 90).noteOff(1440, 0, pitch);
            melody.noteOn(0, 0, pitch + 2, 90).noteOff(shape == 3 ? 0 : 960, 0, pitch + 2);
            if (shape == 3) melody.noteOn(0, 0, pitch + 2, 90).noteOff(960, 0, pitch + 2);
            if (bar < bars / 2) {
                const int root = 48 + bar % 7;
                chords.noteOn(0, 1, root, 80).noteOn(0, 1, root + 4, 80).noteOn(0, 1, root + 7, 80);
                chords.noteOff(1200, 1, root).noteOff(240, 1, root + 4).noteOff(480, 1, root + 7);
            }
            drums.noteOn(0, 9, 36, 100).noteOff(120, 9, 36).noteOn(840, 9, 38, 100).noteOff(120, 9, 38);
        }
        melody.endOfTrack();
        chords.endOfTrack();
        drums.endOfTrack(960);
        const std::string path = m_dir + "/shape" + std::to_string(shape) + ".mid";
        ASSERT_TRUE(SmfBuilder::write(path, SmfBuilder(1, 480).track(meta).track(melody).track(chords).track(drums).bytes()));
        files.push_back(path);
    }
    const std::filesystem::path repro = std::filesystem::path(corpusDir()).parent_path() / "repro";
    for (const char *name : {"tie-d.mid", "tie-e.mid", "accidental-min.mid", "zero-length-blips.mid", "debussy4-min.mid"})
        if (std::filesystem::exists(repro / name)) files.push_back((repro / name).string());
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        openWindow();
        EXPECT_TRUE(importMidi(path));
        EXPECT_GE(systemCount(), 1);
        drawExportAndClose();
    }
}
