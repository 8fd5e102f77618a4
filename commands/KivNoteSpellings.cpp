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

// The changes hold plain pointers, so the accidental commands are deleted here.
KivNoteSpellings::~KivNoteSpellings()
{
    for (Change &change : m_changes) delete change.m_command;
}

// A new take replaces the earlier snapshot; changes already recorded stay.
void KivNoteSpellings::take(KivMainWindow *window, int staffNumber)
{
    m_before.clear();
    takeStaff(window, staffNumber, nullptr);
}

void KivNoteSpellings::takeAll(KivMainWindow *window)
{
    m_before.clear();
    for (int i = 0; i < window->m_staff_count; i++) takeStaff(window, i, nullptr);
}

void KivNoteSpellings::take(KivMainWindow *window, const char *staffSelection, int staffCount, GList *elements)
{
    m_before.clear();
    for (int i = 0; i < staffCount; i++)
        if (staffSelection[i]) takeStaff(window, i, elements);
}

// Walks pages, systems, voices and elements down to the notes. A null element list means no
// filter, and a system with too few staves is skipped, as g_list_nth_data gives null past the end.
void KivNoteSpellings::takeStaff(KivMainWindow *window, int staffNumber, GList *elements)
{
    for (GList *p = window->m_pages; p; p = p->next) {
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) {
            KivStaff *staff = (KivStaff *)g_list_nth_data(((KivSystem *)s->data)->m_staffs, (guint)staffNumber);
            if (!staff) continue;
            for (KivVoice *voice : staff->m_voices) {
                if (!voice) continue;
                for (GList *e = voice->m_chord_or_rests; e; e = e->next) {
                    if (elements && !g_list_find(elements, e->data)) continue;
                    for (GList *n = ((KivChordOrRest *)e->data)->m_notes; n; n = n->next) {
                        KivNote *note = (KivNote *)n->data;
                        m_before.push_back({note, note->m_status, note->m_line, note->m_pitch});
                    }
                }
            }
        }
    }
}

// Compares each note with its snapshot and must run while the notes taken are still alive. The
// snapshot is dropped at the end, so a second call without a new take adds nothing.
void KivNoteSpellings::recordChanges(bool all)
{
    for (const Spelling &old : m_before) {
        KivNote *note = old.m_note;
        if (!all && note->m_status == old.m_status && note->m_line == old.m_line && note->m_pitch == old.m_pitch)
            continue;
        unsigned int status = note->m_status;
        int line = note->m_line;
        note->m_status = old.m_status;
        note->m_line = old.m_line;
        KivChangeAccidentalCommand *command = new KivChangeAccidentalCommand(note, status, line);
        command->execute(false);
        // The pitch is kept beside the command, its new value read after the command has run.
        m_changes.push_back({command, note, old.m_pitch, note->m_pitch});
    }
    m_before.clear();
    m_before.shrink_to_fit();
    m_recorded = true;
}

void KivNoteSpellings::applyNew()
{
    for (Change &change : m_changes) {
        change.m_command->execute(false);
        // Written after the command, so the recorded pitch stands whatever the command does to it.
        change.m_note->m_pitch = change.m_new_pitch;
    }
}

void KivNoteSpellings::applyOld()
{
    // Undo runs backwards through the changes, so each command meets the state that its own
    // execute left.
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it) {
        it->m_command->unexecute(false);
        it->m_note->m_pitch = it->m_old_pitch;
    }
}
