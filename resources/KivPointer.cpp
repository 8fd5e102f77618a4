// Pointer position and warps through GDK, or through a test source.

#include "resources/KivPointer.h"

KivPointerSource* KivPointer::m_source = nullptr;

void KivPointer::getPosition(GtkWidget* widget, int* x, int* y)
{
    *x = *y = 0;
    if (m_source) {
        m_source->getPosition(widget, x, y);
        return;
    }
    if (widget == nullptr || widget->window == nullptr) return;
    // A window the server has already dropped answers with an X error, not a crash.
    gdk_error_trap_push();
    gtk_widget_get_pointer(widget, x, y);
    gdk_flush();
    gdk_error_trap_pop();
}

void KivPointer::warp(GtkWidget* widget, int x, int y)
{
    if (m_source) {
        m_source->warp(widget, x, y);
        return;
    }
    if (widget == nullptr || widget->window == nullptr) return;
    gdk_error_trap_push();
    int ox = 0, oy = 0;
    gdk_window_get_origin(widget->window, &ox, &oy);
    if (GTK_WIDGET_NO_WINDOW(widget)) {
        ox += widget->allocation.x;
        oy += widget->allocation.y;
    }
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkScreen* screen = gtk_widget_get_screen(widget);
    gdk_display_warp_pointer(display, screen, ox + x, oy + y);
    gdk_flush();
    gdk_error_trap_pop();
}

void KivFakePointer::getPosition(GtkWidget* widget, int* x, int* y)
{
    (void) widget;
    *x = m_x;
    *y = m_y;
}

void KivFakePointer::warp(GtkWidget* widget, int x, int y)
{
    (void) widget;
    m_x = x;
    m_y = y;
    m_warps++;
}
