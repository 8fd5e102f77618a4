// The staff-context dialog: clef, key, time signature and names; tempo, effects, volumes,
// pans, programs, channel and muting; the staff's position.
#include "dialogs/KivStaffContextDialog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"

namespace {

// The title is a message id looked up in the "kivo" domain, and a null title gives a frame without
// a label. The child now belongs to the frame, so the caller packs only the frame.
GtkWidget* framed(const char* title, GtkWidget* child)
{
    GtkWidget* frame = gtk_frame_new(title ? g_dgettext("kivo", title) : nullptr);
    gtk_container_add(GTK_CONTAINER(frame), child);
    return frame;
}

// Null is shown as an empty entry, because gtk_entry_set_text does not take null. takeName makes
// the way back: an empty entry becomes null again.
GtkWidget* nameEntry(const char* name, const char* text)
{
    GtkWidget* entry = gtk_entry_new();
    gtk_widget_set_name(entry, name);
    gtk_entry_set_max_length(GTK_ENTRY(entry), 50);
    gtk_entry_set_text(GTK_ENTRY(entry), text ? text : "");
    return entry;
}

// A list with its own vertical adjustment and a scrollbar on it.
GtkWidget* listWithScrollbar(GtkWidget* list, GtkAdjustment** adjustment_out)
{
    // The list takes the floating reference of the adjustment, and the scrollbar shares the same
    // object, so moving one moves the other. The tree view sets the real range from its contents
    // once it is laid out.
    GtkObject* adjustment = gtk_adjustment_new(0.0, 0.0, 4.0, 1.0, 10.0, 10.0);
    gtk_tree_view_set_vadjustment(GTK_TREE_VIEW(list), GTK_ADJUSTMENT(adjustment));
    if (adjustment_out) *adjustment_out = GTK_ADJUSTMENT(adjustment);
    gtk_widget_set_size_request(list, 150, 100);
    GtkWidget* hbox = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(hbox), list, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_vscrollbar_new(GTK_ADJUSTMENT(adjustment)), FALSE, FALSE, 0);
    return hbox;
}

// Moves the cursor, which also selects the row. A negative row is ignored, so callers that want
// nothing selected must clear the selection themselves, as SetCurrentVoiceParamsTo does.
void selectRow(GtkWidget* list, int row)
{
    if (row < 0) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(list), path, nullptr, FALSE);
    // Scrolling to a cell needs a laid-out list. While the constructor runs the list is not
    // realized and only the cursor is set; a later change of voice also scrolls.
    if (gtk_widget_get_realized(list)) gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(list), path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
}

// Null and "" count as the same name, so an entry that was filled from null and left empty is no
// change.
bool sameName(const char* a, const char* b)
{
    return strcmp(a ? a : "", b ? b : "") == 0;
}

}   // namespace

GtkWidget* KivStaffContextDialog::makeScale(const char* name, int low, int high, int value, int* shown)
{
    GtkWidget* scale = gtk_vscale_new_with_range(low, high, 1);
    gtk_widget_set_name(scale, name);
    // A vertical scale has its low end at the top by default; inverting it puts the high values
    // there.
    gtk_range_set_inverted(GTK_RANGE(scale), TRUE);
    gtk_scale_set_digits(GTK_SCALE(scale), 0);
    gtk_range_set_value(GTK_RANGE(scale), value);
    // The range clamps what it is given, so the value is read back instead of copied: a pan of 5
    // on a 20..127 scale stores 20 here. scaleResult later compares against this number.
    if (shown) *shown = (int) lround(gtk_range_get_value(GTK_RANGE(scale)));
    return scale;
}

// Tempo 333 on the 20..300 scale shows 300. If the scale still reads 300 at the end, 333 is
// returned; if it was moved to 280, 280 is returned. Moving it away and back to 300 also gives
// 333, since only the final position is compared. Both readings are rounded the same way, so they
// compare exactly.
int KivStaffContextDialog::scaleResult(GtkWidget* scale, int shown, int given)
{
    int value = (int) lround(gtk_range_get_value(GTK_RANGE(scale)));
    return value == shown ? given : value;
}

// Builds the widgets and runs the dialog before returning, so the caller constructs the object and
// then asks getValues. The signal handlers get this as their data, so the object has to stay in
// place while the dialog exists. The four arrays are copied, but the name strings are only pointed
// at and must live until OnClose or getValues has replaced them.
KivStaffContextDialog::KivStaffContextDialog(
    GtkWindow* parent, KivMainWindow* main_window, bool separate_voices, bool offer_delete_system, int staff_count,
    int staff_index, const char* staff_name, const char* staff_short_name, const char* group_name,
    const char* group_short_name, int clef, int octave_shift, int key, int numerator, int denominator, int symbol,
    const int volumes[4], const int programs[4], int channel, int tempo, const int pans[4], int chorus,
    int transposition, int reverb, const bool muted[4])
    : m_separate_voices(separate_voices), m_octave_shift(octave_shift), m_tempo(tempo), m_chorus(chorus),
      m_transposition(transposition), m_reverb(reverb), m_channel(channel), m_numerator(numerator),
      m_denominator(denominator), m_symbol(symbol), m_key(key), m_clef(clef), m_clef_shown(clef),
      m_staff_position(staff_index), m_staff_count(staff_count)
{
    const char* names[4] = {staff_name, staff_short_name, group_name, group_short_name};
    for (int i = 0; i < 4; i++) {
        // The const is cast away only because the field later holds the dialog's own strings.
        // While m_names_owned is false nothing writes to or frees these pointers.
        m_names[i] = const_cast<char*>(names[i]);
        m_volumes[i] = volumes[i];
        m_programs[i] = programs[i];
        m_pans[i] = pans[i];
        m_muted[i] = muted[i];
    }
    // Without a display the fields already hold the given values and m_accepted is false, so
    // getValues still works and hands everything back unchanged. The widget pointers stay null in
    // that case.
    if (!KivDialogRunner::haveDisplay()) return;

    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Staff context"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);
    // The last remaining staff cannot be deleted from here. The two extra response codes are
    // positive, while GTK's own are negative, so OnClose can tell them apart.
    if (staff_count > 1)
        gtk_widget_set_name(gtk_dialog_add_button(GTK_DIALOG(dialog), "delete-staff", RESPONSE_DELETE_STAFF),
                            "delete-staff");
    if (offer_delete_system)
        gtk_widget_set_name(gtk_dialog_add_button(GTK_DIALOG(dialog), "delete-system", RESPONSE_DELETE_SYSTEM),
                            "delete-system");
    // Connected on the dialog because a scroll event that no inner widget handles travels up to
    // the top window.
    g_signal_connect(dialog, "scroll-event", G_CALLBACK(OnScroll), this);

    m_notebook = gtk_notebook_new();
    gtk_widget_set_name(m_notebook, "notebook");

    // Page "Score".
    GtkWidget* score = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(score), m_clef_group.build(clef, octave_shift, CLEF_AREA_HEIGHT), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(score), m_key_group.build(key < -6 || key > 6 ? 0 : key), FALSE, FALSE, 0);
    GtkWidget* column = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(column), m_time_group.build(numerator, denominator, symbol), FALSE, FALSE, 0);
    // Reads back what the group really shows for the given signature. OnClose compares all three
    // numbers with these to find out whether the signature was touched.
    m_time_group.read(&m_shown_numerator, &m_shown_denominator, &m_shown_symbol);
    static const char* const entry_names[4] = {"staff-name", "staff-short-name", "group-name", "group-short-name"};
    for (int i = 0; i < 4; i++) m_name_entries[i] = nameEntry(entry_names[i], names[i]);
    gtk_box_pack_start(GTK_BOX(column), framed("staff name", m_name_entries[0]), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), framed("staff short name", m_name_entries[1]), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(score), column, FALSE, FALSE, 0);
    column = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(column), framed("group name", m_name_entries[2]), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), framed("group short name", m_name_entries[3]), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(score), column, FALSE, FALSE, 0);
    gtk_notebook_append_page(GTK_NOTEBOOK(m_notebook), score, gtk_label_new(g_dgettext("kivo", "Score")));

    // Page "MIDI".
    GtkWidget* midi = gtk_hbox_new(FALSE, 2);
    m_tempo_scale = makeScale("tempo", 20, 300, tempo, &m_shown_tempo);
    m_chorus_scale = makeScale("chorus", 20, 127, chorus, &m_shown_chorus);
    m_reverb_scale = makeScale("reverb", 20, 127, reverb, &m_shown_reverb);
    m_transposition_scale = makeScale("transposition", -24, 24, transposition, &m_shown_transposition);
    // Volume and pan belong to a voice, so 64 is just a starting position and no shown value is
    // kept here. SetCurrentVoiceParamsTo below loads the real numbers and records what the scales
    // show.
    m_volume_scale = makeScale("volume", 0, 127, 64, nullptr);
    m_pan_scale = makeScale("pan", 20, 127, 64, nullptr);
    gtk_box_pack_start(GTK_BOX(midi), framed("tempo", m_tempo_scale), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(midi), framed("chorus", m_chorus_scale), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(midi), framed("reverb", m_reverb_scale), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(midi), framed("transp.", m_transposition_scale), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(midi), framed("volume", m_volume_scale), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(midi), framed("pan", m_pan_scale), FALSE, FALSE, 0);

    // Rows are added in program order, so a row's index is the program number.
    // SetCurrentVoiceParamsTo and selectedRow both count on that; sorting or filtering this list
    // would give wrong programs.
    GtkListStore* instruments = gtk_list_store_new(2, G_TYPE_INT, G_TYPE_STRING);
    for (int i = 0; i < KivResource::getNumInstruments(); i++) {
        GtkTreeIter iter;
        gtk_list_store_append(instruments, &iter);
        gtk_list_store_set(instruments, &iter, 0, i, 1, g_dgettext("kivo", KivResource::m_gm_instrument_names[i]), -1);
    }
    m_instrument_list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(instruments));
    // The tree view holds its own reference. Dropping this one lets the store go away together
    // with the view.
    g_object_unref(instruments);
    gtk_widget_set_name(m_instrument_list, "instruments");
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(m_instrument_list), -1, g_dgettext("kivo", "no"),
                                                gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(m_instrument_list), -1,
                                                g_dgettext("kivo", "instruments"), gtk_cell_renderer_text_new(),
                                                "text", 1, nullptr);
    gtk_box_pack_start(GTK_BOX(midi), listWithScrollbar(m_instrument_list, &m_instrument_adjustment), TRUE, TRUE, 0);

    GtkWidget* side = gtk_vbox_new(FALSE, 2);
    m_channel_spin = gtk_spin_button_new_with_range(1, 16, 1);
    gtk_widget_set_name(m_channel_spin, "channel");
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(m_channel_spin), 0);
    // Channels are 0..15 inside and 1..16 on screen: channel 9 appears as 10, and OnClose
    // subtracts the 1 again.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_channel_spin), channel + 1);
    gtk_box_pack_start(GTK_BOX(side), framed("channel", m_channel_spin), FALSE, FALSE, 0);

    GtkWidget* muting = gtk_vbox_new(FALSE, 0);
    m_mute_all = gtk_check_button_new_with_label(g_dgettext("kivo", "all"));
    gtk_widget_set_name(m_mute_all, "mute-all");
    gtk_box_pack_start(GTK_BOX(muting), m_mute_all, FALSE, FALSE, 0);
    GtkWidget* voices = gtk_vbox_new(FALSE, 0);
    m_voice_radios[0] = gtk_radio_button_new_with_label(nullptr, g_dgettext("kivo", "all"));
    gtk_widget_set_name(m_voice_radios[0], "voice-all");
    gtk_box_pack_start(GTK_BOX(voices), m_voice_radios[0], FALSE, FALSE, 0);
    // Starts true and is cleared by the first voice that is not muted, so the "all" box begins
    // ticked only when the four voices are muted.
    bool all_muted = true;
    for (int row = 0; row < 2; row++) {
        GtkWidget* mute_row = gtk_hbox_new(FALSE, 0);
        GtkWidget* voice_row = gtk_hbox_new(FALSE, 0);
        // Two rows of two: row 0 holds voices 0 and 1, row 1 holds 2 and 3. Labels and widget
        // names count from 1, so voice 2 is labelled "3" and named "mute3" and "voice3".
        for (int i = 2 * row; i < 2 * row + 2; i++) {
            char label[4], name[16];
            snprintf(label, sizeof(label), "%d", i + 1);
            m_voice_mute[i] = gtk_check_button_new_with_label(label);
            snprintf(name, sizeof(name), "mute%d", i + 1);
            gtk_widget_set_name(m_voice_mute[i], name);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_voice_mute[i]), muted[i]);
            all_muted = all_muted && muted[i];
            gtk_box_pack_start(GTK_BOX(mute_row), m_voice_mute[i], FALSE, FALSE, 0);
            // Joining the group of the first radio keeps the five buttons exclusive. Index 0 is
            // "all" and voice i sits at i + 1, the offset that OnVoiceChange undoes.
            m_voice_radios[i + 1] = gtk_radio_button_new_with_label(
                gtk_radio_button_get_group(GTK_RADIO_BUTTON(m_voice_radios[0])), label);
            snprintf(name, sizeof(name), "voice%d", i + 1);
            gtk_widget_set_name(m_voice_radios[i + 1], name);
            gtk_box_pack_start(GTK_BOX(voice_row), m_voice_radios[i + 1], FALSE, FALSE, 0);
        }
        gtk_box_pack_start(GTK_BOX(muting), mute_row, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(voices), voice_row, FALSE, FALSE, 0);
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_mute_all), all_muted);
    // The current voice is -1 for "all" or 0..3 for a single voice. It must agree with the active
    // radio, because OnClose stores the scales into the slot of m_current_voice.
    m_current_voice = separate_voices ? 0 : -1;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_voice_radios[separate_voices ? 1 : 0]), TRUE);
    // Called by hand because the radios have no handler yet. It needs the volume and pan scales
    // and the instrument list, so it has to come after they are built.
    SetCurrentVoiceParamsTo(m_current_voice);
    gtk_box_pack_start(GTK_BOX(side), framed("muting", muting), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(side), framed("voices", voices), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(midi), side, FALSE, FALSE, 0);
    // The toggle handlers are connected only now, after the boxes and radios have their first
    // state. Connected earlier, they would run during set-up, on widgets and fields that are not
    // all there yet.
    g_signal_connect(m_mute_all, "toggled", G_CALLBACK(OnMuteAllToggled), this);
    for (int i = 0; i < 4; i++)
        m_mute_handlers[i] = g_signal_connect(m_voice_mute[i], "toggled", G_CALLBACK(OnVoiceMuteToggled), this);
    for (GtkWidget* radio : m_voice_radios) g_signal_connect(radio, "toggled", G_CALLBACK(OnVoiceChange), this);
    gtk_notebook_append_page(GTK_NOTEBOOK(m_notebook), midi, gtk_label_new(g_dgettext("kivo", "MIDI")));

    // Page "Staff position".
    if (staff_count > 1) {
        // The list exists only when there is more than one staff; otherwise m_staff_list stays
        // null and OnClose keeps the given position. With a main window, its m_staff_contexts must
        // hold at least staff_count entries. A staff without a name is labelled "staff", and the
        // number column tells such rows apart.
        GtkListStore* staves = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
        for (int i = 0; i < staff_count; i++) {
            const KivPangoCairoText* text = main_window ? main_window->m_staff_contexts[i].m_staff_name : nullptr;
            const char* label = text && text->getText() && text->getText()[0] ? text->getText()
                                                                               : g_dgettext("kivo", "staff");
            GtkTreeIter iter;
            gtk_list_store_append(staves, &iter);
            gtk_list_store_set(staves, &iter, 0, label, 1, i, -1);
        }
        m_staff_list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(staves));
        g_object_unref(staves);
        gtk_widget_set_name(m_staff_list, "staff-list");
        gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(m_staff_list), -1, g_dgettext("kivo", "item"),
                                                    gtk_cell_renderer_text_new(), "text", 0, nullptr);
        gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(m_staff_list), -1, g_dgettext("kivo", "no"),
                                                    gtk_cell_renderer_text_new(), "text", 1, nullptr);
        // The staff's own row starts selected. OnClose takes the row selected at the end as the
        // new position, so leaving the list alone means no move.
        selectRow(m_staff_list, staff_index);
        gtk_notebook_append_page(GTK_NOTEBOOK(m_notebook), listWithScrollbar(m_staff_list, nullptr),
                                 gtk_label_new(g_dgettext("kivo", "Staff position")));
    }
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), m_notebook, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

KivStaffContextDialog::~KivStaffContextDialog() { releaseNames(); }

// Frees only strings the dialog owns. Before OnClose the pointers are the caller's, and after
// getValues they are null, which g_free accepts, so the destructor can call this at any stage.
void KivStaffContextDialog::releaseNames()
{
    if (!m_names_owned) return;
    for (char*& name : m_names) {
        g_free(name);
        name = nullptr;
    }
}

// Loads one voice's volume, pan and program into the shared widgets. Whatever they showed before
// is overwritten, so the previous voice must already have been stored by
// GetCurrentVoiceParamsFRom.
void KivStaffContextDialog::SetCurrentVoiceParamsTo(int voice)
{
    if (voice < -1 || voice > 3) KivResource::Abort("KivStaffContextDialog::SetCurrentVoiceParamsTo");
    // "All" (-1) has no storage of its own and uses slot 0, the same as the first voice.
    int slot = voice < 0 ? 0 : voice;
    gtk_range_set_value(GTK_RANGE(m_volume_scale), m_volumes[slot]);
    gtk_range_set_value(GTK_RANGE(m_pan_scale), m_pans[slot]);
    // Read back after setting, as the scale may have clamped the value. A pan of 0 shows as 20,
    // and if it is left there, storing the voice returns 0 and not 20.
    m_shown_volume = (int) lround(gtk_range_get_value(GTK_RANGE(m_volume_scale)));
    m_shown_pan = (int) lround(gtk_range_get_value(GTK_RANGE(m_pan_scale)));
    // A negative program means none: the selection is cleared, and selectedRow later reports -1
    // for it.
    if (m_programs[slot] >= 0) selectRow(m_instrument_list, m_programs[slot]);
    else gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_instrument_list)));
}

// Returns the index of the selected row, or -1 when none is selected. The path of a row in a flat
// list is just its index as text, so "5" reads as 5. The path string is freed before the check
// that may abort.
int KivStaffContextDialog::selectedRow(GtkWidget* list, const char* abort_text) const
{
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), &model, &iter)) return -1;
    gchar* path = gtk_tree_model_get_string_from_iter(model, &iter);
    int row = 0;
    bool ok = path != nullptr && sscanf(path, "%d", &row) == 1;
    g_free(path);
    if (!ok) KivResource::Abort(abort_text);
    return row;
}

// Counterpart of SetCurrentVoiceParamsTo: stores the widgets into the voice's slot and raises
// m_changed on a difference. It must run while the widgets and the m_shown values still belong to
// this voice, otherwise one voice's numbers end up in another's slot.
void KivStaffContextDialog::GetCurrentVoiceParamsFRom(int voice)
{
    if (voice < -1 || voice > 3) KivResource::Abort("KivStaffContextDialog::GetCurrentVoiceParamsFRom");
    int slot = voice < 0 ? 0 : voice;
    int volume = scaleResult(m_volume_scale, m_shown_volume, m_volumes[slot]);
    int pan = scaleResult(m_pan_scale, m_shown_pan, m_pans[slot]);
    int program = selectedRow(m_instrument_list, "KivStaffContextDialog::OnClose: error reading tree path(1)");
    if (volume != m_volumes[slot]) m_changed = true;
    if (pan != m_pans[slot]) m_changed = true;
    if (program != m_programs[slot]) m_changed = true;
    m_volumes[slot] = volume;
    m_pans[slot] = pan;
    m_programs[slot] = program;
}

gboolean KivStaffContextDialog::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data)
{
    KivStaffContextDialog* self = static_cast<KivStaffContextDialog*>(data);
    // Page 1 is the MIDI page, counting from 0 in the order the pages are appended. A page added
    // before it would move this index.
    if (gtk_notebook_get_current_page(GTK_NOTEBOOK(self->m_notebook)) != 1) return FALSE;
    double step = event->direction == GDK_SCROLL_UP ? -20.0 : event->direction == GDK_SCROLL_DOWN ? 20.0 : 0.0;
    GtkAdjustment* adjustment = self->m_instrument_adjustment;
    double value = gtk_adjustment_get_value(adjustment) + step;
    // The largest useful value leaves one full page visible: with upper 500 and page size 100, top
    // is 400, so 390 plus a step of 20 stops at 400.
    double top = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
    if (value > top) value = top;
    // The lower limit is checked last on purpose. When the list is shorter than its page, top is
    // negative, and this brings the value back to the start.
    if (value < gtk_adjustment_get_lower(adjustment)) value = gtk_adjustment_get_lower(adjustment);
    gtk_adjustment_set_value(adjustment, value);
    return FALSE;
}

// Copies the state of the "all" box to the four voices. Each box that really changes runs
// OnVoiceMuteToggled, which blocks this handler before it touches the "all" box, so the two do not
// call each other endlessly.
void KivStaffContextDialog::OnMuteAllToggled(GtkToggleButton* button, gpointer data)
{
    KivStaffContextDialog* self = static_cast<KivStaffContextDialog*>(data);
    gboolean active = gtk_toggle_button_get_active(button);
    for (GtkWidget* mute : self->m_voice_mute) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(mute), active);
}

void KivStaffContextDialog::OnVoiceMuteToggled(GtkToggleButton*, gpointer data)
{
    KivStaffContextDialog* self = static_cast<KivStaffContextDialog*>(data);
    for (int i = 0; i < 4; i++) g_signal_handler_block(self->m_voice_mute[i], self->m_mute_handlers[i]);
    int active = 0;
    for (GtkWidget* mute : self->m_voice_mute) active += gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(mute)) ? 1 : 0;
    // The "all" box is set only when the voices agree: 4 ticked turns it on, 0 turns it off, and 1
    // to 3 leave it as it is.
    if (active == 4 || active == 0) {
        // Without the block, setting the "all" box would run OnMuteAllToggled from inside this
        // handler.
        g_signal_handlers_block_by_func(self->m_mute_all, (gpointer) OnMuteAllToggled, self);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->m_mute_all), active == 4);
        g_signal_handlers_unblock_by_func(self->m_mute_all, (gpointer) OnMuteAllToggled, self);
    }
    for (int i = 0; i < 4; i++) g_signal_handler_unblock(self->m_voice_mute[i], self->m_mute_handlers[i]);
}

// One click on a radio runs this twice: GTK first reports the button that goes off, then the one
// that goes on. So the old voice is stored before the new one is loaded into the same widgets.
// Going from voice 1 to voice 3 stores slot 0, then loads slot 2.
void KivStaffContextDialog::OnVoiceChange(GtkToggleButton* button, gpointer data)
{
    KivStaffContextDialog* self = static_cast<KivStaffContextDialog*>(data);
    int voice = -1;
    for (int i = 0; i < 5; i++)
        if (self->m_voice_radios[i] == GTK_WIDGET(button)) voice = i - 1;
    if (gtk_toggle_button_get_active(button)) {
        self->SetCurrentVoiceParamsTo(voice);
        self->m_current_voice = voice;
    } else {
        self->GetCurrentVoiceParamsFRom(voice);
    }
}

// Replaces the pointer without freeing the old string, which is still the caller's at this point.
// It must therefore run once per name, before m_names_owned is set.
void KivStaffContextDialog::takeName(GtkWidget* entry, char** name)
{
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
    char* value = text && text[0] ? g_strdup(text) : nullptr;
    if (!sameName(value, *name)) m_changed = true;
    *name = value;
}

// Runs for any response, Cancel and the delete buttons included, and copies the widgets into the
// fields while they still exist. The edited values are stored even after Cancel, so the caller has
// to look at accepted, or at the two delete flags, before using them.
void KivStaffContextDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivStaffContextDialog* self = static_cast<KivStaffContextDialog*>(data);
    self->m_delete_staff = response == RESPONSE_DELETE_STAFF;
    self->m_delete_system = response == RESPONSE_DELETE_SYSTEM;
    self->m_accepted = response == GTK_RESPONSE_OK;

    // Compares with the field's old value before overwriting it, so m_changed means different from
    // what was given, not merely touched.
    auto take = [self](int value, int* field) {
        if (value != *field) self->m_changed = true;
        *field = value;
    };
    take(self->m_key_group.getKey(), &self->m_key);
    int numerator = 0, denominator = 0, symbol = 0;
    self->m_time_group.read(&numerator, &denominator, &symbol);
    // The signature is judged as a whole. If all three numbers are still the ones shown at first,
    // the given ones are restored; if one differs, all three come from the widgets.
    if (numerator == self->m_shown_numerator && denominator == self->m_shown_denominator &&
        symbol == self->m_shown_symbol) {
        numerator = self->m_numerator;
        denominator = self->m_denominator;
        symbol = self->m_symbol;
    }
    take(numerator, &self->m_numerator);
    take(denominator, &self->m_denominator);
    take(scaleResult(self->m_tempo_scale, self->m_shown_tempo, self->m_tempo), &self->m_tempo);
    take(scaleResult(self->m_chorus_scale, self->m_shown_chorus, self->m_chorus), &self->m_chorus);
    take(scaleResult(self->m_transposition_scale, self->m_shown_transposition, self->m_transposition),
         &self->m_transposition);
    take(scaleResult(self->m_reverb_scale, self->m_shown_reverb, self->m_reverb), &self->m_reverb);
    for (int i = 0; i < 4; i++) {
        bool muted = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_voice_mute[i]));
        if (muted != self->m_muted[i]) self->m_changed = true;
        self->m_muted[i] = muted;
    }
    int clef = 0, shift = 0;
    self->m_clef_group.read(&clef, &shift, &self->m_adjust_notes);
    for (int i = 0; i < 4; i++) self->takeName(self->m_name_entries[i], &self->m_names[i]);
    // From here on the strings are the dialog's own: getValues may hand them over without copying,
    // and the destructor frees them if it never does.
    self->m_names_owned = true;
    if (self->m_staff_count > 1 && self->m_staff_list != nullptr) {
        int row = self->selectedRow(self->m_staff_list, "KivStaffContextDialog::OnClose: error reading tree path(2)");
        // No selected row (-1) leaves the given position in place.
        if (row >= 0) self->m_staff_position = row;
    }
    take(shift, &self->m_octave_shift);
    take(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(self->m_channel_spin)) - 1, &self->m_channel);
    self->m_symbol = symbol;
    bool separate = !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_voice_radios[0]));
    if (separate != self->m_separate_voices) self->m_changed = true;
    self->m_separate_voices = separate;
    // The voice on display is stored only when its radio goes off, so its last edits are still in
    // the widgets and have to be fetched here, before the dialog is destroyed.
    self->GetCurrentVoiceParamsFRom(self->m_current_voice);
    // Kept apart from m_clef until getValues, which compares the two and raises m_changed on a
    // difference.
    self->m_clef_shown = self->m_clef_group.getClefIndex();
    // Comes last, since it destroys the widgets read above. The widget pointers in the object must
    // not be used afterwards; getValues works from the plain fields only.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Any output pointer may be null and is then skipped. Meant to be called once: the names are
// handed over, so a second call would return null for them.
void KivStaffContextDialog::getValues(bool* accepted, bool* separate_voices, bool* delete_staff, bool* delete_system,
                                      int* staff_position, char** staff_name, char** staff_short_name,
                                      char** group_name, char** group_short_name, int* clef, int* octave_shift,
                                      int* key, bool* adjust_notes, int* numerator, int* denominator, int* symbol,
                                      int volumes[4], int programs[4], int* channel, int* tempo, int pans[4],
                                      int* chorus, int* transposition, int* reverb, bool* changed, bool muted[4])
{
    if (m_clef_shown != m_clef) {
        m_clef = m_clef_shown;
        m_changed = true;
    }
    if (accepted) *accepted = m_accepted;
    if (separate_voices) *separate_voices = m_separate_voices;
    if (delete_staff) *delete_staff = m_delete_staff;
    if (delete_system) *delete_system = m_delete_system;
    if (staff_position) *staff_position = m_staff_position;
    char** outs[4] = {staff_name, staff_short_name, group_name, group_short_name};
    for (int i = 0; i < 4; i++) {
        // Names that never went through OnClose still belong to the caller and are duplicated, so
        // the result can be freed with g_free in both cases. A name nobody asked for is freed at
        // once.
        char* copy = m_names_owned ? m_names[i] : g_strdup(m_names[i]);
        if (outs[i]) *outs[i] = copy;
        else g_free(copy);
        m_names[i] = nullptr;
    }
    m_names_owned = true;
    if (clef) *clef = m_clef;
    if (octave_shift) *octave_shift = m_octave_shift;
    if (key) *key = m_key;
    if (adjust_notes) *adjust_notes = m_adjust_notes;
    if (numerator) *numerator = m_numerator;
    if (denominator) *denominator = m_denominator;
    if (symbol) *symbol = m_symbol;
    for (int i = 0; i < 4; i++) {
        if (volumes) volumes[i] = m_volumes[i];
        if (programs) programs[i] = m_programs[i];
        if (pans) pans[i] = m_pans[i];
        if (muted) muted[i] = m_muted[i];
    }
    if (channel) *channel = m_channel;
    if (tempo) *tempo = m_tempo;
    if (chorus) *chorus = m_chorus;
    if (transposition) *transposition = m_transposition;
    if (reverb) *reverb = m_reverb;
    // The fields may differ from the given values after Cancel or a delete response too, so a
    // change is reported only together with acceptance.
    if (changed) *changed = m_accepted && m_changed;
}
