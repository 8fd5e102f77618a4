#ifndef KIV_SCALE_DIALOG_H
#define KIV_SCALE_DIALOG_H

// Asks for the score scale, the size of the printed music: 0.6 .. 1.4, kept as the factor
// times 50 (50 is 1.0).

#include <gtk/gtk.h>

class KivScaleDialog {
public:
    static constexpr int SMALLEST_SCALE = 30;   // 0.6
    static constexpr int LARGEST_SCALE = 70;    // 1.4
    KivScaleDialog(GtkWindow* parent, int scale);
    void getValues(bool* accepted, int* scale) const;

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

private:
    GtkWidget* m_scale_widget = nullptr;   // widget named "scale"
    bool m_accepted = false;
    int m_scale = 50;
};

#endif
