#ifndef KIV_MUTE_DIALOG_H
#define KIV_MUTE_DIALOG_H

// Asks which staves are muted: one check button per staff, written into the caller's flag
// array when the dialog closes (also when cancelled; the caller then ignores them).

#include <gtk/gtk.h>

struct StaffContext;

class KivMuteDialog {
public:
    KivMuteDialog(GtkWindow* parent, bool* flags, const StaffContext* contexts, int staff_count);
    void getValues(bool* accepted) const;

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);
    static void OnAll(GtkWidget* button, gpointer data);
    static void OnNone(GtkWidget* button, gpointer data);

private:
    void setAll(bool active);

    GtkWidget** m_checks = nullptr;   // one per staff, named "mute0" ...; freed in OnClose
    bool* m_flags = nullptr;          // the caller's
    bool m_accepted = false;
    int m_staff_count = 0;
};

#endif
