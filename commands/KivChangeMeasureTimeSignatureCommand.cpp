/*
 * Passes a measure's time-signature change to the window, which writes the former values into this
 * command for undo.
 */
#include "commands/KivChangeMeasureTimeSignatureCommand.h"

#include "mainwindow/KivMainWindow.h"

void KivChangeMeasureTimeSignatureCommand::execute(bool)
{
    // The old values are filled in only here, so an unexecute needs an execute before it.
    m_main_window->setMeasureTimeSignature(m_measure_number, m_numerator, m_denominator, m_symbol, &m_old_numerator,
                                           &m_old_denominator, &m_old_symbol, true);
}

void KivChangeMeasureTimeSignatureCommand::unexecute(bool)
{
    m_main_window->setMeasureTimeSignature(m_measure_number, m_old_numerator, m_old_denominator, m_old_symbol,
                                           nullptr, nullptr, nullptr, true);
}
