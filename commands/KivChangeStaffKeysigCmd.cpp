/*
 * Changes a staff's opening key, with or without respelling its notes. The first respelling
 * execute works the spellings out and records them; later ones replay the record, and undo applies
 * its old side.
 */
#include "commands/KivChangeStaffKeysigCmd.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"

KivChangeStaffKeysigCmd::KivChangeStaffKeysigCmd(KivMainWindow *mainWindow, int staffIndex, int key,
                                                 bool adjustNotes)
    : m_main_window(mainWindow), m_staff_index(staffIndex), m_key(key), m_adjust_notes(adjustNotes)
{
    if (staffIndex < 0 || staffIndex >= MAX_STAFFS) KivResource::Abort("KivChangeStaffKeysigCmd");
    m_old_key = mainWindow->m_staff_contexts[staffIndex].m_key_signature_number;
}

void KivChangeStaffKeysigCmd::execute(bool)
{
    StaffContext &context = m_main_window->m_staff_contexts[m_staff_index];
    if (!m_adjust_notes) {
        context.m_key_signature_number = m_key;
        m_main_window->computeSystemIndent();
        return;
    }
    // A redo takes the recorded spellings instead of working them out again, so it ends exactly
    // where the first execute did.
    if (m_spellings.isRecorded()) {
        context.m_key_signature_number = m_key;
        m_main_window->computeSystemIndent();
        m_spellings.applyNew();
        return;
    }
    // computePitches reaches every staff.
    m_spellings.takeAll(m_main_window);
    // Pitches are computed while the old key is still set; the accidentals are then updated under
    // the new one. With the key written first, the notes would be read in the wrong key and change
    // their sound.
    m_main_window->computePitches();
    context.m_key_signature_number = m_key;
    m_main_window->updateAccidentals(m_staff_index);
    m_spellings.recordChanges();
}

void KivChangeStaffKeysigCmd::unexecute(bool)
{
    m_main_window->m_staff_contexts[m_staff_index].m_key_signature_number = m_old_key;
    m_main_window->computeSystemIndent();
    if (m_adjust_notes) m_spellings.applyOld();
}
