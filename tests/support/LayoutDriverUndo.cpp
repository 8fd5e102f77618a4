// The layout driver's helpers for undo tests: the settled dump and the first layout as a step.

#include "support/LayoutDriver.h"

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "mainwindow/KivMainWindow.h"
#include "support/ScoreDump.h"

std::string LayoutDriver::settledDump(KivMainWindow *window)
{
    layout(window, nullptr);
    return ScoreDump::dump(window);
}

KivCommandList *LayoutDriver::layoutAsUndoStep(KivMainWindow *window)
{
    KivCommandList *first = new KivCommandList(window);
    layout(window, first);
    window->m_command_history->addCommandList(first);
    return first;
}
