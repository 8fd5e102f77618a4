/*
 * The constructor saves the flags in the staff order before the move. Execute clears the flags and
 * then shifts the staff; undo does the reverse, which ties each saved flag to its staff again.
 */
#include "commands/KivShiftStaffCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"

KivShiftStaffCommand::KivShiftStaffCommand(KivMainWindow *mainWindow, int fromIndex, int toIndex)
    : m_main_window(mainWindow), m_from(fromIndex), m_to(toIndex)
{
    if (!mainWindow) KivResource::Abort("KivShiftStaffCommand");
    m_count = mainWindow->m_staff_count;
    if (m_count < 0 || m_count > MAX_STAFFS) KivResource::Abort("KivShiftStaffCommand");
    // At least one element is requested, because g_try_new0 returns null for a count of zero and
    // the next line would take that for a failed allocation.
    m_flags = g_try_new0(int, m_count > 0 ? m_count : 1);
    if (!m_flags) KivResource::Abort("KivShiftStaffCommand");
    for (int i = 0; i < m_count; i++) m_flags[i] = mainWindow->m_staff_contexts[i].m_flags;
}

KivShiftStaffCommand::~KivShiftStaffCommand()
{
    g_free(m_flags);
}

// Only the staves whose flags were kept are touched, so a changed count cannot read past them.
static int keptCount(KivMainWindow *window, int count)
{
    return window->m_staff_count < count ? window->m_staff_count : count;
}

void KivShiftStaffCommand::execute(bool adjust)
{
    (void)adjust;
    int n = keptCount(m_main_window, MAX_STAFFS);
    for (int i = 0; i < n; i++) m_main_window->m_staff_contexts[i].m_flags = 0;
    m_main_window->shiftStaff(m_from, m_to);
}

void KivShiftStaffCommand::unexecute(bool adjust)
{
    (void)adjust;
    // The staff must go back first: m_flags is indexed by the original order, so writing it
    // earlier would give flags to the wrong staves.
    m_main_window->shiftStaff(m_to, m_from);
    int n = keptCount(m_main_window, m_count);
    for (int i = 0; i < n; i++) m_main_window->m_staff_contexts[i].m_flags = m_flags[i];
}
