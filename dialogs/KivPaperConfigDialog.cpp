// The paper dialog.
#include "dialogs/KivPaperConfigDialog.h"

#include <cstring>

#include "resources/KivDialogRunner.h"

// Each name serves as button label, widget name and the text compared with the caller's paper
// name, so it is not translated. Index 1, A4, is the default in both the constructor and OnClose,
// so reordering the list changes the default.
const char* const KivPaperConfigDialog::paper_names[PAPER_COUNT] = {"A5", "A4", "A3", "B4",
                                                                   "Letter", "Legal", "230x293"};

// Until OnClose runs, m_paper_name is the caller's own pointer, and without a display getValues
// hands that same pointer back. With with_cancel false only the OK button is offered, but closing
// the window still counts as not accepted.
KivPaperConfigDialog::KivPaperConfigDialog(GtkWindow* parent, const char* paper_name, bool portrait,
                                           bool with_cancel)
    : m_paper_name(paper_name), m_portrait(portrait)
{
    if (!KivDialogRunner::haveDisplay()) return;
    GtkDialogFlags flags = GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    GtkWidget* dialog = with_cancel
        ? gtk_dialog_new_with_buttons(g_dgettext("kivo", "Paper"), parent, flags, GTK_STOCK_OK, GTK_RESPONSE_OK,
                                      GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr)
        : gtk_dialog_new_with_buttons(g_dgettext("kivo", "Paper"), parent, flags, GTK_STOCK_OK, GTK_RESPONSE_OK,
                                      nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    GtkWidget* papers = gtk_vbox_new(FALSE, 5);
    GSList* group = nullptr;
    for (int i = 0; i < PAPER_COUNT; i++) {
        m_buttons[i] = gtk_radio_button_new_with_label(group, paper_names[i]);
        // Adding a button changes the head of the group list, so the group is fetched again before
        // the next button joins it.
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(m_buttons[i]));
        gtk_widget_set_name(m_buttons[i], paper_names[i]);
        gtk_box_pack_start(GTK_BOX(papers), m_buttons[i], FALSE, FALSE, 0);
    }
    // A4 is chosen first, so it remains for a null or unknown name. The comparison is exact:
    // "Letter" moves the choice to that button, while "letter" leaves it on A4. Activating one
    // radio button releases the others in its group.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_buttons[1]), TRUE);
    for (int i = 0; i < PAPER_COUNT; i++)
        if (paper_name && strcmp(paper_name, paper_names[i]) == 0)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_buttons[i]), TRUE);
    GtkWidget* paper_frame = gtk_frame_new(g_dgettext("kivo", "paper type"));
    gtk_container_add(GTK_CONTAINER(paper_frame), papers);

    GtkWidget* orientation = gtk_vbox_new(FALSE, 5);
    // Passing a null group starts a second, independent group, so choosing an orientation does not
    // release the paper choice.
    m_buttons[PAPER_COUNT] = gtk_radio_button_new_with_label(nullptr, g_dgettext("kivo", "portrait"));
    m_buttons[PAPER_COUNT + 1] = gtk_radio_button_new_with_label(
        gtk_radio_button_get_group(GTK_RADIO_BUTTON(m_buttons[PAPER_COUNT])), g_dgettext("kivo", "landscape"));
    gtk_widget_set_name(m_buttons[PAPER_COUNT], "portrait");
    gtk_widget_set_name(m_buttons[PAPER_COUNT + 1], "landscape");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_buttons[portrait ? PAPER_COUNT : PAPER_COUNT + 1]), TRUE);
    gtk_box_pack_start(GTK_BOX(orientation), m_buttons[PAPER_COUNT], FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(orientation), m_buttons[PAPER_COUNT + 1], FALSE, FALSE, 0);
    GtkWidget* orientation_frame = gtk_frame_new(g_dgettext("kivo", "orientation"));
    gtk_container_add(GTK_CONTAINER(orientation_frame), orientation);

    GtkWidget* hbox = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), paper_frame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), orientation_frame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), hbox, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

// Unlike the accepted flag, the paper and orientation are taken over for every response, including
// cancel. A caller must therefore check accepted before using them.
void KivPaperConfigDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivPaperConfigDialog* self = static_cast<KivPaperConfigDialog*>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    self->m_paper_name = paper_names[1];
    // From here on the name points into paper_names and no longer at the caller's text.
    for (int i = 0; i < PAPER_COUNT; i++)
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_buttons[i]))) self->m_paper_name = paper_names[i];
    self->m_portrait = !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_buttons[PAPER_COUNT + 1]));
    // The loop variable is a reference to the array element, so this clears the members themselves
    // and not copies.
    for (GtkWidget*& button : self->m_buttons) button = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void KivPaperConfigDialog::getValues(bool* accepted, const char** paper_name, bool* portrait) const
{
    if (accepted) *accepted = m_accepted;
    if (paper_name) *paper_name = m_paper_name;
    if (portrait) *portrait = m_portrait;
}
