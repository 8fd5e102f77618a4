#ifndef KIV_PAPER_CONFIG_DIALOG_H
#define KIV_PAPER_CONFIG_DIALOG_H

// Asks for the paper size (one of seven names) and the orientation.

#include <gtk/gtk.h>

class KivPaperConfigDialog {
public:
    static constexpr int PAPER_COUNT = 7;
    static const char* const paper_names[PAPER_COUNT];

    KivPaperConfigDialog(GtkWindow* parent, const char* paper_name, bool portrait, bool with_cancel);
    // The name is one of paper_names (a constant nobody frees).
    void getValues(bool* accepted, const char** paper_name, bool* portrait) const;

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

private:
    const char* m_paper_name = nullptr;
    bool m_accepted = false;
    bool m_portrait = true;
    GtkWidget* m_buttons[PAPER_COUNT + 2] = {};   // the papers, then "portrait", "landscape"
};

#endif
