/*
 * Execute clears both links and undo rebuilds them from the stored pair, so the partner must be
 * the note that is tied to the first one when the command is made. The tie offset is left alone.
 */
#include "commands/KivUnTieForwardCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivNote.h"

static void showNote(KivNote *note, bool adjust)
{
    if (!adjust) return;
    KivMainWindow *window = note->getMainWindow();
    if (window) window->showNote(note);
}

void KivUnTieForwardCommand::execute(bool adjust)
{
    m_note->m_tied_forward = nullptr;
    m_partner->m_tied_backward = nullptr;
    showNote(m_note, adjust);
}

void KivUnTieForwardCommand::unexecute(bool adjust)
{
    m_note->m_tied_forward = m_partner;
    m_partner->m_tied_backward = m_note;
    showNote(m_note, adjust);
}
