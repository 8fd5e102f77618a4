// The print-command dialog.
#include "dialogs/KivPrintConfigDialog.h"

#include "resources/KivDialogRunner.h"

// Shows the command in an entry and leaves the result to OnClose. Without a display m_accepted
// stays false and m_command null, so getValues reports a refusal and no text.
KivPrintConfigDialog::KivPrintConfigDialog(GtkWindow* parent, const char* command)
{
    if (!KivDialogRunner::haveDisplay()) return;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Print command"), parent,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_STOCK_OK, GTK_RESPONSE_OK,
        GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    m_entry = gtk_entry_new();
    gtk_widget_set_name(m_entry, "print-command");
    // Set before the text, so the limit also cuts an initial command longer than 50 characters.
    gtk_entry_set_max_length(GTK_ENTRY(m_entry), 50);
    gtk_entry_set_text(GTK_ENTRY(m_entry), command ? command : "");
    GtkWidget* frame = gtk_frame_new(g_dgettext("kivo", "print command"));
    gtk_container_add(GTK_CONTAINER(frame), m_entry);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), frame, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

// Frees the copy only if getValues has not handed it out; g_free accepts null.
KivPrintConfigDialog::~KivPrintConfigDialog() { g_free(m_command); }

void KivPrintConfigDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivPrintConfigDialog* self = static_cast<KivPrintConfigDialog*>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    g_free(self->m_command);
    // The entry owns the returned text, so it is copied before the dialog is destroyed. This
    // happens on Cancel as well; only m_accepted tells the two apart.
    self->m_command = g_strdup(gtk_entry_get_text(GTK_ENTRY(self->m_entry)));
    self->m_entry = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void KivPrintConfigDialog::getValues(bool* accepted, char** command)
{
    if (accepted) *accepted = m_accepted;
    if (command) {
        *command = m_command;
        // Ownership has moved to the caller: a second call yields null, and the destructor does
        // not free the string again.
        m_command = nullptr;
    }
}
