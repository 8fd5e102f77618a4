// The clef dialog.
#include "dialogs/KivClefConfigDialog.h"

#include "resources/KivDialogRunner.h"

// Returns once the dialog is answered. The members start with the passed clef and shift, so
// without a display getValues hands those back with accepted false.
KivClefConfigDialog::KivClefConfigDialog(GtkWindow* parent, int clef, int octave_shift)
    : m_octave_shift(octave_shift), m_clef(clef), m_clef_shown(clef)
{
    if (!KivDialogRunner::haveDisplay()) return;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Clef configuration"), parent,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_STOCK_OK, GTK_RESPONSE_OK,
        GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))),
                       m_group.build(clef, octave_shift, CLEF_AREA_HEIGHT), FALSE, FALSE, 0);
    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

// Every response is read, cancel too, and only m_accepted tells them apart. The read must precede
// the destroy, because it queries the spin and check buttons.
void KivClefConfigDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivClefConfigDialog* self = static_cast<KivClefConfigDialog*>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    self->m_group.read(&self->m_clef_shown, &self->m_octave_shift, &self->m_adjust_notes);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// After a cancel the edited values are still returned, so callers must look at accepted first. A
// null pointer skips that value.
void KivClefConfigDialog::getValues(bool* accepted, int* clef, int* octave_shift, bool* adjust_notes)
{
    m_clef = m_clef_shown;
    if (accepted) *accepted = m_accepted;
    if (clef) *clef = m_clef;
    if (octave_shift) *octave_shift = m_octave_shift;
    if (adjust_notes) *adjust_notes = m_adjust_notes;
}
