// The settings actions (MIDI ports, print command, paper, record settings), the Help menu and
// excerpts of chosen staves, through real windows under Xvfb.

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "dialogs/KivScoreInfo.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivProcessLauncher.h"
#include "resources/KivResource.h"
#include "resources/KivSequencer.h"
#include "score/KivNote.h"
#include "support/MusicFont.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/WindowFixture.h"
#include "support/SequencerPorts.h"

namespace {

// Reads one text column of the named list from top to bottom. A missing list gives an empty result
// instead of a failure, so the caller's comparison with the expected rows is what reports it. The
// column must hold strings, since the model writes a gchar pointer into text.
std::vector<std::string> listRows(GtkDialog *dialog, const char *listName, int column)
{
    std::vector<std::string> rows;
    GtkWidget *list = KivDialogRunner::findWidget(GTK_WIDGET(dialog), listName);
    if (list == nullptr) return rows;
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
        // For a string column GTK hands out a fresh copy, which is freed after the push. A NULL
        // cell becomes "", because building a std::string from a null pointer is undefined.
        gchar *text = nullptr;
        gtk_tree_model_get(model, &iter, column, &text, -1);
        rows.push_back(text != nullptr ? text : "");
        g_free(text);
    }
    return rows;
}

// Makes the selection exactly the given zero-based rows. The ASSERT leaves this helper alone: a
// missing list is recorded as a fatal failure, but the dialog callback that called it carries on.
void selectRows(GtkDialog *dialog, const char *listName, std::initializer_list<int> rows)
{
    GtkWidget *list = KivDialogRunner::findWidget(GTK_WIDGET(dialog), listName);
    ASSERT_NE(list, nullptr);
    GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    // Whatever the dialog selected beforehand has to go first, or it would be added to the chosen
    // rows in a list that allows several.
    gtk_tree_selection_unselect_all(selection);
    for (int row : rows) {
        // The index list ends with -1. The selection does not take the path over, so it is freed
        // after use.
        GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_selection_select_path(selection, path);
        gtk_tree_path_free(path);
    }
}

// GTK emits "toggled" when the state really changes, so the dialog's own handlers run as they
// would after a click. Setting the state a button already has does nothing.
void setToggle(GtkDialog *dialog, const char *name, bool on)
{
    GtkWidget *button = KivDialogRunner::findWidget(GTK_WIDGET(dialog), name);
    ASSERT_NE(button, nullptr) << name;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), on);
}

// A window with widgets, holding a score made by the builder.
KivMainWindow *realWindow(ScoreBuilder &b)
{
    // The layout is made while the builder still holds the window. What release() returns has to
    // outlive the builder: the fixtures below keep the pointer after their local builder is gone.
    b.layout();
    KivMainWindow *w = b.release();
    w->createWindow(nullptr, nullptr);
    return w;
}

// Base of the tests in this file. The actions work on static state in KivResource,
// KivProcessLauncher and KivDialogRunner, which outlives a single test, so TearDown puts back what
// a test may have left changed before the window fixture cleans up.
class SettingsActions : public WindowFixture {
protected:
    SettingsActions() : WindowFixture("/tmp/kivo-settings-XXXXXX") {}
    void SetUp() override
    {
        WindowFixture::SetUp();
        // A return inside the base SetUp leaves just that function, so a derived SetUp has to ask
        // again whether to go on. Without this the font would be loaded for a test that is not
        // going to run.
        if (setUpStopped()) return;
        loadMusicFont();
    }
    void TearDown() override
    {
        // Some tests end with the replay flag still set, such as the first help test, and the flag
        // would make the actions of the next test do nothing.
        KivResource::m_playing = false;
        // A test's recording launcher is a local of its body and already destroyed here, so the
        // static pointer to it must not stay.
        KivProcessLauncher::setSource(nullptr);
        WindowFixture::TearDown();
    }
};

// ---- MIDI ports ----

class PortActions : public SettingsActions {
protected:
    // Puts a recording sequencer with four foreign ports behind KivSequencer. The list is filled
    // and the backend set before openSequencer(), which works through that backend. "Keys" has
    // port number 1 where the others have 0, so a chooser that dropped the port number would be
    // noticed.
    void SetUp() override
    {
        SettingsActions::SetUp();
        if (setUpStopped()) return;
        m_seq.m_ports = {port(14, 0, "Midi Through", 0x63), port(20, 0, "Synth A", 0x63),
                         port(21, 0, "Synth B", 0x63), port(22, 1, "Keys", 0x63)};
        KivSequencer::setBackend(&m_seq);
        KivResource::openSequencer();
        ASSERT_NE(KivResource::m_alsa_out_seq, nullptr);
        ScoreBuilder b(1);
        m_window = realWindow(b);
    }
    // Undoes SetUp from the inside out: input and subscriptions end while the sequencer is open,
    // the sequencer closes while its backend is still set, and the backend pointer goes before
    // m_seq is destroyed. It also runs when SetUp stopped early, so these calls can come without
    // an open sequencer.
    void TearDown() override
    {
        KivResource::stopMidiInput();
        KivResource::endSubscriptions();
        KivResource::closeSequencer();
        KivSequencer::setBackend(nullptr);
        KivResource::m_midi_echo = false;
        SettingsActions::TearDown();
    }

    // The next port chooser: rows recorded, then row (or nothing) chosen and echo set.
    void choose(int row, bool echo)
    {
        // A negative row stands for Cancel. The echo toggle is still set in that case, which lets
        // a test show that a cancelled dialog's edits are dropped.
        responder()->setDefaultResponse(row >= 0 ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
        // The callback runs later, when the chooser opens, so row and echo are captured by value.
        // It stays installed until another one replaces it.
        responder()->setBeforeAnswer([this, row, echo](GtkDialog *dialog, const char *) {
            if (dialog == nullptr) return;
            m_rows = listRows(dialog, "port-list", 1);
            // The input chooser has no echo toggle. Its absence is recorded for the tests, and the
            // toggle is set below just when it exists, since setToggle() fails on a missing
            // widget.
            m_echo_shown = KivDialogRunner::findWidget(GTK_WIDGET(dialog), "midi-echo") != nullptr;
            if (row >= 0) selectRows(dialog, "port-list", {row});
            if (m_echo_shown) setToggle(dialog, "midi-echo", echo);
        });
    }

    // The recorder appends subscriptions and removals to one growing list. A test notes the size
    // before an action and gets here what the action added. The index must not exceed the present
    // size, or the iterator range is invalid.
    std::vector<KivRecordingSequencer::Subscription> subscriptionsSince(size_t first)
    {
        return std::vector<KivRecordingSequencer::Subscription>(m_seq.m_subscriptions.begin() + (long) first,
                                                                m_seq.m_subscriptions.end());
    }

    // A member rather than a local, because the static backend pointer refers to it until TearDown
    // clears it.
    KivRecordingSequencer m_seq;
    KivMainWindow *m_window = nullptr;
    std::vector<std::string> m_rows;
    bool m_echo_shown = false;
};

// Uses the plain settings fixture, which opens no sequencer. Both choosers must then answer with a
// single message in place of a port list.
TEST_F(SettingsActions, PortChoosersWithoutASequencerSaySo)
{
    ScoreBuilder b(1);
    KivMainWindow *w = realWindow(b);
    ASSERT_EQ(KivResource::m_alsa_out_seq, nullptr);
    for (auto action : {KivMainWindow::config_midi_out, KivMainWindow::config_midi_in}) {
        // Clearing the record for each action makes the count of one apply to that action alone.
        responder()->clear();
        action(nullptr, w);
        ASSERT_EQ(responder()->shown().size(), 1u);
        EXPECT_EQ(responder()->last()->m_kind, "info");
        EXPECT_EQ(responder()->last()->m_text, "Cannot list midi ports because could not open ALSA sequencer");
    }
}

TEST_F(PortActions, OutputChooserListsForeignPortsAndMovesTheSubscription)
{
    // Row 0 is 14:0, the first of the four ports, so the output goes to client 14 and there is an
    // old subscription for the second round to remove.
    choose(0, false);
    KivMainWindow::config_midi_out(nullptr, m_window);
    // The editor's own ports ("Kivo") are not offered.
    EXPECT_EQ(m_rows, (std::vector<std::string>{"14:0 Midi Through", "20:0 Synth A", "21:0 Synth B", "22:1 Keys"}));
    EXPECT_TRUE(m_echo_shown);
    EXPECT_EQ(KivResource::m_out_dest_addr.m_client, 14);

    size_t before = m_seq.m_subscriptions.size();
    choose(2, true);
    KivMainWindow::config_midi_out(nullptr, m_window);
    std::vector<KivRecordingSequencer::Subscription> changes = subscriptionsSince(before);
    // Moving the output from row 0 to row 2 must drop client 14 and then connect client 21, in
    // that order and with nothing else. The count is asserted because the entries are indexed
    // next.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[0].m_subscribed);
    EXPECT_EQ(changes[0].m_dest.m_client, 14);
    EXPECT_TRUE(changes[1].m_subscribed);
    EXPECT_EQ(changes[1].m_dest.m_client, 21);
    EXPECT_EQ(changes[1].m_sender.m_client, KivResource::m_own_out_addr.m_client);
    EXPECT_TRUE(KivResource::m_midi_echo);

    // Cancel changes nothing, not even the echo.
    before = m_seq.m_subscriptions.size();
    // The callback switches the toggle off in the dialog while m_midi_echo is true, so the flag
    // staying true shows that Cancel discards the toggle as well as the row.
    choose(-1, false);
    KivMainWindow::config_midi_out(nullptr, m_window);
    EXPECT_EQ(m_seq.m_subscriptions.size(), before);
    EXPECT_TRUE(KivResource::m_midi_echo);
}

TEST_F(PortActions, InputChooserSwitchesMidiInputOffFirstAndKeepsTheEcho)
{
    // Echo starts on although choose() is told false: the input chooser has no toggle to carry
    // that value, so the flag must come through untouched.
    KivResource::m_midi_echo = true;
    m_window->setToggleActive(m_window->m_midi_input_action, true);
    // Without this check the later test for "off" could pass merely because the input had never
    // been switched on.
    ASSERT_TRUE(gtk_toggle_action_get_active(m_window->m_midi_input_action));
    choose(3, false);
    KivMainWindow::config_midi_in(nullptr, m_window);
    EXPECT_FALSE(m_echo_shown);
    EXPECT_FALSE(gtk_toggle_action_get_active(m_window->m_midi_input_action));
    // Row 3 is "22:1 Keys", so client and port number both differ from a zeroed address.
    EXPECT_EQ(KivResource::m_in_source_addr.m_client, 22);
    EXPECT_EQ(KivResource::m_in_source_addr.m_port, 1);
    ASSERT_FALSE(m_seq.m_subscriptions.empty());
    // For input the direction is reversed: the foreign port is the sender and the program's own
    // input address the destination. The list was asserted non-empty because back() on an empty
    // vector is undefined.
    EXPECT_EQ(m_seq.m_subscriptions.back().m_sender.m_client, 22);
    EXPECT_EQ(m_seq.m_subscriptions.back().m_dest.m_client, KivResource::m_own_in_addr.m_client);
    EXPECT_TRUE(KivResource::m_midi_echo);
}

TEST_F(PortActions, ChosenPortsSurviveARestart)
{
    // Row 1 is client 20 for output and row 2 is client 21 for input. Two different clients make
    // it visible if the saved addresses were exchanged.
    choose(1, false);
    KivMainWindow::config_midi_out(nullptr, m_window);
    choose(2, false);
    KivMainWindow::config_midi_in(nullptr, m_window);
    KivResource::writeConfig();

    // Plays the restart within one process. The addresses are zeroed so that readConfig() is their
    // only source, and the record is cleared after the old subscriptions have ended, so their
    // removal is not counted with the new ones.
    KivResource::endSubscriptions();
    KivResource::closeSequencer();
    KivResource::m_out_dest_addr = KivSeqAddr();
    KivResource::m_in_source_addr = KivSeqAddr();
    m_seq.m_subscriptions.clear();
    // The sequencer is opened before the configuration is read. The two recorded subscriptions
    // that follow are the restored ones, output first and input second.
    KivResource::openSequencer();
    KivResource::readConfig();
    EXPECT_EQ(KivResource::m_out_dest_addr.m_client, 20);
    EXPECT_EQ(KivResource::m_in_source_addr.m_client, 21);
    ASSERT_EQ(m_seq.m_subscriptions.size(), 2u);
    EXPECT_EQ(m_seq.m_subscriptions[0].m_dest.m_client, 20);
    EXPECT_EQ(m_seq.m_subscriptions[1].m_sender.m_client, 21);
}

// ---- Print command ----

TEST_F(SettingsActions, PrintCommandIsTakenOnlyWhenAccepted)
{
    ScoreBuilder b(1);
    KivMainWindow *w = realWindow(b);
    // A private copy, since an accepted dialog replaces the static string and the old pointer may
    // then be invalid. It serves for the comparison and is put back at the end.
    char *old = g_strdup(KivResource::m_print_cmd);
    // Cancel has to come first, as the OK round changes the value that Cancel is compared with.
    // Both rounds type the same text, so the response alone makes the difference.
    for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
        responder()->setDefaultResponse(response);
        responder()->setBeforeAnswer([](GtkDialog *dialog, const char *) {
            GtkWidget *entry = dialog ? KivDialogRunner::findWidget(GTK_WIDGET(dialog), "print-command") : nullptr;
            if (entry) gtk_entry_set_text(GTK_ENTRY(entry), "lpr -P music %s");
        });
        KivMainWindow::config_print_cmd(nullptr, w);
        if (response == GTK_RESPONSE_CANCEL) {
            EXPECT_STREQ(KivResource::m_print_cmd, old);
        }
    }
    EXPECT_STREQ(KivResource::m_print_cmd, "lpr -P music %s");
    // The command is static and would leak into later tests. The accepted string is freed and the
    // copy takes its place, so old itself must not be freed here.
    g_free(KivResource::m_print_cmd);
    KivResource::m_print_cmd = old;
}

// ---- Paper ----

std::vector<std::pair<double, double>> pageSizes(KivMainWindow *w)
{
    // Pairs of width and height in page order, copied as numbers so that they stay comparable
    // after a paper change alters the pages.
    std::vector<std::pair<double, double>> sizes;
    for (GList *l = w->m_pages; l != nullptr; l = l->next)
        sizes.push_back({((KivPage *) l->data)->m_width, ((KivPage *) l->data)->m_height});
    return sizes;
}

// The paper dialog answered with a paper name and orientation.
void answerPaper(const char *paper, bool portrait)
{
    // A free function has no fixture to ask, so the responder comes from the runner. The cast
    // relies on the fixture having installed a scripted one.
    KivScriptedResponder *r = static_cast<KivScriptedResponder *>(KivDialogRunner::getResponder());
    r->setDefaultResponse(GTK_RESPONSE_OK);
    // The lambda keeps the pointer to the paper name and not a copy, so the text must live until
    // the dialog is answered. String literals do. The name doubles as the widget name of the
    // paper's button.
    r->setBeforeAnswer([paper, portrait](GtkDialog *dialog, const char *) {
        if (dialog == nullptr) return;
        setToggle(dialog, paper, true);
        setToggle(dialog, portrait ? "portrait" : "landscape", true);
    });
}

// Exports the score and returns the text between the brackets of the first page box in the PDF. A
// file that cannot be written or has no such entry gives "", on which the caller's sscanf does not
// reach its two conversions.
std::string pdfMediaBox(KivMainWindow *w, const std::string &path)
{
    FILE *out = fopen(path.c_str(), "wb");
    if (out == nullptr) return "";
    w->renderToStream(out, KivMainWindow::OUTPUT_PDF);
    // Closing flushes the buffered bytes, without which the read below could see a truncated file.
    fclose(out);
    std::ifstream in(path, std::ios::binary);
    std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = pdf.find("/MediaBox [");
    if (at == std::string::npos) return "";
    // The search text is 11 characters long. From "/MediaBox [ 0 0 595 842 ]" this takes what
    // follows the bracket up to the closing one, " 0 0 595 842 ".
    return pdf.substr(at + 11, pdf.find(']', at) - at - 11);
}

TEST_F(SettingsActions, PaperChangeIsOneUndoStepThatSwapsEveryPage)
{
    ScoreBuilder b(1);
    for (int i = 0; i < 60; i++) b.chord({60 + i % 12}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_2);
    KivMainWindow *w = realWindow(b);
    ASSERT_STREQ(w->m_paper->m_name, "A4");
    // Fixes the orientation instead of trusting a default, then lays the score out again, so that
    // the sizes and the dump below describe a settled portrait score.
    w->setPaper(false, w->m_paper, true, w->m_current_scale);
    KivMainWindow::reposit_all(nullptr, w);
    const std::vector<std::pair<double, double>> portrait = pageSizes(w);
    ASSERT_FALSE(portrait.empty());
    const std::string before = ScoreDump::dump(w);
    // The later check compares with this value and not with false, so it holds whatever the
    // preparation has put into the history.
    const bool couldUndo = w->m_command_history->canUndo();

    // The same paper and orientation: no step.
    answerPaper("A4", true);
    KivMainWindow::config_paper(nullptr, w);
    EXPECT_EQ(w->m_command_history->canUndo(), couldUndo);
    EXPECT_TRUE(ScoreDump::dump(w) == before);

    const std::string portraitBox = pdfMediaBox(w, m_dir + "/portrait.pdf");
    answerPaper("A4", false);
    KivMainWindow::config_paper(nullptr, w);
    EXPECT_FALSE(w->m_portrait);
    EXPECT_TRUE(w->m_command_history->canUndo());
    for (GList *l = w->m_pages; l != nullptr; l = l->next) {
        KivPage *page = (KivPage *) l->data;
        // Turning the paper swaps the two numbers of the portrait page, and the loop demands this
        // of the whole page list, not just of the first page.
        EXPECT_DOUBLE_EQ(page->m_width, portrait[0].second);
        EXPECT_DOUBLE_EQ(page->m_height, portrait[0].first);
    }
    // The PDF export takes the new page size.
    const std::string landscapeBox = pdfMediaBox(w, m_dir + "/landscape.pdf");
    double pw = 0, ph = 0, lw = 0, lh = 0;
    // A page box holds two corners. %*f skips the lower left one without counting it, so two
    // conversions mean that width and height were both read.
    ASSERT_EQ(sscanf(portraitBox.c_str(), "%*f %*f %lf %lf", &pw, &ph), 2) << portraitBox;
    ASSERT_EQ(sscanf(landscapeBox.c_str(), "%*f %*f %lf %lf", &lw, &lh), 2) << landscapeBox;
    EXPECT_LT(pw, ph);
    // The tolerance of one PDF point leaves room for rounding in the written box.
    EXPECT_NEAR(lw, ph, 1.0);
    EXPECT_NEAR(lh, pw, 1.0);

    // A single undo must bring back the orientation, the number of pages, their sizes and the
    // complete dump. A change made of several steps would fail here.
    KivMainWindow::undo(nullptr, w);
    EXPECT_TRUE(w->m_portrait);
    EXPECT_EQ(pageSizes(w).size(), portrait.size());
    for (GList *l = w->m_pages; l != nullptr; l = l->next) {
        EXPECT_DOUBLE_EQ(((KivPage *) l->data)->m_width, portrait[0].first);
        EXPECT_DOUBLE_EQ(((KivPage *) l->data)->m_height, portrait[0].second);
    }
    EXPECT_TRUE(ScoreDump::dump(w) == before);

    // Nothing while replay runs.
    responder()->clear();
    // The record was cleared just before, so an empty one shows that the dialog was not even
    // opened.
    KivResource::m_playing = true;
    KivMainWindow::config_paper(nullptr, w);
    KivResource::m_playing = false;
    EXPECT_TRUE(responder()->shown().empty());
}

// ---- Record settings ----

TEST_F(SettingsActions, RecordSettingsTakeTheSelectedStaffEvenWhenCancelled)
{
    ScoreBuilder b(3, 3, 4);
    b.key(1, -3);
    b.voice(0, 0).chord({60}, NOTE_2, 1);
    b.voice(1, 0).chord({63}, NOTE_2, 1);
    // Taken before the next voice is filled, because last() refers to the most recent element. It
    // is the chord of staff 1, voice 0.
    KivChordOrRest *selected = b.last();
    b.voice(2, 0).rest(NOTE_2, 1);
    KivMainWindow *w = realWindow(b);
    // The two voices of the staff get different programs, so 41 in the result shows that the voice
    // of the selected chord was used and not its neighbour.
    w->m_staff_contexts[1].m_voices[0].m_midi_program = 41;
    w->m_staff_contexts[1].m_voices[1].m_midi_program = 70;
    // The tempo has no source in the staff, so this odd value must come through the action
    // unchanged.
    w->m_record_settings.m_tempo = 200000;
    w->m_selected_chord_or_rest = selected;

    responder()->setDefaultResponse(GTK_RESPONSE_CANCEL);
    KivMainWindow::config_record(nullptr, w);
    EXPECT_EQ(responder()->shown().size(), 1u);
    // A reference, so the checks read the window's settings as the cancelled dialog left them: 3/4
    // from the builder, key -3 from staff 1.
    const RecordSettings &s = w->m_record_settings;
    EXPECT_EQ(s.m_numerator, 3);
    EXPECT_EQ(s.m_denominator, 4);
    EXPECT_EQ(s.m_key, -3);
    EXPECT_EQ(s.m_midi_program, 41);
    EXPECT_EQ(s.m_tempo, 200000);
    EXPECT_EQ(s.m_volume, 64);

    // Accepted: the dialog's values replace them.
    responder()->setDefaultResponse(GTK_RESPONSE_OK);
    responder()->setBeforeAnswer([](GtkDialog *dialog, const char *) {
        if (dialog) setToggle(dialog, "force-piano", true);
    });
    // With no selection there is no staff to take values from, so the key of -3 from the first
    // round must still be there after OK.
    w->m_selected_chord_or_rest = nullptr;
    KivMainWindow::config_record(nullptr, w);
    EXPECT_TRUE(w->m_record_settings.m_force_piano);
    EXPECT_EQ(w->m_record_settings.m_key, -3);
}

// ---- Help ----

bool hasZombieChild()
{
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return false;
    bool zombie = false;
    const std::string self = std::to_string(getpid());
    for (struct dirent *entry = readdir(proc); entry != nullptr && !zombie; entry = readdir(proc)) {
        // Entries that are not processes mostly have no such file. The entry "." leads to
        // /proc/stat, whose first line has no closing parenthesis and is skipped below.
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The command name stands in parentheses and may itself contain blanks or parentheses, so
        // parsing starts after the last one. In "12 (a) b) Z 7" the rest is " Z 7": state Z,
        // parent 7.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && state == 'Z' &&
            std::to_string(parent) == self)
            zombie = true;
    }
    closedir(proc);
    return zombie;
}

// Adds a window with a documentation path to the settings fixture. The path is just a name here;
// no file is created for it. The browser path is static and therefore restored in TearDown.
class HelpMenu : public SettingsActions {
protected:
    void SetUp() override
    {
        SettingsActions::SetUp();
        if (setUpStopped()) return;
        ScoreBuilder b(1);
        m_window = realWindow(b);
        m_docs = m_dir + "/kivo-doc.xml";
        // Allocated with g_strdup because the first help test releases it with g_free.
        m_window->m_docu_path = g_strdup(m_docs.c_str());
    }
    void TearDown() override
    {
        KivMainWindow::m_help_browser = "/usr/bin/yelp";
        SettingsActions::TearDown();
    }
    KivMainWindow *m_window = nullptr;
    std::string m_docs;
};

TEST_F(HelpMenu, TheBrowserGetsTheDocumentationOrTheUserHearsWhy)
{
    KivRecordingLauncher launcher;
    KivProcessLauncher::setSource(&launcher);
    // An existing program passes the check for an installed browser, while the recording launcher
    // notes the arguments instead of starting it.
    KivMainWindow::m_help_browser = "/bin/true";
    KivMainWindow::show_docu(nullptr, m_window);
    ASSERT_EQ(launcher.m_spawned.size(), 1u);
    EXPECT_EQ(launcher.m_spawned[0], (std::vector<std::string>{"/bin/true", "ghelp:" + m_docs}));
    EXPECT_TRUE(responder()->shown().empty());

    // A non-zero status makes the launcher report failure, which must reach the user as a message.
    launcher.setStatus(1);
    KivMainWindow::show_docu(nullptr, m_window);
    ASSERT_NE(responder()->last(), nullptr);
    EXPECT_EQ(responder()->last()->m_text, "Excuse! Cannot fork");

    // No browser, or no documentation: a message, nothing started.
    launcher.m_spawned.clear();
    launcher.setStatus(0);
    // The first round has a missing browser with the path still set, the second a present browser
    // without a path. Either lack alone is enough for the message. The order matters, since the
    // path is gone after the second round.
    for (bool noBrowser : {true, false}) {
        responder()->clear();
        KivMainWindow::m_help_browser = noBrowser ? "/nonexistent/yelp" : "/bin/true";
        if (!noBrowser) {
            g_free(m_window->m_docu_path);
            m_window->m_docu_path = nullptr;
        }
        KivMainWindow::show_docu(nullptr, m_window);
        ASSERT_NE(responder()->last(), nullptr);
        EXPECT_EQ(responder()->last()->m_text, "Online documentation requires yelp and\nkivo-doc packages");
    }
    EXPECT_TRUE(launcher.m_spawned.empty());

    // All three help entries must stay silent during replay. The flag is left set here and cleared
    // by TearDown.
    KivResource::m_playing = true;
    responder()->clear();
    KivMainWindow::show_docu(nullptr, m_window);
    KivMainWindow::about_kivo(nullptr, m_window);
    KivMainWindow::show_license(nullptr, m_window);
    EXPECT_TRUE(responder()->shown().empty());
}

// No recording launcher is set, so real processes are started.
TEST_F(HelpMenu, TheRealLauncherLeavesNoZombie)
{
    KivMainWindow::m_help_browser = "/bin/true";
    for (int i = 0; i < 3; i++) KivMainWindow::show_docu(nullptr, m_window);
    // Gives the three children time to end. A child that is still running is not a zombie, so too
    // short a wait would let the check pass without proving anything.
    usleep(200000);
    EXPECT_FALSE(hasZombieChild());
    EXPECT_TRUE(responder()->shown().empty());
}

TEST_F(HelpMenu, AboutNamesVersionAndAddressAndEndsWithTheTranslator)
{
    KivMainWindow::about_kivo(nullptr, m_window);
    ASSERT_EQ(responder()->shown().size(), 1u);
    const std::string text = responder()->last()->m_text;
    EXPECT_EQ(responder()->last()->m_kind, "info");
    EXPECT_NE(text.find(KIVO_VERSION), std::string::npos) << text;
    EXPECT_NE(text.find(KivResource::getSupportAddress()), std::string::npos) << text;
    const std::string last = "Translation: <no translation>";
    // Compares the tail of the text. The text must be at least as long as the expected ending,
    // otherwise the subtraction wraps around and substr throws.
    EXPECT_EQ(text.substr(text.size() - last.size()), last);

    // The licence is a window of its own over the score window.
    KivMainWindow::show_license(nullptr, m_window);
    // The action returns no window, so the licence is looked up by title among the top-level
    // windows. A window without a title gives NULL and is passed over.
    GtkWindow *licence = nullptr;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *l = toplevels; l != nullptr; l = l->next) {
        const char *title = gtk_window_get_title(GTK_WINDOW(l->data));
        if (title != nullptr && std::string(title) == "LICENSE") licence = GTK_WINDOW(l->data);
    }
    // The list belongs to the caller but the windows in it do not, so the cells alone are freed.
    g_list_free(toplevels);
    ASSERT_NE(licence, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(licence), m_window->m_window);
    gtk_widget_destroy(GTK_WIDGET(licence));
}

// ---- Excerpts ----

// Three staves with names, a brace over 1..2, ties in every staff, a repeat and a time change.
struct ThreeStaves {
    ScoreBuilder b{3};
    KivMainWindow *w = nullptr;

    ThreeStaves()
    {
        // Each staff gets six pairs of equal half notes, the second tied to the first: 12 notes
        // and 6 ties per staff, 36 and 18 in the score. The excerpt test counts on these numbers.
        for (int staff = 0; staff < 3; staff++) {
            b.voice(staff, 0);
            for (int m = 0; m < 6; m++) {
                b.chord({60 + staff * 4 + m}, NOTE_2).chord({60 + staff * 4 + m}, NOTE_2).tieToPrevious();
            }
        }
        // Clef and key are changed on staff 2, which becomes staff 1 of the excerpt, so values
        // taken by the wrong index show up.
        b.clef(2, 1);
        b.key(2, 2);
        // The window has to exist before the names and the title are made, because their texts are
        // created for its drawing area.
        w = realWindow(b);
        const char *names[] = {"Flute", "Oboe", "Cello"};
        for (int i = 0; i < 3; i++) {
            w->m_staff_contexts[i].m_staff_name = new KivPangoCairoText(
                w->m_drawing_area, names[i], "Serif", PANGO_STYLE_NORMAL, PANGO_WEIGHT_NORMAL, 0.6, 1.0, 1.0, false);
            // The channels are 2, 3 and 4, so a copied staff can be told from its neighbours by
            // its channel.
            w->m_staff_contexts[i].m_midi_channel = (unsigned char) (i + 2);
        }
        // The flags sit on the two staves that the excerpt test chooses. It expects them to be
        // zero in the copy, although both carriers are taken over.
        w->m_staff_contexts[0].m_flags = BRACKET_START | CON_BAR_START;
        w->m_staff_contexts[2].m_flags = BRACKET_END | CON_BAR_END;
        SpecialMeasure *repeat = new SpecialMeasure();
        repeat->m_type = REPEAT_OPEN;
        repeat->m_measure_number = 2;
        w->insertSpecialMeasure(repeat);
        w->m_score_info->m_title = KivScoreInfo::createText(KivScoreInfo::TITLE, w->m_drawing_area, "Suite", 1.0);
        KivMainWindow::reposit_all(nullptr, w);
    }
};

// Collects the notes of voice 0 in score order: by page, system, staff and then element. The
// pointers still belong to the score and are good for comparing identity. Notes in other voices
// are not seen.
std::vector<KivNote *> notesOf(KivMainWindow *w)
{
    std::vector<KivNote *> notes;
    for (GList *p = w->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next)
            for (int staff = 0; staff < w->m_staff_count; staff++)
                for (GList *e = ((KivSystem *) s->data)->getStaff(staff)->m_voices[0]->m_chord_or_rests; e; e = e->next)
                    for (GList *n = ((KivChordOrRest *) e->data)->m_notes; n; n = n->next)
                        notes.push_back((KivNote *) n->data);
    return notes;
}

TEST_F(SettingsActions, ExcerptCopiesTheChosenStavesIntoAnUnchangedWindow)
{
    ThreeStaves score;
    KivMainWindow *w = score.w;
    const std::string sourceBefore = ScoreDump::dump(w);

    responder()->setDefaultResponse(GTK_RESPONSE_OK);
    responder()->setBeforeAnswer([](GtkDialog *dialog, const char *) {
        if (dialog) selectRows(dialog, "staff-list", {0, 2});
    });
    KivResource::m_playing = true;   // the excerpt runs during replay too
    KivMainWindow::excerpt(nullptr, w);
    KivResource::m_playing = false;
    ASSERT_EQ(g_list_length(KivMainWindow::m_main_windows), 2u);
    // The new window is expected at the end of the static window list, and the check below makes
    // sure it is not the source.
    KivMainWindow *x = (KivMainWindow *) g_list_last(KivMainWindow::m_main_windows)->data;
    ASSERT_NE(x, w);

    EXPECT_EQ(x->m_staff_count, 2);
    EXPECT_STREQ(x->m_staff_contexts[0].m_staff_name->getText(), "Flute");
    EXPECT_STREQ(x->m_staff_contexts[1].m_staff_name->getText(), "Cello");
    EXPECT_NE(x->m_staff_contexts[0].m_staff_name, w->m_staff_contexts[0].m_staff_name);
    // Source staff 2 had channel 2 + 2 = 4 and is now staff 1. Its key of 2 and clef of 1 must
    // have moved along with it.
    EXPECT_EQ(x->m_staff_contexts[1].m_midi_channel, 4);
    EXPECT_EQ(x->m_staff_contexts[1].m_key_signature_number, 2);
    EXPECT_EQ(x->m_staff_contexts[1].m_clef_number, 1);
    for (int i = 0; i < 2; i++) EXPECT_EQ(x->m_staff_contexts[i].m_flags, 0);
    ASSERT_EQ(g_list_length(x->m_special_measures), 1u);
    // The repeat must be an object of its own, or closing one window would take it from the other.
    EXPECT_NE(x->m_special_measures->data, w->m_special_measures->data);
    EXPECT_EQ(((SpecialMeasure *) x->m_special_measures->data)->m_type, REPEAT_OPEN);
    EXPECT_STREQ(gtk_window_get_title(x->m_window), "Kivo");
    EXPECT_EQ(x->m_file_name[0], '\0');
    EXPECT_FALSE(x->isScoreChanged());
    EXPECT_FALSE(x->m_command_history->canUndo());
    ASSERT_NE(x->m_score_info->m_title, nullptr);
    EXPECT_STREQ(x->m_score_info->m_title->getText(), "Suite");

    // Ties link copies to copies.
    std::vector<KivNote *> source = notesOf(w);
    std::vector<KivNote *> copies = notesOf(x);
    // Two of three staves remain: 36 / 3 * 2 = 24 notes.
    EXPECT_EQ(copies.size(), source.size() / 3 * 2);
    int ties = 0;
    for (KivNote *n : copies) {
        if (n->m_tied_forward == nullptr) continue;
        ties++;
        // A tie copied as a plain pointer would lead back into the source score. Looking the
        // target up among the copies catches this.
        EXPECT_NE(std::find(copies.begin(), copies.end(), n->m_tied_forward), copies.end());
    }
    // Just the first note of a pair points forward, which gives 6 ties in each of the 2 staves.
    EXPECT_EQ(ties, 12);

    // The source is as it was, also after the excerpt is edited and closed.
    EXPECT_TRUE(ScoreDump::dump(w) == sourceBefore);
    x->setSpacement(1.5);
    EXPECT_TRUE(ScoreDump::dump(w) == sourceBefore);
    // With the source gone, a text, note or measure still shared with it would be freed memory
    // when the excerpt is painted and laid out again.
    delete w;
    x->repaint();
    KivMainWindow::reposit_all(nullptr, x);
    pump();
}

TEST_F(SettingsActions, ExcerptWithNothingChosenOpensNoWindow)
{
    ThreeStaves score;
    // No row is selected by the test in either round. OK with an empty choice must act like Cancel
    // and leave the source as the one window.
    for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
        responder()->setDefaultResponse(response);
        KivMainWindow::excerpt(nullptr, score.w);
    }
    EXPECT_EQ(g_list_length(KivMainWindow::m_main_windows), 1u);
}

}   // namespace
