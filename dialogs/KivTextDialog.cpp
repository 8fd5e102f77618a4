/*
 * Builds a modal dialog around a copy of the free text's settings, runs it inside the constructor
 * and hands the result out through getValues. The constructor fills the widgets from m_settings,
 * the toggle handlers keep dependent widgets greyed or usable, and OnClose copies the widgets back
 * when the response is OK. The font takes a separate path: readFontButton stores it at each pick
 * and again on OK. The static s_remembered carries the font from one accepted dialog to the next
 * new text, and getValues is what updates it.
 */
#include "dialogs/KivTextDialog.h"

#include <cstdlib>

#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"

// Shared by all instances; the code here reads and writes just its four font fields.
KivFreeTextSettings KivTextDialog::s_remembered;

namespace {

// Labels and segno_codes are parallel arrays: button i shows label i and stands for code i. Add or
// move entries in both, and keep the loops' 7 and the size of m_segno_buttons in step.
const char *const segno_labels[] = {"No segno meaning", "D.S. al Fine", "D.S. al Coda", "D. Capo al Fine",
                                    "D. Capo al Coda", "Fine", "al Coda"};
// Entry 0 is the "no meaning" choice and doubles as the fallback for a code not in the list.
const int segno_codes[] = {0, SEGNO_DS_AL_FINE, SEGNO_DS_AL_CODA, SEGNO_DC_AL_FINE, SEGNO_DC_AL_CODA, SEGNO_FINE,
                           SEGNO_AL_CODA};
// OnClose relies on this order: button 0 is left and button 2 is right.
const char *const anchor_labels[] = {"left", "mid", "right"};

// g_dgettext returns the text itself when the "kivo" domain has no translation, so the result can
// always be shown.
const char *tr(const char *text) { return g_dgettext("kivo", text); }

// Translates the label itself, so callers pass the untranslated text. The frame takes over the
// child and the box takes over the frame, which leaves nothing for the caller to free.
GtkWidget *framed(GtkWidget *box, const char *label, GtkWidget *child)
{
    GtkWidget *frame = gtk_frame_new(tr(label));
    gtk_container_add(GTK_CONTAINER(frame), child);
    gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 0);
    return frame;
}

// A check button with its spin button, the spin sensitive while the check is on.
GtkWidget *enabledSpin(GtkWidget *box, const char *frameLabel, const char *checkLabel, const char *name,
                       bool enabled, double low, double high, double value, GtkWidget **spin)
{
    GtkWidget *row = gtk_hbox_new(FALSE, 2);
    GtkWidget *check = gtk_check_button_new_with_label(tr(checkLabel));
    gtk_widget_set_name(check, name);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), enabled);
    *spin = gtk_spin_button_new_with_range(low, high, 1.0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(*spin), value);
    // The spin's widget name derives from the check's: "enable tempo" gives "enable tempo value".
    std::string spinName = std::string(name) + " value";
    gtk_widget_set_name(*spin, spinName.c_str());
    // Set by hand because the toggled handler is connected later, in the constructor, and so does
    // not see the initial state.
    gtk_widget_set_sensitive(*spin, enabled);
    gtk_box_pack_start(GTK_BOX(row), check, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), *spin, FALSE, FALSE, 0);
    framed(box, frameLabel, row);
    return check;
}

} // namespace

// A null text and an empty one differ: both show an empty entry, but null marks a new text and
// swaps in the remembered font, while an empty string keeps the font in settings.
KivTextDialog::KivTextDialog(GtkWidget *parent, const char *text, const KivFreeTextSettings &settings)
    : m_text(text != nullptr ? text : ""), m_settings(settings)
{
    if (text == nullptr) {
        m_settings.m_font_family = s_remembered.m_font_family;
        m_settings.m_font_size = s_remembered.m_font_size;
        m_settings.m_slant = s_remembered.m_slant;
        m_settings.m_weight = s_remembered.m_weight;
    }
    // With no display the object stays unaccepted, and getValues returns the text and settings as
    // prepared so far.
    if (!KivDialogRunner::haveDisplay()) return;
    GtkWindow *top = parent != nullptr ? GTK_WINDOW(gtk_widget_get_toplevel(parent)) : nullptr;
    GtkWidget *dialog = gtk_dialog_new_with_buttons(tr("Text"), top,
                                                    GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                    GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL,
                                                    GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    // The font button wants one font string, so family, style, weight and size are assembled in a
    // description and printed. The size is converted from staff units: 0.5 becomes 1024 * 24 * 0.5
    // = 12288, which is 12 points in Pango's 1024ths.
    PangoFontDescription *desc = pango_font_description_new();
    pango_font_description_set_family(desc, m_settings.m_font_family.c_str());
    pango_font_description_set_style(desc, (PangoStyle) m_settings.m_slant);
    pango_font_description_set_weight(desc, (PangoWeight) m_settings.m_weight);
    pango_font_description_set_size(desc, toPangoSize(m_settings.m_font_size));
    char *fontName = pango_font_description_to_string(desc);
    pango_font_description_free(desc);

    GtkWidget *frames = gtk_vbox_new(FALSE, 2);
    GtkWidget *anchors = gtk_hbox_new(FALSE, 2);
    GSList *group = nullptr;
    // Any anchor value other than left or right selects "mid".
    int activeAnchor = m_settings.m_anchor == TEXT_ANCHOR_LEFT ? 0 : (m_settings.m_anchor == TEXT_ANCHOR_RIGHT ? 2 : 1);
    for (int i = 0; i < 3; i++) {
        m_anchor_buttons[i] = gtk_radio_button_new_with_label(group, tr(anchor_labels[i]));
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(m_anchor_buttons[i]));
        // Widget names use the raw label, not its translation, so they are the same in every
        // language.
        gtk_widget_set_name(m_anchor_buttons[i], anchor_labels[i]);
        // The first button of a group starts active, and a radio button cannot be switched off
        // alone; it gives way when a later one is set TRUE.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_anchor_buttons[i]), i == activeAnchor);
        gtk_box_pack_start(GTK_BOX(anchors), m_anchor_buttons[i], FALSE, FALSE, 0);
    }
    framed(frames, "anchor", anchors);

    GtkWidget *textBox = gtk_vbox_new(FALSE, 2);
    m_entry = gtk_entry_new_with_max_length(50);
    gtk_widget_set_name(m_entry, "text");
    gtk_entry_set_text(GTK_ENTRY(m_entry), m_text.c_str());
    m_font_button = gtk_font_button_new_with_font(fontName);
    // The string from Pango belongs to the caller, and it can go once the button has been created
    // from it.
    g_free(fontName);
    gtk_widget_set_name(m_font_button, "font");
    gtk_font_button_set_title(GTK_FONT_BUTTON(m_font_button), tr("select font"));
    gtk_box_pack_start(GTK_BOX(textBox), m_entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(textBox), m_font_button, FALSE, FALSE, 0);
    framed(frames, "text", textBox);

    // Each call returns the check and stores the spin through the last argument; OnEnableToggled
    // later needs both to tell which spin belongs to which check.
    m_enable_volume = enabledSpin(frames, "volume", "enable volume change", "enable volume",
                                  m_settings.m_enable_volume, 0, 127, m_settings.m_volume, &m_volume_spin);
    m_enable_tempo = enabledSpin(frames, "tempo", "enable tempo change", "enable tempo", m_settings.m_enable_tempo,
                                 10, 999, m_settings.m_tempo, &m_tempo_spin);
    // Channels are stored from 0 but shown from 1: a stored 9 appears as 10, and OnClose subtracts
    // the 1 again.
    m_enable_channel = enabledSpin(frames, "channel", "enable channel change", "enable channel",
                                   m_settings.m_enable_channel, 1, 16, m_settings.m_channel + 1, &m_channel_spin);
    m_enable_instrument = gtk_check_button_new_with_label(tr("enable instrument change"));
    gtk_widget_set_name(m_enable_instrument, "enable instrument");
    // A program of -1 means no instrument change, so this check has no flag of its own in the
    // settings.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_enable_instrument), m_settings.m_program >= 0);
    framed(frames, "instrument", m_enable_instrument);

    GtkWidget *segnos = gtk_vbox_new(FALSE, 2);
    // Starting again from an empty group keeps the segno buttons apart from the anchors; otherwise
    // choosing one would clear the other.
    group = nullptr;
    int activeSegno = 0;
    // The search starts at 1 because row 0 is already the default when no code matches.
    for (int i = 1; i < 7; i++)
        if (segno_codes[i] == m_settings.m_segno) activeSegno = i;
    for (int i = 0; i < 7; i++) {
        m_segno_buttons[i] = gtk_radio_button_new_with_label(group, tr(segno_labels[i]));
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(m_segno_buttons[i]));
        gtk_widget_set_name(m_segno_buttons[i], segno_labels[i]);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_segno_buttons[i]), i == activeSegno);
        gtk_box_pack_start(GTK_BOX(segnos), m_segno_buttons[i], FALSE, FALSE, 0);
    }
    framed(frames, "D.S", segnos);

    // Rows are added in program order from 0, so a row's position equals its program number.
    // OnClose depends on that, so sorting or filtering this list would break the result.
    GtkListStore *store = gtk_list_store_new(2, G_TYPE_INT, G_TYPE_STRING);
    for (int i = 0; i < KivResource::getNumInstruments(); i++) {
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, 0, i, 1, tr(KivResource::m_gm_instrument_names[i]), -1);
    }
    m_instrument_view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference, so dropping this one lets the store die with the view.
    g_object_unref(store);
    gtk_widget_set_name(m_instrument_view, "instruments");
    GtkCellRenderer *renderer = gtk_cell_renderer_text_new();
    gtk_tree_view_append_column(GTK_TREE_VIEW(m_instrument_view),
                                gtk_tree_view_column_new_with_attributes(tr("no"), renderer, "text", 0, nullptr));
    gtk_tree_view_append_column(GTK_TREE_VIEW(m_instrument_view),
                                gtk_tree_view_column_new_with_attributes(tr("instruments"), renderer, "text", 1, nullptr));
    gtk_widget_set_size_request(m_instrument_view, 150, 100);
    // One adjustment serves the tree view, the separate scrollbar and OnScroll, so moving any of
    // them moves the list.
    m_adjustment = GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, 128, 1, 10, 10));
    gtk_tree_view_set_vadjustment(GTK_TREE_VIEW(m_instrument_view), m_adjustment);
    m_scrollbar = gtk_vscrollbar_new(m_adjustment);
    // A program outside the list falls back to row 0, which also gives the list a sensible row
    // when the check is off.
    int row = m_settings.m_program >= 0 && m_settings.m_program < KivResource::getNumInstruments() ? m_settings.m_program : 0;
    GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
    // Setting the cursor also selects the row, so OnClose finds a selection even if the user never
    // clicks in the list.
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(m_instrument_view), path, nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(m_instrument_view), path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
    gtk_widget_set_sensitive(m_instrument_view, m_settings.m_program >= 0);
    gtk_widget_set_sensitive(m_scrollbar, m_settings.m_program >= 0);

    GtkWidget *hbox = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(hbox), frames, FALSE, FALSE, 0);
    // Widgets packed from the end go right to left: the scrollbar comes first to land at the far
    // right, with the list beside it.
    gtk_box_pack_end(GTK_BOX(hbox), m_scrollbar, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(hbox), m_instrument_view, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), hbox, FALSE, FALSE, 0);

    // The handlers are connected after the initial states are set, so filling the widgets above
    // does not trigger them.
    g_signal_connect(m_font_button, "font-set", G_CALLBACK(OnFontSet), this);
    for (GtkWidget *check : {m_enable_volume, m_enable_tempo, m_enable_channel, m_enable_instrument})
        g_signal_connect(check, "toggled", G_CALLBACK(OnEnableToggled), this);
    g_signal_connect(dialog, "scroll-event", G_CALLBACK(OnScroll), this);
    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

// Overwrites the four font fields of m_settings from the button. A description without a family
// keeps the previous family, while size, slant and weight are replaced in any case.
void KivTextDialog::readFontButton()
{
    const char *name = gtk_font_button_get_font_name(GTK_FONT_BUTTON(m_font_button));
    PangoFontDescription *desc = pango_font_description_from_string(name != nullptr ? name : "");
    const char *family = pango_font_description_get_family(desc);
    if (family != nullptr) m_settings.m_font_family = family;
    // The inverse of toPangoSize: 12288 / 1024 / 24 gives 0.5 again.
    m_settings.m_font_size = fromPangoSize(pango_font_description_get_size(desc));
    m_settings.m_slant = (int) pango_font_description_get_style(desc);
    m_settings.m_weight = (int) pango_font_description_get_weight(desc);
    pango_font_description_free(desc);
}

// Runs at each pick, before OK is pressed, so m_settings can hold a new font even when the dialog
// is then cancelled.
void KivTextDialog::OnFontSet(GtkFontButton *, gpointer data) { static_cast<KivTextDialog *>(data)->readFontButton(); }

// One handler serves four checks and finds its target by comparing widget pointers. The final else
// stands for the instrument check, so a further check needs its own branch before it.
void KivTextDialog::OnEnableToggled(GtkToggleButton *button, gpointer data)
{
    KivTextDialog *self = static_cast<KivTextDialog *>(data);
    bool on = gtk_toggle_button_get_active(button);
    GtkWidget *widget = GTK_WIDGET(button);
    if (widget == self->m_enable_volume) gtk_widget_set_sensitive(self->m_volume_spin, on);
    else if (widget == self->m_enable_tempo) gtk_widget_set_sensitive(self->m_tempo_spin, on);
    else if (widget == self->m_enable_channel) gtk_widget_set_sensitive(self->m_channel_spin, on);
    else {
        gtk_widget_set_sensitive(self->m_instrument_view, on);
        gtk_widget_set_sensitive(self->m_scrollbar, on);
    }
}

// Moves the list by 20 per wheel step and leaves other directions at 0. The result is held between
// 0 and upper minus page size, the last position that still shows a full page: from 10, one step
// up gives -10 and is set to 0.
gboolean KivTextDialog::OnScroll(GtkWidget *, GdkEventScroll *event, gpointer data)
{
    KivTextDialog *self = static_cast<KivTextDialog *>(data);
    double step = event->direction == GDK_SCROLL_UP ? -20 : (event->direction == GDK_SCROLL_DOWN ? 20 : 0);
    double value = gtk_adjustment_get_value(self->m_adjustment) + step;
    double upper = gtk_adjustment_get_upper(self->m_adjustment) - gtk_adjustment_get_page_size(self->m_adjustment);
    gtk_adjustment_set_value(self->m_adjustment, value < 0 ? 0 : (value > upper ? upper : value));
    // FALSE lets other handlers of the event run as well.
    return FALSE;
}

// Responses other than OK, including closing the window, skip the reading and just destroy the
// dialog. The reading must come before the destroy, since it needs live widgets.
void KivTextDialog::OnClose(GtkDialog *dialog, gint response, gpointer data)
{
    KivTextDialog *self = static_cast<KivTextDialog *>(data);
    if (response == GTK_RESPONSE_OK) {
        KivFreeTextSettings &s = self->m_settings;
        self->m_accepted = true;
        self->m_text = gtk_entry_get_text(GTK_ENTRY(self->m_entry));
        s.m_enable_tempo = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_enable_tempo));
        s.m_enable_volume = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_enable_volume));
        s.m_enable_channel = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_enable_channel));
        // Adding 0.4 before the cast guards against a value a hair below a whole number: 89.9999
        // becomes 90.3999 and is cut to 90, not 89.
        s.m_volume = (int) (gtk_spin_button_get_value(GTK_SPIN_BUTTON(self->m_volume_spin)) + 0.4);
        s.m_tempo = (int) (gtk_spin_button_get_value(GTK_SPIN_BUTTON(self->m_tempo_spin)) + 0.4);
        // A shown 10 becomes 10.4, is cut to 10 and is stored as 9.
        s.m_channel = (int) (gtk_spin_button_get_value(GTK_SPIN_BUTTON(self->m_channel_spin)) + 0.4) - 1;
        self->readFontButton();
        s.m_segno = 0;
        for (int i = 0; i < 7; i++)
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_segno_buttons[i]))) s.m_segno = segno_codes[i];
        // Mid needs no test of its own: it is what remains when neither left nor right is on.
        s.m_anchor = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_anchor_buttons[0])) ? TEXT_ANCHOR_LEFT
                     : gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_anchor_buttons[2])) ? TEXT_ANCHOR_RIGHT
                                                                                                   : TEXT_ANCHOR_MID;
        // Stays -1 when the check is off or no row is selected.
        s.m_program = -1;
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_enable_instrument))) {
            GtkTreePath *path = nullptr;
            gtk_tree_view_get_cursor(GTK_TREE_VIEW(self->m_instrument_view), &path, nullptr);
            GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(self->m_instrument_view));
            GtkTreeModel *model = nullptr;
            GList *rows = gtk_tree_selection_get_selected_rows(selection, &model);
            if (rows != nullptr) {
                // In a flat list the path prints as a single number, such as "40" for program 40.
                // Text that is empty or has anything after the digits, such as "3:1", ends in
                // Abort.
                char *text = gtk_tree_path_to_string((GtkTreePath *) rows->data);
                char *end = nullptr;
                long row = strtol(text, &end, 10);
                if (end == text || *end != '\0') KivResource::Abort("KivTextDialog::OnClose");
                s.m_program = (int) row;
                g_free(text);
            }
            // The list and its paths belong to the caller, so both are freed here.
            g_list_free_full(rows, (GDestroyNotify) gtk_tree_path_free);
            if (path != nullptr) gtk_tree_path_free(path);
        }
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Call it after the constructor returns. An accepted font is remembered here and not in OnClose,
// so a caller that skips this call leaves s_remembered unchanged.
bool KivTextDialog::getValues(std::string *text, KivFreeTextSettings *settings)
{
    if (m_accepted) {
        s_remembered.m_font_family = m_settings.m_font_family;
        s_remembered.m_font_size = m_settings.m_font_size;
        s_remembered.m_slant = m_settings.m_slant;
        s_remembered.m_weight = m_settings.m_weight;
    }
    // Outputs are filled even when the result is false, so check the result before using them; a
    // null pointer skips that output.
    if (text != nullptr) *text = m_text;
    if (settings != nullptr) *settings = m_settings;
    return m_accepted;
}
