/*
 * Declares a dialog object that keeps its answer in plain fields, a flag and a count, starting as
 * not accepted with a count of 1.
 */
#ifndef KIV_INSERT_BLOCK_DIALOG_H
#define KIV_INSERT_BLOCK_DIALOG_H

// Asks how many empty measures (1..20) are inserted.

#include <gtk/gtk.h>

class KivInsertBlockDialog {
public:
    explicit KivInsertBlockDialog(GtkWindow* parent);
    void getValues(bool* accepted, int* block_count) const;

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

private:
    GtkWidget* m_spin = nullptr;   // "block-count"
    bool m_accepted = false;
    int m_block_count = 1;
};

#endif
