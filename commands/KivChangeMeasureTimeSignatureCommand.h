#ifndef KIV_CHANGE_MEASURE_TIME_SIGNATURE_COMMAND_H
#define KIV_CHANGE_MEASURE_TIME_SIGNATURE_COMMAND_H

// Sets (or with a negative numerator clears) the time-signature change at one measure
// number; undo restores the old change, or removes one the execute created.

#include "commands/KivCommand.h"

class KivMainWindow;

class KivChangeMeasureTimeSignatureCommand : public KivCommand {
public:
    KivChangeMeasureTimeSignatureCommand(KivMainWindow *mainWindow, int measureNumber, int numerator,
                                         int denominator, int symbol)
        : m_main_window(mainWindow), m_measure_number(measureNumber), m_numerator(numerator),
          m_denominator(denominator), m_symbol(symbol)
    {
    }
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivMainWindow *m_main_window = nullptr;
    int m_measure_number = 0;
    int m_numerator = 0;
    int m_denominator = 0;
    int m_symbol = 0;
    int m_old_numerator = -1;
    int m_old_denominator = -1;
    int m_old_symbol = -1;
};

#endif
