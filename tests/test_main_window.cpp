// The score window as a program: start-up, the window's menus and actions, Close, Exit and
// the window manager's close button, and the file commands through the actions.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/KivCommandHistory.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivMeasure.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"
#include "support/KeyPress.h"
#include "support/MainLoop.h"
#include "support/WindowFixture.h"

namespace {

// Runs the program with arguments; returns the exit status and the standard error text.
int runProgram(const std::string &arguments, std::string *errorText)
{
    // The order of the redirections matters. Standard error is first pointed at the pipe, then
    // standard output is sent to /dev/null. Written the other way round, both streams would end in
    // /dev/null and errorText would stay empty.
    std::string command = std::string(KIVO_BINARY) + " " + arguments + " 2>&1 >/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    // -1 lies outside the 0 to 255 that WEXITSTATUS gives, so a command that could not be started
    // cannot be mistaken for one that ran and failed.
    if (pipe == nullptr) return -1;
    char buffer[512];
    // The buffer holds raw bytes without a terminating null, so each round appends exactly n of
    // them. The text is read to its end before pclose, so the program cannot block on a full pipe.
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) errorText->append(buffer, n);
    // pclose waits for the shell and returns a wait status, not an exit code: an exit with 1 comes
    // back encoded and needs WEXITSTATUS. A shell ended by a signal has no exit code and is
    // reported as -1.
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole error text is compared, so one additional warning on standard error fails the test.
// The usage line must name the program by the same path it was started with.
TEST(MainProgram, MoreThanOneArgumentPrintsUsageAndExitsWithOne)
{
    std::string errorText;
    EXPECT_EQ(runProgram("one.kiv two.kiv", &errorText), 1);
    EXPECT_EQ(errorText, std::string("Usage: ") + KIVO_BINARY + " [<filename>.kiv]\n");
}

// Shared ground for the tests that need a real window. They work on raw KivMainWindow pointers and
// on static state of KivResource and KivMainWindow, so what one test leaves in those statics would
// be seen by the next one in the same process.
class MainWindowTest : public WindowFixture {
protected:
    MainWindowTest() : WindowFixture("/tmp/kivo-window-XXXXXX") {}

    // The recent-file names are static and outlive the windows, so they are released here between
    // tests. The loop takes each pointer by reference in order to write null back into the array;
    // with a plain copy the array would keep freed addresses, and the next round would free them
    // again.
    void TearDown() override
    {
        WindowFixture::TearDown();
        for (char *&name : KivResource::m_recent_files) {
            g_free(name);
            name = nullptr;
        }
    }

    // Builds a window the way the program does and lets pending events run before returning it.
    // With no path the window starts with an empty score titled "Kivo"; with a path the score is
    // read during createWindow, so messages about the file appear inside this call.
    static KivMainWindow *openWindow(const char *path = nullptr)
    {
        KivMainWindow *window = new KivMainWindow();
        window->createWindow(path, nullptr);
        pump();
        return window;
    }

    // Goes through the GtkAction, so the same callback runs as for a menu item or toolbar button.
    // A failed ASSERT leaves only this helper, not the calling test, which then continues without
    // the action having run.
    static void activate(KivMainWindow *window, const char *name)
    {
        GtkAction *action = window->findAction(name);
        ASSERT_NE(action, nullptr) << name;
        gtk_action_activate(action);
    }

    // The std::string is built straight from GTK's pointer, so the window must already have a
    // title; createWindow has to come first.
    static std::string title(KivMainWindow *window) { return gtk_window_get_title(window->m_window); }

    // Runs the main loop with a job started from it; false when the loop had to be stopped
    // by the guard (it did not end by itself).
    static bool runMainLoop(GSourceFunc job, gpointer data, guint guardMs = 5000)
    {
        // The job is only queued here and runs once gtk_main is turning, so a gtk_main_quit inside
        // it has a loop to end. The job must return FALSE, or the idle source would call it again
        // and again.
        g_idle_add(job, data);
        // The guard callback is a lambda without captures, as a C function pointer requires, so it
        // can reach this flag only because it is static. The flag therefore keeps its value
        // between calls and is reset before each run.
        static bool timedOut;
        timedOut = false;
        // Without the guard, a close that fails to quit the loop would hang the whole test run.
        // Tests that expect the loop to go on pass a short time, since they always wait it out in
        // full.
        guint guard = g_timeout_add(
            guardMs, [](gpointer) -> gboolean { timedOut = true; gtk_main_quit(); return FALSE; }, nullptr);
        gtk_main();
        // If the guard has fired, its FALSE has already removed the source, and removing it a
        // second time would make GLib complain. If it has not fired, it must go now, or it would
        // quit the main loop of a later run.
        if (!timedOut) g_source_remove(guard);
        return !timedOut;
    }

    // The window manager's close button on a window.
    static gboolean sendDelete(gpointer data)
    {
        // Builds the GDK_DELETE event by hand and hands it to GTK, so the window's own delete
        // handling runs just as for a click on the frame's button. This differs from calling
        // closeWindow, which bypasses the event.
        GtkWidget *widget = GTK_WIDGET(((KivMainWindow *) data)->m_window);
        GdkEvent *event = gdk_event_new(GDK_DELETE);
        // gdk_event_free drops a reference on the event's window, so the event needs one of its
        // own. Without g_object_ref the free would take away a reference held by the widget.
        event->any.window = GDK_WINDOW(g_object_ref(widget->window));
        event->any.send_event = TRUE;
        gtk_main_do_event(event);
        gdk_event_free(event);
        // One delete event per run: FALSE removes the idle source. The window may be gone by now,
        // so data is not touched after the event.
        return FALSE;
    }
};

TEST_F(MainWindowTest, NewWindowStartsInInsertModeWithOnePageAndVoiceOne)
{
    KivMainWindow *w = openWindow();
    EXPECT_EQ(title(w), "Kivo");
    EXPECT_EQ(KivResource::getMainWindow(), w);
    // These two toggles start switched on, while the list below starts switched off. Changing a
    // default in the action tables shows up here.
    EXPECT_TRUE(gtk_toggle_action_get_active(w->m_insert_mode_erease_action));
    EXPECT_TRUE(gtk_toggle_action_get_active(w->m_show_measure_numbers_action));
    for (GtkToggleAction *off : {w->m_shift_action, w->m_keyboard_insert_action, w->m_midi_input_action,
                                 w->m_midi_record_action, w->m_show_hidden_action, w->m_replay_action})
        EXPECT_FALSE(gtk_toggle_action_get_active(off)) << gtk_action_get_name(GTK_ACTION(off));
    EXPECT_FALSE(gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(w->findAction("color_notes"))));
    // A fresh score has nothing to undo or redo, and its single page may not be removed, so all
    // three actions start greyed out.
    EXPECT_FALSE(gtk_action_get_sensitive(w->m_undo_action));
    EXPECT_FALSE(gtk_action_get_sensitive(w->m_redo_action));
    EXPECT_FALSE(gtk_action_get_sensitive(w->m_remove_page_action));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w->m_voice_buttons[0])));
    EXPECT_EQ(w->getCurrentVoice(), 0);
    double low = 0, high = 0;
    // The range of the page spin follows the number of pages: one page gives 1 to 1, so the user
    // cannot move to a page that does not exist.
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(w->m_page_spin), &low, &high);
    EXPECT_EQ(low, 1.0);
    EXPECT_EQ(high, 1.0);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w->m_page_spin)), 1);
    // ASSERT rather than EXPECT, since the next check dereferences the first list entry and would
    // crash on an empty list.
    ASSERT_EQ(g_list_length(w->m_pages), 1u);
    EXPECT_NE(((KivPage *) w->m_pages->data)->getFirstSystem(), nullptr);
    EXPECT_EQ(w->m_current_zoom, KivResource::getZoomLevel(10));
    // The hand-made toolbar items: the page spin at 8, the voice buttons at 10.
    GtkToolbar *toolbar = GTK_TOOLBAR(gtk_ui_manager_get_widget(w->m_ui_manager, "/ToolBar"));
    EXPECT_EQ(gtk_bin_get_child(GTK_BIN(gtk_toolbar_get_nth_item(toolbar, 8))), w->m_page_spin);
    EXPECT_EQ(gtk_toolbar_get_style(toolbar), GTK_TOOLBAR_ICONS);
}

// One expected row, looked up by name and compared letter for letter, so double spaces, trailing
// spaces and the underscore of a mnemonic such as "E_xit" all count. When an action is added or
// its text changed, its row here has to follow.
struct ActionRow {
    const char *name;
    const char *label;
    const char *accelerator;   // null: none
    const char *tooltip;       // null: none
};

// Every action of the tables with its label, accelerator and tooltip.
const ActionRow action_rows[] = {
    {"New", "New", nullptr, "New File"},
    {"Open", "Open  ...", "<control>O", "Open a file"},
    {"Save", "Save  ...", nullptr, "Save a file"},
    {"SaveAs", "Save As  ...", nullptr, "Save a file"},
    {"new_window", "New Window", nullptr, "Open a new window"},
    {"excerpt", "Excerpt ...", nullptr, "Make an excerpt of the score"},
    {"close_window", "Close Window", nullptr, "Close current window"},
    {"config_paper", "Configure Paper...", nullptr, "configure paper"},
    {"change_scale", "Change Scale ...", nullptr, "change scale"},
    {"config_record", "Configure Record ...", nullptr, "configure record"},
    {"config_drums", "Configure Drums ...", nullptr, "configure drums"},
    {"write_ps_action", "Export P_S ...", nullptr, "Write PostScript"},
    {"write_pdf", "Export PDF ...", nullptr, "export PDF"},
    {"write_png", "Export P_NG ...", nullptr, "Write a png image"},
    {"write_svg", "Export S_VG ...", nullptr, "Write an svg image"},
    {"export_midi", "Export MIDI  ...", nullptr, "export a midi file"},
    {"export_lily", "Export LilyPond  ...", nullptr, "LilyPond export"},
    {"import_musicxml", "Import MusicXML ...", nullptr, "import a musicxml file"},
    {"import_midi", "Import MIDI...", nullptr, "import a midi file"},
    {"import_midi2", "Import MIDI(2)...", nullptr, "import a midi file(2)"},
    {"print_file", "Print", nullptr, "print file"},
    {"Exit", "E_xit", "<control>Q", "Exit the program"},
    {"show_measure_numbers", "show measure numbers", nullptr, "show measure numbers"},
    {"show_hidden_elements", "show hidden elements", nullptr, "show hidden elements"},
    {"zoom_in", "in", "<control>plus", "Zoom in Ctrl + +"},
    {"zoom_out", "out", "<control>minus", "Zoom out Ctrl + -"},
    {"copy", "Copy", "<control>C", "copy - Ctrl + C"},
    {"paste", "Paste", "<control>V", "paste - Ctrl + V"},
    {"undo", "undo", "<control>z", "Undo Ctrl + z"},
    {"redo", "redo", "<control>y", "Redo Ctrl + y"},
    {"delete_block", "Delete block", "<control>X", "delete block - Ctrl + X"},
    {"empty_block", "Empty block", "<control>E", "empty block - Ctrl + E"},
    {"reposit_all", "reposit all", "<control>T", "reposit the whole score - Ctrl + T"},
    {"play", "play", nullptr, "play"},
    {"remove_tuplet", "Remove tuplet", nullptr, "remove a tuplet"},
    {"remove_page", "Remove last page", nullptr, "remove the last page"},
    {"remove_empty_pages", "Remove empty pages", nullptr, "remove empty pages at end"},
    {"change_spacement", "Change spacement ...", nullptr, "change the horizontal spacement"},
    {"set_upbeat_measure", "give first measure", nullptr, "set upbeat by giving the start of first full measure"},
    {"set_upbeat_start", "give start", nullptr, "set upbeat by giving the start of the score"},
    {"score_info", "Score info ...", nullptr, "edit score info"},
    {"set_brace", "brace", nullptr, "group staves by means of a brace"},
    {"set_bracket", "bracket", nullptr, "group staves by means of a bracket"},
    {"set_connected", "connect barlines", nullptr, "set connected bar lines"},
    {"remove_element", "remove group", nullptr, "remove a group of connected staves"},
    {"config_midi_out", "Configure MIDI out...", nullptr, "configure MIDI output"},
    {"config_midi_in", "Configure MIDI in...", nullptr, "configure MIDI input"},
    {"config_print_cmd", "Configure Print...", nullptr, "configure print command"},
    {"append_system", "append a system at end", "<control>B", "append system - Ctrl + B"},
    {"insert_block", "Insert block", nullptr, "insert block"},
    {"insert_tuplet", "Insert tuplet ...", nullptr, "insert a tuplet (Ctrl + num)"},
    {"insert_clef", "Insert clef ...", nullptr, "insert a clef"},
    {"insert_keysig", "Insert keysig ... ", nullptr, "insert a key signature"},
    {"insert_lines", "Insert lines ... ", nullptr, "insert a horizontal line"},
    {"insert_signs", "Insert sign ... ", nullptr, "insert a free placeable sign"},
    {"insert_slur", "Slur", "<ctrl>h", "insert a slur - Ctrl+H"},
    {"insert_chord", "chord ...", nullptr, "insert a chord"},
    {"insert_chord_name", "chordname ...", nullptr, "insert a chordname"},
    {"insert_spacer", "spacer", nullptr, "insert a staff spacer"},
    {"dyn_ppp", "ppp", nullptr, "insert ppp"},
    {"dyn_pp", "pp", nullptr, "insert pp"},
    {"dyn_p", "p", nullptr, "insert p"},
    {"dyn_mp", "mp", nullptr, "insert mp"},
    {"dyn_sp", "sp", nullptr, "insert sp"},
    {"dyn_mf", "mf", nullptr, "insert mf"},
    {"dyn_sf", "sf", nullptr, "insert sf"},
    {"dyn_f", "f", nullptr, "insert f"},
    {"dyn_ff", "ff", nullptr, "insert ff"},
    {"dyn_fff", "fff", nullptr, "insert fff"},
    {"insert_tempo", "tempo ...", nullptr, "insert tempo"},
    {"insert_text", "Text ...", nullptr, "insert text"},
    {"insert_accelerato", "accelerando", nullptr, "insert accelerando"},
    {"insert_ritardando", "ritardando", nullptr, "insert ritardando"},
    {"append_staff", "Append staff", "<control>a", "append a new staff"},
    {"import_recorded", "Import recorded", nullptr, "import recorded staff"},
    {"lyrics_mode1", "lyrics1", nullptr, "insert lyrics at line 1"},
    {"lyrics_mode2", "lyrics2", nullptr, "insert lyrics at line 2"},
    {"lyrics_mode3", "lyrics3", nullptr, "insert lyrics at line 3"},
    {"lyrics_mode4", "lyrics4", nullptr, "insert lyrics at line 4"},
    {"lyrics_mode5", "lyrics5", nullptr, "insert lyrics at line 5"},
    {"lyrics_editor", "Lyrics editor ...", nullptr, "edit lyrics in text editor"},
    {"mute_staves", "Muting ...", nullptr, "mute some staves"},
    {"transpose", "Transpose ...", nullptr, "transpose"},
    {"hide_rests", "hide rests", "<control>R", "hide (selected) rests"},
    {"unhide_rests", "unhide rests", "<control>U", "unhide (selected) rests"},
    {"hide_rests_of_all_voices", "hide rests (all v.)", nullptr, "hide selected rests (all v.)"},
    {"unhide_rests_of_all_voices", "unhide rests (all v.)", nullptr, "unhide selected rests (all v.)"},
    {"set_all_halfs_to_sharp", "set all to sharp ...", nullptr, "set all flats to sharp"},
    {"set_all_halfs_to_flat", "set all to flat ...", nullptr, "set all sharps to flat"},
    {"show_docu", "Documentation ...", nullptr, nullptr},
    {"about_kivo", "About KiVo", nullptr, nullptr},
    {"show_license", "License", nullptr, nullptr},
    {"toggle_insert_erease_mode", "insert", "n", "Toggle Insert/Erase Mode - n"},
    {"set_page_mode", "page", "p", "Page Mode - p"},
    {"toggle_keyboard_insert_mode", "key", "k", "Keyboard insert mode - k"},
    {"toolbox", "Tools ...", nullptr, "Tools "},
    {"color_notes", "color notes", nullptr, "voices in different colors"},
    {"customize_beam", "customize beam", "<ctrl>j", "customize beam - Ctrl + j"},
    {"flip_stem", "flip stem", "<control>f", "flip stem - Ctrl + f"},
    {"midi_input", "midi input", nullptr, "midi input"},
    {"record_midi", "record midi", "i", "record midi - i"},
};

TEST_F(MainWindowTest, EveryActionHasItsLabelAcceleratorAndTooltip)
{
    KivMainWindow *w = openWindow();
    for (const ActionRow &row : action_rows) {
        // The lookup is by name alone, without the action group, so an action may move between
        // groups without breaking this part of the test.
        GtkAction *action = w->findAction(row.name);
        ASSERT_NE(action, nullptr) << row.name;
        gchar *label = nullptr;
        gchar *tooltip = nullptr;
        // g_object_get hands out newly allocated copies, which is why both are freed below. An
        // action without a tooltip gives null, and EXPECT_STREQ accepts null only against a null
        // in the row.
        g_object_get(action, "label", &label, "tooltip", &tooltip, nullptr);
        EXPECT_STREQ(label, row.label) << row.name;
        EXPECT_STREQ(tooltip, row.tooltip) << row.name;
        g_free(label);
        g_free(tooltip);

        // Zeroed for every row, so a failed lookup leaves key 0 and the later comparison cannot
        // pass on values from the row before.
        GtkAccelKey key = {0, (GdkModifierType) 0, 0};
        const gchar *path = gtk_action_get_accel_path(action);
        // An accelerator path exists for an action even when no key is bound to it, so a path
        // alone proves nothing. The map must have an entry for it and that entry a key other than
        // 0.
        bool hasAccel = path != nullptr && gtk_accel_map_lookup_entry(path, &key) && key.accel_key != 0;
        gchar *stock = nullptr;
        g_object_get(action, "stock-id", &stock, nullptr);
        const bool fromStock = stock != nullptr;   // GTK gives such an entry its stock item's key
        g_free(stock);
        // A row without an accelerator is held to having no key only when the action has no stock
        // item. For instance "play" may pass with a key if it carries a stock id, while an action
        // without one may not.
        if (row.accelerator == nullptr) {
            if (!fromStock) {
                EXPECT_FALSE(hasAccel) << row.name;
            }
        } else {
            guint expectedKey = 0;
            GdkModifierType expectedMods = (GdkModifierType) 0;
            // Parsing turns the text into key and modifiers, so spelling does not matter:
            // "<ctrl>h" and "<control>h" give the same pair. A plain "n" gives the key n with no
            // modifiers, and the comparison then also demands that no modifier is set.
            gtk_accelerator_parse(row.accelerator, &expectedKey, &expectedMods);
            EXPECT_TRUE(hasAccel) << row.name;
            EXPECT_EQ(key.accel_key, expectedKey) << row.name;
            EXPECT_EQ(key.accel_mods, expectedMods) << row.name;
        }
    }
    // The 86 command actions, the tools and the toggles of the tables: no more, no less.
    int count = 0;
    // The list of groups belongs to the UI manager and must not be freed. The list of actions
    // inside the loop is a new one: g_list_free releases its links but not the actions themselves.
    for (GList *g = gtk_ui_manager_get_action_groups(w->m_ui_manager); g != nullptr; g = g->next) {
        const char *group = gtk_action_group_get_name(GTK_ACTION_GROUP(g->data));
        // The recent-file actions are kept out of the total, which is meant to cover the fixed
        // tables alone.
        if (strcmp(group, "OpenRecent") == 0) continue;
        GList *actions = gtk_action_group_list_actions(GTK_ACTION_GROUP(g->data));
        count += (int) g_list_length(actions);
        g_list_free(actions);
    }
    // 13 actions are counted by the groups but have no row above. With the 101 rows that the next
    // check demands (86 + 6 + 9), the total must be 114. A new action therefore needs both a row
    // and a change of these numbers.
    EXPECT_EQ(count, 13 + (int) G_N_ELEMENTS(action_rows));
    EXPECT_EQ(G_N_ELEMENTS(action_rows), 86u + 6u + 9u);
    // Menu places and icons.
    EXPECT_NE(gtk_ui_manager_get_widget(w->m_ui_manager, "/MainMenu/EditMenu/SystemLayout/set_brace"), nullptr);
    EXPECT_NE(gtk_ui_manager_get_widget(w->m_ui_manager, "/MainMenu/InsertMenu/DynamicsMenu/dyn_fff"), nullptr);
    EXPECT_NE(gtk_ui_manager_get_widget(w->m_ui_manager, "/MainMenu/HelpMenu/show_license"), nullptr);
    EXPECT_NE(gtk_ui_manager_get_widget(w->m_ui_manager, "/ToolBar/record_midi"), nullptr);
    // import_midi2 exists as an action, as its row above requires, but has no item in the File
    // menu, so the lookup of its menu path gives null.
    EXPECT_EQ(gtk_ui_manager_get_widget(w->m_ui_manager, "/MainMenu/FileMenu/import_midi2"), nullptr);
    gchar *stock = nullptr;
    g_object_get(w->findAction("toggle_insert_erease_mode"), "stock-id", &stock, nullptr);
    EXPECT_STREQ(stock, "insert-mode-icon");
    g_free(stock);
}

TEST_F(MainWindowTest, FileThatCannotBeOpenedGivesMessageAndEmptyWindow)
{
    const std::string missing = m_dir + "/missing.kiv";
    // The message is written while the window is being created, so the capture must start before
    // openWindow and be read right after it.
    testing::internal::CaptureStderr();
    KivMainWindow *w = openWindow(missing.c_str());
    std::string errorText = testing::internal::GetCapturedStderr();
    EXPECT_NE(errorText.find("Cannot open " + missing + "\n"), std::string::npos) << errorText;
    EXPECT_EQ(title(w), "Kivo");
    // The name of the missing file must not stick to the window. If it did, a later Save would
    // write to that path without asking.
    EXPECT_EQ(w->m_file_name[0], '\0');
    ASSERT_EQ(g_list_length(w->m_pages), 1u);
    // At start-up the failure goes to standard error and no dialog is shown. The Open action
    // differs: there the same failure gives an error box.
    EXPECT_TRUE(responder()->shown().empty());
}

TEST_F(MainWindowTest, FileNamedAtStartIsReadIntoTheFirstWindow)
{
    const std::string song = m_dir + "/my_start.kiv";
    {
        // The writer gets no GTK window; a page and a tempo are enough for writeScoreFile. The
        // inner block destroys it before the real window opens, so what is checked below can come
        // only from the file.
        KivMainWindow writer;
        writer.m_pages = g_list_append(writer.m_pages, new KivPage(&writer, 24.8, 35.1, 0, 1, true));
        // 375 differs from the 500 that a new score has, so finding it later proves that the file
        // was read and not merely named in the title.
        writer.m_tempo_inverse = 375.0;
        ASSERT_TRUE(writer.writeScoreFile(song.c_str()));
    }
    KivMainWindow *w = openWindow(song.c_str());
    EXPECT_EQ(title(w), "Kivo - my_start.kiv");
    EXPECT_EQ(w->m_tempo_inverse, 375.0);
    // Reading a file also records where it came from: its folder becomes the last folder and its
    // full path the first recent file, from which the menu item below is built.
    EXPECT_STREQ(KivResource::m_last_folder, m_dir.c_str());
    EXPECT_STREQ(KivResource::m_recent_files[0], song.c_str());
    GtkWidget *item =
        gtk_ui_manager_get_widget(w->m_ui_manager, "/MainMenu/FileMenu/OpenRecentMenu/open_recent_action_0");
    ASSERT_NE(item, nullptr);
    // The underline of the name is shown, not taken as a mnemonic.
    GtkWidget *label = gtk_bin_get_child(GTK_BIN(item));
    ASSERT_TRUE(GTK_IS_LABEL(label));
    // Read as a mnemonic, the underscore in "my_start.kiv" would vanish from the text and leave
    // "mystart.kiv".
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(label))), song);
}

TEST_F(MainWindowTest, CloseOfTheLastUnchangedWindowEndsTheMainLoopWithoutQuestion)
{
    KivMainWindow *w = openWindow();
    // The close runs from inside the loop, because closing the last window is expected to quit
    // that loop. An unchanged score means no question, so no answer is prepared.
    bool ended = runMainLoop(
        [](gpointer data) -> gboolean {
            gtk_action_activate(((KivMainWindow *) data)->findAction("close_window"));
            return FALSE;
        },
        w);
    EXPECT_TRUE(ended);
    // w is a dangling pointer from here on, so only the static list and the current-window pointer
    // are examined.
    EXPECT_EQ(KivMainWindow::m_main_windows, nullptr);
    EXPECT_EQ(KivResource::getMainWindow(), nullptr);
    EXPECT_TRUE(responder()->shown().empty());
}

TEST_F(MainWindowTest, ProgramReturnsZeroAfterItsLastWindowCloses)
{
    // runMain does not return until its loop ends, so the close has to be arranged beforehand. The
    // timer looks every 200 ms: TRUE keeps it going while no window exists yet, and FALSE retires
    // it once it has closed the first window.
    g_timeout_add(
        200,
        [](gpointer) -> gboolean {
            if (KivMainWindow::m_main_windows == nullptr) return TRUE;
            ((KivMainWindow *) KivMainWindow::m_main_windows->data)->closeWindow();
            return FALSE;
        },
        nullptr);
    // A writable array, since argv takes char * and not const char *. The list ends with a null
    // pointer, as for a real main, while the count passed is 1.
    char name[] = "kivo";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(KivMainWindow::runMain(1, argv), 0);
    EXPECT_EQ(KivMainWindow::m_main_windows, nullptr);
}

TEST_F(MainWindowTest, TheCloseButtonOfTheLastWindowStoresItsSizeAndTheToolboxOffset)
{
    KivMainWindow *w = openWindow();
    ASSERT_NE(KivResource::m_toolbox, nullptr);
    // The size is only requested here. Checking it at once could still give the old values, so the
    // test runs the main loop until both numbers match.
    gtk_window_resize(w->m_window, 870, 610);
    // The X server answers the resize in its own time.
    int width = 0, height = 0;
    waitOnMainLoop("the window to take its new size", [&] {
        gtk_window_get_size(w->m_window, &width, &height);
        return width == 870 && height == 610;
    });
    // Stops the test if the size was not reached; the checks after the close would otherwise
    // compare against a size the window was only passing through.
    ASSERT_EQ(width, 870);
    ASSERT_EQ(height, 610);
    // Values that no real close would store: if they are still there afterwards, the close did not
    // write its own. The toolbox offset gets -77777 for the same reason.
    KivResource::m_width = 1;
    KivResource::m_height = 1;
    KivResource::m_toolboxX = KivResource::m_toolboxY = -77777;
    EXPECT_TRUE(runMainLoop(sendDelete, w));
    EXPECT_EQ(KivMainWindow::m_main_windows, nullptr);
    EXPECT_EQ(KivResource::m_width, width);
    EXPECT_EQ(KivResource::m_height, height);
    EXPECT_NE(KivResource::m_toolboxX, -77777);
    const std::string kivorc = std::string(getenv("HOME")) + "/.kivo/kivorc";
    FILE *in = fopen(kivorc.c_str(), "r");
    ASSERT_NE(in, nullptr);
    // One byte is held back from fread, so the terminating null always fits: at most 4095 bytes
    // are read and text[n] stays inside the array.
    char text[4096] = {};
    const size_t n = fread(text, 1, sizeof text - 1, in);
    text[n] = '\0';
    fclose(in);
    // Searched as one string, so the WIDTH line must be followed directly by the HEIGHT line. With
    // the size asked for above it reads "WIDTH = 870", then "HEIGHT = 610".
    const std::string size = "WIDTH = " + std::to_string(width) + "\nHEIGHT = " + std::to_string(height) + "\n";
    EXPECT_NE(std::string(text).find(size), std::string::npos) << text;
    // The value set before the close must not reach the file, which shows that the offset is
    // brought up to date before the settings are written.
    EXPECT_EQ(std::string(text).find("TOOLBOXAT -77777"), std::string::npos) << text;
}

TEST_F(MainWindowTest, CloseOfTheFirstOfTwoWindowsMakesTheOtherCurrent)
{
    KivMainWindow *first = openWindow();
    activate(first, "new_window");
    ASSERT_EQ(g_list_length(KivMainWindow::m_main_windows), 2u);
    // New windows are appended to the list, so the one just made is its last entry.
    KivMainWindow *second = (KivMainWindow *) g_list_last(KivMainWindow::m_main_windows)->data;
    EXPECT_EQ(KivResource::getMainWindow(), second);
    EXPECT_EQ(title(second), "Kivo");
    // Opening the second window made it the current one. Setting the first back is what gives the
    // test its meaning: otherwise the second would be current whether or not the close did
    // anything.
    KivResource::setMainWindow(first);
    EXPECT_TRUE(first->closeWindow());
    EXPECT_EQ(KivResource::getMainWindow(), second);
    EXPECT_EQ(g_list_length(KivMainWindow::m_main_windows), 1u);
    // The toolbox is shared by the windows and must outlive the close of one of them as long as
    // another remains.
    ASSERT_NE(KivResource::m_toolbox, nullptr);
}

TEST_F(MainWindowTest, WindowManagerCloseClosesThatWindowThenAsksForEachOtherOnce)
{
    KivMainWindow *first = openWindow();
    KivMainWindow *second = openWindow();
    KivMainWindow *third = openWindow();
    // Setting the flag makes a window count as changed without an actual edit. The first window
    // stays unchanged, so its own close asks nothing and both questions counted below come from
    // the other two.
    second->m_config_changed = true;
    third->m_config_changed = true;
    responder()->answer("warning", GTK_RESPONSE_NO);
    // Ending the loop does not depend on the other windows being closed: after No to each question
    // it ends while both are still in the list.
    EXPECT_TRUE(runMainLoop(sendDelete, first));
    // The first is gone, the others are asked once each and kept; the program ends.
    EXPECT_EQ(g_list_find(KivMainWindow::m_main_windows, first), nullptr);
    EXPECT_EQ(g_list_length(KivMainWindow::m_main_windows), 2u);
    EXPECT_EQ(responder()->countKind("warning"), 2u);
}

TEST_F(MainWindowTest, WindowManagerCloseCancelledKeepsEverythingAndAsksOnce)
{
    KivMainWindow *first = openWindow();
    openWindow();
    first->m_config_changed = true;
    responder()->answer("warning", GTK_RESPONSE_CANCEL);
    // Here the guard firing is the expected result, so it is cut from 5000 to 300 ms; the test has
    // to wait that long every time.
    EXPECT_FALSE(runMainLoop(sendDelete, first, 300));   // the loop goes on until the guard
    EXPECT_EQ(g_list_length(KivMainWindow::m_main_windows), 2u);
    EXPECT_NE(first->m_window, nullptr);
    // One question, not two: after Cancel the program must not go on to the remaining window or
    // ask again for the same one.
    EXPECT_EQ(responder()->countKind("warning"), 1u);
}

TEST_F(MainWindowTest, ExitAsksEveryChangedWindowAndStopsAtCancel)
{
    KivMainWindow *first = openWindow();
    KivMainWindow *second = openWindow();
    KivMainWindow *third = openWindow();
    const std::string saved = m_dir + "/first.kiv";
    // With a file name set, Yes can save straight away. Without one, the save would go through the
    // Save As chooser.
    g_strlcpy(first->m_file_name, saved.c_str(), sizeof(first->m_file_name));
    first->m_config_changed = true;
    third->m_config_changed = true;
    (void) second;
    // Yes for the first question, Cancel for the second.
    int asked = 0;
    responder()->setBeforeAnswer([&asked](GtkDialog *, const char *) {
        asked++;
        responder()->answer("warning", asked == 1 ? GTK_RESPONSE_YES : GTK_RESPONSE_CANCEL);
    });
    EXPECT_FALSE(KivMainWindow::quitApp());
    // Three windows but two questions: the second window is unchanged and is passed over, so the
    // Cancel falls on the third.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(std::filesystem::exists(saved));
    // A save made before the Cancel is not taken back. The first window stays saved although the
    // exit as a whole was given up.
    EXPECT_FALSE(first->isScoreChanged());
    EXPECT_TRUE(third->isScoreChanged());
    EXPECT_EQ(g_list_length(KivMainWindow::m_main_windows), 3u);

    // Exit with No for every question ends the main loop, the windows stay.
    responder()->clear();
    responder()->answer("warning", GTK_RESPONSE_NO);
    EXPECT_TRUE(runMainLoop(
        [](gpointer data) -> gboolean {
            gtk_action_activate(((KivMainWindow *) data)->findAction("Exit"));
            return FALSE;
        },
        second));
    // Only the third window still has changes, since the first was saved in the round before, so a
    // single No is enough to end the loop.
    EXPECT_EQ(responder()->countKind("warning"), 1u);
    EXPECT_EQ(g_list_length(KivMainWindow::m_main_windows), 3u);
}

// "Save Changes ?" as the user meets it: the real box, shown, and a key pressed on it or its
// close button. Closing it keeps the work, as Cancel does: the window, its changes and the main
// loop stay, and nothing goes on to a chooser or a fresh score.
TEST_F(MainWindowTest, ClosingTheSaveChangesBoxCancels)
{
    // One way of reaching the question. A key other than 0 is sent with Control to the window and
    // action is null; a key of 0 means that action names the GtkAction to activate.
    struct Trigger {
        const char *name;
        guint key;            // with Control, on the score window; 0: the action
        const char *action;
    };
    const Trigger triggers[] = {
        {"Ctrl+Q", GDK_q, nullptr}, {"Ctrl+O", GDK_o, nullptr}, {"New", 0, "New"}, {"Close Window", 0, "close_window"}};
    // The program writes this file when it cleans up before ending, so its presence after a round
    // shows that the exit went ahead in spite of the box being closed.
    const std::string config = std::string(getenv("HOME")) + "/.kivo/kivorc";
    for (const bool escape : {true, false}) {
        for (const Trigger &t : triggers) {
            // Eight rounds run through the same checks, four triggers with two ways of closing.
            // The trace adds the round to each failure message, for example "Ctrl+O, Escape".
            SCOPED_TRACE(std::string(t.name) + (escape ? ", Escape" : ", close button"));
            KivMainWindow *w = openWindow();
            GtkWidget *top = GTK_WIDGET(w->m_window);
            // Control+A is the accelerator of append_staff. A new score has one staff, so the
            // count of 2 proves that the key arrived and that there is real work to lose.
            sendKey(top, GDK_KEY_PRESS, GDK_a, GDK_CONTROL_MASK);   // an edit: a staff appended
            ASSERT_EQ(w->m_staff_count, 2);
            ASSERT_TRUE(w->isScoreChanged());
            // Removed in each round, so a file left by an earlier test or round cannot be taken
            // for a clean-up in this one. Removing a file that does not exist is no error.
            std::filesystem::remove(config);
            responder()->clear();
            if (escape) responder()->pressKey("warning", GDK_Escape);
            else responder()->closeWindow("warning");

            // The job receives a single pointer, already used for the window, and cannot capture,
            // so the trigger reaches it through a static. It is set anew in each round, before the
            // loop starts.
            static const Trigger *running;
            running = &t;
            EXPECT_FALSE(runMainLoop(
                [](gpointer data) -> gboolean {
                    KivMainWindow *window = (KivMainWindow *) data;
                    if (running->key != 0) sendKey(GTK_WIDGET(window->m_window), GDK_KEY_PRESS, running->key, GDK_CONTROL_MASK);
                    else gtk_action_activate(window->findAction(running->action));
                    return FALSE;
                },
                w, 300)) << "the main loop ended";
            EXPECT_EQ(responder()->countKind("warning"), 1u);
            EXPECT_EQ(responder()->countKind("file"), 0u) << "a chooser was shown";
            // Must come before the lines that use w. If the window had been closed, they would
            // read freed memory, so the test stops here instead.
            ASSERT_NE(g_list_find(KivMainWindow::m_main_windows, w), nullptr);
            EXPECT_EQ(w->m_staff_count, 2);
            EXPECT_TRUE(w->isScoreChanged());
            EXPECT_FALSE(std::filesystem::exists(config)) << "the program's clean-up ran";
            // Each round starts from a new window with one staff. Without the delete, the changed
            // windows would pile up and Ctrl+Q would ask about the earlier ones too, breaking the
            // count of one question.
            delete w;
        }
    }
}

// Yes and No with their keys on the real box: No goes on to the chooser, Yes saves and exits.
TEST_F(MainWindowTest, YesAndNoKeysOfTheSaveChangesBoxGoOn)
{
    KivMainWindow *w = openWindow();
    GtkWidget *top = GTK_WIDGET(w->m_window);
    sendKey(top, GDK_KEY_PRESS, GDK_a, GDK_CONTROL_MASK);
    ASSERT_TRUE(w->isScoreChanged());
    // Alt+N is the mnemonic of the No button. Pressing it tests the box's own keys, which a
    // response given directly through answer() would skip.
    responder()->pressKey("warning", GDK_n, GDK_MOD1_MASK);
    sendKey(top, GDK_KEY_PRESS, GDK_o, GDK_CONTROL_MASK);
    EXPECT_EQ(responder()->countKind("warning"), 1u);
    EXPECT_EQ(responder()->countKind("file"), 1u);   // cancelled: no file queued
    // Cancelling the chooser after No leaves the old score in place, so it must still count as
    // changed: No by itself discards nothing.
    EXPECT_TRUE(w->isScoreChanged());

    const std::string path = m_dir + "/kept.kiv";
    // Gives Yes a file to write to, so that the save needs no chooser before the exit goes on.
    g_strlcpy(w->m_file_name, path.c_str(), sizeof(w->m_file_name));
    responder()->clear();
    responder()->pressKey("warning", GDK_y, GDK_MOD1_MASK);
    EXPECT_TRUE(runMainLoop(
        [](gpointer data) -> gboolean {
            sendKey(GTK_WIDGET(((KivMainWindow *) data)->m_window), GDK_KEY_PRESS, GDK_q, GDK_CONTROL_MASK);
            return FALSE;
        },
        w));
    EXPECT_EQ(responder()->countKind("warning"), 1u);
    EXPECT_TRUE(std::filesystem::exists(path));
    // w may still be used here, unlike after a close: Exit ends the loop but leaves the windows in
    // the list.
    EXPECT_FALSE(w->isScoreChanged());
}

TEST_F(MainWindowTest, YesGoesOnOnlyAfterASuccessfulSave)
{
    KivMainWindow *w = openWindow();
    w->m_config_changed = true;
    responder()->answer("warning", GTK_RESPONSE_YES);
    // Unnamed: Save As opens its chooser; cancelling it keeps the window.
    EXPECT_FALSE(w->closeWindow());
    EXPECT_EQ(responder()->countKind("file"), 1u);
    ASSERT_EQ(KivMainWindow::m_main_windows->data, w);
    // A file that cannot be written keeps it too.
    g_strlcpy(w->m_file_name, (m_dir + "/no/such/folder/x.kiv").c_str(), sizeof(w->m_file_name));
    // The folder in the path does not exist, so the file cannot be created. The user gets an error
    // box, and the window stays with its work.
    EXPECT_FALSE(w->closeWindow());
    EXPECT_EQ(responder()->countKind("error"), 1u);
    ASSERT_EQ(g_list_length(KivMainWindow::m_main_windows), 1u);
    // New behaves the same: the changes stay.
    w->m_tempo_inverse = 400.0;
    activate(w, "New");
    // New asks the same question, and its save fails on the same path. Had it gone on regardless,
    // the tempo would be back at 500.
    EXPECT_EQ(w->m_tempo_inverse, 400.0);
    // Save As through the chooser, then the close goes on.
    w->m_file_name[0] = '\0';
    // The name is queued without an extension and the file is expected as kept.kiv, so Save As has
    // to add the ending itself.
    responder()->queueFile((m_dir + "/kept").c_str());
    EXPECT_TRUE(w->closeWindow());
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/kept.kiv"));
    EXPECT_EQ(KivMainWindow::m_main_windows, nullptr);
}

TEST_F(MainWindowTest, SaveAsNewAndOpenThroughTheActions)
{
    KivMainWindow *w = openWindow();
    w->m_tempo_inverse = 400.0;
    // The tempo is written straight into the field, so the score is marked as changed by hand; the
    // later check that it is unchanged then shows that saving clears the mark.
    w->m_config_changed = true;
    responder()->queueFile((m_dir + "/song").c_str());
    activate(w, "Save");   // unnamed: Save As
    const std::string song = m_dir + "/song.kiv";
    EXPECT_TRUE(std::filesystem::exists(song));
    EXPECT_STREQ(w->m_file_name, song.c_str());
    EXPECT_EQ(title(w), "Kivo - song.kiv");
    EXPECT_STREQ(KivResource::m_recent_files[0], song.c_str());
    EXPECT_STREQ(KivResource::m_last_folder, m_dir.c_str());
    EXPECT_FALSE(w->isScoreChanged());
    EXPECT_NE(w->findAction("open_recent_action_0"), nullptr);

    activate(w, "New");   // unchanged: no question
    EXPECT_EQ(responder()->countKind("warning"), 0u);
    // 500 is the tempo of a new score. Together with the empty name and the short title it shows
    // that New resets the file data as well as the pages.
    EXPECT_EQ(w->m_tempo_inverse, 500.0);
    EXPECT_EQ(title(w), "Kivo");
    EXPECT_EQ(w->m_file_name[0], '\0');
    EXPECT_EQ(g_list_length(w->m_pages), 1u);

    responder()->queueFile(song.c_str());
    activate(w, "Open");
    // Back from 500 to 400, the value saved earlier, so the score was really read from the file.
    EXPECT_EQ(w->m_tempo_inverse, 400.0);
    EXPECT_EQ(title(w), "Kivo - song.kiv");

    // Save As onto an existing file answered No writes nothing and keeps the name.
    responder()->answer("question", GTK_RESPONSE_NO);
    responder()->queueFile((m_dir + "/song.kiv").c_str());
    // A third value, differing from the 400 in the file. Had the refused Save As written after
    // all, the last check of this test would read 300 instead of 400.
    w->m_tempo_inverse = 300.0;
    activate(w, "SaveAs");
    EXPECT_EQ(responder()->countKind("question"), 1u);
    // Set away from 400 again, so that the reading through the recent-file item at the end is
    // visible.
    w->m_tempo_inverse = 500.0;
    // A file that is not there gives the error box and leaves the score.
    responder()->queueFile((m_dir + "/gone.kiv").c_str());
    activate(w, "Open");
    ASSERT_NE(responder()->last(), nullptr);
    // The box names the full path. The check after it makes sure that the failed file does not
    // replace the name of the score still loaded.
    EXPECT_EQ(responder()->last()->m_text, "Cannot open " + m_dir + "/gone.kiv for reading");
    EXPECT_STREQ(w->m_file_name, song.c_str());

    // The recent-file item reads the saved score again (unchanged window: no question).
    w->m_config_changed = false;
    // Changes are tracked in two places, the flag and the position in the command history. Both
    // are set to the saved state, so that the action goes on without a question.
    w->m_command_history->setSavedPosition();
    activate(w, "open_recent_action_0");
    EXPECT_EQ(w->m_tempo_inverse, 400.0);
}

TEST_F(MainWindowTest, ChoosersWithoutAUsableFolderOpenInTheWorkingDirectory)
{
    KivMainWindow *w = openWindow();
    // The returned string belongs to the caller, so it is copied and freed at once.
    gchar *cwd = g_get_current_dir();
    const std::string here = cwd;
    g_free(cwd);
    // Where each chooser opened; GTK sets a chooser's folder in its main loop.
    std::vector<std::string> opened;
    std::string expected;
    // Called while a chooser is up and before it is answered. The lambda holds expected and opened
    // by reference, so expected must be set before each action and both have to outlive the last
    // one.
    responder()->setBeforeChoose([&](GtkDialog *dialog, const char *) {
        std::string folder;
        const std::string what = "the chooser to open in " + expected;
        waitOnMainLoop(what.c_str(), [&] {
            // The folder may still be null while GTK is setting it, and std::string cannot be
            // built from null, so null becomes an empty text and the wait goes on.
            gchar *current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
            folder = current != nullptr ? current : "";
            g_free(current);
            return folder == expected;
        });
        // Stores the folder last seen, so a chooser that opened elsewhere shows its real place in
        // the comparison further down.
        opened.push_back(folder);
    });
    const std::string missing = m_dir + "/gone";
    struct Case {
        const char *folder;   // remembered; null: none
        // A missing folder and no folder at all must both lead to the working directory; only the
        // third case, a folder that exists, is used as remembered.
        std::string wanted;
    } cases[] = {{nullptr, here}, {missing.c_str(), here}, {m_dir.c_str(), m_dir}};
    for (const Case &c : cases) {
        opened.clear();
        expected = c.wanted;
        KivResource::setLastFolder(c.folder);
        activate(w, "SaveAs");
        // Set again, so that Open starts from the folder of this case whatever Save As did with
        // the remembered one.
        KivResource::setLastFolder(c.folder);
        activate(w, "Open");
        // The MusicXML import remembers its folder separately. The string is owned by KivResource,
        // so the old one is freed and a g_strdup copy stored; a pointer into c would later be
        // freed wrongly.
        g_free(KivResource::m_last_xml_dir);
        KivResource::m_last_xml_dir = c.folder != nullptr ? g_strdup(c.folder) : nullptr;
        activate(w, "import_musicxml");
        // Exactly three entries, one for each action. A chooser that did not open shortens the
        // list and fails the comparison just as a wrong folder does.
        EXPECT_EQ(opened, std::vector<std::string>(3, c.wanted)) << (c.folder ? c.folder : "no folder");
    }
    // The folder is static, so it is cleared for the tests that follow.
    g_free(KivResource::m_last_xml_dir);
    KivResource::m_last_xml_dir = nullptr;
}

TEST_F(MainWindowTest, NewForgetsPointersIntoTheOldScore)
{
    KivMainWindow *w = openWindow();
    // This system belongs to the first page, which New replaces. Every pointer set below leads
    // into the old score and would dangle if New left it alone.
    KivSystem *system = ((KivPage *) w->m_pages->data)->getFirstSystem();
    w->m_last_shown_system = system;
    w->m_keyboard_cursor_staff = system->getStaff(0);
    KivResource::m_recorded_staff = system->getStaff(0);
    w->m_selected_chord_or_rest = (KivChordOrRest *) system;   // any stale address
    // Nothing was marked as changed, so New goes ahead without asking.
    activate(w, "New");
    EXPECT_EQ(w->m_last_shown_system, nullptr);
    EXPECT_EQ(w->m_keyboard_cursor_staff, nullptr);
    EXPECT_EQ(w->m_selected_chord_or_rest, nullptr);
    EXPECT_EQ(KivResource::m_recorded_staff, nullptr);
}

TEST_F(MainWindowTest, ReadingAScoreForgetsARecordedStaffOnlyOfItsOwnPages)
{
    KivMainWindow *w = openWindow();
    KivMainWindow *other = openWindow();
    const std::string path = m_dir + "/song.kiv";
    ASSERT_TRUE(w->writeScoreFile(path.c_str()));
    // Reads the same file into the given window. restoreScore takes an open FILE and does not own
    // it, so the caller closes it afterwards.
    auto read = [&](KivMainWindow *window) {
        FILE *in = fopen(path.c_str(), "r");
        ASSERT_NE(in, nullptr);
        EXPECT_TRUE(window->restoreScore(in, path.c_str()));
        fclose(in);
    };
    // The recorded staff is shared by all windows but lies in the pages of one of them, here of
    // other.
    KivStaff *kept = ((KivPage *) other->m_pages->data)->getFirstSystem()->getStaff(0);
    KivResource::m_recorded_staff = kept;
    read(w);
    // Reading into w replaces the pages of w alone. The staff in the other window still exists, so
    // clearing the pointer here would lose a valid recording.
    EXPECT_EQ(KivResource::m_recorded_staff, kept);
    read(other);
    // Now the pages that hold the staff are replaced, so the pointer has to be dropped before it
    // refers to freed memory.
    EXPECT_EQ(KivResource::m_recorded_staff, nullptr);
}

TEST(MainWindowState, ReleasedSpecialMeasureIsNoLongerReachable)
{
    // No createWindow and no fixture: the records for special measures work on the window object
    // and its pages alone.
    KivMainWindow w;
    KivPage *page = new KivPage(&w, 24.8, 35.1, 0, 1, true);
    w.m_pages = g_list_append(w.m_pages, page);
    KivSystem *system = page->getFirstSystem();
    w.setSpecMeasureType(3, REP1START, false, nullptr, false);
    SpecialMeasure *record = w.getSpecialMeasure(3);
    ASSERT_NE(record, nullptr);
    // Record and measure point at each other. Both directions are linked by hand here, so that the
    // release has a back pointer to clear.
    record->m_measure = &system->m_measures[0];
    system->m_measures[0].m_special_measure = record;
    w.m_selected_spec_measure = record;
    bool oldHide = true;
    // Type 0 takes the mark away, and the call returns the type that was there before. As nothing
    // is left in the record, it is released.
    EXPECT_EQ(w.setSpecMeasureType(3, 0, false, &oldHide, true), REP1START);
    // The record could be reached in three ways: by measure number, as the current selection, and
    // from the measure itself. Each one has to be cut, or it would lead to freed memory.
    EXPECT_EQ(w.getSpecialMeasure(3), nullptr);
    EXPECT_EQ(w.m_selected_spec_measure, nullptr);
    EXPECT_EQ(system->m_measures[0].m_special_measure, nullptr);

    // A time-signature record released the same way; every old value is reported.
    w.setMeasureTimeSignature(5, 3, 4, 0, nullptr, nullptr, nullptr, false);
    // symbol starts at 7, which is neither the old value 0 nor the -1 for no record, so a call
    // that leaves the output untouched is noticed.
    int num = 0, den = 0, symbol = 7;
    w.m_selected_spec_measure = w.getSpecialMeasure(5);
    // -1 for both numbers removes the signature. The outputs give the state before the call, so 3,
    // 4 and 0 come back although the record is gone afterwards.
    w.setMeasureTimeSignature(5, -1, -1, 0, &num, &den, &symbol, false);
    EXPECT_EQ(w.m_selected_spec_measure, nullptr);
    EXPECT_EQ(num, 3);
    EXPECT_EQ(den, 4);
    EXPECT_EQ(symbol, 0);
    // Without a record the three outputs are all -1.
    symbol = 7;
    w.setMeasureTimeSignature(9, 2, 4, 0, &num, &den, &symbol, false);
    // The outputs tell what was there before, not what has just been set: measure 9 becomes 2/4,
    // yet num is -1 because it had no record until then.
    EXPECT_EQ(num, -1);
    EXPECT_EQ(symbol, -1);
}

TEST_F(MainWindowTest, ScreenshotOfTheRunningWindow)
{
    KivMainWindow *w = openWindow();
    gtk_window_resize(w->m_window, 900, 700);
    gtk_window_move(w->m_window, 0, 0);
    runMainLoopFor(200);   // the X server moves and sizes the window in its own time
    // Carries out the redraws still waiting, so that the picture shows the window at its new size
    // and not half-drawn contents.
    gdk_window_process_all_updates();
    pump();
    GdkWindow *gdkWindow = GTK_WIDGET(w->m_window)->window;
    ASSERT_NE(gdkWindow, nullptr);
    int width = 0, height = 0;
    // The size is read back instead of assuming 900 by 700, since the window manager may grant
    // another one and the copy must stay within the window.
    gdk_drawable_get_size(gdkWindow, &width, &height);
    // With null as the destination GDK allocates a new pixbuf, which the test owns and releases at
    // the end.
    GdkPixbuf *shot = gdk_pixbuf_get_from_drawable(nullptr, gdkWindow, nullptr, 0, 0, 0, 0, width, height);
    ASSERT_NE(shot, nullptr);
    std::filesystem::create_directories(KIVO_TEST_OUTPUT_DIR);
    const std::string path = std::string(KIVO_TEST_OUTPUT_DIR) + "/main_window.png";
    EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
    // The score view is white where no page is drawn and has dark staff lines somewhere.
    int darkPixels = 0;
    const guchar *pixels = gdk_pixbuf_get_pixels(shot);
    // Rows may be padded, so the step from one row to the next is the stride and not width times
    // channels.
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    // The drawing area's place within the window, used directly as coordinates in the picture.
    // Menus and toolbar lie outside it, so their dark text does not count.
    GtkAllocation area = w->m_drawing_area->allocation;
    // Both loops are also bounded by the size of the picture, so an area reaching beyond it cannot
    // lead to reads past the pixels.
    for (int y = area.y; y < area.y + area.height && y < height; y++)
        for (int x = area.x; x < area.x + area.width && x < width; x++) {
            // Example: with a stride of 2700 and 3 channels, the pixel at x = 10, y = 2 starts at
            // byte 2 * 2700 + 10 * 3 = 5430.
            const guchar *p = pixels + y * stride + x * channels;
            // All three colour values must be below 80, so black and dark grey count while a
            // strong red, green or blue does not.
            if (p[0] < 80 && p[1] < 80 && p[2] < 80) darkPixels++;
        }
    // A low bound on purpose independent of zoom and fonts: one staff line across a page already
    // gives more dark pixels than a few stray ones.
    EXPECT_GT(darkPixels, 100);
    g_object_unref(shot);
}

}   // namespace
