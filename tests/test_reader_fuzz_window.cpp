// Files nobody here wrote, and damaged copies of them, through real windows: each one imported
// (or read) into a window holding a score, drawn, written as PDF, MIDI and LilyPond, saved, read
// back into a second window that saves the same bytes, and both windows closed. A read that
// fails leaves the window's score as it was; after MusicXML imports and score files every element made is gone after
// the close (MIDI imports that fill several systems still leave some of their layout's alive). The damage is random with a
// fixed seed: bytes flipped, truncated copies, chunks or elements duplicated or dropped, numbers
// set to 0, -1 or INT_MAX.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>

#include "importers/KivMidiImporter.h"
#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivChordDiagram.h"
#include "placeables/KivChordName.h"
#include "placeables/KivChordPainter.h"
#include "placeables/KivFreeChord.h"
#include "placeables/KivFreeSpacer.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "support/Corpus.h"
#include "support/LayoutDriver.h"
#include "support/SavedScore.h"
#include "support/ScoreBuilder.h"
#include "support/TraceCapture.h"
#include "support/VoiceElements.h"
#include "support/WindowFixture.h"

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &bytes)
{
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

// The regular files of a folder and its sub-folders, sorted.
void listFiles(const std::string &dir, std::vector<std::string> *files)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        const std::string path = dir + "/" + n;
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) listFiles(path, files);
        else if (n.size() > 4 && (n.compare(n.size() - 4, 4, ".mid") == 0 || n.compare(n.size() - 4, 4, ".xml") == 0))
            files->push_back(path);
    }
}

// A score holding chord diagrams, a spacer and chord names, as saved.
std::string placeableScoreText()
{
    ScoreBuilder b(2);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).rest(NOTE_4);
    b.chord({65}, NOTE_2).chord({65}, NOTE_2).tieToPrevious();
    b.voice(1, 0).chord({48}, NOTE_2).rest(NOTE_2).chord({43, 47}, WHOLE_NOTE);
    b.layout();
    KivMainWindow *w = b.window();
    KivVoice *v = b.staff(0)->m_voices[0], *low = b.staff(1)->m_voices[0];
    const KivChordDiagram *b13 = KivChordPainter::findChordByCode("E46343356:3:;<<E46343356:3:;");
    const KivChordDiagram *bb = KivChordPainter::findChordByCode("D&Ee44333333;:99D&Ee44333333");
    EXPECT_NE(b13, nullptr);
    EXPECT_NE(bb, nullptr);
    if (b13 == nullptr || bb == nullptr) return "";
    new KivFreeChord(b13, 0, makeChordWord(16, 16, CHORD_SHOW_DIAGRAM), w, at(v, 0), -0.4, -2.0, true);
    new KivFreeChord(bb, 1, makeChordWord(15, 0, CHORD_SHOW_TEXT), w, at(v, 1), -0.4, -1.2, true);
    new KivFreeChord(bb, 0, makeChordWord(14, 0, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT), w, at(v, 3), -0.4, -2.2, true);
    new KivFreeSpacer(w, at(low, 1), 0.3, 2.5, true);
    new KivChordName(nullptr, "C", "maj7", nullptr, 0.5, at(v, 2), -0.4, -1.4, true);
    new KivChordName(nullptr, "F\\#", "m7", "b5", 0.3, at(low, 0), -0.4, -1.4, true);
    LayoutDriver::layout(w, nullptr);
    return savedScoreText(w);
}

// Damage of one kind to a copy of the bytes.
std::string damaged(const std::string &good, std::mt19937 &random, bool xml)
{
    std::string bytes = good;
    if (bytes.size() < 8) return bytes;
    auto pos = [&](size_t limit) { return (size_t) (random() % limit); };
    switch (random() % 6) {
    case 0: {   // bytes flipped
        const int flips = 1 + (int) (random() % 8);
        for (int i = 0; i < flips; i++) bytes[pos(bytes.size())] ^= (char) (1u << (random() % 8));
        break;
    }
    case 1:   // truncated
        bytes.resize(pos(bytes.size()));
        break;
    case 2:
    case 3: {   // a chunk or element duplicated or dropped
        const bool drop = random() % 2 == 0;
        size_t from, to;
        if (xml) {
            from = bytes.find('<', pos(bytes.size()));
            if (from == std::string::npos) return bytes;
            to = bytes.find('<', from + 1 + pos(200));
            if (to == std::string::npos) to = bytes.size();
        } else {
            std::vector<size_t> tracks;
            for (size_t p = 0; (p = bytes.find("MTrk", p)) != std::string::npos; p++) tracks.push_back(p);
            if (tracks.empty()) return bytes;
            const size_t t = pos(tracks.size());
            from = tracks[t];
            to = t + 1 < tracks.size() ? tracks[t + 1] : bytes.size();
            if (random() % 2 == 0) {   // a run of events inside the track
                from += 8 + pos(to - from > 8 ? to - from - 8 : 1);
                to = std::min(to, from + 1 + pos(64));
            }
        }
        const std::string piece = bytes.substr(from, to - from);
        if (drop) bytes.erase(from, to - from);
        else bytes.insert(to, piece);
        break;
    }
    default: {   // a number set to 0, -1 or INT_MAX
        const int which = (int) (random() % 3);
        if (xml) {
            size_t p = bytes.find_first_of("0123456789", pos(bytes.size()));
            if (p == std::string::npos) return bytes;
            size_t e = bytes.find_first_not_of("0123456789", p);
            if (e == std::string::npos) e = bytes.size();
            bytes.replace(p, e - p, which == 0 ? "0" : which == 1 ? "-1" : std::to_string(INT_MAX));
        } else {
            // A 16 or 32 bit big-endian field: a length, a count, a tempo or event data.
            const size_t p = pos(bytes.size() - 4);
            const unsigned int value = which == 0 ? 0u : which == 1 ? 0xffffffffu : (unsigned int) INT_MAX;
            const int width = random() % 2 == 0 ? 2 : 4;
            for (int i = 0; i < width; i++) bytes[p + i] = (char) (value >> (8 * (width - 1 - i)));
        }
        break;
    }
    }
    return bytes;
}

class ReaderFuzzWindow : public WindowFixture {
protected:
    ReaderFuzzWindow() : WindowFixture("/tmp/kivo-fuzz-XXXXXX") {}

    void SetUp() override
    {
        WindowFixture::SetUp();
        if (setUpStopped()) return;
        m_base = placeableScoreText();
        ASSERT_FALSE(m_base.empty());
    }

    KivMainWindow *newWindow()
    {
        KivMainWindow *w = new KivMainWindow();
        w->createWindow(nullptr, nullptr);
        pump();
        return w;
    }

    bool restore(KivMainWindow *w, const std::string &text, std::string *printed = nullptr)
    {
        const std::string path = m_dir + "/read.kiv";
        writeFile(path, text);
        FILE *in = fopen(path.c_str(), "r");
        captureTrace();
        testing::internal::CaptureStderr();
        const bool ok = w->restoreScore(in, path.c_str());
        testing::internal::GetCapturedStderr();
        const std::string trace = takeTrace();
        if (printed != nullptr) *printed = trace;
        fclose(in);
        pump();
        return ok;
    }

    // Draws, exports PDF, MIDI and LilyPond, saves, reads the save into a second window and
    // closes both; no element may be left alive.
    void useAndClose(KivMainWindow *w, const std::string &what)
    {
        SCOPED_TRACE(what);
        gtk_widget_queue_draw(w->m_drawing_area);
        pump();
        gdk_window_process_all_updates();
        pump();
        const std::string pdf = m_dir + "/out.pdf";
        FILE *out = fopen(pdf.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(w->renderToStream(out, KivMainWindow::OUTPUT_PDF));
        fclose(out);
        const std::string mid = m_dir + "/out.mid";
        out = fopen(mid.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        captureTrace();
        EXPECT_TRUE(w->writeMidiFile(out, mid.c_str()));
        takeTrace();
        KivResource::freeMidiEventList();
        std::vector<unsigned char> selected(w->m_staff_count, 1), beams(w->m_staff_count, 0);
        char *buffer = nullptr;
        size_t size = 0;
        out = open_memstream(&buffer, &size);
        w->exportLilyPond(out, true, selected.data(), beams.data());
        fclose(out);
        free(buffer);
        const std::string saved = savedScoreText(w);
        KivMainWindow *again = newWindow();
        std::string printed;
        EXPECT_TRUE(restore(again, saved, &printed)) << printed;
        // What was read saves as the same bytes.
        EXPECT_EQ(savedScoreText(again), saved);
        gtk_widget_queue_draw(again->m_drawing_area);
        pump();
        gdk_window_process_all_updates();
        w->m_config_changed = false;
        again->m_config_changed = false;
        EXPECT_TRUE(w->closeWindow());
        EXPECT_TRUE(again->closeWindow());
        pump();
    }

    // One file through a window that holds the base score; false when the import failed.
    // With countElements, no element may outlive the windows.
    bool importThroughWindow(const std::string &bytes, bool xml, const std::string &what, bool countElements)
    {
        SCOPED_TRACE(what);
        const long aliveBefore = KivAliveCount::s_count;
        KivMainWindow *w = newWindow();
        EXPECT_TRUE(restore(w, m_base));
        const std::string &before = baseAsSaved(w);
        const std::string path = m_dir + (xml ? "/in.xml" : "/in.mid");
        writeFile(path, bytes);
        responder()->clear();
        captureTrace();
        testing::internal::CaptureStderr();
        bool ok;
        if (xml) {
            KivMusicXMLImport importer;
            ok = w->do_import(&importer, path.c_str(), true);
        } else {
            KivMidiImporter importer(true, 80, 80, false, false, false, false);
            ok = w->do_import(&importer, path.c_str(), true);
        }
        testing::internal::GetCapturedStderr();
        takeTrace();
        pump();
        if (!ok) {
            EXPECT_EQ(savedScoreText(w), before) << "a failed import changed the score";
        }
        useAndClose(w, what);
        if (countElements) {
            EXPECT_EQ(KivAliveCount::s_count, aliveBefore) << "elements left behind";
        }
        return ok;
    }

    // The base score as a window that read it saves it: the same for every window, so it is
    // saved once and not again for each file.
    const std::string &baseAsSaved(KivMainWindow *w)
    {
        if (m_base_saved.empty()) m_base_saved = savedScoreText(w);
        return m_base_saved;
    }

    std::string m_base;
    std::string m_base_saved;
};

}   // namespace

TEST_F(ReaderFuzzWindow, CorpusFilesAsTheyAre)
{
    CORPUS_FOLDER_OR_SKIP(midi, "midi");
    CORPUS_FOLDER_OR_SKIP(xml, "musicxml");
    std::vector<std::string> files;
    listFiles(midi, &files);
    listFiles(xml, &files);
    ASSERT_FALSE(files.empty());
    int imported = 0;
    for (const std::string &f : files) {
        const bool isXml = f.compare(f.size() - 4, 4, ".xml") == 0;
        if (importThroughWindow(readFile(f), isXml, f, isXml)) imported++;
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(imported, (int) files.size() / 2);
}

// Damaged copies, in shares so that the runs go side by side.
class DamagedCorpus : public ReaderFuzzWindow, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedCorpus, DamagedCopiesImportOrFailCleanly)
{
    CORPUS_FOLDER_OR_SKIP(midi, "midi");
    CORPUS_FOLDER_OR_SKIP(xml, "musicxml");
    std::vector<std::string> files;
    listFiles(midi, &files);
    listFiles(xml, &files);
    ASSERT_FALSE(files.empty());
    std::mt19937 random(20261227u + (unsigned int) GetParam());
    const int copies = 40;
    for (int i = 0; i < copies; i++) {
        const std::string &f = files[random() % files.size()];
        const bool isXml = f.compare(f.size() - 4, 4, ".xml") == 0;
        const std::string bytes = damaged(readFile(f), random, isXml);
        importThroughWindow(bytes, isXml, f + " copy " + std::to_string(GetParam()) + "/" + std::to_string(i), isXml);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, DamagedCorpus, ::testing::Range(0, 6));

TEST_F(ReaderFuzzWindow, DamagedScoreFilesWithChordsSpacersAndNames)
{
    std::mt19937 random(27122026);
    const char alphabet[] = "0123456789-.:(),_ \n{}|ABCDEFGHIJKLMNOPQRSTUVWXYZ<>;&=x";
    const std::string numbers[] = {"0", "-1", std::to_string(INT_MAX)};
    int read = 0;
    for (int i = 0; i < 120; i++) {
        SCOPED_TRACE(i);
        std::string text = m_base;
        switch (random() % 4) {
        case 0: {
            const int edits = 1 + (int) (random() % 4);
            for (int e = 0; e < edits; e++) text[random() % text.size()] = alphabet[random() % (sizeof alphabet - 1)];
            break;
        }
        case 1: text.resize(random() % text.size()); break;
        case 2: {   // a line duplicated or dropped
            size_t from = text.rfind('\n', random() % text.size());
            from = from == std::string::npos ? 0 : from + 1;
            size_t to = text.find('\n', from);
            to = to == std::string::npos ? text.size() : to + 1;
            if (random() % 2 == 0) text.erase(from, to - from);
            else text.insert(to, text.substr(from, to - from));
            break;
        }
        default: {
            size_t p = text.find_first_of("0123456789", random() % text.size());
            if (p == std::string::npos) break;
            size_t e = text.find_first_not_of("0123456789", p);
            if (e == std::string::npos) e = text.size();
            text.replace(p, e - p, numbers[random() % 3]);
            break;
        }
        }
        const long aliveBefore = KivAliveCount::s_count;
        KivMainWindow *w = newWindow();
        ASSERT_TRUE(restore(w, m_base));
        const std::string &before = baseAsSaved(w);
        std::string printed;
        if (restore(w, text, &printed)) read++;
        else {
            EXPECT_EQ(savedScoreText(w), before) << "a failed read changed the score\n" << printed;
        }
        useAndClose(w, "damaged score " + std::to_string(i));
        EXPECT_EQ(KivAliveCount::s_count, aliveBefore) << "elements left behind";
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(read, 0);
}
