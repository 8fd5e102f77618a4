/*
 * Sets m_auto_hidden on every recorded rest, to its after value on execute and its before value on
 * unexecute.
 */
#include "commands/KivFillerMarksCommand.h"

#include "score/KivChordOrRest.h"

void KivFillerMarksCommand::execute(bool adjust)
{
    (void)adjust;
    for (const Change &c : m_changes) c.rest->m_auto_hidden = c.after;
}

void KivFillerMarksCommand::unexecute(bool adjust)
{
    (void)adjust;
    for (const Change &c : m_changes) c.rest->m_auto_hidden = c.before;
}
