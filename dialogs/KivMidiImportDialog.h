#ifndef KIV_MIDI_IMPORT_DIALOG_H
#define KIV_MIDI_IMPORT_DIALOG_H

// Chooses a Standard MIDI File and how it becomes notes: triplet recognition, how densely
// tempo and volume changes are kept, and whether instruments are forced to piano, sorted,
// or kept one staff per track.

#include <gtk/gtk.h>

class KivMidiImportDialog {
public:
    // folder_slot and file_slot are caller-owned g_malloc texts (or null); on OK they are
    // replaced by the chooser's folder and file (null when the chooser has none).
    KivMidiImportDialog(GtkWindow* parent, char** folder_slot, char** file_slot);
    // Densities are 100 - slider value, limited to 0..100.
    void getValues(bool* accepted, bool* triplet_recognition, int* tempo_density, int* volume_density,
                   bool* force_piano, bool* sort_instruments, bool* dont_split_tracks) const;

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);
    static void OnForcePianoToggled(GtkToggleButton* button, gpointer data);
    static void OnDontSplitToggled(GtkToggleButton* button, gpointer data);

private:
    // Widget names: "triplet-recognition", "tempo-density", "volume-density", "chooser",
    // "force-piano", "sort-instruments", "dont-split-tracks".
    GtkWidget* m_triplet_button = nullptr;
    GtkWidget* m_tempo_scale = nullptr;
    GtkWidget* m_volume_scale = nullptr;
    GtkWidget* m_chooser = nullptr;
    GtkWidget* m_force_piano_button = nullptr;
    GtkWidget* m_sort_instruments_button = nullptr;
    GtkWidget* m_dont_split_button = nullptr;
    bool m_accepted = false;
    bool m_triplet_recognition = true;
    int m_tempo_value = 20;
    int m_volume_value = 20;
    bool m_force_piano = false;
    bool m_sort_instruments = false;
    bool m_dont_split_tracks = false;
    char** m_folder_slot = nullptr;
    char** m_file_slot = nullptr;
};

#endif
