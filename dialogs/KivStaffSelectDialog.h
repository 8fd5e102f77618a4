#ifndef KIV_STAFF_SELECT_DIALOG_H
#define KIV_STAFF_SELECT_DIALOG_H

// Picks a set of staves from a list (for excerpts and exports). The selection is one byte
// per staff, 1 = chosen; "All" and "None" change it at once, OK with rows selected
// replaces it by the selected rows.

#include <gtk/gtk.h>

class KivMainWindow;

class KivStaffSelectDialog {
public:
    // title is already translated; selection holds one byte per staff of main_window.
    KivStaffSelectDialog(GtkWindow* parent, const char* title, KivMainWindow* main_window,
                         unsigned char* selection);
    void getValues(bool* accepted) const;

    static void OnAll(GtkWidget* button, gpointer data);
    static void OnNone(GtkWidget* button, gpointer data);
    static void OnClose(GtkDialog* dialog, gint response, gpointer data);
    // Per selected row: marks its staff in the selection.
    static void add_staff(GtkTreeModel* model, GtkTreePath* path, GtkTreeIter* iter, gpointer data);

private:
    void setAll(unsigned char value);

    GtkWidget* m_tree_view = nullptr;
    GtkTreeSelection* m_selection_object = nullptr;
    KivMainWindow* m_main_window = nullptr;
    unsigned char* m_selection = nullptr;
    int m_staff_count = 0;
    bool m_accepted = false;
};

#endif
