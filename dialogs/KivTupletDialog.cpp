// The tuplet-value dialog.
#include "dialogs/KivTupletDialog.h"

#include "resources/KivDialogRunner.h"

// Builds the dialog and runs it modally within the constructor, so the answer is ready for
// getValues as soon as the object exists.
KivTupletDialog::KivTupletDialog(GtkWindow* parent)
{
    // Without a display nothing is asked, and getValues reports the members' initial values.
    if (!KivDialogRunner::haveDisplay()) return;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Tuplet"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    // Must be connected before runModal, since OnClose is what collects the input.
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    GtkWidget* vbox = gtk_vbox_new(FALSE, 8);
    GtkWidget* hbox = gtk_hbox_new(FALSE, 8);
    // Limits the value to whole numbers from 2 to 13; it starts at 3, a triplet.
    m_spin = gtk_spin_button_new_with_range(2, 13, 1);
    gtk_widget_set_name(m_spin, "tuplet-value");
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(m_spin), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_spin), 3);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new(g_dgettext("kivo", "Tuplet value:")), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), m_spin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
    m_method2_check = gtk_check_button_new_with_label(g_dgettext("kivo", "method 2"));
    gtk_widget_set_name(m_method2_check, "method2");
    gtk_box_pack_start(GTK_BOX(vbox), m_method2_check, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox),
                       gtk_label_new(g_dgettext("kivo", "Instead of using this dialog\nyou can simply press <Ctrl> + num")),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), vbox, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

void KivTupletDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivTupletDialog* self = static_cast<KivTupletDialog*>(data);
    // Cancel and closing the window both count as not accepted. The two values are stored all the
    // same, so callers have to check the accepted flag first.
    self->m_accepted = response == GTK_RESPONSE_OK;
    self->m_tuplet_value = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(self->m_spin));
    self->m_method2 = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_method2_check)) ? 1 : 0;
    // The widgets were read above because destroying the dialog also destroys them; clearing the
    // pointers keeps them from dangling.
    self->m_spin = self->m_method2_check = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void KivTupletDialog::getValues(bool* accepted, int* tuplet_value, int* method2) const
{
    // A caller can pass null for a result it does not need.
    if (accepted) *accepted = m_accepted;
    if (tuplet_value) *tuplet_value = m_tuplet_value;
    if (method2) *method2 = m_method2;
}
