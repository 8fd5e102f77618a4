/*
 * Passes one staff to its system and takes the same staff out again on undo.
 */
#include "commands/KivAppendStaffCommand.h"

#include "score/KivSystem.h"

void KivAppendStaffCommand::execute(bool adjust)
{
    (void)adjust;
    m_system->do_append_staff(m_staff);
}

void KivAppendStaffCommand::unexecute(bool adjust)
{
    (void)adjust;
    m_system->do_remove_staff(m_staff);
}
