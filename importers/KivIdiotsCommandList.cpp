/*
 * Runs a group of commands as one step, backwards when undoing, since later commands may build on
 * earlier ones: pitch 60 to 62 to 64 must return through 62 to reach 60.
 */
#include "importers/KivIdiotsCommandList.h"

#include "commands/KivCommand.h"
#include "importers/KivIdiotsEditor.h"

KivIdiotsCommandList::~KivIdiotsCommandList()
{
    // g_list_free releases only the nodes, so the commands are deleted first.
    for (GList *l = m_commands; l != nullptr; l = l->next) delete (KivCommand *) l->data;
    g_list_free(m_commands);
}

void KivIdiotsCommandList::execute(bool adjust)
{
    for (GList *l = m_commands; l != nullptr; l = l->next) {
        ((KivCommand *) l->data)->execute(adjust);
        if (m_editor != nullptr) m_editor->repaint();
    }
}

void KivIdiotsCommandList::unexecute(bool adjust)
{
    for (GList *l = g_list_last(m_commands); l != nullptr; l = l->prev) {
        ((KivCommand *) l->data)->unexecute(adjust);
        if (m_editor != nullptr) m_editor->repaint();
    }
}
