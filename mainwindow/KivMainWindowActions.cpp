// The score window's file commands (New, Open, Open Recent, Save, Save As) and the empty score
// that New leaves.

#include "mainwindow/KivMainWindow.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "commands/KivCommandHistory.h"
#include "dialogs/KivScoreInfo.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivFileFilter.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

// ---------------------------------------------------------------------------------------------
// Title, fresh score

void KivMainWindow::setTitle(const char *fileName)
{
    if (m_window == nullptr) return;
    // A null or empty name means a score without a file, as freshScore() leaves it, and gives the
    // bare program title.
    if (fileName == nullptr || fileName[0] == '\0') {
        gtk_window_set_title(m_window, "Kivo");
        return;
    }
    // Only the part after the last slash is shown: "/tmp/song.kiv" becomes "Kivo - song.kiv", and
    // a name without a slash is shown whole.
    const char *slash = strrchr(fileName, '/');
    gchar *title = g_strdup_printf("Kivo - %s", slash != nullptr ? slash + 1 : fileName);
    gtk_window_set_title(m_window, title);
    g_free(title);
}

// Discards the current score without asking, so a caller that must protect unsaved changes asks
// first, as New() does. The old contents go first, then the settings return to their defaults, and
// last a single page is built from those defaults and laid out.
void KivMainWindow::freshScore()
{
    clearScorePointers();
    closeLyricsEditors();
    leaveLyricsMode();
    // The history is handed the page list, so this has to run before the loop below deletes the
    // pages.
    m_command_history->clear(m_pages);
    for (GList *l = m_pages; l != nullptr; l = l->next) delete (KivPage *) l->data;
    // g_list_free() releases just the list nodes, which is why the pages are deleted one by one
    // beforehand. The pointer is then nulled because g_list_append() below must start from an
    // empty list.
    g_list_free(m_pages);
    m_pages = nullptr;
    for (GList *l = m_special_measures; l != nullptr; l = l->next) delete (SpecialMeasure *) l->data;
    g_list_free(m_special_measures);
    m_special_measures = nullptr;

    // The size of the first page is computed from this entry further down, so its absence is
    // reported here.
    m_paper = KivResource::getPaperInfo("A4");
    if (m_paper == nullptr) KivResource::Abort("paper info A4 not available");
    m_portrait = true;
    m_spacement = 1.0;
    m_numerator = 4;
    m_denominator = 4;
    m_timesig_symbol = 0;
    m_upbeat_inverse = 0;
    m_staff_count = 1;
    m_current_scale = 50;
    m_config_changed = false;
    m_tempo_inverse = 500.0;
    m_lyrics_verse = -1;
    for (StaffContext &c : m_staff_contexts) {
        // The names must go before the assignment, which overwrites the old context's fields. The
        // loop variable is a reference so that the array itself is reset.
        c.deleteNames();
        c = StaffContext();
    }
    m_score_info_height = 0.0;
    if (m_voice_buttons[0] != nullptr) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_voice_buttons[0]), TRUE);
    setToggleActive(m_show_hidden_action, false);
    delete m_score_info;
    m_score_info = new KivScoreInfo();
    m_command_history->reset();
    // An empty name makes saveFile() turn to saveFileAs() for the new score.
    m_file_name[0] = '\0';

    // The paper size is divided by a factor that grows with the scale. The scale of 50 set above
    // gives 50 * 24 / 50 = 24, while 100 would give 48 and so half the width and height.
    double factor = m_current_scale * 24.0 / 50.0;
    KivPage *page = new KivPage(this, m_paper->m_width / factor, m_paper->m_height / factor, 0, 1, true);
    m_pages = g_list_append(m_pages, page);
    computeIndents();
    updatePageCount();
    KivResource::resetButtons();
    setSpinPageQuietly(1);
    m_scroll_x = 0.0;
    m_scroll_y = 0.0;
    setTitle(nullptr);
    renumberMeasures(page->getFirstSystem(), 1, false);
    setSystemsUnpositioned();
    reposit(nullptr, nullptr, nullptr, false);
    repaint();
}

// ---------------------------------------------------------------------------------------------
// File choosers

static std::string folderOf(const std::string &name, const std::string &chooserFolder)
{
    // "/tmp/a.kiv" gives "/tmp"; a bare "a.kiv" has no folder of its own and falls back to the
    // chooser's.
    size_t slash = name.rfind('/');
    if (slash == std::string::npos) return chooserFolder;
    return name.substr(0, slash);
}

static void rememberFolder(const std::string &name, const std::string &chooserFolder)
{
    std::string folder = folderOf(name, chooserFolder);
    // With no folder to be had, the one remembered earlier stays in force.
    if (!folder.empty()) KivResource::setLastFolder(folder.c_str());
}

// The chooser of Open and Save As; *scoreFilter receives the "*.kiv" filter.
static GtkWidget *newScoreChooser(GtkWindow *parent, bool save, GtkFileFilter **scoreFilter)
{
    // The caller owns the dialog and has to destroy it on each of its paths, cancelled or not.
    GtkWidget *chooser = gtk_file_chooser_dialog_new(
        save ? "Save score" : "Open score", parent,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-cancel", GTK_RESPONSE_CANCEL,
        save ? "gtk-save" : "gtk-open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter *kiv = gtk_file_filter_new();
    gtk_file_filter_set_name(kiv, "*.kiv (Kivo-Files)");
    gtk_file_filter_add_pattern(kiv, "*.kiv");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), kiv);
    GtkFileFilter *all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "* (All Files)");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
    // Starts the dialog on the "*.kiv" filter. The chooser owns both filters, so the pointer
    // handed out below may be compared only until the dialog is destroyed.
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), kiv);
    if (scoreFilter != nullptr) *scoreFilter = kiv;
    // A remembered folder for which openIn() reports failure is forgotten, so the next chooser
    // does not try it again.
    if (!KivFileFilter::openIn(chooser, KivResource::m_last_folder) && KivResource::m_last_folder != nullptr)
        KivResource::setLastFolder(nullptr);
    return chooser;
}

// Must be called while the chooser still exists. A chooser without a current folder yields an
// empty string.
static std::string chooserFolder(GtkWidget *chooser)
{
    gchar *folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    std::string result = folder != nullptr ? folder : "";
    g_free(folder);
    return result;
}

// The format must hold exactly one %s, since the name is the sole argument passed for it.
static void errorBox(GtkWindow *parent, const char *format, const char *name)
{
    gchar *text = g_strdup_printf(format, name);
    KivDialogRunner::runMessage(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text, parent);
    g_free(text);
}

// ---------------------------------------------------------------------------------------------
// Open

bool KivMainWindow::openFile(const char *fileName, const char *folderOfChooser)
{
    FILE *in = fopen(fileName, "r");
    if (in == nullptr) {
        errorBox(m_window, "Cannot open %s for reading", fileName);
        return false;
    }
    // The score is touched only after the file could be opened; a failed fopen() leaves the
    // current one as it was.
    clearScorePointers();
    bool ok = restoreScore(in, fileName);
    fclose(in);
    const std::string name = fileName;
    // The folder is remembered even if reading the score failed. open_recent() passes no chooser
    // folder, so there a name without a slash changes nothing.
    if (folderOfChooser != nullptr || name.find('/') != std::string::npos)
        rememberFolder(name, folderOfChooser != nullptr ? folderOfChooser : "");
    if (ok) {
        KivResource::addToRecentFiles(fileName);
        updateRecentFilesMenu();
    }
    return ok;
}

// The window arrives as the callback data. Nothing happens during playback, and a false from
// askSaveChanges() ends the command with the score intact.
void KivMainWindow::New(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    if (!window->askSaveChanges()) return;
    window->freshScore();
}

void KivMainWindow::Open(GtkAction *action, gpointer data)
{
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    if (!window->askSaveChanges()) return;
    GtkWidget *chooser = newScoreChooser(window->m_window, false, nullptr);
    std::string name;
    int response = KivDialogRunner::runFileChooser(GTK_DIALOG(chooser), &name);
    if (response != GTK_RESPONSE_ACCEPT || name.empty()) {
        gtk_widget_destroy(chooser);
        return;
    }
    // The folder is fetched before the dialog goes, because it is asked of the widget itself.
    std::string folder = chooserFolder(chooser);
    gtk_widget_destroy(chooser);
    window->openFile(name.c_str(), folder.c_str());
}

void KivMainWindow::open_recent(GtkAction *action, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || action == nullptr || KivResource::m_playing) return;
    if (!window->askSaveChanges()) return;
    int index = -1;
    // The slot number travels in the action's name, as updateRecentFilesMenu() writes it:
    // "open_recent_action_3" means slot 3. The range is checked before the number indexes the
    // array.
    if (sscanf(gtk_action_get_name(action), "open_recent_action_%d", &index) != 1 || index < 0 ||
        index >= KivResource::RECENT_FILE_COUNT) {
        KivResource::Warning("KivMainWindow::open_recent: cannot get index");
        return;
    }
    if (KivResource::m_recent_files[index] == nullptr) {
        KivResource::Warning("KivMainWindow::open_recent: KivResource::m_recent_files[idx] == NULL");
        return;
    }
    std::string name = KivResource::m_recent_files[index];   // the slot may change while reading
    window->openFile(name.c_str(), nullptr);
}

void KivMainWindow::updateRecentFilesMenu()
{
    if (m_ui_manager == nullptr || m_recent_action_group == nullptr) return;
    // -1 stands for no merged menu part. The old entries are taken out first, otherwise the new
    // ones would be added beside them.
    if (m_recent_merge_id >= 0) {
        gtk_ui_manager_remove_ui(m_ui_manager, (guint) m_recent_merge_id);
        m_recent_merge_id = -1;
    }
    // The nested names tell the UI manager where to merge, so they must match those of the main
    // menu.
    std::string ui = "<ui>  <menubar name='MainMenu'>    <menu action='FileMenu'>      <menu action='OpenRecentMenu'>";
    for (int i = 0; i < KivResource::RECENT_FILE_COUNT; i++) {
        const char *file = KivResource::m_recent_files[i];
        // A skipped slot leaves a gap in the numbering: with slot 1 empty, slots 0 and 2 still get
        // actions 0 and 2, so open_recent() finds the right file.
        if (file == nullptr || !g_utf8_validate(file, -1, nullptr)) continue;   // no label for it
        gchar *name = g_strdup_printf("open_recent_action_%d", i);
        GtkAction *old = gtk_action_group_get_action(m_recent_action_group, name);
        // A group takes one action per name, so the previous holder of the name has to leave
        // before the new one is added.
        if (old != nullptr) gtk_action_group_remove_action(m_recent_action_group, old);
        // This drops the window's own reference from gtk_action_new(); the group holds a separate
        // one. The pointer is replaced a few lines below.
        if (m_recent_actions[i] != nullptr) g_object_unref(m_recent_actions[i]);
        // The path is shown as it is: an underline would otherwise mark a mnemonic.
        std::string label;
        // Copying byte by byte is fine for UTF-8, as an underline byte never occurs inside a
        // multibyte character.
        for (const char *c = file; *c != '\0'; c++) label += *c == '_' ? std::string("__") : std::string(1, *c);
        m_recent_actions[i] = gtk_action_new(name, label.c_str(), nullptr, nullptr);
        g_signal_connect(m_recent_actions[i], "activate", G_CALLBACK(KivMainWindow::open_recent), this);
        gtk_action_group_add_action(m_recent_action_group, m_recent_actions[i]);
        // The markup carries just the action name, so the characters of a file path need no
        // escaping here.
        gchar *item = g_strdup_printf("<menuitem action='%s'/>", name);
        ui += item;
        g_free(item);
        g_free(name);
    }
    ui += "</menu>    </menu>  </menubar></ui>";
    GError *error = nullptr;
    guint id = gtk_ui_manager_add_ui_from_string(m_ui_manager, ui.c_str(), -1, &error);
    // On failure the merge id stays -1, and the next call has nothing to remove.
    if (error != nullptr) {
        KivResource::Warning(error->message);
        g_error_free(error);
        return;
    }
    m_recent_merge_id = (int) id;
}

// ---------------------------------------------------------------------------------------------
// Save

bool KivMainWindow::saveFile()
{
    if (KivResource::m_playing) return false;
    if (m_file_name[0] == '\0') return saveFileAs();
    return writeScoreFile(m_file_name);
}

// Returns false if the user cancels, declines to overwrite or the probe file cannot be created;
// otherwise the result is that of writeScoreFile().
bool KivMainWindow::saveFileAs()
{
    if (KivResource::m_playing) return false;
    GtkFileFilter *scoreFilter = nullptr;
    GtkWidget *chooser = newScoreChooser(m_window, true, &scoreFilter);
    std::string name;
    int response = KivDialogRunner::runFileChooser(GTK_DIALOG(chooser), &name);
    if (response != GTK_RESPONSE_ACCEPT || name.empty()) {
        gtk_widget_destroy(chooser);
        return false;
    }
    std::string folder = chooserFolder(chooser);
    // Under the "*.kiv" filter, "song" becomes "song.kiv" and "song.mid" becomes "song.mid.kiv",
    // while "song.kiv" stays. With "All Files" the name is kept as typed. The filter is compared
    // before the chooser, its owner, is destroyed.
    if (gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser)) == scoreFilter) {
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || name.compare(dot, std::string::npos, ".kiv") != 0) name += ".kiv";
    }
    gtk_widget_destroy(chooser);

    struct stat info;
    // Asked after the extension was added, so the question concerns the name really written.
    if (stat(name.c_str(), &info) == 0) {
        gchar *text = g_strdup_printf("File %s already exists. Overwrite ?", name.c_str());
        int answer = KivDialogRunner::runMessage(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, text, m_window);
        g_free(text);
        if (answer != GTK_RESPONSE_YES) return false;
    }
    // The window takes the new name once its ".new" file could be created.
    const std::string newName = name + ".new";
    // Append mode creates a missing file but does not empty an existing one.
    FILE *probe = fopen(newName.c_str(), "a");
    if (probe == nullptr) {
        errorBox(m_window, "Cannot open %s for writing", newName.c_str());
        return false;
    }
    fclose(probe);
    bool written = writeScoreFile(name.c_str());
    rememberFolder(name, folder);
    // The name is taken over even if writing returned false, so a later saveFile() goes to the
    // same path.
    g_strlcpy(m_file_name, name.c_str(), sizeof(m_file_name));
    setTitle(m_file_name);
    KivResource::addToRecentFiles(m_file_name);
    updateRecentFilesMenu();
    return written;
}

// The playback check is left to saveFile(), and its result has no receiver in a menu callback.
void KivMainWindow::Save(GtkAction *action, gpointer data)
{
    (void) action;
    if (data != nullptr) ((KivMainWindow *) data)->saveFile();
}

void KivMainWindow::SaveAs(GtkAction *action, gpointer data)
{
    (void) action;
    if (data != nullptr) ((KivMainWindow *) data)->saveFileAs();
}

// ---------------------------------------------------------------------------------------------
// Window events

void KivMainWindow::set_focus(GtkWindow *window, GtkWidget *widget, gpointer data)
{
    (void) window;
    (void) widget;
    (void) data;
}

void KivMainWindow::voice_button_pressed(GtkButton *button, gpointer data)
{
    (void) button;
    (void) data;
}

gboolean KivMainWindow::enter_notify(GtkWidget *widget, GdkEventCrossing *event, gpointer data)
{
    (void) event;
    // Keyboard input follows the pointer: the entered widget takes the focus, and its window
    // becomes the main window.
    if (widget != nullptr) gtk_widget_grab_focus(widget);
    if (data != nullptr) KivResource::setMainWindow((KivMainWindow *) data);
    // FALSE lets GTK pass the event on to further handlers.
    return FALSE;
}

void KivMainWindow::toolbox(GtkAction *action, gpointer data)
{
    (void) action;
    if (data == nullptr || KivResource::m_playing) return;
    KivResource::showToolbox((KivMainWindow *) data);
}
