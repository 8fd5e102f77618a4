/*
 * Builds a frame of linked widgets for a time signature and reads the choice back as numerator,
 * denominator and symbol. Both toggle handlers pass through symbolToggled, which keeps the two
 * symbols exclusive and locks the number fields while one is on. The widget pointers set by build
 * are the shared state; they are not cleared when the frame is destroyed, so read must be called
 * while the widgets still exist. The object must also outlive the frame, because the handlers hold
 * a pointer to it.
 */
#include "dialogs/KivTimeSignatureGroup.h"

#include <initializer_list>

namespace {

// These values are both the symbol argument of build and the symbol result of read, so callers
// depend on the numbers.
constexpr int SYMBOL_DIGITS = 0;
constexpr int SYMBOL_COMMON = 1;
constexpr int SYMBOL_CUT = 2;

GtkWidget* symbolToggle(const char* stock, const char* name)
{
    GtkWidget* toggle = gtk_toggle_button_new();
    gtk_container_add(GTK_CONTAINER(toggle), gtk_image_new_from_stock(stock, GTK_ICON_SIZE_SMALL_TOOLBAR));
    gtk_widget_set_name(toggle, name);
    return toggle;
}

}   // namespace

// Rounds an unlisted denominator down to the nearest entry, with 2 as the floor: 6 gives index 1,
// which is "4", and 32 gives index 3, which is "16".
int KivTimeSignatureGroup::denominatorIndex(int denominator)
{
    if (denominator < 4) return 0;
    if (denominator < 8) return 1;
    if (denominator < 16) return 2;
    return 3;
}

// Must list the same order as the combo entries added in build.
int KivTimeSignatureGroup::denominatorOfIndex(int index)
{
    switch (index) {
    case 0: return 2;
    case 1: return 4;
    case 2: return 8;
    default: return 16;
    }
}

GtkWidget* KivTimeSignatureGroup::build(int numerator, int denominator, int symbol)
{
    GtkWidget* frame = gtk_frame_new(g_dgettext("kivo", "time signature"));
    GtkWidget* vbox = gtk_vbox_new(FALSE, 5);
    gtk_container_add(GTK_CONTAINER(frame), vbox);

    GtkWidget* row1 = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(row1), gtk_label_new(g_dgettext("kivo", "Numerator:")), FALSE, FALSE, 0);
    m_common_toggle = symbolToggle("comm-icon", "common-time");
    gtk_box_pack_end(GTK_BOX(row1), m_common_toggle, FALSE, FALSE, 0);
    // The spin clamps to 1..20, so a numerator of 24 would show as 20.
    m_numerator_spin = gtk_spin_button_new_with_range(1.0, 20.0, 1.0);
    gtk_widget_set_name(m_numerator_spin, "numerator");
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(m_numerator_spin), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_numerator_spin), numerator);
    gtk_box_pack_end(GTK_BOX(row1), m_numerator_spin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), row1, FALSE, FALSE, 0);

    GtkWidget* row2 = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(row2), gtk_label_new(g_dgettext("kivo", "Denominator:")), FALSE, FALSE, 0);
    m_cut_toggle = symbolToggle("cut-icon", "cut-time");
    gtk_box_pack_end(GTK_BOX(row2), m_cut_toggle, FALSE, FALSE, 0);
    m_denominator_combo = gtk_combo_box_text_new();
    gtk_widget_set_name(m_denominator_combo, "denominator");
    // The position of each entry is its index in denominatorIndex and denominatorOfIndex, so the
    // three must change together.
    for (const char* entry : {"2", "4", "8", "16"})
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_denominator_combo), entry);
    gtk_combo_box_set_active(GTK_COMBO_BOX(m_denominator_combo), denominatorIndex(denominator));
    gtk_box_pack_end(GTK_BOX(row2), m_denominator_combo, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), row2, FALSE, FALSE, 0);

    // Set before the handlers are connected; the handlers then keep the two apart.
    if (symbol == SYMBOL_COMMON || symbol == SYMBOL_CUT) {
        // The passed numbers are replaced by those of the symbol: 4 and index 1 for common time, 2
        // and index 0 for cut time.
        const bool common = symbol == SYMBOL_COMMON;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(common ? m_common_toggle : m_cut_toggle), TRUE);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_numerator_spin), common ? 4 : 2);
        gtk_combo_box_set_active(GTK_COMBO_BOX(m_denominator_combo), common ? 1 : 0);
        // The fields are locked here by hand, since no handler is connected yet to do it.
        gtk_widget_set_sensitive(m_numerator_spin, FALSE);
        gtk_widget_set_sensitive(m_denominator_combo, FALSE);
    }
    g_signal_connect(m_common_toggle, "toggled", G_CALLBACK(OnCommonTimeToggled), this);
    g_signal_connect(m_cut_toggle, "toggled", G_CALLBACK(OnCutTimeToggled), this);
    return frame;
}

// Called after a toggle has changed, with the numbers its symbol stands for; index is the combo
// position, not the denominator.
void KivTimeSignatureGroup::symbolToggled(GtkWidget* toggled, GtkWidget* other, int numerator, int index)
{
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggled))) {
        // If the other symbol was on, this fires its handler before the next line runs. That
        // nested call finds its own toggle off and this one on, so it takes neither branch and the
        // fields stay locked.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(other), FALSE);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_numerator_spin), numerator);
        gtk_combo_box_set_active(GTK_COMBO_BOX(m_denominator_combo), index);
        gtk_widget_set_sensitive(m_numerator_spin, FALSE);
        gtk_widget_set_sensitive(m_denominator_combo, FALSE);
    } else if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(other))) {
        gtk_widget_set_sensitive(m_numerator_spin, TRUE);
        gtk_widget_set_sensitive(m_denominator_combo, TRUE);
    }
}

void KivTimeSignatureGroup::OnCommonTimeToggled(GtkToggleButton*, gpointer data)
{
    KivTimeSignatureGroup* group = static_cast<KivTimeSignatureGroup*>(data);
    // Index 1 is the entry "4", which makes 4/4.
    group->symbolToggled(group->m_common_toggle, group->m_cut_toggle, 4, 1);
}

void KivTimeSignatureGroup::OnCutTimeToggled(GtkToggleButton*, gpointer data)
{
    KivTimeSignatureGroup* group = static_cast<KivTimeSignatureGroup*>(data);
    // Index 0 is the entry "2", which makes 2/2.
    group->symbolToggled(group->m_cut_toggle, group->m_common_toggle, 2, 0);
}

// An active symbol overrides the number fields, so the three results agree: cut time gives 2, 2
// and symbol 2.
void KivTimeSignatureGroup::read(int* numerator, int* denominator, int* symbol) const
{
    int num = m_numerator_spin ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(m_numerator_spin)) : 4;
    int den = denominatorOfIndex(m_denominator_combo ? gtk_combo_box_get_active(GTK_COMBO_BOX(m_denominator_combo)) : -1);
    int sym = SYMBOL_DIGITS;
    if (m_common_toggle && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_common_toggle))) {
        sym = SYMBOL_COMMON;
        num = 4;
        den = 4;
    } else if (m_cut_toggle && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_cut_toggle))) {
        sym = SYMBOL_CUT;
        num = 2;
        den = 2;
    }
    // A null pointer skips that result.
    if (numerator) *numerator = num;
    if (denominator) *denominator = den;
    if (symbol) *symbol = sym;
}
