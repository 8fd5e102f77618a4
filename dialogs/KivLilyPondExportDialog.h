#ifndef KIV_LILY_POND_EXPORT_DIALOG_H
#define KIV_LILY_POND_EXPORT_DIALOG_H

// Asks where the LilyPond export goes and how: a save chooser, "create line breaks" (every
// system ends with a line break) and two staff sets, the staves exported and the staves that
// keep their beams. "/home/u/song.ly" opens the chooser in /home/u with the name song.ly.

#include <string>

#include <gtk/gtk.h>

class KivMainWindow;

class KivLilyPondExportDialog {
public:
    // fileName holds the proposed name and receives the chosen one when accepted; selected and
    // keepBeams (one byte per staff of the window) are changed in place. Runs the dialog.
    KivLilyPondExportDialog(GtkWindow *parent, KivMainWindow *mainWindow, std::string *fileName,
                            unsigned char *selected, unsigned char *keepBeams);
    KivLilyPondExportDialog(const KivLilyPondExportDialog &) = delete;
    KivLilyPondExportDialog &operator=(const KivLilyPondExportDialog &) = delete;

    void getValues(bool *accepted, bool *lineBreaks) const;

    static void OnClose(GtkDialog *dialog, gint response, gpointer data);
    static void OnSelectStaves(GtkWidget *button, gpointer data);
    static void OnSelectKeepBeams(GtkWidget *button, gpointer data);

    // Where the chooser starts for a proposed name: the folder of its absolute form (a relative
    // name counts from the working directory) and its last part. False for an empty proposal.
    static bool chooserStart(const std::string &proposal, std::string *folder, std::string *name);

private:
    void selectStaves(unsigned char *set, const char *title);

    KivMainWindow *m_main_window = nullptr;
    GtkWidget *m_dialog = nullptr;
    GtkWidget *m_line_breaks_button = nullptr;
    GtkWidget *m_chooser = nullptr;
    std::string *m_file_name = nullptr;
    unsigned char *m_selected = nullptr;
    unsigned char *m_keep_beams = nullptr;
    bool m_accepted = false;
    bool m_line_breaks = true;
};

#endif
