// Program start-up, the list of score windows and the three ways out: Close, Exit and the
// window manager's close button.

#include "mainwindow/KivMainWindow.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <libintl.h>
#include <string>
#include <unistd.h>

#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

char *KivMainWindow::m_documentation_path = nullptr;

static const char *const docu_folder = "/usr/share/doc/kivo";

void KivMainWindow::findDocumentationPath()
{
    g_free(m_documentation_path);
    m_documentation_path = nullptr;
    for (const gchar *const *name = g_get_language_names(); *name != nullptr; name++) {
        gchar *path = g_strdup_printf("%s/%s/index.docbook", docu_folder, *name);
        if (access(path, R_OK) == 0) {
            m_documentation_path = path;
            return;
        }
        g_free(path);
    }
    gchar *path = g_strdup_printf("%s/en/index.docbook", docu_folder);
    if (access(path, R_OK) == 0) m_documentation_path = path;
    else g_free(path);
}

int KivMainWindow::runMain(int argc, char **argv)
{
    bindtextdomain("kivo", "/usr/share/locale");
    bind_textdomain_codeset("kivo", "UTF-8");
    textdomain("kivo");

    KivMainWindow *first = new KivMainWindow();
    if (argc > 2) {
        fprintf(stderr, gettext("Usage: %s [<filename>.kiv]\n"), argv[0]);
        delete first;
        return 1;
    }
    gtk_init(&argc, &argv);
    findDocumentationPath();
    if (setlocale(LC_NUMERIC, "C") == nullptr && setlocale(LC_NUMERIC, "POSIX") == nullptr) {
        KivResource::Warning(gettext("unable to set decimal point to '.'. PostScript output will be erroneous. "
                                     "\t\t\tPlease set the $LANG environment variable appropriately!"));
    }
    KivResource::initialize();
    first->createWindow(argc == 2 ? argv[1] : nullptr, m_documentation_path);
    gtk_main();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Pointers into the score

void KivMainWindow::clearScorePointers()
{
    m_selected_note = nullptr;
    m_selected_chord_or_rest = nullptr;
    m_beam_drag_chord = nullptr;
    m_stem_drag_chord = nullptr;
    m_selected_free_placeable = nullptr;
    m_selected_spec_measure = nullptr;
    m_selected_tie_note = nullptr;
    m_keyboard_cursor_staff = nullptr;
    m_keyboard_insert_pos.m_chord = nullptr;
    m_last_shown_system = nullptr;
    g_list_free(m_selection_list);
    m_selection_list = nullptr;
    m_rubber_band[2] = 0;
    m_rubber_band[3] = 0;
    KivStaff *recorded = KivResource::m_recorded_staff;
    if (recorded != nullptr && recorded->m_system != nullptr && recorded->m_system->getPage() != nullptr &&
        g_list_find(m_pages, recorded->m_system->getPage()) != nullptr) {
        KivResource::m_recorded_staff = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Close and Exit

static void leaveMainLoop()
{
    if (gtk_main_level() > 0) gtk_main_quit();
}

bool KivMainWindow::closeWindow()
{
    if (KivResource::m_playing) return false;
    if (g_list_find(m_main_windows, this) == nullptr) KivResource::Abort("KivMainWindow::close_window");
    if (!askSaveChanges()) return false;

    m_main_windows = g_list_remove(m_main_windows, this);
    // The last window's size and the toolbox offset are stored while both are still there.
    if (m_main_windows == nullptr) KivResource::gatherWindowConfig();
    // Nothing process-wide may keep pointing at this window or its score.
    resetMidiInput();
    if (m_midi_record_action != nullptr) gtk_toggle_action_set_active(m_midi_record_action, FALSE);
    KivResource::releaseMainWindow(this, m_main_windows != nullptr ? (KivMainWindow *) m_main_windows->data : nullptr);
    if (m_main_windows == nullptr) KivResource::cleanup();
    clearScorePointers();
    const bool last = m_main_windows == nullptr;
    delete this;
    if (last) leaveMainLoop();
    return true;
}

bool KivMainWindow::quitApp()
{
    if (KivResource::m_playing) return false;
    for (GList *l = m_main_windows; l != nullptr; l = l->next) {
        if (!((KivMainWindow *) l->data)->askSaveChanges()) return false;
    }
    if (m_main_windows != nullptr) KivResource::cleanup();
    leaveMainLoop();
    return true;
}

void KivMainWindow::close_window(GtkAction *action, gpointer data)
{
    (void) action;
    if (data != nullptr) ((KivMainWindow *) data)->closeWindow();
}

void KivMainWindow::quit_app(GtkAction *action, gpointer data)
{
    (void) action;
    (void) data;
    quitApp();
}

// The window manager's close button: this window is closed as Close does, then the program
// ends as Exit does, asking about each remaining window once. A cancelled close keeps
// everything. The window object may be gone after closeWindow, so it is not touched again.
gboolean KivMainWindow::window_delete_event(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    (void) widget;
    (void) event;
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || !window->closeWindow()) return TRUE;
    if (m_main_windows != nullptr) quitApp();
    return TRUE;
}

void KivMainWindow::new_window(GtkAction *action, gpointer data)
{
    (void) action;
    (void) data;
    KivMainWindow *window = new KivMainWindow();
    window->createWindow(nullptr, m_documentation_path);
}
