/*
 * Draws a segno or coda glyph at its page position, in red while selected, and copies signs to a
 * new anchor. A sign without an anchor is not drawn; one in absolute coordinates also gets the
 * line linking it to its anchor.
 */
#include "placeables/KivFreeSign.h"

#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"

KivFreeReplaceable *KivFreeSign::clone(GList **, KivChordOrRest *newElement, GtkWidget *, KivMainWindow *) {
    return new KivFreeSign(m_kind, newElement, m_x, m_y, !m_absolute);
}

void KivFreeSign::draw(cairo_t *cr, double leftX, double topY, double zoom, int, double) {
    if (m_element == nullptr) return;
    KivPage *page = m_element->getPage();
    double left = page != nullptr ? page->getContentXpos() : 0.0;
    double x = getAbsX(), y = getAbsY();
    bool active = isActive();
    cairo_new_path(cr);
    if (active) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    // Other kinds give 0, which draws no glyph.
    unsigned long glyph = m_kind == SIGN_SEGNO ? 114 : (m_kind == SIGN_CODA ? 113 : 0);
    if (glyph != 0) KivResource::showGlyph(cr, glyph, zoom * (left + x) - leftX, zoom * y - topY);
    if (active) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_stroke(cr);
    if (m_absolute) drawConnection(cr, x, y, leftX, topY, zoom);
}
