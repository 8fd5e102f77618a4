#ifndef KIV_SPACEMENT_DIALOG_H
#define KIV_SPACEMENT_DIALOG_H

// Asks for the horizontal spacing factor of the score (0.4 .. 2.0, 1.0 is normal width).

#include <gtk/gtk.h>

class KivSpacementDialog {
public:
    KivSpacementDialog(GtkWindow* parent, double spacement);
    void getValues(bool* accepted, double* spacement) const;

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

private:
    GtkWidget* m_scale = nullptr;   // widget named "spacement"
    bool m_accepted = false;
    double m_spacement = 1.0;
};

#endif
