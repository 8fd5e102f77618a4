#ifndef KIV_CHANGE_SPACEMENT_COMMAND_H
#define KIV_CHANGE_SPACEMENT_COMMAND_H

// Changes the window's spacing factor, which every measure without a spread of its own
// takes. The re-layout that follows records its moves into the same step, after this command.

#include "commands/KivCommand.h"

class KivMainWindow;

class KivChangeSpacementCommand : public KivCommand {
public:
    KivChangeSpacementCommand(KivMainWindow *mainWindow, double spacement);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void apply(double spacement);
    KivMainWindow *m_main_window = nullptr;
    double m_new_spacement = 1.0;
    double m_old_spacement = 1.0;
};

#endif
