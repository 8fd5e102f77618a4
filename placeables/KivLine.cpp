// Lines in general: ordering the ends, the staves between them, and the staff segments.

#include "placeables/KivLine.h"

#include <utility>

#include "placeables/KivLinePoint.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

// Each point given is linked back to the line and counted, and release later counts them down.
// While this constructor runs, virtual calls stay in KivLine, so hasMiddlePoint answers false and
// only the two ends are looked at.
KivLine::KivLine(KivLinePoint *start, KivLinePoint *end) : m_start(start), m_end(end)
{
    for (KivLinePoint *p : {start, end}) {
        if (p == nullptr) continue;
        p->m_line = this;
        m_refs++;
    }
    KivLine::computeParams();
}

KivLine::~KivLine() { g_list_free(m_staves); }

void KivLine::forgetPoint(KivLinePoint *point)
{
    if (m_start == point) m_start = nullptr;
    if (m_end == point) m_end = nullptr;
}

// Called from the destructor of a point. With two points, the first release takes m_refs from 2 to
// 1 and leaves an incomplete line; the second deletes it. The caller must not touch the line
// afterwards.
void KivLine::release(KivLinePoint *point)
{
    forgetPoint(point);
    if (--m_refs <= 0) delete this;
}

bool KivLine::isComplete()
{
    if (m_start == nullptr || m_end == nullptr || m_start->m_element == nullptr || m_end->m_element == nullptr)
        return false;
    if (!hasMiddlePoint()) return true;
    KivLinePoint *middle = getMiddle();
    return middle != nullptr && middle->m_element != nullptr;
}

int KivLine::pageDistance(KivLinePoint *a, KivLinePoint *b)
{
    KivPage *pa = a->m_element->getPage(), *pb = b->m_element->getPage();
    // An unknown page gives a distance far outside the 0 to 1 that computeParams accepts, so such
    // a line is not drawn.
    if (pa == nullptr || pb == nullptr) return 1000;
    return pb->m_page_number - pa->m_page_number;
}

// Refills a list that the line owns. The old cells are freed first, so repeated calls do not pile
// up, and *staves must be null or a valid list on entry. Only the list cells are freed, not the
// staves.
bool KivLine::spansSystems(KivLinePoint *a, KivLinePoint *b, GList **staves)
{
    g_list_free(*staves);
    *staves = nullptr;
    KivStaff *sa = a->m_element->getStaff(), *sb = b->m_element->getStaff();
    if (sa == nullptr || sb == nullptr || sa == sb) return false;
    // Staves of one system, or of different staff numbers, have no run of staves between them.
    if (sa->m_system == sb->m_system || sa->m_staff_number != sb->m_staff_number) return false;
    KivPage *page = sa->getPage();
    if (page == nullptr) return false;
    page->getLinePoints(sa, sb, staves);
    return true;
}

// Has to run again whenever a point moves, since drawing uses the stored coordinates. An
// incomplete line keeps its earlier values, so users test isComplete as well.
void KivLine::computeParams()
{
    if (!isComplete()) return;
    // A drag can carry one end past the other; swapping keeps m_start the earlier one, on which
    // the page distance and the duration rely.
    if (m_end->isBefore(m_start)) std::swap(m_start, m_end);
    m_start->getXY(&m_start_x, &m_start_y);
    m_end->getXY(&m_end_x, &m_end_y);
    int distance = pageDistance(m_start, m_end);
    // A line from page 3 to page 4 is drawn, one from page 3 to page 5 is not.
    m_drawable = distance >= 0 && distance <= 1;
    m_spans_systems = false;
    g_list_free(m_staves);
    m_staves = nullptr;
    if (m_drawable) m_spans_systems = spansSystems(m_start, m_end, &m_staves);
}

bool KivLine::isActive()
{
    return (m_start != nullptr && m_start->isActive()) || (m_end != nullptr && m_end->isActive());
}

// Across systems the sum takes each m_midi_time as counted from the start of its own system. With
// a start at 700 in a system ending at 1000 and an end at 200, the total is 1000 - 700 + 200 =
// 500. Systems in between add their full length, so one of 900 makes it 1400.
unsigned long long KivLine::getDuration()
{
    if (!isComplete()) return 0;
    unsigned long long start = m_start->m_element->m_midi_time, end = m_end->m_element->m_midi_time;
    if (!m_spans_systems || m_staves == nullptr) return end >= start ? end - start : 0;
    KivSystem *first = ((KivStaff *) m_staves->data)->m_system;
    unsigned long long total = first->getSystemEndTime() - start + end;
    GList *last = g_list_last(m_staves);
    // The first and last staves are left out, as their systems are already counted in the starting
    // total.
    for (GList *l = m_staves->next; l != nullptr && l != last; l = l->next)
        total += ((KivStaff *) l->data)->m_system->getSystemEndTime();
    return total;
}

void KivLine::setOthersRelative(KivLinePoint *point)
{
    for (KivLinePoint *p : {m_start, m_end, getMiddle()})
        if (p != nullptr && p != point) p->toRelOnly();
}

double KivLine::deviceX(KivStaff *staff, double x, double zoom, double leftX)
{
    KivPage *page = staff != nullptr ? staff->getPage() : nullptr;
    double left = page != nullptr ? page->getContentXpos() : 0.0;
    return zoom * (left + x) - leftX;
}

double KivLine::deviceXOf(KivLinePoint *point, double x, double zoom, double leftX)
{
    return deviceX(point->m_element->getStaff(), x, zoom, leftX);
}

// Uses the start point's offset for every staff, so the line keeps one height relative to each:
// system at 20, staff middle at 3 and offset -1.5 give 21.5.
double KivLine::heightOn(KivStaff *staff)
{
    double systemY = staff->m_system != nullptr ? staff->m_system->m_ypos : 0.0;
    return systemY + staff->getMidPos() + (m_start != nullptr ? m_start->m_rel_y : 0.0);
}

// The first segment begins at x0 and the last ends at x1; every other edge is the staff's own
// start or end. Over three staves this gives x0 to the staff end, one full staff, and the staff
// start to x1. A list of one staff gives x0 to x1. An empty list is a broken precondition and
// aborts with the caller's message.
void KivLine::forSegments(cairo_t *cr, GList *staves, const char *emptyError, double x0, double y0, double x1, double zoom,
                          double leftX, double topY, SegmentFunc func, void *data)
{
    if (staves == nullptr) KivResource::Abort(emptyError);
    GList *last = g_list_last(staves);
    for (GList *l = staves; l != nullptr; l = l->next) {
        KivStaff *staff = (KivStaff *) l->data;
        double xa = l == staves ? x0 : staff->getStaffStartX();
        double xb = l == last ? x1 : staff->getStaffEndX();
        double y = l == staves ? y0 : heightOn(staff);
        func(cr, deviceX(staff, xa, zoom, leftX), deviceX(staff, xb, zoom, leftX), zoom * y - topY, data);
    }
}
