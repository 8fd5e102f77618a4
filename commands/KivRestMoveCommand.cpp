/*
 * Both directions set the line, recompute the bounding box and then show the rest, the last only
 * if adjust is set and the rest has a window. The command must be made before the rest is moved,
 * because the constructor reads the user-placed mark from it; the two lines come from the caller.
 */
#include "commands/KivRestMoveCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"

KivRestMoveCommand::KivRestMoveCommand(KivChordOrRest *rest, int oldLine, int newLine)
    : m_rest(rest), m_old_line(oldLine), m_new_line(newLine),
      m_old_user_placed((rest->m_status & STAT_USER_PLACED_REST) != 0)
{
}

void KivRestMoveCommand::show(bool adjust)
{
    if (!adjust) return;
    KivMainWindow *window = m_rest->getMainWindow();
    if (window) window->showChord(m_rest);
}

void KivRestMoveCommand::execute(bool adjust)
{
    m_rest->setRestLine(m_new_line);
    m_rest->computeBbox();
    show(adjust);
}

void KivRestMoveCommand::unexecute(bool adjust)
{
    m_rest->setRestLine(m_old_line);
    // setRestLine marks the rest user-placed; a rest that was not keeps its automatic place.
    if (!m_old_user_placed) {
        m_rest->m_status &= ~STAT_USER_PLACED_REST;
        m_rest->resetRestY();
    }
    m_rest->computeBbox();
    show(adjust);
}
