// The volume dialog of volume signs and crescendo lines.
#include "dialogs/KivVolumeDialog.h"

#include "resources/KivDialogRunner.h"

// The caller's volume is stored before anything is shown, so without a display getValues reports
// it unchanged, with m_accepted still false.
KivVolumeDialog::KivVolumeDialog(GtkWindow* parent, int volume, bool relative)
    : m_volume(volume)
{
    if (!KivDialogRunner::haveDisplay()) return;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Set Volume"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    GtkWidget* hbox = gtk_hbox_new(FALSE, 8);
    // The range is set before the value because GTK clamps a value to the range: a volume of -20
    // stays -20 in relative mode but shows as 0 otherwise.
    m_spin = gtk_spin_button_new_with_range(relative ? -127 : 0, 127, 1);
    gtk_widget_set_name(m_spin, "volume");
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(m_spin), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_spin), volume);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(g_dgettext("kivo", "volume:")), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), m_spin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), hbox, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

void KivVolumeDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivVolumeDialog* self = static_cast<KivVolumeDialog*>(data);
    // Any response other than OK, such as closing the window, counts as not accepted. The number
    // is still stored, so callers must check the accepted flag before using it.
    self->m_accepted = response == GTK_RESPONSE_OK;
    // The number has to be read before the destroy below, which takes the spin button with it.
    self->m_volume = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(self->m_spin));
    self->m_spin = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void KivVolumeDialog::getValues(bool* accepted, int* volume) const
{
    if (accepted) *accepted = m_accepted;
    if (volume) *volume = m_volume;
}
