#ifndef KIV_TUPLET_DIALOG_H
#define KIV_TUPLET_DIALOG_H

// Asks for the tuplet value (2..13) that the selected notes are turned into, and whether the
// second conversion method is used.

#include <gtk/gtk.h>

class KivTupletDialog {
public:
    explicit KivTupletDialog(GtkWindow* parent);
    void getValues(bool* accepted, int* tuplet_value, int* method2) const;

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

private:
    GtkWidget* m_spin = nullptr;           // "tuplet-value"
    GtkWidget* m_method2_check = nullptr;  // "method2"
    bool m_accepted = false;
    int m_method2 = 0;
    int m_tuplet_value = 3;
};

#endif
