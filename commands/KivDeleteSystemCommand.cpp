/*
 * Unlinks a system from its page's list and inserts it again at the index recorded at
 * construction. Both directions renumber the page's systems once the list has changed.
 */
#include "commands/KivDeleteSystemCommand.h"

#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

KivDeleteSystemCommand::KivDeleteSystemCommand(KivSystem *system) : m_system(system)
{
    m_page = system ? system->m_page : nullptr;
    // A null system, one without a page and one its page does not list all leave the node null and
    // abort below.
    m_entry = m_page ? g_list_find(m_page->m_systems, system) : nullptr;
    if (!m_entry) KivResource::Abort("KivDeleteSystemCommand::KivDeleteSystemCommand(1)");
    m_position = g_list_position(m_page->m_systems, m_entry);
    if (m_position < 0) KivResource::Abort("KivDeleteSystemCommand::KivDeleteSystemCommand(2)");
}

void KivDeleteSystemCommand::execute(bool adjust)
{
    (void)adjust;
    // The node may have been renewed by an undo; look it up again.
    m_entry = g_list_find(m_page->m_systems, m_system);
    if (!m_entry) KivResource::Abort("KivDeleteSystemCommand::execute");
    m_page->m_systems = g_list_delete_link(m_page->m_systems, m_entry);
    m_entry = nullptr;
    m_page->renumberSystems();
}

void KivDeleteSystemCommand::unexecute(bool adjust)
{
    (void)adjust;
    // If B is taken from A, B, C, its position 1 puts it between A and C again, in a new node.
    m_page->m_systems = g_list_insert(m_page->m_systems, m_system, m_position);
    m_system->m_page = m_page;
    m_entry = g_list_find(m_page->m_systems, m_system);
    if (!m_entry) KivResource::Abort("KivDeleteSystemCommand::unexecute");
    m_page->renumberSystems();
}
