/*
 * Keeps undone and done steps in one list, with m_current marking the last done step. With steps
 * A, B, C and one undo, m_current is B; redo would run C, while adding D deletes C and makes D
 * current.
 */
#include "importers/KivIdiotsCommandHistory.h"

#include "importers/KivIdiotsCommandList.h"

KivIdiotsCommandHistory::~KivIdiotsCommandHistory()
{
    deleteFrom(m_lists);
}

// Deletes the lists from node to the end.
void KivIdiotsCommandHistory::deleteFrom(GList *node)
{
    while (node != nullptr) {
        GList *next = node->next;
        delete (KivIdiotsCommandList *) node->data;
        m_lists = g_list_delete_link(m_lists, node);
        node = next;
    }
}

void KivIdiotsCommandHistory::addCommandList(KivIdiotsCommandList *list)
{
    // When everything has been undone, m_current is null and the whole list goes. Otherwise
    // m_current lies before the deleted part and stays valid.
    deleteFrom(m_current != nullptr ? m_current->next : m_lists);
    m_lists = g_list_append(m_lists, list);
    m_current = g_list_last(m_lists);
}

void KivIdiotsCommandHistory::undo()
{
    if (m_current == nullptr) return;
    ((KivIdiotsCommandList *) m_current->data)->unexecute(true);
    // Undoing the first step leaves m_current null, which is what canUndo tests.
    m_current = m_current->prev;
}

void KivIdiotsCommandHistory::redo()
{
    GList *next = m_current != nullptr ? m_current->next : m_lists;
    if (next == nullptr) return;
    m_current = next;
    ((KivIdiotsCommandList *) m_current->data)->execute(true);
}

bool KivIdiotsCommandHistory::canRedo() const
{
    return m_current != nullptr ? m_current->next != nullptr : m_lists != nullptr;
}
