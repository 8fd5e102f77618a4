/*
 * Sends a note to one of two fixed lines through moveToLine: the new one on redo, the old one on
 * undo.
 */
#include "commands/KivMoveNoteRelativeCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"

KivMoveNoteRelativeCommand::KivMoveNoteRelativeCommand(KivNote *note, int lineDistance)
    : m_note(note), m_old_line(note->m_line), m_new_line(note->m_line + lineDistance)
{
}

void KivMoveNoteRelativeCommand::move(int line, bool adjust)
{
    m_note->moveToLine(line, adjust);
}

void KivMoveNoteRelativeCommand::execute(bool adjust)
{
    move(m_new_line, adjust);
}

void KivMoveNoteRelativeCommand::unexecute(bool adjust)
{
    move(m_old_line, adjust);
}
