/*
 * Runs a modal save dialog for the LilyPond export and writes its result straight into the
 * caller's objects. The constructor builds the widgets, sets the proposed folder and name and runs
 * the dialog; OnClose then checks the answer, stores it and destroys the dialog. The two staff
 * buttons open a nested selection dialog on one of the caller's byte arrays while this one is
 * still up. Those arrays change even when the export is cancelled, but the file name changes only
 * on acceptance.
 */
#include "dialogs/KivLilyPondExportDialog.h"

#include <cstring>

#include "dialogs/KivStaffSelectDialog.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"

namespace {

// These equal GTK_RESPONSE_ACCEPT and GTK_RESPONSE_REJECT, not GTK_RESPONSE_OK (-5): whatever
// answers this dialog has to send -3 to be accepted.
const int RESPONSE_OK = -3;
const int RESPONSE_CANCEL = -2;

void addFilter(GtkWidget *chooser, const char *name, const char *pattern)
{
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name);
    gtk_file_filter_add_pattern(filter, pattern);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
}

}   // namespace

// Works on the text alone and does not ask whether the folder exists. With /home/u as working
// directory, "song.ly" becomes "/home/u/song.ly" and splits into "/home/u" and "song.ly". An empty
// proposal leaves both outputs untouched.
bool KivLilyPondExportDialog::chooserStart(const std::string &proposal, std::string *folder, std::string *name)
{
    if (proposal.empty()) return false;
    gchar *absolute = nullptr;
    if (g_path_is_absolute(proposal.c_str())) {
        absolute = g_strdup(proposal.c_str());
    } else {
        gchar *cwd = g_get_current_dir();
        absolute = g_build_filename(cwd, proposal.c_str(), nullptr);
        g_free(cwd);
    }
    gchar *dir = g_path_get_dirname(absolute);
    const char *slash = strrchr(absolute, '/');
    *folder = dir;
    *name = slash != nullptr ? slash + 1 : absolute;
    g_free(dir);
    g_free(absolute);
    return true;
}

// The pointers are kept and written through while the dialog runs, so their targets must stay
// alive throughout this constructor.
KivLilyPondExportDialog::KivLilyPondExportDialog(GtkWindow *parent, KivMainWindow *mainWindow,
                                                 std::string *fileName, unsigned char *selected,
                                                 unsigned char *keepBeams)
    : m_main_window(mainWindow), m_file_name(fileName), m_selected(selected), m_keep_beams(keepBeams)
{
    if (!KivDialogRunner::haveDisplay()) return;   // nothing to show: not accepted
    m_dialog = gtk_dialog_new_with_buttons(g_dgettext("kivo", "LilyPond export"), parent,
                                           GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                           "gtk-ok", RESPONSE_OK, "gtk-cancel", RESPONSE_CANCEL, nullptr);
    g_signal_connect(m_dialog, "response", G_CALLBACK(OnClose), this);

    m_chooser = gtk_file_chooser_widget_new(GTK_FILE_CHOOSER_ACTION_SAVE);
    gtk_widget_set_name(m_chooser, "chooser");
    addFilter(m_chooser, "*.ly (LilyPond-Files)", "*.ly");
    addFilter(m_chooser, "* (All Files)", "*");

    GtkWidget *frame = gtk_frame_new(g_dgettext("kivo", "export params"));
    GtkWidget *row = gtk_hbox_new(FALSE, 2);
    m_line_breaks_button = gtk_check_button_new_with_label(g_dgettext("kivo", "create line breaks"));
    gtk_widget_set_name(m_line_breaks_button, "line-breaks");
    gtk_box_pack_start(GTK_BOX(row), m_line_breaks_button, TRUE, TRUE, 0);
    // With a single staff there is nothing to choose, so the button is left out and the selected
    // byte stays as the caller set it.
    if (mainWindow != nullptr && mainWindow->m_staff_count > 1) {
        GtkWidget *staves = gtk_button_new_with_label(g_dgettext("kivo", "select staves"));
        gtk_widget_set_name(staves, "select-staves");
        g_signal_connect(staves, "pressed", G_CALLBACK(OnSelectStaves), this);
        gtk_box_pack_start(GTK_BOX(row), staves, TRUE, TRUE, 0);
    }
    GtkWidget *beams = gtk_button_new_with_label(g_dgettext("kivo", "keep beams"));
    gtk_widget_set_name(beams, "keep-beams");
    g_signal_connect(beams, "pressed", G_CALLBACK(OnSelectKeepBeams), this);
    gtk_box_pack_start(GTK_BOX(row), beams, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(frame), row);

    GtkWidget *box = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(box), m_chooser, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(m_dialog)->vbox), box, TRUE, TRUE, 0);
    gtk_window_set_default_size(GTK_WINDOW(m_dialog), 500, 450);
    gtk_widget_show_all(m_dialog);

    std::string folder, name;
    if (fileName != nullptr && chooserStart(*fileName, &folder, &name)) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(m_chooser), folder.c_str());
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(m_chooser), name.c_str());
    }
    KivDialogRunner::runModal(GTK_DIALOG(m_dialog));
}

void KivLilyPondExportDialog::getValues(bool *accepted, bool *lineBreaks) const
{
    if (accepted != nullptr) *accepted = m_accepted;
    if (lineBreaks != nullptr) *lineBreaks = m_line_breaks;
}

void KivLilyPondExportDialog::OnClose(GtkDialog *dialog, gint response, gpointer data)
{
    KivLilyPondExportDialog *self = (KivLilyPondExportDialog *) data;
    // Read on every response, before the destroy at the end takes the button away.
    self->m_line_breaks = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_line_breaks_button)) != FALSE;
    self->m_accepted = false;
    if (response == RESPONSE_OK) {
        // Null when nothing is chosen; then base is null too, the loop below does not run and the
        // answer counts as refused.
        gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self->m_chooser));
        const char *base = name != nullptr ? strrchr(name, '/') : nullptr;
        base = base != nullptr ? base + 1 : name;
        bool visible = false;
        // At least one byte above 32 is needed in the last path part, so a name of blanks alone is
        // refused. The cast keeps UTF-8 bytes above 127 from turning negative where char is
        // signed.
        for (const char *p = base; p != nullptr && *p != '\0'; p++)
            if ((unsigned char) *p > 32) visible = true;
        bool anyStaff = false;
        const int count = self->m_main_window != nullptr ? self->m_main_window->m_staff_count : 0;
        for (int i = 0; i < count; i++)
            if (self->m_selected[i]) anyStaff = true;
        // An unusable answer closes the dialog like Cancel, without a message. With no main window
        // the staff count is 0, so the export is refused.
        if (visible && anyStaff) {
            *self->m_file_name = name;
            self->m_accepted = true;
        }
        g_free(name);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void KivLilyPondExportDialog::selectStaves(unsigned char *set, const char *title)
{
    const int count = m_main_window != nullptr ? m_main_window->m_staff_count : 0;
    // Emptied before the selection runs, so the choice starts from no staves and earlier picks do
    // not survive even a cancelled selection.
    for (int i = 0; i < count; i++) set[i] = 0;
    KivStaffSelectDialog select(GTK_WINDOW(m_dialog), title, m_main_window, set);
    bool accepted = false;
    select.getValues(&accepted);
}

void KivLilyPondExportDialog::OnSelectStaves(GtkWidget *button, gpointer data)
{
    (void) button;
    KivLilyPondExportDialog *self = (KivLilyPondExportDialog *) data;
    self->selectStaves(self->m_selected, g_dgettext("kivo", "Staff selection"));
}

void KivLilyPondExportDialog::OnSelectKeepBeams(GtkWidget *button, gpointer data)
{
    (void) button;
    KivLilyPondExportDialog *self = (KivLilyPondExportDialog *) data;
    self->selectStaves(self->m_keep_beams, g_dgettext("kivo", "keep beams selection"));
}
