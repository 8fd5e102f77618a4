/*
 * Collects the notes, rests, grace notes and staff elements of a stretch of music into columns of
 * equal midi time and gives the columns their x positions. setLen fixes the staff count before
 * voices are inserted, because each insertion also updates a tally per voice. computePositions
 * then sorts the columns, derives stem directions from the tallies and places the columns from
 * left to right. spread may widen the result afterwards, using the offsets stored by that pass.
 * Emptied columns stay in the array and are reused by the next fill.
 */
#include "score/KivPositionArray.h"

#include <algorithm>
#include <vector>

#include "score/KivChordOrRest.h"
#include "score/KivScoreConstants.h"

namespace {

// Hidden rests still get a column, but they do not make their voice count as in use.
bool isVisibleRest(const KivChordOrRest *element)
{
    return element->m_type == TYPE_REST && !element->m_auto_hidden && !(element->m_status & STAT_HIDDEN);
}

// The tallies have 16 bits. Adding in int and clamping keeps 32767 + 1 at 32767, where a wrapped
// sum would turn a high voice into a low one.
int16_t saturatedAdd(int16_t value, int add)
{
    int sum = value + add;
    if (sum > INT16_MAX) return INT16_MAX;
    if (sum < INT16_MIN) return INT16_MIN;
    return (int16_t)sum;
}

// Staff-element columns stand before grace notes, grace notes before chords and rests.
int columnClass(const KivPositionArrayColumn *column)
{
    if (column->m_staff_elements_only) return 0;
    if (column->m_grace_only) return 1;
    return 2;
}

const double MIN_COLUMN_WIDTH = 0.3696;
const double DURATION_WIDTH = 0.2 * 0.264;
const double CHORD_AFTER_GRACE = 0.396;
const double GRACE_DISTANCE = 0.2376;
const double LONE_COLUMN_EXTENT = 0.572;

} // namespace

// The array holds plain pointers and this object owns the columns, used or not.
KivPositionArray::~KivPositionArray()
{
    for (unsigned int i = 0; i < m_columns.getLen(); i++) delete m_columns.getAt(i);
}

void KivPositionArray::empty()
{
    // Layouts empty every record on every pass; most of them hold nothing.
    if (!m_dirty) return;
    m_dirty = false;
    // Insertion only ever lowers the minimum, so it has to be put back to its start value here.
    m_min_duration = EMPTY_MIN_DURATION;
    // A column out of use was emptied when it went out of use.
    for (unsigned int i = 0; i < m_columns.getLen(); i++) {
        KivPositionArrayColumn *column = m_columns.getAt(i);
        if (column->m_used) column->empty();
    }
    m_voice_entries.zero();
}

// Ownership of the columns moves with the arrays. A new field that describes the contents must be
// swapped here too, or the two records would mix their states.
void KivPositionArray::swapWith(KivPositionArray &other)
{
    std::swap(m_staff_count, other.m_staff_count);
    std::swap(m_min_duration, other.m_min_duration);
    std::swap(m_dirty, other.m_dirty);
    m_columns.swapWith(other.m_columns);
    m_voice_entries.swapWith(other.m_voice_entries);
}

void KivPositionArray::shiftPlaced(double dx)
{
    for (unsigned int i = 0; i < m_columns.getLen(); i++) {
        KivPositionArrayColumn *column = m_columns.getAt(i);
        if (column->m_used) column->shiftPlaced(dx);
    }
}

void KivPositionArray::setLen(unsigned int staff_count)
{
    m_dirty = true;
    // Four entries per staff, indexed by staff * 4 + voice, so three staves need twelve. The array
    // is not shortened when the count falls.
    if (staff_count > m_staff_count) m_voice_entries.setLen(staff_count * 4);
    m_staff_count = staff_count;
    // Unused columns are resized as well, because findFreeColumn may hand them out again later.
    for (unsigned int i = 0; i < m_columns.getLen(); i++) m_columns.getAt(i)->setLen(staff_count);
}

KivPositionArrayColumn *KivPositionArray::findFreeColumn() const
{
    for (unsigned int i = 0; i < m_columns.getLen(); i++) {
        KivPositionArrayColumn *column = m_columns.getAt(i);
        if (!column->m_used) return column;
    }
    return nullptr;
}

KivPositionArrayColumn *KivPositionArray::appendColumn(KivChordOrRest *element, unsigned int index)
{
    KivPositionArrayColumn *column = new KivPositionArrayColumn(element, index, m_staff_count);
    m_columns.append(column);
    return column;
}

// The voice index counts through all staves and must lie within the length set by setLen; anything
// beyond it is fatal.
void KivPositionArray::insertChordOrRest(KivChordOrRest *element, unsigned int voice_index)
{
    m_dirty = true;
    if (voice_index >= m_voice_entries.getLen()) {
        KivDynArrayBase::reportIndex(voice_index, m_voice_entries.getLen());
        KivDynArrayBase::fatal("KivDynArray<T>::insert\n");
    }
    KivVoiceEntry *entry = m_voice_entries.getPtr(voice_index);
    if (element->m_type == TYPE_CHORD) {
        // Sum and count together give the average height of the voice, from which
        // chooseStemDirections ranks it.
        entry->m_line_sum = saturatedAdd(entry->m_line_sum, element->getFirstNoteLine());
        entry->m_chord_count = saturatedAdd(entry->m_chord_count, 1);
    } else if (isVisibleRest(element)) {
        entry->m_visible_rests = saturatedAdd(entry->m_visible_rests, 1);
    }

    KivPositionArrayColumn *column = nullptr;
    for (unsigned int i = 0; i < m_columns.getLen() && !column; i++) {
        KivPositionArrayColumn *candidate = m_columns.getAt(i);
        // Chords and rests of one time share a column over all voices. Grace notes and staff
        // elements of that time keep columns of their own, so those are passed over.
        if (candidate->m_used && !candidate->m_staff_elements_only && !candidate->m_grace_only &&
            candidate->m_midi_time == element->m_midi_time)
            column = candidate;
    }
    if (!column) column = findFreeColumn();
    if (column)
        column->insertElement(element, voice_index);
    else
        column = appendColumn(element, voice_index);

    // Read after the insertion, when the column's own minimum takes in this chord. Inserting a
    // rest never lowers the record's minimum.
    if (element->m_type == TYPE_CHORD && column->m_min_duration < m_min_duration) m_min_duration = column->m_min_duration;
}

void KivPositionArray::insertVoiceElement(KivChordOrRest *element, unsigned int voice_index)
{
    if (element->isChord() || element->isRest()) insertChordOrRest(element, voice_index);
    else if (element->isGrace()) insertElement(element, voice_index);
}

void KivPositionArray::insertElement(KivChordOrRest *grace, unsigned int voice_index)
{
    m_dirty = true;
    for (unsigned int i = 0; i < m_columns.getLen(); i++) {
        KivPositionArrayColumn *column = m_columns.getAt(i);
        if (!column->m_used || column->m_staff_elements_only || !column->m_grace_only ||
            column->m_midi_time != grace->m_midi_time)
            continue;
        // Only the first grace column of that time is a candidate.
        if (!column->isSlotUsed(voice_index)) {
            column->insertElement(grace, voice_index);
            column->m_takes_room = true;
            return;
        }
        // A voice with several grace notes at one time gets a column for each: the first takes
        // column one, and the second and third find its slot used and move on to a free or new
        // column.
        break;
    }
    KivPositionArrayColumn *column = findFreeColumn();
    if (column) {
        column->insertElement(grace, voice_index);
        column->m_takes_room = true;
    } else {
        appendColumn(grace, voice_index);
    }
}

void KivPositionArray::insertStaffElement(KivChordOrRest *element, unsigned int staff_number)
{
    m_dirty = true;
    for (unsigned int i = 0; i < m_columns.getLen(); i++) {
        KivPositionArrayColumn *column = m_columns.getAt(i);
        // Staves share a column for elements of the same type and time; another type at that time
        // gets its own column.
        if (column->m_used && column->m_staff_elements_only && !column->hasOtherStaffElementType(element->m_type) &&
            column->m_midi_time == element->m_midi_time) {
            column->insertStaffElement(element, staff_number);
            return;
        }
    }
    KivPositionArrayColumn *column = findFreeColumn();
    if (column)
        column->insertStaffElement(element, staff_number);
    else
        appendColumn(element, staff_number);
}

// The direction is chosen during computePositions, so ask after that. An index out of range
// answers with no direction instead of ending the program.
int KivPositionArray::getStemDirection(unsigned int voice_index) const
{
    if (voice_index >= m_voice_entries.getLen()) return STEM_DIR_NONE;
    return m_voice_entries.getAt(voice_index).m_stem_dir;
}

int KivPositionArray::compareColumns(const void *a, const void *b)
{
    const KivPositionArrayColumn *c1 = *static_cast<KivPositionArrayColumn *const *>(a);
    const KivPositionArrayColumn *c2 = *static_cast<KivPositionArrayColumn *const *>(b);
    // Unused columns go to the end, so a single used column is sure to be at index 0, which
    // computePositions relies on.
    if (c1->m_used != c2->m_used) return c1->m_used ? -1 : 1;
    if (c1->m_midi_time != c2->m_midi_time) return c1->m_midi_time < c2->m_midi_time ? -1 : 1;
    return columnClass(c1) - columnClass(c2);
}

void KivPositionArray::sortColumns()
{
    unsigned int count = m_columns.getLen();
    if (count < 2) return;
    KivPositionArrayColumn **columns = m_columns.getArray();
    // The sort must be stable: several grace columns of one time compare equal and have to keep
    // their order of insertion.
    std::stable_sort(columns, columns + count, [](KivPositionArrayColumn *a, KivPositionArrayColumn *b) {
        return compareColumns(&a, &b) < 0;
    });
}

void KivPositionArray::chooseStemDirections(KivVoiceEntry *entries, int *voices_in_use)
{
    for (unsigned int staff = 0; staff < m_staff_count; staff++) {
        int chord_voices[4];
        int chord_voice_count = 0;
        int in_use = 0;
        for (int v = 0; v < 4; v++) {
            const KivVoiceEntry &entry = entries[staff * 4 + v];
            if (entry.m_chord_count > 0 || entry.m_visible_rests > 0) in_use++;
            if (entry.m_chord_count > 0) chord_voices[chord_voice_count++] = v;
        }
        // Counts voices with visible rests too, while the ranking below looks only at voices with
        // chords.
        voices_in_use[staff] = in_use;
        // A lone chord voice is not given a direction here and keeps the one its entry already
        // has.
        if (chord_voice_count < 2) continue;
        auto average = [&](int v) {
            const KivVoiceEntry &entry = entries[staff * 4 + v];
            return (double)entry.m_line_sum / entry.m_chord_count;
        };
        // Highest average first; equal averages keep the lower voice first.
        std::stable_sort(chord_voices, chord_voices + chord_voice_count,
                         [&](int a, int b) { return average(a) > average(b); });
        // The upper half of the ranking points up, rounded down for odd counts. Averages 4, -1 and
        // 2 for voices 0, 1 and 2 rank as 0, 2, 1, and 3 / 2 = 1, so only voice 0 goes up.
        for (int k = 0; k < chord_voice_count; k++)
            entries[staff * 4 + chord_voices[k]].m_stem_dir = k < chord_voice_count / 2 ? STEM_DIR_UP : STEM_DIR_DOWN;
    }
}

// Returns the right edge of the last column. The counter and the accidental overflow are added to
// and no_column is only ever cleared, so the caller must set their start values.
double KivPositionArray::computePositions(double x, int *column_counter, double *accidental_overflow, bool *no_column,
                                          double start_offset, int measure_number, double spread)
{
    KivVoiceEntry *entries = m_voice_entries.getArray();
    sortColumns();
    // Per staff; on the stack for any score the window allows.
    int stack_counts[128];
    std::vector<int> heap_counts;
    int *voices_in_use = stack_counts;
    if (m_staff_count > 128) {
        heap_counts.resize(m_staff_count);
        voices_in_use = heap_counts.data();
    }
    chooseStemDirections(entries, voices_in_use);

    unsigned int count = m_columns.getLen();
    // Stems first, each beam once after them, then the extents of the boxes they leave.
    KivChordOrRest::deferBeams();
    bool anyChord = false;
    for (unsigned int i = 0; i < count; i++) {
        KivPositionArrayColumn *column = m_columns.getAt(i);
        if (column->m_used && column->applyStemDirections(voices_in_use, entries)) anyChord = true;
    }
    KivChordOrRest::computePendingBeams();
    unsigned int used = 0;
    for (unsigned int i = 0; i < count; i++) {
        KivPositionArrayColumn *column = m_columns.getAt(i);
        if (!column->m_used) continue;
        if (anyChord && !column->m_staff_elements_only && !column->m_grace_only) column->recomputeExtents();
        column->placeAccidentals(measure_number);
        used++;
    }
    if (used == 1) {
        KivPositionArrayColumn *column = m_columns.getAt(0);
        if (!column->m_staff_elements_only) column->m_left_extent = column->m_right_extent = LONE_COLUMN_EXTENT;
    }

    // start_offset takes effect only when the first column holds staff elements: x moves on by it
    // after that column, and each later column sets the step to zero.
    double prev_right = 0.0, prev_shift = 0.0, step = start_offset;
    bool after_grace = false;
    int column_index = 0, positioned = 0;
    for (unsigned int i = 0; i < count; i++) {
        KivPositionArrayColumn *column = m_columns.getAt(i);
        if (!column->m_used) continue;
        (*column_counter)++;
        column->computeSecondShifts(measure_number, column_index);
        double width = prev_right + prev_shift + column->m_left_extent;
        if (column->m_has_chord) {
            *no_column = false;
            // Longer columns get more room, measured against the shortest. With a minimum of 120,
            // a column of 240 has ratio 2 and needs at least 2 * 0.0528 + 0.3696 = 0.4752. A zero
            // minimum counts as ratio 1 to avoid the division.
            double ratio = m_min_duration ? (double)column->m_min_duration / (double)m_min_duration : 1.0;
            width = std::max(width, ratio * DURATION_WIDTH + MIN_COLUMN_WIDTH);
            if (after_grace) {
                // Straight after a grace note the distance is fixed, whatever the duration or the
                // extents say.
                width = CHORD_AFTER_GRACE;
                after_grace = false;
            }
            step = 0.0;
        } else if (column->m_staff_elements_only) {
            if (positioned == 0)
                width = 0.0;
            else
                step = 0.0;
            after_grace = false;
        } else if (column->m_grace_only) {
            *no_column = false;
            width = GRACE_DISTANCE;
            after_grace = true;
            step = 0.0;
        } else {
            *no_column = false;
            width = std::max(width, MIN_COLUMN_WIDTH);
            after_grace = false;
            step = 0.0;
        }
        width *= spread;
        if (column->m_takes_room) x += width;
        column->setXPos(x, voices_in_use);
        // Stored for spread, which has to know the room in front of the column without measuring
        // it again.
        column->m_offset = width - prev_shift;
        double room = width - prev_shift - prev_right;
        // Reports what the accidentals lack without moving the column. With width 0.5, no shift
        // and a previous right extent of 0.2 the room is 0.3, so accidentals of 0.45 add 0.15.
        if (column->m_accidental_width > room) *accidental_overflow += column->m_accidental_width - room;
        if (column->m_grace_only) after_grace = true;
        x += step;
        column_index++;
        positioned++;
        prev_right = column->m_right_extent;
        prev_shift = column->m_second_shift;
    }
    for (unsigned int i = 0; i < count; i++) {
        KivPositionArrayColumn *column = m_columns.getAt(i);
        if (column->m_used) column->shiftRests(entries);
    }
    return x + prev_right + prev_shift;
}

// Runs after computePositions, whose offsets it reads. The shift grows from column to column: a
// share of 0.1 starting from 0 gives 0.1, 0.2 and 0.3, plus any lack of room for accidentals. The
// final shift is returned, or the given one if no column is used.
double KivPositionArray::spread(double share, double shift)
{
    bool first = true;
    double prev_right = 0.0;
    for (unsigned int i = 0; i < m_columns.getLen(); i++) {
        KivPositionArrayColumn *column = m_columns.getAt(i);
        if (!column->m_used) continue;
        shift += share;
        // The first column has no neighbour within this record, so its whole offset counts as
        // room.
        double room = first ? column->m_offset : column->m_offset - prev_right;
        if (column->m_accidental_width > room) shift += column->m_accidental_width - room;
        column->moveXpos(shift);
        prev_right = column->m_right_extent;
        first = false;
    }
    return shift;
}
