/*
 * Exchanges the window's time signature, its symbol and the upbeat as one set. The constructor
 * decides what becomes of the upbeat, and execute saves the four current values before it
 * overwrites them.
 */
#include "commands/KivChangeTimeSigCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivScoreConstants.h"

KivChangeTimeSigCommand::KivChangeTimeSigCommand(KivMainWindow *mainWindow, int numerator, int denominator,
                                                 int symbol)
    : m_main_window(mainWindow), m_numerator(numerator), m_denominator(denominator), m_symbol(symbol)
{
    // 64-bit products: numerators read from files reach 65535.
    auto length = [](int n, int d) { return d > 0 ? (long long)n * (long long)WHOLE_NOTE / d : 0LL; };
    // 3/4 and 6/8 both give three quarters of WHOLE_NOTE, so the upbeat stays; 4/4 to 3/4 differs
    // and clears it. A denominator of zero or less counts as length 0. The comparison uses the
    // signature in force at construction, so the command must be built before that changes.
    bool same = length(numerator, denominator) == length(mainWindow->m_numerator, mainWindow->m_denominator);
    m_upbeat = same ? mainWindow->m_upbeat_inverse : 0;
}

void KivChangeTimeSigCommand::execute(bool)
{
    m_old_numerator = m_main_window->m_numerator;
    m_old_denominator = m_main_window->m_denominator;
    m_old_symbol = m_main_window->m_timesig_symbol;
    m_old_upbeat = m_main_window->m_upbeat_inverse;
    m_main_window->m_numerator = m_numerator;
    m_main_window->m_denominator = m_denominator;
    m_main_window->m_timesig_symbol = m_symbol;
    m_main_window->m_upbeat_inverse = m_upbeat;
}

void KivChangeTimeSigCommand::unexecute(bool)
{
    m_main_window->m_numerator = m_old_numerator;
    m_main_window->m_denominator = m_old_denominator;
    m_main_window->m_timesig_symbol = m_old_symbol;
    m_main_window->m_upbeat_inverse = m_old_upbeat;
}
