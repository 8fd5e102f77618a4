#ifndef KIV_APPEND_STAFF_COMMAND_H
#define KIV_APPEND_STAFF_COMMAND_H

// Adds a staff (already built and filled with rests) to the end of one system.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivSystem;
class KivStaff;

class KivAppendStaffCommand : public KivCommand {
public:
    KivAppendStaffCommand(KivSystem *system, KivStaff *staff) : m_system(system), m_staff(staff) {}
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addStaff(m_staff); }

private:
    KivSystem *m_system = nullptr;
    KivStaff *m_staff = nullptr;
};

#endif
