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
    // The steps after the current one were undone and go; with none, nothing else is touched.
    GList *undone = m_current ? m_current->next : m_command_lists;
    if (undone) {
        if (m_current) m_current->next = nullptr;
        else m_command_lists = nullptr;
        undone->prev = nullptr;
        for (GList *l = undone; l; l = l->next)
            if (((KivCommandList *)l->data)->m_serial == m_saved_position) m_saved_position = LOST_POSITION;
        freeSteps(undone, list);
        g_list_free(undone);
    }
    list->m_serial = m_next_serial++;
    // The current step is the last one: appending after it walks nothing.
    if (m_current) {
        m_current = g_list_append(m_current, list)->next;
    } else {
        m_command_lists = g_list_append(nullptr, list);
        m_current = m_command_lists;
    }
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

// Undone steps: what they made is outside the score and goes. What they took out is back in
// it, unless the new step, which has run since, took it out again: only the new step is asked
// what it holds. The steps that stay ran before the undone ones, so nothing an undone step
// names can be outside the score in their hands.
void KivCommandHistory::freeSteps(GList *steps, KivCommandList *newStep)
{
    if (!m_main_window) {
        for (GList *l = steps; l; l = l->next)
            delete (KivCommandList *)l->data;
        return;
    }
    KivLeftovers leftovers;
    leftovers.keepList(newStep);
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
