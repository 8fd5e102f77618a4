/*
 * Asks for a MIDI file and its import options, and keeps the answers in members so that they
 * outlast the widgets. The constructor builds and runs the dialog, while two toggle handlers keep
 * "force piano" and "don't split tracks" from being active together. The response handler copies
 * the widget states and, on OK only, replaces the caller's folder and file strings before it
 * destroys the dialog. Slider positions are stored as they are and turned into densities only when
 * the values are fetched.
 */
#include "dialogs/KivMidiImportDialog.h"

#include <initializer_list>

#include "resources/KivDialogRunner.h"
#include "resources/KivFileFilter.h"

namespace {

// The label is translated but the widget name is not, so the name stays the same in every
// language.
GtkWidget* namedToggle(const char* label, const char* name, bool active)
{
    GtkWidget* button = gtk_toggle_button_new_with_label(g_dgettext("kivo", label));
    gtk_widget_set_name(button, name);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), active);
    return button;
}

// Hands the slider back through scale, because OnClose must read it later; the returned frame
// contains it. The start position 20 corresponds to a density of 80.
GtkWidget* densityFrame(const char* title, const char* name, GtkWidget** scale)
{
    GtkWidget* frame = gtk_frame_new(g_dgettext("kivo", title));
    *scale = gtk_hscale_new_with_range(0.0, 100.0, 1.0);
    gtk_widget_set_name(*scale, name);
    gtk_scale_set_digits(GTK_SCALE(*scale), 0);
    gtk_range_set_value(GTK_RANGE(*scale), 20.0);
    gtk_container_add(GTK_CONTAINER(frame), *scale);
    return frame;
}

// The title must already be translated, and the pattern array must end with a null pointer, which
// stops the loop.
void addFilter(GtkWidget* chooser, const char* title, const char* const* patterns)
{
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, title);
    for (; *patterns; patterns++) gtk_file_filter_add_pattern(filter, *patterns);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
}

// An active first toggle makes the second one inactive and insensitive.
void exclude(GtkWidget* active_one, GtkWidget* other)
{
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(active_one))) {
        // If this changes the other toggle, its own handler calls exclude with the roles swapped.
        // That call finds it inactive and only makes the first one sensitive, so the recursion
        // ends there.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(other), FALSE);
        gtk_widget_set_sensitive(other, FALSE);
    } else {
        gtk_widget_set_sensitive(other, TRUE);
    }
}

int sliderValue(GtkWidget* scale)
{
    const double value = gtk_range_get_value(GTK_RANGE(scale));
    return (int)(value + (value < 0 ? -0.5 : 0.5));
}

// The slider runs against the density: 0 gives 100, 20 gives 80 and 100 gives 0. Results outside 0
// to 100 are clamped.
int density(int slider)
{
    const int d = 100 - slider;
    return d < 0 ? 0 : (d > 100 ? 100 : d);
}

}   // namespace

// Keeps the addresses of the caller's strings, not copies, so both slots must outlive the dialog.
// Either slot may be null, and the strings must be ones that g_free can release.
KivMidiImportDialog::KivMidiImportDialog(GtkWindow* parent, char** folder_slot, char** file_slot)
    : m_folder_slot(folder_slot), m_file_slot(file_slot)
{
    if (!KivDialogRunner::haveDisplay()) return;   // nothing to show: not accepted
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "MIDI import"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 500, 450);

    m_chooser = gtk_file_chooser_widget_new(GTK_FILE_CHOOSER_ACTION_OPEN);
    gtk_widget_set_name(m_chooser, "chooser");
    // A null slot, a null string and an empty string all count as no folder. Both pointers only
    // borrow the slot's string, which OnClose frees on OK, so they must not be used after the
    // dialog has run.
    const char* folder = (folder_slot && *folder_slot && **folder_slot) ? *folder_slot : nullptr;
    const char* file = (file_slot && *file_slot && **file_slot) ? *file_slot : nullptr;
    KivFileFilter::openIn(m_chooser, folder);
    if (file) {
        // A relative name is joined to the folder, so "songs" and "a.mid" give "songs/a.mid" on
        // Unix. An absolute path, or a name without a folder, is used unchanged.
        gchar* path = (g_path_is_absolute(file) || folder == nullptr) ? g_strdup(file)
                                                                     : g_build_filename(folder, file, nullptr);
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(m_chooser), path);
        g_free(path);
    }
    static const char* const midi_patterns[] = {"*.mid", "*.midi", nullptr};
    static const char* const all_patterns[] = {"*", nullptr};
    addFilter(m_chooser, g_dgettext("kivo", ".mid,.midi (MIDI-Files)"), midi_patterns);
    addFilter(m_chooser, g_dgettext("kivo", "* (All Files)"), all_patterns);

    GtkWidget* left = gtk_vbox_new(FALSE, 2);
    m_triplet_button = namedToggle("triplet recognition", "triplet-recognition", true);
    m_sort_instruments_button = namedToggle("sort instruments", "sort-instruments", false);
    m_force_piano_button = namedToggle("force piano", "force-piano", false);
    m_dont_split_button = namedToggle("don't split tracks", "dont-split-tracks", false);
    for (GtkWidget* button : {m_triplet_button, m_sort_instruments_button, m_force_piano_button, m_dont_split_button})
        gtk_box_pack_start(GTK_BOX(left), button, FALSE, FALSE, 0);
    // Connected after the start values are set. Both toggles start inactive, so the exclusion
    // holds from the beginning.
    g_signal_connect(m_force_piano_button, "toggled", G_CALLBACK(OnForcePianoToggled), this);
    g_signal_connect(m_dont_split_button, "toggled", G_CALLBACK(OnDontSplitToggled), this);

    GtkWidget* right = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(right), densityFrame("tempo density", "tempo-density", &m_tempo_scale), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(right), densityFrame("volume density", "volume-density", &m_volume_scale), FALSE, FALSE, 0);

    GtkWidget* columns = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(columns), left, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(columns), right, TRUE, TRUE, 0);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content), columns, FALSE, FALSE, 0);
    // Only the chooser expands, so it takes the extra height when the dialog grows.
    gtk_box_pack_start(GTK_BOX(content), m_chooser, TRUE, TRUE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

void KivMidiImportDialog::OnForcePianoToggled(GtkToggleButton*, gpointer data)
{
    KivMidiImportDialog* self = static_cast<KivMidiImportDialog*>(data);
    exclude(self->m_force_piano_button, self->m_dont_split_button);
}

// Mirrors OnForcePianoToggled with the arguments swapped; releasing the toggle makes the other one
// available again.
void KivMidiImportDialog::OnDontSplitToggled(GtkToggleButton*, gpointer data)
{
    KivMidiImportDialog* self = static_cast<KivMidiImportDialog*>(data);
    exclude(self->m_dont_split_button, self->m_force_piano_button);
}

void KivMidiImportDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivMidiImportDialog* self = static_cast<KivMidiImportDialog*>(data);
    // Any response other than OK leaves both caller strings untouched.
    self->m_accepted = response == GTK_RESPONSE_OK;
    if (self->m_accepted) {
        if (self->m_folder_slot) {
            // The slot owns its string, so the old one is freed first. The slot stays null if the
            // chooser has no folder to report.
            g_free(*self->m_folder_slot);
            *self->m_folder_slot = nullptr;
            gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(self->m_chooser));
            if (folder && *folder) *self->m_folder_slot = g_strdup(folder);
            g_free(folder);
        }
        if (self->m_file_slot) {
            g_free(*self->m_file_slot);
            *self->m_file_slot = nullptr;
            // This is a full path, so the next dialog opened with this slot takes the absolute
            // branch. With nothing selected it is null, and the caller can get an accepted result
            // without a file.
            gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self->m_chooser));
            if (file) *self->m_file_slot = g_strdup(file);
            g_free(file);
        }
    }
    // The options are read for every response, and before the destroy call that ends the widgets'
    // life.
    self->m_triplet_recognition = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_triplet_button));
    self->m_force_piano = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_force_piano_button));
    self->m_sort_instruments = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_sort_instruments_button));
    self->m_dont_split_tracks = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_dont_split_button));
    self->m_tempo_value = sliderValue(self->m_tempo_scale);
    self->m_volume_value = sliderValue(self->m_volume_scale);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // The widgets are gone now, so the pointers are cleared instead of being left dangling.
    self->m_triplet_button = self->m_tempo_scale = self->m_volume_scale = self->m_chooser = nullptr;
    self->m_force_piano_button = self->m_sort_instruments_button = self->m_dont_split_button = nullptr;
}

// Null output pointers are skipped. Sliders left at 20 are returned as densities of 80.
void KivMidiImportDialog::getValues(bool* accepted, bool* triplet_recognition, int* tempo_density,
                                    int* volume_density, bool* force_piano, bool* sort_instruments,
                                    bool* dont_split_tracks) const
{
    if (accepted) *accepted = m_accepted;
    if (triplet_recognition) *triplet_recognition = m_triplet_recognition;
    if (tempo_density) *tempo_density = density(m_tempo_value);
    if (volume_density) *volume_density = density(m_volume_value);
    if (force_piano) *force_piano = m_force_piano;
    if (sort_instruments) *sort_instruments = m_sort_instruments;
    if (dont_split_tracks) *dont_split_tracks = m_dont_split_tracks;
}
