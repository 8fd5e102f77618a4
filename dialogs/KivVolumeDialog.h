#ifndef KIV_VOLUME_DIALOG_H
#define KIV_VOLUME_DIALOG_H

// Asks for a volume 0..127, or in relative mode (the change of a crescendo) -127..127.

#include <gtk/gtk.h>

class KivVolumeDialog {
public:
    KivVolumeDialog(GtkWindow* parent, int volume, bool relative);
    void getValues(bool* accepted, int* volume) const;

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

private:
    GtkWidget* m_spin = nullptr;   // "volume"
    bool m_accepted = false;
    int m_volume = 0;
};

#endif
