#ifndef KIV_STAFF_CONTEXT_DIALOG_H
#define KIV_STAFF_CONTEXT_DIALOG_H

// Edits one staff's settings with the score's time signature and tempo, and offers to delete
// the staff or the system or to move the staff. A setting left alone comes back exactly as it
// was given, also when its widget could not show it (a chorus of 0 on a 20..127 scale, a
// 333 bpm tempo, 21/8).

#include <gtk/gtk.h>

#include "dialogs/KivClefGroup.h"
#include "dialogs/KivKeyGroup.h"
#include "dialogs/KivTimeSignatureGroup.h"

class KivMainWindow;

class KivStaffContextDialog {
public:
    static constexpr int RESPONSE_DELETE_STAFF = 12;
    static constexpr int RESPONSE_DELETE_SYSTEM = 13;
    static constexpr int CLEF_AREA_HEIGHT = 120;

    // Names may be null. Channel 0..15; tempo in beats per minute.
    KivStaffContextDialog(GtkWindow* parent, KivMainWindow* main_window, bool separate_voices, bool offer_delete_system,
                          int staff_count, int staff_index, const char* staff_name, const char* staff_short_name,
                          const char* group_name, const char* group_short_name, int clef, int octave_shift, int key,
                          int numerator, int denominator, int symbol, const int volumes[4], const int programs[4],
                          int channel, int tempo, const int pans[4], int chorus, int transposition, int reverb,
                          const bool muted[4]);
    ~KivStaffContextDialog();
    KivStaffContextDialog(const KivStaffContextDialog&) = delete;
    KivStaffContextDialog& operator=(const KivStaffContextDialog&) = delete;

    // The names are heap copies (g_free) or null and pass to the caller.
    void getValues(bool* accepted, bool* separate_voices, bool* delete_staff, bool* delete_system, int* staff_position,
                   char** staff_name, char** staff_short_name, char** group_name, char** group_short_name, int* clef,
                   int* octave_shift, int* key, bool* adjust_notes, int* numerator, int* denominator, int* symbol,
                   int volumes[4], int programs[4], int* channel, int* tempo, int pans[4], int* chorus,
                   int* transposition, int* reverb, bool* changed, bool muted[4]);

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);
    static gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer data);
    static void OnMuteAllToggled(GtkToggleButton* button, gpointer data);
    static void OnVoiceMuteToggled(GtkToggleButton* button, gpointer data);
    static void OnVoiceChange(GtkToggleButton* button, gpointer data);
    void SetCurrentVoiceParamsTo(int voice);
    void GetCurrentVoiceParamsFRom(int voice);

private:
    // A scale showing value; remembers what it showed so an untouched one gives the given value.
    GtkWidget* makeScale(const char* name, int low, int high, int value, int* shown);
    // The value of a scale: the given one when the shown one is still there.
    static int scaleResult(GtkWidget* scale, int shown, int given);
    int selectedRow(GtkWidget* list, const char* abort_text) const;
    void takeName(GtkWidget* entry, char** name);
    void releaseNames();

    KivClefGroup m_clef_group;
    KivKeyGroup m_key_group;
    KivTimeSignatureGroup m_time_group;
    GtkWidget* m_instrument_list = nullptr;
    GtkWidget* m_volume_scale = nullptr;
    GtkWidget* m_pan_scale = nullptr;
    GtkWidget* m_tempo_scale = nullptr;
    GtkWidget* m_chorus_scale = nullptr;
    GtkWidget* m_transposition_scale = nullptr;
    GtkWidget* m_reverb_scale = nullptr;
    GtkWidget* m_channel_spin = nullptr;
    GtkWidget* m_mute_all = nullptr;
    GtkWidget* m_voice_mute[4] = {};
    GtkWidget* m_staff_list = nullptr;
    GtkWidget* m_name_entries[4] = {};
    GtkWidget* m_voice_radios[5] = {};   // "all", "1".."4"
    GtkWidget* m_notebook = nullptr;
    GtkAdjustment* m_instrument_adjustment = nullptr;
    gulong m_mute_handlers[4] = {};

    int m_current_voice = -1;
    bool m_separate_voices = false;
    int m_octave_shift = 0;
    int m_tempo = 120;
    int m_chorus = 0;
    int m_transposition = 0;
    int m_reverb = 0;
    int m_channel = 0;
    bool m_accepted = false;
    int m_numerator = 4;
    int m_denominator = 4;
    int m_symbol = 0;
    int m_key = 0;
    int m_clef = 0;
    int m_clef_shown = 0;
    bool m_adjust_notes = true;
    int m_programs[4] = {};
    int m_pans[4] = {};
    int m_volumes[4] = {};
    bool m_changed = false;
    bool m_delete_staff = false;
    bool m_delete_system = false;
    int m_staff_position = 0;
    int m_staff_count = 1;
    char* m_names[4] = {};           // the caller's until OnClose, then own copies
    bool m_names_owned = false;
    bool m_muted[4] = {};

    // What the widgets showed at first, so that untouched ones give back the given values.
    int m_shown_tempo = 0, m_shown_chorus = 0, m_shown_reverb = 0, m_shown_transposition = 0;
    int m_shown_numerator = 0, m_shown_denominator = 0, m_shown_symbol = 0;
    int m_shown_volume = 0, m_shown_pan = 0;   // of the current voice's slot
};

#endif
