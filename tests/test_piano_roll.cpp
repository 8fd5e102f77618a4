// Piano-roll geometry without a window: where a note is drawn, what a click hits, the zoom
// steps, the grid level drags snap to, and the times and pitch a drag gives.

#include <gtest/gtest.h>

#include "importers/KivPianoRoll.h"

namespace {

// Times are whole ticks. A quarter is 32 128ths of 360360 ticks each, and at zoom 1 a 128th is one
// pixel wide, so a quarter takes 32 pixels and an eighth 16.
constexpr unsigned long long QUARTER = 11531520ULL;
constexpr unsigned long long EIGHTH = 5765760ULL;

}   // namespace

TEST(PianoRoll, NoteRectangleFollowsTimePitchAndScroll)
{
    struct Case { double zoom, scrollX, scrollY; double x, y, width; };
    // x is 50 plus the start in 128ths times the zoom, less the scroll: 50 + 32 = 82, and 52 when
    // scrolled by 30. The width is cut to whole pixels while x is not: at zoom 8/3 a quarter gives
    // 85.33, so 85.
    const Case cases[] = {
        {1.0, 0.0, 0.0, 82.0, 1172.0, 32.0},
        {1.0, 30.0, 800.0, 52.0, 372.0, 32.0},
        {8.0 / 3.0, 0.0, 0.0, 50.0 + 32.0 * 8.0 / 3.0, 1172.0, 85.0},
        {0.25, 0.0, 0.0, 58.0, 1172.0, 8.0},
    };
    for (const Case &c : cases) {
        const KivRollRect r = KivPianoRoll::noteRect(QUARTER, 2 * QUARTER, 60, c.zoom, c.scrollX, c.scrollY);
        EXPECT_DOUBLE_EQ(r.m_x, c.x) << c.zoom;
        EXPECT_DOUBLE_EQ(r.m_y, c.y) << c.zoom;
        EXPECT_DOUBLE_EQ(r.m_width, c.width) << c.zoom;
        EXPECT_DOUBLE_EQ(r.m_height, 12.0);
    }
    // A semitone is one 20-pixel row; pitch 120 has the top row.
    EXPECT_DOUBLE_EQ(KivPianoRoll::noteTop(61, 0.0) - KivPianoRoll::noteTop(60, 0.0), -20.0);
    // The note is 12 pixels high in a row of 20, which leaves 4 above it and 4 below.
    EXPECT_DOUBLE_EQ(KivPianoRoll::rowTop(60, 0.0), KivPianoRoll::noteTop(60, 0.0) - 4.0);
    // Times count in whole 128ths before the zoom.
    EXPECT_DOUBLE_EQ(KivPianoRoll::timeToX(360359, 8.0), 0.0);
    // The place in the octave decides: 61 and 10 leave 1 and 10 when divided by 12, both black
    // keys, while 60 leaves 0, a C.
    EXPECT_TRUE(KivPianoRoll::isBlackKey(61));
    EXPECT_FALSE(KivPianoRoll::isBlackKey(60));
    EXPECT_TRUE(KivPianoRoll::isBlackKey(10));
}

TEST(PianoRoll, HitTestBoundsAreInclusive)
{
    struct Case { double x, y; bool hit; };
    // The quarter at 11531520, pitch 60, spans x 82..114 and y 1172..1184 unscrolled.
    const Case cases[] = {
        {82, 1172, true}, {114, 1184, true}, {98, 1178, true}, {81.9, 1178, false},
        {114.1, 1178, false}, {98, 1171.9, false}, {98, 1184.1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KivPianoRoll::hitTest(QUARTER, 2 * QUARTER, 60, c.x, c.y, 1.0, 0.0, 0.0), c.hit)
            << c.x << "," << c.y;
    // Scrolling by 10 and 100 moves the top left corner from 82, 1172 to 72, 1072, and it must
    // still count as a hit.
    EXPECT_TRUE(KivPianoRoll::hitTest(QUARTER, 2 * QUARTER, 60, 72, 1072, 1.0, 10.0, 100.0));
}

TEST(PianoRoll, PressNearAnEdgeResizesElseMoves)
{
    struct Case { double x; KivPianoRoll::DragMode mode; };
    // The note spans 82 to 114. A press 5 pixels inside either end (87, 109) still takes that end,
    // one 6 pixels inside (88, 108) moves the whole note.
    const Case cases[] = {
        {82.0, KivPianoRoll::DRAG_START}, {87.0, KivPianoRoll::DRAG_START}, {88.0, KivPianoRoll::DRAG_MOVE},
        {98.0, KivPianoRoll::DRAG_MOVE},  {108.0, KivPianoRoll::DRAG_MOVE},  {109.0, KivPianoRoll::DRAG_END},
        {114.0, KivPianoRoll::DRAG_END},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KivPianoRoll::dragModeAt(QUARTER, 2 * QUARTER, c.x, 1.0, 0.0), c.mode) << c.x;
    // A note narrower than both grab zones takes a new start first.
    EXPECT_EQ(KivPianoRoll::dragModeAt(QUARTER, QUARTER + 720720, 84.0, 1.0, 0.0), KivPianoRoll::DRAG_START);
}

TEST(PianoRoll, ZoomStepsAreCapped)
{
    double zoom = 1.0;
    // A step multiplies by 8/3. The third would give 512/27, about 19, and is held at 8.
    const double in[] = {8.0 / 3.0, 64.0 / 9.0, 8.0};
    for (double expected : in) {
        zoom = KivPianoRoll::zoomIn(zoom);
        EXPECT_DOUBLE_EQ(zoom, expected);
    }
    EXPECT_DOUBLE_EQ(KivPianoRoll::zoomIn(zoom), 8.0);
    zoom = 1.0;
    // A step out multiplies by 3/8. The second would give about 0.14 and is held at 0.25, where
    // the zoom then stays.
    const double out[] = {0.375, 0.25, 0.25};
    for (double expected : out) {
        zoom = KivPianoRoll::zoomOut(zoom);
        EXPECT_DOUBLE_EQ(zoom, expected);
    }
}

TEST(PianoRoll, FinestGridLevelDrawnSetsTheSnap)
{
    // The level must be finer than the denominator and its lines far enough apart to be drawn; 0
    // means that none is. At zoom 8/3 sixteenths lie 21.3 pixels apart and are drawn, while 32nds
    // at 10.7 are not. At 64/9 the 64ths, 14.2 apart, still are.
    struct Case { double zoom; int denominator; int level; };
    const Case cases[] = {
        {1.0, 4, 8}, {8.0 / 3.0, 4, 16}, {64.0 / 9.0, 4, 64}, {8.0, 4, 64}, {0.375, 4, 0},
        {0.5, 2, 4}, {0.25, 2, 0}, {1.0, 8, 0}, {8.0 / 3.0, 8, 16}, {8.0, 16, 64}, {8.0, 64, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KivPianoRoll::finestGridLevel(c.zoom, c.denominator), c.level) << c.zoom << " " << c.denominator;
    EXPECT_EQ(KivPianoRoll::gridStep(8), EIGHTH);
    // Level 1 is a whole note, four quarters of 11531520 ticks.
    EXPECT_EQ(KivPianoRoll::gridStep(1), 46126080ULL);
}

TEST(PianoRoll, VerticalDragChangesThePitchByRows)
{
    struct Case { int pitch; double dy; int result; };
    // The pitch falls by dy / 20 rounded up, so the directions differ: 3 pixels down already give
    // the next lower pitch, while going up takes a full 20. The result is held within 0 to 127:
    // 126 dragged up three rows stops at 127.
    const Case cases[] = {
        {60, -20, 61}, {60, 3, 59}, {60, -1, 60}, {60, 0, 60}, {60, 40, 58}, {60, -21, 61},
        {126, -60, 127}, {1, 100, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(KivPianoRoll::draggedPitch(c.pitch, c.dy), c.result) << c.dy;
}

TEST(PianoRoll, SnapRoundsToTheGridAndNeverBeforeZero)
{
    // At zoom 1 an eighth is 16 pixels: 7.9 pixels rounds down, 8 up.
    EXPECT_EQ(KivPianoRoll::snap(7.9, 1.0, 8), 0u);
    EXPECT_EQ(KivPianoRoll::snap(8.0, 1.0, 8), EIGHTH);
    // 40 pixels are two and a half eighths, and the half rounds up to three.
    EXPECT_EQ(KivPianoRoll::snap(40.0, 1.0, 8), 3 * EIGHTH);
    // The result is unsigned, so a negative position has to be caught before it is converted.
    EXPECT_EQ(KivPianoRoll::snap(-30.0, 1.0, 8), 0u);
    // 85 pixels at zoom 8/3 are 31.875 128ths, or 3.98 sixteenths, which rounds to 4. The width
    // cut to whole pixels thus still leads back to a full quarter.
    EXPECT_EQ(KivPianoRoll::snap(85.0, 8.0 / 3.0, 16), 4 * 2882880ULL);
}

TEST(PianoRoll, DraggedTimesKeepStartBeforeEnd)
{
    struct Case {
        const char *what;
        int mode;
        unsigned long long start, end;
        double dx;
        unsigned long long newStart, newEnd;
    };
    // All rows use zoom 1 and the eighth grid, so 16 pixels are one step. Moving left by 100 puts
    // both ends below 0, where they snap to 0, and the end is then set one step later: the quarter
    // shrinks to an eighth. A dragged end stops one step short of the other one. The last note is
    // shorter than a step, so its start has no room and stays at 0.
    const Case cases[] = {
        {"move right an eighth", KivPianoRoll::DRAG_MOVE, QUARTER, 2 * QUARTER, 16, QUARTER + EIGHTH,
         2 * QUARTER + EIGHTH},
        {"move left past 0", KivPianoRoll::DRAG_MOVE, QUARTER, 2 * QUARTER, -100, 0, EIGHTH},
        {"new start earlier", KivPianoRoll::DRAG_START, QUARTER, 2 * QUARTER, -16, EIGHTH, 2 * QUARTER},
        {"new start past the end", KivPianoRoll::DRAG_START, QUARTER, 2 * QUARTER, 80, 2 * QUARTER - EIGHTH,
         2 * QUARTER},
        {"new start left of 0", KivPianoRoll::DRAG_START, QUARTER, 2 * QUARTER, -200, 0, 2 * QUARTER},
        {"new end later", KivPianoRoll::DRAG_END, QUARTER, 2 * QUARTER, 32, QUARTER, 3 * QUARTER},
        {"new end before the start", KivPianoRoll::DRAG_END, QUARTER, 2 * QUARTER, -80, QUARTER, QUARTER + EIGHTH},
        {"short note at 0, new start later", KivPianoRoll::DRAG_START, 0, 720720, 30, 0, 720720},
    };
    for (const Case &c : cases) {
        // Both start at 0, so a call that left them unset would fail the strict comparison below,
        // which also rules out notes of no length.
        unsigned long long s = 0, e = 0;
        KivPianoRoll::draggedTimes(c.mode, c.start, c.end, c.dx, 1.0, 8, &s, &e);
        EXPECT_EQ(s, c.newStart) << c.what;
        EXPECT_EQ(e, c.newEnd) << c.what;
        EXPECT_LT(s, e) << c.what;
    }
}
