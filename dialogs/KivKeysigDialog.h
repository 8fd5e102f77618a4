#ifndef KIV_KEYSIG_DIALOG_H
#define KIV_KEYSIG_DIALOG_H

// Asks for a key change and whether the following notes keep their pitches; the next click
// places it.

#include <gtk/gtk.h>

#include "dialogs/KivKeyGroup.h"

class KivKeysigDialog {
public:
    KivKeysigDialog(GtkWindow* parent, int key);
    void getValues(bool* accepted, int* key, bool* adjust_notes) const;

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

private:
    KivKeyGroup m_group;
    GtkWidget* m_adjust_check = nullptr;   // "adjust-notes"
    bool m_accepted = false;
    int m_key = 0;
    bool m_adjust_notes = true;
};

#endif
