/*
 * Takes a system out of one page's list and puts it at the front of another's, or reverses that.
 * The index kept by the constructor tells undo where to insert. Both pages are reposited and
 * renumbered, each after its own list has changed.
 */
#include "commands/KivMoveSystemCommand.h"

#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

KivMoveSystemCommand::KivMoveSystemCommand(KivPage *page, KivSystem *system, KivPage *nextPage)
    : m_page(page), m_system(system), m_next_page(nextPage)
{
    // g_list_index gives -1 for a system that is not on the page, so one test covers that and a
    // missing page.
    m_position = (page && nextPage) ? g_list_index(page->m_systems, system) : -1;
    if (m_position < 0) KivResource::Abort("KivMoveSystemCommand::KivMoveSystemCommand");
}

void KivMoveSystemCommand::execute(bool adjust)
{
    (void)adjust;
    GList *node = g_list_find(m_page->m_systems, m_system);
    if (!node) KivResource::Abort("KivMoveSystemCommand::execute");
    m_page->m_systems = g_list_delete_link(m_page->m_systems, node);
    m_page->reposit(0, nullptr);
    m_page->renumberSystems();
    m_next_page->prependSystem(m_system);
    m_next_page->reposit(0, nullptr);
    m_next_page->renumberSystems();
}

void KivMoveSystemCommand::unexecute(bool adjust)
{
    (void)adjust;
    GList *node = g_list_find(m_next_page->m_systems, m_system);
    if (!node) KivResource::Abort("KivMoveSystemCommand::unexecute");
    m_next_page->m_systems = g_list_delete_link(m_next_page->m_systems, node);
    m_next_page->reposit(0, nullptr);
    m_next_page->renumberSystems();
    // g_list_insert would append silently at too large a position. Position 3 with 3 systems left
    // passes: the system was last.
    if (m_position > (int)g_list_length(m_page->m_systems))
        KivResource::Abort("KivMoveSystemCommand::unexecute");
    m_page->m_systems = g_list_insert(m_page->m_systems, m_system, m_position);
    // Inserting into the list does not touch the system's link to its page.
    m_system->m_page = m_page;
    m_page->reposit(0, nullptr);
    m_page->renumberSystems();
}
