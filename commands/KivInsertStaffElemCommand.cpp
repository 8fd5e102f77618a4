/*
 * Inserts an element into a staff or removes it and, if asked to, adapts the notes: a key
 * signature leads to updated accidentals, other elements to a shift by the clef distance worked
 * out at construction. Undo passes the same distance with the opposite sign. Without a window only
 * the staff's list changes.
 */
#include "commands/KivInsertStaffElemCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

KivInsertStaffElemCommand::KivInsertStaffElemCommand(KivChordOrRest *element, int oldClef, int oldClefOctaveShift,
                                                     KivStaff *staff, bool adjustNotes)
    : m_element(element), m_staff(staff), m_adjust_notes(adjustNotes)
{
    m_staff_number = staff->m_staff_number;
    // A clef element carries its clef in m_length and its octave shift in m_dot_count, which are
    // compared here with the clef that was in force before.
    if (element->m_type == TYPE_CLEF)
        m_clef_dist = KivResource::getClefDist(oldClef, oldClefOctaveShift, (int)element->m_length,
                                               element->m_dot_count);
}

void KivInsertStaffElemCommand::execute(bool adjust)
{
    (void)adjust;
    KivMainWindow *window = m_staff->getMainWindow();
    bool key = m_element->m_type == TYPE_KEYSIG;
    // The pitches have to be computed before the list changes, while the old key still applies;
    // the accidentals are then updated with the new key in place.
    if (m_adjust_notes && key && window) window->computePitches();
    m_staff->insertStaffElement(m_element, true);
    if (!m_adjust_notes || !window) return;
    // An element that is neither a key signature nor a clef takes the other branch with a distance
    // of 0.
    if (key) window->updateAccidentals(m_staff_number);
    else
        window->shiftNotes(m_element->m_midi_time, m_clef_dist, m_staff->getPage(), m_staff->m_system,
                           m_staff_number);
}

void KivInsertStaffElemCommand::unexecute(bool adjust)
{
    (void)adjust;
    KivMainWindow *window = m_staff->getMainWindow();
    bool key = m_element->m_type == TYPE_KEYSIG;
    // The same order as in execute: pitches are taken with this key signature still in the staff,
    // accidentals updated once it is gone.
    if (m_adjust_notes && key && window) window->computePitches();
    m_staff->removeStaffElement(m_element);
    if (!m_adjust_notes || !window) return;
    if (key) window->updateAccidentals(m_staff_number);
    else
        window->shiftNotes(m_element->m_midi_time, -m_clef_dist, m_staff->getPage(), m_staff->m_system,
                           m_staff_number);
}
