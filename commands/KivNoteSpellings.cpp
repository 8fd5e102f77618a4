// Spellings of one staff's notes around a re-derivation, kept as accidental commands.
#include "commands/KivNoteSpellings.h"

#include "commands/KivChangeAccidentalCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

KivNoteSpellings::~KivNoteSpellings()
{
    for (KivChangeAccidentalCommand *command : m_changes) delete command;
}

void KivNoteSpellings::take(KivMainWindow *window, int staffNumber)
{
    m_before.clear();
    for (GList *p = window->m_pages; p; p = p->next) {
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) {
            KivStaff *staff = (KivStaff *)g_list_nth_data(((KivSystem *)s->data)->m_staffs, (guint)staffNumber);
            if (!staff) continue;
            for (KivVoice *voice : staff->m_voices) {
                if (!voice) continue;
                for (GList *e = voice->m_chord_or_rests; e; e = e->next) {
                    for (GList *n = ((KivChordOrRest *)e->data)->m_notes; n; n = n->next) {
                        KivNote *note = (KivNote *)n->data;
                        m_before.push_back({note, note->m_status, note->m_line});
                    }
                }
            }
        }
    }
}

void KivNoteSpellings::recordChanges()
{
    for (const Spelling &old : m_before) {
        KivNote *note = old.m_note;
        if (note->m_status == old.m_status && note->m_line == old.m_line) continue;
        unsigned int status = note->m_status;
        int line = note->m_line;
        note->m_status = old.m_status;
        note->m_line = old.m_line;
        KivChangeAccidentalCommand *command = new KivChangeAccidentalCommand(note, status, line);
        command->execute(false);
        m_changes.push_back(command);
    }
    m_before.clear();
    m_before.shrink_to_fit();
    m_recorded = true;
}

void KivNoteSpellings::applyNew()
{
    for (KivChangeAccidentalCommand *command : m_changes) command->execute(false);
}

void KivNoteSpellings::applyOld()
{
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it) (*it)->unexecute(false);
}
