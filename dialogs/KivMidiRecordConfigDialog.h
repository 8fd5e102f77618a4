#ifndef KIV_MIDI_RECORD_CONFIG_DIALOG_H
#define KIV_MIDI_RECORD_CONFIG_DIALOG_H

// Edits the settings of a MIDI recording: the time signature and key the recorded notes are
// written in, the instrument, the metronome tempo and volume, and the note-shaping options.
// The tempo is kept as beats per minute x 100000 / 60.

#include <gtk/gtk.h>

#include "dialogs/KivKeyGroup.h"

class KivMidiRecordConfigDialog {
public:
    KivMidiRecordConfigDialog(GtkWindow* parent, int numerator, int denominator, int program, int tempo,
                              int volume, bool triplet_recognition, bool force_piano,
                              bool dont_split_tracks, int key);
    void getValues(bool* accepted, int* numerator, int* denominator, int* program, int* tempo, int* volume,
                   bool* triplet_recognition, bool* force_piano, bool* dont_split_tracks, int* key) const;

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);
    static void OnForcePianoToggled(GtkToggleButton* button, gpointer data);
    static void OnDontSplitToggled(GtkToggleButton* button, gpointer data);
    static gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer data);

private:
    // Widget names: "program-list", "numerator", "denominator", "triplet-recognition",
    // "force-piano", "dont-split-tracks", "tempo", "volume", and the key group's "key-6".."key6".
    GtkAdjustment* m_list_adjustment = nullptr;
    GtkWidget* m_program_list = nullptr;
    GtkWidget* m_numerator_spin = nullptr;
    GtkWidget* m_denominator_combo = nullptr;
    GtkWidget* m_triplet_button = nullptr;
    GtkWidget* m_force_piano_button = nullptr;
    GtkWidget* m_dont_split_button = nullptr;
    GtkWidget* m_tempo_scale = nullptr;
    GtkWidget* m_volume_scale = nullptr;
    KivKeyGroup m_key_group;

    bool m_accepted = false;
    int m_numerator = 4;
    int m_denominator = 4;
    int m_program = 0;
    int m_tempo = 170000;
    int m_volume = 64;
    bool m_triplet_recognition = true;
    bool m_force_piano = false;
    bool m_dont_split_tracks = false;
    int m_key = 0;
};

#endif
