#ifndef KIV_CLEF_GROUP_H
#define KIV_CLEF_GROUP_H

// The clef chooser shared by the staff-context and clef dialogs: a small staff that previews
// the clef, arrows that step through the eight clef kinds, and an octave shift of -8, 0 or 8
// (one octave down or up, kept in half-tones).

#include <cairo.h>
#include <gtk/gtk.h>

class KivClefGroup {
public:
    static constexpr int CLEF_KIND_COUNT = 8;
    static constexpr int PREVIEW_WIDTH = 90;

    // Builds the frame "clef"; clef is a kind 0..7, octave_shift -12, 0 or 12 (half-tones).
    // Widgets are named "clef-preview", "clef-up", "clef-down", "octave-shift", "adjust-notes".
    GtkWidget* build(int clef, int octave_shift, int preview_height);
    // Reads the widgets: the kind shown, the shift (-12, 0, 12) and "adjust notes".
    void read(int* clef, int* octave_shift, bool* adjust_notes) const;
    int getClefIndex() const { return m_clef; }
    int getOctaveShift() const { return m_octave_shift; }

    // Draws the preview onto any cairo context (area of 90 x height pixels).
    static void drawPreview(cairo_t* cr, int clef, int octave_shift);

    static void OnClefDown(GtkWidget* button, gpointer data);   // "pressed" of the up arrow
    static void OnClefUp(GtkWidget* button, gpointer data);     // "pressed" of the down arrow
    static void OnOctaveShiftChanged(GtkSpinButton* spin, gpointer data);
    static gboolean OnClefExpose(GtkWidget* area, GdkEventExpose* event, gpointer data);

private:
    void updateArrows();
    void redraw();

    GtkWidget* m_drawing_area = nullptr;
    GtkWidget* m_up_button = nullptr;
    GtkWidget* m_down_button = nullptr;
    GtkWidget* m_octave_spin = nullptr;
    GtkWidget* m_adjust_check = nullptr;
    int m_clef = 0;            // 0..7
    int m_octave_shift = 0;    // -12, 0, 12
};

#endif
