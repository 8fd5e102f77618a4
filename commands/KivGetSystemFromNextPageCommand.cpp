/*
 * Moves one system between two pages by relinking it in their lists: redo appends it to the page,
 * undo puts it back at the front of the next page. Both directions find the system by its pointer,
 * abort if it is not in the expected list, and reposition and renumber each page once its list has
 * changed.
 */
#include "commands/KivGetSystemFromNextPageCommand.h"

#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

KivGetSystemFromNextPageCommand::KivGetSystemFromNextPageCommand(GList *entry, KivPage *page,
                                                                 KivPage *nextPage)
    : m_entry(entry), m_page(page), m_next_page(nextPage)
{
    if (!entry || !page || !nextPage)
        KivResource::Abort("KivGetSystemFromNextPageCommand::KivGetSystemFromNextPageCommand");
    // The system is what identifies the entry from here on, since the node passed in does not
    // survive the first move.
    m_system = (KivSystem *)entry->data;
}

void KivGetSystemFromNextPageCommand::execute(bool adjust)
{
    (void)adjust;
    // List nodes are renewed by every move, so the system's node is always searched again.
    m_entry = g_list_find(m_next_page->m_systems, m_system);
    if (!m_entry) KivResource::Abort("KivGetSystemFromNextPageCommand::execute");
    // This frees the node, so m_entry must not be used again until the search in the other list
    // renews it.
    m_next_page->m_systems = g_list_delete_link(m_next_page->m_systems, m_entry);
    m_next_page->reposit(1, nullptr);
    m_next_page->renumberSystems();
    m_page->m_systems = g_list_append(m_page->m_systems, m_system);
    // Appending only links the system into the list; its pointer back to the page has to be set
    // separately, before the page is laid out.
    m_system->m_page = m_page;
    m_entry = g_list_find(m_page->m_systems, m_system);
    if (!m_entry) KivResource::Abort("KivGetSystemFromNextPageCommand::execute");
    m_page->reposit(1, nullptr);
    m_page->renumberSystems();
}

void KivGetSystemFromNextPageCommand::unexecute(bool adjust)
{
    (void)adjust;
    m_entry = g_list_find(m_page->m_systems, m_system);
    if (!m_entry) KivResource::Abort("KivGetSystemFromNextPageCommand::unexecute");
    m_page->m_systems = g_list_delete_link(m_page->m_systems, m_entry);
    m_page->reposit(0, nullptr);
    m_page->renumberSystems();
    m_next_page->prependSystem(m_system);
    m_entry = g_list_find(m_next_page->m_systems, m_system);
    if (!m_entry) KivResource::Abort("KivGetSystemFromNextPageCommand::unexecute");
    m_next_page->reposit(1, nullptr);
    m_next_page->renumberSystems();
}
