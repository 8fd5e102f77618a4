#ifndef KIV_POSITION_ARRAY_COLUMN_H
#define KIV_POSITION_ARRAY_COLUMN_H

// One column of a measure: everything that starts at one time and shares one x, across all
// staves. Two voices with a chord at beat 2 and a rest of a third voice at beat 2 form one
// column; a clef change at that time stands in a column of its own before it.

#include <cstdint>

#include "score/KivDynArray.h"

class KivChordOrRest;
struct KivVoiceEntry;

class KivPositionArrayColumn {
public:
    // The minimum duration of a column without chords: eight whole notes.
    static constexpr unsigned int NO_CHORD_DURATION = 369008640u;

    // An empty column sized for the staff count that receives the element as a free
    // column does: staff elements by staff number, the others by slot index.
    KivPositionArrayColumn(KivChordOrRest *element, unsigned int index, unsigned int staff_count);
    KivPositionArrayColumn(const KivPositionArrayColumn &) = delete;
    KivPositionArrayColumn &operator=(const KivPositionArrayColumn &) = delete;

    void empty();
    void setLen(unsigned int staff_count);

    // A chord, rest or grace note into its slot (staff number x 4 + voice number).
    void insertElement(KivChordOrRest *element, unsigned int slot);
    // A clef, key change or staff sign into the slot of its staff.
    void insertStaffElement(KivChordOrRest *element, unsigned int staff_number);

    bool isSlotUsed(unsigned int slot) const;
    bool hasOtherStaffElementType(int type) const;
    bool hasNonRestElement() const;
    KivChordOrRest *getElement(unsigned int slot) const { return m_elements.getAt(slot); }
    KivChordOrRest *getStaffElement(unsigned int staff) const { return m_staff_elements.getAt(staff); }
    unsigned int getStaffElementCount(unsigned int staff) const { return m_staff_counts.getAt(staff); }
    unsigned int getStaffCount() const { return m_staff_count; }

    // Spacing steps of the measure.
    void placeAccidentals(int measure_number);
    void computeSecondShifts(int measure_number, int column_index);
    // Stem directions of the chords as the measure chose them; true when it holds chords.
    bool applyStemDirections(const int *voices_in_use, const KivVoiceEntry *entries);
    // Extents from the boxes as they are now (heads may have changed sides).
    void recomputeExtents();
    // Elements at x; a box the stem choice of this placing left stays as it is.
    void setXPos(double x, const int *voices_in_use = nullptr);
    // The elements at the placed x plus dx (boxes are relative: they stay).
    void shiftPlaced(double dx);
    void shiftRests(KivVoiceEntry *entries);
    void moveXpos(double delta);

    bool m_used = false;
    bool m_has_chord = false;
    bool m_takes_room = false; // moves the x of the following columns
    bool m_staff_elements_only = true;
    bool m_grace_only = true;
    bool m_arpeggio = false;
    double m_second_shift = 0.0; // staff units
    double m_offset = 0.0; // distance from the previous column, staff units
    double m_placed_x = 0.0;   // x the placing gave, before spreading
    unsigned int m_min_duration = NO_CHORD_DURATION; // ticks
    unsigned long long m_midi_time = 0; // ticks from the start of the system
    double m_right_extent = 0.0; // staff units right of the elements' x
    double m_left_extent = 0.0; // staff units left of the elements' x
    double m_accidental_width = 0.0;
    KivDynArray<KivChordOrRest *> m_elements; // staff count x 4 slots
    KivDynArray<uint8_t> m_staff_counts; // per staff: elements that count for collisions
    KivDynArray<KivChordOrRest *> m_staff_elements; // per staff
    unsigned int m_staff_count = 0;

private:
    void growExtents(KivChordOrRest *element);
    void countForStaff(unsigned int staff);
};

#endif
