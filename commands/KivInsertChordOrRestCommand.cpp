/*
 * Links one element into its voice's list and unlinks it again on undo. Undo searches for the
 * element itself and not for the stored position, and aborts if the voice does not hold it.
 */
#include "commands/KivInsertChordOrRestCommand.h"

#include <cstdio>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivVoice.h"

void KivInsertChordOrRestCommand::show(bool adjust)
{
    if (!m_show || !adjust) return;
    KivMainWindow *window = m_element->getMainWindow();
    if (window) window->showChord(m_element);
}

void KivInsertChordOrRestCommand::execute(bool adjust)
{
    m_element->m_voice = m_voice;
    // Position 0 puts the element at the front; g_list_insert also appends when the position lies
    // beyond the end of the list.
    if (m_position < 0)
        m_voice->m_chord_or_rests = g_list_append(m_voice->m_chord_or_rests, m_element);
    else
        m_voice->m_chord_or_rests = g_list_insert(m_voice->m_chord_or_rests, m_element, m_position);
    m_element->computeBbox();
    show(adjust);
}

void KivInsertChordOrRestCommand::unexecute(bool adjust)
{
    GList *node = g_list_find(m_voice->m_chord_or_rests, m_element);
    if (!node) {
        KivResource::debugMessage(2, "voice %d (%p) gesucht: %p\n", m_voice->m_voice_nr, (void *)m_voice, (void *)m_element);
        KivResource::Abort("KivInsertChordOrRestCommand::unexecute");
    }
    // Both fields point to list nodes, and the node is freed below, so a field that names it must
    // be cleared first.
    if (node == m_voice->m_first_imported) m_voice->m_first_imported = nullptr;
    if (node == m_voice->m_last_appended) m_voice->m_last_appended = nullptr;
    m_voice->m_chord_or_rests = g_list_delete_link(m_voice->m_chord_or_rests, node);
    show(adjust);
}
