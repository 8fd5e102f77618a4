/*
 * Runs a modal dialog for the settings of a MIDI recording and keeps what the user confirms. The
 * constructor copies its arguments into the members, builds the widgets from them and hands the
 * dialog to KivDialogRunner as its last step. The toggle and scroll callbacks receive the object
 * as their data and work on the stored widget pointers. OnClose reads the widgets back into the
 * members only for OK, then destroys the dialog and clears those pointers. After any other outcome
 * getValues therefore returns the constructor's arguments, and the caller tells the cases apart by
 * the accepted flag.
 */
#include "dialogs/KivMidiRecordConfigDialog.h"

#include <cstdio>
#include <initializer_list>

#include "dialogs/KivTimeSignatureGroup.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"

namespace {

// The label is translated but the widget name is not, so the name stays the same in every
// language. The state is set before a caller can connect a "toggled" handler, so no handler runs
// for it.
GtkWidget* namedToggle(const char* label, const char* name, bool active)
{
    GtkWidget* button = gtk_toggle_button_new_with_label(g_dgettext("kivo", label));
    gtk_widget_set_name(button, name);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), active);
    return button;
}

// Returns the frame and passes the scale inside it back through scale. The frame owns the scale
// once it is added, so the stored pointer is good only until the dialog is destroyed.
GtkWidget* verticalScaleFrame(const char* title, const char* name, double low, double high, double step,
                              double value, GtkWidget** scale)
{
    GtkWidget* frame = gtk_frame_new(g_dgettext("kivo", title));
    *scale = gtk_vscale_new_with_range(low, high, step);
    gtk_widget_set_name(*scale, name);
    gtk_scale_set_digits(GTK_SCALE(*scale), 0);
    // A vertical range has its low end at the top by default; inverting it makes upward mean more.
    gtk_range_set_inverted(GTK_RANGE(*scale), TRUE);
    // GTK limits the value to low..high, so a setting outside the scale shows as the nearest end.
    gtk_range_set_value(GTK_RANGE(*scale), value);
    gtk_container_add(GTK_CONTAINER(frame), *scale);
    return frame;
}

// Keeps two toggles from being on together: while active_one is pressed, other is released and
// greyed out. Releasing other fires its own "toggled" handler, which comes back here with the
// roles swapped, finds that button off and merely makes active_one sensitive, so the nesting ends
// after one level.
void exclude(GtkWidget* active_one, GtkWidget* other)
{
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(active_one))) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(other), FALSE);
        gtk_widget_set_sensitive(other, FALSE);
    } else {
        gtk_widget_set_sensitive(other, TRUE);
    }
}

}   // namespace

// The callbacks hold a bare pointer to this object, so it must stay alive and in place until the
// dialog has closed.
KivMidiRecordConfigDialog::KivMidiRecordConfigDialog(GtkWindow* parent, int numerator, int denominator, int program,
                                                     int tempo, int volume, bool triplet_recognition,
                                                     bool force_piano, bool dont_split_tracks, int key)
    : m_numerator(numerator), m_denominator(denominator), m_program(program), m_tempo(tempo), m_volume(volume),
      m_triplet_recognition(triplet_recognition), m_force_piano(force_piano), m_dont_split_tracks(dont_split_tracks),
      m_key(key)
{
    if (!KivDialogRunner::haveDisplay()) return;   // nothing to show: not accepted
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Config Record"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    // Time signature.
    GtkWidget* time_frame = gtk_frame_new(g_dgettext("kivo", "time signature"));
    GtkWidget* time_column = gtk_vbox_new(FALSE, 5);
    gtk_container_add(GTK_CONTAINER(time_frame), time_column);
    GtkWidget* row = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(g_dgettext("kivo", "Numerator:")), FALSE, FALSE, 0);
    m_numerator_spin = gtk_spin_button_new_with_range(1.0, 20.0, 1.0);
    gtk_widget_set_name(m_numerator_spin, "numerator");
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(m_numerator_spin), 0);
    // The spin button limits the value to its range, so a numerator of 24 would show as 20 and be
    // stored as 20 on OK.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_numerator_spin), numerator);
    gtk_box_pack_end(GTK_BOX(row), m_numerator_spin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(time_column), row, FALSE, FALSE, 0);
    row = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(g_dgettext("kivo", "Denominator:")), FALSE, FALSE, 0);
    m_denominator_combo = gtk_combo_box_text_new();
    gtk_widget_set_name(m_denominator_combo, "denominator");
    // Only the position of an entry is converted to and from a denominator, so this order must
    // match the indices that denominatorIndex and denominatorOfIndex use.
    for (const char* entry : {"2", "4", "8", "16"})
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_denominator_combo), entry);
    gtk_combo_box_set_active(GTK_COMBO_BOX(m_denominator_combo), KivTimeSignatureGroup::denominatorIndex(denominator));
    gtk_box_pack_end(GTK_BOX(row), m_denominator_combo, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(time_column), row, FALSE, FALSE, 0);

    // Note-shaping options.
    m_triplet_button = namedToggle("triplet recognition", "triplet-recognition", triplet_recognition);
    m_force_piano_button = namedToggle("force piano", "force-piano", force_piano);
    m_dont_split_button = namedToggle("don't split tracks", "dont-split-tracks", dont_split_tracks);
    // The handlers are connected only below, so the starting states trigger nothing and the
    // greying that exclude would do is done by hand.
    if (dont_split_tracks)
        gtk_widget_set_sensitive(m_force_piano_button, FALSE);
    else if (force_piano)
        gtk_widget_set_sensitive(m_dont_split_button, FALSE);
    g_signal_connect(m_force_piano_button, "toggled", G_CALLBACK(OnForcePianoToggled), this);
    g_signal_connect(m_dont_split_button, "toggled", G_CALLBACK(OnDontSplitToggled), this);
    GtkWidget* options = gtk_vbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(options), time_frame, FALSE, FALSE, 0);
    for (GtkWidget* button : {m_triplet_button, m_force_piano_button, m_dont_split_button})
        gtk_box_pack_start(GTK_BOX(options), button, FALSE, FALSE, 0);

    // Program list.
    GtkListStore* store = gtk_list_store_new(2, G_TYPE_INT, G_TYPE_STRING);
    // Rows are added in program order and the list is flat, so a row's index equals its program
    // number. OnClose depends on this when it turns the selected row back into a program.
    for (int i = 0; i < KivResource::INSTRUMENT_COUNT; i++) {
        GtkTreeIter iter;
        const char* name = KivResource::m_gm_instrument_names[i];
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, 0, i, 1, g_dgettext("kivo", name ? name : ""), -1);
    }
    m_program_list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference to the model, so after this the store lives exactly as long
    // as the view needs it.
    g_object_unref(store);
    gtk_widget_set_name(m_program_list, "program-list");
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(m_program_list), -1, g_dgettext("kivo", "no"),
                                                gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(m_program_list), -1, g_dgettext("kivo", "instruments"),
                                                gtk_cell_renderer_text_new(), "text", 1, nullptr);
    gtk_widget_set_size_request(m_program_list, 200, 200);
    // The list is not inside a scrolled window, so this one adjustment is shared by hand between
    // the view, the scrollbar and OnScroll. The numbers are only a start: the view sets the bounds
    // from its content once it is laid out.
    m_list_adjustment = GTK_ADJUSTMENT(gtk_adjustment_new(0.0, 0.0, 128.0, 1.0, 10.0, 10.0));
    gtk_tree_view_set_vadjustment(GTK_TREE_VIEW(m_program_list), m_list_adjustment);
    GtkWidget* scrollbar = gtk_vscrollbar_new(m_list_adjustment);
    // Setting the cursor also selects the row, which is what OnClose reads. A program outside the
    // list leaves the cursor unset.
    if (program >= 0 && program < KivResource::INSTRUMENT_COUNT) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(program, -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(m_program_list), path, nullptr, FALSE);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(m_program_list), path, nullptr, FALSE, 0.0, 0.0);
        gtk_tree_path_free(path);
    }
    g_signal_connect(dialog, "scroll-event", G_CALLBACK(OnScroll), this);

    // The scale works in beats per minute: a stored 170000 gives 170000 * 60 / 100000 = 102. A
    // stored 300000 would give 180, be limited to 144 and come back from OK as 240000.
    GtkWidget* tempo_frame = verticalScaleFrame("tempo", "tempo", 6.0, 144.0, 24.0, tempo * 60.0 / 100000.0,
                                                &m_tempo_scale);
    GtkWidget* volume_frame = verticalScaleFrame("volume", "volume", 0.0, 127.0, 1.0, volume, &m_volume_scale);

    GtkWidget* top = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(top), m_program_list, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(top), scrollbar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(top), options, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(top), tempo_frame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(top), volume_frame, FALSE, FALSE, 0);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content), top, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), m_key_group.build(key), FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

void KivMidiRecordConfigDialog::OnForcePianoToggled(GtkToggleButton*, gpointer data)
{
    KivMidiRecordConfigDialog* self = static_cast<KivMidiRecordConfigDialog*>(data);
    exclude(self->m_force_piano_button, self->m_dont_split_button);
}

void KivMidiRecordConfigDialog::OnDontSplitToggled(GtkToggleButton*, gpointer data)
{
    KivMidiRecordConfigDialog* self = static_cast<KivMidiRecordConfigDialog*>(data);
    exclude(self->m_dont_split_button, self->m_force_piano_button);
}

// Moves the list 20 units for each wheel step up or down and ignores other directions. Returning
// FALSE lets GTK go on handling the event.
gboolean KivMidiRecordConfigDialog::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data)
{
    KivMidiRecordConfigDialog* self = static_cast<KivMidiRecordConfigDialog*>(data);
    if (self->m_list_adjustment == nullptr || event == nullptr) return FALSE;
    double value = gtk_adjustment_get_value(self->m_list_adjustment);
    if (event->direction == GDK_SCROLL_UP) value -= 20.0;
    else if (event->direction == GDK_SCROLL_DOWN) value += 20.0;
    else return FALSE;
    // The highest useful value is the upper bound less one page. With bounds 0..128 and a page of
    // 10 that is 118, so scrolling down from 110 gives 130 and then 118. The lower limit is
    // applied last, so a list shorter than its page stays at the top instead of getting a negative
    // value.
    const double lower = gtk_adjustment_get_lower(self->m_list_adjustment);
    const double upper = gtk_adjustment_get_upper(self->m_list_adjustment) -
                         gtk_adjustment_get_page_size(self->m_list_adjustment);
    if (value > upper) value = upper;
    if (value < lower) value = lower;
    gtk_adjustment_set_value(self->m_list_adjustment, value);
    return FALSE;
}

// A response other than OK, such as closing the window, leaves the settings as the constructor
// received them.
void KivMidiRecordConfigDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivMidiRecordConfigDialog* self = static_cast<KivMidiRecordConfigDialog*>(data);
    self->m_accepted = response == GTK_RESPONSE_OK;
    if (self->m_accepted) {
        self->m_numerator = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(self->m_numerator_spin));
        self->m_denominator =
            KivTimeSignatureGroup::denominatorOfIndex(gtk_combo_box_get_active(GTK_COMBO_BOX(self->m_denominator_combo)));
        // This stands when no row is selected.
        self->m_program = 0;
        GtkTreeModel* model = nullptr;
        GtkTreeIter iter;
        GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(self->m_program_list));
        if (gtk_tree_selection_get_selected(selection, &model, &iter)) {
            // In a flat list the path text is just the row index, such as "40" for program 40. The
            // text belongs to this method, so it is freed before the check that may abort.
            gchar* text = gtk_tree_model_get_string_from_iter(model, &iter);
            int row = 0;
            const bool read = text != nullptr && sscanf(text, "%d", &row) == 1;
            g_free(text);
            if (!read) KivResource::Abort("KivMidiRecordConfigDialog::OnClose: error reading tree path(1)");
            self->m_program = row;
        }
        self->m_triplet_recognition = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_triplet_button));
        self->m_force_piano = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_force_piano_button));
        self->m_dont_split_tracks = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_dont_split_button));
        // Reverses the conversion made for the scale and drops any fraction: 102 gives 170000,
        // while 100 gives 166666.
        self->m_tempo = (int)(gtk_range_get_value(GTK_RANGE(self->m_tempo_scale)) * 100000.0 / 60.0);
        self->m_volume = (int)gtk_range_get_value(GTK_RANGE(self->m_volume_scale));
        self->m_key = self->m_key_group.getKey();
    }
    // The scroll handler may not reach the list once the dialog is gone.
    self->m_list_adjustment = nullptr;
    // The reads above must come before this call, because the child widgets are destroyed along
    // with the dialog.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    self->m_program_list = self->m_numerator_spin = self->m_denominator_combo = nullptr;
    self->m_triplet_button = self->m_force_piano_button = self->m_dont_split_button = nullptr;
    self->m_tempo_scale = self->m_volume_scale = nullptr;
}

// A null pointer skips that value. Only members are read, so this works after the widgets are
// gone.
void KivMidiRecordConfigDialog::getValues(bool* accepted, int* numerator, int* denominator, int* program, int* tempo,
                                          int* volume, bool* triplet_recognition, bool* force_piano,
                                          bool* dont_split_tracks, int* key) const
{
    if (accepted) *accepted = m_accepted;
    if (numerator) *numerator = m_numerator;
    if (denominator) *denominator = m_denominator;
    if (program) *program = m_program;
    if (tempo) *tempo = m_tempo;
    if (volume) *volume = m_volume;
    if (triplet_recognition) *triplet_recognition = m_triplet_recognition;
    if (force_piano) *force_piano = m_force_piano;
    if (dont_split_tracks) *dont_split_tracks = m_dont_split_tracks;
    if (key) *key = m_key;
}
