#ifndef KIV_MOVE_SYSTEM_COMMAND_H
#define KIV_MOVE_SYSTEM_COMMAND_H

// Moves a system from the end of an overflowing page to the front of the next page; undo
// moves it back to its place.

#include "commands/KivCommand.h"

class KivPage;
class KivSystem;

class KivMoveSystemCommand : public KivCommand {
public:
    KivMoveSystemCommand(KivPage *page, KivSystem *system, KivPage *nextPage);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivPage *m_page = nullptr;
    KivSystem *m_system = nullptr;
    KivPage *m_next_page = nullptr;
    int m_position = -1;  // index of the system on the page
};

#endif
