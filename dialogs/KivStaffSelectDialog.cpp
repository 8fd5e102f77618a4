/*
 * Lets the user pick one or more staves from a list and reports the choice as one byte per staff,
 * 1 or 0, in an array that belongs to the caller. The constructor fills the list and runs the
 * dialog, and getValues then tells whether the choice was accepted. The All and None buttons
 * update the array right away; OnClose rebuilds it from the selected rows when OK is pressed with
 * at least one row. The link between list and array is the row index, which is also the staff
 * index.
 */
#include "dialogs/KivStaffSelectDialog.h"

#include <cstdio>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"

// The selection pointer is kept, not copied, so the array must outlive the dialog and have room
// for the listed staves. It may be null; then only acceptance is reported.
KivStaffSelectDialog::KivStaffSelectDialog(GtkWindow* parent, const char* title, KivMainWindow* main_window,
                                           unsigned char* selection)
    : m_main_window(main_window), m_selection(selection)
{
    if (!KivDialogRunner::haveDisplay()) return;   // nothing to show: not accepted
    if (main_window) {
        m_staff_count = main_window->m_staff_count;
        // The count bounds both the reads from m_staff_contexts and the writes to the array, so it
        // is held within 0..MAX_STAFFS before anything uses it.
        if (m_staff_count < 0) m_staff_count = 0;
        if (m_staff_count > MAX_STAFFS) m_staff_count = MAX_STAFFS;
    }
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        title ? title : "", parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
    // Rows are appended in staff order and must stay so, because add_staff uses a row's index to
    // address the array.
    for (int i = 0; i < m_staff_count; i++) {
        const KivPangoCairoText* name = main_window->m_staff_contexts[i].m_staff_name;
        const char* text = (name && name->getText() && name->getText()[0]) ? name->getText()
                                                                          : g_dgettext("kivo", "staff");
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, 0, text, 1, i, -1);
    }
    m_tree_view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_widget_set_name(m_tree_view, "staff-list");
    m_selection_object = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_tree_view));
    gtk_tree_selection_set_mode(m_selection_object, GTK_SELECTION_MULTIPLE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(m_tree_view), -1, g_dgettext("kivo", "item"),
                                                gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(m_tree_view), -1, g_dgettext("kivo", "no"),
                                                gtk_cell_renderer_text_new(), "text", 1, nullptr);
    // The list opens with nothing selected, whatever the array holds on entry.
    gtk_tree_selection_unselect_all(m_selection_object);
    GtkObject* adjustment = gtk_adjustment_new(0.0, 0.0, 4.0, 1.0, 10.0, 10.0);
    gtk_tree_view_set_vadjustment(GTK_TREE_VIEW(m_tree_view), GTK_ADJUSTMENT(adjustment));
    GtkWidget* scrollbar = gtk_vscrollbar_new(GTK_ADJUSTMENT(adjustment));
    gtk_widget_set_size_request(m_tree_view, 150, 200);

    GtkWidget* all = gtk_button_new_with_label(g_dgettext("kivo", "All"));
    gtk_widget_set_name(all, "all");
    GtkWidget* none = gtk_button_new_with_label(g_dgettext("kivo", "None"));
    gtk_widget_set_name(none, "none");
    // "pressed" fires when the mouse button goes down, so the list reacts without waiting for the
    // release.
    g_signal_connect(all, "pressed", G_CALLBACK(OnAll), this);
    g_signal_connect(none, "pressed", G_CALLBACK(OnNone), this);

    GtkWidget* button_box = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(button_box), all, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(button_box), none, TRUE, TRUE, 0);
    GtkWidget* view_box = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(view_box), m_tree_view, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(view_box), scrollbar, FALSE, TRUE, 0);
    GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(vbox), view_box, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), button_box, FALSE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), vbox, TRUE, TRUE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

// Writes only the first m_staff_count entries; the rest of the caller's array is left untouched.
void KivStaffSelectDialog::setAll(unsigned char value)
{
    if (m_selection == nullptr) return;
    for (int i = 0; i < m_staff_count; i++) m_selection[i] = value;
}

void KivStaffSelectDialog::OnAll(GtkWidget*, gpointer data)
{
    KivStaffSelectDialog* self = static_cast<KivStaffSelectDialog*>(data);
    gtk_tree_selection_select_all(self->m_selection_object);
    self->setAll(1);
}

void KivStaffSelectDialog::OnNone(GtkWidget*, gpointer data)
{
    KivStaffSelectDialog* self = static_cast<KivStaffSelectDialog*>(data);
    gtk_tree_selection_unselect_all(self->m_selection_object);
    self->setAll(0);
}

// Called by OnClose for each selected row. The list is flat, so the path is the row number as
// text: "3" marks entry 3.
void KivStaffSelectDialog::add_staff(GtkTreeModel*, GtkTreePath* path, GtkTreeIter*, gpointer data)
{
    KivStaffSelectDialog* self = static_cast<KivStaffSelectDialog*>(data);
    gchar* text = gtk_tree_path_to_string(path);
    int index = -1;
    const bool read = text != nullptr && sscanf(text, "%d", &index) == 1;
    g_free(text);
    if (!read) KivResource::Abort("KivStaffSelectDialog::add_staff: error reading tree path(1)");
    // Checked before the write below, because an index outside the listed staves could fall
    // outside the caller's array.
    if (index < 0 || index >= self->m_staff_count) KivResource::Abort("KivStaffSelectDialog::add_staff(2)");
    if (self->m_selection) self->m_selection[index] = 1;
}

void KivStaffSelectDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivStaffSelectDialog* self = static_cast<KivStaffSelectDialog*>(data);
    self->m_accepted = false;
    // OK with no row selected is treated like Cancel, so an accepted result has at least one staff
    // marked.
    if (response == GTK_RESPONSE_OK && gtk_tree_selection_count_selected_rows(self->m_selection_object) > 0) {
        self->m_accepted = true;
        // The loop visits selected rows only, so old marks must be cleared first. With four staves
        // and rows 1 and 3 selected, the array becomes 0, 1, 0, 1.
        self->setAll(0);
        gtk_tree_selection_selected_foreach(self->m_selection_object, add_staff, self);
    }
    // Both objects go away with the dialog, so the pointers are dropped once the selection has
    // been read.
    self->m_tree_view = nullptr;
    self->m_selection_object = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void KivStaffSelectDialog::getValues(bool* accepted) const
{
    if (accepted) *accepted = m_accepted;
}
