#include "commands/KivChangeSpacementCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

KivChangeSpacementCommand::KivChangeSpacementCommand(KivMainWindow *mainWindow, double spacement)
    : m_main_window(mainWindow), m_new_spacement(spacement)
{
    if (!mainWindow) KivResource::Abort("KivChangeSpacementCommand::KivChangeSpacementCommand");
    m_old_spacement = mainWindow->m_spacement;
}

// The value and every measure's spread change here; the re-layout is left to the step, which
// lays out the whole score with its own list after this command, so the moves it makes are
// recorded with it and undone before it.
void KivChangeSpacementCommand::apply(double spacement)
{
    m_main_window->m_spacement = spacement;
    for (GList *p = m_main_window->m_pages; p; p = p->next) {
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next)
            ((KivSystem *)s->data)->setMeasureSpread(spacement);
    }
    m_main_window->setSystemsUnpositioned();
}

void KivChangeSpacementCommand::execute(bool adjust)
{
    (void)adjust;
    apply(m_new_spacement);
}

void KivChangeSpacementCommand::unexecute(bool adjust)
{
    (void)adjust;
    apply(m_old_spacement);
}
