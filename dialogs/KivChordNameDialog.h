#ifndef KIV_CHORD_NAME_DIALOG_H
#define KIV_CHORD_NAME_DIALOG_H

// Edits a typed chord symbol: the root ("F#"), the raised text after it ("7") and the lowered
// text below that ("b9"), with the text size and the height above the staff. Opened from the
// Insert menu with a score window it arms that window's placing of a chord name at every
// change and stays open until cancelled; opened for a chord name in the score it is modal.

#include <gtk/gtk.h>

class KivMainWindow;

// True while a chord-name dialog exists.
extern bool chord_name_dialog_open;
// Size and height of the last dialog, for the next one (staff units).
extern double remembered_chord_name_size;
extern double remembered_chord_name_position;

class KivChordNameDialog {
public:
    // mainWindow null: modal. size or position 0 or below keeps the remembered value.
    KivChordNameDialog(KivMainWindow *mainWindow, GtkWindow *parent, const char *root, const char *modifier,
                       const char *extension, double size, double position, bool positionEditable);
    ~KivChordNameDialog();
    KivChordNameDialog(const KivChordNameDialog &) = delete;
    KivChordNameDialog &operator=(const KivChordNameDialog &) = delete;

    // The texts are g_malloc'ed copies that pass to the caller (null when empty).
    void getValues(bool *accepted, char **root, char **modifier, char **extension, double *size,
                   double *position);

    // Hands the entries to the window's placing; false (and nothing armed) without a root.
    bool apply();
    void OnClose(int response);
    // The score window goes: an open dialog of it closes without touching the window.
    static void closeFor(KivMainWindow *mainWindow);
    // The open dialog of the Insert menu, or null.
    static KivChordNameDialog *openDialog() { return s_open_dialog; }
    GtkWidget *getDialog() const { return m_dialog; }

    static void OnResponse(GtkDialog *dialog, gint response, gpointer data);
    static gboolean OnKeyRelease(GtkWidget *widget, GdkEventKey *event, gpointer data);
    static void OnValueChanged(GtkSpinButton *spin, gpointer data);
    static void OnDestroyed(GtkWidget *widget, gpointer data);

private:
    void close();
    static gboolean deleteLater(gpointer data);
    static KivChordNameDialog *s_open_dialog;

    KivMainWindow *m_main_window = nullptr;
    GtkWidget *m_dialog = nullptr;
    GtkWidget *m_size_spin = nullptr;
    GtkWidget *m_position_spin = nullptr;
    GtkWidget *m_root_entry = nullptr;
    GtkWidget *m_modifier_entry = nullptr;
    GtkWidget *m_extension_entry = nullptr;
    char *m_root = nullptr;
    char *m_modifier = nullptr;
    char *m_extension = nullptr;
    bool m_state = false;
};

#endif
