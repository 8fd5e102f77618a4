/*
 * Ties a run of chords and rests together, works out where their bracket and number go, and draws
 * them. The constructor points the elements back at the tuplet and calls computeTuplet(), whose
 * stored results draw() uses, so the positions must be computed again after elements move. When
 * beams carry the number, computeTuplet() hands it to them and draw() does nothing. Times, staff,
 * system, page and window are reached through the elements, so an empty tuplet answers 0 or null.
 */
#include "score/KivTuplet.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

KivChordOrRest *elementOf(GList *l) { return (KivChordOrRest *) l->data; }

// Digits follow one another from this glyph index: the digit 3 is glyph 49 + 3 = 52.
constexpr unsigned long GLYPH_DIGIT_ZERO = 49;

}   // namespace

KivTuplet::KivTuplet(int tupletValue, GList *elements, double *top, double *bottom)
    : m_elements(elements), m_tuplet_val(tupletValue)
{
    for (GList *l = m_elements; l != nullptr; l = l->next) elementOf(l)->m_tuplet = this;
    computeTuplet(top, bottom);
}

KivTuplet::~KivTuplet()
{
    for (GList *l = m_elements; l != nullptr; l = l->next) {
        KivChordOrRest *element = elementOf(l);
        // An element may meanwhile belong to another tuplet; that link must survive this one's
        // deletion.
        if (element->m_tuplet == this) element->m_tuplet = nullptr;
    }
    g_list_free(m_elements);
    m_elements = nullptr;
}

KivChordOrRest *KivTuplet::getFirstElement() const
{
    return m_elements != nullptr ? elementOf(m_elements) : nullptr;
}

KivChordOrRest *KivTuplet::getLastElement() const
{
    GList *last = g_list_last(m_elements);
    return last != nullptr ? elementOf(last) : nullptr;
}

unsigned long long KivTuplet::getMidiStartTime() const
{
    KivChordOrRest *first = getFirstElement();
    return first != nullptr ? first->m_midi_time : 0;
}

// The end is the last element's start plus its duration: a last element at 64 that lasts 32 gives
// 96.
unsigned long long KivTuplet::getEndTime() const
{
    KivChordOrRest *last = getLastElement();
    return last != nullptr ? last->m_midi_time + last->getDuration(-1) : 0;
}

unsigned int KivTuplet::getDuration() const { return (unsigned int) (getEndTime() - getMidiStartTime()); }

void KivTuplet::setLastElementFlag()
{
    KivChordOrRest *first = getFirstElement();
    if (first == nullptr) return;
    // The flag goes by time, so the times must be current before the latest one is looked for.
    if (first->m_voice != nullptr) first->m_voice->assignMidiTimes();
    unsigned long long latest = 0;
    for (GList *l = m_elements; l != nullptr; l = l->next)
        if (elementOf(l)->m_midi_time > latest) latest = elementOf(l)->m_midi_time;
    for (GList *l = m_elements; l != nullptr; l = l->next) {
        KivChordOrRest *element = elementOf(l);
        // Elements that share the latest time all get the flag; the others lose a flag left from
        // an earlier grouping.
        if (element->m_midi_time == latest) element->m_tuplet_val |= LAST_TUPLET_FLAG;
        else element->m_tuplet_val &= ~LAST_TUPLET_FLAG;
    }
}

void KivTuplet::computeTuplet(double *top, double *bottom)
{
    KivChordOrRest *first = getFirstElement();
    KivChordOrRest *last = getLastElement();
    if (first == nullptr) return;

    m_xpos0 = first->m_xpos + first->m_bbox_xpos - 0.1;
    m_xpos1 = last->m_xpos + last->m_bbox_xpos + last->m_bbox_width;
    // Augmentation dots stand to the right of the element's box, so the bracket is lengthened to
    // cover them.
    if (last->m_dot_count == 1) m_xpos1 += 0.0319;
    else if (last->m_dot_count == 2) m_xpos1 += 0.76 * 0.22;

    int notRests = 0;
    int ups = 0;
    for (GList *l = m_elements; l != nullptr; l = l->next) {
        KivChordOrRest *element = elementOf(l);
        if (element->m_type != TYPE_REST) notRests++;
        if (element->getStemDirectionForTuplet()) ups++;
    }
    // More than half of the stems must point up, with the half rounded down. Three notes give 3 /
    // 2 = 1, so two stems are enough; four give 2, so a tie of two against two puts the bracket
    // below.
    m_bracket_above = notRests / 2 < ups;

    // Heights are measured from the bottom of the staff and grow downwards. The bracket starts at
    // one of these limits and is pushed outwards by the elements below. Both ends get the same
    // height, so it is level.
    m_ypos0 = m_ypos1 = m_bracket_above ? -0.88 : 0.0;
    m_bracket_needed = false;
    for (GList *l = m_elements; l != nullptr; l = l->next) {
        KivChordOrRest *element = elementOf(l);
        // A rest forces the bracket but does not push it outwards.
        if (element->m_type == TYPE_REST) {
            m_bracket_needed = true;
            continue;
        }
        if (m_bracket_above) {
            double y = element->getTopY();
            if (y < m_ypos0) m_ypos0 = m_ypos1 = y;
        } else {
            double y = element->getBottomY();
            if (y > m_ypos0) m_ypos0 = m_ypos1 = y;
        }
        if (element->m_beam == nullptr) m_bracket_needed = true;
    }

    // One unbeamed element is enough to keep the bracket.
    if (!m_bracket_needed) {
        // Every element is beamed: the number stands on the beams.
        for (GList *l = m_elements; l != nullptr; l = l->next)
            if (elementOf(l)->m_beam != nullptr) elementOf(l)->m_beam->setTupletNumber(m_tuplet_val, top, bottom);
        return;
    }
    if (m_bracket_above) {
        m_xpos0 += 0.15;
        m_xpos1 += 0.15;
        double y = m_ypos0 - 0.2 - 0.1 + 0.3 + 0.88 - 0.7;
        if (top != nullptr && y < *top) *top = y;
    } else {
        // The offsets add up to 1.6, room for the number under the bracket: with m_ypos0 at 0.5
        // the staff's bottom extent becomes at least 2.1. The extent is widened here but not
        // reduced.
        double y = m_ypos0 + 0.8 + 0.3 + 0.1 - 0.3 + 0.7;
        if (bottom != nullptr && y > *bottom) *bottom = y;
    }
}

void KivTuplet::draw(cairo_t *cr)
{
    if (!m_bracket_needed) return;
    KivMainWindow *window = getMainWindow();
    KivPage *page = getPage();
    KivSystem *system = getSystem();
    KivStaff *staff = getStaff();
    if (window == nullptr || page == nullptr || system == nullptr || staff == nullptr) return;
    double zoom = window->m_current_zoom;
    double left = page->getContentXpos();
    // Matches computeTuplet(), whose heights count from the bottom of the staff.
    double top = system->m_ypos + staff->getBottomPos();
    double scrollX = window->getScrollX();
    double scrollY = window->getScrollY();
    auto dx = [&](double x) { return (left + x) * zoom - scrollX; };
    auto dy = [&](double y) { return (y + top) * zoom - scrollY; };

    double y = m_bracket_above ? m_ypos0 - 0.2 : m_ypos0 + 0.8;
    double x = m_xpos0 + (m_xpos1 - m_xpos0) * 0.5 - 0.15;
    int value = m_tuplet_val;
    // Values from 10 to 19 take two glyphs: 12 draws a 1 shifted left by 0.2, then goes on with 2
    // at the normal place.
    if (value > 9) {
        KivResource::showGlyph(cr, GLYPH_DIGIT_ZERO + 1, dx(x - 0.2), dy(y));
        value -= 10;
    }
    if (value >= 0 && value <= 9) KivResource::showGlyph(cr, GLYPH_DIGIT_ZERO + (unsigned long) value, dx(x), dy(y));

    // The long line lies 0.1 beyond the end points, away from the notes, so the two short ends
    // point towards them.
    double hook = m_bracket_above ? -0.1 : 0.1;
    cairo_new_path(cr);
    cairo_set_line_width(cr, 0.02 * zoom);
    cairo_move_to(cr, dx(m_xpos0), dy(m_ypos0));
    cairo_line_to(cr, dx(m_xpos0), dy(m_ypos0 + hook));
    cairo_line_to(cr, dx(m_xpos1), dy(m_ypos1 + hook));
    cairo_line_to(cr, dx(m_xpos1), dy(m_ypos1));
    cairo_stroke(cr);
}

KivStaff *KivTuplet::getStaff()
{
    KivChordOrRest *first = getFirstElement();
    return first != nullptr ? first->getStaff() : nullptr;
}

KivSystem *KivTuplet::getSystem()
{
    KivChordOrRest *first = getFirstElement();
    return first != nullptr ? first->getSystem() : nullptr;
}

KivPage *KivTuplet::getPage()
{
    KivChordOrRest *first = getFirstElement();
    return first != nullptr ? first->getPage() : nullptr;
}

KivMainWindow *KivTuplet::getMainWindow()
{
    KivChordOrRest *first = getFirstElement();
    return first != nullptr ? first->getMainWindow() : nullptr;
}
