/*
 * Switches a note between two status words; apply serves both directions and refreshes what
 * depends on the status.
 */
#include "commands/KivChangeNoteStatusCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"

KivChangeNoteStatusCommand::KivChangeNoteStatusCommand(KivNote *note, unsigned int newStatus)
    : m_note(note), m_new_status(newStatus), m_old_status(note->m_status)
{
}

void KivChangeNoteStatusCommand::apply(unsigned int status, bool adjust)
{
    m_note->setStatus(status);
    // The chord's box is recomputed even without adjust, so that it does not stay at the extent it
    // had under the former status.
    if (m_note->m_chord) m_note->m_chord->computeBbox();
    if (!adjust) return;
    KivMainWindow *window = m_note->getMainWindow();
    if (window) window->showNote(m_note);
}

void KivChangeNoteStatusCommand::execute(bool adjust)
{
    apply(m_new_status, adjust);
}

void KivChangeNoteStatusCommand::unexecute(bool adjust)
{
    apply(m_old_status, adjust);
}
