#ifndef KIV_CHORD_DIALOG_H
#define KIV_CHORD_DIALOG_H

// Chooses a guitar chord diagram from the built-in table: a root and a modifier ("Db" and
// "Minor") name the chord, every fingering of that name is listed as a column of small
// diagrams, and the chosen one is drawn large. Two switches say whether the score shows the
// grid, the name or both.

#include <string>

#include <glib.h>
#include <gtk/gtk.h>

#include "placeables/KivChordDiagram.h"

class KivMainWindow;

// The display switches of the last dialog closed, for the next new chord diagram.
extern bool remembered_diagram_flag;
extern bool remembered_text_flag;

class KivChordDialog {
public:
    static constexpr int STRIP_ROW_HEIGHT = 72;   // pixels per listed diagram
    static constexpr int STRIP_TOP = 20;

    // chord null: a new chord diagram (the word's display bits become the remembered ones).
    KivChordDialog(GtkWindow *parent, KivMainWindow *mainWindow, const KivChordDiagram *chord, int chordWord);
    ~KivChordDialog();
    KivChordDialog(const KivChordDialog &) = delete;
    KivChordDialog &operator=(const KivChordDialog &) = delete;

    // accepted only for OK with a listed chord and at least one display bit.
    void getValues(bool *accepted, const KivChordDiagram **chord, int *byAlternativeName, int *chordWord) const;

    // The table's records named name, in table order, each record by its name and then by its
    // alternative name; *first is the first one found (untouched when none), *byAlternativeName
    // 1 when that one was found by its alternative name. A new list the caller frees.
    static GList *findChords(const std::string &name, const KivChordDiagram **first, int *byAlternativeName);
    // Upper end of the strip's scroll range for count diagrams in a strip of that height.
    static double stripRange(int count, int stripHeight);
    // Index of the diagram under a click at y of a strip scrolled by offset (count above 0).
    static int stripIndexAt(double y, double offset, int count);

    void collectChords(const std::string &name);
    void selectChord(const KivChordDiagram *chord);
    void rootChanged(int index);
    void modifierChanged(int index);
    void stripClicked(double y);

    const KivChordDiagram *getChosen() const { return m_chosen; }
    GList *getChords() const { return m_chords; }
    int getChordWord() const { return m_chord_word; }
    int getByAlternativeName() const { return m_by_alternative_name; }
    const std::string &getChordName() const { return m_chord_name; }
    GtkWidget *getDialog() const { return m_dialog; }
    // The object of a dialog widget that it built, or null.
    static KivChordDialog *of(GtkWidget *dialog);

    static void OnClose(GtkDialog *dialog, gint response, gpointer data);
    static void OnRootChange(GtkTreeView *view, gpointer data);
    static void OnModiesChange(GtkTreeView *view, gpointer data);
    static gboolean OnPreviewExpose(GtkWidget *widget, GdkEventExpose *event, gpointer data);
    static gboolean OnStripExpose(GtkWidget *widget, GdkEventExpose *event, gpointer data);
    static gboolean OnStripClick(GtkWidget *widget, GdkEventButton *event, gpointer data);
    static void OnStripScrolled(GtkRange *range, gpointer data);
    static void OnStripSizeAllocate(GtkWidget *widget, GtkAllocation *allocation, gpointer data);
    static gboolean OnScroll(GtkWidget *widget, GdkEventScroll *event, gpointer data);
    static void OnDestroyed(GtkWidget *widget, gpointer data);

    // The drawings, on any cairo context in pixels.
    void drawPreview(cairo_t *cr, int width, int height);
    void drawStrip(cairo_t *cr, int width, int height);

private:
    void chordsChanged();
    int zoomLevel() const;
    static int selectedRow(GtkTreeView *view, bool *single);

    GtkWidget *m_dialog = nullptr;
    GtkWidget *m_preview = nullptr;
    GtkWidget *m_strip = nullptr;
    GtkWidget *m_root_view = nullptr;
    GtkWidget *m_modifier_view = nullptr;
    GtkWidget *m_strip_scale = nullptr;
    GtkWidget *m_text_button = nullptr;
    GtkWidget *m_diagram_button = nullptr;
    GList *m_chords = nullptr;                  // const KivChordDiagram*, table order; records not owned
    int m_by_alternative_name = 0;
    bool m_state = false;
    int m_chord_word = 0;
    KivMainWindow *m_main_window = nullptr;
    std::string m_chord_name = "C";             // root name and modifier suffix searched for
    double m_strip_offset = 0.0;                // pixels
    std::string m_root_name = "C";
    std::string m_modifier_suffix;
    const KivChordDiagram *m_chosen = nullptr;
};

#endif
