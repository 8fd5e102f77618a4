/*
 * Gathers the elements that start at one time, tracks how far their boxes reach on either side of
 * their common x, and then places and adjusts them as one unit. Voice elements sit in four slots
 * per staff and staff elements in a second array; m_staff_elements_only decides which of the two
 * the moving methods walk through. Inserting sets the flags, extents and per-staff counts that the
 * later steps read. setXPos records the placed x, moveXpos shifts the elements without touching
 * that record, and shiftPlaced starts from it again.
 */
#include "score/KivPositionArrayColumn.h"

#include <cstdlib>

#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPositionArray.h"
#include "score/KivScoreConstants.h"

namespace {

// Filler and hidden rests take no room and count for no collision.
bool isSilentRest(const KivChordOrRest *element)
{
    return element->m_type == TYPE_REST && (element->m_auto_hidden || (element->m_status & STAT_HIDDEN));
}

} // namespace

KivPositionArrayColumn::KivPositionArrayColumn(KivChordOrRest *element, unsigned int index, unsigned int staff_count)
{
    // The arrays need their length before empty() zeroes them, and both must come before the
    // insertion, whose flags empty() would wipe.
    setLen(staff_count);
    empty();
    if (element->isStaffElement()) {
        insertStaffElement(element, index);
    } else {
        insertElement(element, index);
        // insertElement leaves m_takes_room alone for a grace note, so a column created for one
        // has to claim its room here.
        if (element->m_type == TYPE_GRACE) m_takes_room = true;
    }
}

void KivPositionArrayColumn::empty()
{
    // The time, placed x and accidental width are not reset; they stay stale until an insertion,
    // setXPos and placeAccidentals write them again.
    m_used = false;
    m_has_chord = false;
    m_takes_room = false;
    m_staff_elements_only = true;
    m_grace_only = true;
    m_arpeggio = false;
    m_second_shift = 0.0;
    m_right_extent = 0.0;
    m_left_extent = 0.0;
    // Starting at the longest value lets a plain minimum work: a quarter note of 11531520 ticks
    // replaces it, while a column of rests keeps it.
    m_min_duration = NO_CHORD_DURATION;
    m_elements.zero();
    m_staff_counts.zero();
    m_staff_elements.zero();
}

void KivPositionArrayColumn::setLen(unsigned int staff_count)
{
    if (staff_count == m_staff_count) return;
    // Three staves give 12 voice slots but only 3 staff elements and 3 counts, so slot / 4 is the
    // index into the per-staff arrays.
    m_elements.setLen(staff_count * 4);
    m_staff_elements.setLen(staff_count);
    m_staff_counts.setLen(staff_count);
    m_staff_count = staff_count;
}

void KivPositionArrayColumn::growExtents(KivChordOrRest *element)
{
    // Boxes are relative to the element's x. A box at -0.3 with width 0.8 reaches 0.5 to the right
    // and 0.3 to the left. The extents only ever grow here, so a box lying wholly right of x
    // leaves the left one unchanged.
    double right = element->m_bbox_xpos + element->m_bbox_width;
    if (right > m_right_extent) m_right_extent = right;
    if (-element->m_bbox_xpos > m_left_extent) m_left_extent = -element->m_bbox_xpos;
}

void KivPositionArrayColumn::countForStaff(unsigned int staff)
{
    uint8_t count = m_staff_counts.getAt(staff);
    // The count stops at 255 instead of wrapping to 0, which shiftRests would take for a staff
    // without collisions.
    if (count < UINT8_MAX) m_staff_counts.insert(staff, (uint8_t)(count + 1));
}

void KivPositionArrayColumn::insertElement(KivChordOrRest *element, unsigned int slot)
{
    m_used = true;
    m_staff_elements_only = false;
    m_midi_time = element->m_midi_time;
    switch (element->m_type) {
    case TYPE_KEYSIG:
        KivResource::Abort("TYPE_KEYSIG(2)");
    case TYPE_CHORD: {
        m_has_chord = true;
        m_takes_room = true;
        m_grace_only = false;
        if (element->m_status & STAT_ARPEGGIO) m_arpeggio = true;
        unsigned int duration = element->getDuration(-1);
        // The shortest chord decides: a quarter (11531520 ticks) beside a half (23063040) leaves
        // 11531520. Rests and grace notes do not lower the value.
        if (duration < m_min_duration) m_min_duration = duration;
        break;
    }
    case TYPE_REST:
        m_grace_only = false;
        if (!(element->m_status & STAT_HIDDEN)) m_takes_room = true;
        break;
    default:
        break;
    }
    // A silent rest still occupies its slot and gets an x with the others, but it neither widens
    // the column nor raises the staff's count.
    bool silent = isSilentRest(element);
    if (!silent) growExtents(element);
    m_elements.insert(slot, element);
    if (!silent) countForStaff(slot / 4);
}

void KivPositionArrayColumn::insertStaffElement(KivChordOrRest *element, unsigned int staff_number)
{
    // m_staff_elements_only is left as it is: it stays true until a voice element arrives, and
    // then the moving methods turn to m_elements.
    m_used = true;
    m_grace_only = false;
    m_takes_room = true;
    m_midi_time = element->m_midi_time;
    growExtents(element);
    m_staff_elements.insert(staff_number, element);
    countForStaff(staff_number);
}

bool KivPositionArrayColumn::isSlotUsed(unsigned int slot) const
{
    return m_elements.getAt(slot) != nullptr;
}

bool KivPositionArrayColumn::hasOtherStaffElementType(int type) const
{
    for (unsigned int i = 0; i < m_staff_elements.getLen(); i++) {
        KivChordOrRest *element = m_staff_elements.getAt(i);
        if (element && element->m_type != type) return true;
    }
    return false;
}

bool KivPositionArrayColumn::hasNonRestElement() const
{
    for (unsigned int i = 0; i < m_elements.getLen(); i++) {
        KivChordOrRest *element = m_elements.getAt(i);
        if (element && element->m_type != TYPE_REST) return true;
    }
    return false;
}

// The spacing steps are filled in with the horizontal spacing of a measure.

// Notes of one line with the same accidental (a unison of two voices) share its place.
void KivPositionArrayColumn::placeAccidentals(int measure_number)
{
    m_accidental_width = 0.0;
    for (unsigned int staff = 0; staff < m_staff_count; staff++) {
        KivNote *notes[MAX_COLLECTED_ACCIDENTALS];
        int count = 0;
        for (unsigned int voice = 0; voice < 4; voice++) {
            KivChordOrRest *element = m_elements.getAt(staff * 4 + voice);
            if (element) element->collectNotesWithAccidentals(&count, notes);
        }
        if (count == 0) continue;
        // Sorting brings notes of one line together, which the backward search below relies on.
        qsort(notes, (size_t)count, sizeof(KivNote *), KivNote::compareLinesOfPointers);
        // The columns are set up anew for each staff, so accidentals on one staff take no place
        // from those on another.
        int columns[ACC_COLUMN_COUNT];
        for (int &column : columns) column = -10000;
        bool crowded = false;
        for (int i = 0; i < count; i++) {
            int same = i - 1;
            while (same >= 0 && notes[same]->m_line == notes[i]->m_line &&
                   notes[same]->getAccidental() != notes[i]->getAccidental())
                same--;
            if (same >= 0 && notes[same]->m_line == notes[i]->m_line) {
                notes[i]->m_acc_dist = notes[same]->m_acc_dist;
                continue;
            }
            double width = notes[i]->placeAccidental(columns, 0, &crowded);
            // One width serves the whole column, so the widest staff wins.
            if (width > m_accidental_width) m_accidental_width = width;
        }
        if (crowded)
            KivResource::debugMessage(2, "measure %d, staff %u: more accidentals than columns, some overlap\n",
                                      measure_number, staff + 1);
    }
}

// Chords of different voices a second apart stand side by side.
void KivPositionArrayColumn::computeSecondShifts(int measure_number, int column_index)
{
    (void)measure_number;
    (void)column_index;
    m_second_shift = 0.0;
    for (unsigned int staff = 0; staff < m_staff_count; staff++) {
        KivChordOrRest *chords[4];
        for (unsigned int voice = 0; voice < 4; voice++) {
            KivChordOrRest *element = m_elements.getAt(staff * 4 + voice);
            chords[voice] = element && element->m_type == TYPE_CHORD ? element : nullptr;
            // Shifts from an earlier run are cleared for the four voices before the first pair is
            // compared, so that repeating the step does not build on old values.
            if (chords[voice]) chords[voice]->m_x_shift = 0.0;
        }
        for (int a = 0; a < 4; a++) {
            if (!chords[a]) continue;
            // Starting at a + 1 compares each pair once, with the lower voice number as the
            // caller; the column keeps the largest shift of its staves.
            for (int b = a + 1; b < 4; b++) {
                if (!chords[b]) continue;
                double shift = chords[a]->computeSecondShift(chords[b]);
                if (shift > m_second_shift) m_second_shift = shift;
            }
        }
    }
}

bool KivPositionArrayColumn::applyStemDirections(const int *voices_in_use, const KivVoiceEntry *entries)
{
    // Columns of staff elements or grace notes alone take no direction from the measure, and
    // without both tables there is nothing to apply.
    if (m_staff_elements_only || m_grace_only || !voices_in_use || !entries) return false;
    bool changed = false;
    for (unsigned int i = 0; i < m_elements.getLen(); i++) {
        KivChordOrRest *element = m_elements.getAt(i);
        if (!element || element->m_type == TYPE_REST) continue;
        // With one voice left the chord chooses again, so that no direction of an earlier
        // second voice stays behind.
        element->setStemDirection(voices_in_use[i / 4] > 1 ? entries[i].m_stem_dir : STEM_DIR_NONE);
        // True means that a direction was handed to some element other than a rest, even if it
        // equals the one it had.
        changed = true;
    }
    return changed;
}

void KivPositionArrayColumn::recomputeExtents()
{
    // growExtents can only widen, so extents from boxes that have since become narrower must be
    // dropped first.
    m_left_extent = m_right_extent = 0.0;
    for (unsigned int i = 0; i < m_elements.getLen(); i++) {
        KivChordOrRest *element = m_elements.getAt(i);
        if (element && !isSilentRest(element)) growExtents(element);
    }
    for (unsigned int i = 0; i < m_staff_elements.getLen(); i++) {
        KivChordOrRest *element = m_staff_elements.getAt(i);
        if (element) growExtents(element);
    }
}

void KivPositionArrayColumn::shiftPlaced(double dx)
{
    // The x is assigned from the recorded position, not added to the current one. With a placed x
    // of 4.0 and dx 0.5 the elements land at 4.5, whatever spreading had moved them to.
    m_placed_x += dx;
    KivDynArray<KivChordOrRest *> &elements = m_staff_elements_only ? m_staff_elements : m_elements;
    for (unsigned int i = 0; i < elements.getLen(); i++) {
        KivChordOrRest *element = elements.getAt(i);
        if (element) element->m_xpos = m_placed_x;
    }
}

void KivPositionArrayColumn::setXPos(double x, const int *voices_in_use)
{
    m_placed_x = x;
    if (m_staff_elements_only) {
        for (unsigned int i = 0; i < m_staff_elements.getLen(); i++) {
            KivChordOrRest *element = m_staff_elements.getAt(i);
            if (element) element->setXPos(x);
        }
        return;
    }
    for (unsigned int i = 0; i < m_elements.getLen(); i++) {
        KivChordOrRest *element = m_elements.getAt(i);
        if (!element) continue;
        // A chord of a staff with one voice chose its stem just now, and its box with it.
        bool freshBox = !m_grace_only && voices_in_use && voices_in_use[i / 4] <= 1 &&
                        element->m_type == TYPE_CHORD && element->m_notes &&
                        !(element->m_status & STAT_USER_STEM_DIR);
        // Writing m_xpos directly keeps the box just computed. Without voices_in_use no box counts
        // as fresh and each element goes through setXPos.
        if (freshBox) element->m_xpos = x;
        else element->setXPos(x);
    }
}

namespace {

// Filler, hidden and user-placed rests neither move nor push.
bool takesPartInCollisions(const KivChordOrRest *element)
{
    if (!element) return false;
    if (element->m_type != TYPE_REST) return true;
    // A visible rest placed by the user is left out here although insertElement counted it, so a
    // staff can pass the count test in shiftRests and still have nothing to move.
    return !element->m_auto_hidden && !(element->m_status & (STAT_HIDDEN | STAT_USER_PLACED_REST));
}

void moveRestAway(KivChordOrRest *element, KivChordOrRest *rest, int restDirection)
{
    double e = element->computeCollisionShift(rest, restDirection);
    // y grows downward: a shift of 0.4 moves a rest with stem direction down by +0.4 and one with
    // any other direction by -0.4. Zero or less means no collision.
    if (e > 0.0) rest->shiftY(restDirection == STEM_DIR_DOWN ? e : -e);
}

} // namespace

void KivPositionArrayColumn::shiftRests(KivVoiceEntry *entries)
{
    for (unsigned int staff = 0; staff < m_staff_count; staff++) {
        // A lone element has nothing to collide with.
        if (m_staff_counts.getAt(staff) <= 1) continue;
        KivChordOrRest *slots[4];
        int directions[4];
        for (unsigned int voice = 0; voice < 4; voice++) {
            KivChordOrRest *element = m_elements.getAt(staff * 4 + voice);
            slots[voice] = takesPartInCollisions(element) ? element : nullptr;
            directions[voice] = entries ? entries[staff * 4 + voice].m_stem_dir : STEM_DIR_NONE;
        }
        // The first pass goes from voice 0 upward and pushes the rests of later voices. A rest
        // that was moved acts as an obstacle itself when its turn comes, so the order affects the
        // result.
        for (int a = 0; a <= 2; a++) {
            if (!slots[a]) continue;
            for (int r = a + 1; r < 4; r++)
                if (slots[r] && slots[r]->m_type == TYPE_REST) moveRestAway(slots[a], slots[r], directions[r]);
        }
        // The second pass runs the other way, so that rests of earlier voices also give way to
        // later ones.
        for (int a = 3; a >= 1; a--) {
            if (!slots[a]) continue;
            for (int r = 0; r < a; r++)
                if (slots[r] && slots[r]->m_type == TYPE_REST) moveRestAway(slots[a], slots[r], directions[r]);
        }
    }
}

void KivPositionArrayColumn::moveXpos(double delta)
{
    // m_placed_x stays untouched here, which lets shiftPlaced return to the position before
    // spreading.
    KivDynArray<KivChordOrRest *> &elements = m_staff_elements_only ? m_staff_elements : m_elements;
    for (unsigned int i = 0; i < elements.getLen(); i++) {
        KivChordOrRest *element = elements.getAt(i);
        if (element) element->moveXpos(delta);
    }
}
