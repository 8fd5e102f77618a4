/*
 * Builds a system with its empty staffs at construction, links it in after a given system on redo
 * and unlinks it on undo. m_owned follows these moves, so the destructor deletes the system only
 * while no page lists it. After each change the page renumbers its systems and then positions them
 * again.
 */
#include "commands/KivInsertSystemCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

KivInsertSystemCommand::KivInsertSystemCommand(KivSystem *after) : m_after(after)
{
    m_page = after ? after->m_page : nullptr;
    if (!m_page) KivResource::Abort("KivInsertSystemCommand::KivInsertSystemCommand");
    const double width = m_page->m_width - KivPage::SYSTEM_MARGIN;
    // The numbers continue from the system before: if that one ends with measure 8, this one
    // starts with 9. Its y position is just a starting value.
    m_system = new KivSystem(m_page, after->m_ypos, width, after->m_system_number + 1,
                             after->getNumberOfLastMeasure() + 1, false);
    KivMainWindow *window = m_page->m_main_window;
    // Without a window the count is 0 and the system gets no staffs.
    const int staffCount = window ? window->m_staff_count : 0;
    double staffY = 0.0;
    for (int n = 0; n < staffCount; n++) {
        KivStaff *staff = new KivStaff(m_system, staffY, width, n, true);
        m_system->m_staffs = g_list_append(m_system->m_staffs, staff);
        // Each staff starts below the one before it by that staff's height plus the distance; with
        // a height of 40 and a distance of 60, the staffs would start at 0, 100 and 200.
        staffY += staff->getHeight() + KivSystem::STAFF_DISTANCE;
    }
}

KivInsertSystemCommand::~KivInsertSystemCommand()
{
    if (m_owned) delete m_system;
}

void KivInsertSystemCommand::execute(bool adjust)
{
    (void)adjust;
    GList *node = g_list_find(m_page->m_systems, m_after);
    if (!node) KivResource::Abort("KivInsertSystemCommand::execute");
    // When m_after is the page's last system, node->next is null and the new system goes to the
    // end.
    m_page->m_systems = g_list_insert_before(m_page->m_systems, node->next, m_system);
    m_system->m_page = m_page;
    // Cleared on every redo, before reposit() runs, because the y position from construction or
    // from an earlier redo need not fit the page now.
    m_system->m_is_positioned = false;
    m_owned = false;
    m_page->renumberSystems();
    m_page->reposit(0, nullptr);
    // The new system starts with the clefs and keys in force after the one before it.
    if (m_page->m_main_window) m_page->m_main_window->computeSystemIndent(m_after, m_system);
}

void KivInsertSystemCommand::unexecute(bool adjust)
{
    (void)adjust;
    GList *node = g_list_find(m_page->m_systems, m_system);
    if (!node) KivResource::Abort("KivInsertSystemCommand::unexecute");
    m_page->m_systems = g_list_delete_link(m_page->m_systems, node);
    m_owned = true;
    m_page->renumberSystems();
    m_page->reposit(0, nullptr);
}
