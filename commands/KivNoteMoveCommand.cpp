/*
 * Passes one of two absolute lines to moveToLine. Both come from the caller and are not read from
 * the note, which may already have moved when the command is made.
 */
#include "commands/KivNoteMoveCommand.h"

#include <cstdio>

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "resources/KivResource.h"

KivNoteMoveCommand::~KivNoteMoveCommand()
{
    KivResource::debugMessage(1, "~KivNoteMoveCommand()\n");
}

void KivNoteMoveCommand::move(int line, bool adjust)
{
    m_note->moveToLine(line, adjust);
}

void KivNoteMoveCommand::execute(bool adjust)
{
    move(m_new_line, adjust);
}

void KivNoteMoveCommand::unexecute(bool adjust)
{
    move(m_old_line, adjust);
}
