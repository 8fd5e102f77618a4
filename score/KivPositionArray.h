#ifndef KIV_POSITION_ARRAY_H
#define KIV_POSITION_ARRAY_H

// The columns of one measure: all staves' elements grouped by start time, so that the
// spacing gives simultaneous notes the same x. Besides the columns it keeps one entry per
// voice of every staff (chords, their line sum, visible rests and the stem direction chosen
// when two voices share a staff: the higher voice stems up, the lower down).

#include <cstdint>

#include "score/KivDynArray.h"
#include "score/KivPositionArrayColumn.h"
#include "score/KivScoreConstants.h"

class KivChordOrRest;

// Per voice of every staff, index staff number x 4 + voice number.
struct KivVoiceEntry {
    uint8_t m_stem_dir; // STEM_DIR_*
    int16_t m_line_sum; // sum of the first-note lines of the voice's chords
    int16_t m_chord_count;
    int16_t m_visible_rests;
};
static_assert(sizeof(KivVoiceEntry) == 8, "voice entries are 8-byte records");

class KivPositionArray {
public:
    static constexpr unsigned int START_MIN_DURATION = 92252160u; // two whole notes
    static constexpr unsigned int EMPTY_MIN_DURATION = 369008640u; // eight whole notes

    KivPositionArray() = default;
    ~KivPositionArray();
    KivPositionArray(const KivPositionArray &) = delete;
    KivPositionArray &operator=(const KivPositionArray &) = delete;

    void empty();
    void setLen(unsigned int staff_count);
    // Exchanges everything with another measure's array.
    void swapWith(KivPositionArray &other);
    // Moves every column in use by dx from where its measure placed it (before spreading).
    void shiftPlaced(double dx);
    unsigned int getLen() const { return m_staff_count; }

    void insertChordOrRest(KivChordOrRest *element, unsigned int voice_index);
    void insertElement(KivChordOrRest *grace, unsigned int voice_index);
    // A voice's element by its kind: chords and rests as insertChordOrRest, grace notes as
    // insertElement; anything else stays out.
    void insertVoiceElement(KivChordOrRest *element, unsigned int voice_index);
    void insertStaffElement(KivChordOrRest *element, unsigned int staff_number);

    int getStemDirection(unsigned int voice_index) const;

    // Spacing: gives every element its x, returns the end x of the measure's elements.
    double computePositions(double x, int *column_counter, double *accidental_overflow, bool *no_column,
                            double start_offset, int measure_number, double spread);
    // Moves the columns by growing shares of extra room; returns the shift after the last one.
    double spread(double share, double shift);
    static int compareColumns(const void *a, const void *b);

    unsigned int getColumnCount() const { return m_columns.getLen(); }
    KivPositionArrayColumn *getColumn(unsigned int i) const { return m_columns.getAt(i); }
    unsigned int getVoiceEntryCount() const { return m_voice_entries.getLen(); }
    const KivVoiceEntry &getVoiceEntry(unsigned int i) { return *m_voice_entries.getPtr(i); }

    unsigned int m_staff_count = 0;
    unsigned int m_min_duration = START_MIN_DURATION; // ticks, shortest chord of the measure
    KivDynArray<KivPositionArrayColumn *> m_columns; // owned
    KivDynArray<KivVoiceEntry> m_voice_entries;
    bool m_dirty = true;   // something inserted since the last emptying

private:
    void sortColumns();
    // Fills the voices in use per staff and gives staves with two or more chord voices their stems.
    void chooseStemDirections(KivVoiceEntry *entries, int *voices_in_use);
    KivPositionArrayColumn *findFreeColumn() const;
    KivPositionArrayColumn *appendColumn(KivChordOrRest *element, unsigned int index);
};

#endif
