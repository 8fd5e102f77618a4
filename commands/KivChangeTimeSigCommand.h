#ifndef KIV_CHANGE_TIME_SIG_COMMAND_H
#define KIV_CHANGE_TIME_SIG_COMMAND_H

// Changes the score's time signature; the upbeat stays only when the measure length stays
// (3/4 for 6/8), otherwise it is cleared. Undo restores all four values.

#include "commands/KivCommand.h"

class KivMainWindow;

class KivChangeTimeSigCommand : public KivCommand {
public:
    KivChangeTimeSigCommand(KivMainWindow *mainWindow, int numerator, int denominator, int symbol);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivMainWindow *m_main_window = nullptr;
    int m_numerator = 4;
    int m_denominator = 4;
    int m_symbol = 0;
    unsigned int m_upbeat = 0;
    int m_old_numerator = 4;
    int m_old_denominator = 4;
    int m_old_symbol = 0;
    unsigned int m_old_upbeat = 0;
};

#endif
