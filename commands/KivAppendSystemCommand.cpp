/*
 * Builds an empty system when the command is made and links it into the page or out of it. After
 * either change the page's systems are renumbered and then laid out again from the first.
 */
#include "commands/KivAppendSystemCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

KivAppendSystemCommand::KivAppendSystemCommand(KivPage *page) : m_page(page)
{
    if (!page) KivResource::Abort("KivAppendSystemCommand::KivAppendSystemCommand");
    // Numbering goes on from the page's last measure, so 12 is followed by 13; a page without
    // systems starts at 1.
    int firstMeasure = page->m_systems ? page->getNumberOfLastMeasure() + 1 : 1;
    m_system = new KivSystem(page, 10.0, page->m_width - KivPage::SYSTEM_MARGIN,
                             page->getSystemCount(), firstMeasure, true);
}

KivAppendSystemCommand::~KivAppendSystemCommand()
{
    // After a hand-over that took the system the pointer is null, and the delete does nothing.
    delete m_system;
}

void KivAppendSystemCommand::execute(bool adjust)
{
    (void)adjust;
    m_page->m_systems = g_list_append(m_page->m_systems, m_system);
    m_system->m_page = m_page;
    m_page->renumberSystems();
    m_page->reposit(0, nullptr);
    if (m_page->m_main_window) m_page->m_main_window->computeSystemIndent();
}

void KivAppendSystemCommand::unexecute(bool adjust)
{
    (void)adjust;
    GList *node = g_list_find(m_page->m_systems, m_system);
    if (!node) KivResource::Abort("KivAppendSystemCommand::unexecute");
    // Frees the list link only; the system stays with the command for a redo.
    m_page->m_systems = g_list_delete_link(m_page->m_systems, node);
    m_page->renumberSystems();
    m_page->reposit(0, nullptr);
}

void KivAppendSystemCommand::handOver(KivLeftovers &leftovers)
{
    // The system is freed with the leftovers unless the score holds it.
    leftovers.addSystem(m_system);
    // Only a real taking gives up ownership; otherwise the pointer stays and the destructor still
    // deletes the system.
    if (leftovers.taking()) m_system = nullptr;
}
