/*
 * Has the window set a measure's type bits and keeps what it replaced.
 */
#include "commands/KivChangeMeasureTypeCommand.h"

#include "mainwindow/KivMainWindow.h"

void KivChangeMeasureTypeCommand::execute(bool)
{
    // The old type is the return value and the old flag comes through the pointer, so both are
    // known only after this call.
    m_old_type = m_main_window->setSpecMeasureType(m_measure_number, m_type, m_hide_following,
                                                   &m_old_hide_following, true);
}

void KivChangeMeasureTypeCommand::unexecute(bool)
{
    m_main_window->setSpecMeasureType(m_measure_number, m_old_type, m_old_hide_following, nullptr, true);
}
