#ifndef KIV_CHANGE_MEASURE_SPREAD_COMMAND_H
#define KIV_CHANGE_MEASURE_SPREAD_COMMAND_H

// Widens or narrows one measure by steps of 0.1 of its spread; the measure then keeps its
// own spread instead of the window's spacing.

#include "commands/KivCommand.h"

class KivMeasure;

class KivChangeMeasureSpreadCommand : public KivCommand {
public:
    KivChangeMeasureSpreadCommand(KivMeasure *measure, int steps);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivMeasure *m_measure = nullptr;
    double m_old_spread = 1.0;
    bool m_old_own_spread = false;
    double m_new_spread = 1.0;
};

#endif
