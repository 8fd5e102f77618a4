#ifndef KIV_SCORE_INFO_CONFIG_DIALOG_H
#define KIV_SCORE_INFO_CONFIG_DIALOG_H

// Edits the title block of a score: title, subject, composer, arranger and copyright. On OK it
// replaces the changed texts of the window's record itself; an emptied entry removes a text.

#include <gtk/gtk.h>

#include "dialogs/KivScoreInfo.h"

class KivMainWindow;

class KivScoreInfoConfigDialog {
public:
    // Builds and runs the dialog; the entries are named "title", "subject", "composer",
    // "arranger" and "copyright".
    KivScoreInfoConfigDialog(GtkWindow *parent, KivMainWindow *mainWindow, KivScoreInfo *scoreInfo);
    KivScoreInfoConfigDialog(const KivScoreInfoConfigDialog &) = delete;
    KivScoreInfoConfigDialog &operator=(const KivScoreInfoConfigDialog &) = delete;

    // Accepted: the record has been changed already (only where an entry differs).
    void getValues(bool *accepted) const;
    // Whether OK replaced, created or removed at least one text.
    bool textsChanged() const { return m_texts_changed; }

    static void OnClose(GtkDialog *dialog, gint response, gpointer data);

    // The entry names, in the record's order.
    static const char *getEntryName(int index);

private:
    bool m_accepted = false;
    bool m_texts_changed = false;
    KivScoreInfo *m_score_info = nullptr;
    GtkWidget *m_entries[SCORE_INFO_TEXT_COUNT] = {};
    KivMainWindow *m_main_window = nullptr;
};

#endif
