// The MIDI port chooser.
#include "dialogs/KivPortChooseDialog.h"

#include <cstdio>

#include "resources/KivDialogRunner.h"
#include "resources/KivMidiPortInfo.h"
#include "resources/KivResource.h"

// Adds one row per element of ports, in list order, and passes the dialog to runModal. OnClose
// writes the results into this object through the data pointer, so the object must outlive the
// dialog. Without a display nothing is built: m_selected stays -1 and m_echo keeps the value
// passed in.
KivPortChooseDialog::KivPortChooseDialog(GtkWindow* parent, GList* ports, int subscribed, bool echo,
                                         bool show_echo)
    : m_echo(echo), m_show_echo(show_echo)
{
    if (!KivDialogRunner::haveDisplay()) return;
    // The cast turns a negative index into a huge one, so one comparison covers both ends: in a
    // list of three, -1 and 7 both become 0. An empty list gives 0 too, and the test of ports
    // below then skips the cursor.
    if ((unsigned) subscribed >= g_list_length(ports)) subscribed = 0;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "MIDI ports"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    GtkListStore* store = gtk_list_store_new(2, G_TYPE_INT, G_TYPE_STRING);
    int row = 1;
    for (GList* l = ports; l != nullptr; l = l->next, row++) {
        const KivMidiPortInfo* info = (const KivMidiPortInfo*) l->data;
        char text[128];
        snprintf(text, sizeof(text), "%d:%d %s", info->m_client, info->m_port,
                 info->m_client_name ? info->m_client_name : "");
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        // The store copies the string, so the buffer can be filled again for the next row.
        gtk_list_store_set(store, &iter, 0, row, 1, text, -1);
    }
    m_list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference, so the store now lives exactly as long as the view needs
    // it.
    g_object_unref(store);
    gtk_widget_set_name(m_list, "port-list");
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(m_list), -1, g_dgettext("kivo", "no"),
                                                gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(m_list), -1, g_dgettext("kivo", "port"),
                                                gtk_cell_renderer_text_new(), "text", 1, nullptr);
    // List and scrollbar share this adjustment, which is what makes the bar move the list.
    GtkObject* adjustment = gtk_adjustment_new(0.0, 0.0, 4.0, 1.0, 10.0, 10.0);
    gtk_tree_view_set_vadjustment(GTK_TREE_VIEW(m_list), GTK_ADJUSTMENT(adjustment));
    GtkWidget* scrollbar = gtk_vscrollbar_new(GTK_ADJUSTMENT(adjustment));
    gtk_widget_set_size_request(m_list, 200, 200);
    if (ports != nullptr) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(subscribed, -1);
        // Setting the cursor also selects the row, so OK without a click returns the port that was
        // preselected.
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(m_list), path, nullptr, FALSE);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(m_list), path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
    }

    GtkWidget* hbox = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(hbox), m_list, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), scrollbar, FALSE, TRUE, 0);
    GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 0);
    if (show_echo) {
        m_echo_check = gtk_check_button_new_with_label(g_dgettext("kivo", "midi echo"));
        gtk_widget_set_name(m_echo_check, "midi-echo");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_echo_check), echo);
        gtk_box_pack_start(GTK_BOX(vbox), m_echo_check, TRUE, TRUE, 0);
    }
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), vbox, TRUE, TRUE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

// Cancel, closing the window, or OK with no row selected leaves m_selected at -1 and m_echo as it
// was.
void KivPortChooseDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivPortChooseDialog* self = static_cast<KivPortChooseDialog*>(data);
    self->m_selected = -1;
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (response == GTK_RESPONSE_OK &&
        gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(self->m_list)), &model, &iter)) {
        // The path of a row in a flat list is its zero-based position as text: the third row gives
        // "2", so m_selected is 2 although its first column shows 3.
        gchar* path = gtk_tree_model_get_string_from_iter(model, &iter);
        int index = 0;
        bool ok = path != nullptr && sscanf(path, "%d", &index) == 1;
        g_free(path);
        if (!ok) KivResource::Abort("KivPortChooseDialog::OnClose: error reading tree path");
        self->m_selected = index;
        // The test of m_show_echo comes first because m_echo_check is null when the button was not
        // built; m_echo is then false.
        self->m_echo = self->m_show_echo && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_echo_check));
    }
    // Destroying the dialog destroys its children, so no pointer to them is kept.
    self->m_list = nullptr;
    self->m_echo_check = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}
