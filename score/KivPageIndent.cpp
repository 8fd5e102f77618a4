// Start x of the systems of a page.

#include "score/KivPage.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivSystem.h"

// The first-system indent goes only to the top system of the page called with firstPage true;
// other systems get the common indent, or 0 without a window. runningState is handed on from
// system to system.
void KivPage::computeSystemIndent(int *runningState, bool firstPage)
{
    bool firstSystem = true;
    for (GList *l = m_systems; l; l = l->next) {
        double indent = 0.0;
        if (m_main_window)
            indent = firstSystem && firstPage ? m_main_window->m_name_indents.m_first_system_indent
                                              : m_main_window->m_name_indents.m_other_systems_indent;
        ((KivSystem *)l->data)->computeSystemIndent(runningState, indent, firstSystem && firstPage);
        firstSystem = false;
    }
}
