#ifndef KIV_SET_STAFF_CONTEXT_H
#define KIV_SET_STAFF_CONTEXT_H

// Writes the settings of a new staff into the slot after the used ones and counts it; undo
// gives the slot its former content back. Text pointers stay shared with the caller.

#include "commands/KivCommand.h"
#include "mainwindow/KivMainWindow.h"

class KivSetStaffContext : public KivCommand {
public:
    KivSetStaffContext(KivMainWindow *mainWindow, const StaffContext &context, int &staffCount);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivMainWindow *m_main_window = nullptr;
    StaffContext m_context;
    int &m_staff_count;
    StaffContext m_former;
};

#endif
