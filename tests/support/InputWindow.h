#ifndef INPUT_WINDOW_H
#define INPUT_WINDOW_H

// A real score window under Xvfb around a score built in memory, laid out as the window lays
// it out, with synthetic key, button and motion events handed to the view's handlers. The
// pointer is a fake that the keyboard insertion moves.
//
//   ScoreBuilder b(1); b.voice(0, 0).chord({60}, NOTE_4)...;
//   InputWindow iw(b);             // takes the window over
//   iw.key(GDK_4);                 // the view's key handler

#include <gtk/gtk.h>

#include "resources/KivPointer.h"
#include "support/ScoreBuilder.h"

class InputWindow {
public:
    KivMainWindow *w = nullptr;
    KivFakePointer pointer;

    explicit InputWindow(ScoreBuilder &builder);
    ~InputWindow();
    InputWindow(const InputWindow &) = delete;
    InputWindow &operator=(const InputWindow &) = delete;

    static bool haveDisplay();   // also loads fonts and icons once
    static void runPendingEvents();

    gboolean key(guint keyval, guint state = 0);
    gboolean keyRelease(guint keyval, guint state = 0);
    gboolean press(double x, double y, guint button = 1, guint state = 0);
    gboolean motion(double x, double y, guint state = GDK_BUTTON1_MASK);
    gboolean release(double x, double y, guint button = 1, guint state = 0);
    int steps() const;
    void setToggle(const char *action, bool active);

    // Window pixels of a page position (the inverse of the pointer-to-page mapping).
    double windowX(KivPage *page, double pageX) const;
    double windowY(double pageY) const;
};

#endif
