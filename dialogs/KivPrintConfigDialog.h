#ifndef KIV_PRINT_CONFIG_DIALOG_H
#define KIV_PRINT_CONFIG_DIALOG_H

// Asks for the shell command that prints (at most 50 characters).

#include <gtk/gtk.h>

class KivPrintConfigDialog {
public:
    KivPrintConfigDialog(GtkWindow* parent, const char* command);
    ~KivPrintConfigDialog();
    KivPrintConfigDialog(const KivPrintConfigDialog&) = delete;
    KivPrintConfigDialog& operator=(const KivPrintConfigDialog&) = delete;
    // The command is a heap copy (g_free) that passes to the caller; null before the dialog ran.
    void getValues(bool* accepted, char** command);

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

private:
    GtkWidget* m_entry = nullptr;   // "print-command"
    bool m_accepted = false;
    char* m_command = nullptr;      // own copy until handed out
};

#endif
