// Rubber-band selection over pages and systems: the staves and systems a rectangle covers and
// the chords and rests inside it.

#include "score/KivPage.h"

#include "score/KivStaff.h"
#include "score/KivSystem.h"

// Only the horizontal extent counts here; the systems test the vertical one. Touching edges
// overlap: with the page at 100, a rectangle from 80 to 100 gives -20 + 20 = 0 and is accepted.
bool KivPage::overlapsRectangle(const cairo_rectangle_t *rect) const
{
    double dx = rect->x - m_xpos;
    return dx + rect->width >= 0.0 && dx <= m_width;
}

// The results build up over several calls: the first page is set once, the last one overwritten
// each time. The caller must therefore start with a null first page and visit the pages in order.
void KivPage::findStaffsInRectangle(const cairo_rectangle_t *rect, int *firstStaff, int *lastStaff,
                                    KivSystem **firstSystem, KivSystem **lastSystem, KivPage **firstPage,
                                    KivPage **lastPage)
{
    if (!overlapsRectangle(rect)) return;
    if (*firstPage == nullptr) *firstPage = this;
    *lastPage = this;
    for (GList *l = m_systems; l != nullptr; l = l->next)
        ((KivSystem *) l->data)->findStaffsInRectangle(rect, firstStaff, lastStaff, firstSystem, lastSystem);
}

// Second pass, which needs the first and last page and system found by findStaffsInRectangle.
void KivPage::collectSelectionRectangleElements(const cairo_rectangle_t *rect, GList **elements,
                                                KivSystem *firstSystem, KivSystem *lastSystem,
                                                KivPage *firstPage, KivPage *lastPage)
{
    if (!overlapsRectangle(rect)) return;
    double x = rect->x - m_xpos - CONTENT_X;
    for (GList *l = m_systems; l != nullptr; l = l->next)
        ((KivSystem *) l->data)->collectSelectionRectangleElements(x, rect, elements, this == firstPage,
                                                                 this == lastPage, firstSystem, lastSystem);
}

void KivSystem::findStaffsInRectangle(const cairo_rectangle_t *rect, int *firstStaff, int *lastStaff,
                                      KivSystem **firstSystem, KivSystem **lastSystem)
{
    if (m_staffs == nullptr) return;
    KivStaff *top = (KivStaff *) m_staffs->data;
    KivStaff *bottom = (KivStaff *) g_list_last(m_staffs)->data;
    // The top counts what stands above the first staff's top line (m_top_y_border <= 0).
    double systemTop = m_ypos + top->m_ypos + top->m_top_y_border;
    // Inclusive at both edges, so a rectangle that just touches the system counts.
    if (!(systemTop <= rect->y + rect->height && rect->y <= m_ypos + bottom->getBottomPos())) return;
    if (*firstSystem == nullptr) *firstSystem = this;
    *lastSystem = this;
    for (GList *l = m_staffs; l != nullptr; l = l->next)
        ((KivStaff *) l->data)->checkRectangle(rect->y - m_ypos, rect, firstStaff, lastStaff);
}

void KivSystem::collectSelectionRectangleElements(double x, const cairo_rectangle_t *rect, GList **elements,
                                                  bool firstPage, bool lastPage, KivSystem *firstSystem,
                                                  KivSystem *lastSystem)
{
    if (m_staffs == nullptr) return;
    KivStaff *top = (KivStaff *) m_staffs->data;
    KivStaff *bottom = (KivStaff *) g_list_last(m_staffs)->data;
    // The vertical limits apply only at the ends of the selection: systems below the rectangle
    // drop out on the last page, systems above it on the first. A page in between passes all its
    // systems on to their staves, and a page that is both first and last applies both tests.
    if (lastPage && m_ypos + top->m_ypos + top->m_top_y_border > rect->y + rect->height) return;
    if (firstPage && m_ypos + bottom->getBottomPos() < rect->y) return;
    bool first = firstPage && this == firstSystem, last = lastPage && this == lastSystem;
    for (GList *l = m_staffs; l != nullptr; l = l->next)
        ((KivStaff *) l->data)->collectSelectionRectangleElements(x, rect->y - m_ypos, rect, elements, first, last);
}
