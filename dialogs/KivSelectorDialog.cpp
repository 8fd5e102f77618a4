/*
 * Shows a check button per staff and turns the checked ones into a byte array supplied by the
 * caller. The constructor records each staff's first state, which the "use selection" handler
 * later puts back, while "all" and "none" overwrite the buttons directly. OnClose copies the
 * buttons into the caller's array and decides whether the answer counts; getValues adds a last
 * condition for transpose mode. The array is borrowed, needs an element for each staff shown, and
 * must stay valid until OnClose has run.
 */
#include "dialogs/KivSelectorDialog.h"

#include <cmath>
#include <new>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"

namespace {

// Channels are counted from 0 here, so 9 is MIDI channel 10.
constexpr int DRUM_CHANNEL = 9;

// A missing text object, a null string and an empty string all count as unnamed; the tests run in
// that order so that no null pointer is followed.
bool hasName(const StaffContext& context)
{
    return context.m_staff_name != nullptr && context.m_staff_name->getText() != nullptr &&
           context.m_staff_name->getText()[0] != '\0';
}

}   // namespace

KivSelectorDialog::KivSelectorDialog(GtkWindow* parent, bool transpose_mode, unsigned char* selection,
                                     bool use_selection_offered, StaffContext* staff_contexts, int staff_count)
    : m_transpose_mode(transpose_mode), m_selection(selection), m_staff_count(staff_count)
{
    if (!KivDialogRunner::haveDisplay()) return;   // nothing to show: not accepted
    // A null context array is treated as no staves, so the loops below never index it.
    if (m_staff_count < 0 || staff_contexts == nullptr) m_staff_count = 0;
    if (m_staff_count > MAX_STAFFS) m_staff_count = MAX_STAFFS;

    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", transpose_mode ? "Transpose" : "Select"), parent,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    // At least one element is requested even with no staves. The nothrow form returns null on
    // failure, which leads to Abort instead of an exception.
    m_staff_buttons = new (std::nothrow) GtkWidget*[m_staff_count > 0 ? m_staff_count : 1];
    m_initial_states = new (std::nothrow) bool[m_staff_count > 0 ? m_staff_count : 1];
    if (m_staff_buttons == nullptr || m_initial_states == nullptr)
        KivResource::Abort("KivSelectorDialog: allocation error");

    GtkWidget* staff_box = gtk_vbox_new(FALSE, 0);
    for (int i = 0; i < m_staff_count; i++) {
        // Both branches return a heap string, so one g_free serves either. An unnamed staff shows
        // its zero-based index: the first one is "Staff 0".
        gchar* label = hasName(staff_contexts[i]) ? g_strdup(staff_contexts[i].m_staff_name->getText())
                                                  : g_strdup_printf(g_dgettext("kivo", "Staff %d"), i);
        GtkWidget* button = gtk_check_button_new_with_label(label);
        g_free(label);
        gchar* name = g_strdup_printf("staff%d", i);
        gtk_widget_set_name(button, name);
        g_free(name);
        // Kept apart from the button, since the user may change the button before the initial
        // choice has to be restored.
        m_initial_states[i] = staff_contexts[i].m_midi_channel != DRUM_CHANNEL;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), m_initial_states[i]);
        gtk_box_pack_start(GTK_BOX(staff_box), button, FALSE, FALSE, 0);
        m_staff_buttons[i] = button;
    }

    GtkWidget* first_frame;
    GtkWidget* first_box = gtk_hbox_new(FALSE, 2);
    if (transpose_mode) {
        first_frame = gtk_frame_new(g_dgettext("kivo", "half-tones"));
        m_half_tones_spin = gtk_spin_button_new_with_range(-12.0, 12.0, 1.0);
        gtk_widget_set_name(m_half_tones_spin, "half-tones");
        gtk_spin_button_set_digits(GTK_SPIN_BUTTON(m_half_tones_spin), 0);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_half_tones_spin), 0.0);
        gtk_box_pack_start(GTK_BOX(first_box), m_half_tones_spin, FALSE, FALSE, 0);
    } else {
        first_frame = gtk_frame_new(g_dgettext("kivo", "selection"));
    }
    gtk_container_add(GTK_CONTAINER(first_frame), first_box);
    m_use_selection_button = gtk_check_button_new_with_label(g_dgettext("kivo", "use selection"));
    gtk_widget_set_name(m_use_selection_button, "use-selection");
    gtk_box_pack_end(GTK_BOX(first_box), m_use_selection_button, FALSE, FALSE, 0);
    // Connected before the button is switched on below, so that call already runs the handler.
    g_signal_connect(m_use_selection_button, "toggled", G_CALLBACK(OnUseSelectionToggled), this);

    GtkWidget* second_frame = gtk_frame_new(g_dgettext("kivo", "selection"));
    GtkWidget* second_box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(second_frame), second_box);
    gtk_box_pack_start(GTK_BOX(second_box), staff_box, FALSE, FALSE, 0);
    GtkWidget* button_box = gtk_hbox_new(TRUE, 0);
    m_all_button = gtk_button_new_with_label(g_dgettext("kivo", "all"));
    gtk_widget_set_name(m_all_button, "all");
    m_none_button = gtk_button_new_with_label(g_dgettext("kivo", "none"));
    gtk_widget_set_name(m_none_button, "none");
    g_signal_connect(m_all_button, "pressed", G_CALLBACK(OnAll), this);
    g_signal_connect(m_none_button, "pressed", G_CALLBACK(OnNone), this);
    gtk_box_pack_start(GTK_BOX(button_box), m_all_button, TRUE, TRUE, 5);
    gtk_box_pack_start(GTK_BOX(button_box), m_none_button, TRUE, TRUE, 5);
    gtk_box_pack_start(GTK_BOX(second_box), button_box, TRUE, TRUE, 5);

    if (use_selection_offered) {
        // The button starts off, so this emits "toggled" and OnUseSelectionToggled runs at once,
        // disabling all staff buttons. The "all" and "none" buttons and the staff array must
        // therefore exist by now.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_use_selection_button), TRUE);
        gtk_widget_set_sensitive(m_all_button, FALSE);
        gtk_widget_set_sensitive(m_none_button, FALSE);
        for (int i = 0; i < m_staff_count; i++)
            if (!hasName(staff_contexts[i])) gtk_widget_set_sensitive(m_staff_buttons[i], FALSE);
    } else {
        // With nothing to offer, the button stays off and cannot be clicked, so use_selection
        // comes back false.
        gtk_widget_set_sensitive(m_use_selection_button, FALSE);
    }

    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content), first_frame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), second_frame, FALSE, FALSE, 0);
    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

// The button array is normally gone already, as OnClose frees it and sets it to null; deleting
// null does nothing. The initial states are freed only here.
KivSelectorDialog::~KivSelectorDialog()
{
    delete[] m_staff_buttons;
    delete[] m_initial_states;
}

void KivSelectorDialog::restoreInitialStates()
{
    for (int i = 0; i < m_staff_count; i++)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_staff_buttons[i]), m_initial_states[i]);
}

// While the selection is in use, the staff choice is locked: the staff buttons and "all" and
// "none" are enabled only when this button is off.
void KivSelectorDialog::OnUseSelectionToggled(GtkToggleButton* button, gpointer data)
{
    KivSelectorDialog* self = static_cast<KivSelectorDialog*>(data);
    const gboolean sensitive = !gtk_toggle_button_get_active(button);
    gtk_widget_set_sensitive(self->m_all_button, sensitive);
    gtk_widget_set_sensitive(self->m_none_button, sensitive);
    for (int i = 0; i < self->m_staff_count; i++) gtk_widget_set_sensitive(self->m_staff_buttons[i], sensitive);
    // Back to the first choice in both directions, so that drum staves stay unchecked.
    self->restoreInitialStates();
}

// Checks drum staves as well, unlike the initial choice.
void KivSelectorDialog::OnAll(GtkWidget*, gpointer data)
{
    KivSelectorDialog* self = static_cast<KivSelectorDialog*>(data);
    for (int i = 0; i < self->m_staff_count; i++)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->m_staff_buttons[i]), TRUE);
}

void KivSelectorDialog::OnNone(GtkWidget*, gpointer data)
{
    KivSelectorDialog* self = static_cast<KivSelectorDialog*>(data);
    for (int i = 0; i < self->m_staff_count; i++)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->m_staff_buttons[i]), FALSE);
}

// The caller's array is overwritten for every response, Cancel included, so its content counts
// only when getValues reports acceptance.
void KivSelectorDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivSelectorDialog* self = static_cast<KivSelectorDialog*>(data);
    bool any = false;
    for (int i = 0; i < self->m_staff_count; i++) {
        const bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_staff_buttons[i]));
        if (self->m_selection) self->m_selection[i] = on ? 1 : 0;
        any = any || on;
    }
    // OK with no staff checked is a refusal. This also covers a score without staves, and one with
    // only drum staves left at their initial state.
    self->m_accepted = any && response == GTK_RESPONSE_OK;
    // The spin button exists only in transpose mode. lround is right for negative values too:
    // -2.9999 gives -3, where adding one half and casting would give -2.
    if (self->m_transpose_mode)
        self->m_half_tones = (int)std::lround(gtk_spin_button_get_value(GTK_SPIN_BUTTON(self->m_half_tones_spin)));
    self->m_use_selection = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_use_selection_button));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // The array held only pointers; the widgets went with the dialog. m_staff_count keeps its
    // value, so code that loops over the buttons must not run after this.
    delete[] self->m_staff_buttons;
    self->m_staff_buttons = nullptr;
    self->m_all_button = self->m_none_button = self->m_half_tones_spin = self->m_use_selection_button = nullptr;
}

// A transposition by 0 half-tones would change nothing, so it is reported as not accepted even
// after OK with staves checked. Outside transpose mode *half_tones is left as the caller set it.
void KivSelectorDialog::getValues(bool* accepted, int* half_tones, bool* use_selection) const
{
    if (accepted) *accepted = m_accepted && (!m_transpose_mode || m_half_tones != 0);
    if (half_tones && m_transpose_mode) *half_tones = m_half_tones;
    if (use_selection) *use_selection = m_use_selection;
}
