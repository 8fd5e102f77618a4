/*
 * Turns pointer hits and keypad presses into button state and main-window operations. testPress
 * and toggle both end in flip, which asks the group whether a release is allowed, switches the
 * state, releases the other members and then runs the action. Changing the state draws nothing;
 * draw() has to be called afterwards to show the matching image.
 */
#include "dialogs/X11button.h"

#include <X11/Xutil.h>

#include "dialogs/X11buttonGroup.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"

X11button::X11button(Display *display, Drawable drawable, GC gc, int screen, XImage *released, XImage *pressed,
                     int x, int y, int width, int height, int column, int row, int page, int kind, int action,
                     bool active, bool initiallyPressed)
    : m_pressed(initiallyPressed), m_kind(kind), m_row(row), m_column(column), m_page(page),
      m_display(display), m_drawable(drawable), m_gc(gc), m_screen(screen), m_active(active),
      m_initially_pressed(initiallyPressed), m_action(action), m_images{released, pressed}, m_x(x), m_y(y),
      m_width(width), m_height(height)
{
}

X11button::~X11button()
{
    // XDestroyImage frees the pixel data along with the structure, so each button needs two images
    // of its own, shared with no other button.
    for (XImage *&image : m_images) {
        if (image != nullptr) XDestroyImage(image);
        image = nullptr;
    }
}

bool X11button::hits(double x, double y) const
{
    // Coordinates are rounded to the nearest pixel and both edges count: with m_x 10 and m_width
    // 20, x hits from 9.5 to just below 30.5.
    int ix = (int) (x + 0.5), iy = (int) (y + 0.5);
    return m_x <= ix && ix <= m_x + m_width && m_y <= iy && iy <= m_y + m_height;
}

bool X11button::flip()
{
    // A refused release returns false with the button still pressed, while a successful one
    // returns false with it up; m_pressed tells them apart.
    if (m_pressed && m_group != nullptr && !m_group->mayRelease()) return false;
    m_pressed = !m_pressed;
    // The other members go up before the action runs, so main-window code called from it finds the
    // group settled.
    if (m_group != nullptr) m_group->releaseOthers(this);
    KivMainWindow *window = KivResource::getMainWindow();
    if (window != nullptr) doAction(window);
    return m_pressed;
}

bool X11button::testPress(double x, double y)
{
    if (!m_active || !hits(x, y)) return false;
    return flip();
}

bool X11button::testRelease(double x, double y)
{
    // A release runs no action; that happened on the press. Toggle buttons keep their state until
    // the next press.
    if (!m_active || m_kind != KIND_PUSH || !hits(x, y)) return false;
    m_pressed = false;
    return true;
}

void X11button::toggle()
{
    if (!m_active || m_kind != KIND_TOGGLE) return;
    flip();
}

void X11button::doAction(KivMainWindow *mainWindow)
{
    switch (m_action) {
    case ACTION_LENGTH: mainWindow->setLengthFromToolbox(); break;
    case ACTION_CHORD_STATUS: mainWindow->setChordStatusFromToolbox(); break;
    case ACTION_NOTE_STATUS: mainWindow->setNoteStatusFromToolbox(); break;
    case ACTION_NOTE_HEAD: mainWindow->setNoteHeadFromToolbox(); break;
    case ACTION_DOTS: mainWindow->setDotsFromToolbox(); break;
    case ACTION_UNTIE: mainWindow->untieFromToolbox(); break;
    default: break;
    }
}

void X11button::draw()
{
    XImage *image = m_images[m_pressed ? 1 : 0];
    if (m_display == nullptr || m_drawable == 0 || image == nullptr) return;
    XPutImage(m_display, m_drawable, m_gc, image, 0, 0, m_x, m_y, (unsigned) m_width, (unsigned) m_height);
}
