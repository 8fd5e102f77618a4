// The voice's part of the pointer road: the element nearest to a point, the element under a
// click, and the reordering of an element dragged sideways within its measure or tuplet.

#include "score/KivVoice.h"

#include <cmath>

#include "commands/KivChangeXPositionCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivSystem.h"

namespace {

KivChordOrRest *elementAt(GList *l)
{
    return (KivChordOrRest *) l->data;
}

// Same group: the same measure for elements outside tuplets, else the same tuplet.
bool inGroupOf(KivChordOrRest *e, KivChordOrRest *other)
{
    if (e->getTupletValue() == 0) return other->getTupletValue() == 0 && other->m_measure == e->m_measure;
    return e->m_tuplet != nullptr && other->m_tuplet == e->m_tuplet;
}

bool inNextMeasure(KivChordOrRest *e, KivChordOrRest *other, KivSystem *system)
{
    if (system == nullptr || e->m_measure == nullptr || other->m_measure == nullptr) return false;
    KivMeasure *first = &system->m_measures[0];
    KivMeasure *end = first + KivSystem::MEASURE_RECORDS;
    if (e->m_measure < first || e->m_measure >= end - 1) return false;
    return other->m_measure == e->m_measure + 1;
}

void untieNotes(KivCommandList *list, KivChordOrRest *e, int which)
{
    for (GList *l = e->m_notes; l != nullptr; l = l->next) ((KivNote *) l->data)->removeTies(list, which, false);
}

} // namespace

KivChordOrRest *KivVoice::findNearestElement(double x, double y, double weight, double *bestDist, double *xDist)
{
    if (bestDist == nullptr) return nullptr;
    KivChordOrRest *best = nullptr;
    for (GList *l = m_chord_or_rests; l != nullptr; l = l->next) {
        KivChordOrRest *e = elementAt(l);
        if (e->m_auto_hidden || (e->m_status & STAT_HIDDEN) != 0) continue;
        double d = 0.0;
        double dist = e->computeDistFromPoint(x, y, weight, &d);
        if (dist < *bestDist) {
            *bestDist = dist;
            if (xDist != nullptr) *xDist = std::fabs(d);
            best = e;
        }
    }
    return best;
}

bool KivVoice::trySelect(double x, double y, int mode)
{
    for (GList *l = m_chord_or_rests; l != nullptr; l = l->next) {
        if (elementAt(l)->trySelect(x, y, mode != 0)) return true;
    }
    return false;
}

bool KivVoice::setNewXpos(KivChordOrRest *element, double x)
{
    if (element == nullptr || g_list_find(m_chord_or_rests, element) == nullptr)
        KivResource::Abort("KivVoice::setNewXpos");
    KivSystem *system = getSystem();
    KivChordOrRest *reference = nullptr;
    bool before = false;
    GList *l = m_chord_or_rests;
    while (l != nullptr && !(elementAt(l)->m_xpos > x)) l = l->next;
    if (l != nullptr) {
        KivChordOrRest *next = elementAt(l);
        if (next == element) return false;
        if (inGroupOf(element, next)) {
            reference = next;
            before = true;
        } else if (element->getTupletValue() != 0 || !inNextMeasure(element, next, system)) {
            return false;
        }
    }
    if (reference == nullptr) {
        l = g_list_last(m_chord_or_rests);
        while (l != nullptr && !(elementAt(l)->m_xpos < x)) l = l->prev;
        if (l == nullptr) return false;
        KivChordOrRest *previous = elementAt(l);
        if (previous == element || !inGroupOf(element, previous)) return false;
        reference = previous;
    }
    // Directly before the reference when it follows the element: nothing moves.
    if (before && getNextChordOrRest(element) == reference) return false;
    if (!before && getPreviousChordOrRest(element) == reference) return false;

    KivMainWindow *window = getMainWindow();
    KivCommandList *list = new KivCommandList(window, system);
    // Ties join neighbours only: the moved element loses both of its ties, and the tie that
    // ran across its new place goes as well.
    untieNotes(list, element, 3);
    untieNotes(list, reference, before ? 2 : 1);
    list->addCommand(new KivChangeXPositionCommand(this, reference, element, before));
    list->execute(false);
    if (window != nullptr && window->m_command_history != nullptr)
        window->m_command_history->addCommandList(list);
    else
        delete list;
    return true;
}
