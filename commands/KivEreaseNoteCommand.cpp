/*
 * Removes a note from its chord by recorded index and reinserts it on undo. Both directions change
 * the list first and then let refresh rearrange the chord around the notes it now has.
 */
#include "commands/KivEreaseNoteCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"

KivEreaseNoteCommand::KivEreaseNoteCommand(KivChordOrRest *chord, KivNote *note) : m_chord(chord), m_note(note)
{
    m_position = g_list_index(chord->m_notes, note);
    if (m_position < 0) KivResource::Abort("KivEreaseNoteCommand");
}

void KivEreaseNoteCommand::refresh(bool adjust, bool oldStem)
{
    if (oldStem) {
        m_chord->reconfigureKeepingStem(m_old_status);
    } else {
        m_chord->reconfigure();
        m_chord->xPositNotes();
        m_chord->computeBbox();
    }
    if (!adjust) return;
    KivMainWindow *window = m_chord->getMainWindow();
    if (window) window->showNote(m_note);
}

void KivEreaseNoteCommand::execute(bool adjust)
{
    GList *node = g_list_nth(m_chord->m_notes, (guint)m_position);
    if (!node) KivResource::Abort("KivEreaseNoteCommand::execute");
    // Taken before refresh reconfigures the chord, so that undo can pass on the status from before
    // the removal.
    m_old_status = m_chord->m_status;
    m_chord->m_notes = g_list_delete_link(m_chord->m_notes, node);
    refresh(adjust, false);
}

void KivEreaseNoteCommand::unexecute(bool adjust)
{
    m_note->m_chord = m_chord;
    // The list head is assigned back because inserting at position 0 makes a new head.
    m_chord->m_notes = g_list_insert(m_chord->m_notes, m_note, m_position);
    refresh(adjust, true);
}
