// Spacers: a dot while hidden elements are shown, and nothing to see or pick otherwise.

#include "placeables/KivFreeSpacer.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"

// Without a main window the spacer counts as hidden. Both draw and trySelect ask this, so a dot
// that is not drawn cannot be picked either.
bool KivFreeSpacer::shown()
{
    return m_main_window != nullptr && m_main_window->getShowHidden();
}

bool KivFreeSpacer::trySelect(double x, double y, double zoom, double scale, double scrollX, double scrollY)
{
    if (m_element == nullptr || !shown()) return false;
    return KivFreeReplaceable::trySelect(x, y, zoom, scale, scrollX, scrollY);
}

void KivFreeSpacer::draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double)
{
    if (m_element == nullptr || !shown()) return;
    KivPage *page = m_element->getPage();
    double left = page != nullptr ? page->getContentXpos() : 0.0;
    double x = getAbsX(), y = getAbsY();
    if (isActive()) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    else cairo_set_source_rgb(cr, 1.0, 0.0, 1.0);
    cairo_new_path(cr);
    // The page margin is added to x alone, and the radius follows zoomLevel rather than zoom: at
    // zoomLevel 4 it is 2.0.
    cairo_arc(cr, zoom * (left + x) - leftX, zoom * y - topY, 0.5 * zoomLevel, 0.0, 2 * G_PI);
    cairo_fill(cr);
    // Black is put back before the connection is drawn, since the colour stays set in the cairo
    // context.
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    if (m_absolute) drawConnection(cr, x, y, leftX, topY, zoom);
}
