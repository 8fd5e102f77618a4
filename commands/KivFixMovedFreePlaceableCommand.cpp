/*
 * Turns the end of a drag into undoable moves, each holding a placeable's anchor element and
 * offsets from the start and the end of the move. addDragCommands makes one for the dragged
 * placeable if it moved and, when that is a line point, one for each other point of its line that
 * moved. Redo and undo both go through apply, with the new or the old state. The constructor
 * overwrites the move-start fields with the end state, so moved() must be asked before a command
 * is built: afterwards it answers false.
 */
#include "commands/KivFixMovedFreePlaceableCommand.h"

#include <initializer_list>

#include "commands/KivCommandList.h"
#include "placeables/KivFreeReplaceable.h"
#include "placeables/KivLine.h"
#include "placeables/KivLinePoint.h"

KivFixMovedFreePlaceableCommand::KivFixMovedFreePlaceableCommand(KivFreeReplaceable *placeable)
    : m_placeable(placeable)
{
    if (placeable == nullptr) return;
    m_new_element = placeable->m_element;
    m_new_x = placeable->m_x;
    m_new_y = placeable->m_y;
    m_old_element = placeable->m_move_element;
    m_old_x = placeable->m_move_x;
    m_old_y = placeable->m_move_y;
    // A later release without motion must not undo this move again.
    placeable->m_move_element = m_new_element;
    placeable->m_move_x = m_new_x;
    placeable->m_move_y = m_new_y;
}

bool KivFixMovedFreePlaceableCommand::moved(const KivFreeReplaceable *placeable)
{
    return placeable->m_move_element != placeable->m_element || placeable->m_move_x != placeable->m_x ||
           placeable->m_move_y != placeable->m_y;
}

int KivFixMovedFreePlaceableCommand::addDragCommands(KivCommandList *list, KivFreeReplaceable *dragged)
{
    int added = 0;
    if (moved(dragged)) {
        list->addCommand(new KivFixMovedFreePlaceableCommand(dragged));
        added++;
    }
    if (dragged->getType() != FREE_PLACEABLE_LINE_POINT) return added;
    KivLine *line = ((KivLinePoint *) dragged)->m_line;
    if (line == nullptr) return added;
    for (KivLinePoint *p : {line->m_start, line->getMiddle(), line->m_end}) {
        // The dragged point already had its turn above, and a line may lack one of the three
        // points.
        if (p == nullptr || p == dragged || !moved(p)) continue;
        list->addCommand(new KivFixMovedFreePlaceableCommand(p));
        added++;
    }
    return added;
}

void KivFixMovedFreePlaceableCommand::apply(KivChordOrRest *element, double x, double y)
{
    if (m_placeable == nullptr) return;
    m_placeable->detachFromElement();
    m_placeable->attachToElement(element);
    // The anchor is changed first because x and y are offsets from the element that was stored
    // together with them.
    m_placeable->setXY(x, y, true);
    const int type = m_placeable->getType();
    if (type == FREE_PLACEABLE_SLUR_POINT || type == FREE_PLACEABLE_LINE_POINT) m_placeable->recompute();
}

void KivFixMovedFreePlaceableCommand::execute(bool) { apply(m_new_element, m_new_x, m_new_y); }

void KivFixMovedFreePlaceableCommand::unexecute(bool) { apply(m_old_element, m_old_x, m_old_y); }
