#ifndef KIV_DELETE_STAFF_COMMAND_H
#define KIV_DELETE_STAFF_COMMAND_H

// Deletes one staff from the whole score; its settings and the group marks (braces,
// brackets, connected bar lines) of all staves are kept for undo.

#include "commands/KivCommand.h"
#include "mainwindow/KivMainWindow.h"

class KivDeleteStaffCommand : public KivCommand {
public:
    KivDeleteStaffCommand(KivMainWindow *mainWindow, int staffIndex);
    ~KivDeleteStaffCommand() override;
    KivDeleteStaffCommand(const KivDeleteStaffCommand &) = delete;
    KivDeleteStaffCommand &operator=(const KivDeleteStaffCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivMainWindow *m_main_window = nullptr;
    int m_staff_index = 0;
    StaffContext m_context;   // copy of the deleted staff's settings
    int m_staff_count = 0;    // at construction
    int *m_flags = nullptr;   // StaffContext::m_flags of every staff; owned
};

#endif
