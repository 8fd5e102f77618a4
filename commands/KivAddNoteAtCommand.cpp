#include "commands/KivAddNoteAtCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"

KivAddNoteAtCommand::KivAddNoteAtCommand(KivVoice *voice, KivChordOrRest *chord, int line, int noteHead,
                                         uint32_t status)
    : m_voice(voice), m_chord(chord), m_line(line), m_note(new KivNote(chord, line, noteHead, status))
{
}

void KivAddNoteAtCommand::execute(bool adjust)
{
    m_old_status = m_chord->m_status;
    m_chord->insertNote(m_note, m_play);
    m_play = false;   // a redo never sounds the note
    m_chord->reconfigure();
    m_chord->xPositNotes();
    m_chord->computeBbox();
    KivMainWindow *window = m_chord->getMainWindow();
    if (!window) return;
    window->setSelected(m_chord, m_note);
    if (adjust) window->showChord(m_chord);
}

void KivAddNoteAtCommand::unexecute(bool adjust)
{
    // The command's own note goes, not another note of the line (a second note of a line
    // stands after the first); when the insert took nothing, nothing is taken away.
    if (g_list_find(m_chord->m_notes, m_note)) {
        m_chord->m_notes = g_list_remove(m_chord->m_notes, m_note);
        m_chord->xPositNotes();
    }
    m_chord->reconfigureKeepingStem(m_old_status);
    KivMainWindow *window = m_chord->getMainWindow();
    if (!window) return;
    window->setSelected(nullptr, nullptr);
    if (adjust) window->showChord(m_chord);
}
