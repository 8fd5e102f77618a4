/*
 * Unlinks a run of elements from a voice's list and later reinserts it by index. The constructor
 * checks only the first element and records its index; execute finds each element by its pointer.
 */
#include "commands/KivDeleteChordOrRestGroupCommand.h"

#include <cstdio>

#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivVoice.h"

KivDeleteChordOrRestGroupCommand::KivDeleteChordOrRestGroupCommand(KivVoice *voice, GList *elements)
    : m_voice(voice), m_elements(elements)
{
    if (!elements || !g_list_find(voice->m_chord_or_rests, elements->data))
        KivResource::Abort("KivDeleteChordOrRestGroupCommand:1");
    m_pos = g_list_index(voice->m_chord_or_rests, elements->data);
    if (m_pos < 0) {
        KivResource::debugMessage(2, "m_pos = %d\n", m_pos);
        KivResource::Abort("KivDeleteChordOrRestGroupCommand:2");
    }
}

void KivDeleteChordOrRestGroupCommand::execute(bool)
{
    for (GList *l = m_elements; l; l = l->next) {
        GList *node = g_list_find(m_voice->m_chord_or_rests, l->data);
        if (!node) KivResource::Abort("KivDeleteChordOrRestGroupCommand::execute:1");
        // The voice also points at nodes of this list. Deleting the link frees the node, so such a
        // pointer is cleared first or it would dangle.
        if (node == m_voice->m_first_imported) m_voice->m_first_imported = nullptr;
        if (node == m_voice->m_last_appended) m_voice->m_last_appended = nullptr;
        m_voice->m_chord_or_rests = g_list_delete_link(m_voice->m_chord_or_rests, node);
    }
}

void KivDeleteChordOrRestGroupCommand::unexecute(bool)
{
    // With m_pos 3 and three elements, they go back at 3, 4 and 5, which is right only for a
    // consecutive run.
    int position = m_pos;
    for (GList *l = m_elements; l; l = l->next) {
        KivChordOrRest *element = (KivChordOrRest *)l->data;
        element->m_voice = m_voice;
        m_voice->m_chord_or_rests = g_list_insert(m_voice->m_chord_or_rests, element, position++);
    }
}
