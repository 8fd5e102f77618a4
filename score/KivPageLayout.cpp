/*
 * Stacks the systems of a page and moves whole systems over page borders to balance the space.
 * placeSystems sets m_free_space, on which reposit decides: pass 0 pushes the last system out of
 * an overfull page, pass 1 pulls the next page's first system in or removes an empty next page.
 * Pass 0 has to come first, since it clears m_pull_refused. One call shifts at most one system,
 * and true reports that the layout changed that way; the executed commands go into the command
 * list.
 */
#include "score/KivPage.h"

#include "commands/KivAppendSystemCommand.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteSystemCommand.h"
#include "commands/KivGetSystemFromNextPageCommand.h"
#include "commands/KivMoveSystemCommand.h"
#include "commands/KivRemovePageCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivSystem.h"

namespace {

constexpr double PULL_LIMIT = 1.0;      // pull only with more than this free
constexpr double KEEP_LIMIT = 0.264;    // a pulled system stays with at least this left

} // namespace

void KivPage::appendSystemByCommand(KivCommandList *commandList)
{
    KivAppendSystemCommand *command = new KivAppendSystemCommand(this);
    command->execute(false);
    commandList->addCommand(command);
}

void KivPage::placeSystems(double offset)
{
    double y = offset + FIRST_SYSTEM_Y;
    for (GList *l = m_systems; l; l = l->next) y = ((KivSystem *)l->data)->placeStaffs(y);
    m_free_space = m_height - y;
}

bool KivPage::reposit(int pass, KivCommandList *commandList)
{
    // Page 0 starts below the title block.
    double top = TOP_OFFSET;
    // The title height is divided by the scale factor: a height of 4 at scale 100 adds 4 / 2 = 2,
    // giving a top of 3.1.
    if (m_page_number == 0 && m_main_window)
        top += m_main_window->m_score_info_height / (m_main_window->m_current_scale / 50.0);

    if (pass == 0) {
        m_pull_refused = false;
        placeSystems(top);
        // A page keeps its only system even if that is too tall, as moving it on would leave the
        // page empty.
        if (m_free_space >= 0.0 || !commandList || !m_main_window || getSystemCount() < 2)
            return false;
        KivSystem *last = getLastSystem();
        KivCommand *command;
        // On the last page, a surplus system is deleted rather than moved when the page holds
        // nothing but rests.
        if (isLastPage() && containsOnlyRests()) {
            command = new KivDeleteSystemCommand(last);
        } else {
            KivPage *next = m_main_window->getNextPage(this, commandList);
            if (!next) return false;
            command = new KivMoveSystemCommand(this, last, next);
        }
        command->execute(false);
        commandList->addCommand(command);
        placeSystems(top);
        return true;
    }

    placeSystems(top);
    if (pass != 1) return false;
    if (!m_systems || m_pull_refused || !commandList || m_free_space <= PULL_LIMIT) return false;
    KivPage *next = getNextPage();
    if (!next) return false;
    if (next->m_systems) {
        KivGetSystemFromNextPageCommand *command =
            new KivGetSystemFromNextPageCommand(next->m_systems, this, next);
        command->execute(false);
        // Judges the m_free_space left behind by the executed command, so it has to be read before
        // placeSystems runs again.
        bool kept = m_free_space >= KEEP_LIMIT;
        if (kept) {
            commandList->addCommand(command);
            // The next page gave its first system away: what it refused to pull before no
            // longer holds.
            next->m_pull_refused = false;
        } else {
            command->unexecute(false);
            delete command;
            // Set after the undo, whose re-placing starts a new pass 0 on this page.
            m_pull_refused = true;
        }
        placeSystems(top);
        return kept;
    }
    KivRemovePageCommand *command = new KivRemovePageCommand(m_main_window, next);
    command->execute(false);
    commandList->addCommand(command);
    return false;
}

// Places the systems without the top offset, so their positions have changed afterwards and a real
// layout needs reposit again. A page with 0.2 left already counts as overfull, because the limit
// is 0.264 rather than 0.
bool KivPage::isOverfull()
{
    if (getSystemCount() < 2) return false;
    placeSystems(0.0);
    return m_free_space <= KEEP_LIMIT;
}
