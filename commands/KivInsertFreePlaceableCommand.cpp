/*
 * Attaches a placeable to an element on redo and detaches it on undo. m_inserted records the
 * current state: it makes a repeated call in the same direction do nothing and tells the
 * destructor whether the placeable is still the command's to delete.
 */
#include "commands/KivInsertFreePlaceableCommand.h"

#include "placeables/KivFreeReplaceable.h"

KivInsertFreePlaceableCommand::KivInsertFreePlaceableCommand(KivFreeReplaceable *placeable, KivChordOrRest *element,
                                                             double x, double y)
    : m_placeable(placeable), m_element(element), m_x(x), m_y(y)
{
}

KivInsertFreePlaceableCommand::~KivInsertFreePlaceableCommand()
{
    if (!m_inserted) delete m_placeable;
}

void KivInsertFreePlaceableCommand::execute(bool)
{
    if (m_placeable == nullptr || m_inserted) return;
    m_placeable->attachToElement(m_element);
    // Needs the element attached, because the page position is turned into an offset from it.
    m_placeable->setXY(m_x, m_y, false);
    m_inserted = true;
}

void KivInsertFreePlaceableCommand::unexecute(bool)
{
    if (m_placeable == nullptr || !m_inserted) return;
    m_placeable->detachFromElement();
    m_inserted = false;
}
