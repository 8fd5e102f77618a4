#ifndef KEY_PRESS_H
#define KEY_PRESS_H

// A key pressed on a shown window, as the X server would deliver it: GTK hands it to the
// window's focus widget and then to the window's own key bindings.

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <string>

#include "resources/KivDialogRunner.h"
#include "support/MainLoop.h"

// A key event of the given type and modifier state, delivered as pressKey delivers a press.
inline void sendKey(GtkWidget *window, GdkEventType type, guint keyval, guint state)
{
    KivDialogRunner::sendKey(gtk_widget_get_window(window), type, keyval, state, false);
}

inline void pressKey(GtkWidget *window, guint keyval) { sendKey(window, GDK_KEY_PRESS, keyval, 0); }

// Presses the key and runs the main loop until the window is destroyed (at most 3 s): a
// button activated by a key emits "clicked" only after its press is shown. True: destroyed.
inline bool pressKeyUntilClosed(GtkWidget *window, guint keyval)
{
    bool destroyed = false;
    const gulong handler = g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer flag) {
        *static_cast<bool *>(flag) = true;
    }), &destroyed);
    pressKey(window, keyval);
    const char *name = gdk_keyval_name(keyval);
    const std::string what = std::string("the window to close after the key ") + (name != nullptr ? name : "?");
    waitOnMainLoop(what.c_str(), [&] { return destroyed; }, 3000);
    if (!destroyed) g_signal_handler_disconnect(window, handler);
    return destroyed;
}

#endif
