#include "commands/KivFixMovedFreePlaceableCommand.h"

#include "placeables/KivFreeReplaceable.h"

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
}

void KivFixMovedFreePlaceableCommand::apply(KivChordOrRest *element, double x, double y)
{
    if (m_placeable == nullptr) return;
    m_placeable->detachFromElement();
    m_placeable->attachToElement(element);
    m_placeable->setXY(x, y, true);
    if (m_placeable->getType() == FREE_PLACEABLE_SLUR_POINT) m_placeable->recompute();
}

void KivFixMovedFreePlaceableCommand::execute(bool) { apply(m_new_element, m_new_x, m_new_y); }

void KivFixMovedFreePlaceableCommand::unexecute(bool) { apply(m_old_element, m_old_x, m_old_y); }
