// Bar-line and time-signature records of a score window: measure lengths, time signatures in
// force, record creation and removal, and the alternative-ending state.

#include <gtest/gtest.h>

#include "mainwindow/KivMainWindow.h"
#include "score/KivScoreConstants.h"

// Durations are counted in units of 11531520 per quarter, so 34594560 is the window's own 3/4 and
// 23063040 is 2/4. A time signature rules from its measure until the next record with one, and
// measures before the first such record use the window's values. Measure -1 is special and lasts a
// whole note.
TEST(SpecialMeasures, TimeSignatureInForce)
{
    KivMainWindow window;
    window.m_numerator = 3;
    window.m_denominator = 4;
    EXPECT_EQ((unsigned long long) WHOLE_NOTE, window.getMeasureDuration(-1));
    EXPECT_EQ(34594560ull, window.getMeasureDuration(0));

    int oldNum = 0, oldDen = 0, oldSym = 0;
    window.setMeasureTimeSignature(5, 2, 4, 0, &oldNum, &oldDen, &oldSym, false);
    // An old value of -1 means that the measure had no time signature of its own. Passing -1 back
    // in clears one, so the reported values can be used to restore the former state.
    EXPECT_EQ(-1, oldNum);
    EXPECT_EQ(-1, oldDen);
    for (int n = 1; n <= 4; n++) EXPECT_EQ(34594560ull, window.getMeasureDuration(n)) << n;
    EXPECT_EQ(23063040ull, window.getMeasureDuration(5));
    EXPECT_EQ(23063040ull, window.getMeasureDuration(9));
    // The two getters differ on purpose in what they look at: getNumeratorAt finds the 2 in force
    // at measure 7, while getSpecialNumerator looks only at that measure's own record and falls
    // back to 4 without one.
    EXPECT_EQ(2, window.getNumeratorAt(7));
    EXPECT_EQ(4, window.getSpecialNumerator(7));
    EXPECT_EQ(2, window.getSpecialNumerator(5));
    EXPECT_EQ(3, window.getNumeratorAt(4));
    EXPECT_EQ(3, window.getNumeratorAt(-1));
    EXPECT_TRUE(window.isTimesigOnlyMeasure(5));
    EXPECT_FALSE(window.isTimesigOnlyMeasure(-5));

    // Numerators far above 4/4 keep their length.
    window.setMeasureTimeSignature(8, 127, 1, 0, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(127ull * WHOLE_NOTE, window.getMeasureDuration(8));

    // Clearing a record that carries only the time signature removes it.
    window.setMeasureTimeSignature(5, -1, -1, 0, &oldNum, &oldDen, &oldSym, false);
    EXPECT_EQ(2, oldNum);
    EXPECT_EQ(4, oldDen);
    EXPECT_EQ(nullptr, window.getSpecialMeasure(5));
    // With the record gone, measure 5 falls back to the window's 3/4.
    EXPECT_EQ(34594560ull, window.getMeasureDuration(5));
}

TEST(SpecialMeasures, TypesAreMergedAndEmptyRecordsRemoved)
{
    KivMainWindow window;
    // Type 0 on a measure without a record must not create an empty one, so the list stays null.
    EXPECT_EQ(0, window.setSpecMeasureType(3, 0, false, nullptr, false));
    EXPECT_EQ(nullptr, window.m_special_measures);

    window.setMeasureTimeSignature(4, 2, 4, 0, nullptr, nullptr, nullptr, false);
    window.setSpecMeasureType(4, REPEAT_OPEN, false, nullptr, false);
    EXPECT_EQ(TIMSIG | REPEAT_OPEN, window.getSpecialType(4));
    // Starts as true so that the false expected below proves the call wrote to it.
    bool oldHide = true;
    // The new bar kind replaces the old one but leaves the time-signature bit alone. The returned
    // old type leaves that bit out, giving REPEAT_OPEN rather than TIMSIG | REPEAT_OPEN.
    EXPECT_EQ(REPEAT_OPEN, window.setSpecMeasureType(4, DOUBLE_BAR, true, &oldHide, true));
    EXPECT_FALSE(oldHide);
    EXPECT_EQ(TIMSIG | DOUBLE_BAR, window.getSpecialType(4));
    EXPECT_FALSE(window.isTimesigOnlyMeasure(4));

    // Kept with its bar kind when the time signature goes.
    window.setSpecMeasureType(2, REPEAT_CLOSE, false, nullptr, false);
    window.setMeasureTimeSignature(2, 3, 8, 0, nullptr, nullptr, nullptr, false);
    window.setMeasureTimeSignature(2, -1, -1, 0, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(REPEAT_CLOSE, window.getSpecialType(2));

    // The list stays sorted by measure number.
    window.setSpecMeasureType(1, END_BAR, false, nullptr, false);
    // Records were created in the order 4, 2, 1, so ascending numbers prove sorted insertion. The
    // strict comparison also rules out two records for one measure.
    int previous = -1;
    for (GList *l = window.m_special_measures; l != nullptr; l = l->next) {
        int number = ((SpecialMeasure *) l->data)->m_measure_number;
        EXPECT_LT(previous, number);
        previous = number;
    }
    EXPECT_EQ(3u, g_list_length(window.m_special_measures));
}

// The low bit says that an alternative is open, and a start mark is added if the nearest record at
// or before the measure carries one. Measure 6 has no record and so still reports REP2START from
// 5, whereas 4 has its own double-bar record without a mark and reports only 1. REP2END at 7
// closes the state at once.
TEST(SpecialMeasures, AlternativeState)
{
    KivMainWindow window;
    window.setSpecMeasureType(3, REP1START, false, nullptr, false);
    window.setSpecMeasureType(4, DOUBLE_BAR, false, nullptr, false);
    window.setSpecMeasureType(5, REP1END | REPEAT_CLOSE | REP2START, false, nullptr, false);
    window.setSpecMeasureType(7, REP2END, false, nullptr, false);
    window.setSpecMeasureType(9, DOUBLE_BAR, false, nullptr, false);
    EXPECT_EQ(0, window.getAlternativeState(2));
    EXPECT_EQ(REP1START | 1, window.getAlternativeState(3));
    EXPECT_EQ(1, window.getAlternativeState(4));
    EXPECT_EQ(REP2START | 1, window.getAlternativeState(5));
    EXPECT_EQ(REP2START | 1, window.getAlternativeState(6));
    EXPECT_EQ(0, window.getAlternativeState(7));
    EXPECT_EQ(0, window.getAlternativeState(9));   // the last record
    EXPECT_EQ(0, window.getAlternativeState(20));

    // The second argument is an offset from the first: 3 with 2 reaches measure 5. A record in
    // reach is not enough, as the double bar at 9 shows; its type matters.
    EXPECT_TRUE(window.specMeasureBetween(2, -1));  // target 1
    EXPECT_TRUE(window.specMeasureBetween(3, 2));   // 5 carries a repeat
    EXPECT_FALSE(window.specMeasureBetween(7, 2));  // 9 is only a double bar
}
