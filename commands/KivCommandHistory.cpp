#include "commands/KivCommandHistory.h"

#include "resources/KivResource.h"

#include "commands/KivCommandList.h"
#include "commands/KivLeftovers.h"
#include "mainwindow/KivMainWindow.h"

KivCommandHistory::~KivCommandHistory()
{
    // Without clear (no score to check against), undone steps are deleted and executed ones
    // forgotten: those may own objects that the score still holds.
    for (GList *l = m_current ? m_current->next : m_command_lists; l; l = l->next)
        delete (KivCommandList *)l->data;
    g_list_free(m_command_lists);
}

guint64 KivCommandHistory::currentPosition() const
{
    return m_current ? ((KivCommandList *)m_current->data)->m_serial : 0;
}

bool KivCommandHistory::canRedo() const
{
    return m_current ? m_current->next != nullptr : m_command_lists != nullptr;
}

void KivCommandHistory::updateSensitivity()
{
    if (m_main_window)
        m_main_window->setUndoRedoSensitive(canRedo(), canUndo());
}

void KivCommandHistory::addCommandList(KivCommandList *list)
{
    if (m_current) {
        // The undone steps are freed; executed ones stay.
        GList *tail = m_current->next;
        m_current->next = nullptr;
        if (tail)
            tail->prev = nullptr;
        for (GList *l = tail; l; l = l->next) {
            KivCommandList *undone = (KivCommandList *)l->data;
            if (undone->m_serial == m_saved_position)
                m_saved_position = LOST_POSITION;
        }
        freeSteps(tail, m_command_lists, list);
        g_list_free(tail);
    } else {
        // Everything was undone: every old step goes.
        freeSteps(m_command_lists, nullptr, list);
        g_list_free(m_command_lists);
        m_command_lists = nullptr;
        if (m_saved_position != 0)
            m_saved_position = LOST_POSITION;
    }
    list->m_serial = m_next_serial++;
    m_command_lists = g_list_append(m_command_lists, list);
    m_current = g_list_last(m_command_lists);
    if (m_main_window)
        m_main_window->setUndoRedoSensitive(false, true);
}

void KivCommandHistory::undo()
{
    if (!m_current)
        return;
    GList *step = m_current;
    // Notes that undo changes do not sound.
    const bool blocked = KivResource::m_block_preview;
    KivResource::m_block_preview = true;
    ((KivCommandList *)step->data)->unexecute(true);
    KivResource::m_block_preview = blocked;
    m_current = step->prev;
    updateSensitivity();
}

void KivCommandHistory::redo()
{
    GList *step = m_current ? m_current->next : m_command_lists;
    if (!step)
        return;
    m_current = step;
    const bool blocked = KivResource::m_block_preview;
    KivResource::m_block_preview = true;
    ((KivCommandList *)step->data)->execute(true);
    KivResource::m_block_preview = blocked;
    updateSensitivity();
}

// Undone steps: what they made is outside the score and goes; what they took out is back in
// it, or held by the steps that stay or by the new step, which has run already.
void KivCommandHistory::freeSteps(GList *steps, GList *staying, KivCommandList *newStep)
{
    if (!m_main_window) {
        for (GList *l = steps; l; l = l->next)
            delete (KivCommandList *)l->data;
        return;
    }
    KivLeftovers leftovers;
    leftovers.keepList(newStep);
    for (GList *l = staying; l; l = l->next)
        leftovers.keepList((KivCommandList *)l->data);
    for (GList *l = steps; l; l = l->next)
        leftovers.takeList((KivCommandList *)l->data);
    leftovers.freeWhatIsNotIn(m_main_window->m_pages);
}

void KivCommandHistory::clear(GList *pages)
{
    KivLeftovers::disposeLists(m_command_lists, pages);
    g_list_free(m_command_lists);
    m_command_lists = nullptr;
    m_current = nullptr;
    m_saved_position = 0;
}

void KivCommandHistory::reset()
{
    g_list_free(m_command_lists);
    m_command_lists = nullptr;
    m_current = nullptr;
    m_saved_position = 0;
    if (m_main_window)
        m_main_window->setUndoRedoSensitive(false, false);
}

void KivCommandHistory::setSavedPosition()
{
    m_saved_position = currentPosition();
}

bool KivCommandHistory::atSavedPosition() const
{
    return m_saved_position == currentPosition();
}
