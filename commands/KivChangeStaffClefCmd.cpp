/*
 * Swaps a staff's opening clef and octave shift in the window's staff context, moving the staff's
 * notes along if asked. Both directions run through setClef, which measures from whatever clef the
 * context holds at that moment.
 */
#include "commands/KivChangeStaffClefCmd.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"

KivChangeStaffClefCmd::KivChangeStaffClefCmd(KivMainWindow *mainWindow, int staffIndex, int clef, int octaveShift,
                                             bool adjustNotes)
    : m_main_window(mainWindow), m_staff_index(staffIndex), m_clef(clef), m_octave_shift(octaveShift),
      m_adjust_notes(adjustNotes)
{
    if (staffIndex < 0 || staffIndex >= MAX_STAFFS) KivResource::Abort("KivChangeStaffClefCmd");
    m_old_clef = mainWindow->m_staff_contexts[staffIndex].m_clef_number;
    m_old_octave_shift = mainWindow->m_staff_contexts[staffIndex].m_clef_octave_shift;
}

void KivChangeStaffClefCmd::setClef(int clef, int octaveShift)
{
    StaffContext &context = m_main_window->m_staff_contexts[m_staff_index];
    if (m_adjust_notes) {
        // This must come before the context is overwritten, since the distance starts from the
        // clef still stored there. On undo that is the new clef, so the same call yields the way
        // back.
        int dist = KivResource::getClefDist(context.m_clef_number, context.m_clef_octave_shift, clef, octaveShift);
        m_main_window->shiftNotes(0, dist, nullptr, nullptr, m_staff_index);
    }
    context.m_clef_number = clef;
    context.m_clef_octave_shift = octaveShift;
    m_main_window->computeSystemIndent();
}

void KivChangeStaffClefCmd::execute(bool) { setClef(m_clef, m_octave_shift); }

void KivChangeStaffClefCmd::unexecute(bool) { setClef(m_old_clef, m_old_octave_shift); }
