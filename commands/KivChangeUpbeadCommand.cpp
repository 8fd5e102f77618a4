/*
 * Writes the new upbeat into the window, or the one read at construction, and leaves any layout to
 * the caller.
 */
#include "commands/KivChangeUpbeadCommand.h"

#include "mainwindow/KivMainWindow.h"

KivChangeUpbeadCommand::KivChangeUpbeadCommand(KivMainWindow *mainWindow, unsigned int upbeat)
    : m_main_window(mainWindow), m_upbeat(upbeat), m_old_upbeat(mainWindow->m_upbeat_inverse)
{
}

void KivChangeUpbeadCommand::execute(bool) { m_main_window->m_upbeat_inverse = m_upbeat; }

void KivChangeUpbeadCommand::unexecute(bool) { m_main_window->m_upbeat_inverse = m_old_upbeat; }
