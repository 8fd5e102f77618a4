#ifndef KIV_CHANGE_UPBEAD_COMMAND_H
#define KIV_CHANGE_UPBEAD_COMMAND_H

// Sets the upbeat, the ticks missing from the first measure.

#include "commands/KivCommand.h"

class KivMainWindow;

class KivChangeUpbeadCommand : public KivCommand {
public:
    KivChangeUpbeadCommand(KivMainWindow *mainWindow, unsigned int upbeat);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivMainWindow *m_main_window = nullptr;
    unsigned int m_upbeat = 0;
    unsigned int m_old_upbeat = 0;
};

#endif
