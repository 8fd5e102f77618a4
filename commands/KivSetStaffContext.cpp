/*
 * The staff count is a reference, so execute and undo change the caller's variable, which must
 * outlive the command. With a count of 3, execute saves and fills slot 3 and leaves 4; undo first
 * steps back to 3 and then restores that slot.
 */
#include "commands/KivSetStaffContext.h"

#include "resources/KivResource.h"

KivSetStaffContext::KivSetStaffContext(KivMainWindow *mainWindow, const StaffContext &context, int &staffCount)
    : m_main_window(mainWindow), m_context(context), m_staff_count(staffCount)
{
}

void KivSetStaffContext::execute(bool)
{
    if (m_staff_count < 0 || m_staff_count >= MAX_STAFFS) KivResource::Abort("KivSetStaffContext::execute");
    m_former = m_main_window->m_staff_contexts[m_staff_count];
    m_main_window->m_staff_contexts[m_staff_count] = m_context;
    m_staff_count++;
}

void KivSetStaffContext::unexecute(bool)
{
    if (m_staff_count <= 0) KivResource::Abort("KivSetStaffContext::unexecute");
    m_staff_count--;
    m_main_window->m_staff_contexts[m_staff_count] = m_former;
}
