// The drum-map file written and read back, damaged files that keep the map, saving that
// fails, the drum dialog's editing of the map and its preview drawing.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/KivDrumConfigDialog.h"
#include "dialogs/KivDrumMap.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivClock.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "resources/KivSequencer.h"
#include "score/KivScoreConstants.h"
#include "support/GlyphRecorder.h"
#include "support/InputWindow.h"
#include "support/Responder.h"

namespace {

// Reads the whole file with the newlines stripped, so index n holds line n + 1 of the file. A file
// that cannot be opened gives an empty vector, which the callers' size or content checks then
// catch.
std::vector<std::string> readLines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void writeLines(const std::string &path, const std::vector<std::string> &lines)
{
    std::ofstream out(path);
    for (const std::string &line : lines) out << line << "\n";
}

// Compares only the line and the note head of each entry, the two values the tests here change.
// Names and pitches are not looked at, so a test that cares about a pitch has to check it itself.
bool mapEqualsDefaults()
{
    for (int i = 0; i < DRUM_MAP_ENTRIES; i++)
        if (current_drum_map[i].m_line != default_drum_map[i].m_line ||
            current_drum_map[i].m_note_head != default_drum_map[i].m_note_head)
            return false;
    return true;
}

// The drum map and the responder are shared by the whole test program, so both are reset before
// and after each test. Files go into a fresh directory of the test's own.
class DrumMapFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        InputWindow::haveDisplay();   // the resources, where there is a display
        KivDrumMap::loadDefaultDrumMap();
        responder()->clear();
        char tmpl[] = "/tmp/kivo-drums-XXXXXX";
        // mkdtemp replaces the six X characters in place, which is why the template is a writable
        // array and not a string literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }

    void TearDown() override
    {
        KivDrumMap::loadDefaultDrumMap();
        responder()->clear();
        // TearDown also runs when SetUp stopped at its assertion. m_dir is then still empty and
        // there is nothing to remove.
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    }

    std::string m_dir;
};

}   // namespace

TEST_F(DrumMapFile, SavedDefaultsHaveOneLinePerEntryAndReadBackUnchanged)
{
    const std::string path = m_dir + "/defaults.kivdrm";
    ASSERT_TRUE(KivDrumConfigDialog::saveDrumMapTo(path.c_str()));
    // Saving goes through a second file named with ".new" that is renamed onto the target, so none
    // may be left after a success.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    const std::vector<std::string> lines = readLines(path);
    // One header line and 73 entries. Entry i therefore stands at lines[i + 1]: the closed hi-hat
    // is entry 5 at lines[6], and the last entry, 72, is at lines[73].
    ASSERT_EQ(lines.size(), 74u);
    EXPECT_EQ(lines[0], "KIVODRM version 1");
    EXPECT_EQ(lines[1], "bassdrum\tbd\t1\tNORMAL_NOTE\t36");
    EXPECT_EQ(lines[2], "sidestick\tss\t5\tCROSS_NOTE3\t37");
    EXPECT_EQ(lines[6], "closedhihat\thhc\t7\tCLOSED_HIGH_HAT\t42");
    EXPECT_EQ(lines[73], "ridebell\trb\t3\tNORMAL_NOTE\t53");

    // A changed map is restored by reading the saved one.
    current_drum_map[5].m_line = -7;
    current_drum_map[5].m_note_head = QUAD_NOTE2;
    ASSERT_TRUE(KivDrumConfigDialog::loadDrumMapFrom(path.c_str()));
    EXPECT_TRUE(mapEqualsDefaults());
    EXPECT_TRUE(responder()->shown().empty());

    // A kind without a symbol is written as a normal head; the pitch is read from nowhere.
    current_drum_map[0].m_note_head = GUITAR_NOTE;
    ASSERT_TRUE(KivDrumConfigDialog::saveDrumMapTo(path.c_str()));
    EXPECT_EQ(readLines(path)[1], "bassdrum\tbd\t1\tNORMAL_NOTE\t36");
}

TEST_F(DrumMapFile, ReadEntriesChangeTheLookupOfNotes)
{
    const std::string path = m_dir + "/moved.kivdrm";
    ASSERT_TRUE(KivDrumConfigDialog::saveDrumMapTo(path.c_str()));
    std::vector<std::string> lines = readLines(path);
    lines[1] = "bassdrum\tbd\t3\tNORMAL_NOTE\t99";       // the pitch in the file is not used
    lines[9] = "pedalhihat   hhp  -7 OPEN_HIGH_HAT";     // blanks separate too; no pitch at the end
    // The entry at index 9 ends after its symbol, so the inserted line falls where the rest of
    // that entry would be. The entry after it must still be recognised, otherwise the load would
    // fail with a name clash.
    lines.insert(lines.begin() + 10, "this whole line is skipped as the rest of the entry before");
    writeLines(path, lines);
    ASSERT_TRUE(KivDrumConfigDialog::loadDrumMapFrom(path.c_str())) << KivResource::m_error_message;
    EXPECT_EQ(KivDrumMap::getPitch(3, NORMAL_NOTE), 36);   // the bass drum comes before "lowtom"
    EXPECT_STREQ(KivDrumMap::getShortName(3, NORMAL_NOTE), "bd");
    // lines[9] is entry 8. Its pitch stays 44 although the file gives none, because pitches come
    // from the map in memory.
    EXPECT_EQ(current_drum_map[8].m_line, -7);
    EXPECT_EQ(current_drum_map[8].m_note_head, OPEN_HIGH_HAT);
    EXPECT_EQ(KivDrumMap::getPitch(-7, OPEN_HIGH_HAT), 44);
    EXPECT_EQ(current_drum_map[0].m_pitch, 36);
}

// Each case damages one line of a good file, loads it and expects a refusal, one message naming
// the place, and a map that is exactly as before the attempt.
TEST_F(DrumMapFile, DamagedFilesKeepTheMapAndTellTheLine)
{
    const std::string good = m_dir + "/good.kivdrm";
    ASSERT_TRUE(KivDrumConfigDialog::saveDrumMapTo(good.c_str()));
    const std::vector<std::string> lines = readLines(good);
    const std::string longWord(300, 'a');
    struct Case {
        const char *what;
        size_t line;          // index of the line replaced, or erased when text is null
        const char *text;
        const char *message;
    } cases[] = {
        {"renamed entry", 6, "hihat\thh\t7\tCROSS_NOTE3\t42", "line: 7: drum name clash"},
        {"version 2", 0, "KIVODRM version 2", "line: 1: version number expected"},
        {"version 0", 0, "KIVODRM version 0", "line: 1: version number expected"},
        {"no version number", 0, "KIVODRM version", "line: 2: version number expected"},
        {"other magic", 0, "KIVO version 1", "line: 1: KIVODRM expected"},
        {"no version word", 0, "KIVODRM 1", "line: 1: version expected"},
        {"72 entries", 73, nullptr, "line: 74: drum element name expected"},
        {"line 16", 1, "bassdrum\tbd\t16\tNORMAL_NOTE\t36", "line: 2: line expected"},
        {"line -8", 2, "sidestick\tss\t-8\tCROSS_NOTE3\t37", "line: 3: line expected"},
        {"unknown symbol", 3, "snare\tsn\t5\tBIG_NOTE\t38", "line: 4: drum symbol expected"},
        {"guitar head has no symbol", 3, "snare\tsn\t5\tGUITAR_NOTE\t38", "line: 4: drum symbol expected"},
        {"no short name", 73, "ridebell", "line: 75: drum short element name expected"},
        {"long element name", 5, nullptr, "line: 6: drum element name expected"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> damaged = lines;
        // This case also has a null text, so it must be picked out by its name before the test for
        // null, which would erase the line instead. The word of 300 letters is too long to be
        // taken as an element name.
        if (std::string(c.what) == "long element name") damaged[c.line] = longWord + "\tx\t1\tNORMAL_NOTE\t1";
        else if (c.text == nullptr) damaged.erase(damaged.begin() + c.line);
        else damaged[c.line] = c.text;
        const std::string path = m_dir + "/damaged.kivdrm";
        writeLines(path, damaged);
        current_drum_map[0].m_line = 4;   // a change the failed read must keep
        responder()->clear();
        EXPECT_FALSE(KivDrumConfigDialog::loadDrumMapFrom(path.c_str())) << c.what;
        ASSERT_NE(responder()->last(), nullptr) << c.what;
        EXPECT_EQ(responder()->last()->m_kind, "info") << c.what;
        EXPECT_EQ(responder()->last()->m_text, c.message) << c.what;
        EXPECT_EQ(current_drum_map[0].m_line, 4) << c.what;
        // Puts back the default line of the bass drum, so that the comparison covers all other
        // entries and the next case starts from the same map.
        current_drum_map[0].m_line = 1;
        EXPECT_TRUE(mapEqualsDefaults()) << c.what;
    }

    responder()->clear();
    EXPECT_FALSE(KivDrumConfigDialog::loadDrumMapFrom((m_dir + "/missing.kivdrm").c_str()));
    ASSERT_NE(responder()->last(), nullptr);
    // A file that cannot be opened has no line to name, so the message gives the path instead.
    EXPECT_EQ(responder()->last()->m_text, "Cannot open " + m_dir + "/missing.kivdrm for reading");
}

TEST_F(DrumMapFile, FailedSavesLeaveTheOldFileAndNoTemporaryFile)
{
    // The target is a directory: the temporary file is written but cannot replace it.
    const std::string directory = m_dir + "/taken";
    // A plain file cannot be renamed over a directory. Opening and writing the ".new" file next to
    // it works, so the failure comes at the last step, and the temporary file must then be
    // removed.
    std::filesystem::create_directory(directory);
    EXPECT_FALSE(KivDrumConfigDialog::saveDrumMapTo(directory.c_str()));
    ASSERT_NE(responder()->last(), nullptr);
    EXPECT_EQ(responder()->last()->m_text, "Cannot write " + directory);
    EXPECT_FALSE(std::filesystem::exists(directory + ".new"));
    EXPECT_TRUE(std::filesystem::is_directory(directory));

    // The parent directories do not exist, so the temporary file cannot even be opened. The
    // message names the path the caller asked for, without ".new". The responder still holds the
    // earlier message, but its text differs and could not pass here.
    const std::string nowhere = m_dir + "/no/such/map.kivdrm";
    EXPECT_FALSE(KivDrumConfigDialog::saveDrumMapTo(nowhere.c_str()));
    EXPECT_EQ(responder()->last()->m_text, "Cannot open " + nowhere + " for writing");

    // A full disk: nothing is renamed over the old file.
    if (std::filesystem::exists("/dev/full")) {
        const std::string old = m_dir + "/old.kivdrm";
        writeLines(old, {"old"});
        // The link makes the saver's temporary file lead to a device that answers writes with "no
        // space left". The old content afterwards proves that the rename was not carried out.
        std::filesystem::create_symlink("/dev/full", old + ".new");
        EXPECT_FALSE(KivDrumConfigDialog::saveDrumMapTo(old.c_str()));
        EXPECT_EQ(responder()->last()->m_text, "Cannot write " + old);
        EXPECT_EQ(readLines(old), std::vector<std::string>{"old"});
    }
}

TEST_F(DrumMapFile, PreviewDrawsTheHeadOnItsLine)
{
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "needs the music font";
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, KivDrumConfigDialog::PREVIEW_WIDTH,
                                                          KivDrumConfigDialog::PREVIEW_HEIGHT);
    // Several head kinds share a glyph: the cross and both hi-hat kinds give 115, the normal and
    // both guitar kinds 70. The lines include both ends of the range, 15 and -7.
    struct Case {
        int line, head;
        unsigned long glyph;
    } cases[] = {
        {1, NORMAL_NOTE, 70},     {5, CROSS_NOTE1, 87},  {5, TRIAG_NOTE2, 92},      {7, CROSS_NOTE3, 115},
        {7, CROSS_NOTE4, 116},    {7, TRIAG_NOTE3, 117}, {7, QUAD_NOTE2, 118},      {7, OPEN_HIGH_HAT, 115},
        {15, CLOSED_HIGH_HAT, 115}, {-7, GUITAR_NOTE, 70}, {3, GUITAR_NOTE_NO_STEM, 70},
    };
    for (const Case &c : cases) {
        // A new recorder for each case, so that the count of one glyph covers this drawing alone
        // although the surface is reused.
        GlyphRecorder recorder;
        cairo_t *cr = cairo_create(surface);
        KivDrumConfigDialog::drawPreview(cr, KivDrumConfigDialog::PREVIEW_WIDTH, KivDrumConfigDialog::PREVIEW_HEIGHT,
                                         c.line, c.head);
        cairo_destroy(cr);
        ASSERT_EQ(recorder.glyphs().size(), 1u) << recorder.describe();
        EXPECT_EQ(recorder.glyphs()[0].index, c.glyph) << c.head;
        EXPECT_DOUBLE_EQ(recorder.glyphs()[0].x, 90.0);
        EXPECT_NEAR(recorder.glyphs()[0].y, 108.4 - 4.8 * c.line, 1e-9);
        // The head stays inside the preview at both ends of the line range.
        EXPECT_LT(recorder.glyphs()[0].y + 8, KivDrumConfigDialog::PREVIEW_HEIGHT);
        EXPECT_GT(recorder.glyphs()[0].y - 8, 0.0);
    }
    cairo_t *cr = cairo_create(surface);
    KivDrumConfigDialog::drawPreview(cr, KivDrumConfigDialog::PREVIEW_WIDTH, KivDrumConfigDialog::PREVIEW_HEIGHT, -7,
                                     NORMAL_NOTE);
    cairo_destroy(cr);
    // Completes pending drawing before the pixels are examined.
    cairo_surface_flush(surface);
    // The ledger lines down to line -7 and the staff lines: ink below the staff and on it.
    EXPECT_GT(GlyphRecorder::inkInRect(surface, 80, 115, 100, 140), 0);
    EXPECT_GT(GlyphRecorder::inkInRect(surface, 50, 69, 130, 71), 0);
    cairo_surface_destroy(surface);
}

// The dialog runs inside its constructor, so the whole editing session is written as a callback
// that is installed first. The buttons are found by widget name and pressed from there, and the
// results are checked in the shared map.
TEST_F(DrumMapFile, DialogEditsTheMapInPlace)
{
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "needs a display";
    const std::string saved = m_dir + "/edited";
    std::vector<std::string> seen;
    responder()->setBeforeAnswer([&](GtkDialog *dialog, const char *title) {
        // Other dialogs shown while the callback is installed, such as file choosers, are left to
        // the responder's own answer.
        if (std::string(title) != "Config Drums") return;
        GtkWidget *root = GTK_WIDGET(dialog);
        auto widget = [&](const char *name) {
            GtkWidget *w = KivDialogRunner::findWidget(root, name);
            EXPECT_NE(w, nullptr) << name;
            return w;
        };
        auto press = [&](const char *name, int times = 1) {
            // Emits the pressed signal once per round, with no release or click, so repeated steps
            // need no timer.
            for (int i = 0; i < times; i++) gtk_button_pressed(GTK_BUTTON(widget(name)));
        };
        GtkTreeView *list = GTK_TREE_VIEW(widget("drum-list"));
        EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(list), nullptr), 73);
        int w = 0, h = 0;
        gtk_widget_get_size_request(widget("preview"), &w, &h);
        EXPECT_GE(w, 140);
        EXPECT_GE(h, 150);
        // Row 0 is the cursor row at the start: its normal head's button is down.
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget("head-12"))));

        // The snare moves three lines up with a cross head.
        GtkTreePath *path = gtk_tree_path_new_from_indices(2, -1);
        // Moving the cursor loads the row's line and head into the controls, so it must come
        // before the presses. The tree view does not keep the path, which is why it is freed here.
        gtk_tree_view_set_cursor(list, path, nullptr, FALSE);
        gtk_tree_path_free(path);
        press("line-up", 3);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("head-0")), TRUE);
        // Only one head button is down at a time: pressing one releases the one before.
        EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget("head-12"))));
        press("change-element");
        EXPECT_EQ(current_drum_map[2].m_line, 8);
        EXPECT_EQ(current_drum_map[2].m_note_head, CROSS_NOTE1);
        GtkTreeIter iter;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(gtk_tree_view_get_model(list), &iter, nullptr, 2));
        int shownLine = 0;
        gtk_tree_model_get(gtk_tree_view_get_model(list), &iter, 3, &shownLine, -1);
        EXPECT_EQ(shownLine, 8);

        // The line stops at 15 and -7.
        press("line-up", 20);
        press("change-element");
        EXPECT_EQ(current_drum_map[2].m_line, 15);
        press("line-down", 40);
        press("change-element");
        EXPECT_EQ(current_drum_map[2].m_line, -7);

        // The closed hi-hat's row shows its button; the map saved from the dialog gets the extension.
        path = gtk_tree_path_new_from_indices(5, -1);
        gtk_tree_view_set_cursor(list, path, nullptr, FALSE);
        gtk_tree_path_free(path);
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget("head-11"))));
        // The file name has to be queued before the press, because the chooser is answered while
        // the press is being handled.
        responder()->queueFile(saved.c_str());
        press("save-file");
        seen.push_back("saved");

        // Wipes out the edited snare, so the values checked after the dialog closes can only have
        // come from the file. The name queued for loading carries the extension that saving added.
        press("load-defaults");
        EXPECT_TRUE(mapEqualsDefaults());
        responder()->queueFile((saved + ".kivdrm").c_str());
        press("load-file");
        press("play-element");   // changes nothing in the map
    });
    KivDrumConfigDialog dialog(nullptr);
    // The callback refers to local variables of this test and must not stay installed after they
    // are gone.
    responder()->setBeforeAnswer(nullptr);
    // Proves that the callback ran on the drum dialog once. Without this, a dialog that was never
    // shown would skip the checks inside it.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(saved + ".kivdrm"));
    EXPECT_EQ(current_drum_map[2].m_line, -7);   // read back from the saved file
    EXPECT_EQ(current_drum_map[2].m_note_head, CROSS_NOTE1);
}

TEST_F(DrumMapFile, ConfigDrumsActionOpensTheDialogUnlessReplayRuns)
{
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "needs a display";
    KivMainWindow *window = new KivMainWindow();
    window->createWindow(nullptr, nullptr);
    GtkAction *action = window->findAction("config_drums");
    ASSERT_NE(action, nullptr);
    // While this flag is set, activating the action must show no dialog. It is cleared again at
    // once because it is shared state, and the same action must then work.
    KivResource::m_playing = true;
    gtk_action_activate(action);
    KivResource::m_playing = false;
    EXPECT_TRUE(responder()->shown().empty());
    gtk_action_activate(action);
    ASSERT_NE(responder()->last(), nullptr);
    EXPECT_EQ(responder()->last()->m_title, "Config Drums");
    delete window;
    KivResource::deleteToolbox();
}

// Needs neither the map nor a directory, so it does without the fixture. A recording sequencer and
// a clock moved by hand replace the real ones, and both must be in place before the sequencer is
// opened.
TEST(DrumDialogSound, PlayElementSoundsTheDrumOnTheDrumChannel)
{
    KivRecordingSequencer seq;
    KivManualClock clock;
    KivSequencer::setBackend(&seq);
    KivClock::setSource(&clock);
    KivResource::openSequencer();
    ASSERT_NE(KivResource::m_alsa_out_seq, nullptr);
    // Drops whatever opening the sequencer sent, so the counts below cover the preview note alone.
    seq.m_sent.clear();
    KivDrumConfigDialog::soundDrum(36);
    const std::vector<KivSeqEvent> on = seq.sentOfType(KIV_SEQ_NOTEON);
    ASSERT_EQ(on.size(), 1u);
    // Channels count from 0, so 9 is MIDI channel 10, the percussion channel of General MIDI.
    EXPECT_EQ(on[0].m_channel, 9);
    EXPECT_EQ(on[0].m_param, 36);
    // The note off is due to the clock moving on, so the test does not wait in real time.
    clock.advance(1000000);   // the preview ends
    EXPECT_EQ(seq.sentOfType(KIV_SEQ_NOTEOFF).size(), 1u);
    KivResource::closeSequencer();
    // Both objects are local to this test, so the global pointers to them are cleared before it
    // returns, after the sequencer has been closed through the backend.
    KivSequencer::setBackend(nullptr);
    KivClock::setSource(nullptr);
}

// The reader's ranges on both sides of each bound: the version is 1 and nothing else, an entry's
// line lies in LOWEST_LINE .. HIGHEST_LINE.
TEST_F(DrumMapFile, EveryRangeOnBothSidesOfItsBounds)
{
    const std::string good = m_dir + "/good.kivdrm";
    ASSERT_TRUE(KivDrumConfigDialog::saveDrumMapTo(good.c_str()));
    const std::vector<std::string> lines = readLines(good);
    // The texts are built from the dialog's constants, so the cases follow if the range is
    // changed. With -7 and 15, the neighbours outside are -8 and 16.
    const std::string lowest = std::to_string(KivDrumConfigDialog::LOWEST_LINE);
    const std::string highest = std::to_string(KivDrumConfigDialog::HIGHEST_LINE);
    const std::string below = std::to_string(KivDrumConfigDialog::LOWEST_LINE - 1);
    const std::string above = std::to_string(KivDrumConfigDialog::HIGHEST_LINE + 1);
    const struct {
        size_t line;
        std::string text;
        int readLine;          // the entry's line when it is read
        const char *message;   // null: read
    } cases[] = {
        {0, "KIVODRM version 0", 0, "line: 1: version number expected"},
        {0, "KIVODRM version 1", 0, nullptr},
        {0, "KIVODRM version 2", 0, "line: 1: version number expected"},
        {1, "bassdrum\tbd\t" + below + "\tNORMAL_NOTE\t36", 0, "line: 2: line expected"},
        {1, "bassdrum\tbd\t" + lowest + "\tNORMAL_NOTE\t36", KivDrumConfigDialog::LOWEST_LINE, nullptr},
        {1, "bassdrum\tbd\t" + highest + "\tNORMAL_NOTE\t36", KivDrumConfigDialog::HIGHEST_LINE, nullptr},
        {1, "bassdrum\tbd\t" + above + "\tNORMAL_NOTE\t36", 0, "line: 2: line expected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // An accepted case leaves its line in entry 0, so each case starts again from the
        // defaults. The comparison after a refused file depends on this.
        KivDrumMap::loadDefaultDrumMap();
        std::vector<std::string> changed = lines;
        changed[c.line] = c.text;
        const std::string path = m_dir + "/ranges.kivdrm";
        writeLines(path, changed);
        responder()->clear();
        const bool read = KivDrumConfigDialog::loadDrumMapFrom(path.c_str());
        if (c.message == nullptr) {
            EXPECT_TRUE(read) << KivResource::m_error_message;
            // Only the cases that replace index 1 touch entry 0. For a header case readLine has no
            // meaning.
            if (c.line == 1) {
                EXPECT_EQ(current_drum_map[0].m_line, c.readLine);
            }
            continue;
        }
        EXPECT_FALSE(read);
        ASSERT_NE(responder()->last(), nullptr);
        EXPECT_EQ(responder()->last()->m_text, c.message);
        EXPECT_TRUE(mapEqualsDefaults());
    }
}
