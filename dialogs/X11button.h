#ifndef X11_BUTTON_H
#define X11_BUTTON_H

// One button of the toolbox: its place, kind, state and action code, and the two X images
// (released, pressed) put into the toolbox pixmap. The state works without images, so the
// buttons can be made and pressed without drawing.

#include <X11/Xlib.h>

class KivMainWindow;
class X11buttonGroup;

class X11button {
public:
    enum { KIND_EMPTY = 0, KIND_PUSH = 1, KIND_TOGGLE = 2 };
    // Action codes: the main-window operation a press runs.
    enum {
        ACTION_NONE = 0,
        ACTION_LENGTH = 1,
        ACTION_CHORD_STATUS = 2,
        ACTION_NOTE_STATUS = 3,
        ACTION_NOTE_HEAD = 4,
        ACTION_DOTS = 5,
        ACTION_UNTIE = 6
    };

    X11buttonGroup *m_group = nullptr;
    bool m_pressed = false;
    int m_kind = KIND_EMPTY;
    int m_row = 0;
    int m_column = 0;
    int m_page = 0;
    Display *m_display = nullptr;
    Drawable m_drawable = 0;
    GC m_gc = nullptr;
    int m_screen = 0;
    bool m_active = false;
    bool m_initially_pressed = false;
    int m_action = ACTION_NONE;
    XImage *m_images[2] = {};          // released, pressed; owned
    int m_x = 0, m_y = 0;
    int m_width = 0, m_height = 0;
    unsigned int m_value = 0;          // length, status bits or head kind the button stands for

    X11button(Display *display, Drawable drawable, GC gc, int screen, XImage *released, XImage *pressed,
              int x, int y, int width, int height, int column, int row, int page, int kind, int action,
              bool active, bool initiallyPressed);
    ~X11button();
    X11button(const X11button &) = delete;
    X11button &operator=(const X11button &) = delete;

    void isActive(bool *active) const { *active = m_active; }
    bool hits(double x, double y) const;
    // A press at (x, y): the new state when the button was hit and changed, else false.
    bool testPress(double x, double y);
    // Only push buttons: a hit releases and reports true.
    bool testRelease(double x, double y);
    // The keypad's press: steps of testPress without the hit test, toggle buttons only.
    void toggle();
    void doAction(KivMainWindow *mainWindow);
    void draw();

private:
    bool flip();
};

#endif
