#ifndef KIV_SELECTOR_DIALOG_H
#define KIV_SELECTOR_DIALOG_H

// Picks the staves of a score-wide operation by check buttons; in transpose mode it also
// asks for the number of half-tones. Drum staves (MIDI channel 10) start unchecked, and
// switching "use selection" back and forth restores that initial choice.

#include <gtk/gtk.h>

struct StaffContext;

class KivSelectorDialog {
public:
    KivSelectorDialog(GtkWindow* parent, bool transpose_mode, unsigned char* selection,
                      bool use_selection_offered, StaffContext* staff_contexts, int staff_count);
    ~KivSelectorDialog();
    KivSelectorDialog(const KivSelectorDialog&) = delete;
    KivSelectorDialog& operator=(const KivSelectorDialog&) = delete;

    // half_tones is written in transpose mode only.
    void getValues(bool* accepted, int* half_tones, bool* use_selection) const;

    static void OnAll(GtkWidget* button, gpointer data);
    static void OnNone(GtkWidget* button, gpointer data);
    static void OnUseSelectionToggled(GtkToggleButton* button, gpointer data);
    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

private:
    void restoreInitialStates();

    GtkWidget* m_all_button = nullptr;
    GtkWidget* m_none_button = nullptr;
    GtkWidget* m_half_tones_spin = nullptr;
    GtkWidget* m_use_selection_button = nullptr;
    GtkWidget** m_staff_buttons = nullptr;     // staff_count entries, released by OnClose
    bool* m_initial_states = nullptr;          // per staff: checked at first (not a drum staff)
    bool m_transpose_mode = false;
    unsigned char* m_selection = nullptr;
    bool m_use_selection = false;
    bool m_accepted = false;
    int m_half_tones = 0;
    int m_staff_count = 0;
};

#endif
