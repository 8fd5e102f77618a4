/*
 * Switches one element between chord and rest in place. Execute saves the status word before
 * changing the type and masking the bits; unexecute writes that word back and then restores the
 * type.
 */
#include "commands/KivDeleteChordCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivScoreConstants.h"

KivDeleteChordCommand::KivDeleteChordCommand(KivChordOrRest *element)
    : m_element(element), m_was_rest(element->m_type == TYPE_REST)
{
}

void KivDeleteChordCommand::refresh(bool adjust)
{
    // The type has already been switched here, so the notes are arranged again only when the
    // element is now a chord.
    if (!m_element->isRest()) {
        m_element->reconfigure();
        m_element->xPositNotes();
    }
    m_element->computeBbox();
    if (!adjust) return;
    KivMainWindow *window = m_element->getMainWindow();
    if (window) window->showChord(m_element);
}

void KivDeleteChordCommand::execute(bool adjust)
{
    // A rest keeps only the status bits of rests (as a rest read from a file does).
    m_old_status = m_element->m_status;
    m_element->setRestOrChord(true);
    m_element->m_status &= REST_STATUS_MASK;
    refresh(adjust);
}

void KivDeleteChordCommand::unexecute(bool adjust)
{
    m_element->m_status = m_old_status;
    m_element->setRestOrChord(m_was_rest);
    refresh(adjust);
}
