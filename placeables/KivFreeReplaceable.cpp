#include "placeables/KivFreeReplaceable.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"

int KivFreeReplaceable::s_live_count = 0;

KivFreeReplaceable::KivFreeReplaceable(KivChordOrRest *element, double x, double y, bool relative)
    : m_x(x), m_y(y), m_element(element), m_absolute(!relative), m_move_element(element) {
    s_live_count++;
    if (element != nullptr) element->addFreeDisplaceable(this);
    if (m_absolute) KivFreeReplaceable::toRel();
    m_move_x = m_x;
    m_move_y = m_y;
    m_rel_y = m_y;
}

KivFreeReplaceable::KivFreeReplaceable(KivChordOrRest *element) : m_element(element), m_move_element(element) {
    s_live_count++;
    if (element != nullptr) element->addFreeDisplaceable(this);
}

KivFreeReplaceable::KivFreeReplaceable() { s_live_count++; }

KivFreeReplaceable::~KivFreeReplaceable() { s_live_count--; }

// Pointer hit tests and drags work on page coordinates of the anchor's page; they come with
// the placeables' geometry.
bool KivFreeReplaceable::trySelect(double x, double y, double zoom, double scale, double scrollX,
                                   double scrollY) {
    (void) x;
    (void) y;
    (void) zoom;
    (void) scale;
    (void) scrollX;
    (void) scrollY;
    return false;
}

void KivFreeReplaceable::shift(double x, double y, double zoom, double scale, double scrollX, double scrollY) {
    (void) x;
    (void) y;
    (void) zoom;
    (void) scale;
    (void) scrollX;
    (void) scrollY;
}

void KivFreeReplaceable::shiftOnStaff(double x, double y, double zoom, double scale, double scrollX,
                                      double scrollY) {
    (void) x;
    (void) y;
    (void) zoom;
    (void) scale;
    (void) scrollX;
    (void) scrollY;
}

void KivFreeReplaceable::moveToStaff(int staffIndex, double y, double zoom, double scale, double scrollX,
                                     double scrollY) {
    (void) staffIndex;
    (void) y;
    (void) zoom;
    (void) scale;
    (void) scrollX;
    (void) scrollY;
}

void KivFreeReplaceable::toRel() {}

bool KivFreeReplaceable::isActive() {
    if (m_element == nullptr) return false;
    KivMainWindow *window = m_element->getMainWindow();
    return window != nullptr && window->m_selected_free_placeable == this;
}

bool KivFreeReplaceable::isBefore(KivFreeReplaceable *other) {
    (void) other;
    return false;
}

void KivFreeReplaceable::setXY(double x, double y, bool relative) {
    m_x = x;
    m_y = y;
    m_absolute = !relative;
    if (m_absolute) toRel();
    m_move_x = m_x;
    m_move_y = m_y;
    m_rel_y = m_y;
    computeBbox();
}

void KivFreeReplaceable::toAbs() {
    m_move_x = m_x;
    m_move_y = m_y;
    m_move_element = m_element;
}

void KivFreeReplaceable::getXY(double *x, double *y) {
    *x = m_x;
    *y = m_y;
}

void KivFreeReplaceable::attachToElement(KivChordOrRest *element) {
    m_element = element;
    if (element != nullptr) element->addFreeDisplaceable(this);
    m_move_element = element;
}

void KivFreeReplaceable::detachFromElement() {
    if (m_element != nullptr) m_element->removeFreeDisplaceable(this);
}

void KivFreeReplaceable::setActive() {
    if (m_element == nullptr) return;
    KivMainWindow *window = m_element->getMainWindow();
    if (window != nullptr) window->m_selected_free_placeable = this;
}

void KivFreeReplaceable::drawConnection(cairo_t *cr, double x, double y, double leftX, double topY, double zoom) {
    (void) cr;
    (void) x;
    (void) y;
    (void) leftX;
    (void) topY;
    (void) zoom;
}

void KivFreeReplaceable::drawConnectionScaled(cairo_t *cr, double x, double y, double factor, double leftX,
                                              double topY, double zoom) {
    (void) cr;
    (void) x;
    (void) y;
    (void) factor;
    (void) leftX;
    (void) topY;
    (void) zoom;
}
