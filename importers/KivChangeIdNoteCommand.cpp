/*
 * Moves one note between two stored sets of start, end and pitch. Constructing the command leaves
 * the note alone; execute applies the new values. Both directions write absolute values, so
 * repeating one does no harm. The note is not owned and must outlive the command.
 */
#include "importers/KivChangeIdNoteCommand.h"

#include "importers/KivIdiotsNote.h"

// The old values are read from the note here, so the command must be built before the drag's
// result is written.
KivChangeIdNoteCommand::KivChangeIdNoteCommand(KivIdiotsNote *note, unsigned long long newStart,
                                               unsigned long long newEnd, int newPitch)
    : m_note(note), m_old_start(note->m_start), m_new_start(newStart), m_old_end(note->m_end), m_new_end(newEnd),
      m_old_pitch(note->m_pitch), m_new_pitch(newPitch), m_old_valid(note->m_valid), m_new_valid(note->m_valid)
{
}

void KivChangeIdNoteCommand::execute(bool adjust)
{
    (void) adjust;
    m_note->m_start = m_new_start;
    m_note->m_end = m_new_end;
    m_note->m_pitch = m_new_pitch;
    m_note->m_valid = m_new_valid;
}

void KivChangeIdNoteCommand::unexecute(bool adjust)
{
    (void) adjust;
    m_note->m_start = m_old_start;
    m_note->m_end = m_old_end;
    m_note->m_pitch = m_old_pitch;
    m_note->m_valid = m_old_valid;
}
