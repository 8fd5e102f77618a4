/*
 * Adds a signed change to a note's tie offset, and undo adds its negative.
 */
#include "commands/KivChangeTieCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivNote.h"

void KivChangeTieCommand::apply(double change, bool adjust)
{
    // No old offset is kept: a change of 2.5 takes 1.0 to 3.5, and undo subtracts it again.
    m_note->m_tie_offset += change;
    m_note->computeTieGeometry();
    if (!adjust) return;
    KivMainWindow *window = m_note->getMainWindow();
    if (window) window->showNote(m_note);
}

void KivChangeTieCommand::execute(bool adjust)
{
    apply(m_change, adjust);
}

void KivChangeTieCommand::unexecute(bool adjust)
{
    apply(-m_change, adjust);
}
