/*
 * Drives a real main window from a test. The constructor takes the window over from the builder,
 * creates its widgets and lays out the score; the input methods then fill in GDK events by hand
 * and call the window's static handlers directly, so a handler has finished when the method
 * returns. Work it leaves to the main loop needs runPendingEvents. windowX and windowY turn page
 * positions into the coordinates the mouse methods expect.
 */
#include "support/InputWindow.h"

#include <gdk/gdkkeysyms.h>

#include "commands/KivCommandHistory.h"
#include "resources/KivResource.h"
#include "support/MainLoop.h"

bool InputWindow::haveDisplay()
{
    if (gdk_display_get_default() == nullptr) return false;
    static bool initialized = false;
    if (!initialized) {
        // Must be cleared before initialize(), which runs once per process however many windows
        // are built.
        KivResource::m_sequencer_wanted = false;
        KivResource::initialize();
        initialized = true;
    }
    return true;
}

void InputWindow::runPendingEvents()
{
    pumpMainLoop();
}

InputWindow::InputWindow(ScoreBuilder &builder)
{
    // Called for its one-time initialisation, which has to come before the window is created.
    haveDisplay();
    w = builder.release();
    w->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
    w->m_current_zoom = KivResource::getZoomLevel(w->m_zoom_level);
    w->createWindow(nullptr, nullptr);
    gtk_window_resize(w->m_window, 1000, 800);
    KivPointer::setSource(&pointer);
    // Lets GTK carry out the creation and resize before the score is positioned.
    runPendingEvents();
    w->computePitches();
    w->setSystemsUnpositioned();
    w->reposit(nullptr, nullptr, nullptr, false);
    runPendingEvents();
}

InputWindow::~InputWindow()
{
    // The source is a member of this object, so it is unhooked before it goes away; likewise the
    // main window is reset before w is deleted.
    KivPointer::setSource(nullptr);
    KivResource::setMainWindow(nullptr);
    delete w;
    KivResource::deleteToolbox();
    runPendingEvents();
}

gboolean InputWindow::key(guint keyval, guint state)
{
    GdkEventKey event = {};
    event.type = GDK_KEY_PRESS;
    event.window = gtk_widget_get_window(w->m_drawing_area);
    event.keyval = keyval;
    event.state = state;
    gunichar c = gdk_keyval_to_unicode(keyval);
    // g_unichar_to_utf8 writes at most 6 bytes and no terminator; the zeroed array supplies it.
    // Keys without a character, such as arrows, leave the string empty. It lives only for this
    // call.
    char text[8] = {};
    if (c != 0) g_unichar_to_utf8(c, text);
    event.string = text;
    event.length = (gint) strlen(text);
    return KivMainWindow::key_press(w->m_drawing_area, &event, w);
}

gboolean InputWindow::keyRelease(guint keyval, guint state)
{
    GdkEventKey event = {};
    event.type = GDK_KEY_RELEASE;
    event.window = gtk_widget_get_window(w->m_drawing_area);
    event.keyval = keyval;
    event.state = state;
    return KivMainWindow::key_release(w->m_drawing_area, &event, w);
}

gboolean InputWindow::press(double x, double y, guint button, guint state)
{
    GdkEventButton event = {};
    event.type = GDK_BUTTON_PRESS;
    event.window = gtk_widget_get_window(w->m_drawing_area);
    event.x = x;
    event.y = y;
    event.button = button;
    event.state = state;
    return KivMainWindow::button_press(w->m_drawing_area, &event, w);
}

gboolean InputWindow::motion(double x, double y, guint state)
{
    GdkEventMotion event = {};
    event.type = GDK_MOTION_NOTIFY;
    event.window = gtk_widget_get_window(w->m_drawing_area);
    event.x = x;
    event.y = y;
    event.state = state;
    return KivMainWindow::motion_notify(w->m_drawing_area, &event, w);
}

gboolean InputWindow::release(double x, double y, guint button, guint state)
{
    GdkEventButton event = {};
    event.type = GDK_BUTTON_RELEASE;
    event.window = gtk_widget_get_window(w->m_drawing_area);
    event.x = x;
    event.y = y;
    event.button = button;
    event.state = state;
    return KivMainWindow::button_release(w->m_drawing_area, &event, w);
}

int InputWindow::steps() const
{
    return (int) g_list_length(w->m_command_history->m_command_lists);
}

void InputWindow::setToggle(const char *action, bool active)
{
    GtkAction *a = w->findAction(action);
    // Setting the state the action already has triggers nothing.
    if (a != nullptr) gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(a), active);
}

double InputWindow::windowX(KivPage *page, double pageX) const
{
    double scale = w->m_current_scale / 50.0;
    // Scrolling is subtracted after zooming, and scale 50 means 1:1. With pageX 10, content at 20,
    // zoom 2 and scroll 15 this gives 45, or 90 at scale 100.
    return ((pageX + page->getContentXpos()) * w->m_current_zoom - w->getScrollX()) * scale;
}

double InputWindow::windowY(double pageY) const
{
    double scale = w->m_current_scale / 50.0;
    // No page offset here, but a fixed 1.7 is added before scaling: pageY 10, zoom 2, scroll 5
    // gives 16.7 at scale 50.
    return (pageY * w->m_current_zoom - w->getScrollY() + 1.7) * scale;
}
