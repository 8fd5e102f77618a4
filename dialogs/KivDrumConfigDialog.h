#ifndef KIV_DRUM_CONFIG_DIALOG_H
#define KIV_DRUM_CONFIG_DIALOG_H

// The drum-map dialog: which staff line and head kind stand for which drum on a drum staff
// ("snare": a normal head on line 5). It edits the process-wide drum map in place and saves
// it to and loads it from ".kivdrm" files:
//   KIVODRM version 1
//   bassdrum<TAB>bd<TAB>1<TAB>NORMAL_NOTE<TAB>36      (one line per entry, in table order)

#include <cstdio>
#include <gtk/gtk.h>

#include "dialogs/KivDrumMap.h"

class KivDrumConfigDialog {
public:
    static constexpr int HEAD_BUTTON_COUNT = 13;
    static constexpr int LOWEST_LINE = -MAX_DRUM_DEMO_LINE_OVER;
    static constexpr int HIGHEST_LINE = 8 + MAX_DRUM_DEMO_LINE_OVER;
    static constexpr int PREVIEW_WIDTH = 150;    // pixels; the drawing reaches x 130
    static constexpr int PREVIEW_HEIGHT = 170;   // and y 142 at the lowest line

    // Builds the dialog and runs it until it is closed.
    explicit KivDrumConfigDialog(GtkWindow *parent);
    KivDrumConfigDialog(const KivDrumConfigDialog &) = delete;
    KivDrumConfigDialog &operator=(const KivDrumConfigDialog &) = delete;

    // Copies the built-in drum elements into the current drum map.
    static void loadDefaultDrumMap();
    static int getDrumMapCapacity() { return KivDrumMap::getDrumMapCapacity(); }
    // Small head image of a head kind for the list.
    static GdkPixbuf *getNoteHeadPixbuf(int noteHead);
    // File symbol of a head kind ("NORMAL_NOTE" for kinds without one); kind of a symbol or -1.
    static const char *getNoteHeadSymbol(int noteHead);
    static int findNoteHeadSymbol(const char *symbol);

    // The file format without choosers. readDrumMapFile fills the lines and heads of a copy of
    // the map; false leaves KivResource::m_error_message. writeDrumMapFile writes the current map.
    static bool readDrumMapFile(FILE *in, KivDrumElement *map);
    static bool writeDrumMapFile(FILE *out);
    // Reads a file into the current map, or shows "line: %d: %s" and keeps the map.
    static bool loadDrumMapFrom(const char *path);
    // Writes the current map through "<path>.new" renamed onto path; errors in a box.
    static bool saveDrumMapTo(const char *path);

    // Button handlers with their choosers.
    static void loadDrumMap(GtkButton *button, gpointer data);
    static void saveDrumMap(GtkButton *button, gpointer data);

    static void OnClose(GtkDialog *dialog, gint response, gpointer data);
    static gboolean OnKeyPress(GtkWidget *widget, GdkEventKey *event, gpointer data);
    static gboolean OnScroll(GtkWidget *widget, GdkEventScroll *event, gpointer data);
    static void OnCursorChanged(GtkTreeView *view, gpointer data);
    static void OnHeadToggled(GtkToggleButton *button, gpointer data);
    static void OnChangeElement(GtkButton *button, gpointer data);
    static gboolean OnPreviewExpose(GtkWidget *widget, GdkEventExpose *event, gpointer data);
    static gboolean OnPreviewEnter(GtkWidget *widget, GdkEventCrossing *event, gpointer data);
    static gboolean OnPreviewLeave(GtkWidget *widget, GdkEventCrossing *event, gpointer data);
    static void OnLineUp(GtkButton *button, gpointer data);
    static void OnLineDown(GtkButton *button, gpointer data);
    static void OnLoadDefaults(GtkButton *button, gpointer data);
    static void OnPlayElement(GtkButton *button, gpointer data);

    // The preview on a cairo context in pixels.
    static void drawPreview(cairo_t *cr, int width, int height, int line, int noteHead);
    // Sounds one drum through the sequencer's note preview.
    static void soundDrum(int pitch);

private:
    void refreshRow(int row);
    void refreshAllRows();
    void redrawPreview();
    int selectedRow();
    void showHeadButton(int noteHead);
    GtkListStore *m_list_store = nullptr;
    GtkAdjustment *m_adjustment = nullptr;
    GtkWidget *m_tree_view = nullptr;
    GtkWidget *m_preview = nullptr;
    GtkWidget *m_head_buttons[HEAD_BUTTON_COUNT] = {};
    int m_note_head = 0;
    int m_line = 1;
    bool m_pointer_over_preview = false;
    bool m_setting_buttons = false;   // head buttons set from a row, not clicked
};

#endif
