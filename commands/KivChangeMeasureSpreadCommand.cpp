/*
 * Sets a measure's spread together with the flag that marks it as the measure's own, from values
 * worked out once in the constructor.
 */
#include "commands/KivChangeMeasureSpreadCommand.h"

#include "resources/KivResource.h"
#include "score/KivMeasure.h"

KivChangeMeasureSpreadCommand::KivChangeMeasureSpreadCommand(KivMeasure *measure, int steps)
    : m_measure(measure)
{
    if (!measure) KivResource::Abort("KivChangeMeasureSpreadCommand::KivChangeMeasureSpreadCommand");
    m_old_spread = measure->m_spread;
    m_old_own_spread = measure->m_own_spread;
    // The steps are added, not multiplied in: from a spread of 1.2, steps = -3 gives 0.9.
    m_new_spread = m_old_spread + steps * 0.1;
}

void KivChangeMeasureSpreadCommand::execute(bool adjust)
{
    (void)adjust;
    m_measure->m_spread = m_new_spread;
    m_measure->m_own_spread = true;
}

void KivChangeMeasureSpreadCommand::unexecute(bool adjust)
{
    (void)adjust;
    m_measure->m_spread = m_old_spread;
    // The flag goes back too, or a measure that followed the window's spacing would stay detached
    // from it.
    m_measure->m_own_spread = m_old_own_spread;
}
