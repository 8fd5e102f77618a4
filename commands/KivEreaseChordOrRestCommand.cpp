/*
 * Takes one element out of its voice by the index recorded at construction and inserts the same
 * object there on undo. Both directions then show the element if adjust is set.
 */
#include "commands/KivEreaseChordOrRestCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivVoice.h"

KivEreaseChordOrRestCommand::KivEreaseChordOrRestCommand(KivChordOrRest *element)
    : m_element(element), m_voice(element->m_voice)
{
    m_position = m_voice ? g_list_index(m_voice->m_chord_or_rests, element) : -1;
    if (m_position < 0) KivResource::Abort("KivEreaseChordOrRestCommand(2)");
}

void KivEreaseChordOrRestCommand::show(bool adjust)
{
    if (!adjust) return;
    KivMainWindow *window = m_voice->getMainWindow();
    if (window) window->showChord(m_element);
}

void KivEreaseChordOrRestCommand::execute(bool adjust)
{
    // The node is found by index, not by pointer, so the voice must hold the same order as at
    // construction; otherwise another element would be unlinked.
    GList *node = g_list_nth(m_voice->m_chord_or_rests, (guint)m_position);
    if (!node) KivResource::Abort("KivEreaseChordOrRestCommand::execute");
    // These are pointers to list nodes, and the node is freed below, so they must not keep it.
    if (node == m_voice->m_first_imported) m_voice->m_first_imported = nullptr;
    if (node == m_voice->m_last_appended) m_voice->m_last_appended = nullptr;
    m_voice->m_chord_or_rests = g_list_delete_link(m_voice->m_chord_or_rests, node);
    show(adjust);
}

void KivEreaseChordOrRestCommand::unexecute(bool adjust)
{
    m_element->m_voice = m_voice;
    m_voice->m_chord_or_rests = g_list_insert(m_voice->m_chord_or_rests, m_element, m_position);
    show(adjust);
}
