/*
 * Removes a staff through the main window and brings it back from a saved context. The constructor
 * copies that context and the flags of all staves, so it must run before the staff is deleted.
 */
#include "commands/KivDeleteStaffCommand.h"

#include "resources/KivResource.h"

KivDeleteStaffCommand::KivDeleteStaffCommand(KivMainWindow *mainWindow, int staffIndex)
    : m_main_window(mainWindow), m_staff_index(staffIndex)
{
    if (!mainWindow || staffIndex < 0 || staffIndex >= MAX_STAFFS)
        KivResource::Abort("KivDeleteStaffCommand::KivDeleteStaffCommand");
    m_context = mainWindow->m_staff_contexts[staffIndex];
    m_staff_count = mainWindow->m_staff_count;
    if (m_staff_count < 0 || m_staff_count > MAX_STAFFS)
        KivResource::Abort("KivDeleteStaffCommand::KivDeleteStaffCommand");
    // At least one int is requested, because g_try_new0 returns null for a count of zero and the
    // check below would take that for a failure.
    m_flags = g_try_new0(int, m_staff_count > 0 ? m_staff_count : 1);
    if (!m_flags) KivResource::Abort("KivDeleteStaffCommand::KivDeleteStaffCommand");
    for (int i = 0; i < m_staff_count; i++) m_flags[i] = mainWindow->m_staff_contexts[i].m_flags;
}

KivDeleteStaffCommand::~KivDeleteStaffCommand()
{
    g_free(m_flags);
}

void KivDeleteStaffCommand::execute(bool adjust)
{
    (void)adjust;
    for (int i = 0; i < m_staff_count; i++) m_main_window->m_staff_contexts[i].m_flags = 0;
    m_main_window->deleteStaff(m_staff_index);
}

void KivDeleteStaffCommand::unexecute(bool adjust)
{
    (void)adjust;
    m_main_window->restoreStaff(m_staff_index, &m_context);
    // Flags are stored by staff index, so they are written only after restoreStaff has put the
    // deleted staff back.
    for (int i = 0; i < m_staff_count; i++) m_main_window->m_staff_contexts[i].m_flags = m_flags[i];
}
