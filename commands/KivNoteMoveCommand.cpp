#include "commands/KivNoteMoveCommand.h"

#include <cstdio>

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"

KivNoteMoveCommand::~KivNoteMoveCommand()
{
    printf("~KivNoteMoveCommand()\n");
    fflush(stdout);
}

void KivNoteMoveCommand::move(int line, bool adjust)
{
    m_note->setLine(line);
    KivChordOrRest *chord = m_note->m_chord;
    chord->reconfigure();
    chord->xPositNotes();
    chord->computeBbox();
    if (!adjust) return;
    KivMainWindow *window = m_note->getMainWindow();
    if (window) window->showNote(m_note);
}

void KivNoteMoveCommand::execute(bool adjust)
{
    move(m_new_line, adjust);
}

void KivNoteMoveCommand::unexecute(bool adjust)
{
    move(m_old_line, adjust);
}
