// Horizontal layout of a system: how many measures it holds, the moves of measures to and
// from the next system, and the placing of the measures' columns.

#include "score/KivSystem.h"

#include "commands/KivClipBoard.h"
#include "commands/KivClipBoardElement.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteSystemCommand.h"
#include "commands/KivRemovePageCommand.h"
#include "commands/KivMoveChordsAndRestsCommand.h"
#include "commands/KivMoveChordsAndRestsReverseCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivBeam.h"
#include "score/KivPage.h"
#include "score/KivChordOrRest.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"
#include "score/KivPositionArrayColumn.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const double PUSH_LIMIT = 0.44;          // less room than this: the last measure goes on
const double PULL_LIMIT = 2.2;           // more room than this: the next system's first comes up
// Last bar line to the system's right end: 0.174 of the 0.22 between two staff lines (the
// product, 0.038279999999999995, not the rounded 0.03828).
const double END_DISTANCE = 0.174 * 0.22;
const double COURTESY_ROOM = 0.2;
const double TIMESIG_ONLY_EXTRA_X = 0.1914;

bool closesWithWideBar(const KivMeasure &measure)
{
    int kind = measure.getSpecType() & SPEC_MEASURE_BAR_MASK;
    return kind == REPEAT_CLOSE || kind == REPEAT_OPEN_CLOSE || kind == END_BAR;
}

bool hasAlternativeMark(const KivMeasure &measure)
{
    return (measure.getSpecType() & (SPEC_MEASURE_START_MASK | SPEC_MEASURE_END_MASK)) != 0;
}

} // namespace

// ---- Measuring and placing ----

// The room the last measuring pass leaves with the first kept measures in use.
static double extraSpaceKeeping(KivSystem *system, int kept)
{
    KivMeasure *measures = system->m_measures;
    double closing = closesWithWideBar(measures[kept]) ? measures[kept].getSpaceBefore() : 0.0;
    return system->m_system_width - measures[kept - 1].m_after_x - measures[kept - 1].m_after_overflow -
           measures[kept + 1].getSpaceBefore() - END_DISTANCE - closing;
}

// The end of a measuring that keeps earlier results: the hidden-following mark, the last
// measure's end, the column count and the room left with n measures.
static int finishKeptMeasuring(KivSystem *system, int n, int *columnCounter)
{
    KivMeasure *measures = system->m_measures;
    system->m_flagged_measure = nullptr;
    for (int i = 1; i < n; i++)
        if (measures[i].getHideFollowing()) system->m_flagged_measure = &measures[i];
    measures[n < 2 ? 0 : n - 1].m_end_x = system->m_system_width - END_DISTANCE;
    *columnCounter = measures[n - 1].m_after_columns + n;
    system->m_extra_space = extraSpaceKeeping(system, n);
    return n;
}

// Empties the records from n on that the last measuring may have filled.
static void emptyRecordsFrom(KivSystem *system, int n)
{
    for (int i = n; i < system->m_filled_records; i++) {
        system->m_measures[i].m_position_array.empty();
        system->m_measures[i].m_keysig_room = 0.0;
    }
    if (n < system->m_filled_records) system->m_filled_records = n;
}

// After a push of the last measure, or a pull whose measuring is still current: the measures
// kept keep their placing from the measuring pass; only the counts, the closing record and the
// room left are new.
static int remeasureAfterPush(KivSystem *system, int *columnCounter)
{
    int n = system->m_reusable_measures;
    system->m_reusable_measures = 0;
    system->setMeasureCount(n);
    emptyRecordsFrom(system, n);
    // The groups of the measures kept are those of the measuring.
    for (GList *l = system->m_staffs; l; l = l->next)
        for (KivVoice *voice : ((KivStaff *)l->data)->m_voices)
            if (voice) voice->keepBeamGroupsAfterMove();
    return finishKeptMeasuring(system, n, columnCounter);
}

// The layout data of a measure record that belong to its contents, not to its number.
static void swapPlacing(KivMeasure &a, KivMeasure &b)
{
    a.m_position_array.swapWith(b.m_position_array);
    std::swap(a.m_start_x, b.m_start_x);
    std::swap(a.m_end_x, b.m_end_x);
    std::swap(a.m_after_x, b.m_after_x);
    std::swap(a.m_after_overflow, b.m_after_overflow);
    std::swap(a.m_after_columns, b.m_after_columns);
    std::swap(a.m_no_chord_columns, b.m_no_chord_columns);
    std::swap(a.m_keysig_room, b.m_keysig_room);
}

static unsigned int elementsIn(const KivPositionArray &array)
{
    unsigned int count = 0;
    for (unsigned int i = 0; i < array.getColumnCount(); i++) {
        const KivPositionArrayColumn *column = array.getColumn(i);
        if (!column->m_used || column->m_staff_elements_only) continue;
        for (unsigned int k = 0; k < column->m_elements.getLen(); k++)
            if (column->m_elements.getAt(k)) count++;
    }
    return count;
}

// Whether the elements a system received are exactly those of the pushed placing (a push may
// put new rests in place of the ones it took). Gives the received elements their times.
static bool receivedThePushedElements(KivSystem *system, unsigned long long receivedEnd)
{
    unsigned int count = 0;
    for (GList *s = system->m_staffs; s; s = s->next)
        for (KivVoice *voice : ((KivStaff *)s->data)->m_voices) {
            if (!voice) continue;
            unsigned long long time = 0;
            for (GList *l = voice->m_chord_or_rests; l && time < receivedEnd; l = l->next) {
                KivChordOrRest *e = (KivChordOrRest *)l->data;
                e->m_midi_time = time;
                time += e->getDuration(-1);
                if (e->m_type == TYPE_KEYSIG || !(e->isChord() || e->isRest() || e->isGrace())) continue;
                if (e->m_measure != system->m_pushed_placing.from) return false;
                count++;
            }
        }
    return count == system->m_pushed_placing.count;
}

// After receiving measures in front from the push of the system before: the measures it had
// keep their measuring and move up by as many records, only the received ones are placed.
static int measureAfterReceiving(KivSystem *system, int *columnCounter)
{
    KivMeasure *measures = system->m_measures;
    const int r = system->m_received_measures;
    const int c = system->m_measure_count;
    system->m_received_measures = 0;
    system->m_measured_start = system->m_system_start;
    for (int j = c - 1; j >= 0; j--) swapPlacing(measures[j], measures[j + r]);
    // The pusher's placing of the measure, when it was kept for this system.
    KivPushedPlacing &pushed = system->m_pushed_placing;
    const bool transferred = r == 1 && pushed.from &&
                             pushed.measure.getPositionArrayLen() == measures[0].getPositionArrayLen() &&
                             pushed.number == measures[0].m_measure_number && pushed.spread == measures[0].m_spread &&
                             receivedThePushedElements(system, measures[0].m_midi_end);
    if (transferred) {
        measures[0].m_position_array.empty();
        swapPlacing(measures[0], pushed.measure);
    }
    const double pushedXIn = pushed.xIn, pushedOverflowIn = pushed.overflowIn;
    const int pushedColumnsIn = pushed.columnsIn;
    system->dropPushedPlacing();
    system->m_filled_records =
        std::min(KivSystem::MEASURE_RECORDS, std::max(system->m_filled_records, c + 1) + r);
    KivMeasure *begin = measures, *end = measures + KivSystem::MEASURE_RECORDS;
    unsigned long long receivedEnd = measures[r - 1].m_midi_end;
    for (GList *s = system->m_staffs; s; s = s->next) {
        KivStaff *staff = (KivStaff *)s->data;
        for (GList *l = staff->m_staff_elements; l; l = l->next) {
            KivChordOrRest *e = (KivChordOrRest *)l->data;
            if (e->m_measure >= begin && e->m_measure < end) e->m_measure += r;
        }
        for (int v = 0; v < VOICE_COUNT; v++) {
            KivVoice *voice = staff->m_voices[v];
            if (!voice) continue;
            int index = 0;
            unsigned long long time = 0;
            bool shifting = false;
            unsigned long long shift = 0;
            for (GList *l = voice->m_chord_or_rests; l; l = l->next) {
                KivChordOrRest *e = (KivChordOrRest *)l->data;
                // Times as the voice assigns them. The elements it had all move later by the
                // same time (their measures keep their numbers, so their lengths stay); their
                // boxes and rest heights stay as their placing left them.
                if (shifting) {
                    e->m_midi_time += shift;
                } else if (time < receivedEnd) {
                    // A placing kept from the pusher keeps the boxes and rest heights as well.
                    if (transferred) {
                        e->m_midi_time = time;
                    } else {
                        e->setMidiTimeAndResetRestY(time);
                    }
                    time += e->getDuration(-1);
                } else {
                    shifting = true;
                    shift = time - e->m_midi_time;
                    e->m_midi_time = time;
                }
                if (e->m_type == TYPE_KEYSIG) continue;
                if (e->m_midi_time >= receivedEnd) {
                    if (e->m_measure >= begin && e->m_measure < end) e->m_measure += r;
                    continue;
                }
                while (e->m_midi_time >= measures[index].m_midi_end && index + 1 < r) index++;
                KivMeasure *measure = &measures[index];
                unsigned int slot = (unsigned int)(staff->m_staff_number * VOICE_COUNT + v);
                if (!transferred) measure->m_position_array.insertVoiceElement(e, slot);
                e->m_measure = measure;
            }
        }
    }
    const int n = c + r;
    system->setMeasureCount(n);
    // Only the received measures have groups to find.
    for (GList *l = system->m_staffs; l; l = l->next)
        for (KivVoice *voice : ((KivStaff *)l->data)->m_voices)
            if (voice) voice->searchForBeamGroupsIn(0, receivedEnd);

    // The received measures as a measuring pass places them.
    int kind0 = measures[0].getSpecType() & SPEC_MEASURE_BAR_MASK;
    double x = system->m_system_start - measures[0].getSpaceAfter();
    if (kind0 == REPEAT_OPEN || kind0 == REPEAT_OPEN_CLOSE) x = system->m_system_start;
    *columnCounter = 0;
    double minimumWidth = 0.0;
    if (transferred) {
        KivMeasure &m = measures[0];
        double dx0 = x - pushedXIn;
        m.m_start_x += dx0;
        m.m_end_x += dx0;
        m.m_after_x += dx0;
        m.m_after_overflow -= pushedOverflowIn;
        m.m_after_columns -= pushedColumnsIn;
        m.m_position_array.shiftPlaced(dx0);
        x = m.m_after_x;
        minimumWidth = m.m_after_overflow;
        *columnCounter = m.m_after_columns;
    } else {
        for (int i = 0; i < r; i++) {
            bool noColumn = true;
            x = measures[i].placeElements(x, columnCounter, &minimumWidth, &noColumn);
            measures[i].m_after_x = x;
            measures[i].m_after_overflow = minimumWidth;
            measures[i].m_after_columns = *columnCounter;
            if (i > 0) measures[i - 1].m_end_x = measures[i].m_start_x;
        }
    }
    // The measures it had, from where their first one starts now.
    int oldKind0 = measures[r].getSpecType() & SPEC_MEASURE_BAR_MASK;
    double oldStart = system->m_system_start;
    if (oldKind0 == REPEAT_OPEN || oldKind0 == REPEAT_OPEN_CLOSE) oldStart += measures[r].getSpaceAfter();
    double dx = x + measures[r].getSpaceAfter() - oldStart;
    for (int i = r; i < n; i++) {
        KivMeasure &m = measures[i];
        m.m_after_x += dx;
        m.m_after_overflow += minimumWidth;
        m.m_after_columns += *columnCounter;
        m.m_start_x = measures[i - 1].m_after_x + m.getSpaceAfter();
        m.m_end_x = m.m_after_x;
        measures[i - 1].m_end_x = m.m_start_x;
        m.m_position_array.shiftPlaced(dx);
    }
    return finishKeptMeasuring(system, n, columnCounter);
}

// After the system before pulled the first measure: the measures left keep their measuring
// and move down by one record, shifted to where the first of them starts now.
static int measureAfterGiving(KivSystem *system, int *columnCounter)
{
    KivMeasure *measures = system->m_measures;
    const int c = system->m_measure_count;
    const int n = c - 1;
    system->m_given_measures = 0;
    system->m_measured_start = system->m_system_start;
    const double givenAfterX = measures[0].m_after_x;
    const double givenOverflow = measures[0].m_after_overflow;
    const int givenColumns = measures[0].m_after_columns;
    for (int j = 0; j < n; j++) swapPlacing(measures[j], measures[j + 1]);
    // The given measure's record closes the system now; it holds the elements that went.
    emptyRecordsFrom(system, n);
    KivMeasure *begin = measures + 1, *end = measures + KivSystem::MEASURE_RECORDS;
    for (GList *s = system->m_staffs; s; s = s->next) {
        KivStaff *staff = (KivStaff *)s->data;
        for (GList *l = staff->m_staff_elements; l; l = l->next) {
            KivChordOrRest *e = (KivChordOrRest *)l->data;
            if (e->m_measure >= begin && e->m_measure < end) e->m_measure -= 1;
        }
        for (KivVoice *voice : staff->m_voices) {
            if (!voice) continue;
            unsigned long long shift = 0;
            bool first = true;
            for (GList *l = voice->m_chord_or_rests; l; l = l->next) {
                KivChordOrRest *e = (KivChordOrRest *)l->data;
                // The voice starts at 0 again; every element moves earlier by the same time.
                if (first) shift = e->m_midi_time;
                first = false;
                e->m_midi_time -= shift;
                if (e->m_measure >= begin && e->m_measure < end) e->m_measure -= 1;
            }
            voice->keepBeamGroupsAfterMove();
        }
    }
    system->setMeasureCount(n);

    // The first measure left starts at the system's start now.
    int kind0 = measures[0].getSpecType() & SPEC_MEASURE_BAR_MASK;
    double newStart = system->m_system_start;
    if (kind0 == REPEAT_OPEN || kind0 == REPEAT_OPEN_CLOSE) newStart += measures[0].getSpaceAfter();
    double dx = newStart - (givenAfterX + measures[0].getSpaceAfter());
    for (int i = 0; i < n; i++) {
        KivMeasure &m = measures[i];
        m.m_after_x += dx;
        m.m_after_overflow -= givenOverflow;
        m.m_after_columns -= givenColumns;
        m.m_start_x = i == 0 ? newStart : measures[i - 1].m_after_x + m.getSpaceAfter();
        m.m_end_x = m.m_after_x;
        if (i > 0) measures[i - 1].m_end_x = m.m_start_x;
        m.m_position_array.shiftPlaced(dx);
    }
    return finishKeptMeasuring(system, n, columnCounter);
}

// After pulling the first measure of the next system: the measures it had keep their
// measuring, only the appended one is placed behind them.
static int measureAfterAppending(KivSystem *system, int *columnCounter)
{
    KivMeasure *measures = system->m_measures;
    const int c = system->m_measure_count;
    system->m_appended_measures = 0;
    KivMeasure &added = measures[c];
    added.m_position_array.empty();
    added.m_keysig_room = 0.0;
    system->m_filled_records = std::min(KivSystem::MEASURE_RECORDS, std::max(system->m_filled_records, c + 3));
    const unsigned long long start = added.m_midi_start;
    size_t slotIndex = 0;
    for (GList *s = system->m_staffs; s; s = s->next) {
        KivStaff *staff = (KivStaff *)s->data;
        for (int v = 0; v < VOICE_COUNT; v++) {
            KivVoice *voice = staff->m_voices[v];
            if (!voice) continue;
            GList *end = slotIndex < system->m_ends_before_append.size() ? system->m_ends_before_append[slotIndex] : nullptr;
            slotIndex++;
            // The appended elements follow the last one measured (voices are gap-free).
            GList *l = end ? end->next : voice->m_chord_or_rests;
            unsigned long long time = start;
            unsigned int slot = (unsigned int)(staff->m_staff_number * VOICE_COUNT + v);
            for (; l; l = l->next) {
                KivChordOrRest *e = (KivChordOrRest *)l->data;
                e->setMidiTimeAndResetRestY(time);
                time += e->getDuration(-1);
                if (e->m_type == TYPE_KEYSIG) continue;
                added.m_position_array.insertVoiceElement(e, slot);
                e->m_measure = &added;
            }
            voice->searchForBeamGroupsIn(start, ~0ULL);
        }
    }
    system->m_ends_before_append.clear();
    const int n = c + 1;
    system->setMeasureCount(n);
    double x = measures[c - 1].m_after_x;
    *columnCounter = measures[c - 1].m_after_columns;
    double minimumWidth = measures[c - 1].m_after_overflow;
    bool noColumn = true;
    x = added.placeElements(x, columnCounter, &minimumWidth, &noColumn);
    added.m_after_x = x;
    added.m_after_overflow = minimumWidth;
    added.m_after_columns = *columnCounter;
    measures[c - 1].m_end_x = added.m_start_x;
    return finishKeptMeasuring(system, n, columnCounter);
}

// Whether a system's last measuring can stay when a measure comes or goes at one of its ends:
// no move pending, no courtesy measure, room in the row of records, not the first system (its
// times start at the upbeat), the start it was measured at, no measure with a spread of its
// own.
static bool measuringCanStay(KivSystem *system)
{
    if (system->m_reusable_measures || system->m_received_measures || system->m_given_measures) return false;
    if (system->m_extra_measures != 0 || system->m_measure_count < 1) return false;
    if (system->m_measure_count + 2 >= KivSystem::MAX_MEASURE_COUNT) return false;
    if (system->isFirstSystemOfScore()) return false;
    if (system->m_system_start != system->m_measured_start) return false;
    for (int i = 0; i <= system->m_measure_count + 1; i++)
        if (system->m_measures[i].m_own_spread) return false;
    return true;
}

// A pulling system whose measuring is current can keep it when no clef or key comes with the
// measure.
static bool canAppend(KivSystem *system, const KivClipBoard *clipboard)
{
    if (!measuringCanStay(system)) return false;
    // Each voice that takes elements ends where the appended measure starts.
    const unsigned long long start = system->m_measures[system->m_measure_count].m_midi_start;
    for (GList *l = clipboard->m_elements; l; l = l->next) {
        const KivClipBoardElement *group = (const KivClipBoardElement *)l->data;
        if (!group->elements) continue;
        if (!group->from_voice || !group->to_voice) return false;
        GList *last = g_list_last(group->to_voice->m_chord_or_rests);
        if (!last) return false;
        KivChordOrRest *e = (KivChordOrRest *)last->data;
        if (e->m_midi_time + e->getDuration(-1) != start) return false;
    }
    return true;
}

// A placed system whose first measure the system before pulls can keep the measuring of the
// others when no clef or key stands in that measure or at the start of the next one (they
// would change its start).
static bool canGiveFromFront(KivSystem *system)
{
    if (!(system->m_is_positioned || system->m_placing_due)) return false;
    if (!measuringCanStay(system) || system->m_measure_count < 3) return false;
    unsigned long long opening = system->m_measures[1].m_midi_start;
    for (GList *s = system->m_staffs; s; s = s->next) {
        GList *first = ((KivStaff *)s->data)->m_staff_elements;
        if (first && ((KivChordOrRest *)first->data)->m_midi_time <= opening) return false;
    }
    return true;
}

// Whether the elements before the end of the received measures are all new to the system and
// the others start right there, in every voice: a voice that holds fewer measures than the
// system slides instead, and only a measuring from scratch places that. Gives the elements
// walked their times.
static bool receivedFitTheVoices(KivSystem *system, unsigned long long receivedEnd)
{
    KivMeasure *begin = system->m_measures, *end = begin + KivSystem::MEASURE_RECORDS;
    for (GList *s = system->m_staffs; s; s = s->next)
        for (KivVoice *voice : ((KivStaff *)s->data)->m_voices) {
            if (!voice) continue;
            unsigned long long time = 0;
            GList *l = voice->m_chord_or_rests;
            for (; l && time < receivedEnd; l = l->next) {
                KivChordOrRest *e = (KivChordOrRest *)l->data;
                if (e->m_type != TYPE_KEYSIG && e->m_measure >= begin && e->m_measure < end) return false;
                e->m_midi_time = time;
                time += e->getDuration(-1);
            }
            if (l && time != receivedEnd) return false;
        }
    return true;
}

// Whether every voice of a system that gave its first measure starts with the second one (the
// same sliding as above).
static bool givenFitTheVoices(KivSystem *system)
{
    for (GList *s = system->m_staffs; s; s = s->next)
        for (KivVoice *voice : ((KivStaff *)s->data)->m_voices) {
            if (!voice) continue;
            for (GList *l = voice->m_chord_or_rests; l; l = l->next) {
                KivChordOrRest *e = (KivChordOrRest *)l->data;
                if (e->m_type == TYPE_KEYSIG) continue;
                if (e->m_measure != &system->m_measures[1]) return false;
                break;
            }
        }
    return true;
}

// Whether a system of n measures ends before a change of time signature alone, which a
// courtesy measure announces: a kept measuring never has one.
static bool courtesyAfter(const KivSystem *system, int n)
{
    if (n < 0 || n >= KivSystem::MEASURE_RECORDS) return false;
    return ((unsigned int)system->m_measures[n].getSpecType() >> 24) == 1;
}

// The measuring steps shared by both passes; returns the index N of the closing record.
static int measureSystem(KivSystem *system, bool first, int *columnCounter)
{
    const int c = system->m_measure_count;
    if (system->m_reusable_measures > 0 && system->m_extra_measures == 0 &&
        system->m_system_start == system->m_measured_start &&
        !courtesyAfter(system, system->m_reusable_measures))
        return remeasureAfterPush(system, columnCounter);
    if (system->m_received_measures > 0 && system->m_extra_measures == 0 &&
        system->m_system_start == system->m_measured_start &&
        c + system->m_received_measures < KivSystem::MAX_MEASURE_COUNT &&
        !courtesyAfter(system, c + system->m_received_measures) &&
        receivedFitTheVoices(system, system->m_measures[system->m_received_measures - 1].m_midi_end))
        return measureAfterReceiving(system, columnCounter);
    if (system->m_appended_measures > 0 && system->m_extra_measures == 0 &&
        system->m_system_start == system->m_measured_start &&
        c + 1 < KivSystem::MAX_MEASURE_COUNT && !courtesyAfter(system, c + 1))
        return measureAfterAppending(system, columnCounter);
    if (system->m_given_measures > 0 && system->m_extra_measures == 0 &&
        system->m_system_start == system->m_measured_start && c >= 3 && !courtesyAfter(system, c - 1) &&
        givenFitTheVoices(system))
        return measureAfterGiving(system, columnCounter);
    system->dropPushedPlacing();
    system->m_reusable_measures = 0;
    system->m_received_measures = 0;
    system->m_given_measures = 0;
    system->m_appended_measures = 0;
    system->m_ends_before_append.clear();
    system->m_measured_start = system->m_system_start;
    // A stale courtesy measure of an earlier pass must not count.
    system->m_extra_measures = 0;
    system->assignElementsToMeasures(first);
    // Beamed chords lose their flags: the groups come before the spacing that measures them.
    KivMainWindow *window = system->getMainWindow();
    unsigned int upbeat = (window && system->isFirstSystemOfScore()) ? window->m_upbeat_inverse : 0;
    for (GList *l = system->m_staffs; l; l = l->next) ((KivStaff *)l->data)->searchForBeamGroups(upbeat);
    KivMeasure *measures = system->m_measures;
    int n = system->m_measure_count + system->m_extra_measures;
    n = system->clampMeasureIndex(n);
    if (n + 1 >= KivSystem::MEASURE_RECORDS) n = KivSystem::MEASURE_RECORDS - 2;
    if (system->m_extra_measures > 0) {
        measures[n].m_keysig_room = COURTESY_ROOM;
        measures[n].m_position_array.empty();
    }
    double closing = closesWithWideBar(measures[n]) ? measures[n].getSpaceBefore() : 0.0;

    int kind0 = measures[0].getSpecType() & SPEC_MEASURE_BAR_MASK;
    double x = system->m_system_start - measures[0].getSpaceAfter();
    if (kind0 == REPEAT_OPEN || kind0 == REPEAT_OPEN_CLOSE) x = system->m_system_start;

    *columnCounter = 0;
    double minimumWidth = 0.0;
    bool noColumn = true;
    x = measures[0].placeElements(x, columnCounter, &minimumWidth, &noColumn);
    measures[0].m_after_x = x;
    measures[0].m_after_overflow = minimumWidth;
    measures[0].m_after_columns = *columnCounter;
    system->m_flagged_measure = nullptr;
    for (int i = 1; i < n; i++) {
        noColumn = true;
        x = measures[i].placeElements(x, columnCounter, &minimumWidth, &noColumn);
        measures[i].m_after_x = x;
        measures[i].m_after_overflow = minimumWidth;
        measures[i].m_after_columns = *columnCounter;
        if (measures[i].getHideFollowing()) system->m_flagged_measure = &measures[i];
        measures[i - 1].m_end_x = measures[i].m_start_x;
    }
    double right = system->m_system_width - END_DISTANCE;
    measures[n < 2 ? 0 : n - 1].m_end_x = right;
    *columnCounter += n;
    system->m_extra_space = system->m_system_width - x - minimumWidth - measures[n + 1].getSpaceBefore() -
                            END_DISTANCE - closing;
    return n;
}

bool KivSystem::s_defer_placing = false;
long KivSystem::s_moved_measures = 0;

void KivSystem::computeExtraSpace(bool first)
{
    int columns = 0;
    int n = measureSystem(this, first, &columns);
    // A placing still due uses the latest measuring.
    if (m_placing_due) {
        m_placing_count = n;
        m_placing_columns = columns;
    }
}

void KivSystem::placeMeasures(bool first)
{
    int columns = 0;
    m_placing_count = measureSystem(this, first, &columns);
    m_placing_columns = columns;
    m_placing_number = m_measures[0].m_measure_number;
    m_placing_due = true;
    if (!s_defer_placing) finishPlacing();
}

// Whether a beam of the system came out of the placing with another direction than the
// spacing gave it (the direction depends on where the chords stand).
static bool beamTurned(KivSystem *system)
{
    for (GList *s = system->m_staffs; s; s = s->next)
        for (KivVoice *voice : ((KivStaff *)s->data)->m_voices) {
            if (!voice) continue;
            for (GList *l = voice->m_beam_list; l; l = l->next) {
                KivBeam *beam = (KivBeam *)l->data;
                if (beam->m_measured_up >= 0 && beam->m_measured_up != (beam->m_up ? 1 : 0)) return true;
            }
        }
    return false;
}

void KivSystem::finishPlacing()
{
    if (!m_placing_due) return;
    m_placing_due = false;
    spreadAndPlace();
    // A turned beam changes the boxes that the spacing used: measured again from where the
    // chords stand now, the spacing meets what the placing gives.
    for (int again = 0; again < 2 && beamTurned(this); again++) {
        int columns = 0;
        m_placing_count = measureSystem(this, isFirstSystemOfScore(), &columns);
        m_placing_columns = columns;
        spreadAndPlace();
    }
}

void KivSystem::spreadAndPlace()
{
    const int n = m_placing_count;
    const int columns = m_placing_columns;
    m_has_voltas = hasAlternativeMark(m_measures[0]) || hasAlternativeMark(m_measures[n]);
    for (int i = 1; i < n; i++)
        if (hasAlternativeMark(m_measures[i])) m_has_voltas = true;

    double share = m_extra_space / (columns + 2);
    if (share > 0.0) {
        double shift = 0.0;
        for (int i = 0; i <= n; i++) {
            shift = m_measures[i].spread(share, shift);
            if (i > 0) m_measures[i - 1].m_end_x = m_measures[i].m_start_x;
        }
    }
    double right = m_system_width - END_DISTANCE;
    m_measures[n].m_start_x = right;
    m_measures[n < 1 ? 0 : n - 1].m_end_x = right;

    for (GList *l = m_staffs; l; l = l->next) {
        KivStaff *staff = (KivStaff *)l->data;
        staff->computeBeamsAndExtents();
        staff->computeTuplets(m_has_voltas);
        staff->computeTies();
    }
    m_beams_fresh = true;
    m_placed_voltas = m_has_voltas;
    m_finished = false;
}

bool KivSystem::isOverfull()
{
    computeExtraSpace(false);
    return m_extra_space < PUSH_LIMIT && m_measure_count > 1;
}

// ---- Moves between systems ----

bool KivSystem::copyFirstMeasureToClipboard(KivClipBoard *clipboard, unsigned long long duration,
                                            unsigned long long destinationStart, bool last)
{
    if (m_measure_count - m_pulled_away < (last ? 1 : 2)) return false;
    m_measures[0].m_midi_start = 0;
    m_measures[0].m_midi_end = duration;
    clipboard->m_start_time = destinationStart;
    clipboard->m_duration = duration;
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->copyElementsToClipboard(clipboard, 0, duration);
    return true;
}

void KivSystem::collectDestinationVoices(KivClipBoard *clipboard)
{
    clipboard->startBinding();
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->collectDestinationVoices(clipboard);
}

void KivSystem::appendEmptyMeasures(KivCommandList *commandList)
{
    // At least one measure; stop as well when the row of records is full. In a system without
    // elements the first rests fill the one empty measure it counts already.
    bool empty = true;
    for (GList *l = m_staffs; l && empty; l = l->next)
        for (KivVoice *voice : ((KivStaff *)l->data)->m_voices)
            if (voice && voice->m_chord_or_rests) empty = false;
    int previousCount;
    bool grew;
    do {
        previousCount = m_measure_count;
        for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->appendWholeRest(commandList);
        computeExtraSpace(false);
        grew = m_measure_count > previousCount || empty;
        empty = false;
    } while (m_extra_space > PUSH_LIMIT && grew);
}

// The system that receives a pushed measure. A following page left without systems gets one,
// so that the measure always has somewhere to go.
static KivSystem *pushDestination(KivSystem *system, KivCommandList *commandList)
{
    KivPage *page = system->m_page;
    if (!page) return nullptr;
    KivSystem *next = page->getNextSystem(system, commandList);
    if (next || !page->isLast(system)) return next;
    KivMainWindow *window = page->m_main_window;
    KivPage *nextPage = window ? window->getNextPage(page, nullptr) : nullptr;
    if (!nextPage || nextPage->m_systems) return nullptr;
    nextPage->appendSystemByCommand(commandList);
    return nextPage->getFirstSystem();
}

// End of the music that the full row of records cannot hold (0 when all of it fits): it
// stays in the last record until the push carries it on.
static unsigned long long surplusEnd(KivSystem *system)
{
    if (system->m_measure_count < KivSystem::MAX_MEASURE_COUNT) return 0;
    unsigned long long lastEnd = system->m_measures[system->m_measure_count - 1].m_midi_end;
    unsigned long long end = 0;
    for (GList *l = system->m_staffs; l; l = l->next) {
        KivStaff *staff = (KivStaff *)l->data;
        for (KivVoice *voice : staff->m_voices) {
            GList *last = voice ? g_list_last(voice->m_chord_or_rests) : nullptr;
            if (!last) continue;
            KivChordOrRest *e = (KivChordOrRest *)last->data;
            unsigned long long t = e->m_midi_time + e->getDuration(-1);
            if (t > end) end = t;
        }
    }
    return end > lastEnd ? end : 0;
}

// A placed system whose measuring can stay when a measure comes in front: no clef or key at
// its start.
static bool canReceiveInFront(KivSystem *system)
{
    if (!(system->m_is_positioned || system->m_placing_due)) return false;
    if (!measuringCanStay(system)) return false;
    for (GList *s = system->m_staffs; s; s = s->next) {
        GList *first = ((KivStaff *)s->data)->m_staff_elements;
        if (first && ((KivChordOrRest *)first->data)->m_midi_time == 0) return false;
    }
    return true;
}

// Whether every record carries its number counted from the first.
static bool recordsNumberedFrom(const KivSystem *system, int first)
{
    for (int i = 0; i < KivSystem::MEASURE_RECORDS; i++)
        if (system->m_measures[i].m_measure_number != first + i) return false;
    return true;
}

// What a pull of the next system's first measure depends on besides this system's own
// contents: the next system, the starts of both and the first elements of the next one.
static std::vector<const void *> pullKey(KivSystem *system, KivSystem *next)
{
    std::vector<const void *> key;
    auto bits = [](double x) {
        uintptr_t b = 0;
        memcpy(&b, &x, sizeof b < sizeof x ? sizeof b : sizeof x);
        return (const void *)b;
    };
    key.push_back(next);
    key.push_back(bits(system->m_system_start));
    key.push_back(bits(next->m_system_start));
    for (GList *s = next->m_staffs; s; s = s->next) {
        KivStaff *staff = (KivStaff *)s->data;
        key.push_back(staff);
        key.push_back(staff->m_staff_elements ? staff->m_staff_elements->data : nullptr);
        for (KivVoice *voice : staff->m_voices)
            key.push_back(voice && voice->m_chord_or_rests ? voice->m_chord_or_rests->data : nullptr);
    }
    return key;
}

static bool clipboardIsEmpty(const KivClipBoard *clipboard)
{
    for (GList *l = clipboard->m_elements; l; l = l->next)
        if (((KivClipBoardElement *)l->data)->elements) return false;
    return true;
}

bool KivSystem::reposit(int firstMeasureNumber, KivCommandList *commandList, KivSystem **nextOut)
{
    if (nextOut) *nextOut = m_page ? m_page->getNextSystem(this, nullptr) : nullptr;
    if (m_is_positioned) return false;
    bool first = isFirstSystemOfScore();
    if (firstMeasureNumber < 0) firstMeasureNumber = getNumberOfFirstMeasure();
    // In the driver's sweeps, a measuring not yet spread still holds the contents (moves into
    // and out of the system clear it); at the same measure numbers it is kept.
    bool kept = s_defer_placing && m_placing_due && m_received_measures == 0 && m_given_measures == 0 &&
                m_placing_number == firstMeasureNumber && m_measure_count < MAX_MEASURE_COUNT &&
                m_extra_measures == 0;
    // (Records timed at the same numbers in these sweeps are timed still; a builder numbers only
    // the records it fills, and a pull takes its measure's number from the record after them.)
    if (!kept || !commandList || !recordsNumberedFrom(this, firstMeasureNumber)) timeMeasures(firstMeasureNumber);
    if (!commandList) {
        placeMeasures(first);
        return false;
    }
    if (kept) m_reusable_measures = m_measure_count;
    // A refusal holds only while the contents it was made with stay.
    else m_refused_pull.clear();

    computeExtraSpace(first);
    m_can_pull = true;
    unsigned long long surplus = surplusEnd(this);
    // Whether the last measuring of this system is still that of its contents, so that the
    // placing below can keep it.
    bool current = true;
    if ((m_extra_space < PUSH_LIMIT && m_measure_count > 1) || surplus) {
        if (!pushLastMeasure(commandList, surplus, nextOut)) {
            // The system stays as it is until there is something to move and somewhere to go.
            keepMeasuringForPlacing();
            placeMeasures(first);
            m_is_positioned = true;
            return false;
        }
        current = false;
    } else if (m_extra_space > PULL_LIMIT && m_measure_count >= MAX_MEASURE_COUNT) {
        // A full row of records takes no more measures.
        m_can_pull = false;
    } else if (m_extra_space > PULL_LIMIT) {
        current = pullFirstMeasure(commandList, first, kept);
    }

    if (current) keepMeasuringForPlacing();
    placeMeasures(first);
    bool changed = (m_extra_space < PUSH_LIMIT && m_measure_count > 1) || (m_can_pull && m_extra_space > PULL_LIMIT);
    m_is_positioned = !changed;
    return changed;
}

void KivSystem::keepMeasuringForPlacing()
{
    if (m_measure_count < MAX_MEASURE_COUNT && m_extra_measures == 0) m_reusable_measures = m_measure_count;
}

bool KivSystem::pushLastMeasure(KivCommandList *commandList, unsigned long long surplus, KivSystem **nextOut)
{
    m_can_pull = false;
    KivClipBoard *clipboard = new KivClipBoard;
    KivSystem *receiver = nullptr;
    int k = m_measure_count - 1;
    if (!surplus && m_measures[k].m_no_chord_columns) k--;
    // Music past the full row goes on as a whole, behind the last record's start.
    unsigned long long start = m_measures[k].m_midi_start;
    unsigned long long end = surplus ? surplus : m_measures[k].m_midi_end;
    clipboard->m_start_time = start;
    clipboard->m_duration = end - start;
    for (GList *l = m_staffs; l; l = l->next)
        ((KivStaff *)l->data)->copyElementsToClipboard(clipboard, start, end);
    bool moved = !clipboardIsEmpty(clipboard);
    if (!moved) {
        // Nothing to carry (a range without elements): moving would change nothing.
    } else if (clipboard->onlyWholeRests() && m_page && m_page->isLastSystem(this) &&
               !(getMainWindow() && getMainWindow()->m_kept_measures > 0 &&
                 m_measures[k].m_measure_number <= getMainWindow()->m_kept_measures)) {
        // Rest measures at the end fill the last system, unless they are an import's bars.
        clipboard->m_remove_only = true;
    } else {
        KivSystem *next = pushDestination(this, commandList);
        if (nextOut) *nextOut = next;
        if (next) {
            // (The placing after the move measures this system again.)
            next->collectDestinationVoices(clipboard);
            receiver = canReceiveInFront(next) ? next : nullptr;
            // A measuring kept for a measure received before holds no more when another comes.
            if (!receiver) {
                next->m_received_measures = 0;
                next->dropPushedPlacing();
            }
            next->m_is_positioned = false;
            // Its measuring no longer holds its contents.
            next->m_placing_due = false;
        } else {
            moved = false;
        }
    }
    if (!moved) {
        delete clipboard;
        return false;
    }
    KivMoveChordsAndRestsCommand *command = new KivMoveChordsAndRestsCommand(clipboard);
    commandList->addCommand(command);
    // The last measure goes as a whole: the placing keeps the others as measured.
    bool plain = !surplus && k == m_measure_count - 1 && m_extra_measures == 0;
    for (GList *l = clipboard->m_elements; l && plain; l = l->next) {
        KivClipBoardElement *group = (KivClipBoardElement *)l->data;
        if (!group->from_voice && group->elements) plain = false;
    }
    command->execute(false);
    s_moved_measures++;
    if (!clipboard->m_remove_only) m_pushed_measures++;
    if (plain) m_reusable_measures = k;
    if (plain && receiver && !clipboard->m_remove_only) handPlacingTo(receiver, k);
    return true;
}

void KivSystem::handPlacingTo(KivSystem *receiver, int k)
{
    receiver->m_received_measures = 1;
    KivPushedPlacing &pushed = receiver->m_pushed_placing;
    if (pushed.from) receiver->dropPushedPlacing();
    if (k > 0) {
        pushed.xIn = m_measures[k - 1].m_after_x;
        pushed.overflowIn = m_measures[k - 1].m_after_overflow;
        pushed.columnsIn = m_measures[k - 1].m_after_columns;
    } else {
        int kind0 = m_measures[0].getSpecType() & SPEC_MEASURE_BAR_MASK;
        pushed.xIn = m_system_start - m_measures[0].getSpaceAfter();
        if (kind0 == REPEAT_OPEN || kind0 == REPEAT_OPEN_CLOSE) pushed.xIn = m_system_start;
        pushed.overflowIn = 0.0;
        pushed.columnsIn = 0;
    }
    // The record gets an empty array of its own size in exchange.
    if (pushed.measure.getPositionArrayLen() != m_measures[k].getPositionArrayLen())
        pushed.measure.setPositionArrayLen(m_measures[k].getPositionArrayLen());
    pushed.count = elementsIn(m_measures[k].m_position_array);
    pushed.number = m_measures[k].m_measure_number;
    pushed.spread = m_measures[k].m_spread;
    swapPlacing(m_measures[k], pushed.measure);
    pushed.from = &m_measures[k];
}

void KivSystem::dropPushedPlacing()
{
    if (!m_pushed_placing.from) return;
    m_pushed_placing.from = nullptr;
    m_pushed_placing.measure.m_position_array.empty();
}

// The records of a system that gave its first measure start at its new first number, and its
// elements take their times from them (a whole rest lasts its measure).
static void retimeAfterPull(KivSystem *system, int firstNumber)
{
    system->timeMeasures(firstNumber);
    for (GList *l = system->m_staffs; l; l = l->next) ((KivStaff *)l->data)->assignMidiTimes();
}

// Whether all a system holds lies before the given time.
static bool endsWithin(KivSystem *system, unsigned long long time)
{
    for (GList *s = system->m_staffs; s; s = s->next) {
        KivStaff *staff = (KivStaff *)s->data;
        GList *sign = g_list_last(staff->m_staff_elements);
        if (sign && ((KivChordOrRest *)sign->data)->m_midi_time >= time) return false;
        for (KivVoice *voice : staff->m_voices) {
            GList *last = voice ? g_list_last(voice->m_chord_or_rests) : nullptr;
            if (!last) continue;
            KivChordOrRest *e = (KivChordOrRest *)last->data;
            if (e->m_midi_time + e->getDuration(-1) > time) return false;
        }
    }
    return true;
}

// A system that gave all it held leaves the score, and its page when that holds no other.
static bool removeIfEmpty(KivSystem *system, KivCommandList *commandList)
{
    for (GList *s = system->m_staffs; s; s = s->next) {
        KivStaff *staff = (KivStaff *)s->data;
        if (staff->m_staff_elements) return false;
        for (KivVoice *voice : staff->m_voices)
            if (voice && voice->m_chord_or_rests) return false;
    }
    KivPage *page = system->m_page;
    KivMainWindow *window = page ? page->m_main_window : nullptr;
    if (!window) return false;
    KivDeleteSystemCommand *command = new KivDeleteSystemCommand(system);
    command->execute(false);
    commandList->addCommand(command);
    if (page->m_systems) return true;
    KivRemovePageCommand *removal = new KivRemovePageCommand(window, page);
    removal->execute(false);
    commandList->addCommand(removal);
    commandList->m_renumber_pages = true;
    return true;
}

bool KivSystem::pullFirstMeasure(KivCommandList *commandList, bool first, bool kept)
{
    KivSystem *next = m_page ? m_page->getNextSystem(this, nullptr) : nullptr;
    if (!next) {
        m_can_pull = false;
        // A score as read keeps the measures its file gives the last system.
        KivMainWindow *owner = getMainWindow();
        if (owner && owner->m_keep_last_system) return true;
        appendEmptyMeasures(commandList);
        // Those measurings went without the first-system marks.
        return !first;
    }
    if (kept && pullKey(this, next) == m_refused_pull) {
        // Refused before in these sweeps, and neither side has changed since.
        m_can_pull = false;
        next->m_is_positioned = false;
        return true;
    }
    if (next->m_given_measures > 0) {
        // Pulled from again before its own visit: the measure it gave left the times of the
        // others as they were, and its kept measuring holds no more.
        retimeAfterPull(next, getNumberOfLastMeasure() + 1);
        next->m_given_measures = 0;
    }
    KivMainWindow *window = getMainWindow();
    KivClipBoard *clipboard = new KivClipBoard;
    int pastLast = clampMeasureIndex(m_measure_count);
    unsigned long long duration = window ? window->getMeasureDuration(m_measures[pastLast].m_measure_number) : WHOLE_NOTE;
    unsigned long long end = m_measure_count > 0 ? m_measures[m_measure_count - 1].m_midi_end : 0;
    // The next system's only measure goes as well when another system follows it: that system
    // goes, and the measures after it stay where they are instead of each moving up a system.
    KivSystem *after = next->m_page ? next->m_page->getNextSystem(next, nullptr) : nullptr;
    const bool onlyMeasure =
        after && next->m_measure_count - next->m_pulled_away == 1 && endsWithin(next, duration);
    if (!next->copyFirstMeasureToClipboard(clipboard, duration, end, onlyMeasure)) {
        // A next system not laid out yet in these sweeps may still take measures of its own
        // (its count is that of an earlier measuring): then this one tries again after it.
        m_can_pull = !next->m_is_positioned;
        delete clipboard;
        next->m_is_positioned = false;
        return true;
    }
    bool giving = !onlyMeasure && canGiveFromFront(next);
    collectDestinationVoices(clipboard);
    bool appending = canAppend(this, clipboard);
    if (appending) {
        m_ends_before_append.clear();
        for (GList *st = m_staffs; st; st = st->next)
            for (KivVoice *voice : ((KivStaff *)st->data)->m_voices)
                if (voice) m_ends_before_append.push_back(g_list_last(voice->m_chord_or_rests));
    }
    clipboard->doMoveReverse(false);
    // Its measuring no longer holds its elements: no placing may use it.
    next->m_placing_due = false;
    if (appending) m_appended_measures = 1;
    computeExtraSpace(first);
    if (m_extra_space >= PUSH_LIMIT) {
        KivMoveChordsAndRestsReverseCommand *command = new KivMoveChordsAndRestsReverseCommand(clipboard);
        // (A system that keeps its measuring moves its times with it.)
        if (!giving) retimeAfterPull(next, getNumberOfLastMeasure() + 1);
        commandList->addCommand(command);
        commandList->addSystemForReposit(next);
        if (giving) next->m_given_measures = 1;
        next->m_pulled_away++;
        m_pulled_measures++;
        s_moved_measures++;
        // The system after it is the next one now, and is laid out in its turn.
        if (after && removeIfEmpty(next, commandList)) after->m_is_positioned = false;
    } else {
        clipboard->undoMoveReverse(false);
        delete clipboard;
        // The measures it had are still measured as before the pull.
        if (appending) m_reusable_measures = m_measure_count - 1;
        computeExtraSpace(first);
        next->placeMeasures(false);
        m_can_pull = false;
        if (s_defer_placing) m_refused_pull = pullKey(this, next);
    }
    next->m_is_positioned = false;
    return true;
}

// ---- Start x ----

void KivSystem::computeSystemIndent(int *runningState, double indent, bool first)
{
    KivMainWindow *window = getMainWindow();
    m_system_start = START_X;
    if (window && window->isTimesigOnlyMeasure(getNumberOfFirstMeasure())) m_system_start += TIMESIG_ONLY_EXTRA_X;
    if (first) m_system_start += FIRST_SYSTEM_EXTRA_X;
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *)l->data)->computeStartKeysigAndClef(runningState, first);
    m_system_start += indent;
}
