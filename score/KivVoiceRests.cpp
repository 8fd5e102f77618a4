// Keeping a voice gap-free: rests (or shortened copies of an element) fill the time an edit
// frees, whole-measure rests fill empty measures, and elements crossing a bar line are split
// into tied pieces when the measures change.

#include <vector>

#include "commands/KivChangeChordOrRestLengthCommand.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteChordOrRestGroupCommand.h"
#include "commands/KivInsertChordOrRestCommand.h"
#include "commands/KivInsertChordOrRestGroupCommand.h"
#include "commands/KivInsertTiedElementCommand.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"
#include "score/KivVoice.h"

namespace {

inline KivChordOrRest *elementOf(GList *node)
{
    return (KivChordOrRest *)node->data;
}

struct NoteValue {
    unsigned int length;
    int dots;
};

// Runs a command of a step: at once when asked, and kept in the list. Without a list the
// change is made directly (commands never delete what they insert or remove).
void record(KivCommandList *commandList, KivCommand *command, bool execute)
{
    // With a list and execute false the command is only handed to the list, so the voice is still
    // unchanged when the caller goes on. Without a list the command is gone afterwards, so callers
    // must take what they need from it beforehand.
    if (execute || !commandList) command->execute(false);
    if (commandList) commandList->addCommand(command);
    else delete command;
}

// Goes by the length alone: dots and the real length of the measure play no part. makeWholeRest
// builds its rests with this length, so they are recognised here.
bool isWholeMeasureRest(KivChordOrRest *element)
{
    return element->isRest() && element->m_length == WHOLE_NOTE;
}

// Ticks of real time for notated ticks in a tuplet of value n, and back.
unsigned long long toNotated(unsigned long long ticks, int tupletValue)
{
    unsigned int numerator = KivChordOrRest::tupletNumerator(tupletValue);
    if (tupletValue <= 0 || numerator == 0) return ticks;
    // Multiplying before dividing keeps the precision: with value 3 and a numerator of 2, 200
    // ticks become 200 * 3 / 2 = 300. Outside a tuplet, or with a numerator of 0, the ticks come
    // back unchanged, which also avoids a division by zero.
    return ticks * (unsigned)tupletValue / numerator;
}

// A piece of a fill: a copy of the template with its notes and status (the notes keep their
// accidentals, so the copy sounds the same), or a visible rest.
KivChordOrRest *makePiece(KivVoice *voice, KivChordOrRest *templ, unsigned int length, int dots, int tupletValue)
{
    KivChordOrRest *piece;
    if (templ) {
        piece = templ->cloneWithDifferentLength(length, dots);
        // Both note lists are walked in step, so the statuses match up by position; the walk ends
        // with the shorter list.
        for (GList *a = templ->m_notes, *b = piece->m_notes; a && b; a = a->next, b = b->next)
            ((KivNote *)b->data)->m_status = ((KivNote *)a->data)->m_status;
    } else {
        piece = new KivChordOrRest(voice, TYPE_REST, false, 3, dots, length, NORMAL_NOTE, 0, 0);
    }
    // Set for copies and rests alike, so that the piece belongs to the voice being filled,
    // whichever voice the template is in.
    piece->m_voice = voice;
    piece->m_auto_hidden = false;
    piece->m_tuplet_val = tupletValue > 0 ? (uint32_t)tupletValue : 0;
    return piece;
}

// The length is WHOLE_NOTE whatever the time signature. Hidden rests also get the auto-hidden
// mark, visible ones have it cleared.
KivChordOrRest *makeWholeRest(KivVoice *voice, bool hidden)
{
    KivChordOrRest *rest = new KivChordOrRest(voice, TYPE_REST, hidden, 3, 0, WHOLE_NOTE, NORMAL_NOTE, 0, 0);
    rest->m_auto_hidden = hidden;
    return rest;
}

// Splits a duration into note values, which getPartLength hands out until it answers 0. The
// remaining length is shared state in KivResource, so the values are collected completely before a
// caller acts on them. Durations above 32 bits are capped, and the result can be empty, which
// callers that depend on a piece must check.
std::vector<NoteValue> splitUnaligned(unsigned long long duration)
{
    std::vector<NoteValue> values;
    KivResource::m_remaining_length = duration > 0xffffffffull ? 0xffffffffu : (unsigned int)duration;
    int dots = 0;
    for (unsigned int length; (length = KivResource::getPartLength(&dots)) != 0;)
        values.push_back({length, dots});
    return values;
}

unsigned long long sumOf(const std::vector<NoteValue> &values)
{
    unsigned long long sum = 0;
    for (const NoteValue &v : values) sum += KivChordOrRest::computeDuration(v.length, v.dots, 0);
    return sum;
}

// Tied copies of `from` for a carried duration, cut at the bar lines from the measure with the
// given index on; beyond the system's measures the rest goes in one run (the layout pushes it
// on). Answers the last copy.
KivChordOrRest *insertTiedPieces(KivVoice *voice, KivCommandList *commandList, KivChordOrRest *from,
                                 unsigned long long carry, int measureIndex)
{
    KivSystem *system = voice->getSystem();
    while (carry > 0) {
        unsigned long long part = carry;
        if (system && measureIndex >= 0 && measureIndex < system->getMeasureCount()) {
            KivMeasure *measure = system->getMeasureRecord(measureIndex);
            unsigned long long room = measure->m_midi_end - measure->m_midi_start;
            // A measure without length sets no limit; otherwise the part would become 0 and the
            // carried time would be lost. With 10 units to carry and measures of 4, the parts are
            // 4, 4 and 2.
            if (room > 0 && part > room) part = room;
            measureIndex++;
        }
        std::vector<NoteValue> values = splitUnaligned(part);
        if (values.empty()) break;
        for (const NoteValue &v : values) {
            KivInsertTiedElementCommand *command = new KivInsertTiedElementCommand(voice, from, v.length, v.dots);
            // The copy has to be fetched before record, which deletes the command when there is no
            // list. It then serves as the source of the next piece, so the ties form a chain.
            from = command->getCopy();
            record(commandList, command, true);
        }
        carry -= part;
    }
    return from;
}

// Without a measure the answer is one past the last index, which makes insertTiedPieces place the
// carried time in one run. The subtraction needs the system's records to lie in one array and the
// measure to be one of them.
int measureIndexOf(KivSystem *system, KivMeasure *measure)
{
    if (!measure) return system->getMeasureCount();
    return (int)(measure - system->getMeasureRecord(0));
}

}  // namespace

// Fills a gap with values that suit its place in time, where fillWithRests looks at the duration
// alone. The position moves past each inserted piece but stays put for a whole-measure rest.
// Answers the last piece, or null when the duration gives none.
KivChordOrRest *KivVoice::fillWithRestsAt(KivCommandList *commandList, unsigned long long time, int *position,
                                          unsigned int duration, KivChordOrRest *templ, int tupletValue,
                                          bool wholeRest, bool execute)
{
    KivChordOrRest *last = nullptr;
    if (tupletValue > 0) {
        // Time and duration are both turned into notated ticks, because the pieces are chosen by
        // their written length and get the tuplet value afterwards.
        duration = (unsigned int)toNotated(duration, tupletValue);
        time = toNotated(time, tupletValue);
    }
    if (wholeRest) {
        last = makeWholeRest(this, false);
        record(commandList, new KivInsertChordOrRestCommand(this, *position, last), execute);
    } else {
        // The span is shared state in KivResource, so all values are read out before the first
        // piece is made or inserted.
        KivResource::setAlignedSpan(0, time, duration);
        std::vector<NoteValue> values;
        int dots = 0;
        for (unsigned int length; (length = KivResource::getAlignedPartLength(&dots)) != 0;)
            values.push_back({length, dots});
        for (const NoteValue &v : values) {
            last = makePiece(this, templ, v.length, v.dots, tupletValue);
            record(commandList, new KivInsertChordOrRestCommand(this, *position, last), execute);
            (*position)++;
        }
    }
    assignMidiTimes();
    return last;
}

// The pieces follow one another from the position on, without regard to beats. With execute false
// and a list they are only recorded, yet the position still advances so that the recorded indexes
// are consecutive.
KivChordOrRest *KivVoice::fillWithRests(KivCommandList *commandList, int *position, unsigned int duration,
                                        KivChordOrRest *templ, int tupletValue, bool wholeRest, bool execute)
{
    KivChordOrRest *last = nullptr;
    if (tupletValue > 0) duration = (unsigned int)toNotated(duration, tupletValue);
    if (wholeRest) {
        last = makeWholeRest(this, false);
        record(commandList, new KivInsertChordOrRestCommand(this, *position, last), execute);
    } else {
        for (const NoteValue &v : splitUnaligned(duration)) {
            last = makePiece(this, templ, v.length, v.dots, tupletValue);
            record(commandList, new KivInsertChordOrRestCommand(this, *position, last), execute);
            (*position)++;
        }
    }
    assignMidiTimes();
    return last;
}

// Adds one rest per measure from the index to the system's end, directly and without commands. A
// negative index counts as 0; an index past the end adds nothing.
void KivVoice::appendWholeRests(int measureIndex)
{
    KivSystem *system = getSystem();
    if (!system) return;
    if (measureIndex < 0) measureIndex = 0;
    for (int i = measureIndex; i < system->getMeasureCount(); i++)
        m_chord_or_rests = g_list_append(m_chord_or_rests, makeWholeRest(this, m_voice_nr != 0));
    assignMidiTimes();
}

void KivVoice::appendRestsOfDuration(unsigned int duration)
{
    for (const NoteValue &v : splitUnaligned(duration)) {
        KivChordOrRest *rest = new KivChordOrRest(this, TYPE_REST, false, 3, v.dots, v.length, NORMAL_NOTE, 0, 0);
        // The rests are created unhidden; in voices other than 0 they carry just the auto-hidden
        // mark.
        rest->m_auto_hidden = m_voice_nr != 0;
        m_chord_or_rests = g_list_append(m_chord_or_rests, rest);
    }
    assignMidiTimes();
}

// Rebuilds the list measure by measure: a measure filled exactly by plain rests, such as four
// quarter rests in 4/4, gets one whole-measure rest, and other elements move over unchanged. It
// works from m_measure, so the elements must already be assigned to measures; those without one
// are kept.
void KivVoice::compressRestMeasures()
{
    GList *result = nullptr;
    GList *replaced = nullptr;
    GList *l = m_chord_or_rests;
    while (l) {
        KivMeasure *measure = elementOf(l)->m_measure;
        GList *groupEnd = l;
        // Rests carrying texts, dynamics or marks are content and keep their measure.
        bool onlyRests = measure != nullptr;
        unsigned long long sum = 0;
        // The first element matches its own measure, so a group holds at least one element and the
        // outer loop moves forward.
        while (groupEnd && elementOf(groupEnd)->m_measure == measure) {
            KivChordOrRest *e = elementOf(groupEnd);
            if (!e->isRest() || e->hasFreePlaceables()) onlyRests = false;
            sum += e->getDuration(-1);
            groupEnd = groupEnd->next;
        }
        // The rests of a shortened first measure (an upbeat) are not a whole measure.
        if (onlyRests && sum != measure->m_midi_end - measure->m_midi_start) onlyRests = false;
        if (onlyRests) {
            KivChordOrRest *rest = makeWholeRest(this, m_voice_nr != 0);
            rest->m_measure = measure;
            // Prepending avoids a walk to the end for each element; the finished list is reversed
            // once at the end.
            result = g_list_prepend(result, rest);
            for (GList *g = l; g != groupEnd; g = g->next) replaced = g_list_prepend(replaced, g->data);
        } else {
            for (GList *g = l; g != groupEnd; g = g->next) result = g_list_prepend(result, g->data);
        }
        l = groupEnd;
    }
    if (replaced) {
        // Tuplets may hold the replaced rests; the layout builds the groups anew.
        deleteGroups();
        for (GList *g = replaced; g; g = g->next) delete elementOf(g);
        g_list_free(replaced);
    }
    // Frees the old nodes only. The elements are either in the new list or were deleted above.
    g_list_free(m_chord_or_rests);
    m_chord_or_rests = g_list_reverse(result);
    // These pointers may refer to rests that were just deleted, so they are cleared.
    m_first_imported = nullptr;
    m_last_appended = nullptr;
    assignMidiTimes();
}

// Completes the voice behind its last element: first the remainder of that element's measure, then
// a whole-measure rest for each later measure. Gaps further forward are not looked for. Nothing
// happens when the voice is empty or its last element lies outside the timed measures.
void KivVoice::testAllMeasuresForFillup(KivCommandList *commandList)
{
    KivSystem *system = getSystem();
    if (!m_chord_or_rests || !system) return;
    assignMidiTimes();
    GList *lastNode = g_list_last(m_chord_or_rests);
    KivChordOrRest *last = elementOf(lastNode);
    KivMeasure *measure = system->getMeasure(last->m_midi_time);
    if (!measure) return;
    int position = g_list_position(m_chord_or_rests, lastNode) + 1;
    unsigned long long end = last->m_midi_time + last->getDuration(-1);
    if (end < measure->m_midi_end) {
        position = getPosition(last);
        if (position < 0) KivResource::Abort("KivVoice::testAllMeasuresForFillup");
        position++;
        fillWithRests(commandList, &position, (unsigned int)(measure->m_midi_end - end), nullptr, 0, false, true);
    }
    // With 8 measures and the last element in index 4, 8 - 1 - 4 = 3 measures are missing. Their
    // rests go in at the position that the fill above has moved on.
    int missing = system->getMeasureCount() - 1 - measureIndexOf(system, measure);
    if (missing <= 0) return;
    GList *rests = nullptr;
    for (int i = 0; i < missing; i++) rests = g_list_prepend(rests, makeWholeRest(this, m_voice_nr != 0));
    record(commandList, new KivInsertChordOrRestGroupCommand(this, rests, position), true);
    assignMidiTimes();
}

// Takes elements from the front until they cover the duration. If the voice ends or a tuplet comes
// first, the answer is false and nothing has been changed or recorded.
bool KivVoice::removeUpbeatStart(KivCommandList *commandList, unsigned long long duration)
{
    GList *collected = nullptr;
    unsigned long long sum = 0;
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (!e->isChord() && !e->isRest()) continue;
        if (e->getTupletValue() != 0) break;
        collected = g_list_append(collected, e);
        sum += e->getDuration(-1);
        // Durations above 32 bits are never reached, so they end in false; the fill below takes a
        // 32-bit length.
        if (duration > 0xffffffffull || sum < duration) continue;
        // The last element taken may be tied to a note that stays, so its forward ties go before
        // it is removed.
        for (GList *n = e->m_notes; n; n = n->next) ((KivNote *)n->data)->removeTies(commandList, TIE_FORWARD, false);
        record(commandList, new KivDeleteChordOrRestGroupCommand(this, collected), false);
        // A cut through an element leaves its tail: to remove 3 units from elements of 2 and 2,
        // both go and a copy of the second with length 1 is put in front. The removed element is
        // still used as the template here.
        if (sum > duration) {
            int position = 0;
            fillWithRests(commandList, &position, (unsigned int)(sum - duration), e, 0, false, false);
        }
        return true;
    }
    g_list_free(collected);
    return false;
}

// Works in three passes: tuplets across bar lines are dissolved, then single elements are cut,
// then the end is filled with rests. Bar positions come from the midi times, so these are
// reassigned after each change.
void KivVoice::checkForElementsToSplit(KivCommandList *commandList)
{
    KivSystem *system = getSystem();
    if (!system) return;
    assignMidiTimes();

    // Tuplets that now cross a bar line become rests of their duration.
    for (bool again = true; again;) {
        // Removing a tuplet changes the list and the groups, so the search starts again from the
        // front with newly computed tuplets.
        again = false;
        double top = 0.0, bottom = 0.0;
        computeTuplets(&top, &bottom);
        for (GList *l = m_chord_or_rests; l; l = l->next) {
            KivChordOrRest *e = elementOf(l);
            if (!e->getTupletValue() || !e->m_tuplet) continue;
            KivMeasure *measure = system->getMeasure(e->m_midi_time);
            // Music beyond the measures the system could time stays for the layout's push.
            if (!measure) break;
            unsigned long long start = e->m_tuplet->getMidiStartTime();
            unsigned long long end = e->m_tuplet->getEndTime();
            // In a measure from 0 to 16, a tuplet from 14 to 18 crosses the end; one from 14 to 16
            // only touches it and stays.
            bool crossesStart = start < measure->m_midi_start && end > measure->m_midi_start;
            bool crossesEnd = start < measure->m_midi_end && end > measure->m_midi_end;
            if (!crossesStart && !crossesEnd) continue;
            removeTuplet(e, commandList);
            assignMidiTimes();
            again = true;
            break;
        }
    }

    // Elements crossing a bar line are cut there; the part beyond is carried into the next
    // measures as tied copies. Nothing is deleted: elements past the timed measures stay.
    unsigned long long carry = 0;
    KivChordOrRest *tieFrom = nullptr;
    GList *l = m_chord_or_rests;
    while (l) {
        KivChordOrRest *e = elementOf(l);
        if (!e->isChord() && !e->isRest()) {
            l = l->next;
            continue;
        }
        KivMeasure *measure = system->getMeasure(e->m_midi_time);
        if (carry) {
            // A carried rest that meets a whole-measure rest at the start of its measure is
            // dropped, since that measure is silent already. A carried chord is still inserted and
            // pushes the rest on.
            bool restAtStart = measure && isWholeMeasureRest(e) && e->m_midi_time == measure->m_midi_start;
            if (!(restAtStart && tieFrom->isRest()))
                insertTiedPieces(this, commandList, tieFrom, carry, measureIndexOf(system, measure));
            carry = 0;
            tieFrom = nullptr;
            assignMidiTimes();
            continue;  // e again, at its new time
        }
        if (!measure) break;
        unsigned long long time = e->m_midi_time;
        if (isWholeMeasureRest(e)) {
            // A whole-measure rest must begin at a bar line. Rests for the remaining time go in
            // before it and push it there.
            if (time != measure->m_midi_start) {
                int position = getPosition(e);
                if (position < 0) KivResource::Abort("checkForElementsToSplit(5)");
                fillWithRests(commandList, &position, (unsigned int)(measure->m_midi_end - time), nullptr, 0, false,
                              true);
                // If the fill did not move the rest, the walk goes on to the next element instead
                // of trying the same one forever.
                if (e->m_midi_time != time) continue;  // e again, now at the next bar line
            }
            l = l->next;
            continue;
        }
        unsigned long long duration = e->getDuration(-1);
        if (time + duration <= measure->m_midi_end) {
            l = l->next;
            continue;
        }
        std::vector<NoteValue> values = splitUnaligned(measure->m_midi_end - time);
        if (values.empty()) {
            l = l->next;
            continue;
        }
        // Counted from the values really used, not from the room, so the total duration is kept.
        // With a bar line at 16, an element at 12 lasting 10 keeps 4 and carries 6.
        carry = duration - sumOf(values);
        // The element itself takes the first value; further values become copies tied one after
        // another.
        record(commandList, new KivChangeChordOrRestLengthCommand(e, values[0].length, values[0].dots), true);
        KivChordOrRest *piece = e;
        for (size_t i = 1; i < values.size(); i++) {
            KivInsertTiedElementCommand *command =
                new KivInsertTiedElementCommand(this, piece, values[i].length, values[i].dots);
            piece = command->getCopy();
            record(commandList, command, true);
        }
        tieFrom = piece;
        assignMidiTimes();
        // The insertions have changed the list, so the walk resumes behind the last piece, found
        // by searching for it.
        GList *node = g_list_find(m_chord_or_rests, piece);
        if (!node) KivResource::Abort("checkForElementsToSplit(4)");
        l = node->next;
    }
    // The carried time is normally placed when the next chord or rest is met; after the last
    // element there is none, so it is placed here.
    if (carry && tieFrom) {
        KivMeasure *measure = system->getMeasure(tieFrom->m_midi_time + tieFrom->getDuration(-1));
        insertTiedPieces(this, commandList, tieFrom, carry, measureIndexOf(system, measure));
        assignMidiTimes();
    }
    testAllMeasuresForFillup(commandList);
}
