/*
 * Redo and undo are the same setPaper call, given the new or the old set of three values.
 */
#include "commands/KivPaperConfigCommand.h"

#include "mainwindow/KivMainWindow.h"

void KivPaperConfigCommand::execute(bool adjust)
{
    m_main_window->setPaper(adjust, m_new_paper, m_new_portrait, m_new_scale);
}

void KivPaperConfigCommand::unexecute(bool adjust)
{
    m_main_window->setPaper(adjust, m_old_paper, m_old_portrait, m_old_scale);
}
