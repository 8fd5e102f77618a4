// Slur handles: drawing, drags that reshape the slur, and copies of whole slurs.

#include "placeables/KivSlurPoint.h"

#include "placeables/KivSlur.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"

KivSlurPoint::~KivSlurPoint() {
    // This may delete the slur, so m_slur must not be used afterwards.
    if (m_slur != nullptr) m_slur->release(this);
}

KivFreeReplaceable *KivSlurPoint::clone(GList **slurCloneList, KivChordOrRest *newElement, GtkWidget *,
                                        KivMainWindow *) {
    // A slur point is copied only as part of a slur, through the list that gathers the copies;
    // otherwise there is no copy.
    if (slurCloneList == nullptr || m_slur == nullptr) return nullptr;
    KivSlurPoint *copy = new KivSlurPoint(nullptr, m_number, newElement, m_x, m_y, !m_absolute);
    // The copy has no slur yet. The source pointer is only compared later, to find the copies that
    // belong together.
    copy->m_clone_source = m_slur;
    *slurCloneList = g_list_prepend(*slurCloneList, copy);
    return copy;
}

void KivSlurPoint::adjust_pointers(GList *slurCloneList) {
    // Only the copy of the end point builds the slur, so three copies give one slur and not three.
    if (m_number != 2 || m_clone_source == nullptr || m_slur != nullptr) return;
    KivSlurPoint *points[3] = {nullptr, nullptr, nullptr};
    for (GList *l = slurCloneList; l != nullptr; l = l->next) {
        KivSlurPoint *p = (KivSlurPoint *) l->data;
        if (p->m_clone_source != m_clone_source) continue;
        if (p->m_number < 0 || p->m_number > 2) KivResource::Abort("KivSlurPoint::adjust_pointers(1)");
        points[p->m_number] = p;
    }
    // A slur copied only in part is left out of the copy (dropIncompleteClones).
    if (points[0] == nullptr || points[1] == nullptr || points[2] == nullptr) return;
    for (KivSlurPoint *p : points) p->m_clone_source = nullptr;
    // The constructor enters the new slur in its three points, which keep it alive from then on.
    new KivSlur(points);
}

// Call this after adjust_pointers() has run for the copies; before that each copy still lacks a
// slur and would be deleted. The list keeps its nodes, so the entries of deleted points must not
// be read afterwards.
void KivSlurPoint::dropIncompleteClones(GList *slurCloneList) {
    GList *orphans = nullptr;
    for (GList *l = slurCloneList; l != nullptr; l = l->next) {
        KivSlurPoint *p = (KivSlurPoint *) l->data;
        if (p->m_slur == nullptr) orphans = g_list_prepend(orphans, p);
    }
    for (GList *l = orphans; l != nullptr; l = l->next) {
        KivSlurPoint *p = (KivSlurPoint *) l->data;
        p->detachFromElement();
        delete p;
    }
    g_list_free(orphans);
}

void KivSlurPoint::draw(cairo_t *cr, double leftX, double topY, double zoom, int, double) {
    if (m_element == nullptr) return;
    bool active = isActive();
    if (active) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    // Handles show on all three points as soon as one of them is active; a point without a slur
    // shows its handle too.
    if (m_slur == nullptr || m_slur->isActive()) {
        KivPage *page = m_element->getPage();
        double left = page != nullptr ? page->getContentXpos() : 0.0;
        double x = getAbsX(), y = getAbsY();
        cairo_new_path(cr);
        cairo_set_line_width(cr, 0.02 * zoom);
        cairo_rectangle(cr, zoom * (left + x - 0.05) - leftX, zoom * (y - 0.05) - topY, 0.1 * zoom, 0.1 * zoom);
        cairo_stroke(cr);
    }
    // Drawn from one point only, so the band is filled once. It takes the current colour, hence it
    // is red only while the end point itself is active.
    if (m_number == 2 && m_slur != nullptr) m_slur->draw(cr, leftX, topY, zoom);
    if (active) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    if (m_absolute) drawConnection(cr, getAbsX(), getAbsY(), leftX, topY, zoom);
}

void KivSlurPoint::shift(double x, double y, double zoom, double scale, double scrollX, double scrollY) {
    KivFreeReplaceable::shift(x, y, zoom, scale, scrollX, scrollY);
    // The point has to move first, since the slur reads the new position; the recomputation may
    // also renumber the points.
    if (m_slur != nullptr) m_slur->computeParams();
}

void KivSlurPoint::recompute() {
    if (m_slur != nullptr) m_slur->computeParams();
}
