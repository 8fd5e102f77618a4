#ifndef KIV_CLEF_CONFIG_DIALOG_H
#define KIV_CLEF_CONFIG_DIALOG_H

// Asks for a clef change (kind and octave shift) and whether the following notes keep their
// pitches; the next click places it.

#include <gtk/gtk.h>

#include "dialogs/KivClefGroup.h"

class KivClefConfigDialog {
public:
    static constexpr int CLEF_AREA_HEIGHT = 120;

    KivClefConfigDialog(GtkWindow* parent, int clef, int octave_shift);
    void getValues(bool* accepted, int* clef, int* octave_shift, bool* adjust_notes);

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

private:
    KivClefGroup m_group;
    int m_octave_shift = 0;
    bool m_accepted = false;
    bool m_adjust_notes = true;
    int m_clef = 0;
    int m_clef_shown = 0;
};

#endif
