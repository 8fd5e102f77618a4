/*
 * Runs a modal slider for a spacing factor and keeps the result as a double, with no conversion on
 * the way in or out. The constructor sets up the slider and starts the dialog, OnClose stores the
 * answer, and getValues hands it out afterwards. Without a display the factor passed in is
 * returned unchanged and not accepted.
 */
#include "dialogs/KivSpacementDialog.h"

#include "resources/KivDialogRunner.h"

KivSpacementDialog::KivSpacementDialog(GtkWindow* parent, double spacement)
    : m_spacement(spacement)
{
    if (!KivDialogRunner::haveDisplay()) return;   // nothing to show: not accepted
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Horizontal Spacement"), parent,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    GtkWidget* frame = gtk_frame_new(g_dgettext("kivo", "Spacement"));
    // A fractional factor: one decimal place, read as a double.
    m_scale = gtk_hscale_new_with_range(0.4, 2.0, 0.1);
    gtk_widget_set_name(m_scale, "spacement");
    gtk_scale_set_digits(GTK_SCALE(m_scale), 1);
    // The range clamps the start value, so 3.0 is shown, and later returned, as 2.0.
    gtk_range_set_value(GTK_RANGE(m_scale), spacement);
    gtk_container_add(GTK_CONTAINER(frame), m_scale);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), frame, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

void KivSpacementDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivSpacementDialog* self = static_cast<KivSpacementDialog*>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    // Read before the widget is destroyed, and on Cancel as well, so the factor may differ from
    // the original even when accepted is false.
    self->m_spacement = gtk_range_get_value(GTK_RANGE(self->m_scale));
    self->m_scale = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void KivSpacementDialog::getValues(bool* accepted, double* spacement) const
{
    if (accepted) *accepted = m_accepted;
    if (spacement) *spacement = m_spacement;
}
