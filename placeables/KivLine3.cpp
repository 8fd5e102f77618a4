/*
 * Extends the two-ended line with a middle point, which splits the run into two halves, each with
 * its own staff list and spanning flag. The base constructor sees only the ends, so the geometry
 * is worked out again once the middle is linked. The middle adds one to the reference count, so
 * the line lives until all its points are released.
 */
#include "placeables/KivLine3.h"

#include <utility>

#include "placeables/KivLinePoint.h"

KivLine3::KivLine3(KivLinePoint *start, KivLinePoint *middle, KivLinePoint *end) : KivLine(start, end), m_middle(middle)
{
    if (middle != nullptr) {
        middle->m_line = this;
        m_refs++;
    }
    KivLine3::computeParams();
}

KivLine3::~KivLine3()
{
    g_list_free(m_staves_1);
    g_list_free(m_staves_2);
}

void KivLine3::forgetPoint(KivLinePoint *point)
{
    KivLine::forgetPoint(point);
    if (m_middle == point) m_middle = nullptr;
}

bool KivLine3::isActive() { return KivLine::isActive() || (m_middle != nullptr && m_middle->isActive()); }

void KivLine3::computeParams()
{
    if (!isComplete()) return;
    // Three compare-and-swap steps sort the points. Start, middle, end at times 3, 1, 2 become 2,
    // 1, 3, then 1, 2, 3, and the last test changes nothing.
    if (m_end->isBefore(m_start)) std::swap(m_end, m_start);
    if (m_middle->isBefore(m_start)) std::swap(m_middle, m_start);
    if (m_end->isBefore(m_middle)) std::swap(m_end, m_middle);
    m_start->getXY(&m_start_x, &m_start_y);
    m_middle->getXY(&m_middle_x, &m_middle_y);
    m_end->getXY(&m_end_x, &m_end_y);
    int first = pageDistance(m_start, m_middle), second = pageDistance(m_middle, m_end);
    m_drawable = first >= 0 && first < 2 && second >= 0 && second <= 1;
    m_spans_1 = m_drawable && spansSystems(m_start, m_middle, &m_staves_1);
    m_spans_2 = m_drawable && spansSystems(m_middle, m_end, &m_staves_2);
}
