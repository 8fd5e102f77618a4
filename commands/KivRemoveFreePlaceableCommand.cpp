#include "commands/KivRemoveFreePlaceableCommand.h"

#include "placeables/KivFreeReplaceable.h"

KivRemoveFreePlaceableCommand::KivRemoveFreePlaceableCommand(KivFreeReplaceable *placeable)
    : m_placeable(placeable)
{
    if (placeable == nullptr) return;
    m_element = placeable->m_element;
    placeable->getXY(&m_x, &m_y);
}

void KivRemoveFreePlaceableCommand::execute(bool)
{
    if (m_placeable != nullptr) m_placeable->detachFromElement();
}

void KivRemoveFreePlaceableCommand::unexecute(bool)
{
    if (m_placeable == nullptr) return;
    m_placeable->attachToElement(m_element);
    m_placeable->setXY(m_x, m_y, true);
}
