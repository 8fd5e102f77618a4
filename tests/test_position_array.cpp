/*
 * GoogleTest cases that pin down a growable record array, the columns a measure builds from
 * simultaneous elements, the horizontal spacing of those columns, and the way a staff spreads its
 * elements over measures. Elements are created by fixture helpers with hand-set bounding boxes, so
 * expected extents and positions can be worked out on paper. They enter a position array by slot,
 * which is staff times four plus voice, and the spacing step then writes positions back into them.
 * The position array must be sized with setLen and cleared with empty before elements go in. Fatal
 * paths run in child processes, so what they change is gone when the parent carries on.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <vector>

#include "resources/KivDialogRunner.h"
#include "score/KivChordOrRest.h"
#include "score/KivDynArray.h"
#include "score/KivMeasure.h"
#include "score/KivPositionArray.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"

// Death statements send standard output to standard error so the number reports can be matched.
#define TO_STDERR() (fflush(stdout), dup2(2, 1))

// Record size must follow the element type: one byte for uint8_t, eight for unsigned long long, a
// full pointer for void *. A fixed slot size would cut off high bits, which the round trips below
// would show.
TEST(KivDynArray, RecordsKeepTheirFullSize)
{
    KivDynArray<void *> pointers;
    KivDynArray<uint8_t> bytes;
    KivDynArray<unsigned long long> wide;
    EXPECT_EQ(pointers.getElementSize(), sizeof(void *));
    EXPECT_EQ(bytes.getElementSize(), 1u);
    EXPECT_EQ(wide.getElementSize(), 8u);

    // Pointers with all bits significant survive a round trip through the array.
    int a = 0, b = 0;
    pointers.setLen(2);
    pointers.insert(0, &a);
    pointers.insert(1, &b);
    // setLen(2) already made the length 2, so append stores at index 2 and leaves the two inserted
    // records alone.
    pointers.append(&pointers);
    EXPECT_EQ(pointers.getAt(0), &a);
    EXPECT_EQ(pointers.getAt(1), &b);
    EXPECT_EQ(pointers.getAt(2), &pointers);
    wide.append(0xfedcba9876543210ull);
    EXPECT_EQ(wide.getAt(0), 0xfedcba9876543210ull);
}

// getAllocated counts bytes and getLen counts records, hence the factor sizeof(void *). An unused
// array holds no buffer, and the first append allocates ten records at once.
TEST(KivDynArray, GrowsByTenRecordsAtLeast)
{
    KivDynArray<void *> arr;
    EXPECT_EQ(arr.getAllocated(), 0u);
    arr.append(nullptr);
    EXPECT_EQ(arr.getAllocated(), 10 * sizeof(void *));
    for (int i = 1; i < 9; i++) arr.append(nullptr);
    EXPECT_EQ(arr.getAllocated(), 10 * sizeof(void *));
    arr.append(nullptr); // the tenth record fills the buffer: it grows before storing
    EXPECT_EQ(arr.getAllocated(), 20 * sizeof(void *));
    // A jump larger than the growth step allocates just what is asked for: from 20 records
    // straight to 100, not to the next step of 30.
    arr.setLen(100);
    EXPECT_EQ(arr.getAllocated(), 100 * sizeof(void *));
    EXPECT_EQ(arr.getLen(), 100u);
}

// Changing the length clears the records that existed before as well as the new ones. Callers
// can't use setLen to extend an array and keep its contents.
TEST(KivDynArray, SetLenZeroFillsAndKeepsTheBuffer)
{
    KivDynArray<uint8_t> arr;
    arr.setLen(5);
    for (unsigned i = 0; i < 5; i++) arr.insert(i, 7);
    arr.setLen(3);
    EXPECT_EQ(arr.getLen(), 3u);
    EXPECT_EQ(arr.getAllocated(), 10u);
    // Indexes 0 to 2 held 7 and stayed within the length throughout, yet they too must read 0 now.
    // The ten-byte buffer from the first setLen is still large enough, so its size doesn't change.
    arr.setLen(5);
    for (unsigned i = 0; i < 5; i++) EXPECT_EQ(arr.getAt(i), 0) << i;
    arr.setLen(0);
    EXPECT_EQ(arr.getLen(), 0u);
    EXPECT_EQ(arr.getAllocated(), 10u);
}

// The limit is inclusive: 8192 records are accepted, with 8191 as the last valid index. The death
// test below covers 8193.
TEST(KivDynArray, AcceptsExactlyMaxLen)
{
    KivDynArray<void *> arr;
    arr.setLen(KivDynArrayBase::MAX_LEN);
    EXPECT_EQ(arr.getLen(), 8192u);
    arr.insert(8191, &arr);
    EXPECT_EQ(arr.getAt(8191), &arr);
}

// Each statement runs in a child process, so arr is still empty in the parent when the next one
// starts. That is why every block sets the length it needs.
TEST(KivDynArrayDeathTest, LimitsAndIndexesAreFatal)
{
    KivDynArray<void *> arr;
    // The lengths are reported on standard output while the death matcher reads standard error, so
    // this statement needs the redirect. Statements that match only the function name do without
    // it.
    EXPECT_EXIT((TO_STDERR(), arr.setLen(8193)), ::testing::ExitedWithCode(255),
                "len = 8193, MAX_LEN = 8192\n.*KivDynArray::setLen\n");
    // A full array must refuse an append, because growing by another step would pass the limit
    // that setLen enforces.
    EXPECT_EXIT(
        {
            arr.setLen(8192);
            arr.append(nullptr);
        },
        ::testing::ExitedWithCode(255), "KivDynArray<T>::append\n");
    EXPECT_EXIT(
        {
            arr.setLen(2);
            arr.insert(2, nullptr);
        },
        ::testing::ExitedWithCode(255), "KivDynArray<T>::insert\n");
    // With three records the valid indexes are 0 to 2, so 3 is the first one outside. Reading
    // there ends the process instead of returning a default value.
    EXPECT_EXIT(
        {
            TO_STDERR();
            arr.setLen(3);
            arr.getAt(3);
        },
        ::testing::ExitedWithCode(255), "idx = 3, m_len = 3\n.*KivDynArray<T>::insert\n");
}

// Iteration works on groups of four records with one shared cursor. getFirst puts it on the first
// group and nextGroup moves it on by four, while getFirst2 and getFirst3 start inside the current
// group. With eight records the groups are 0 to 3 and 4 to 7.
TEST(KivDynArray, GroupsOfFourAndTheirRest)
{
    KivDynArray<int> arr;
    arr.setLen(8);
    for (int i = 0; i < 8; i++) arr.insert(i, i);
    std::vector<int> seen, inner;
    int *group = arr.getFirst();
    ASSERT_NE(group, nullptr);
    // The outer loop runs once, because its step sets group to null. The inner loop ends when
    // getNext2 returns null after the fourth record, so it doesn't run on into 4.
    for (group = arr.getFirst2(); group; group = nullptr) {
        for (int *e = group; e; e = arr.getNext2()) seen.push_back(*e);
    }
    // The cursor must move before the next getFirst2, which would otherwise return record 0 again
    // rather than 4.
    ASSERT_NE(arr.nextGroup(), nullptr);
    int *second = arr.getFirst2();
    EXPECT_EQ(*second, 4);
    // getFirst3 skips the first record of the group and yields the remaining three: 5, 6 and 7
    // here.
    for (int *e = arr.getFirst3(); e; e = arr.getNext3()) inner.push_back(*e);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(inner, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(arr.nextGroup(), nullptr); // the cursor reached the end
}

// The number in parentheses tells two failures of the same function apart: (1) is reported on an
// untouched array, (2) once the array has records but the iteration can't start.
TEST(KivDynArrayDeathTest, GroupIterationNeedsFourRecords)
{
    KivDynArray<int> arr;
    EXPECT_EXIT(arr.getFirst2(), ::testing::ExitedWithCode(255), "KivDynArray<T>::getFirst2\\(1\\)\n");
    EXPECT_EXIT(arr.getFirst3(), ::testing::ExitedWithCode(255), "KivDynArray<T>::getFirst3\\(1\\)\n");
    // Three records don't fill a group, so getFirst2 refuses even though getFirst has been called.
    EXPECT_EXIT(
        {
            arr.setLen(3);
            arr.getFirst();
            arr.getFirst2();
        },
        ::testing::ExitedWithCode(255), "KivDynArray<T>::getFirst2\\(2\\)\n");
    EXPECT_EXIT(
        {
            arr.setLen(4);
            arr.getFirst3();
        },
        ::testing::ExitedWithCode(255), "KivDynArray<T>::getFirst3\\(2\\)\n");
    EXPECT_EXIT(
        {
            arr.setLen(0);
            arr.getArray();
        },
        ::testing::ExitedWithCode(255), "KivDynArray<T>::getArray\n");
}

// ---- Columns of a measure ----

namespace {

// Elements built outside the score, with a bounding box set by hand.
class ColumnFixture : public ::testing::Test {
protected:
    // The defaults give a box reaching 0.1 to the left of the origin and 0.2 to the right, since
    // 0.3 wide minus 0.1 leaves 0.2. The extent checks further down rely on these numbers.
    KivChordOrRest *make(int type, unsigned int length, unsigned long long time, int line = 4,
                         uint32_t status = 0, double left = 0.1, double width = 0.3)
    {
        KivChordOrRest *e = new KivChordOrRest(nullptr, type, false, line, 0, length, NORMAL_NOTE, status, time);
        own(e, left, width);
        return e;
    }
    // The argument order differs from make: time comes first, then line, then length.
    KivChordOrRest *chord(unsigned long long time, int line = 4, unsigned int length = NOTE_4)
    {
        return make(TYPE_CHORD, length, time, line);
    }
    KivChordOrRest *rest(unsigned long long time, uint32_t status = 0) { return make(TYPE_REST, NOTE_4, time, 3, status); }
    // A grace note is an ordinary chord type; only its length, GRACE_8, sets it apart.
    KivChordOrRest *grace(unsigned long long time) { return make(TYPE_CHORD, GRACE_8, time); }
    KivChordOrRest *clef(unsigned long long time) { return staffElement(new KivChordOrRest(nullptr, TYPE_CLEF, BASS_CLEF, 0, time, 0)); }
    KivChordOrRest *key(unsigned long long time, double width = 0.4)
    {
        KivChordOrRest *e = staffElement(new KivChordOrRest(nullptr, TYPE_KEYSIG, 2u, 0, time));
        // This has to follow staffElement, which sets the width to 0.4 itself and would overwrite
        // a value set earlier.
        e->m_bbox_width = width;
        return e;
    }
    KivChordOrRest *staffElement(KivChordOrRest *e)
    {
        own(e, 0.05, 0.4);
        return e;
    }
    // Takes ownership of the element, so tests may pass the raw pointer around without deleting
    // it.
    void own(KivChordOrRest *e, double left, double width)
    {
        // left is a distance to the left of the origin, so it is stored negated: 0.1 becomes an x
        // position of -0.1.
        e->m_bbox_xpos = -left;
        e->m_bbox_width = width;
        m_elements.emplace_back(e);
    }
    // Used columns, in creation order.
    std::vector<KivPositionArrayColumn *> used()
    {
        // Filtering on m_used is needed because emptying a position array keeps its columns. The
        // returned pointers belong to pa.
        std::vector<KivPositionArrayColumn *> out;
        for (unsigned i = 0; i < pa.getColumnCount(); i++)
            if (pa.getColumn(i)->m_used) out.push_back(pa.getColumn(i));
        return out;
    }

    std::vector<std::unique_ptr<KivChordOrRest>> m_elements;
    // Declared after m_elements, so it is destroyed first and the elements outlive the columns
    // that point to them.
    KivPositionArray pa;
};

} // namespace

// The shortest duration has one starting value after construction and another, four times as
// large, after empty. Code that looks for a minimum therefore has to call empty first.
TEST_F(ColumnFixture, ConstructionAndEmptyingStates)
{
    EXPECT_EQ(pa.m_min_duration, 92252160u);
    EXPECT_EQ(pa.getColumnCount(), 0u);
    EXPECT_EQ(pa.m_voice_entries.getElementSize(), 8u);
    EXPECT_EQ(pa.m_columns.getElementSize(), sizeof(void *));
    pa.setLen(2);
    pa.empty();
    EXPECT_EQ(pa.m_min_duration, 369008640u);
    // Two staves with four voices each give eight entries.
    EXPECT_EQ(pa.getVoiceEntryCount(), 8u);
}

// Elements at the same time share a column whatever their staff or voice. Slots 0, 5 and 8 stand
// for staff 0 voice 0, staff 1 voice 1 and staff 2 voice 0.
TEST_F(ColumnFixture, SimultaneousElementsShareOneColumnAcrossStaves)
{
    pa.setLen(3);
    pa.empty();
    KivChordOrRest *a = chord(0, 6, NOTE_8);     // staff 0 voice 0
    KivChordOrRest *b = chord(0, 2, NOTE_4);     // staff 1 voice 1
    KivChordOrRest *r = rest(0);                 // staff 2 voice 0
    KivChordOrRest *later = chord(NOTE_8, 6);    // staff 0 voice 0
    pa.insertChordOrRest(a, 0);
    pa.insertChordOrRest(b, 5);
    pa.insertChordOrRest(r, 8);
    pa.insertChordOrRest(later, 0);

    auto cols = used();
    ASSERT_EQ(cols.size(), 2u);
    KivPositionArrayColumn *c = cols[0];
    EXPECT_EQ(c->getElement(0), a);
    EXPECT_EQ(c->getElement(5), b);
    EXPECT_EQ(c->getElement(8), r);
    EXPECT_FALSE(c->isSlotUsed(1));
    EXPECT_TRUE(c->m_has_chord);
    EXPECT_TRUE(c->m_takes_room);
    EXPECT_FALSE(c->m_staff_elements_only);
    EXPECT_FALSE(c->m_grace_only);
    EXPECT_TRUE(c->hasNonRestElement());
    // The shortest element decides: the eighth in slot 0 wins over the quarter in slot 5.
    EXPECT_EQ(c->m_min_duration, NOTE_8);
    for (unsigned s = 0; s < 3; s++) EXPECT_EQ(c->getStaffElementCount(s), 1u) << s;
    EXPECT_DOUBLE_EQ(c->m_left_extent, 0.1);
    EXPECT_DOUBLE_EQ(c->m_right_extent, 0.2);
    EXPECT_EQ(cols[1]->m_midi_time, (unsigned long long)NOTE_8);
    EXPECT_EQ(cols[1]->getElement(0), later);

    EXPECT_EQ(pa.m_min_duration, NOTE_8);
    const KivVoiceEntry &v0 = pa.getVoiceEntry(0);
    EXPECT_EQ(v0.m_chord_count, 2);
    EXPECT_EQ(v0.m_line_sum, 12);
    EXPECT_EQ(pa.getVoiceEntry(8).m_visible_rests, 1);
}

// A grace note joins the first grace column at its time where its own slot is free, otherwise a
// new column is made. Three graces in voice 0 thus need three columns, while the one in voice 1
// fits into the first.
TEST_F(ColumnFixture, GraceNotesGetAColumnEachPerVoice)
{
    pa.setLen(1);
    pa.empty();
    KivChordOrRest *g1 = grace(NOTE_4), *g2 = grace(NOTE_4), *g3 = grace(NOTE_4);
    KivChordOrRest *other = grace(NOTE_4);
    KivChordOrRest *main = chord(NOTE_4);
    for (KivChordOrRest *g : {g1, g2, g3}) pa.insertElement(g, 0);
    pa.insertElement(other, 1);
    pa.insertChordOrRest(main, 0);

    auto cols = used();
    ASSERT_EQ(cols.size(), 4u);
    EXPECT_EQ(cols[0]->getElement(0), g1);
    EXPECT_EQ(cols[0]->getElement(1), other);
    EXPECT_EQ(cols[1]->getElement(0), g2);
    EXPECT_EQ(cols[2]->getElement(0), g3);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(cols[i]->m_grace_only) << i;
        EXPECT_TRUE(cols[i]->m_takes_room) << i;
        EXPECT_FALSE(cols[i]->m_has_chord) << i;
    }
    EXPECT_EQ(cols[3]->getElement(0), main);
    EXPECT_FALSE(cols[3]->m_grace_only);
    // Grace notes never lower the measure's shortest chord.
    EXPECT_EQ(pa.m_min_duration, NOTE_4);
}

// The key gets its own column although its staff's place beside the clef was free, so type matters
// as well as time. The second clef still finds the first clef's column after the key was added in
// between.
TEST_F(ColumnFixture, StaffElementsShareColumnsByType)
{
    pa.setLen(3);
    pa.empty();
    KivChordOrRest *c0 = clef(NOTE_2), *c2 = clef(NOTE_2), *k1 = key(NOTE_2);
    KivChordOrRest *n = chord(NOTE_2);
    pa.insertStaffElement(c0, 0);
    pa.insertStaffElement(k1, 1);
    pa.insertStaffElement(c2, 2);
    // insertStaffElement takes a staff index but insertChordOrRest takes a slot, so 4 here means
    // staff 1, voice 0.
    pa.insertChordOrRest(n, 4);

    auto cols = used();
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0]->getStaffElement(0), c0);
    EXPECT_EQ(cols[0]->getStaffElement(2), c2);
    EXPECT_EQ(cols[0]->getStaffElement(1), nullptr);
    EXPECT_TRUE(cols[0]->m_staff_elements_only);
    EXPECT_TRUE(cols[0]->m_takes_room);
    EXPECT_FALSE(cols[0]->m_grace_only);
    EXPECT_FALSE(cols[0]->hasOtherStaffElementType(TYPE_CLEF));
    EXPECT_TRUE(cols[0]->hasOtherStaffElementType(TYPE_KEYSIG));
    EXPECT_EQ(cols[1]->getStaffElement(1), k1);
    EXPECT_EQ(cols[2]->getElement(4), n); // the chord does not join a staff-element column
}

// Two kinds of invisible rest are told apart. A hidden one gives its column no room, while an
// automatically hidden one keeps the room. Neither adds to the extents, the staff's element count
// or the visible rests.
TEST_F(ColumnFixture, SilentRestsTakeNoRoomAndCountForNoCollision)
{
    pa.setLen(1);
    pa.empty();
    KivChordOrRest *hidden = rest(0, STAT_HIDDEN);
    KivChordOrRest *filler = rest(NOTE_4);
    filler->m_auto_hidden = true;
    pa.insertChordOrRest(hidden, 0);
    pa.insertChordOrRest(filler, 1);

    auto cols = used();
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_FALSE(cols[0]->m_takes_room);
    EXPECT_TRUE(cols[1]->m_takes_room); // a filler takes room unless it is hidden
    for (auto *c : cols) {
        EXPECT_EQ(c->getStaffElementCount(0), 0u);
        EXPECT_DOUBLE_EQ(c->m_right_extent, 0.0);
        EXPECT_DOUBLE_EQ(c->m_left_extent, 0.0);
        EXPECT_FALSE(c->m_grace_only);
        EXPECT_FALSE(c->hasNonRestElement());
    }
    EXPECT_EQ(pa.getVoiceEntry(0).m_visible_rests, 0);
    EXPECT_EQ(pa.getVoiceEntry(1).m_visible_rests, 0);
}

TEST_F(ColumnFixture, EmptyingKeepsColumnsForTheNextLayout)
{
    pa.setLen(1);
    pa.empty();
    // Twelve different times make twelve columns, which takes the column array past its first ten
    // records.
    for (int i = 0; i < 12; i++) pa.insertChordOrRest(chord((unsigned long long)i * NOTE_16, 4, NOTE_16), 0);
    ASSERT_EQ(pa.getColumnCount(), 12u);
    std::vector<KivPositionArrayColumn *> before;
    for (unsigned i = 0; i < 12; i++) before.push_back(pa.getColumn(i));

    pa.empty();
    EXPECT_EQ(pa.getColumnCount(), 12u);
    EXPECT_TRUE(used().empty());
    EXPECT_EQ(pa.getVoiceEntry(0).m_chord_count, 0);
    // Emptying must clear the slots as well as the used flag, or a reused column would still show
    // an element from the previous layout.
    EXPECT_FALSE(pa.getColumn(3)->isSlotUsed(0));

    // A later layout reuses the free columns in order, then appends.
    pa.insertChordOrRest(chord(0), 0);
    EXPECT_EQ(pa.getColumn(0), before[0]);
    EXPECT_TRUE(pa.getColumn(0)->m_used);
    EXPECT_EQ(pa.getColumnCount(), 12u);
}

// Columns that already exist must grow with the staff count, because a later layout reuses them.
// Without that, slot 11 (staff 2, voice 3) would lie outside a column made for one staff.
TEST_F(ColumnFixture, ResizingForMoreStavesResizesEveryColumn)
{
    pa.setLen(1);
    pa.empty();
    pa.insertChordOrRest(chord(0), 0);
    pa.setLen(3);
    EXPECT_EQ(pa.getVoiceEntryCount(), 12u);
    EXPECT_EQ(pa.getColumn(0)->getStaffCount(), 3u);
    EXPECT_EQ(pa.getColumn(0)->m_elements.getLen(), 12u);
    pa.empty();
    pa.insertChordOrRest(chord(0), 11);
    EXPECT_EQ(pa.getColumn(0)->getStaffElementCount(2), 1u);
    // Fewer staves keep the longer entry array.
    pa.setLen(2);
    EXPECT_EQ(pa.getVoiceEntryCount(), 12u);
    EXPECT_EQ(pa.getColumn(0)->getStaffCount(), 2u);
}

// An out-of-range slot is answered with STEM_DIR_NONE rather than ending the process, unlike the
// array's own accessors. With one staff, slot 3 is the last valid entry and 4 the first outside.
TEST_F(ColumnFixture, StemDirectionOutsideTheEntriesIsNone)
{
    EXPECT_EQ(pa.getStemDirection(0), STEM_DIR_NONE);
    pa.setLen(1);
    pa.empty();
    EXPECT_EQ(pa.getStemDirection(3), STEM_DIR_NONE);
    EXPECT_EQ(pa.getStemDirection(4), STEM_DIR_NONE);
    EXPECT_EQ(pa.getStemDirection(1000000), STEM_DIR_NONE);
}

// The slot step of 5 visits 0, 5, 10 and 15, one voice in each of the four staves. The check loops
// run in the same order as the insertion loops, so a single counter k pairs each slot with its
// element.
TEST_F(ColumnFixture, ManyColumnsKeepEveryPointer)
{
    // Full-width pointers in every column array: a truncated slot would fail here (or under ASan).
    pa.setLen(4);
    pa.empty();
    std::vector<KivChordOrRest *> inserted;
    for (int t = 0; t < 40; t++)
        for (unsigned slot = 0; slot < 16; slot += 5) {
            KivChordOrRest *e = chord((unsigned long long)t * NOTE_64, 4, NOTE_64);
            pa.insertChordOrRest(e, slot);
            inserted.push_back(e);
        }
    ASSERT_EQ(pa.getColumnCount(), 40u);
    size_t k = 0;
    for (unsigned t = 0; t < 40; t++)
        for (unsigned slot = 0; slot < 16; slot += 5) EXPECT_EQ(pa.getColumn(t)->getElement(slot), inserted[k++]);
}

TEST_F(ColumnFixture, ColumnMisuseIsFatal)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    pa.setLen(2);
    pa.empty();
    KivChordOrRest *c = chord(0);
    // Two staves give slots 0 to 7, so 8 is the first one that the bounds check rejects.
    EXPECT_EXIT((TO_STDERR(), pa.insertChordOrRest(c, 8)), ::testing::ExitedWithCode(255),
                "idx = 8, m_len = 8\n.*KivDynArray<T>::insert\n");
    KivChordOrRest *k = key(0);
    // A key signature may not go into a column through the chord and rest path. This failure exits
    // with code 10, unlike the 255 of the array checks. The responder is a local of the child, so
    // the parent's dialog runner is left as it was.
    EXPECT_EXIT(
        {
            TO_STDERR();
            KivScriptedResponder responder;
            KivDialogRunner::setResponder(&responder);
            pa.insertChordOrRest(chord(0), 0);
            pa.getColumn(0)->insertElement(k, 1);
        },
        ::testing::ExitedWithCode(10), "TYPE_KEYSIG\\(2\\)");
}

// ---- Spacing of the columns ----

TEST_F(ColumnFixture, ALoneWholeRestColumnIsWideOnBothSides)
{
    // Whole rests in both staves, slots 0 and 4, share one column and must end up at the same x.
    pa.setLen(2);
    pa.empty();
    KivChordOrRest *r0 = make(TYPE_REST, WHOLE_NOTE, 0, 3);
    KivChordOrRest *r1 = make(TYPE_REST, WHOLE_NOTE, 0, 3);
    pa.insertChordOrRest(r0, 0);
    pa.insertChordOrRest(r1, 4);
    int counter = 0;
    double overflow = 0;
    bool no_column = true;
    // Counter and flag are in-out values: the single column raises the counter from 0 to 1 and
    // clears no_column.
    double end = pa.computePositions(2.0, &counter, &overflow, &no_column, 0.0, 1, 1.5);
    EXPECT_EQ(counter, 1);
    EXPECT_FALSE(no_column);
    // The stretch of 1.5 applies only to the room before the rest: 2.0 + 0.858 = 2.858. The room
    // after it stays unstretched, so the end is 3.43.
    EXPECT_DOUBLE_EQ(r0->m_xpos, 2.0 + 0.572 * 1.5);
    EXPECT_DOUBLE_EQ(r1->m_xpos, r0->m_xpos);
    EXPECT_DOUBLE_EQ(end, r0->m_xpos + 0.572);
}

// The distance in front of a column depends on that column's own kind: the step from the second
// eighth to the first grace equals the step between the two graces.
TEST_F(ColumnFixture, ColumnWidthsFollowDurationsAndGraceNotes)
{
    pa.setLen(1);
    pa.empty();
    // Inserted out of order: the spacing sorts by time, staff elements and graces first.
    KivChordOrRest *q = chord(NOTE_8 * 2, 4, NOTE_4);
    KivChordOrRest *e1 = chord(0, 4, NOTE_8);
    KivChordOrRest *e2 = chord(NOTE_8, 4, NOTE_8);
    KivChordOrRest *g1 = grace(NOTE_8 * 2), *g2 = grace(NOTE_8 * 2);
    pa.insertChordOrRest(q, 0);
    pa.insertChordOrRest(e1, 0);
    pa.insertChordOrRest(e2, 0);
    pa.insertElement(g1, 0);
    pa.insertElement(g2, 0);
    int counter = 0;
    double overflow = 0;
    bool no_column = true;
    pa.computePositions(0.0, &counter, &overflow, &no_column, 0.0, 1, 1.0);
    EXPECT_EQ(counter, 5);
    // This comes to 0.4224, so the eighths stand at 0.4224 and 0.8448, the graces at 1.0824 and
    // 1.32, and the quarter at 1.716.
    const double eighth = 0.3696 + 0.2 * 0.264;
    EXPECT_NEAR(e1->m_xpos, eighth, 1e-9);
    EXPECT_NEAR(e2->m_xpos - e1->m_xpos, eighth, 1e-9);
    EXPECT_NEAR(g1->m_xpos - e2->m_xpos, 0.2376, 1e-9);
    EXPECT_NEAR(g2->m_xpos - g1->m_xpos, 0.2376, 1e-9);
    EXPECT_NEAR(q->m_xpos - g2->m_xpos, 0.396, 1e-9);
}

// When two voices have chords, the one with the higher line number gets its stems up and the other
// down. On a tie, as with 4 and 4, voice 0 goes up.
TEST_F(ColumnFixture, TwoChordVoicesStemApart)
{
    pa.setLen(1);
    struct Case {
        int line0, line1, dir0, dir1;
    } cases[] = {{8, 1, STEM_DIR_UP, STEM_DIR_DOWN}, {1, 8, STEM_DIR_DOWN, STEM_DIR_UP}, {4, 4, STEM_DIR_UP, STEM_DIR_DOWN}};
    for (const Case &c : cases) {
        // Clearing at the start of each round keeps the line sums of the previous case out of the
        // comparison.
        pa.empty();
        pa.insertChordOrRest(chord(0, c.line0), 0);
        pa.insertChordOrRest(chord(0, c.line1), 1);
        int counter = 0;
        double overflow = 0;
        bool no_column = true;
        // Stem directions are settled during the spacing, so they can be queried only after this
        // call.
        pa.computePositions(0.0, &counter, &overflow, &no_column, 0.0, 1, 1.0);
        EXPECT_EQ(pa.getStemDirection(0), c.dir0) << c.line0 << "/" << c.line1;
        EXPECT_EQ(pa.getStemDirection(1), c.dir1) << c.line0 << "/" << c.line1;
        EXPECT_EQ(pa.getStemDirection(2), STEM_DIR_NONE);
    }
}

// ---- Filling the measures of a system from a staff ----

namespace {

// Adds six consecutive measures, each one whole note long, and a staff whose voices and staff
// elements the tests fill by hand.
class AssignFixture : public ColumnFixture {
protected:
    void SetUp() override
    {
        for (int i = 0; i < COUNT; i++) {
            m_measures[i].m_midi_start = (unsigned long long)i * WHOLE_NOTE;
            m_measures[i].m_midi_end = (unsigned long long)(i + 1) * WHOLE_NOTE;
            // The array needs room for one staff before empty can prepare its voice entries.
            m_measures[i].setPositionArrayLen(1);
            m_measures[i].m_position_array.empty();
        }
    }
    void addToVoice(int v, KivChordOrRest *e)
    {
        // Drops the newest owner without comparing it to e, so the newest elements must all be
        // handed over. A clef and a key made together can then go in either order, since both
        // leave the list.
        m_elements.back().release(); // the voice owns it now
        m_elements.pop_back();
        staff.m_voices[v]->m_chord_or_rests = g_list_append(staff.m_voices[v]->m_chord_or_rests, e);
    }
    void addToStaff(KivChordOrRest *e)
    {
        m_elements.back().release();
        m_elements.pop_back();
        staff.m_staff_elements = g_list_append(staff.m_staff_elements, e);
    }
    static const int COUNT = 6;
    KivMeasure m_measures[COUNT];
    KivStaff staff{nullptr, 0.0, 20.0, 0, true};
};

} // namespace

// Both elements sit at the border between measures 2 and 3, time 3 * WHOLE_NOTE. The clef goes to
// the end of measure 2 and the key to the start of measure 3, so time alone doesn't decide the
// measure.
TEST_F(AssignFixture, KeyOpensItsMeasureAndClefClosesThePreviousOne)
{
    for (int m = 0; m < 4; m++) addToVoice(0, make(TYPE_REST, WHOLE_NOTE, (unsigned long long)m * WHOLE_NOTE, 3));
    KivChordOrRest *c = clef(3ull * WHOLE_NOTE);
    KivChordOrRest *k = key(3ull * WHOLE_NOTE, 0.45);
    addToStaff(c);
    addToStaff(k);
    int courtesy = 0;
    int highest = staff.assignElementsToMeasures(m_measures, COUNT, 0, false, &courtesy);
    EXPECT_EQ(highest, 3);
    EXPECT_EQ(courtesy, 0);
    EXPECT_EQ(c->m_measure, &m_measures[2]);
    EXPECT_EQ(k->m_measure, &m_measures[3]);
    // The room is the key's width plus 0.2: 0.45 + 0.2 = 0.65. Only the measure that receives the
    // key reserves it.
    EXPECT_NEAR(m_measures[3].m_keysig_room, 0.65, 1e-12);
    EXPECT_DOUBLE_EQ(m_measures[2].m_keysig_room, 0.0);
    EXPECT_EQ(m_measures[2].m_position_array.getColumn(0)->getStaffElement(0), c);
}

// The rests fill measures 0 to 2 and the key stands where they end. It is placed in measure 3 and
// counted as a courtesy key, but the returned highest measure stays 2 because no music reaches
// further.
TEST_F(AssignFixture, KeyAfterTheMusicIsACourtesyKey)
{
    for (int m = 0; m < 3; m++) addToVoice(0, make(TYPE_REST, WHOLE_NOTE, (unsigned long long)m * WHOLE_NOTE, 3));
    KivChordOrRest *k = key(3ull * WHOLE_NOTE);
    addToStaff(k);
    int courtesy = 0;
    EXPECT_EQ(staff.assignElementsToMeasures(m_measures, COUNT, 0, false, &courtesy), 2);
    EXPECT_EQ(courtesy, 1);
    EXPECT_EQ(k->m_measure, &m_measures[3]);
}

TEST_F(AssignFixture, MusicPastTheLastRecordStaysInsideTheRow)
{
    // Elements beyond the records (a short time signature on a full system) stay in the last
    // record allowed instead of running past the array.
    for (int m = 0; m < 10; m++) addToVoice(1, make(TYPE_REST, WHOLE_NOTE, (unsigned long long)m * WHOLE_NOTE, 3));
    addToStaff(key(9ull * WHOLE_NOTE));
    int courtesy = 0;
    // Passing 4 instead of COUNT leaves records 4 and 5 as real memory behind the limit, so a
    // write past it can be detected below. Rests from measures 4 to 9 must all land in records 0
    // to 3.
    int highest = staff.assignElementsToMeasures(m_measures, 4, 0, false, &courtesy);
    EXPECT_EQ(highest, 3);
    for (GList *l = staff.m_voices[1]->m_chord_or_rests; l; l = l->next) {
        KivMeasure *m = static_cast<KivChordOrRest *>(l->data)->m_measure;
        EXPECT_TRUE(m >= &m_measures[0] && m <= &m_measures[3]);
    }
    EXPECT_EQ(m_measures[4].m_position_array.getColumnCount(), 0u);
}
