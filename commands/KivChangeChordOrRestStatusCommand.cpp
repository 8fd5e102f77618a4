/*
 * Switches an element between its status at construction and a new one, through setStatus both
 * ways. Notes are placed again before the box is computed, and rests skip that step.
 */
#include "commands/KivChangeChordOrRestStatusCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"

KivChangeChordOrRestStatusCommand::KivChangeChordOrRestStatusCommand(KivChordOrRest *element, uint32_t newStatus)
    : m_element(element), m_new_status(newStatus), m_old_status(element->m_status)
{
}

void KivChangeChordOrRestStatusCommand::apply(uint32_t status, bool adjust)
{
    // The element may not keep the word exactly as given, since setStatus can drop bits; undo
    // therefore writes the field once more after this routine.
    m_element->setStatus(status);
    if (!m_element->isRest()) m_element->xPositNotes();
    m_element->computeBbox();
    if (adjust) {
        KivMainWindow *window = m_element->getMainWindow();
        if (window) window->showChord(m_element);
    }
}

void KivChangeChordOrRestStatusCommand::execute(bool adjust)
{
    apply(m_new_status, adjust);
}

void KivChangeChordOrRestStatusCommand::unexecute(bool adjust)
{
    // The old word is written whole: setStatus would drop bits a grace note or staff
    // element keeps.
    apply(m_old_status, adjust);
    m_element->m_status = m_old_status;
}
