// The key-signature dialog.
#include "dialogs/KivKeysigDialog.h"

#include "resources/KivDialogRunner.h"

// Builds the dialog and runs it, all within the constructor, so the object is ready for getValues
// as soon as it exists.
KivKeysigDialog::KivKeysigDialog(GtkWindow* parent, int key)
    : m_key(key)
{
    // Without a display the fields keep their start values: not accepted, the key as passed in,
    // adjust notes on.
    if (!KivDialogRunner::haveDisplay()) return;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "New keysignature"), parent,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_STOCK_OK, GTK_RESPONSE_OK,
        GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    // Connected before runModal, so that the response finds OnClose in place.
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content), m_group.build(key < -6 || key > 6 ? 0 : key), FALSE, FALSE, 0);
    m_adjust_check = gtk_check_button_new_with_label(g_dgettext("kivo", "adjust notes"));
    gtk_widget_set_name(m_adjust_check, "adjust-notes");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_adjust_check), TRUE);
    GtkWidget* frame = gtk_frame_new(g_dgettext("kivo", "adjust"));
    gtk_container_add(GTK_CONTAINER(frame), m_adjust_check);
    gtk_box_pack_start(GTK_BOX(content), frame, FALSE, FALSE, 0);
    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

void KivKeysigDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivKeysigDialog* self = static_cast<KivKeysigDialog*>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    // Key and check box are read on every response, Cancel too, so the values count only together
    // with m_accepted. They have to be read before the dialog is destroyed, as its widgets go with
    // it.
    self->m_key = self->m_group.getKey();
    self->m_adjust_notes = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_adjust_check));
    self->m_adjust_check = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void KivKeysigDialog::getValues(bool* accepted, int* key, bool* adjust_notes) const
{
    if (accepted) *accepted = m_accepted;
    if (key) *key = m_key;
    if (adjust_notes) *adjust_notes = m_adjust_notes;
}
