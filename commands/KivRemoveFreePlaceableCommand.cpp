/*
 * The constructor notes the anchor and offset while the placeable still hangs on its element,
 * since undo needs both. m_removed then guards the state: a second execute or an undo without a
 * removal does nothing, and the destructor deletes the placeable only while it is detached.
 */
#include "commands/KivRemoveFreePlaceableCommand.h"

#include "placeables/KivFreeReplaceable.h"

KivRemoveFreePlaceableCommand::KivRemoveFreePlaceableCommand(KivFreeReplaceable *placeable)
    : m_placeable(placeable)
{
    if (placeable == nullptr) return;
    m_element = placeable->m_element;
    m_x = placeable->m_x;
    m_y = placeable->m_y;
}

KivRemoveFreePlaceableCommand::~KivRemoveFreePlaceableCommand()
{
    if (m_removed) delete m_placeable;
}

void KivRemoveFreePlaceableCommand::execute(bool)
{
    if (m_placeable == nullptr || m_removed) return;
    m_placeable->detachFromElement();
    m_removed = true;
}

void KivRemoveFreePlaceableCommand::unexecute(bool)
{
    if (m_placeable == nullptr || !m_removed) return;
    m_placeable->attachToElement(m_element);
    m_placeable->setXY(m_x, m_y, true);
    m_removed = false;
}
