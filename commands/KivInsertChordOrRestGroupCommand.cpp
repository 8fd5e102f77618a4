/*
 * Inserts a run of elements into a voice in list order and removes them one by one on undo. The
 * command's own list is only read, so it is still whole for the next redo.
 */
#include "commands/KivInsertChordOrRestGroupCommand.h"

#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivVoice.h"

void KivInsertChordOrRestGroupCommand::execute(bool)
{
    int position = m_position;
    for (GList *l = m_elements; l; l = l->next) {
        KivChordOrRest *element = (KivChordOrRest *)l->data;
        element->m_voice = m_voice;
        // The position advances to keep the order: three elements from position 4 land at 4, 5 and
        // 6, while a fixed position would reverse them.
        m_voice->m_chord_or_rests = g_list_insert(m_voice->m_chord_or_rests, element, position++);
    }
}

void KivInsertChordOrRestGroupCommand::unexecute(bool)
{
    for (GList *l = m_elements; l; l = l->next) {
        GList *node = g_list_find(m_voice->m_chord_or_rests, l->data);
        if (!node) KivResource::Abort("KivInsertChordOrRestGroupCommand::unexecute");
        if (node == m_voice->m_first_imported) m_voice->m_first_imported = nullptr;
        if (node == m_voice->m_last_appended) m_voice->m_last_appended = nullptr;
        m_voice->m_chord_or_rests = g_list_delete_link(m_voice->m_chord_or_rests, node);
    }
}
