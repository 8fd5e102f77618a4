#ifndef KIV_TEMPO_DIALOG_H
#define KIV_TEMPO_DIALOG_H

// Asks for the beat (whole to dotted sixteenth) and the tempo of a tempo sign, of a new tempo
// mark, or in relative mode the change (-999..999) of an accelerando or ritardando.

#include <gtk/gtk.h>

class KivTempoDialog {
public:
    static constexpr int BEAT_KINDS = 9;

    KivTempoDialog(GtkWindow* parent, bool relative, unsigned int beat_length, bool dotted, int tempo);
    void getValues(bool* accepted, unsigned int* beat_length, bool* dotted, int* tempo) const;

    // The radio button (0..8) that a beat length and dotted flag preselect.
    static int beatIndex(unsigned int beat_length, bool dotted);
    static unsigned int beatLengthOf(int index);
    static bool dottedOf(int index);

    static void OnClose(GtkDialog* dialog, gint response, gpointer data);

private:
    GtkWidget* m_spin = nullptr;                    // "tempo"
    GtkWidget* m_beat_buttons[BEAT_KINDS] = {};     // "beat0" .. "beat8"
    bool m_accepted = false;
    unsigned int m_beat_length = 0;
    bool m_dotted = false;
    int m_tempo = 0;
};

#endif
