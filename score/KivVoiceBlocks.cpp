// A voice's parts of the editing actions on lengths, blocks and the copy buffer: length changes
// of a selected element, deleting, inserting and emptying measure blocks, the measure-aligned
// bounds of a selection, and the paste of copied elements with its tuplet check.

#include "score/KivVoice.h"

#include <algorithm>

#include "commands/KivChangeChordOrRestLengthCommand.h"
#include "commands/KivCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteChordOrRestGroupCommand.h"
#include "commands/KivInsertChordOrRestGroupCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivNote.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"

namespace {

inline KivChordOrRest *elementOf(GList *node)
{
    return (KivChordOrRest *)node->data;
}

// Only rests can count as filler here: a chord with the hidden status is still treated as real
// music by the block and selection code.
bool isFillerOrHidden(KivChordOrRest *e)
{
    return e->isRest() && (e->m_auto_hidden || (e->m_status & STAT_HIDDEN) != 0);
}

// The end is exclusive and rests on m_midi_time, so the voice's times must have been assigned
// since its last change.
unsigned long long endOf(KivChordOrRest *e)
{
    return e->m_midi_time + e->getDuration(-1);
}

// Runs the commands after the list's break mark and moves the mark behind them.
void runPending(KivCommandList *list)
{
    // Without a break mark nothing has been run yet, so the walk starts at the first command.
    // Moving the mark afterwards keeps a second call from executing the same commands again.
    GList *from = list->m_break_mark ? list->m_break_mark->next : list->m_commands;
    for (GList *l = from; l; l = l->next) ((KivCommand *)l->data)->execute(false);
    list->setBreak();
}

// The command takes effect at once, so the code after the call can look up positions and times in
// the changed voice. The mark then moves behind it, which keeps a later runPending from running it
// twice.
void addExecuted(KivCommandList *list, KivCommand *command)
{
    command->execute(false);
    list->addCommandAndSetBreak(command);
}

// Passing true makes the untying happen immediately, unlike the calls with false, which leave
// their commands for runPending. A null element is accepted and does nothing.
void untieNow(KivCommandList *list, KivChordOrRest *e, int which)
{
    if (e && e->removeAllTies(list, which, true)) list->setBreak();
}

KivMeasure *measureAt(KivSystem *system, unsigned long long time)
{
    return system ? system->getMeasure(time) : nullptr;
}

// The first element that ends after the time (the one holding it, or starting at it).
GList *nodeAtOrAfter(GList *elements, unsigned long long time)
{
    for (GList *l = elements; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        // The test on the start is needed for grace notes: one standing exactly at the time has no
        // length, so its end is not after the time.
        if (e->m_midi_time >= time || endOf(e) > time) return l;
    }
    return nullptr;
}

// Unlike nodeAtOrAfter, this skips an element that holds the time. With a half note on beat 1 and
// the time on beat 2, it answers the element after the half note, not the half note.
GList *firstStartingAtOrAfter(GList *elements, unsigned long long time)
{
    for (GList *l = elements; l; l = l->next)
        if (elementOf(l)->m_midi_time >= time) return l;
    return nullptr;
}

}  // namespace

// ---- Lengths ----

bool KivVoice::changeLengthOfElement(KivChordOrRest *element)
{
    // Gives the element the length and dots currently set in KivResource. Growing swallows the
    // elements behind it up to the bar line or tuplet end, shrinking leaves a gap, and whatever
    // time is left over is refilled, so the voice keeps its total duration. All changes are queued
    // in one list and run together near the end.
    int dots = KivResource::getDotCount();
    if (!element || !g_list_find(m_chord_or_rests, element)) return false;
    const bool hadLastFlag = element->isLastInTuplet();
    const uint32_t oldWord = element->m_tuplet_val;
    // The end mark is off while lengths are computed, so each early return has to call
    // giveBackFlag. oldWord still holds the mark, for undoing the change.
    element->m_tuplet_val &= ~LAST_TUPLET_FLAG;
    auto giveBackFlag = [&]() {
        if (hadLastFlag) element->m_tuplet_val |= LAST_TUPLET_FLAG;
    };

    uint32_t length = KivResource::getCurrentLength();
    unsigned long long newDuration = KivChordOrRest::computeDuration(length, dots, element->m_tuplet_val);
    // The change may still be refused below, so the rests must not be touched yet.
    assignMidiTimesKeepingRests();
    unsigned long long oldDuration = element->getDuration(-1);
    // An unchanged duration counts as success but leaves no undo step.
    if (newDuration == oldDuration) {
        giveBackFlag();
        return true;
    }
    KivSystem *system = getSystem();
    KivMeasure *measure = measureAt(system, element->m_midi_time);
    const unsigned long long start = element->m_midi_time;
    const int tupletValue = element->getTupletValue();
    bool wholeMeasure = false;
    unsigned long long end;
    if (tupletValue == 0) {
        // An undotted whole note outside a tuplet means "fill the measure": in 3/4 the new
        // duration becomes three quarters.
        if (length == WHOLE_NOTE && dots == 0 && measure) {
            newDuration = measure->m_midi_end - measure->m_midi_start;
            wholeMeasure = true;
        }
        end = start + newDuration;
        if (measure && end > measure->m_midi_end) end = measure->m_midi_end;
    } else {
        // The end of a tuplet is known only from its KivTuplet, so an element that carries a
        // tuplet value without one cannot be changed.
        if (!element->m_tuplet) {
            giveBackFlag();
            return false;
        }
        end = std::min(start + newDuration, element->m_tuplet->getEndTime());
        // Refused, because the first element would swallow all the others and leave a tuplet of
        // one.
        if (element->m_tuplet->getFirstElement() == element && newDuration == element->m_tuplet->getDuration()) {
            giveBackFlag();
            return false;
        }
    }

    KivMainWindow *window = getMainWindow();
    KivCommandList *list = new KivCommandList(window, system);
    bool replaced = tupletValue == 0 && searchForBreakableTuplet(list, end);

    // Forward ties go from the element and from everything it swallows, since what they lead to
    // moves or disappears. The commands are only queued here and run with the rest of the list.
    element->removeAllTies(list, TIE_FORWARD, false);
    GList *covered = nullptr;
    unsigned long long coveredDuration = 0;
    GList *node = g_list_find(m_chord_or_rests, element);
    // An element that starts before the new end is taken whole, even if it reaches beyond it; the
    // part beyond comes back as surplus below.
    for (GList *l = node ? node->next : nullptr; l && elementOf(l)->m_midi_time < end; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        e->removeAllTies(list, TIE_FORWARD, false);
        coveredDuration += e->getDuration(-1);
        covered = g_list_append(covered, e);
    }
    KivChordOrRest *lastCovered = covered ? elementOf(g_list_last(covered)) : nullptr;
    bool endsTuplet = hadLastFlag;
    // The end mark has to be looked up among the swallowed elements too, as it would otherwise
    // vanish with them and leave the tuplet open.
    for (GList *l = covered; l; l = l->next)
        if (elementOf(l)->isLastInTuplet()) endsTuplet = true;
    if (covered) list->addCommand(new KivDeleteChordOrRestGroupCommand(this, covered));

    uint32_t newLength = length;
    int newDots = dots;
    // Only a rest lasts its measure whatever its length; a chord takes the value of the measure.
    if (wholeMeasure && !element->isRest() && newDuration != WHOLE_NOTE) {
        KivChordOrRest::computeLengthAndDots(newDuration, &newLength, &newDots);
        newDuration = KivChordOrRest::computeDuration(newLength, newDots, 0);
    }
    // There is less room than wanted, so the element takes what there is. In 4/4, a quarter on
    // beat 3 followed by a quarter on beat 4 and set to a dotted half needs two more quarters but
    // finds one; the sum of two quarters makes it a half.
    if (newDuration > oldDuration && coveredDuration < newDuration - oldDuration) {
        unsigned long long sum = oldDuration + coveredDuration;
        unsigned int numerator = KivChordOrRest::tupletNumerator(tupletValue);
        // Converts sounding time back to written time. With tuplet value 3 and numerator 2, two
        // triplet eighths sound for two thirds of a quarter, and times 3/2 gives the written
        // quarter.
        if (tupletValue != 0 && numerator != 0) sum = sum * (unsigned)tupletValue / numerator;
        KivChordOrRest::computeLengthAndDots(sum, &newLength, &newDots);
        newDuration = KivChordOrRest::computeDuration(newLength, newDots, element->m_tuplet_val);
    }
    // Shrinking leaves the difference, growing leaves the unused part of the swallowed elements. A
    // quarter set to a dotted quarter before a half note swallows two quarters but needs only half
    // of one, so one and a half quarters are refilled, using the half note as template.
    unsigned long long surplus = newDuration < oldDuration ? oldDuration - newDuration
                                                           : coveredDuration - (newDuration - oldDuration);
    KivChangeChordOrRestLengthCommand *change = new KivChangeChordOrRestLengthCommand(element, newLength, newDots);
    list->addCommand(change);
    KivChordOrRest *lastPiece = nullptr;
    if (surplus != 0) {
        // The delete command has not run yet, but this position holds when the fill commands do
        // run: the swallowed elements all stand behind the element, so its own index does not
        // change.
        int position = getPosition(element) + 1;
        // Inside a tuplet the pieces are not aligned to the plain note grid.
        if (tupletValue != 0)
            lastPiece = fillWithRests(list, &position, (unsigned int)surplus, lastCovered, tupletValue, false, false);
        else
            lastPiece = fillWithRestsAt(list, start + newDuration, &position, (unsigned int)surplus, lastCovered, 0,
                                        false, false);
    }
    // In a tuplet the end mark goes to whatever now ends it.
    if (tupletValue != 0) {
        // The mark belongs on the last refilled piece if there is one, otherwise on the element
        // itself. The command receives both the old and the new word, so that undo can restore the
        // mark as well.
        uint32_t word = (uint32_t)tupletValue;
        if (endsTuplet && lastPiece) lastPiece->m_tuplet_val |= LAST_TUPLET_FLAG;
        else if (endsTuplet) word |= LAST_TUPLET_FLAG;
        change->setTupletWords(oldWord, word);
    }
    if (window && window->m_command_history) window->m_command_history->addCommandList(list);
    // After a tuplet was replaced, the commands up to the break mark must not run a second time;
    // otherwise the whole list is run from its start.
    if (replaced) {
        runPending(list);
    } else {
        for (GList *l = list->m_commands; l; l = l->next) ((KivCommand *)l->data)->execute(false);
        list->setBreak();
    }
    if (tupletValue == 0) giveBackFlag();
    assignMidiTimes();
    if (system) system->m_is_positioned = false;
    if (window) {
        window->reposit(list, getPage(), system, false);
        window->repaint();
    }
    // The history keeps the list once it has been added; without a history nobody else holds it,
    // so it is freed here.
    if (!window || !window->m_command_history) delete list;
    return true;
}

// ---- Ties ----

bool KivVoice::untieFirstElement(KivCommandList *commandList)
{
    // The commands are only queued, so the caller has to run them when the answer is true. An
    // empty voice answers false.
    if (!m_chord_or_rests) return false;
    return elementOf(m_chord_or_rests)->removeAllTies(commandList, TIE_BACKWARD, false);
}

// The times must be current, since the range is compared with them. If any tie was removed,
// everything still pending in the list is run, including commands queued by the caller.
void KivVoice::untieRange(KivCommandList *commandList, int which, unsigned long long start, unsigned long long end)
{
    bool added = false;
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (e->m_midi_time >= end) break;
        // An element that ends exactly at the start is left alone, and so is a grace note standing
        // at the start, because it has no length.
        if (endOf(e) <= start) continue;
        if (e->removeAllTies(commandList, which, false)) added = true;
    }
    if (added) runPending(commandList);
}

// ---- Blocks ----

void KivVoice::deleteBlock(KivCommandList *commandList, bool firstSystem, bool lastSystem, unsigned long long start,
                           unsigned long long end)
{
    assignMidiTimes();
    // A block may span several systems, and start and end count only in its first and last one. In
    // a system between them the voice loses all its elements.
    GList *first = firstSystem ? firstStartingAtOrAfter(m_chord_or_rests, start) : m_chord_or_rests;
    if (!first) return;
    // In the block's other systems everything up to the system's end goes.
    GList *last = nullptr;
    if (lastSystem) {
        // An element that reaches beyond the end stays in the voice; the last one that ends in
        // time closes the range.
        for (GList *l = m_chord_or_rests; l; l = l->next)
            if (endOf(elementOf(l)) <= end) last = l;
    } else {
        last = g_list_last(m_chord_or_rests);
    }
    // No element lies completely inside the block, so there is nothing to delete.
    if (!last || g_list_position(m_chord_or_rests, last) < g_list_position(m_chord_or_rests, first)) return;
    GList *elements = nullptr;
    for (GList *l = first;; l = l->next) {
        elements = g_list_append(elements, l->data);
        if (l == last) break;
    }
    // Ties that cross the edges of the block are cut before the deletion, so that the remaining
    // neighbours are not left tied to removed elements. Ties inside the block need no such step.
    untieNow(commandList, elementOf(first), 2);
    untieNow(commandList, elementOf(last), 1);
    addExecuted(commandList, new KivDeleteChordOrRestGroupCommand(this, elements));
    assignMidiTimes();
}

void KivVoice::insertBlocks(KivCommandList *commandList, int count, unsigned long long time)
{
    if (count <= 0) return;
    assignMidiTimes();
    // If the time lies inside an element, the new rests go behind that element; it is not split.
    GList *at = firstStartingAtOrAfter(m_chord_or_rests, time);
    int position;
    if (at) {
        position = g_list_position(m_chord_or_rests, at);
        if (position < 0) KivResource::Abort("KivVoice::insertBlocks");
        // The rests will separate this element from its predecessor, so a tie between the two
        // cannot stay. At the end of the voice, the same is done with the forward ties of the last
        // element.
        untieNow(commandList, elementOf(at), 2);
    } else {
        position = getElementCount();
        GList *last = g_list_last(m_chord_or_rests);
        if (last) untieNow(commandList, elementOf(last), 1);
    }
    GList *rests = nullptr;
    // Voices other than the first get fillers: both the hidden argument and m_auto_hidden are set,
    // so that isFillerOrHidden recognises the rests and selections pass over them.
    bool hidden = m_voice_nr != 0;
    for (int i = 0; i < count; i++) {
        KivChordOrRest *rest = new KivChordOrRest(this, TYPE_REST, hidden, 3, 0, WHOLE_NOTE, NORMAL_NOTE, 0, 0);
        rest->m_auto_hidden = hidden;
        rests = g_list_append(rests, rest);
    }
    addExecuted(commandList, new KivInsertChordOrRestGroupCommand(this, rests, position));
    assignMidiTimes();
}

void KivVoice::removeNotesFromTo(KivCommandList *commandList, GList *selection, bool firstSystem, bool lastSystem)
{
    GList *from = selection;
    GList *to = nullptr;   // last node walked, null: to the end
    if (firstSystem || lastSystem) {
        GList *firstOwn = nullptr, *lastOwn = nullptr;
        // The selection mixes voices, so in the first and last system the walk is narrowed to this
        // voice's own elements. In between it covers the whole list and relies on the ownership
        // test in the loop.
        for (GList *l = selection; l; l = l->next) {
            if (elementOf(l)->m_voice != this) continue;
            if (!firstOwn) firstOwn = l;
            lastOwn = l;
        }
        if (!firstOwn) return;
        if (firstSystem) from = firstOwn;
        if (lastSystem) to = lastOwn;
    }
    assignMidiTimes();
    KivSystem *system = getSystem();
    GList *group = nullptr;
    unsigned long long groupDuration = 0;
    KivChordOrRest *walkFirst = nullptr, *walkLast = nullptr;
    bool anyReplaced = false;

    // The group becomes rests of its length: one whole-measure rest when it fills its measure.
    auto replaceGroup = [&](const char *abortText) {
        if (!group) return;
        KivChordOrRest *head = elementOf(group);
        // The index must be read before the group is deleted, because the rests are inserted where
        // its head stood.
        int position = getPosition(head);
        if (position < 0) KivResource::Abort(abortText);
        KivMeasure *measure = measureAt(system, head->m_midi_time);
        bool whole = measure && head->m_midi_time == measure->m_midi_start &&
                     groupDuration == measure->m_midi_end - measure->m_midi_start;
        addExecuted(commandList, new KivDeleteChordOrRestGroupCommand(this, group));
        // A group made up only of grace notes has no duration, so it disappears without any rests
        // in its place.
        if (groupDuration != 0) {
            fillWithRests(commandList, &position, (unsigned int)groupDuration, nullptr, 0, whole, true);
            commandList->setBreak();
        }
        // The delete command has taken over the list, so it is dropped here and not freed.
        group = nullptr;
        groupDuration = 0;
        anyReplaced = true;
    };

    for (GList *l = from; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        bool own = e->m_voice == this && !isFillerOrHidden(e);
        if (own) {
            KivMeasure *measure = measureAt(system, e->m_midi_time);
            // A new measure closes the group collected so far, which keeps the replacement rests
            // from running across the bar line. The rests last as long as what they replace, so
            // the times of the elements still to be walked remain valid.
            if (group && measure && e->m_midi_time == measure->m_midi_start) replaceGroup("KivVoice::removeNotesFromTo(1)");
            group = g_list_append(group, e);
            groupDuration += e->getDuration(-1);
            if (!walkFirst) walkFirst = e;
            walkLast = e;
        }
        if (l == to) break;
    }
    replaceGroup("KivVoice::removeNotesFromTo(2)");
    if (anyReplaced) {
        untieNow(commandList, walkFirst, 2);
        untieNow(commandList, walkLast, 1);
    }
    assignMidiTimes();
}

// *start is both input and output: the caller sets it to a high value and asks voice after voice
// for the earliest start. Only the first visible element of this voice decides. False can mean
// that it is not at a bar line, but also that it is no earlier than the value already found;
// *start is unchanged in both cases.
bool KivVoice::getSelectionBlockStart(GList *selection, unsigned long long *start)
{
    KivSystem *system = getSystem();
    for (GList *l = selection; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (e->m_voice != this || isFillerOrHidden(e)) continue;
        KivMeasure *measure = measureAt(system, e->m_midi_time);
        if (!measure || e->m_midi_time != measure->m_midi_start || e->m_midi_time >= *start) return false;
        *start = e->m_midi_time;
        return true;
    }
    return false;
}

// Mirror image of getSelectionBlockStart: the last visible element must end exactly at its
// measure's end and later than *end, which the caller therefore starts with a low value.
bool KivVoice::getSelectionBlockEnd(GList *selection, unsigned long long *end)
{
    KivSystem *system = getSystem();
    for (GList *l = g_list_last(selection); l; l = l->prev) {
        KivChordOrRest *e = elementOf(l);
        if (e->m_voice != this || isFillerOrHidden(e)) continue;
        KivMeasure *measure = measureAt(system, e->m_midi_time);
        unsigned long long elementEnd = endOf(e);
        if (!measure || elementEnd != measure->m_midi_end || elementEnd <= *end) return false;
        *end = elementEnd;
        return true;
    }
    return false;
}

// Hidden rests count here, unlike in the two bound queries, so a voice can have selected elements
// and still give no bounds.
bool KivVoice::hasSelectedElements(GList *selection)
{
    for (GList *l = selection; l; l = l->next)
        if (elementOf(l)->m_voice == this) return true;
    return false;
}

// ---- Paste ----

namespace {

// Clones are matched by the voice and staff numbers of the voice they point to, not by comparing
// pointers with this voice, so a copy can be pasted into a different system.
bool fromSource(KivChordOrRest *e, int sourceStaff, int voiceNr)
{
    KivVoice *voice = e->m_voice;
    return voice && voice->m_voice_nr == voiceNr && voice->m_staff && voice->m_staff->m_staff_number == sourceStaff;
}

// Paste durations: a whole rest of the buffer lasts a whole note until it stands in a voice.
unsigned long long pasteDuration(KivChordOrRest *e)
{
    return e->getDuration(e->m_voice && e->m_voice->getMainWindow() ? -1 : (long long)WHOLE_NOTE);
}

// Only the list nodes are freed; the elements themselves live on.
void removeTaken(GList **pasteList, GList *taken, const char *abortText)
{
    for (GList *l = taken; l; l = l->next) {
        GList *node = g_list_find(*pasteList, l->data);
        if (!node) KivResource::Abort(abortText);
        *pasteList = g_list_delete_link(*pasteList, node);
    }
}

}  // namespace

// Plays the paste through without changing the voice's elements: the matching clones are laid end
// to end from the paste time, and each completed tuplet is tested against the measure grid.
// Without a conflict the clones walked leave the list, so a caller can go on with the rest in the
// next system; with a conflict the list stays as it was.
bool KivVoice::hasTupletConflict(unsigned long long gridLength, GList **pasteList, int sourceStaff,
                                 unsigned long long time)
{
    if (!m_chord_or_rests) return false;
    assignMidiTimesKeepingRests();
    GList *at = nodeAtOrAfter(m_chord_or_rests, time);
    if (!at) return false;
    unsigned long long running = std::max(time, elementOf(at)->m_midi_time);
    unsigned long long voiceEnd = endOf(elementOf(g_list_last(m_chord_or_rests)));
    GList *taken = nullptr;
    unsigned long long tupletStart = 0;
    bool inTuplet = false;
    bool conflict = false;
    for (GList *l = *pasteList; l && running < voiceEnd; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (!fromSource(e, sourceStaff, m_voice_nr)) continue;
        if (e->getTupletValue() != 0 && !inTuplet) {
            inTuplet = true;
            tupletStart = running;
        }
        running += pasteDuration(e);
        taken = g_list_append(taken, e);
        if (e->getTupletValue() != 0 && e->isLastInTuplet()) {
            inTuplet = false;
            // The end is exclusive, hence the minus one. With a grid of four quarters, a tuplet
            // from quarter 2 to 4 stays in cell 0 and is accepted, while one from 3 to 5 starts in
            // cell 0, ends in cell 1 and conflicts. A grid length of 0 turns the test off.
            if (gridLength != 0 && running > tupletStart && tupletStart / gridLength != (running - 1) / gridLength) {
                conflict = true;
                break;
            }
        }
    }
    if (!conflict) removeTaken(pasteList, taken, "KivVoice::hasTupletConflict(2)");
    g_list_free(taken);
    return conflict;
}

void KivVoice::pasteElements(KivCommandList *commandList, GList **pasteList, int sourceStaff, unsigned long long time)
{
    unsigned long long total = 0;
    for (GList *l = *pasteList; l; l = l->next)
        if (fromSource(elementOf(l), sourceStaff, m_voice_nr)) total += pasteDuration(elementOf(l));
    // Nothing for this voice, or nothing but grace notes, leaves the voice and the list alone.
    if (total == 0) return;
    assignMidiTimes();
    GList *at = nodeAtOrAfter(m_chord_or_rests, time);
    if (!at) return;
    KivSystem *system = getSystem();

    // Tuplets that the paste would cut at its start or end give way to rests first.
    while (true) {
        // Replacing a tuplet changes the element list, so the node is looked up again on every
        // round. The loop ends when no tuplet is left to break at the start.
        at = nodeAtOrAfter(m_chord_or_rests, time);
        if (!at) KivResource::Abort("KivVoice::pasteElements(1)");
        if (!searchForBreakableTuplet(commandList, std::max(time, elementOf(at)->m_midi_time))) break;
    }
    commandList->setBreak();
    at = nodeAtOrAfter(m_chord_or_rests, time);
    KivChordOrRest *anchor = elementOf(at);
    // The element at the paste start is about to be split or replaced, so its ties go in both
    // directions. The same is done below for the last element that starts before the paste end.
    untieRange(commandList, 3, anchor->m_midi_time, endOf(anchor));
    unsigned long long pasteEnd = std::max(time, anchor->m_midi_time) + total;
    if (searchForBreakableTuplet(commandList, pasteEnd)) commandList->setBreak();
    assignMidiTimes();
    KivChordOrRest *beforeEnd = nullptr;
    for (GList *l = m_chord_or_rests; l; l = l->next)
        if (elementOf(l)->m_midi_time < pasteEnd) beforeEnd = elementOf(l);
    if (beforeEnd) untieRange(commandList, 3, beforeEnd->m_midi_time, endOf(beforeEnd));
    assignMidiTimes();

    // A paste time inside an element splits it: copies before the time, rests after it.
    at = nodeAtOrAfter(m_chord_or_rests, time);
    if (!at) KivResource::Abort("KivVoice::pasteElements(2)");
    if (elementOf(at)->m_midi_time < time) {
        KivChordOrRest *split = elementOf(at);
        int position = getPosition(split);
        if (position < 0) KivResource::Abort("KivVoice::pasteElements(3)");
        // For a half note on beat 1 and a paste on beat 2, before and after are one quarter each:
        // the half gives way to a quarter with its notes and a quarter rest, and that rest is what
        // the paste then replaces.
        unsigned long long before = time - split->m_midi_time;
        unsigned long long after = endOf(split) - time;
        addExecuted(commandList, new KivDeleteChordOrRestGroupCommand(this, g_list_append(nullptr, split)));
        // The first fill moves position past its pieces, so the rests of the second fill land
        // behind them. split is still read as the template after its removal from the voice.
        fillWithRests(commandList, &position, (unsigned int)before, split, split->getTupletValue(), false, true);
        fillWithRests(commandList, &position, (unsigned int)after, nullptr, split->getTupletValue(), false, true);
        commandList->setBreak();
        assignMidiTimes();
        at = firstStartingAtOrAfter(m_chord_or_rests, time);
        if (!at) KivResource::Abort("KivVoice::pasteElements(4)");
    }

    // The elements the paste replaces.
    int insertPosition = g_list_position(m_chord_or_rests, at);
    const unsigned long long pasteStart = elementOf(at)->m_midi_time;
    GList *collected = nullptr;
    unsigned long long collectedSum = 0;
    // Whole elements are collected until they cover the paste, so the sum may exceed the total. If
    // the voice ends first it stays below, and the clones that do not fit remain in the list.
    for (GList *l = at; l && collectedSum < total; l = l->next) {
        collected = g_list_append(collected, l->data);
        collectedSum += elementOf(l)->getDuration(-1);
    }
    KivChordOrRest *lastCollected = collected ? elementOf(g_list_last(collected)) : nullptr;

    // The paste elements that fit, split at bar lines and where the replaced time ends.
    GList *taken = nullptr;
    unsigned long long takenSum = 0;
    unsigned long long cursor = pasteStart;
    for (GList *l = *pasteList; l && takenSum < collectedSum;) {
        KivChordOrRest *e = elementOf(l);
        if (!fromSource(e, sourceStaff, m_voice_nr)) {
            l = l->next;
            continue;
        }
        unsigned long long d = pasteDuration(e);
        unsigned long long limit = collectedSum - takenSum;
        KivMeasure *measure = measureAt(system, cursor);
        // A piece may last at most to the next bar line. A half note pasted on beat 4 of 4/4 is
        // split into two quarters, and the second is handled in the next round, in the following
        // measure.
        if (measure && measure->m_midi_end > cursor) limit = std::min(limit, measure->m_midi_end - cursor);
        if (d > limit && !e->isGrace()) {
            int position = g_list_position(*pasteList, l);
            KivResource::split_element(pasteList, position, limit, d - limit);
            // Splitting changes the list, so the node is fetched again by its position.
            l = g_list_nth(*pasteList, (guint)position);
            e = elementOf(l);
            d = pasteDuration(e);
            // Stops if the split gave no piece that fits, as taking it would overrun the replaced
            // time.
            if (d == 0 || d > limit) break;
        }
        taken = g_list_append(taken, e);
        takenSum += d;
        cursor += d;
        l = l->next;
    }
    // No command has taken over the collected list in this case, so it is freed here.
    if (!taken) {
        g_list_free(collected);
        return;
    }
    addExecuted(commandList, new KivDeleteChordOrRestGroupCommand(this, collected));
    // The command gets its own copy of the list, because taken is needed afterwards to find the
    // end of the insertion and to clear the paste list. The index is still right, as the deleted
    // elements started exactly there.
    KivInsertChordOrRestGroupCommand *insert = new KivInsertChordOrRestGroupCommand(this, g_list_copy(taken),
                                                                                   insertPosition);
    insert->execute(false);
    commandList->addCommandAndSetBreak(insert);
    assignMidiTimes();
    // The last replaced element reached beyond the paste. A quarter pasted over a half leaves one
    // quarter, which is refilled with the half note as template, so that the music behind keeps
    // its time.
    if (collectedSum > takenSum) {
        KivChordOrRest *lastInserted = elementOf(g_list_last(taken));
        int position = getPosition(lastInserted);
        if (position < 0) KivResource::Abort("KivVoice::pasteElements(8)");
        position++;
        fillWithRests(commandList, &position, (unsigned int)(collectedSum - takenSum), lastCollected, 0, false, true);
        commandList->setBreak();
    }
    removeTaken(pasteList, taken, "KivVoice::pasteElements(9)");
    g_list_free(taken);
    assignMidiTimes();
}
