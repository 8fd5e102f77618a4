#ifndef KIV_PORT_CHOOSE_DIALOG_H
#define KIV_PORT_CHOOSE_DIALOG_H

// Lets the user pick a sequencer port for MIDI output or input; the results stay in the
// public fields (no getValues).

#include <glib.h>
#include <gtk/gtk.h>

class KivPortChooseDialog {
public:
    // ports: GList of KivMidiPortInfo*; an index beyond the list (or negative) becomes 0.
    KivPortChooseDialog(GtkWindow* parent, GList* ports, int subscribed, bool echo, bool show_echo);

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

    int m_selected = -1;                   // row index, -1 when nothing was chosen
    GtkWidget* m_list = nullptr;           // "port-list"
    GtkWidget* m_echo_check = nullptr;     // "midi-echo", only when shown
    bool m_echo = false;
    bool m_show_echo = false;
};

#endif
