// The muting dialog.
#include "dialogs/KivMuteDialog.h"

#include <cstdio>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"

// The flag array needs at least staff_count entries and must outlive the dialog, since OnClose
// writes to it. Without a display the constructor returns early and the flags stay as they were.
KivMuteDialog::KivMuteDialog(GtkWindow* parent, bool* flags, const StaffContext* contexts, int staff_count)
    : m_flags(flags), m_staff_count(staff_count < 0 ? 0 : staff_count)
{
    if (!KivDialogRunner::haveDisplay()) return;
    // At least one slot is requested because GLib returns null for a zero-sized allocation, which
    // the next line would take for a failure.
    m_checks = g_try_new0(GtkWidget*, m_staff_count > 0 ? m_staff_count : 1);
    if (m_checks == nullptr) KivResource::Abort("KivMuteDialog: allocation error1");
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Muting"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
    for (int i = 0; i < m_staff_count; i++) {
        const StaffContext& context = contexts[i];
        const char* name = context.m_staff_name ? context.m_staff_name->getText() : nullptr;
        char label[64];
        // The fallback label is filled in only for a staff without a name text, and it counts from
        // zero: the first staff becomes "Staff 0".
        if (name == nullptr) snprintf(label, sizeof(label), g_dgettext("kivo", "Staff %d"), i);
        GtkWidget* check = gtk_check_button_new_with_label(name ? name : label);
        char widget_name[16];
        snprintf(widget_name, sizeof(widget_name), "mute%d", i);
        gtk_widget_set_name(check, widget_name);
        // A staff starts checked only if all its voices are muted; with just some of them muted it
        // starts unchecked.
        bool all = true;
        for (int v = 0; v < VOICES_PER_STAFF; v++) all = all && context.m_muted[v];
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), all);
        m_checks[i] = check;
        gtk_box_pack_start(GTK_BOX(vbox), check, FALSE, FALSE, 0);
    }
    GtkWidget* buttons = gtk_hbox_new(TRUE, 0);
    GtkWidget* all = gtk_button_new_with_label(g_dgettext("kivo", "all"));
    gtk_widget_set_name(all, "all");
    GtkWidget* none = gtk_button_new_with_label(g_dgettext("kivo", "none"));
    gtk_widget_set_name(none, "none");
    // "pressed" fires as the mouse button goes down, without waiting for the release.
    g_signal_connect(all, "pressed", G_CALLBACK(OnAll), this);
    g_signal_connect(none, "pressed", G_CALLBACK(OnNone), this);
    gtk_box_pack_start(GTK_BOX(buttons), all, TRUE, TRUE, 5);
    gtk_box_pack_start(GTK_BOX(buttons), none, TRUE, TRUE, 5);
    gtk_box_pack_end(GTK_BOX(vbox), buttons, TRUE, TRUE, 5);
    GtkWidget* frame = gtk_frame_new(g_dgettext("kivo", "muting"));
    gtk_container_add(GTK_CONTAINER(frame), vbox);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), frame, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

// Needs the m_checks array, so it may run only between the filling of that array and OnClose.
void KivMuteDialog::setAll(bool active)
{
    for (int i = 0; i < m_staff_count; i++)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_checks[i]), active);
}

void KivMuteDialog::OnAll(GtkWidget*, gpointer data) { static_cast<KivMuteDialog*>(data)->setAll(true); }

void KivMuteDialog::OnNone(GtkWidget*, gpointer data) { static_cast<KivMuteDialog*>(data)->setAll(false); }

void KivMuteDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivMuteDialog* self = static_cast<KivMuteDialog*>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    // The states are copied for every response and must be read before the dialog and its check
    // buttons are destroyed.
    for (int i = 0; i < self->m_staff_count; i++)
        self->m_flags[i] = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_checks[i]));
    // Only the array of pointers is freed here; the check buttons belong to their box and go with
    // the dialog.
    g_free(self->m_checks);
    self->m_checks = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Tells whether the caller should use the flags. It stays false when no dialog could be shown.
void KivMuteDialog::getValues(bool* accepted) const
{
    if (accepted) *accepted = m_accepted;
}
