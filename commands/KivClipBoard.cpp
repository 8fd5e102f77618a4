/*
 * Carries the groups of one measure from one system to its neighbour and back. A group with a
 * from_voice holds voice elements, which the voices move themselves; otherwise it holds staff
 * elements, which are taken out of one staff and put into the other with a time shift. The four
 * move methods walk the same group list and differ in which end of the system they take from and
 * add to. Each finishes in relayout, which lays the touched systems out or only notes them in
 * s_touched.
 */
#include "commands/KivClipBoard.h"

#include <cstdio>

#include "commands/KivClipBoardElement.h"
#include "commands/KivLeftovers.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

KivClipBoardElement *groupOf(GList *node)
{
    return (KivClipBoardElement *)node->data;
}

// Clefs and keys moved between the group's two systems: the systems from there on see them.
void computeIndentOf(KivClipBoardElement *group)
{
    KivStaff *staff = group->from_staff ? group->from_staff : group->to_staff;
    KivMainWindow *window = staff ? staff->getMainWindow() : nullptr;
    if (!window) return;
    KivSystem *from = group->from_staff ? group->from_staff->m_system : nullptr;
    KivSystem *to = group->to_staff ? group->to_staff->m_system : nullptr;
    // If one staff is missing, as it may be when a removal is undone, both ends of the range are
    // the same system.
    window->computeSystemIndent(from ? from : to, to ? to : from);
}

void relayoutSystemOf(KivVoice *voice)
{
    if (!voice) return;
    // Systems are noted without a check for repeats, so the same one can be in the vector more
    // than once.
    if (KivClipBoard::s_touched) {
        if (KivSystem *system = voice->getSystem()) KivClipBoard::s_touched->push_back(system);
        return;
    }
    KivMainWindow *window = voice->getMainWindow();
    if (window) window->reposit(nullptr, voice->getPage(), voice->getSystem(), false);
}

} // namespace

// Points to a vector that belongs to whoever sets it; null means that a move lays its systems out
// at once.
std::vector<KivSystem *> *KivClipBoard::s_touched = nullptr;

KivClipBoard::~KivClipBoard()
{
    for (GList *l = m_elements; l; l = l->next) {
        KivClipBoardElement *group = groupOf(l);
        g_list_free(group->elements);
        delete group;
    }
    g_list_free(m_elements);
}

// g_list_nth_data gives null past the last group, which is how a binding loop finds its end. A
// negative position is caught first, because the cast to guint would turn it into a huge index.
KivClipBoardElement *KivClipBoard::getGroupToBind() const
{
    if (m_bind_position < 0) return nullptr;
    return (KivClipBoardElement *)g_list_nth_data(m_elements, (guint)m_bind_position);
}

// One element that is not a bare whole rest settles the answer as false, whichever group it is in.
bool KivClipBoard::onlyWholeRests() const
{
    for (GList *l = m_elements; l; l = l->next) {
        KivClipBoardElement *group = groupOf(l);
        for (GList *e = group->elements; e; e = e->next) {
            KivChordOrRest *element = (KivChordOrRest *)e->data;
            // Texts, dynamics or signs on a rest are content that dropping the measure would lose.
            if (element->m_type != TYPE_REST || element->m_length != WHOLE_NOTE ||
                element->hasFreePlaceables())
                return false;
        }
    }
    return true;
}

// The last group with a source voice stands for the whole source system; with staff groups alone
// the result is null and relayoutSystemOf does nothing.
KivVoice *KivClipBoard::lastVoiceGroupSource() const
{
    for (GList *l = g_list_last(m_elements); l; l = l->prev)
        if (groupOf(l)->from_voice) return groupOf(l)->from_voice;
    return nullptr;
}

// Groups are again chosen by from_voice, so this matches the group used for the source; the result
// is null if that group has no target voice.
KivVoice *KivClipBoard::lastVoiceGroupDestination() const
{
    for (GList *l = g_list_last(m_elements); l; l = l->prev)
        if (groupOf(l)->from_voice) return groupOf(l)->to_voice;
    return nullptr;
}

void KivClipBoard::relayout(bool adjust, bool sourceTouched, bool destinationTouched)
{
    if (!adjust) return;
    if (sourceTouched) relayoutSystemOf(lastVoiceGroupSource());
    if (destinationTouched) relayoutSystemOf(lastVoiceGroupDestination());
}

// For a forward move. Voice elements are moved with true, to the front of the target voice, and
// the matching undo passes false to put them at the end.
void KivClipBoard::doMove(bool adjust)
{
    for (GList *l = m_elements; l; l = l->next) {
        KivClipBoardElement *group = groupOf(l);
        if (group->from_voice) {
            if (m_remove_only) {
                // The elements leave the voice but stay in the group's list, from which undoMove
                // appends them again.
                group->from_voice->deleteNoteGroup(group->elements);
            } else {
                if (!group->to_voice) KivResource::Abort("KivClipBoard::doMove");
                group->from_voice->moveElementsTo(group->elements, group->to_voice, true);
            }
            continue;
        }
        // Staff elements leave the end of the source with m_start_time, so in transit their times
        // count from the start of the measure. undoMove hands the same value to
        // appendStaffElements to bring them back.
        group->from_staff->deleteStaffElements(false, group->elements, m_start_time, 0);
        if (m_remove_only) continue;
        if (!group->to_staff) {
            KivResource::debugMessage(2, "element = %p\n", (void *)group);
            KivResource::Abort("element->to_staff == NULL");
        }
        // The target's own elements come after the inserted measure, hence the duration; undoMove
        // passes it again when it takes the measure out.
        group->to_staff->prependStaffElements(group->elements, m_duration);
        // An empty staff group has moved no clef or key, so the indents stay as they are.
        if (group->elements) computeIndentOf(group);
    }
    relayout(adjust, true, !m_remove_only);
}

void KivClipBoard::undoMove(bool adjust)
{
    for (GList *l = m_elements; l; l = l->next) {
        KivClipBoardElement *group = groupOf(l);
        if (group->from_voice) {
            if (m_remove_only) group->from_voice->appendElements(group->elements);
            else group->to_voice->moveElementsTo(group->elements, group->from_voice, false);
            continue;
        }
        // The reverse of the prepend: taken from the front, with the measure's duration. After a
        // removal nothing was prepended, so there is only the append below.
        if (!m_remove_only) group->to_staff->deleteStaffElements(true, group->elements, 0, m_duration);
        group->from_staff->appendStaffElements(group->elements, m_start_time);
        if (group->elements) computeIndentOf(group);
    }
    relayout(adjust, true, !m_remove_only);
}

// The mirror of doMove: staff elements are taken from the front with the duration and appended
// with m_start_time, which here is the measure's place in the target. Both ends must be bound, and
// m_remove_only plays no part.
void KivClipBoard::doMoveReverse(bool adjust)
{
    for (GList *l = m_elements; l; l = l->next) {
        KivClipBoardElement *group = groupOf(l);
        if (group->from_voice) {
            if (!group->to_voice) KivResource::Abort("KivClipBoard::doMoveReverse");
            group->from_voice->moveElementsTo(group->elements, group->to_voice, false);
            continue;
        }
        group->from_staff->deleteStaffElements(true, group->elements, 0, m_duration);
        if (!group->to_staff) KivResource::Abort("KivClipBoard::doMoveReverse");
        group->to_staff->appendStaffElements(group->elements, m_start_time);
        if (group->elements) computeIndentOf(group);
    }
    relayout(adjust, true, true);
}

// Sends the measure back to the front it came from, so voices get true and the staffs use the same
// pair of calls as doMove, with the roles of source and target exchanged.
void KivClipBoard::undoMoveReverse(bool adjust)
{
    for (GList *l = m_elements; l; l = l->next) {
        KivClipBoardElement *group = groupOf(l);
        if (group->from_voice) {
            group->to_voice->moveElementsTo(group->elements, group->from_voice, true);
            continue;
        }
        group->to_staff->deleteStaffElements(false, group->elements, m_start_time, 0);
        group->from_staff->prependStaffElements(group->elements, m_duration);
        if (group->elements) computeIndentOf(group);
    }
    relayout(adjust, true, true);
}

void KivClipBoard::handOver(KivLeftovers &leftovers) const
{
    // A move keeps its elements in the score either way; only the rests it removes lie
    // outside it.
    if (!m_remove_only) return;
    for (GList *l = m_elements; l; l = l->next) leftovers.addElements(groupOf(l)->elements);
}
