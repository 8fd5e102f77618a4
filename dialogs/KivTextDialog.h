#ifndef KIV_TEXT_DIALOG_H
#define KIV_TEXT_DIALOG_H

// Edits a free text: its text, font and anchor, the volume, tempo, channel and instrument
// changes the replay makes at it, and its meaning for the replay's jumps ("D.S. al Coda").
// A new text starts with the font of the last accepted one.

#include <string>

#include <gtk/gtk.h>

#include "placeables/KivFreeText.h"

class KivTextDialog {
public:
    // text null: a new text, which takes the remembered font.
    KivTextDialog(GtkWidget *parent, const char *text, const KivFreeTextSettings &settings);
    // True when accepted; the text is empty when the entry was.
    bool getValues(std::string *text, KivFreeTextSettings *settings);

    static void OnClose(GtkDialog *dialog, gint response, gpointer data);
    static void OnFontSet(GtkFontButton *button, gpointer data);
    static void OnEnableToggled(GtkToggleButton *button, gpointer data);
    static gboolean OnScroll(GtkWidget *widget, GdkEventScroll *event, gpointer data);

    // pango size of a font size in staff units, and back.
    static int toPangoSize(double size) { return (int) (1024 * 24 * size); }
    static double fromPangoSize(int pangoSize) { return pangoSize / 1024.0 / 24.0; }
    // The font of the last accepted dialog.
    static KivFreeTextSettings s_remembered;

private:
    void readFontButton();

    GtkWidget *m_entry = nullptr;
    GtkWidget *m_font_button = nullptr;
    GtkWidget *m_enable_volume = nullptr;
    GtkWidget *m_volume_spin = nullptr;
    GtkWidget *m_enable_tempo = nullptr;
    GtkWidget *m_tempo_spin = nullptr;
    GtkWidget *m_enable_channel = nullptr;
    GtkWidget *m_channel_spin = nullptr;
    GtkWidget *m_enable_instrument = nullptr;
    GtkWidget *m_instrument_view = nullptr;
    GtkWidget *m_scrollbar = nullptr;
    GtkAdjustment *m_adjustment = nullptr;
    GtkWidget *m_anchor_buttons[3] = {};
    GtkWidget *m_segno_buttons[7] = {};
    bool m_accepted = false;
    std::string m_text;
    KivFreeTextSettings m_settings;
};

#endif
