/*
 * A tie is a pair of links, forward on the first note and backward on the other, and both are
 * written together. Undo clears them instead of restoring earlier links, so the first note must
 * have no forward tie and the other no backward tie beforehand.
 */
#include "commands/KivTieNotesCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivNote.h"

KivTieNotesCommand::KivTieNotesCommand(KivNote *note, KivNote *other)
    : m_note(note), m_other(other), m_old_tie_offset(note->m_tie_offset)
{
}

static void showNote(KivNote *note, bool adjust)
{
    if (!adjust) return;
    KivMainWindow *window = note->getMainWindow();
    if (window) window->showNote(note);
}

void KivTieNotesCommand::execute(bool adjust)
{
    m_note->m_tie_offset = 0.0;
    m_note->m_tied_forward = m_other;
    m_other->m_tied_backward = m_note;
    showNote(m_note, adjust);
}

void KivTieNotesCommand::unexecute(bool adjust)
{
    m_note->m_tied_forward = nullptr;
    m_other->m_tied_backward = nullptr;
    m_note->m_tie_offset = m_old_tie_offset;
    showNote(m_note, adjust);
}
