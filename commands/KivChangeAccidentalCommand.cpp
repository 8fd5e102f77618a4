/*
 * Switches a note between two pairs of status and line, the old pair being read when the command
 * is made. Both directions share one routine, which leaves the note's place in the chord's list
 * alone.
 */
#include "commands/KivChangeAccidentalCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"

KivChangeAccidentalCommand::KivChangeAccidentalCommand(KivNote *note, unsigned int newStatus, int newLine)
    : m_note(note), m_new_status(newStatus), m_new_line(newLine), m_old_status(note->m_status),
      m_old_line(note->m_line)
{
}

void KivChangeAccidentalCommand::apply(unsigned int status, int line, bool adjust)
{
    m_note->m_status = status;
    m_note->m_line = line;
    m_note->m_ypos = -line * 0.22 * 0.5;
    if (m_note->m_chord) m_note->m_chord->computeBbox();
    if (!adjust) return;
    KivMainWindow *window = m_note->getMainWindow();
    if (window) window->showNote(m_note);
}

void KivChangeAccidentalCommand::execute(bool adjust)
{
    apply(m_new_status, m_new_line, adjust);
}

void KivChangeAccidentalCommand::unexecute(bool adjust)
{
    apply(m_old_status, m_old_line, adjust);
}
