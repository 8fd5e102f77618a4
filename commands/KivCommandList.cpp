#include "commands/KivCommandList.h"

#include "commands/KivClipBoard.h"
#include "commands/KivCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivPage.h"
#include "score/KivSystem.h"

#include <unordered_set>
#include <vector>

KivCommandList::KivCommandList(KivMainWindow *mainWindow, KivSystem *system)
    : m_main_window(mainWindow)
{
    if (system)
        m_systems_to_reposit = g_list_append(nullptr, system);
}

KivCommandList::~KivCommandList()
{
    for (GList *l = m_commands; l; l = l->next)
        delete (KivCommand *)l->data;
    g_list_free(m_commands);
    g_list_free(m_systems_to_reposit);
    if (m_reposit_set)
        g_hash_table_destroy(m_reposit_set);
}

void KivCommandList::addCommand(KivCommand *command)
{
    // Layouts add thousands of moves to one step; appending at the kept tail avoids a walk.
    if (!m_commands) {
        m_commands = g_list_append(nullptr, command);
        m_last_command = m_commands;
    } else {
        GList *node = g_list_alloc();
        node->data = command;
        node->prev = m_last_command;
        m_last_command->next = node;
        m_last_command = node;
    }
}

void KivCommandList::addCommandInFront(KivCommand *command)
{
    if (m_front_count >= g_list_length(m_commands)) {
        addCommand(command);
    } else {
        m_commands = g_list_insert(m_commands, command, (gint)m_front_count);
    }
    m_front_count++;
}

void KivCommandList::addCommandAndSetBreak(KivCommand *command)
{
    addCommand(command);
    setBreak();
}

void KivCommandList::setBreak()
{
    m_break_mark = m_last_command;
}

void KivCommandList::addSystemForReposit(KivSystem *system)
{
    if (!m_reposit_set) {
        m_reposit_set = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (GList *l = m_systems_to_reposit; l; l = l->next)
            g_hash_table_add(m_reposit_set, l->data);
        m_reposit_tail = g_list_last(m_systems_to_reposit);
    }
    if (g_hash_table_contains(m_reposit_set, system))
        return;
    g_hash_table_add(m_reposit_set, system);
    GList *node = g_list_alloc();
    node->data = system;
    node->prev = m_reposit_tail;
    if (m_reposit_tail)
        m_reposit_tail->next = node;
    else
        m_systems_to_reposit = node;
    m_reposit_tail = node;
}

void KivCommandList::setRenumber(bool force)
{
    m_renumber = true;
    m_renumber_force = force;
}

// Re-layout after a replay: places systems and measures only, because no list is given.
// A run of moves names the systems it touches, and they are laid out once, before the next
// command that needs a laid-out score or at the end: a layout from each system for each move would walk the rest
// of the score once per move. Other commands see the score laid out as before.
void KivCommandList::runDeferringMoves(KivCommand *command, bool adjust, bool undo, std::vector<KivSystem *> &touched)
{
    if (command->needsLaidOutScore()) relayoutTouched(touched);
    KivClipBoard::s_touched = adjust && command->isMove() ? &touched : nullptr;
    if (undo)
        command->unexecute(adjust);
    else
        command->execute(adjust);
    KivClipBoard::s_touched = nullptr;
}

// The systems the moves touched, placed again in one layout from the first page.
void KivCommandList::relayoutTouched(std::vector<KivSystem *> &touched)
{
    if (!m_main_window || touched.empty()) return;
    std::unordered_set<const void *> pages;
    for (GList *p = m_main_window->m_pages; p; p = p->next) pages.insert(p->data);
    bool any = false;
    for (KivSystem *system : touched) {
        KivPage *page = system->m_page;
        if (!page || !pages.count(page) || !g_list_find(page->m_systems, system)) continue;
        system->m_is_positioned = false;
        any = true;
    }
    touched.clear();
    if (any) m_main_window->reposit(nullptr, nullptr, nullptr, false);
}

void KivCommandList::relayout()
{
    if (!m_main_window)
        return;
    if (m_full_reposit) {
        m_main_window->setSystemsUnpositioned();
        m_main_window->reposit(nullptr, nullptr, nullptr, false);
        return;
    }
    // One layout places them all: it walks the score once and places what is not placed.
    for (GList *l = m_systems_to_reposit; l; l = l->next) ((KivSystem *)l->data)->m_is_positioned = false;
    if (m_systems_to_reposit) m_main_window->reposit(nullptr, nullptr, nullptr, false);
}

void KivCommandList::renumber()
{
    if (m_renumber && m_main_window)
        m_main_window->renumberMeasures(nullptr, 1, m_renumber_force);
}

void KivCommandList::renumberPagesAndRepaint()
{
    if (!m_main_window)
        return;
    if (m_renumber_pages)
        m_main_window->renumberPages();
    m_main_window->repaint();
}

void KivCommandList::execute(bool adjust)
{
    std::vector<KivSystem *> touched;
    for (GList *l = m_commands; l; l = l->next)
        runDeferringMoves((KivCommand *)l->data, adjust, false, touched);
    relayoutTouched(touched);
    relayout();
    renumber();
    renumberPagesAndRepaint();
}

void KivCommandList::unexecute(bool adjust)
{
    std::vector<KivSystem *> touched;
    for (GList *l = g_list_last(m_commands); l; l = l->prev)
        runDeferringMoves((KivCommand *)l->data, adjust, true, touched);
    // Measures are renumbered before the re-layout on undo, after it on redo.
    renumber();
    relayoutTouched(touched);
    relayout();
    renumberPagesAndRepaint();
}

void KivCommandList::executeAfterBreak()
{
    if (!m_break_mark) {
        execute(false);
        return;
    }
    for (GList *l = m_break_mark->next; l; l = l->next)
        ((KivCommand *)l->data)->execute(false);
}

void KivCommandList::executeAfterBreakAndSetBreak()
{
    executeAfterBreak();
    setBreak();
}
