/*
 * Writes one of two head numbers, the new or the one read at construction, into a note through a
 * shared apply.
 */
#include "commands/KivChangeNoteHeadCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivNote.h"

KivChangeNoteHeadCommand::KivChangeNoteHeadCommand(KivNote *note, int newHead)
    : m_note(note), m_new_head(newHead), m_old_head(note->m_note_head)
{
}

void KivChangeNoteHeadCommand::apply(int head, bool adjust)
{
    m_note->m_note_head = head;
    // Without adjust only the value changes; a note that has no window is not shown either.
    if (!adjust) return;
    KivMainWindow *window = m_note->getMainWindow();
    if (window) window->showNote(m_note);
}

void KivChangeNoteHeadCommand::execute(bool adjust)
{
    apply(m_new_head, adjust);
}

void KivChangeNoteHeadCommand::unexecute(bool adjust)
{
    apply(m_old_head, adjust);
}
