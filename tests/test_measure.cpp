/*
 * Checks how one measure numbers itself, links to a bar-line record, reserves room beside its bar
 * line, places its columns and draws the line. A typical case sets the type bits of a record,
 * hands the record to a measure and compares the resulting distances or pixels with literal
 * numbers. Records and elements stay owned by the test or its fixture, while the measure holds
 * plain pointers to them. Drawing is judged from the bytes of an in-memory cairo image, so line
 * position and width are measured directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include <cairo.h>

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivScoreConstants.h"

namespace {

// Returns a heap-allocated record that the caller owns and must wrap in a unique_ptr or delete.
// The measure pointer of the record is not set here; only setMeasureNumber is expected to fill it.
SpecialMeasure *record(int number, int type, bool hide = false)
{
    SpecialMeasure *s = new SpecialMeasure();
    s->m_measure_number = number;
    s->m_type = type;
    s->m_hide_following = hide;
    return s;
}

} // namespace

// A new measure already has its number text formatted, and the missing record is reported as type
// 0. The position array starts at length 0, which is why the placing tests size it before they
// insert elements.
TEST(KivMeasure, ConstructionDefaults)
{
    KivMeasure m;
    EXPECT_EQ(m.m_measure_number, 1);
    EXPECT_STREQ(m.getMeasureNumberText(), "1");
    EXPECT_DOUBLE_EQ(m.m_spread, 1.0);
    EXPECT_FALSE(m.m_own_spread);
    EXPECT_FALSE(m.m_no_chord_columns);
    EXPECT_EQ(m.m_special_measure, nullptr);
    EXPECT_EQ(m.getSpecType(), 0);
    EXPECT_EQ(m.getPositionArrayLen(), 0u);
    m.setPositionArrayLen(3);
    EXPECT_EQ(m.getPositionArrayLen(), 3u);
}

TEST(KivMeasure, SpacesByBarKind)
{
    // The expected spaces on either side of the bar line. The time-signature bit sets only the
    // space before, while the bar kind still decides the space after: TIMSIG | REPEAT_OPEN gives
    // 0.37 before instead of 0.308, but keeps 0.528 after. An unknown kind such as 7 and a bare
    // alternative mark such as REP1START fall back to the plain 0.1628.
    struct Case {
        int type;
        double before, after;
    } cases[] = {
        {REPEAT_NONE, 0.1628, 0.1628},
        {REPEAT_OPEN, 0.308, 0.528},
        {REPEAT_CLOSE, 0.308, 0.528},
        {REPEAT_OPEN_CLOSE, 0.528, 0.528},
        {DOUBLE_BAR, 0.088, 0.264},
        {END_BAR, 0.352, 0.352},
        {7, 0.1628, 0.1628},
        {REP1START, 0.1628, 0.1628},
        {TIMSIG, 0.37, 0.1628},
        {TIMSIG | REPEAT_OPEN, 0.37, 0.528},
        {TIMSIG | END_BAR | REP2END, 0.37, 0.352},
        {2 * TIMSIG | DOUBLE_BAR, 0.088, 0.264}, // a top byte other than 1 is no time signature
    };
    // A measure without any record must give the same spaces as a record of type REPEAT_NONE.
    KivMeasure plain;
    EXPECT_DOUBLE_EQ(plain.getSpaceBefore(), 0.1628);
    EXPECT_DOUBLE_EQ(plain.getSpaceAfter(), 0.1628);
    for (const Case &c : cases) {
        // Declared before the measure, so the record is destroyed after it and the borrowed
        // pointer stays valid for the measure's whole life.
        std::unique_ptr<SpecialMeasure> s(record(1, c.type));
        KivMeasure m;
        m.m_special_measure = s.get();
        EXPECT_DOUBLE_EQ(m.getSpaceBefore(), c.before) << std::hex << c.type;
        EXPECT_DOUBLE_EQ(m.getSpaceAfter(), c.after) << std::hex << c.type;
        EXPECT_EQ(m.getSpecType(), c.type);
    }
}

TEST(KivMeasure, HideFollowingOnlyAfterClosingBars)
{
    // The flag is set in every case, so the result depends on the bar kind alone. Only a closing
    // repeat or an end bar lets it through, and an added alternative mark such as REP1END does not
    // block it. REPEAT_OPEN_CLOSE does not count as closing here.
    struct Case {
        int type;
        bool hides;
    } cases[] = {{REPEAT_CLOSE, true}, {END_BAR, true}, {END_BAR | REP1END, true}, {REPEAT_OPEN, false},
                 {DOUBLE_BAR, false}, {REPEAT_OPEN_CLOSE, false}, {TIMSIG, false}};
    for (const Case &c : cases) {
        std::unique_ptr<SpecialMeasure> s(record(1, c.type));
        KivMeasure m;
        m.m_hide_following = true;
        m.m_special_measure = s.get();
        EXPECT_EQ(m.getHideFollowing(), c.hides) << c.type;
    }
    KivMeasure without;
    without.m_hide_following = true; // left over from an earlier record
    EXPECT_FALSE(without.getHideFollowing());
}

// The probes bracket the tolerance around each edge. At the start a distance of 0.39 on either
// side is near and 0.41 is not; at the end 0.3 is near and 0.5 is not.
TEST(KivMeasure, NearStartAndEnd)
{
    KivMeasure m;
    m.m_start_x = 3.0;
    m.m_end_x = 6.0;
    EXPECT_TRUE(m.isNearStart(3.39));
    EXPECT_TRUE(m.isNearStart(2.61));
    EXPECT_FALSE(m.isNearStart(3.41));
    EXPECT_TRUE(m.isNearEnd(5.7));
    EXPECT_FALSE(m.isNearEnd(5.5));
}

TEST(KivMeasure, NumberingLinksTheRecordOfTheNumber)
{
    // The list nodes only point to these records. Freeing a list leaves them alive, so they are
    // deleted one by one at the end of the test.
    SpecialMeasure *s5 = record(5, END_BAR, true);
    SpecialMeasure *s7 = record(7, REPEAT_OPEN);
    GList *list = g_list_append(g_list_append(nullptr, s5), s7);

    KivMeasure m;
    // Finding a record for the new number sets links in both directions and copies its hide flag
    // into the measure.
    m.setMeasureNumber(5, list, false);
    EXPECT_EQ(m.m_measure_number, 5);
    EXPECT_STREQ(m.getMeasureNumberText(), "5");
    EXPECT_EQ(m.m_special_measure, s5);
    EXPECT_EQ(s5->m_measure, &m);
    EXPECT_TRUE(m.m_hide_following);
    EXPECT_TRUE(m.getHideFollowing());

    // The same number without force keeps the link, even to a record removed meanwhile.
    GList *without = g_list_remove(g_list_copy(list), s5);
    // The number is unchanged and force is false, so no lookup happens. Code that removes a record
    // must therefore renumber with force, or the measure goes on pointing at the removed record.
    m.setMeasureNumber(5, without, false);
    EXPECT_EQ(m.m_special_measure, s5);
    m.setMeasureNumber(5, without, true);
    EXPECT_EQ(m.m_special_measure, nullptr);
    EXPECT_TRUE(m.m_hide_following); // kept, but ignored without a record
    EXPECT_FALSE(m.getHideFollowing());

    // A changed number triggers the lookup without force. Record 7 does not hide, so the flag kept
    // from record 5 is overwritten; number 8 has no record and clears the link.
    m.setMeasureNumber(7, list, false);
    EXPECT_EQ(m.m_special_measure, s7);
    EXPECT_FALSE(m.m_hide_following);
    m.setMeasureNumber(8, list, false);
    EXPECT_EQ(m.m_special_measure, nullptr);

    // The copy made by g_list_copy has its own nodes, so both lists are freed. The measure's link
    // is already null here, so deleting the records leaves it no dangling pointer.
    g_list_free(without);
    g_list_free(list);
    delete s5;
    delete s7;
}

TEST(KivMeasure, NumberTexts)
{
    // The text holds at most seven characters and the minus sign counts as one of them, so
    // INT_MIN, -2147483648, becomes "-214748". Only the text is cut; the stored number keeps its
    // full value.
    struct Case {
        int number;
        const char *text;
    } cases[] = {{1, "1"}, {42, "42"}, {999, "999"}, {1234567, "1234567"}, {-3, "-3"},
                 {12345678, "1234567"}, {INT_MAX, "2147483"}, {INT_MIN, "-214748"}};
    KivMeasure m;
    for (const Case &c : cases) {
        // Force makes the first case run as well, because its number 1 equals the default and
        // would otherwise count as unchanged.
        m.setMeasureNumber(c.number, nullptr, true);
        EXPECT_STREQ(m.getMeasureNumberText(), c.text) << c.number;
        EXPECT_EQ(m.m_measure_number, c.number);
    }
}

// ---- Placing and spreading ----

namespace {

// Owns the elements that the placing tests insert. The measures are locals of the test body and
// die before the fixture's members, so the elements outlive every position array that refers to
// them.
class PlacingFixture : public ::testing::Test {
protected:
    KivChordOrRest *make(int type, unsigned int length, unsigned long long time)
    {
        // Ownership passes to m_elements straight away. The bounding box is then set by hand, so
        // the layout numbers do not depend on measuring a glyph.
        KivChordOrRest *e = new KivChordOrRest(nullptr, type, false, 4, 0, length, NORMAL_NOTE, 0, time);
        m_elements.emplace_back(e);
        e->m_bbox_xpos = -0.1;
        e->m_bbox_width = 0.3;
        return e;
    }
    // Runs the placement with fresh counters and returns the x where the measure ends. The other
    // results are dropped, so tests read what they need from the measure itself.
    double place(KivMeasure &m, double x)
    {
        int counter = 0;
        double overflow = 0.0;
        bool no_column = true;
        return m.placeElements(x, &counter, &overflow, &no_column);
    }
    std::vector<std::unique_ptr<KivChordOrRest>> m_elements;
};

} // namespace

TEST_F(PlacingFixture, PlainMeasurePlacesItsColumnsAfterTheBarLine)
{
    KivMeasure m;
    m.setPositionArrayLen(1);
    m.m_position_array.empty();
    KivChordOrRest *r = make(TYPE_REST, WHOLE_NOTE, 0);
    m.m_position_array.insertChordOrRest(r, 0);
    m.m_spread = 1.25;
    // The line lands at 10 + 0.1628 and the column area begins another 0.1628 later, at 10.3256.
    // The spread of 1.25 stretches the 0.572 lead before the rest to 0.715, but not the 0.572 that
    // follows it.
    double end = place(m, 10.0);
    EXPECT_DOUBLE_EQ(m.m_start_x, 10.1628);
    EXPECT_NEAR(r->m_xpos, 10.3256 + 0.572 * 1.25, 1e-9);
    EXPECT_NEAR(end, r->m_xpos + 0.572, 1e-9);
    EXPECT_DOUBLE_EQ(m.m_end_x, end);
    EXPECT_FALSE(m.m_no_chord_columns);

    // Spreading moves the bar line by the shift and the column by shift + share.
    double next = m.spread(0.2, 0.5);
    EXPECT_DOUBLE_EQ(m.m_start_x, 10.6628);
    EXPECT_NEAR(r->m_xpos, 10.3256 + 0.572 * 1.25 + 0.7, 1e-9);
    EXPECT_NEAR(next, 0.9, 1e-12);
}

TEST_F(PlacingFixture, MeasureOfStaffElementsOnlyHasNoChordColumns)
{
    KivMeasure m;
    m.setPositionArrayLen(1);
    m.m_position_array.empty();
    // Built without the helper because a clef uses another constructor, so it has to be handed to
    // m_elements explicitly.
    KivChordOrRest *clef = new KivChordOrRest(nullptr, TYPE_CLEF, BASS_CLEF, 0, 0ull, 0);
    m_elements.emplace_back(clef);
    m.m_position_array.insertStaffElement(clef, 0);
    place(m, 0.0);
    // The flag is false in a new measure, so this passes only if the placement sets it.
    EXPECT_TRUE(m.m_no_chord_columns);
}

TEST_F(PlacingFixture, TimeSignatureRoomCountsOnlyAfterALeadingKeyChange)
{
    // Distance from the first-column x to a rest after a key change, with and without a
    // time-signature change in the record.
    auto distance = [&](int type) {
        std::unique_ptr<SpecialMeasure> s(record(1, type));
        KivMeasure m;
        m.m_special_measure = s.get();
        m.setPositionArrayLen(1);
        m.m_position_array.empty();
        KivChordOrRest *key = new KivChordOrRest(nullptr, TYPE_KEYSIG, 2u, 0, 0ull);
        m_elements.emplace_back(key);
        key->m_bbox_width = 0.5;
        KivChordOrRest *r = make(TYPE_REST, NOTE_2, 0);
        m.m_position_array.insertStaffElement(key, 0);
        m.m_position_array.insertChordOrRest(r, 0);
        place(m, 0.0);
        return r->m_xpos - (m.m_start_x + m.getSpaceBefore());
    };
    // With equal bar kinds the time signature adds exactly 0.5 after the key change. The second
    // check shows that the open repeat by itself adds nothing to this distance, so the 0.5 belongs
    // to the time signature.
    EXPECT_NEAR(distance(TIMSIG | REPEAT_OPEN) - distance(REPEAT_OPEN), 0.5, 1e-9);
    EXPECT_NEAR(distance(REPEAT_OPEN) - distance(REPEAT_NONE), 0.0, 1e-9);
}

// ---- Drawing of the start bar line ----

namespace {

// Draws one measure's bar line at 100 pixels per staff unit and probes the pixels.
class BarDrawing : public ::testing::Test {
protected:
    // The 700 by 300 pixel image covers 7 by 3 staff units at this zoom. Probes must stay inside
    // that area, since the pixel readers do no bounds check.
    static constexpr double ZOOM = 100.0;
    static constexpr double TOP = 0.5, STAFF_BOTTOM = 1.38, BAR_BOTTOM = 2.5;

    void SetUp() override
    {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 700, 300);
        m_measure.m_start_x = 2.0;
        m_measure.m_end_x = 5.0;
    }
    void TearDown() override { cairo_surface_destroy(m_surface); }

    // Draws on a freshly painted white page, so one test can call it repeatedly without older ink.
    // A negative type means no record. Position 0 puts the line at the measure's start of 2.0;
    // positions 1 and 2 stand for the start and end of the system and use bar_pos instead.
    void draw(int type, int position, double bar_pos, bool courtesy = false, bool alternative_open = false)
    {
        // The reset deletes the previous record, so the measure's pointer has to be replaced
        // before anything is drawn.
        m_record.reset(type >= 0 ? record(1, type) : nullptr);
        m_measure.m_special_measure = m_record.get();
        cairo_t *cr = cairo_create(m_surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        m_measure.draw(cr, position, bar_pos, 0.0, 0.0, TOP, BAR_BOTTOM, STAFF_BOTTOM, 0.0, 0.0, 0.0, ZOOM, 10,
                       alternative_open, courtesy);
        cairo_destroy(cr);
        // Pending drawing must be flushed before the image bytes are read directly.
        cairo_surface_flush(m_surface);
    }
    bool dark(double x, double y) const
    {
        // Coordinates are cut down to whole pixels, so (2.0, 1.0) reads pixel (200, 100). The
        // shift by 8 picks the green channel, which is enough because the page is white and the
        // probed lines are dark.
        int px = (int)(x * ZOOM), py = (int)(y * ZOOM);
        const unsigned char *row = cairo_image_surface_get_data(m_surface) + py * cairo_image_surface_get_stride(m_surface);
        uint32_t pixel = ((const uint32_t *)row)[px];
        return ((pixel >> 8) & 0xff) < 128;
    }
    // Ink across the row y within x +- half (staff units), in pixels: a line's drawn width.
    double ink(double x, double y, double half = 0.04) const
    {
        const unsigned char *row =
            cairo_image_surface_get_data(m_surface) + (int)(y * ZOOM) * cairo_image_surface_get_stride(m_surface);
        double sum = 0;
        for (int px = (int)((x - half) * ZOOM); px <= (int)((x + half) * ZOOM); px++)
            sum += (255 - ((((const uint32_t *)row)[px] >> 8) & 0xff)) / 255.0;
        return sum;
    }
    int darkPixels() const
    {
        // Scans the whole page, so a result of 0 rules out a bar line anywhere and not just at the
        // probed spots.
        int n = 0;
        const unsigned char *data = cairo_image_surface_get_data(m_surface);
        int stride = cairo_image_surface_get_stride(m_surface);
        for (int y = 0; y < 300; y++)
            for (int x = 0; x < 700; x++)
                if ((((const uint32_t *)(data + y * stride))[x] >> 8 & 0xff) < 128) n++;
        return n;
    }

    cairo_surface_t *m_surface = nullptr;
    KivMeasure m_measure;
    std::unique_ptr<SpecialMeasure> m_record;
    const double MID = 1.0;
};

} // namespace

TEST_F(BarDrawing, PlainBarLinesOfASystem)
{
    draw(-1, 1, 0.5); // measure 0 without record: its start is the staff start
    EXPECT_EQ(darkPixels(), 0);
    draw(-1, 0, 0.5);
    EXPECT_NEAR(ink(2.0, MID, 0.04), 3, 0.3);
    EXPECT_TRUE(dark(2.0, BAR_BOTTOM - 0.05)); // down to the bar bottom
    draw(-1, 2, 6.0);
    EXPECT_NEAR(ink(6.0, MID, 0.07), 6, 0.3); // the final line at the staff's end is thicker
    EXPECT_FALSE(dark(2.0, MID));
    draw(-1, 2, 6.0, true);
    EXPECT_EQ(darkPixels(), 0);
}

TEST_F(BarDrawing, RepeatOpenAtTheSystemStart)
{
    // The lines run rightwards from bar_pos: the thick one is centred at 1.068, the thin one at
    // 1.2, and the dots follow 0.176 further on at 1.376. The probe at 0.418 falls halfway between
    // the two dots and must stay white.
    draw(REPEAT_OPEN, 1, 1.0);
    EXPECT_NEAR(ink(1.068, MID, 0.07), 10, 0.3); // thick line
    EXPECT_FALSE(dark(1.15, MID));
    EXPECT_NEAR(ink(1.2, MID, 0.04), 3, 0.3); // thin line 0.132 right of the thick one
    EXPECT_TRUE(dark(1.376, STAFF_BOTTOM - 0.308));
    EXPECT_TRUE(dark(1.376, STAFF_BOTTOM - 0.528));
    EXPECT_FALSE(dark(1.376, STAFF_BOTTOM - 0.418));
    EXPECT_FALSE(dark(2.0, MID));
}

TEST_F(BarDrawing, ClosingBarsInsideTheSystem)
{
    // Closing bars are built leftwards from the measure's start, with the thick line on 2.0 and
    // the thin one at 1.868. The repeat dots at 1.692 mirror the 0.176 gap of the opening repeat.
    draw(END_BAR, 0, 0.5);
    EXPECT_NEAR(ink(2.0, MID, 0.07), 10, 0.3);
    EXPECT_NEAR(ink(1.868, MID, 0.04), 3, 0.3);
    draw(REPEAT_CLOSE, 0, 0.5);
    EXPECT_NEAR(ink(2.0, MID, 0.07), 10, 0.3);
    EXPECT_TRUE(dark(1.692, STAFF_BOTTOM - 0.308));
    draw(DOUBLE_BAR, 0, 0.5);
    EXPECT_NEAR(ink(1.912, MID, 0.04), 3, 0.3);
    EXPECT_NEAR(ink(2.0, MID, 0.04), 3, 0.3);
    draw(DOUBLE_BAR, 1, 0.5); // nothing at the system start
    EXPECT_EQ(darkPixels(), 0);
    draw(END_BAR, 2, 6.0, true); // the courtesy slot draws no closing bar
    EXPECT_EQ(darkPixels(), 0);
    draw(REPEAT_OPEN_CLOSE, 2, 6.0); // at the system end only its closing half
    EXPECT_NEAR(ink(6.0, MID, 0.07), 10, 0.3);
    EXPECT_TRUE(dark(6.0 - 0.308, STAFF_BOTTOM - 0.308));
    EXPECT_FALSE(dark(6.0 + 0.308, STAFF_BOTTOM - 0.308));
}

TEST_F(BarDrawing, AlternativeMarksAndTheBarLineLength)
{
    // This probe lies at 1.94, between the bottom of the staff at 1.38 and the end of the bar line
    // at 2.5, and so tells a line that stops at the staff from one that runs on.
    const double below_staff = (STAFF_BOTTOM + BAR_BOTTOM) / 2;
    const double hook = TOP - 0.1; // the bracket runs 0.2 above the bar top
    // Hook and length vary independently: REP1START has the hook but a short line, REP2START and
    // REP1END have the hook and a full line, and REP2END has neither.
    draw(REP1START, 0, 0.5);
    EXPECT_TRUE(dark(2.0, hook));
    EXPECT_TRUE(dark(2.0, STAFF_BOTTOM - 0.05));
    EXPECT_FALSE(dark(2.0, below_staff)); // stops at this staff's bottom
    draw(REP2START, 0, 0.5);
    EXPECT_TRUE(dark(2.0, hook));
    EXPECT_TRUE(dark(2.0, below_staff));
    draw(REP2END, 0, 0.5);
    EXPECT_FALSE(dark(2.0, hook));
    EXPECT_FALSE(dark(2.0, below_staff));
    draw(REP1END, 0, 0.5);
    EXPECT_TRUE(dark(2.0, hook));
    EXPECT_TRUE(dark(2.0, below_staff));
    draw(REP1START | REP2END, 1, 0.5); // marks only: nothing but the hook at the system start
    EXPECT_TRUE(dark(0.5, hook));
    EXPECT_FALSE(dark(0.5, MID));
    // An alternative still open runs its bracket line on through the measure.
    draw(-1, 0, 0.5, false, true);
    // The measure has no record here, so the line above it at x 3.5, midway between its edges,
    // comes from the alternative_open argument alone.
    EXPECT_TRUE(dark(3.5, TOP - 0.2));
}

TEST_F(BarDrawing, TimeSignatureChangesDrawWithoutAFontLoaded)
{
    // The digits are music-font glyphs; without the font only the bar lines are checked.
    draw(TIMSIG, 0, 0.5);
    EXPECT_NEAR(ink(2.0, 1.2, 0.04), 3, 0.3);
    draw(TIMSIG, 1, 0.5); // a bare change at the system start is drawn by the staff start
    EXPECT_EQ(darkPixels(), 0);
    // The courtesy slot leaves out the closing repeat even when a time signature stands in the
    // same record.
    draw(TIMSIG | REPEAT_CLOSE, 2, 6.0, true);
    EXPECT_EQ(darkPixels(), 0);
}
