/*
 * Moves one element within its voice's list by unlinking its node and inserting the element again
 * at a computed index. Execute notes the old index for undo, and both directions end in finish,
 * which refreshes the tuplet and the layout.
 */
#include "commands/KivChangeXPositionCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivTuplet.h"
#include "score/KivVoice.h"

KivChangeXPositionCommand::KivChangeXPositionCommand(KivVoice *voice, KivChordOrRest *reference,
                                                     KivChordOrRest *moved, bool before)
    : m_voice(voice), m_reference(reference), m_moved(moved), m_before(before), m_tuplet(moved->m_tuplet)
{
}

// The voice keeps two direct pointers to list nodes, and deleting the link frees the node, so a
// pointer to it is cleared first. The caller must store the returned head, which changes when the
// first node goes.
static GList *unlink(KivVoice *voice, GList *node)
{
    if (node == voice->m_first_imported) voice->m_first_imported = nullptr;
    if (node == voice->m_last_appended) voice->m_last_appended = nullptr;
    return g_list_delete_link(voice->m_chord_or_rests, node);
}

void KivChangeXPositionCommand::finish(bool adjust)
{
    if (m_moved->m_tuplet) m_moved->m_tuplet->setLastElementFlag();
    KivMainWindow *window = m_voice->getMainWindow();
    if (!window) return;
    // The system is laid out again even without adjust; only showing the element depends on that
    // flag.
    window->reposit(nullptr, m_moved->getPage(), m_moved->getSystem(), false);
    if (adjust) window->showChord(m_moved);
}

void KivChangeXPositionCommand::execute(bool adjust)
{
    GList *node = g_list_find(m_voice->m_chord_or_rests, m_moved);
    if (!node) KivResource::Abort("KivChangeXPositionCommand::execute(1)");
    // The index is taken while the element is still in the list, as undo needs its place in the
    // full order.
    m_old_position = g_list_position(m_voice->m_chord_or_rests, node);
    if (m_old_position < 0) KivResource::Abort("KivChangeXPositionCommand::execute(2)");
    if (!g_list_find(m_voice->m_chord_or_rests, m_reference)) KivResource::Abort("KivChangeXPositionCommand::execute(3)");
    m_voice->m_chord_or_rests = unlink(m_voice, node);
    // The reference is looked up after the unlink because its index may have dropped by one. In A
    // B C D, moving A after C leaves B C D with C at 1, so A goes in at 2: B C A D.
    int reference = g_list_index(m_voice->m_chord_or_rests, m_reference);
    // A reference that is the moved element itself passes the check above but is gone by now, and
    // stops here.
    if (reference < 0) KivResource::Abort("KivChangeXPositionCommand::execute(4)");
    m_voice->m_chord_or_rests =
        g_list_insert(m_voice->m_chord_or_rests, m_moved, m_before ? reference : reference + 1);
    finish(adjust);
}

void KivChangeXPositionCommand::unexecute(bool adjust)
{
    GList *node = g_list_find(m_voice->m_chord_or_rests, m_moved);
    if (!node) KivResource::Abort("KivChangeXPositionCommand::unexecute(1)");
    m_voice->m_chord_or_rests = unlink(m_voice, node);
    // With the element out, the others stand in their former order, so the old index is right
    // again. If it was last, the index equals the list's length and g_list_insert appends.
    m_voice->m_chord_or_rests = g_list_insert(m_voice->m_chord_or_rests, m_moved, m_old_position);
    finish(adjust);
}
