// The chord-name dialog: its entries and spin buttons, the immediate arming of the score
// window's placing in main-window mode, and its closing.

#include "dialogs/KivChordNameDialog.h"

#include <cstring>

#include <libintl.h>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"

bool chord_name_dialog_open = false;
double remembered_chord_name_size = 0.4;
double remembered_chord_name_position = 0.4;

KivChordNameDialog *KivChordNameDialog::s_open_dialog = nullptr;

namespace {

constexpr int ENTRY_LENGTH = 10;   // characters a typed part may have

// An entry showing text; a longer text from a file is never cut.
GtkWidget *newEntry(const char *text, const char *name)
{
    GtkWidget *entry = gtk_entry_new();
    gtk_widget_set_name(entry, name);
    // The limit counts characters, as gtk_entry_set_max_length does, not bytes, and is set before
    // the text because the entry cuts whatever exceeds it. A loaded text of 14 characters gets a
    // limit of 14, a text of 2 or a null one gets 10.
    int length = text != nullptr ? (int) g_utf8_strlen(text, -1) : 0;
    gtk_entry_set_max_length(GTK_ENTRY(entry), length > ENTRY_LENGTH ? length : ENTRY_LENGTH);
    if (text != nullptr) gtk_entry_set_text(GTK_ENTRY(entry), text);
    return entry;
}

GtkWidget *newSpin(double value, double lower, double upper, double step, int digits, const char *name)
{
    // The page size stays 0: a spin button reaches at most upper minus page size, so a larger one
    // would put the upper limit out of reach.
    GtkObject *adjustment = gtk_adjustment_new(value, lower, upper, step, step, 0.0);
    GtkWidget *spin = gtk_spin_button_new(GTK_ADJUSTMENT(adjustment), step, (guint) digits);
    gtk_widget_set_name(spin, name);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    return spin;
}

GtkWidget *framed(const char *title, GtkWidget *child)
{
    GtkWidget *frame = gtk_frame_new(gettext(title));
    gtk_container_add(GTK_CONTAINER(frame), child);
    return frame;
}

// A copy of the entry's text, null when it is empty.
char *entryCopy(GtkWidget *entry)
{
    const char *text = gtk_entry_get_text(GTK_ENTRY(entry));
    return text != nullptr && text[0] != '\0' ? g_strdup(text) : nullptr;
}

} // namespace

// Works in two modes. With a null mainWindow it blocks until the dialog is answered, and the
// caller then fetches the result with getValues. With a window it returns after the first response
// and the object deletes itself after closing, so it must have been created with new.
KivChordNameDialog::KivChordNameDialog(KivMainWindow *mainWindow, GtkWindow *parent, const char *root,
                                       const char *modifier, const char *extension, double size, double position,
                                       bool positionEditable)
    : m_main_window(mainWindow)
{
    // Stored before the display check, so that getValues returns the passed size and position even
    // when no dialog can be shown.
    if (size > 0.0) remembered_chord_name_size = size;
    if (position > 0.0) remembered_chord_name_position = position;
    if (!KivDialogRunner::haveDisplay()) return;
    if (m_main_window != nullptr) {
        m_dialog = gtk_dialog_new_with_buttons(gettext("Chordname"), nullptr, (GtkDialogFlags) 0, "gtk-ok",
                                               GTK_RESPONSE_OK, "gtk-cancel", GTK_RESPONSE_CANCEL, nullptr);
        if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(m_dialog), parent);
    } else {
        m_dialog = gtk_dialog_new_with_buttons(gettext("Chordname"), parent,
                                               (GtkDialogFlags) (GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               "gtk-ok", GTK_RESPONSE_OK, "gtk-cancel", GTK_RESPONSE_CANCEL, nullptr);
    }

    m_root_entry = newEntry(root, "root");
    m_modifier_entry = newEntry(modifier, "modifier");
    m_extension_entry = newEntry(extension, "extension");
    GtkWidget *parts = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(parts), m_modifier_entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(parts), m_extension_entry, FALSE, FALSE, 0);
    GtkWidget *nameRow = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(nameRow), m_root_entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(nameRow), parts, FALSE, FALSE, 0);

    m_size_spin = newSpin(remembered_chord_name_size, 0.3, 0.5, 0.1, 1, "size");
    m_position_spin = newSpin(remembered_chord_name_position, 0.01, 2.0, 0.05, 2, "position");
    gtk_widget_set_sensitive(m_position_spin, positionEditable);
    GtkWidget *row = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(row), framed("chordname", nameRow), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), framed("size", m_size_spin), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), framed("position", m_position_spin), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(m_dialog)->vbox), row, TRUE, TRUE, 0);

    chord_name_dialog_open = true;
    // Connected before the dialog runs, since it can be destroyed during its own run loop and
    // m_dialog must not keep pointing to it.
    g_signal_connect(m_dialog, "destroy", G_CALLBACK(OnDestroyed), this);
    gtk_widget_show_all(m_dialog);
    if (m_main_window == nullptr) {
        g_signal_connect(m_dialog, "response", G_CALLBACK(OnResponse), this);
        KivDialogRunner::runModal(GTK_DIALOG(m_dialog));
        return;
    }
    s_open_dialog = this;
    // The change handlers come after the widgets have their starting values, so building the
    // dialog arms nothing; the first key release, spin change or OK does.
    for (GtkWidget *entry : {m_root_entry, m_modifier_entry, m_extension_entry})
        g_signal_connect(entry, "key-release-event", G_CALLBACK(OnKeyRelease), this);
    for (GtkWidget *spin : {m_size_spin, m_position_spin})
        g_signal_connect(spin, "value-changed", G_CALLBACK(OnValueChanged), this);
    // Modal until the first response; later responses come through the signal alone.
    int response = KivDialogRunner::run(GTK_DIALOG(m_dialog), "chordname");
    // Null here means that the dialog was closed or destroyed while it ran, so there is nothing
    // left to connect or close.
    if (m_dialog == nullptr) return;
    // Connected only after the run, otherwise the first response would reach OnClose twice, once
    // by the signal and once by the call below.
    g_signal_connect(m_dialog, "response", G_CALLBACK(OnResponse), this);
    OnClose(response);
}

KivChordNameDialog::~KivChordNameDialog()
{
    if (s_open_dialog == this) s_open_dialog = nullptr;
    // Only a live dialog is destroyed; closing forgot it already.
    if (m_dialog != nullptr) {
        GtkWidget *dialog = m_dialog;
        // Cleared before destroying, because the destroy signal calls OnDestroyed at once and that
        // handler takes a non-null m_dialog for a destruction from outside.
        m_dialog = nullptr;
        gtk_widget_destroy(dialog);
        chord_name_dialog_open = false;
    }
    g_free(m_root);
    g_free(m_modifier);
    g_free(m_extension);
}

// The texts can be fetched once; a second call gives null for all three. A text whose pointer
// argument is null is freed here instead. Size and position are the remembered ones and are filled
// in even when accepted is false.
void KivChordNameDialog::getValues(bool *accepted, char **root, char **modifier, char **extension, double *size,
                                   double *position)
{
    if (accepted != nullptr) *accepted = m_state;
    if (root != nullptr) *root = m_root;
    else g_free(m_root);
    if (modifier != nullptr) *modifier = m_modifier;
    else g_free(m_modifier);
    if (extension != nullptr) *extension = m_extension;
    else g_free(m_extension);
    m_root = m_modifier = m_extension = nullptr;
    if (size != nullptr) *size = remembered_chord_name_size;
    if (position != nullptr) *position = remembered_chord_name_position;
}

// An empty root ends the call before the remembered values change and without calling the window,
// so erasing the root does not by itself cancel an earlier placing.
bool KivChordNameDialog::apply()
{
    if (m_dialog == nullptr || m_main_window == nullptr) return false;
    char *root = entryCopy(m_root_entry);
    if (root == nullptr) return false;
    remembered_chord_name_size = gtk_spin_button_get_value(GTK_SPIN_BUTTON(m_size_spin));
    remembered_chord_name_position = gtk_spin_button_get_value(GTK_SPIN_BUTTON(m_position_spin));
    m_main_window->prepareChordNameInsertion(root, entryCopy(m_modifier_entry), entryCopy(m_extension_entry),
                                             remembered_chord_name_size, remembered_chord_name_position);
    return true;
}

// With a score window, OK with a root arms the placing and leaves the dialog open; any other
// response, or OK without a root, drops the placing and closes. In modal mode every response
// closes, and only OK stores the entries.
void KivChordNameDialog::OnClose(int response)
{
    if (m_dialog == nullptr) return;
    if (m_main_window != nullptr) {
        if (response == GTK_RESPONSE_OK && apply()) return;
        // Must come before close(), which sets m_main_window to null.
        m_main_window->clearPlacing();
        close();
        return;
    }
    m_state = false;
    if (response == GTK_RESPONSE_OK) {
        m_state = true;
        char *root = g_strdup(gtk_entry_get_text(GTK_ENTRY(m_root_entry)));
        // The root is changed in place, so the test for an empty one follows it: a text with
        // nothing left counts as no root and the dialog as not accepted, though the other fields
        // are still read.
        KivResource::removeNonAsciiChars(root);
        if (root[0] == '\0') {
            g_free(root);
            root = nullptr;
            m_state = false;
        }
        m_root = root;
        m_modifier = entryCopy(m_modifier_entry);
        m_extension = entryCopy(m_extension_entry);
        remembered_chord_name_size = gtk_spin_button_get_value(GTK_SPIN_BUTTON(m_size_spin));
        remembered_chord_name_position = gtk_spin_button_get_value(GTK_SPIN_BUTTON(m_position_spin));
    }
    // No deletion here, unlike close(): in modal mode the object stays with its creator, who still
    // has to call getValues.
    GtkWidget *dialog = m_dialog;
    m_dialog = nullptr;
    gtk_widget_destroy(dialog);
    chord_name_dialog_open = false;
}

void KivChordNameDialog::close()
{
    if (m_dialog == nullptr) return;
    GtkWidget *dialog = m_dialog;
    m_dialog = nullptr;
    m_main_window = nullptr;
    if (s_open_dialog == this) s_open_dialog = nullptr;
    gtk_widget_destroy(dialog);
    chord_name_dialog_open = false;
    // The constructor or a handler of the dialog may still be on the stack.
    g_idle_add(deleteLater, this);
}

// By now m_dialog is null, so the destructor leaves the widgets alone. Returning FALSE removes the
// idle source, so it cannot run again on the deleted object.
gboolean KivChordNameDialog::deleteLater(gpointer data)
{
    delete (KivChordNameDialog *) data;
    return FALSE;
}

void KivChordNameDialog::closeFor(KivMainWindow *mainWindow)
{
    if (s_open_dialog != nullptr && s_open_dialog->m_main_window == mainWindow) s_open_dialog->close();
}

void KivChordNameDialog::OnDestroyed(GtkWidget *widget, gpointer data)
{
    (void) widget;
    KivChordNameDialog *d = (KivChordNameDialog *) data;
    if (d->m_dialog == nullptr) return;   // destroyed by the dialog itself
    // Destroyed from outside (with its parent): as a cancel.
    d->m_dialog = nullptr;
    chord_name_dialog_open = false;
    // Modal: m_state is still false, which getValues reports as not accepted, and the object is
    // its creator's to delete.
    if (d->m_main_window == nullptr) return;
    d->m_main_window->clearPlacing();
    d->m_main_window = nullptr;
    if (s_open_dialog == d) s_open_dialog = nullptr;
    g_idle_add(deleteLater, d);
}

void KivChordNameDialog::OnResponse(GtkDialog *dialog, gint response, gpointer data)
{
    (void) dialog;
    ((KivChordNameDialog *) data)->OnClose(response);
}

// On release the entry has already taken in the key press, so apply() reads the new text. FALSE
// lets the event go on to the entry's own handling.
gboolean KivChordNameDialog::OnKeyRelease(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    (void) widget;
    (void) event;
    ((KivChordNameDialog *) data)->apply();
    return FALSE;
}

void KivChordNameDialog::OnValueChanged(GtkSpinButton *spin, gpointer data)
{
    (void) spin;
    ((KivChordNameDialog *) data)->apply();
}
