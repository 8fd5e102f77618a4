#ifndef KIV_SHIFT_STAFF_COMMAND_H
#define KIV_SHIFT_STAFF_COMMAND_H

// Moves one staff to another place in the staff order of the whole score; the group marks
// of all staves are cleared and come back with undo.

#include "commands/KivCommand.h"

class KivMainWindow;

class KivShiftStaffCommand : public KivCommand {
public:
    KivShiftStaffCommand(KivMainWindow *mainWindow, int fromIndex, int toIndex);
    ~KivShiftStaffCommand() override;
    KivShiftStaffCommand(const KivShiftStaffCommand &) = delete;
    KivShiftStaffCommand &operator=(const KivShiftStaffCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivMainWindow *m_main_window = nullptr;
    int m_from = 0;
    int m_to = 0;
    int m_count = 0;          // staves whose flags are kept
    int *m_flags = nullptr;   // StaffContext::m_flags of every staff; owned
};

#endif
