#ifndef KIV_TOOLBOX_H
#define KIV_TOOLBOX_H

// The floating keypad-shaped palette whose buttons hold the note-input state: the length,
// dots, accidental, articulations, tie, rest and note head of the next insertion. Five pages
// of 17 keypad slots and eight small page selectors; with the quarter and dot buttons pressed
// the next note is a dotted quarter. The buttons exist from the first expose on (or from
// createButtons without images); until then every query answers a plain quarter note.

#include <glib.h>
#include <gtk/gtk.h>

class KivMainWindow;
class X11button;
class X11buttonGroup;

#define TOOLBOX_PAGES 5
#define TOOLBOX_SLOTS 17
#define TOOLBOX_SMALL_BUTTONS 8

class KivToolbox {
public:
    GtkWidget *m_window = nullptr;
    GtkWidget *m_frame = nullptr;
    GtkWidget *m_drawing_area = nullptr;
    GdkPixmap *m_pixmap = nullptr;       // null until the first expose
    GdkGC *m_window_gc = nullptr;
    GdkGC *m_pixmap_gc = nullptr;
    int m_current_page = 0;

    static X11buttonGroup accidental_group;
    static X11buttonGroup length_group;
    static X11buttonGroup head_group;
    static X11buttonGroup dot_group;
    static X11buttonGroup tremolo_group;
    static int button_width, button_height, small_button_width, small_button_height, button_gap;

    // Builds the window beside the current main window (see placeBeside).
    KivToolbox();
    ~KivToolbox();
    KivToolbox(const KivToolbox &) = delete;
    KivToolbox &operator=(const KivToolbox &) = delete;

    void show();
    void attach(KivMainWindow *mainWindow);
    void computeRelativePosition();
    // Moves the window to the main window's root origin plus the remembered offset; without
    // one (first start) chooses it with firstOffset and remembers it.
    void placeBeside(KivMainWindow *mainWindow);
    // The first offset from a window's root origin (x, y): beside its frame's right edge when
    // the monitor has room for a toolbox of that width there, else at the right side of the
    // score view just below its top (the toolbar's bottom). Rectangles in root coordinates.
    static void firstOffset(int x, int y, const GdkRectangle &frame, const GdkRectangle &view,
                            const GdkRectangle &monitor, int width, int *dx, int *dy);

    // The 85 page buttons and 8 small buttons from the tables; with render, their images too
    // (needs the pixmap of the first expose).
    void createButtons(bool render);
    static bool buttonsExist();
    static X11button *getButton(int page, int slot);
    static X11button *getSmallButton(int index);
    // Slot 1..16 of a keypad key value, -1 for other keys.
    static int keypadSlot(guint keyval);

    void toggleFlat();
    void toggleNatural();
    void toggleSharp();
    void toggleDot();
    void toggleTie();
    void toggleRest();
    void toggleButton(int n);
    void resetButtons();
    void resetTieButton();
    void resetSomeButtons();
    void setNoteLengthButton(unsigned int length);
    void setButtons(unsigned int length, int dotCount, unsigned int status, unsigned int accidental,
                    bool rest, bool tie, int noteHead);
    void switchPage(X11button *button);
    // Mouse press and release at drawing-area coordinates (the handlers' work).
    void pressAt(double x, double y);
    void releaseAt(double x, double y);

    static unsigned int getCurrentLength();
    static int getNoteHead();
    static unsigned int getStatus();
    static bool getRestMode();
    static int getDotCount();
    static bool getTiedMode();

    static gboolean toolbox_store_position(GtkWidget *widget, GdkEvent *event, gpointer data);
    static gboolean toolbox_delete(GtkWidget *widget, GdkEvent *event, gpointer data);
    static gboolean toolbox_key_press(GtkWidget *widget, GdkEventKey *event, gpointer data);
    static gboolean toolbox_expose(GtkWidget *widget, GdkEventExpose *event, gpointer data);
    static gboolean toolbox_button_press(GtkWidget *widget, GdkEventButton *event, gpointer data);
    static gboolean toolbox_button_release(GtkWidget *widget, GdkEventButton *event, gpointer data);

private:
    void redraw();
    void toggleAccidental(int page, int slot);
    void renderImages(X11button *button, int background, const char *icon, int iconSize);
    void deleteButtons();
};

#endif
