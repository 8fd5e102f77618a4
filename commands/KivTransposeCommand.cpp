/*
 * The first execute takes the old spellings, lets the window transpose and records the changes; a
 * redo applies that record instead of transposing again, and undo applies the old spellings.
 * Selection and list are copied, so the caller may free its own, but the elements in the list are
 * shared and must stay alive.
 */
#include "commands/KivTransposeCommand.h"

#include <cstring>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"

KivTransposeCommand::KivTransposeCommand(KivMainWindow *mainWindow, int semitones, int staffCount,
                                         const char *staffSelection, GList *elements)
    : m_main_window(mainWindow), m_semitones(semitones), m_staff_count(staffCount < 0 ? 0 : staffCount)
{
    // One byte more than the staves, so that an empty score still gets a selection.
    m_staff_selection = (char *)g_try_malloc((gsize)m_staff_count + 1);
    if (!m_staff_selection) KivResource::Abort("g_try_malloc error\n");
    memset(m_staff_selection, 0, (size_t)m_staff_count + 1);
    // With a null selection the bytes stay zero, so no staff is marked.
    if (staffSelection && m_staff_count > 0) memcpy(m_staff_selection, staffSelection, (size_t)m_staff_count);
    m_elements = g_list_copy(elements);
}

KivTransposeCommand::~KivTransposeCommand()
{
    g_free(m_staff_selection);
    g_list_free(m_elements);
}

void KivTransposeCommand::execute(bool)
{
    if (m_spellings.isRecorded()) {
        m_spellings.applyNew();
        return;
    }
    m_spellings.take(m_main_window, m_staff_selection, m_staff_count, m_elements);
    m_main_window->transposeStaves(m_semitones, m_staff_selection, m_elements);
    m_spellings.recordChanges();
}

void KivTransposeCommand::unexecute(bool)
{
    m_spellings.applyOld();
}
