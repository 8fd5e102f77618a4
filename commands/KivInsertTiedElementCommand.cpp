#include "commands/KivInsertTiedElementCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivVoice.h"

KivInsertTiedElementCommand::KivInsertTiedElementCommand(KivVoice *voice, KivChordOrRest *chord, uint32_t length,
                                                         int dotCount)
    : m_voice(voice), m_chord(chord)
{
    m_copy = chord->cloneWithDifferentLength(length, dotCount);
    m_copy->m_voice = voice;
    // The piece sounds the same pitches: each note keeps its accidental and pitch.
    for (GList *a = chord->m_notes, *b = m_copy->m_notes; a && b; a = a->next, b = b->next) {
        ((KivNote *)b->data)->m_status = ((KivNote *)a->data)->m_status;
        ((KivNote *)b->data)->m_pitch = ((KivNote *)a->data)->m_pitch;
    }
}

void KivInsertTiedElementCommand::show(bool adjust)
{
    if (!adjust) return;
    KivMainWindow *window = m_chord->getMainWindow();
    if (window) window->showChord(m_chord);
}

void KivInsertTiedElementCommand::execute(bool adjust)
{
    int position = g_list_index(m_voice->m_chord_or_rests, m_chord);
    if (position < 0) KivResource::Abort("KivInsertTiedElementCommand::execute");
    m_copy->m_voice = m_voice;
    m_copy->m_midi_time = m_chord->m_midi_time + m_chord->getDuration(-1);
    m_voice->m_chord_or_rests = g_list_insert(m_voice->m_chord_or_rests, m_copy, position + 1);
    // The copy holds the chord's notes in the same order, so each note is tied to its own
    // piece (a pitch comparison would fail where the piece's measure shows no accidental). A
    // note already tied onward hands that tie to its piece, which now ends the note.
    for (GList *a = m_chord->m_notes, *b = m_copy->m_notes; a && b; a = a->next, b = b->next) {
        KivNote *note = (KivNote *)a->data;
        KivNote *piece = (KivNote *)b->data;
        if (note->m_line != piece->m_line) continue;
        KivNote *onward = note->m_tied_forward;
        note->setTieSimple(piece);
        if (onward && onward != piece) piece->setTieSimple(onward);
    }
    show(adjust);
}

void KivInsertTiedElementCommand::unexecute(bool adjust)
{
    GList *node = g_list_find(m_voice->m_chord_or_rests, m_copy);
    if (!node) KivResource::Abort("KivInsertTiedElementCommand::unexecute");
    for (GList *b = m_copy->m_notes; b; b = b->next) {
        KivNote *piece = (KivNote *)b->data;
        KivNote *note = piece->m_tied_backward;
        KivNote *onward = piece->m_tied_forward;
        piece->removeBackwardTie();
        if (!onward) continue;
        piece->m_tied_forward = nullptr;
        if (note) note->setTieSimple(onward);
        else onward->m_tied_backward = nullptr;
    }
    if (node == m_voice->m_first_imported) m_voice->m_first_imported = nullptr;
    if (node == m_voice->m_last_appended) m_voice->m_last_appended = nullptr;
    m_voice->m_chord_or_rests = g_list_delete_link(m_voice->m_chord_or_rests, node);
    show(adjust);
}
