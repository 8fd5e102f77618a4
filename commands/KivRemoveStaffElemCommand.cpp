/*
 * Removes the element directly, or, when a clef or key is removed with adjust-notes, wraps the
 * removal in a recording of note spellings. The first execute computes and records the new
 * spellings; a redo only removes the element and applies that record, and undo inserts the element
 * before it applies the old spellings.
 */
#include "commands/KivRemoveStaffElemCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivStaff.h"

KivRemoveStaffElemCommand::KivRemoveStaffElemCommand(KivMainWindow *mainWindow, int staffIndex,
                                                     KivChordOrRest *element, bool adjustNotes)
    : m_main_window(mainWindow), m_staff_index(staffIndex), m_element(element), m_adjust_notes(adjustNotes)
{
    m_staff = element->getStaff();
    if (!m_staff) KivResource::Abort("KivRemoveStaffElemCommand");
}

bool KivRemoveStaffElemCommand::adjusts() const
{
    return m_adjust_notes && (m_element->m_type == TYPE_CLEF || m_element->m_type == TYPE_KEYSIG);
}

void KivRemoveStaffElemCommand::execute(bool)
{
    if (!adjusts()) {
        m_staff->removeStaffElement(m_element);
        m_main_window->computeSystemIndent();
        return;
    }
    if (m_spellings.isRecorded()) {
        m_staff->removeStaffElement(m_element);
        m_main_window->computeSystemIndent();
        m_spellings.applyNew();
        return;
    }
    // computePitches reaches every staff.
    m_spellings.takeAll(m_main_window);
    // The pitches must be computed while the clef or key still stands in the staff, because they
    // are what the accidentals are fitted to after the removal.
    m_main_window->computePitches();
    m_staff->removeStaffElement(m_element);
    m_main_window->updateAccidentals(m_staff_index);
    m_spellings.recordChanges();
}

void KivRemoveStaffElemCommand::unexecute(bool)
{
    m_staff->insertStaffElement(m_element, true);
    m_main_window->computeSystemIndent();
    if (adjusts()) m_spellings.applyOld();
}
