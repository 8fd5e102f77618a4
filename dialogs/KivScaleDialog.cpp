/*
 * Runs a modal slider for an integer scale that is shown as a fraction. The constructor divides
 * the integer by 50 for the slider, and OnClose multiplies the slider value by 50 to get the
 * integer back. getValues then reads the members, so it is meant to be called after the
 * constructor returns.
 */
#include "dialogs/KivScaleDialog.h"

#include "resources/KivDialogRunner.h"

KivScaleDialog::KivScaleDialog(GtkWindow* parent, int scale)
    : m_scale(scale)
{
    if (!KivDialogRunner::haveDisplay()) return;   // nothing to show: not accepted
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Scale"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    GtkWidget* frame = gtk_frame_new(g_dgettext("kivo", "Scale"));
    // A fractional factor in steps of 0.02: two decimal places, read as a double.
    m_scale_widget = gtk_hscale_new_with_range(SMALLEST_SCALE / 50.0, LARGEST_SCALE / 50.0, 0.02);
    gtk_widget_set_name(m_scale_widget, "scale");
    gtk_scale_set_digits(GTK_SCALE(m_scale_widget), 2);
    // 60 is shown as 1.20. The range clamps what lies outside it, so 80 would start at 1.40 and
    // come back as 70.
    gtk_range_set_value(GTK_RANGE(m_scale_widget), scale / 50.0);
    gtk_container_add(GTK_CONTAINER(frame), m_scale_widget);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), frame, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

void KivScaleDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivScaleDialog* self = static_cast<KivScaleDialog*>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    // Adding one half before the cast rounds to the nearest integer, so a product of 56.999 gives
    // 57 and not 56. The slider is read on Cancel too, so callers must check accepted before using
    // the scale.
    self->m_scale = (int)(gtk_range_get_value(GTK_RANGE(self->m_scale_widget)) * 50.0 + 0.5);
    self->m_scale_widget = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void KivScaleDialog::getValues(bool* accepted, int* scale) const
{
    if (accepted) *accepted = m_accepted;
    if (scale) *scale = m_scale;
}
