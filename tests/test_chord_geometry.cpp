// Chord geometry: head sides and stem position, stem ends, stacked signs, boxes, the choice of
// the stem direction, the vertical extent and the shifts between voices of one column.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivMeasure.h"
#include "score/KivPositionArray.h"
#include "score/KivPositionArrayColumn.h"
#include "support/ScoreBuilder.h"
#include "support/TraceCapture.h"

namespace {

constexpr double EPS = 1e-9;
constexpr unsigned int FIXED_UP = STAT_USER_STEM_DIR | STAT_UP;
constexpr unsigned int FIXED_DOWN = STAT_USER_STEM_DIR;

class ChordGeometry : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (KivResource::m_font_face == nullptr) KivResource::initFonts(KivResource::getFontPath().c_str());
    }

    // A chord of the current voice on the lines, placed and measured like after an edit.
    KivChordOrRest *chord(std::vector<int> lines, unsigned int length, unsigned int status, int dots = 0)
    {
        std::vector<std::pair<int, unsigned int>> notes;
        for (int line : lines) notes.push_back({line, 0u});
        KivChordOrRest *c = nullptr;
        switch (notes.size()) {
        case 1: b.chordOnLines({notes[0]}, length, dots, status); break;
        case 2: b.chordOnLines({notes[0], notes[1]}, length, dots, status); break;
        case 3: b.chordOnLines({notes[0], notes[1], notes[2]}, length, dots, status); break;
        default: ADD_FAILURE() << "1 to 3 lines"; return nullptr;
        }
        c = b.last();
        return place(c);
    }

    static KivChordOrRest *place(KivChordOrRest *c)
    {
        c->reconfigure();
        c->xPositNotes();
        c->computeBbox();
        return c;
    }

    static KivNote *noteOn(KivChordOrRest *c, int line)
    {
        for (GList *l = c->m_notes; l; l = l->next)
            if (((KivNote *) l->data)->m_line == line) return (KivNote *) l->data;
        return nullptr;
    }

    static double signY(KivChordOrRest *c, int sign)
    {
        double y = 12345.0;
        EXPECT_TRUE(c->getSignYpos(sign, &y)) << "sign " << sign << " not stacked";
        return y;
    }

    ScoreBuilder b{1};
};

}   // namespace

TEST_F(ChordGeometry, HeadSidesAndStemPosition)
{
    // side 0: head left of x (-0.132), side 1: right of it.
    struct Case {
        std::vector<int> lines;
        unsigned int status;
        std::vector<int> sides;   // per line, in the order of lines
        bool stemLeft;
    } cases[] = {
        {{0, 1}, FIXED_UP, {0, 1}, false},
        {{4, 6}, FIXED_DOWN, {0, 0}, true},
        {{3, 4, 5}, FIXED_DOWN, {1, 0, 1}, false},
        {{2, 3, 4}, FIXED_UP, {0, 1, 0}, false},
        {{6}, FIXED_DOWN, {0}, true},
    };
    for (const Case &c : cases) {
        KivChordOrRest *e = chord(c.lines, NOTE_4, c.status);
        e->m_xpos = 2.0;
        for (size_t i = 0; i < c.lines.size(); i++)
            EXPECT_DOUBLE_EQ(c.sides[i] ? 0.132 : -0.132, noteOn(e, c.lines[i])->m_xpos) << "line " << c.lines[i];
        EXPECT_EQ(c.stemLeft, e->m_stem_left);
        EXPECT_DOUBLE_EQ(c.stemLeft ? 2.0 - 0.264 : 2.0, e->getStemX());
    }
    // Half notes have wider heads; grace notes put the stem 0.06 right of x.
    EXPECT_DOUBLE_EQ(-0.14388, chord({2}, NOTE_2, FIXED_UP)->getFirstNote()->m_xpos);
    b.grace(67);
    KivChordOrRest *g = place(b.last());
    g->m_xpos = 1.0;
    EXPECT_DOUBLE_EQ(1.06, g->getStemX());
}

TEST_F(ChordGeometry, StemEndsAndTremoloLengths)
{
    struct Case {
        unsigned int length;
        unsigned int tremolo;
        unsigned int tremoloLength;
        double extension;
    } cases[] = {
        {NOTE_4, 0, NOTE_4, 0.0},
        {NOTE_4, STAT_TREMOLO1, NOTE_8, 0.0},
        {NOTE_4, STAT_TREMOLO3, NOTE_32, 0.1914},
        {NOTE_2, STAT_TREMOLO4, NOTE_64, 0.3828},
        {NOTE_16, STAT_TREMOLO1, NOTE_16, 0.0},   // only ever shortens
        {NOTE_32, 0, NOTE_32, 0.1914},
        {NOTE_64, 0, NOTE_64, 0.3828},
        {WHOLE_NOTE, STAT_TREMOLO4, WHOLE_NOTE, 0.0},
    };
    for (const Case &c : cases) {
        KivChordOrRest *e = chord({0, 4}, c.length, FIXED_UP | c.tremolo);
        EXPECT_EQ(c.tremoloLength, e->getTremoloLength()) << c.length;
        EXPECT_NEAR(-0.44 - 0.748 - c.extension, e->getStemTop(), EPS) << c.length;
        EXPECT_NEAR(0.0 + 0.748 + c.extension, e->getStemBottom(), EPS) << c.length;
        EXPECT_NEAR(0.0, e->getStemStartY(), EPS);
        EXPECT_EQ(0, e->getOuterLine());
    }
    KivChordOrRest *down = chord({0, 4}, NOTE_8, FIXED_DOWN);
    EXPECT_NEAR(-0.44 - 0.1, down->getTopY(), EPS);
    EXPECT_NEAR(0.748, down->getBottomY(), EPS);
    EXPECT_NEAR(-0.44, down->getStemStartY(), EPS);
    EXPECT_EQ(4, down->getOuterLine());
    b.grace(67);
    KivChordOrRest *g = place(b.last());
    EXPECT_NEAR(g->getFirstNote()->getYpos() - 0.5, g->getStemTop(), EPS);

    EXPECT_EQ(4, KivChordOrRest::getFlagCount(NOTE_64));
    EXPECT_EQ(1, KivChordOrRest::getFlagCount(NOTE_8));
    EXPECT_EQ(0, KivChordOrRest::getFlagCount(NOTE_4));
    EXPECT_EQ(3, chord({2}, NOTE_4, STAT_TREMOLO3)->getTremoloStrokeCount());
    EXPECT_EQ(0, chord({2}, NOTE_4, 0)->getTremoloStrokeCount());
}

TEST_F(ChordGeometry, SignsStackAtTheirPlaces)
{
    // Staccato over a stem-down chord topped on line 6: line 8 is a staff line, so line 9.
    KivChordOrRest *a = chord({6}, NOTE_4, FIXED_DOWN | STAT_STACC);
    EXPECT_NEAR(-0.99, signY(a, STACK_STACC), EPS);
    EXPECT_EQ(1, a->m_sign_count_above);

    KivChordOrRest *far = chord({2}, NOTE_4, FIXED_DOWN | STAT_BOW_UP | STAT_TRILL | STAT_FERMATA);
    EXPECT_NEAR(-1.1, signY(far, STACK_BOW_UP), EPS);
    EXPECT_NEAR(-1.65, signY(far, STACK_TRILL), EPS);
    EXPECT_NEAR(-2.09, signY(far, STACK_FERMATA), EPS);

    // Stem up: staccato and tenuto go below (line 0 is a staff line: line -1), the fermata
    // above the stem end.
    KivChordOrRest *up = chord({2}, NOTE_4, FIXED_UP | STAT_STACC | STAT_TENUTO | STAT_FERMATA);
    EXPECT_EQ(2, up->m_sign_count_below);
    EXPECT_EQ(1, up->m_sign_count_above);
    EXPECT_NEAR(0.11, signY(up, STACK_STACC), EPS);
    EXPECT_NEAR(0.33, signY(up, STACK_TENUTO), EPS);
    EXPECT_NEAR(-0.22 - 0.748 - 0.22, signY(up, STACK_FERMATA), EPS);

    KivChordOrRest *pedal = chord({0}, NOTE_4, FIXED_UP | STAT_PED_ON | STAT_PED_OFF);
    EXPECT_NEAR(0.22, signY(pedal, STACK_PED_ON), EPS);
    EXPECT_NEAR(0.66, signY(pedal, STACK_PED_OFF), EPS);

    // An open hi-hat head takes the open sign's place; the prall stands at the same height.
    KivChordOrRest *hihat = chord({4}, NOTE_4, FIXED_DOWN | STAT_OPEN | STAT_PRALL);
    hihat->getFirstNote()->m_note_head = OPEN_HIGH_HAT;
    hihat->xPositNotes();
    EXPECT_TRUE(hihat->m_has_open_hihat);
    double unused;
    EXPECT_FALSE(hihat->getSignYpos(STACK_OPEN, &unused));
    EXPECT_FALSE(hihat->getSignYpos(STACK_CLOSED_HIHAT, &unused));
    EXPECT_NEAR(-1.1, signY(hihat, STACK_OPEN_HIHAT), EPS);
    EXPECT_NEAR(-1.1, signY(hihat, STACK_PRALL), EPS);

    // Without a hi-hat head the open sign takes its own place and pushes the prall up.
    KivChordOrRest *open = chord({4}, NOTE_4, FIXED_DOWN | STAT_OPEN | STAT_PRALL);
    EXPECT_NEAR(-1.1, signY(open, STACK_OPEN), EPS);
    EXPECT_NEAR(-1.54, signY(open, STACK_PRALL), EPS);

    // A rest or a chord without signs stacks nothing.
    KivChordOrRest *plain = chord({4}, NOTE_4, 0);
    EXPECT_EQ(0, plain->m_sign_count_above + plain->m_sign_count_below);
    EXPECT_FALSE(plain->getSignYpos(STACK_STACC, &unused));
    EXPECT_FALSE(plain->getSignYpos(-1, &unused));
    EXPECT_FALSE(plain->getSignYpos(STACK_SIGN_COUNT, &unused));
}

// A status word from a file may set every sign bit: a stem-down chord stacks five near-head and
// nine far signs above. Each sign keeps its own place, whatever else is stacked or drawn.
TEST_F(ChordGeometry, AllSignBitsFitAndEachSignFindsItsOwnPlace)
{
    const unsigned int allSigns = STAT_STACC | STAT_STACCATISSIMO | STAT_TENUTO | STAT_SFORZANDO | STAT_SFORZATO |
                                  STAT_BOW_UP | STAT_BOW_DOWN | STAT_TRILL | STAT_OPEN | STAT_PRALL |
                                  STAT_MORDENT | STAT_TURN | STAT_REVTURN | STAT_FERMATA | STAT_PED_ON |
                                  STAT_PED_OFF;
    KivChordOrRest *down = chord({4}, NOTE_4, FIXED_DOWN | allSigns);
    EXPECT_EQ(14, down->m_sign_count_above);
    EXPECT_EQ(2, down->m_sign_count_below);
    EXPECT_LE(down->m_sign_count_above, MAX_SIGNS);
    // Near-head signs from line 7 (line 6 is a staff line) up, 0.22 apart; far signs from the
    // last of them on, each by its own step.
    const int order[] = {STACK_STACC, STACK_STACCATISSIMO, STACK_TENUTO, STACK_SFORZANDO, STACK_SFORZATO,
                         STACK_BOW_UP, STACK_BOW_DOWN, STACK_TRILL, STACK_OPEN, STACK_PRALL, STACK_MORDENT,
                         STACK_TURN, STACK_REVTURN, STACK_FERMATA};
    const double expected[] = {-0.77, -0.99, -1.21, -1.43, -1.65, -2.2, -2.75, -3.3,
                               -3.74, -4.18, -4.62, -5.06, -5.5, -5.94};
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); i++)
        EXPECT_NEAR(expected[i], signY(down, order[i]), 1e-9) << "sign " << order[i];
    // Pedals below the stem end (line 4 + the stem height).
    EXPECT_NEAR(-0.44 + 0.748 + 0.22, signY(down, STACK_PED_ON), EPS);
    EXPECT_NEAR(-0.44 + 0.748 + 0.22 + 0.44, signY(down, STACK_PED_OFF), EPS);

    // Both hi-hat heads share the open sign's place; the signs after it keep theirs.
    KivChordOrRest *drums = chord({2, 4}, NOTE_4, FIXED_DOWN | allSigns);
    noteOn(drums, 2)->m_note_head = CLOSED_HIGH_HAT;
    noteOn(drums, 4)->m_note_head = OPEN_HIGH_HAT;
    drums->xPositNotes();
    EXPECT_EQ(14, drums->m_sign_count_above);
    double open = signY(drums, STACK_OPEN_HIHAT);
    EXPECT_DOUBLE_EQ(open, signY(drums, STACK_CLOSED_HIHAT));
    EXPECT_NEAR(-1.1, open, EPS);
    EXPECT_NEAR(-3.74, signY(drums, STACK_PRALL), EPS);   // where the open sign stands without hi-hats
    EXPECT_NEAR(-5.5, signY(drums, STACK_FERMATA), EPS);
    double unused;
    EXPECT_FALSE(drums->getSignYpos(STACK_OPEN, &unused));

    // Stem up: five near-head signs and two pedals below, nine far signs above.
    KivChordOrRest *up = chord({4}, NOTE_4, FIXED_UP | allSigns);
    EXPECT_EQ(7, up->m_sign_count_below);
    EXPECT_EQ(9, up->m_sign_count_above);

    // The extent reads the last stacked sign of each side.
    int lines = 0;
    double top = 0.0, bottom = 0.0;
    down->computeTopAndBottom(&lines, &top, &bottom);
    EXPECT_NEAR(-5.94 + 0.66, top, EPS);
    EXPECT_NEAR(-0.44 + 0.748 + 0.22 + 0.44 + 1.1, bottom, EPS);
}

TEST_F(ChordGeometry, BoxesOfChordsAndStaffElements)
{
    // A 64th with the stem up and no beam reaches 0.3828 + the stem height above its head.
    KivChordOrRest *c64 = chord({2}, NOTE_64, FIXED_UP);
    EXPECT_NEAR(-0.22 - 0.3828 - 0.748, c64->m_bbox_ypos, EPS);
    EXPECT_NEAR(0.11 + 0.3828 + 0.748, c64->m_bbox_height, EPS);
    EXPECT_NEAR(KivResource::m_stem_up_right_edge, c64->m_bbox_xpos + c64->m_bbox_width, EPS);
    // A quarter with the stem down: heads left of x, stem down from the lowest head.
    KivChordOrRest *q = chord({4, 6}, NOTE_4, FIXED_DOWN);
    EXPECT_NEAR(-0.264, q->m_bbox_xpos, EPS);
    EXPECT_NEAR(0.264, q->m_bbox_width, EPS);
    EXPECT_NEAR(-0.66 - 0.11, q->m_bbox_ypos, EPS);
    EXPECT_NEAR(-0.44 + 0.748, q->m_bbox_ypos + q->m_bbox_height, EPS);
    EXPECT_DOUBLE_EQ(q->m_bbox_width, q->m_bbox_spacing_width);
    // An arpeggio widens the box 0.3 to the left; a tremolo with the stem down to at least 0.44.
    EXPECT_NEAR(-0.264 - 0.3, chord({4, 6}, NOTE_4, FIXED_DOWN | STAT_ARPEGGIO)->m_bbox_xpos, EPS);
    EXPECT_NEAR(-0.44, chord({4, 6}, NOTE_4, FIXED_DOWN | STAT_TREMOLO2)->m_bbox_xpos, EPS);
    // A whole note has no stem.
    KivChordOrRest *whole = chord({4}, WHOLE_NOTE, FIXED_UP);
    EXPECT_NEAR(0.22, whole->m_bbox_height, EPS);

    struct KeyCase {
        int newKey, oldKey;
        double width;
    } keys[] = {{2, -3, 5 * 0.1914 + 0.11}, {0, -4, 4 * 0.1914}, {-1, 0, 0.1914}, {3, 3, 3 * 0.1914 + 0.11},
                 {-3, -1, 3 * 0.1914}, {1, 3, 3 * 0.1914 + 0.11}};
    for (const KeyCase &k : keys) {
        KivChordOrRest key(b.currentVoice(), TYPE_KEYSIG, (uint32_t) k.newKey, k.oldKey, 0ull);
        EXPECT_NEAR(k.width, key.m_bbox_width, EPS) << k.newKey << " from " << k.oldKey;
        EXPECT_DOUBLE_EQ(key.m_bbox_width, key.m_bbox_spacing_width);
        EXPECT_DOUBLE_EQ(-1.32, key.m_bbox_ypos);
        EXPECT_DOUBLE_EQ(1.54, key.m_bbox_height);
    }
    KivChordOrRest sign(b.currentVoice(), TYPE_STAFF_SIGN, SIGN_BREATH1, 0ull);
    EXPECT_DOUBLE_EQ(-0.2, sign.m_bbox_xpos);
    EXPECT_DOUBLE_EQ(0.4, sign.m_bbox_width);
    EXPECT_DOUBLE_EQ(-1.32, sign.m_bbox_ypos);
    EXPECT_DOUBLE_EQ(0.44, sign.m_bbox_height);
}

TEST_F(ChordGeometry, RestBoxesComeFromTheirGlyphs)
{
    const int level = b.window()->m_zoom_level;
    const double zoom = KivResource::getZoomLevel(level);
    struct Case {
        unsigned int length;
        int dots;
        int glyph;
        double extra;   // font units added on each side
        double dotWidth;
    } cases[] = {
        {WHOLE_NOTE, 0, 75, 0.0, 0.0},         {WHOLE_NOTE, 1, 75, 0.0, -0.04774 + 0.2959},
        {NOTE_2, 0, 76, 3.2, 0.0},             {NOTE_2, 2, 76, 3.2, 0.044 + 0.6952},
        {NOTE_4, 1, 77, 0.0, 0.2959},          {NOTE_8, 0, 78, 0.0, 0.0},
        {NOTE_16, 2, 79, 0.0, 0.6952},         {NOTE_32, 0, 80, 0.0, 0.0},
        {NOTE_64, 0, 81, 0.0, 0.0},
    };
    for (const Case &c : cases) {
        b.voice(0, 0).rest(c.length, c.dots);
        KivChordOrRest *r = b.last();
        r->setRestY(0.11);   // y moves the box with it
        const cairo_text_extents_t *ext = KivResource::getGlyphExtents(level, c.glyph);
        ASSERT_GT(ext->width, 0.0);
        EXPECT_NEAR((ext->x_bearing - c.extra) / zoom, r->m_bbox_xpos, EPS) << c.length;
        EXPECT_NEAR(ext->y_bearing / zoom + 0.11 - 0.33, r->m_bbox_ypos, EPS) << c.length;
        EXPECT_NEAR((ext->width + 2 * c.extra) / zoom + c.dotWidth, r->m_bbox_width, EPS) << c.length;
        EXPECT_DOUBLE_EQ(r->m_bbox_width, r->m_bbox_spacing_width);
        EXPECT_NEAR(ext->height / zoom, r->m_bbox_height, EPS);
    }
}

TEST_F(ChordGeometry, StemDirectionFromLinesMeasureAndUser)
{
    KivMeasure measure;
    measure.m_position_array.setLen(1);
    struct Case {
        std::vector<int> lines;
        unsigned int length;
        int entry;   // the voice's direction in the measure
        unsigned int status;
        bool up;
    } cases[] = {
        {{3, 4}, NOTE_4, STEM_DIR_NONE, 0, true},   // sum 7 below 8
        {{4}, NOTE_4, STEM_DIR_NONE, 0, false},     // exactly the middle line: down
        {{2, 6}, NOTE_4, STEM_DIR_NONE, 0, false},
        {{-3}, NOTE_4, STEM_DIR_NONE, 0, true},     // negative sums compare signed
        {{8}, WHOLE_NOTE, STEM_DIR_NONE, 0, true},
        {{8}, NOTE_4, STEM_DIR_UP, 0, true},
        {{0}, NOTE_4, STEM_DIR_DOWN, 0, false},
        {{0}, NOTE_4, STEM_DIR_NONE, STAT_USER_STEM_DIR, false},
        {{8}, NOTE_4, STEM_DIR_DOWN, FIXED_UP, true},
    };
    for (const Case &c : cases) {
        KivChordOrRest *e = chord(c.lines, c.length, c.status);
        measure.m_position_array.m_voice_entries.getPtr(0)->m_stem_dir = (uint8_t) c.entry;
        e->m_measure = &measure;
        e->reconfigure();
        EXPECT_EQ(c.up, (e->m_status & STAT_UP) != 0) << "first line " << c.lines[0];
        EXPECT_EQ(c.up, e->getStemDirection());
        e->m_measure = nullptr;
    }

    // setStemDirection re-places the heads after a change and leaves a user direction alone.
    KivChordOrRest *e = chord({4, 5}, NOTE_4, 0);
    ASSERT_FALSE(e->getStemDirection());
    EXPECT_DOUBLE_EQ(0.132, noteOn(e, 5)->m_xpos);
    e->setStemDirection(STEM_DIR_UP);
    EXPECT_TRUE(e->getStemDirection());
    EXPECT_DOUBLE_EQ(-0.132, noteOn(e, 4)->m_xpos);
    EXPECT_DOUBLE_EQ(0.132, noteOn(e, 5)->m_xpos);
    e->setStemDirection(STEM_DIR_NONE);   // chooses anew: sum 9 is not below 8
    EXPECT_FALSE(e->getStemDirection());
    KivChordOrRest *fixed = chord({4}, NOTE_4, FIXED_DOWN);
    fixed->setStemDirection(STEM_DIR_UP);
    EXPECT_FALSE(fixed->getStemDirection());

    // A rest returns to the middle unless its voice has a direction or the user placed it.
    b.rest(NOTE_4);
    KivChordOrRest *r = b.last();
    r->m_ypos = 0.5;
    r->reconfigure();
    EXPECT_DOUBLE_EQ(-0.33, r->m_ypos);
    r->setRestLine(6);
    r->reconfigure();
    EXPECT_DOUBLE_EQ(-0.66, r->m_ypos);
}

TEST_F(ChordGeometry, OnlyTheUpbeatFillerKeepsItsMark)
{
    b.upbeat(NOTE_4);   // 3/4 of a 4/4 measure in the first measure
    b.voice(0, 1).rest(NOTE_2, 1);
    KivChordOrRest *upbeatRest = b.last();
    b.rest(NOTE_4);
    KivChordOrRest *other = b.last();
    b.rest(WHOLE_NOTE);
    KivChordOrRest *whole = b.last();
    ASSERT_EQ((unsigned long long) NOTE_4, upbeatRest->m_midi_time);
    for (KivChordOrRest *r : {upbeatRest, other, whole}) {
        r->setAutoHidden(true);
        r->setStemDirection(STEM_DIR_NONE);
    }
    EXPECT_TRUE(upbeatRest->isAutoHidden());
    EXPECT_FALSE(other->isAutoHidden());
    EXPECT_TRUE(whole->isAutoHidden());
}

TEST_F(ChordGeometry, VerticalExtentForTheStaff)
{
    struct Case {
        std::vector<int> lines;
        unsigned int length;
        unsigned int status;
        double top, bottom;   // from the top staff line, downward
    } cases[] = {
        // Stem up: the stem end is the top, the lowest head the bottom.
        {{2}, NOTE_4, FIXED_UP, -0.22 + 0.88 - 0.748, -0.22 + 0.28776 + 0.88},
        {{2}, NOTE_32, FIXED_UP, -0.22 + 0.88 - 0.748 - 0.1914, -0.22 + 0.28776 + 0.88},
        // Stem down: the highest head the top, the stem end the bottom.
        {{4, 6}, NOTE_64, FIXED_DOWN, -0.66 - 0.28776 + 0.88, -0.44 + 0.88 + 0.748 + 0.3828},
        {{6}, WHOLE_NOTE, FIXED_UP, -0.66 + 0.88, -0.66 + 0.28776 + 0.88},
    };
    for (const Case &c : cases) {
        KivChordOrRest *e = chord(c.lines, c.length, c.status);
        int lines = 0;
        double top = 99.0, bottom = -99.0;
        e->computeTopAndBottom(&lines, &top, &bottom);
        EXPECT_NEAR(c.top, top, EPS) << c.length;
        EXPECT_NEAR(c.bottom, bottom, EPS) << c.length;
        EXPECT_EQ(0, lines);
    }
    b.voice(0, 1).rest(NOTE_4);
    KivChordOrRest *r = b.last();
    int lines = 0;
    double top, bottom;
    r->computeTopAndBottom(&lines, &top, &bottom);
    EXPECT_NEAR(r->m_bbox_ypos + 0.88, top, EPS);
    EXPECT_NEAR(r->m_bbox_ypos + r->m_bbox_height + 0.88, bottom, EPS);
    r->setAutoHidden(true);
    r->computeTopAndBottom(&lines, &top, &bottom);
    EXPECT_DOUBLE_EQ(0.33, top);
    EXPECT_DOUBLE_EQ(0.33, bottom);
}

TEST_F(ChordGeometry, ShiftsBetweenVoices)
{
    KivChordOrRest *a = chord({4}, NOTE_4, FIXED_UP);
    b.voice(0, 1);
    KivChordOrRest *second = chord({3}, NOTE_4, FIXED_DOWN);
    b.voice(0, 2);
    KivChordOrRest *third = chord({6}, NOTE_4, FIXED_DOWN);
    a->m_x_shift = 0.1;
    double expected = 0.1 + a->m_bbox_xpos + a->m_bbox_spacing_width - second->m_bbox_xpos;
    EXPECT_NEAR(expected, a->computeSecondShift(second), EPS);
    EXPECT_NEAR(expected, second->m_x_shift, EPS);
    // No second: the other chord just takes this chord's shift.
    third->m_x_shift = 5.0;
    EXPECT_DOUBLE_EQ(0.1, a->computeSecondShift(third));
    EXPECT_DOUBLE_EQ(0.1, third->m_x_shift);

    // Collision of boxes (x + left offset, width; top, height).
    auto box = [](KivChordOrRest *e, double x, double left, double top, double width, double height) {
        e->m_xpos = x;
        e->m_bbox_xpos = left;
        e->m_bbox_ypos = top;
        e->m_bbox_width = width;
        e->m_bbox_height = height;
    };
    KivChordOrRest other(nullptr, TYPE_REST, false, 3, 0, NOTE_4, NORMAL_NOTE, 0, 0);
    box(a, 1.0, -0.2, -1.0, 0.4, 1.0);
    box(&other, 1.1, 0.0, -0.5, 0.2, 0.4);
    EXPECT_NEAR(0.0 - -0.5 + 0.1, a->computeCollisionShift(&other, 2), EPS);    // move it down
    EXPECT_NEAR(-0.1 - -1.0 + 0.1, a->computeCollisionShift(&other, 1), EPS);   // move it up
    box(&other, 1.1, 0.0, 0.15, 0.2, 0.4);   // 0.15 below: clear
    EXPECT_DOUBLE_EQ(-1.0, a->computeCollisionShift(&other, 2));
    box(&other, 1.25, 0.0, -0.5, 0.2, 0.4);   // right of the box
    EXPECT_DOUBLE_EQ(-1.0, a->computeCollisionShift(&other, 2));

    // Beam distance of two chords' stem ends.
    KivChordOrRest *p = chord({2}, NOTE_8, FIXED_UP);
    KivChordOrRest *q = chord({4}, NOTE_8, FIXED_UP);
    EXPECT_NEAR(std::fabs(0.748 - 0.22 + 0.44) + std::fabs(-0.44 + 0.748 + 0.22), p->beamDistance(true, q, true), EPS);
    EXPECT_DOUBLE_EQ(0.0, p->beamDistance(true, &other, false));
}

// The column steps of the measure spacing that rest on the chord geometry.
TEST_F(ChordGeometry, ColumnAccidentalsSecondsAndRests)
{
    b.chordOnLines({{0, STAT_SHARP}, {2, STAT_FLAT}}, NOTE_4, 0, FIXED_UP);
    KivChordOrRest *low = place(b.last());
    b.voice(0, 1).chordOnLines({{7, STAT_NATURAL}}, NOTE_4, 0, FIXED_DOWN);
    KivChordOrRest *high = place(b.last());
    KivPositionArrayColumn column(low, 0, 1);
    column.insertElement(high, 1);
    column.placeAccidentals(0);
    const double first = 1.3 * 0.22 + 0.264;
    const double w = KivResource::m_accidental_width;
    ASSERT_GT(w, 0.0);
    EXPECT_NEAR(first, noteOn(low, 0)->m_acc_dist, EPS);
    EXPECT_NEAR(w + first, noteOn(low, 2)->m_acc_dist, EPS);   // a third above: next column
    EXPECT_NEAR(first, noteOn(high, 7)->m_acc_dist, EPS);      // more than four lines above
    EXPECT_NEAR(w + first, column.m_accidental_width, EPS);

    // Voice 1 a second below voice 0 stands beside it.
    b.voice(0, 0);
    KivChordOrRest *upper = chord({4}, NOTE_4, FIXED_UP);
    b.voice(0, 1);
    KivChordOrRest *lower = chord({3}, NOTE_4, FIXED_DOWN);
    lower->m_x_shift = 3.0;   // cleared first
    KivPositionArrayColumn seconds(upper, 0, 1);
    seconds.insertElement(lower, 1);
    seconds.computeSecondShifts(0, 0);
    double shift = upper->m_bbox_xpos + upper->m_bbox_spacing_width - lower->m_bbox_xpos;
    EXPECT_NEAR(shift, lower->m_x_shift, EPS);
    EXPECT_NEAR(shift, seconds.m_second_shift, EPS);
    EXPECT_DOUBLE_EQ(0.0, upper->m_x_shift);

    // A rest of voice 1 under a chord of voice 0 moves down when voice 1 has stems down, up
    // otherwise; a user-placed or hidden rest stays.
    struct Case {
        int direction;
        unsigned int restStatus;
        int moves;   // +1 down, -1 up, 0 stays
    } cases[] = {{STEM_DIR_DOWN, 0, 1}, {STEM_DIR_UP, 0, -1}, {STEM_DIR_DOWN, STAT_USER_PLACED_REST, 0},
                 {STEM_DIR_DOWN, STAT_HIDDEN, 0}};
    for (const Case &c : cases) {
        b.voice(0, 0);
        KivChordOrRest *chordAbove = chord({2, 4}, NOTE_4, FIXED_UP);
        b.voice(0, 1).rest(NOTE_4, 0, c.restStatus);
        KivChordOrRest *rest = b.last();
        if (c.restStatus & STAT_USER_PLACED_REST) rest->setRestLine(3);
        chordAbove->m_xpos = rest->m_xpos + 0.1;
        KivPositionArrayColumn col(chordAbove, 0, 1);
        col.insertElement(rest, 1);
        KivVoiceEntry entries[4] = {};
        entries[1].m_stem_dir = (uint8_t) c.direction;
        double before = rest->m_ypos;
        double down = chordAbove->m_bbox_ypos + chordAbove->m_bbox_height - rest->m_bbox_ypos + 0.1;
        double up = rest->m_bbox_ypos + rest->m_bbox_height - chordAbove->m_bbox_ypos + 0.1;
        col.shiftRests(entries);
        double expected = before + (c.moves > 0 ? down : (c.moves < 0 ? -up : 0.0));
        EXPECT_NEAR(expected, rest->m_ypos, EPS) << c.direction << " " << c.restStatus;
    }
}

// Dense chords of up to four voices: every accidental gets a place left of the chord, two
// accidentals less than five lines apart stand in different columns unless they are the
// same sign on the same line (a unison of two voices, which shares one), and no box is shown.
// More accidentals than columns overlap where the least is hidden, with one trace line.
TEST_F(ChordGeometry, DenseChordsPlaceEveryAccidentalWithoutABox)
{
    using Notes = std::vector<std::pair<int, unsigned int>>;
    const unsigned int S = STAT_SHARP, F = STAT_FLAT, N = STAT_NATURAL;
    struct Case {
        const char *name;
        std::vector<Notes> voices;
        int columns;   // distinct places; 0: more than the columns hold
    } cases[] = {
        {"D, Db, Eb, A, Ab in three voices", {{{5, F}}, {{4, N}, {8, N}}, {{4, F}, {8, F}}}, 5},
        {"C, C#, D#, G# and a unison C#", {{{-2, S}, {-2, N}, {-1, S}, {2, S}}, {{-2, S}}}, 4},
        {"chromatic cluster C to E", {{{-2, N}, {-2, S}, {-1, N}, {-1, S}, {0, N}}}, 5},
        {"sharps on six neighbouring lines", {{{0, S}, {1, S}, {2, S}, {3, S}, {4, S}, {5, S}}}, 5},
        {"sixths apart share one column", {{{0, F}, {5, F}, {10, N}, {15, S}}}, 1},
        {"two voices in unison", {{{2, S}, {6, F}}, {{2, S}, {6, F}}}, 2},
        {"four voices, seconds", {{{0, S}, {1, F}}, {{2, S}, {3, F}}, {{4, N}, {5, S}}, {{6, F}, {7, N}}}, 5},
        {"ten signs within four lines", {{{0, S}, {1, S}, {2, S}, {3, S}, {4, S}}, {{0, N}, {1, N}, {2, N}, {3, N}, {4, N}}}, 0},
    };
    const double first = 1.3 * 0.22 + 0.264;
    const double w = KivResource::m_accidental_width;
    ASSERT_GT(w, 0.0);
    KivScriptedResponder responder;
    KivDialogRunner::setResponder(&responder);
    for (const Case &c : cases) {
        std::vector<KivChordOrRest *> chords;
        for (size_t v = 0; v < c.voices.size(); v++) {
            b.voice(0, (int) v).chordOnLines(c.voices[v], NOTE_4, 0, v % 2 == 0 ? FIXED_UP : FIXED_DOWN);
            chords.push_back(place(b.last()));
        }
        std::vector<KivNote *> notes;
        for (KivChordOrRest *chord : chords)
            for (GList *l = chord->m_notes; l; l = l->next) {
                KivNote *note = (KivNote *) l->data;
                note->m_acc_dist = -1.0;
                notes.push_back(note);
            }
        KivPositionArrayColumn column(chords[0], 0, 1);
        for (size_t v = 1; v < chords.size(); v++) column.insertElement(chords[v], (unsigned int) v);
        captureTrace();
        column.placeAccidentals(7);
        const std::string trace = takeTrace();
        std::vector<double> places;
        double widest = 0.0;
        for (KivNote *note : notes) {
            const double d = note->m_acc_dist;
            const double index = (d - first) / w;
            EXPECT_NEAR(index, std::round(index), 1e-6) << c.name << ": line " << note->m_line;
            EXPECT_GE(index, -1e-6) << c.name;
            EXPECT_LT(index, ACC_COLUMN_COUNT) << c.name;
            widest = std::max(widest, d);
            bool known = false;
            for (double p : places) known = known || std::fabs(p - d) < 1e-9;
            if (!known) places.push_back(d);
        }
        EXPECT_NEAR(widest, column.m_accidental_width, EPS) << c.name;
        if (c.columns == 0) {
            EXPECT_EQ(trace, "measure 7, staff 1: more accidentals than columns, some overlap\n") << c.name;
            EXPECT_EQ((int) places.size(), ACC_COLUMN_COUNT) << c.name;
        } else {
            EXPECT_EQ(trace, "") << c.name;
            EXPECT_EQ((int) places.size(), c.columns) << c.name;
            for (size_t i = 0; i < notes.size(); i++)
                for (size_t j = i + 1; j < notes.size(); j++) {
                    const bool unison = notes[i]->m_line == notes[j]->m_line &&
                                        notes[i]->getAccidental() == notes[j]->getAccidental();
                    if (unison) {
                        EXPECT_DOUBLE_EQ(notes[i]->m_acc_dist, notes[j]->m_acc_dist) << c.name;
                    } else if (std::abs(notes[i]->m_line - notes[j]->m_line) <= 4) {
                        EXPECT_NE(notes[i]->m_acc_dist, notes[j]->m_acc_dist)
                            << c.name << ": lines " << notes[i]->m_line << " and " << notes[j]->m_line;
                    }
                }
        }
    }
    EXPECT_TRUE(responder.shown().empty());
    KivDialogRunner::setResponder(nullptr);
}
