// The groups a voice derives from its elements: tuplets from the elements' tuplet words and
// beams from lengths, beats and status bits (in 4/4 sixteenths are beamed by the quarter,
// eighths by the half measure); and the operations that make and unmake tuplets and set the
// beam bits.

#include "commands/KivChangeChordOrRestStatusCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteChordOrRestGroupCommand.h"
#include "commands/KivInsertChordOrRestCommand.h"
#include "commands/KivSetToTupletCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"
#include "score/KivVoice.h"

#include <algorithm>
#include <vector>

namespace {

// GList carries untyped pointers, so this cast holds only for nodes of lists that store
// KivChordOrRest, such as m_chord_or_rests, a beam's m_chords or a tuplet's m_elements.
inline KivChordOrRest *elementOf(GList *node)
{
    return (KivChordOrRest *)node->data;
}

// Masking with both bits lets one comparison ask for exactly one state: (status & BEAM_FIELD) !=
// STAT_FORCE_BEAM also holds when both bits are set.
constexpr uint32_t BEAM_FIELD = STAT_BREAK_BEAM | STAT_FORCE_BEAM;

// Grouping lengths of a time signature: a default (0 for none) and lengths keyed by the
// shortest duration in the group, keys ascending.
struct GroupingKey {
    unsigned int shortest;
    unsigned int length;
};

// One row per time signature. Signatures are matched as written, not reduced, which is why 2/4 and
// 4/8 each have their own row.
struct BeamGrouping {
    int numerator;
    int denominator;
    // Used when no key equals the group's shortest duration; with 0 the next larger key decides
    // instead.
    unsigned int defaultLength;
    // endsGroupAt takes the first key that is not below the shortest duration, so the keys must
    // stay in ascending order, and keyCount must match the entries filled in.
    GroupingKey keys[3];
    int keyCount;
};

const BeamGrouping BEAM_GROUPINGS[] = {
    {3, 2, 46126080u, {{1441440u, 5765760u}, {2882880u, 11531520u}}, 2},
    {3, 4, 34594560u, {{1441440u, 5765760u}, {2882880u, 11531520u}}, 2},
    {3, 8, 17297280u, {}, 0},
    {4, 4, 23063040u, {{1441440u, 5765760u}, {2882880u, 11531520u}, {3843840u, 11531520u}}, 3},
    {2, 2, 0u, {{1441440u, 11531520u}, {2882880u, 11531520u}, {5765760u, 11531520u}}, 3},
    {2, 4, 11531520u, {{1441440u, 5765760u}}, 1},
    {4, 8, 11531520u, {{1441440u, 5765760u}}, 1},
    {4, 16, 5765760u, {}, 0},
    {6, 8, 17297280u, {{1441440u, 5765760u}}, 1},
    {9, 8, 34594560u, {{1441440u, 5765760u}}, 1},
    {12, 8, 92252160u, {{1441440u, 5765760u}}, 1},
};

const BeamGrouping *findGrouping(int numerator, int denominator)
{
    for (const BeamGrouping &g : BEAM_GROUPINGS)
        if (g.numerator == numerator && g.denominator == denominator) return &g;
    // A signature without a row gives no metrical breaks; measures, tuplets, rests and status bits
    // still end groups.
    return nullptr;
}

void addStatusCommand(KivCommandList *commandList, KivChordOrRest *element, uint32_t set, uint32_t clear)
{
    // The clear mask is applied last, so a bit passed in both masks ends up cleared.
    KivChangeChordOrRestStatusCommand *command =
        new KivChangeChordOrRestStatusCommand(element, (element->m_status | set) & ~clear);
    // The command runs here and not with the list, so a list receives it already executed. Without
    // a list it is deleted after running and nothing records the change.
    command->execute(false);
    if (commandList) commandList->addCommand(command);
    else delete command;
}

// Passes the request to each note of the element; an element with an empty note list adds nothing.
void untie(KivCommandList *commandList, KivChordOrRest *element, int which, bool executeNow)
{
    for (GList *n = element->m_notes; n; n = n->next) ((KivNote *)n->data)->removeTies(commandList, which, executeNow);
}

void addCommand(KivCommandList *commandList, KivCommand *command, bool executeNow)
{
    // With executeNow the command takes effect before the next one is built; otherwise it only
    // waits in the list until the list is run.
    if (executeNow) command->execute(false);
    commandList->addCommand(command);
}

}  // namespace

// ---- Tuplets ----

void KivVoice::computeTuplets(double *top, double *bottom)
{
    // The tuplets are rebuilt from nothing, so any KivTuplet pointer taken before this call is
    // dead after it.
    for (GList *l = m_tuplet_list; l; l = l->next) delete (KivTuplet *)l->data;
    g_list_free(m_tuplet_list);
    m_tuplet_list = nullptr;

    GList *run = nullptr;
    int runValue = 0;
    // Elements are prepended to the run and reversed here, which avoids walking the list for each
    // one. The run is handed to the KivTuplet, so it is reset and the g_list_free at the end
    // cannot free it. With no open run this changes nothing.
    auto close = [&]() {
        if (run) m_tuplet_list = g_list_append(m_tuplet_list, new KivTuplet(runValue, g_list_reverse(run), top, bottom));
        run = nullptr;
        runValue = 0;
    };
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        int value = e->getTupletValue();
        // A plain element ends the run even if no member carried the last flag: the values 3, 3, 0
        // give a tuplet of two.
        if (value == 0) {
            close();
        } else if (!run) {
            run = g_list_prepend(nullptr, e);
            runValue = value;
        } else if (value == runValue) {
            run = g_list_prepend(run, e);
            // The last flag keeps neighbouring tuplets of equal value apart: six elements of value
            // 3 with the flag on the third and sixth give two tuplets of three.
            if (e->isLastInTuplet()) close();
        } else {
            // A run broken by another value ends here; this element belongs to no tuplet.
            close();
        }
    }
    // A run still open at the end makes no tuplet.
    g_list_free(run);
}

// Replaces the element's whole tuplet with rests of the same total duration. With a list from the
// caller each command runs as it is added and the list stays with the caller; without one the
// commands are collected in a new list and run together by runStep. An element without a tuplet
// aborts.
void KivVoice::removeTuplet(KivChordOrRest *element, KivCommandList *commandList)
{
    KivTuplet *tuplet = element->m_tuplet;
    if (!tuplet) KivResource::Abort("KivVoice::removeTuplet(1)");
    KivChordOrRest *first = tuplet->getFirstElement();
    // Position and duration are read before the delete command is made, since with a given list
    // that command runs at once and the first element can then no longer be looked up.
    int position = getPosition(first);
    if (position < 0) KivResource::Abort("KivVoice::removeTuplet(2)");
    assignMidiTimes();
    unsigned int duration = tuplet->getDuration();
    bool given = commandList != nullptr;
    KivCommandList *list = given ? commandList : new KivCommandList(getMainWindow(), getSystem());
    untie(list, first, 2, given);
    untie(list, tuplet->getLastElement(), 1, given);
    // The command gets a copy of the links, so the tuplet's own m_elements list is not shared with
    // it.
    addCommand(list, new KivDeleteChordOrRestGroupCommand(this, g_list_copy(tuplet->m_elements)), given);
    // The rests go in where the first element stood and last as long as the tuplet did, so what
    // follows keeps its time.
    if (duration != 0) fillWithRests(list, &position, duration, nullptr, 0, false, given);
    if (!given) runStep(list);
    KivSystem *system = getSystem();
    if (system) system->m_is_positioned = false;
}

// Replaces tuplets that have the given time strictly inside them and returns whether there were
// any. A tuplet from 100 to 400 is replaced for time 250 but left alone for 100 or 400, because a
// cut at its edge does not split it.
bool KivVoice::searchForBreakableTuplet(KivCommandList *commandList, unsigned long long time)
{
    bool replaced = false;
    for (;;) {
        // Each round changes the element list, so the times are assigned anew before the next scan
        // compares them.
        assignMidiTimes();
        KivTuplet *found = nullptr;
        for (GList *l = m_chord_or_rests; l && !found; l = l->next) {
            KivChordOrRest *e = elementOf(l);
            if (!e->getTupletValue() || !e->m_tuplet) continue;
            if (e->m_tuplet->getMidiStartTime() < time && e->m_tuplet->getEndTime() > time) found = e->m_tuplet;
        }
        if (!found) return replaced;
        int position = getPosition(found->getFirstElement());
        if (position < 0) KivResource::Abort("KivVoice::searchForBreakableTuplet(2)");
        unsigned int duration = found->getDuration();
        // This copy goes to the delete command and is walked again after the commands have run, so
        // the command has to keep it alive. The found tuplet itself is not used after the run.
        GList *elements = g_list_copy(found->m_elements);
        commandList->addCommand(new KivDeleteChordOrRestGroupCommand(this, elements));
        if (duration != 0) fillWithRests(commandList, &position, duration, nullptr, 0, false, false);
        commandList->executeAfterBreakAndSetBreak();
        // The replaced elements leave their tuplet, so the search cannot find it again.
        for (GList *l = elements; l; l = l->next) elementOf(l)->m_tuplet = nullptr;
        replaced = true;
    }
}

// Gives the end of a span and pulls it back to the start of a tuplet it would cut. With start 0,
// duration 300 and a tuplet from 200 to 500 the end becomes 200; a tuplet ending exactly at 300
// leaves it at 300. Element times and tuplets must be up to date, as nothing here refreshes them.
void KivVoice::testForTupletEnd(unsigned long long start, unsigned int duration, unsigned long long *end)
{
    *end = start + duration;
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        // Elements that are over by the start cannot be cut by the end. The break on the next line
        // relies on the elements being in time order.
        if (e->m_midi_time + e->getDuration(-1) <= start) continue;
        if (e->m_midi_time >= *end) break;
        if (!e->getTupletValue()) continue;
        if (!e->m_tuplet) KivResource::Abort("KivVoice::testForTupletEnd");
        if (e->m_tuplet->getMidiStartTime() < *end && e->m_tuplet->getEndTime() > *end) {
            *end = e->m_tuplet->getMidiStartTime();
            break;
        }
    }
}

// Turns the element into the first member of a tuplet and fills the other places with rests.
// Without method2 the element counts as one unit, with method2 as two. If the numerator for value
// 3 is 2 and the element lasts 100, the first way gives the element and two rests of 100 in a span
// of 200; the second gives the element and one rest of 50 in a span of 100. Returns false before
// any command is made if the conversion is refused.
bool KivVoice::tryConvertToTuplet(bool method2, int tupletValue, KivChordOrRest *element)
{
    if (!element || element->getTupletValue() != 0 || element->m_length < NOTE_32) return false;
    // A whole-measure rest lasts its measure whatever its tuplet; it cannot carry one.
    if (element->isRest() && element->m_length == WHOLE_NOTE) return false;
    unsigned long long duration = element->getDuration(-1);
    // method2 halves the duration, and an odd one has no exact half.
    if (method2 && (duration & 1)) return false;
    // These minimums leave at least one rest to insert, and that rest is needed to carry the last
    // flag.
    if (tupletValue < 2 || (method2 && tupletValue < 3)) return false;
    unsigned int numerator = KivChordOrRest::tupletNumerator(tupletValue);
    if (numerator == 0) return false;
    unsigned long long unit = method2 ? duration / 2 : duration;
    GList *node = g_list_find(m_chord_or_rests, element);
    if (!node) KivResource::Abort("KivVoice::tryConvertToTuplet(2)");
    if (element->getTupletValue() != 0) return false;

    KivSystem *system = getSystem();
    // A refusal below leaves the score as it was, rest heights too.
    assignMidiTimesKeepingRests();
    KivMeasure *measure = system ? system->getMeasure(element->m_midi_time) : nullptr;
    // Computed in 64 bits so that the test below can catch an end that does not fit into 32 bits.
    unsigned long long end = element->m_midi_time + unit * numerator;
    // The tuplet must lie within one measure; ending exactly at m_midi_end is allowed.
    if (!measure || end > 0xffffffffull || end > measure->m_midi_end) return false;
    // A tuplet cannot take part of another tuplet.
    for (GList *l = node->next; l && elementOf(l)->m_midi_time < end; l = l->next)
        if (elementOf(l)->getTupletValue() != 0) return false;

    KivCommandList *list = new KivCommandList(getMainWindow(), system);
    GList *collected = nullptr;
    unsigned long long sum = 0;
    // Every following element that starts before the tuplet's end is to be deleted, even if it
    // reaches beyond that end.
    for (GList *l = node->next; l && elementOf(l)->m_midi_time < end; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        untie(list, e, 2, false);
        sum += e->getDuration(-1);
        collected = g_list_append(collected, e);
    }
    // The time the tuplet needs beyond what the element already fills. With unit 100, numerator 2
    // and no method2 this is 100; if the one element taken lasts 150, the remaining 50 are given
    // back as rests behind the tuplet.
    unsigned long long extra = unit * (numerator - (method2 ? 2 : 1));
    unsigned long long surplus = extra <= sum ? sum - extra : sum;
    KivChordOrRest *lastCollected = collected ? elementOf(g_list_last(collected)) : nullptr;

    // Nothing in the list runs before runStep, so the order of adding matters: the deletion first,
    // then the tuplet value, then the rests at positions that count on the deletion having been
    // done.
    if (collected) list->addCommand(new KivDeleteChordOrRestGroupCommand(this, collected));
    list->addCommand(new KivSetToTupletCommand(element, (uint32_t)tupletValue));
    uint32_t restLength;
    int restDots;
    KivChordOrRest::computeLengthAndDots(unit, &restLength, &restDots);
    // Only elements behind this one are deleted, so the place right after it stays valid when the
    // inserts run.
    int position = g_list_position(m_chord_or_rests, node) + 1;
    int restCount = tupletValue - (method2 ? 2 : 1);
    for (int i = 0; i < restCount; i++) {
        KivChordOrRest *rest = new KivChordOrRest(this, TYPE_REST, false, 3, restDots, restLength, NORMAL_NOTE, 0, 0);
        // The flag on the last rest makes computeTuplets close the run there, so a following
        // tuplet of the same value is not merged into this one.
        rest->m_tuplet_val = (uint32_t)tupletValue | (i == restCount - 1 ? LAST_TUPLET_FLAG : 0u);
        list->addCommand(new KivInsertChordOrRestCommand(this, position++, rest));
    }
    if (surplus != 0) fillWithRests(list, &position, (unsigned int)surplus, lastCollected, 0, false, false);
    runStep(list);
    if (system) system->m_is_positioned = false;
    return true;
}

// ---- Beams ----

namespace {

// The time signature's grouping for a measure (none without a window).
const BeamGrouping *groupingOf(KivMainWindow *window, KivMeasure *measure)
{
    if (!window) return nullptr;
    // Without a measure the window's own numerator and denominator are used.
    int numerator = measure ? window->getNumeratorAt(measure->m_measure_number) : window->m_numerator;
    int denominator = measure ? window->getDenominatorAt(measure->m_measure_number) : window->m_denominator;
    return findGrouping(numerator, denominator);
}

// Whether a group whose shortest duration is given ends at this offset into its measure.
bool endsGroupAt(const BeamGrouping *grouping, unsigned long long shortest, unsigned int offset)
{
    if (!grouping) return false;
    const GroupingKey *specific = nullptr;
    // Finds the first key at or above the shortest duration; whether it matches exactly is decided
    // below.
    for (int i = 0; i < grouping->keyCount && !specific; i++)
        if (grouping->keys[i].shortest >= shortest) specific = &grouping->keys[i];
    unsigned int length;
    // An exact key wins, then the default, then the next larger key. In 4/4 a shortest duration of
    // 960960 equals no key and takes the default 23063040; in 2/2, whose default is 0, it takes
    // 11531520 from the key 1441440.
    if (specific && specific->shortest == shortest) length = specific->length;
    else if (grouping->defaultLength) length = grouping->defaultLength;
    else if (specific) length = specific->length;
    else return false;
    // In 4/4, offset 5765760 ends a group whose shortest duration is 1441440, but not one with
    // 2882880, whose length is 11531520. Offset 0 is a multiple of every length.
    return offset % length == 0;
}

} // namespace

bool KivVoice::isBeamGroupBoundary(GList *group, unsigned int offset, KivMeasure *measure)
{
    // The search starts at WHOLE_NOTE, which is therefore also the result for an empty group or
    // one of longer elements.
    unsigned long long shortest = WHOLE_NOTE;
    for (GList *l = group; l; l = l->next) {
        unsigned long long d = elementOf(l)->getDuration(-1);
        if (d < shortest) shortest = d;
    }
    return endsGroupAt(groupingOf(getMainWindow(), measure), shortest, offset);
}

void KivVoice::searchForBeamGroups(unsigned int, int)
{
    // The full range makes the search regroup the whole voice; both parameters are ignored.
    searchForBeamGroupsIn(0, ~0ULL);
}

// Brings the beam list in line after elements went to another voice, without a new search where
// possible: beams whose chords left are deleted, and the rest are kept with fresh geometry.
void KivVoice::keepBeamGroupsAfterMove()
{
    for (GList *l = m_beam_list; l; l = l->next) {
        KivBeam *beam = (KivBeam *)l->data;
        int moved = 0, stayed = 0;
        for (GList *c = beam->m_chords; c; c = c->next) (elementOf(c)->m_voice == this ? stayed : moved)++;
        // A beam split by the move (none is, as a whole measure goes) calls for the search.
        if (moved && stayed) {
            searchForBeamGroups();
            return;
        }
    }
    GList *l = m_beam_list;
    while (l) {
        // Saved first, because the link may be freed below.
        GList *next = l->next;
        KivBeam *beam = (KivBeam *)l->data;
        KivChordOrRest *first = beam->m_chords ? elementOf(beam->m_chords) : nullptr;
        if (!first || first->m_voice != this) {
            m_beam_list = g_list_delete_link(m_beam_list, l);
            delete beam;
        } else {
            beam->resetGeometry();
            beam->registerChords();
        }
        l = next;
    }
}

// Regroups the elements with start <= time < end. Times and measures must be current, and an
// element other than a key signature without a measure aborts. Beams are sorted into or out of the
// range by their first chord alone, so the range should not cut through a beam.
void KivVoice::searchForBeamGroupsIn(unsigned long long start, unsigned long long end)
{
    // The groups are found first. A beam whose chords stay the same is kept as if made anew;
    // the others go, out of the voice's list already, so that none looks itself up in it.
    GList *oldBeams = m_beam_list;
    m_beam_list = nullptr;
    // Beams of the elements outside the range stay as they are, before and behind the groups
    // found.
    GList *earlier = nullptr, *later = nullptr;
    if (start != 0 || end != ~0ULL) {
        // Links are moved between the lists, not copied. Both side lists are built backwards by
        // prepending and reversed afterwards.
        for (GList *l = oldBeams; l;) {
            GList *next = l->next;
            KivBeam *beam = (KivBeam *)l->data;
            KivChordOrRest *first = beam->m_chords ? elementOf(beam->m_chords) : nullptr;
            if (first && first->m_voice == this && (first->m_midi_time < start || first->m_midi_time >= end)) {
                oldBeams = g_list_remove_link(oldBeams, l);
                if (first->m_midi_time < start) earlier = g_list_concat(l, earlier);
                else later = g_list_concat(l, later);
            }
            l = next;
        }
        earlier = g_list_reverse(earlier);
        later = g_list_reverse(later);
        for (GList *part : {earlier, later})
            for (GList *l = part; l; l = l->next) {
                ((KivBeam *)l->data)->resetGeometry();
                ((KivBeam *)l->data)->registerChords();
            }
    }
    // The chords of all groups one after another; group i runs from starts[i] to the next start.
    static std::vector<KivChordOrRest *> chords;
    static std::vector<size_t> starts;
    // The vectors are static to reuse their storage, so the last call's contents must go first,
    // and the method must not be entered again while it runs.
    chords.clear();
    starts.clear();
    size_t groupStart = 0;
    unsigned long long shortest = WHOLE_NOTE;
    // Closes the open group. A single chord needs no beam, so it is cut off again: with groupStart
    // 4 and five chords stored, the size returns to 4 and no start is recorded.
    auto flush = [&]() {
        if (chords.size() - groupStart >= 2) starts.push_back(groupStart);
        else chords.resize(groupStart);
        groupStart = chords.size();
        shortest = WHOLE_NOTE;
    };
    KivMainWindow *window = getMainWindow();
    KivMeasure *groupingMeasure = nullptr;
    const BeamGrouping *grouping = nullptr;
    KivChordOrRest *previous = nullptr;
    KivMeasure *previousMeasure = nullptr;
    bool grace = false;
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (e->m_midi_time >= end) break;
        if (e->m_midi_time < start) continue;
        // A key signature flushes nothing and is exempt from the measure check, but it becomes the
        // previous element for the tuplet test.
        if (e->m_type == TYPE_KEYSIG) {
            previous = e;
            continue;
        }
        if (!e->m_measure) KivResource::Abort("KivVoice::searchForBeamGroups");
        // A new measure or a staff element at this time breaks the group even if STAT_FORCE_BEAM
        // is set; that bit only skips the metrical test below.
        bool breakDue = e->m_measure != previousMeasure || (m_staff && m_staff->hasStaffElementAt(e->m_midi_time));
        if (!breakDue && !(e->m_status & STAT_FORCE_BEAM)) {
            // The signature is looked up once per measure and not again for each element.
            if (e->m_measure != groupingMeasure) {
                groupingMeasure = e->m_measure;
                grouping = groupingOf(window, groupingMeasure);
            }
            // The shortest duration covers the group so far, without this element. In 4/4 an
            // element at offset 5765760 therefore still joins a group of 2882880s but starts a new
            // group after 1441440s.
            breakDue = endsGroupAt(grouping, shortest, (unsigned int)(e->m_midi_time - e->m_measure->m_midi_start));
        }
        // A beam does not run across the edge of a tuplet, nor from one tuplet into the next of
        // equal value.
        if (!breakDue && previous) breakDue = previous->getTupletValue() != e->getTupletValue() || previous->isLastInTuplet();
        bool joinTest = false;
        // Grace notes are grouped apart from normal chords: entering and leaving a grace run both
        // flush. Within the run breakDue is not consulted, only the join test.
        if (e->isGrace()) {
            if (!grace) {
                grace = true;
                flush();
            } else {
                joinTest = true;
            }
        } else if (grace) {
            grace = false;
            flush();
        } else if (breakDue) {
            flush();
        } else {
            joinTest = true;
        }
        // Reached only when the element would extend the open group. STAT_BREAK_BEAM closes that
        // group before this element, which can still open the next one below; a rest or a long
        // chord closes it and is not stored.
        if (joinTest) {
            KivNote *first = e->getFirstNote();
            if ((e->m_status & STAT_BREAK_BEAM) || e->isRest() || e->m_length >= NOTE_4 ||
                (first && first->m_note_head == GUITAR_NOTE_NO_STEM))
                flush();
        }
        if ((e->isChord() || e->isGrace()) && e->m_length != STROKEN_GRACE && e->m_length < NOTE_4) {
            chords.push_back(e);
            unsigned long long d = e->getDuration(-1);
            if (d < shortest) shortest = d;
        }
        previousMeasure = e->m_measure;
        previous = e;
    }
    // The last group has no following element to close it.
    flush();

    // Old beams found again, group by group.
    const size_t count = starts.size();
    static std::vector<KivBeam *> kept;
    kept.assign(count, nullptr);
    for (size_t g = 0; g < count; g++) {
        size_t begin = starts[g], end = g + 1 < count ? starts[g + 1] : chords.size();
        // The first chord's present beam is the only candidate. It is kept if its chords are the
        // same, in the same order and number: an old beam of A, B, C does not serve a new group of
        // A, B, since C is left over.
        KivBeam *beam = chords[begin]->m_beam;
        if (!beam || beam->m_voice != this) continue;
        GList *b = beam->m_chords;
        size_t i = begin;
        while (i < end && b && b->data == chords[i]) {
            b = b->next;
            i++;
        }
        if (i == end && !b) kept[g] = beam;
    }
    // Deletion comes before kept beams register their chords and new ones are made, so nothing a
    // destructor does to its chords can override that registration.
    for (GList *l = oldBeams; l; l = l->next)
        if (std::find(kept.begin(), kept.end(), (KivBeam *)l->data) == kept.end()) delete (KivBeam *)l->data;
    // The old list's links are used again. The latest group first, so that the list comes out
    // in time order.
    GList *spare = oldBeams;
    m_beam_list = later;
    // The unsigned counter is tested before it is lowered, so the body sees count - 1 down to 0
    // and a count of 0 skips the loop.
    for (size_t g = count; g-- > 0;) {
        KivBeam *beam = kept[g];
        if (beam) {
            beam->resetGeometry();
            beam->registerChords();
        } else {
            size_t begin = starts[g], end = g + 1 < count ? starts[g + 1] : chords.size();
            GList *list = nullptr;
            for (size_t i = end; i-- > begin;) list = g_list_prepend(list, chords[i]);
            beam = new KivBeam(list);
        }
        // A reused link still holds its old data and neighbours, so all three fields are set. With
        // three old beams and two groups one link remains and is freed after the loop; with more
        // groups than links new ones are allocated.
        GList *node = spare ? spare : g_list_alloc();
        if (spare) spare = spare->next;
        node->data = beam;
        node->prev = nullptr;
        node->next = m_beam_list;
        if (m_beam_list) m_beam_list->prev = node;
        m_beam_list = node;
    }
    g_list_free(spare);
    m_beam_list = g_list_concat(earlier, m_beam_list);
}

// Cuts the element out of its beam by putting a break before it and before its follower. For a
// beam A, B, C, D, isolating B leads to A, B and C D at the next search for beam groups; the beams
// themselves are not changed here.
void KivVoice::isolate(KivCommandList *commandList, KivChordOrRest *element)
{
    if (!element || !element->m_beam) return;
    GList *node = g_list_find(m_chord_or_rests, element);
    if (!node) KivResource::Abort("KivVoice::isolate");
    if (!node->next || elementOf(node->next)->m_beam != element->m_beam) return;
    addStatusCommand(commandList, elementOf(node->next), STAT_BREAK_BEAM, STAT_FORCE_BEAM);
    addStatusCommand(commandList, element, STAT_BREAK_BEAM, STAT_FORCE_BEAM);
}

// Sets the bits so that the next search beams the selected chords together. With eighths A, B, C,
// D in one measure and B, C selected, B gets a break, C a force and D a break, which separates A
// and D from the pair.
void KivVoice::setBeamFlagsOf(KivCommandList *commandList, GList *selected, KivChordOrRest *first)
{
    if (!first) return;
    KivMeasure *measure = first->m_measure;
    KivChordOrRest *last = nullptr;
    for (GList *l = selected; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (e->m_voice != this || !e->isChord() || e->m_length >= NOTE_4) continue;
        if (!g_list_find(m_chord_or_rests, e)) continue;
        // Groups end at the measure anyway, so chords of another measure are left alone. Stopping
        // here expects the selection in time order.
        if (e->m_measure != measure) break;
        // Chords already in the wanted state get no command.
        if ((e->m_status & BEAM_FIELD) != STAT_FORCE_BEAM) addStatusCommand(commandList, e, STAT_FORCE_BEAM, STAT_BREAK_BEAM);
        last = e;
    }
    // Must follow the loop, which may have just given this chord STAT_FORCE_BEAM; the break
    // replaces it so that the group starts here.
    if ((first->m_status & BEAM_FIELD) != STAT_BREAK_BEAM)
        addStatusCommand(commandList, first, STAT_BREAK_BEAM, STAT_FORCE_BEAM);
    // No selected chord could be beamed, so there is no group end to mark.
    if (!last) return;
    GList *node = g_list_find(m_chord_or_rests, last);
    if (!node) KivResource::Abort("KivVoice::setBeamFlagsOf");
    if (!node->next) return;
    KivChordOrRest *next = elementOf(node->next);
    // Other followers end the group without a bit: a rest, a chord of NOTE_4 or longer, or a new
    // measure.
    if (next->isChord() && next->m_length < NOTE_4 && next->m_measure == measure &&
        (next->m_status & BEAM_FIELD) != STAT_BREAK_BEAM)
        addStatusCommand(commandList, next, STAT_BREAK_BEAM, STAT_FORCE_BEAM);
}
