// Drawing of pages, systems and staves onto image surfaces: glyph placement at the staff
// start, connected bar lines, page culling, and PNGs of representative pages to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/KivScoreInfo.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "support/GlyphRecorder.h"
#include "support/LayoutDriver.h"
#include "support/MusicFont.h"
#include "support/PageImage.h"
#include "support/ScoreBuilder.h"

namespace {

constexpr int ZOOM_LEVEL = KivResource::DEFAULT_ZOOM_LEVEL;

// The window's layout steps for a built score: times and measures, the start clef, key and
// x of every system (from the staff settings on), then the system and page passes.
void layoutScore(ScoreBuilder &b)
{
    prepareForDrawing(b, ZOOM_LEVEL);
    LayoutDriver::layout(b.window(), nullptr);
}

class PageDrawing : public ::testing::Test {
protected:
    void SetUp() override { loadMusicFont(); }

    // Device x, y of a staff-unit point of a staff (x from the content's left, y from the
    // bottom line) while painting into a file at scale 50.
    static double devX(KivPage *page, double x) { return (page->getContentXpos() + x) * page->m_main_window->m_current_zoom; }
    static double devY(KivSystem *sys, KivStaff *st, double y)
    {
        return (sys->m_ypos + st->getBottomPos() + y) * sys->getMainWindow()->m_current_zoom;
    }
};

// ---- Placement tables ----

TEST(StaffTables, KeysigRowsPerClefIncludingDrumStaff)
{
    struct Row {
        int clef;
        int sharps[7];
        int flats[7];
    } rows[] = {
        {TREBLE_CLEF, {8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},
        {BASS_CLEF, {6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}},
        {ALTO_CLEF, {7, 4, 8, 5, 2, 6, 3}, {3, 6, 2, 5, 1, 4, 0}},
        {SOPRAN_CLEF, {3, 0, 4, 1, 5, 2, 6}, {6, 2, 5, 1, 4, 0, 3}},
        {TENOR_CLEF, {9, 6, 3, 7, 4, 8, 5}, {5, 8, 4, 7, 3, 6, 2}},
        {NEUTRAL_CLEF1, {8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},
        {NEUTRAL_CLEF2, {6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}},
        {NEUTRAL_CLEF3, {8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},   // the drum staff reads as treble
        {8, {8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},               // out of range: never past the table
        {-1, {8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},
        {1000, {8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},
    };
    for (const Row &r : rows) {
        for (int i = 0; i < 7; i++) {
            EXPECT_EQ(KivStaff::getKeysigLine(r.clef, false, i), r.sharps[i]) << "clef " << r.clef << " sharp " << i;
            EXPECT_EQ(KivStaff::getKeysigLine(r.clef, true, i), r.flats[i]) << "clef " << r.clef << " flat " << i;
        }
    }
    EXPECT_EQ(KivStaff::getKeysigLine(TREBLE_CLEF, false, 7), -1000);
    EXPECT_EQ(KivStaff::getKeysigLine(TREBLE_CLEF, true, -1), -1000);
}

TEST(StaffTables, ClefGlyphsAndOctaveMarks)
{
    struct Case {
        int clef, shift;
        int glyph;
        double offset;
        bool mark;
        double dx, dy;
    } cases[] = {
        {TREBLE_CLEF, -12, 68, 0.0, true, 0.0, 0.8},   {TREBLE_CLEF, 12, 68, 0.0, true, 0.0, -1.05},
        {BASS_CLEF, -12, 69, 0.0, true, 0.0, 0.25},    {BASS_CLEF, 12, 69, 0.0, true, 0.0, -0.7},
        {ALTO_CLEF, -12, 67, 0.0, true, 0.15, 0.5},    {SOPRAN_CLEF, 12, 67, 0.44, true, 0.15, -0.7},
        {TENOR_CLEF, 0, 67, -0.22, false, 0, 0},       {TREBLE_CLEF, 7, 68, 0.0, false, 0, 0},
        {NEUTRAL_CLEF1, 12, 93, 0.0, false, 0, 0},     {NEUTRAL_CLEF3, -12, 93, 0.0, false, 0, 0},
        {9, 12, 69, 0.0, true, 0.0, -0.7},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KivStaff::getClefGlyph(c.clef), c.glyph) << c.clef;
        EXPECT_DOUBLE_EQ(KivStaff::getClefOffset(c.clef), c.offset) << c.clef;
        double dx = -1, dy = -1;
        ASSERT_EQ(KivStaff::getOctaveMarkOffsets(c.clef, c.shift, &dx, &dy), c.mark) << c.clef << " " << c.shift;
        if (c.mark) {
            EXPECT_DOUBLE_EQ(dx, c.dx);
            EXPECT_DOUBLE_EQ(dy, c.dy);
        }
    }
}

// ---- Staff start ----

// Start key and time signature: every accidental on its table line, stepping 0.1914 from
// left x + 0.9, the time signature after the last one.
TEST_F(PageDrawing, StartKeyAndTimeSignaturePerClef)
{
    struct Case {
        int clef;
        int key;
    } cases[] = {{TREBLE_CLEF, -3}, {TREBLE_CLEF, 4}, {BASS_CLEF, 2}, {ALTO_CLEF, -5},
                 {TENOR_CLEF, 3}, {NEUTRAL_CLEF3, 2}, {NEUTRAL_CLEF3, -6}, {SOPRAN_CLEF, 6}};
    for (const Case &c : cases) {
        ScoreBuilder b(1);
        b.clef(0, c.clef).key(0, c.key);
        b.voice(0, 0).rest(WHOLE_NOTE);
        layoutScore(b);
        KivSystem *sys = b.system();
        KivStaff *st = b.staff(0);
        GlyphRecorder rec;
        PageImage img(b.page());
        const int glyph = c.key < 0 ? 82 : 65;
        std::vector<RecordedGlyph> acc = rec.all(glyph);
        int n = std::abs(c.key);
        ASSERT_EQ((int) acc.size(), n) << "clef " << c.clef << " key " << c.key << ": " << rec.describe();
        const double leftX = b.window()->m_name_indents.m_first_system_indent;
        for (int i = 0; i < n; i++) {
            int line = KivStaff::getKeysigLine(c.clef, c.key < 0, i);
            EXPECT_NEAR(acc[i].dx, devX(b.page(), leftX + 0.9 + 0.1914 * i), 1e-6) << i;
            EXPECT_NEAR(acc[i].dy, devY(sys, st, -0.11 * line), 1e-6) << "clef " << c.clef << " index " << i;
        }
        const RecordedGlyph *num = rec.first(53);   // "4" over "4"
        ASSERT_EQ(rec.count(53), 2) << rec.describe();
        EXPECT_NEAR(num->dx, devX(b.page(), leftX + 0.9 + 0.1914 * n), 1e-6);
        EXPECT_NEAR(num->dy, devY(sys, st, -0.352), 1e-6);
        EXPECT_NEAR(rec.all(53)[1].dy, devY(sys, st, 0.088), 1e-6);
        const RecordedGlyph *clef = rec.first((unsigned long) KivStaff::getClefGlyph(c.clef));
        ASSERT_NE(clef, nullptr);
        EXPECT_NEAR(clef->dx, devX(b.page(), leftX + 0.5), 1e-6);
        EXPECT_NEAR(clef->dy, devY(sys, st, KivStaff::getClefOffset(c.clef) - 0.33), 1e-6);
    }
}

TEST_F(PageDrawing, TwoDigitNumeratorSymbolsAndOctaveMark)
{
    {
        ScoreBuilder b(1, 12, 8);
        b.clef(0, BASS_CLEF, -12);
        b.voice(0, 0).rest(WHOLE_NOTE);
        layoutScore(b);
        GlyphRecorder rec;
        PageImage img(b.page());
        const double x = b.window()->m_name_indents.m_first_system_indent + 0.9;
        const RecordedGlyph *one = rec.first(50), *two = rec.first(51), *eight = rec.first(57);
        ASSERT_TRUE(one && two && eight) << rec.describe();
        EXPECT_NEAR(one->dx, devX(b.page(), x - 0.088), 1e-6);
        EXPECT_NEAR(two->dx, devX(b.page(), x + 0.088), 1e-6);
        EXPECT_NEAR(eight->dx, devX(b.page(), x), 1e-6);
        const RecordedGlyph *clef = rec.first(69), *mark = rec.first(94);
        ASSERT_TRUE(clef && mark);
        EXPECT_NEAR(mark->dy - clef->dy, 0.25 * img.zoom, 1e-6);
        EXPECT_NEAR(mark->dx, clef->dx, 1e-6);
    }
    for (int symbol : {TIMESIG_COMMON, TIMESIG_CUT}) {
        ScoreBuilder b(1);
        b.window()->m_timesig_symbol = symbol;
        b.voice(0, 0).rest(WHOLE_NOTE);
        layoutScore(b);
        GlyphRecorder rec;
        PageImage img(b.page());
        EXPECT_EQ(rec.count(symbol == TIMESIG_COMMON ? 122 : 123), 1) << rec.describe();
        EXPECT_EQ(rec.count(53), 0);
    }
}

// Only the score's first system shows the time signature at its start.
TEST_F(PageDrawing, TimeSignatureOnlyOnFirstSystem)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE);
    b.addSystem();
    b.voice(0, 0).rest(WHOLE_NOTE);
    layoutScore(b);
    GlyphRecorder rec;
    PageImage img(b.page());
    EXPECT_EQ(rec.count(53), 2) << rec.describe();
    EXPECT_EQ(rec.count(68), 2);
}

// A system whose first measure holds a time-signature change and nothing else shows it at its
// start; a change that shares its record with a bar kind does not.
TEST_F(PageDrawing, TimeSignatureChangeAtSystemStart)
{
    for (bool alone : {true, false}) {
        ScoreBuilder b(1);
        b.voice(0, 0).rest(WHOLE_NOTE);
        b.addSystem();
        b.voice(0, 0).rest(WHOLE_NOTE);
        KivMainWindow *w = b.window();
        w->setMeasureTimeSignature(2, 3, 4, 0, nullptr, nullptr, nullptr, false);
        if (!alone) w->setSpecMeasureType(2, DOUBLE_BAR, false, nullptr, false);
        ASSERT_EQ(w->isTimesigOnlyMeasure(2), alone);
        layoutScore(b);
        KivSystem *second = b.system();
        ASSERT_EQ(second->getNumberOfFirstMeasure(), 2);
        ASSERT_EQ(w->isTimesigOnlyMeasure(2), alone);
        GlyphRecorder rec;
        PageImage img(b.page());
        // The end of the first system shows the change in any case; look at the second system.
        double top = devY(second, second->getStaff(0), -1.0), bottom = devY(second, second->getStaff(0), 0.2);
        std::vector<RecordedGlyph> onSecond = rec.inDeviceRect(0, top, 1e6, bottom);
        const RecordedGlyph *three = nullptr;
        for (const RecordedGlyph &g : onSecond)
            if (g.index == 52 && !three) three = &g;
        if (!alone) {
            EXPECT_EQ(three, nullptr) << rec.describe();
            continue;
        }
        ASSERT_NE(three, nullptr) << rec.describe();
        EXPECT_NEAR(three->dx, devX(b.page(), w->m_name_indents.m_other_systems_indent + 0.9), 1e-6);
        EXPECT_NEAR(three->dy, devY(second, second->getStaff(0), -0.352), 1e-6);
    }
}

// ---- Connected bar lines ----

class ConnectedBars : public PageDrawing {
protected:
    // Ink on the middle bar line's x in the gap below each staff of a three-staff system.
    std::vector<int> gapInk(int flags0, int flags1, int flags2, const char *png)
    {
        ScoreBuilder b(3);
        for (int s = 0; s < 3; s++) {
            b.voice(s, 0);
            for (int m = 0; m < 3; m++) b.rest(WHOLE_NOTE);
        }
        b.window()->m_staff_contexts[0].m_flags = flags0;
        b.window()->m_staff_contexts[1].m_flags = flags1;
        b.window()->m_staff_contexts[2].m_flags = flags2;
        layoutScore(b);
        KivSystem *sys = b.system();
        PageImage img(b.page());
        img.save(png);
        double bar = devX(b.page(), sys->m_measures[1].m_start_x);
        std::vector<int> ink;
        for (int s = 0; s < 3; s++) {
            KivStaff *st = b.staff(s);
            double y0 = devY(sys, st, 0.15), y1 = devY(sys, st, 0.6);
            ink.push_back(GlyphRecorder::inkInRect(img.surface, (int) bar - 2, (int) y0, (int) bar + 2, (int) y1));
        }
        return ink;
    }
};

TEST_F(ConnectedBars, ClosedGroupJoinsItsStaves)
{
    std::vector<int> ink = gapInk(CON_BAR_START, CON_BAR_END, 0, "connected_closed");
    EXPECT_GT(ink[0], 0);
    EXPECT_EQ(ink[1], 0);
    EXPECT_EQ(ink[2], 0);
}

// A connection opened and never closed ends at the last staff: bar lines reach down to it and
// nothing is drawn below it (no read past the staff list).
TEST_F(ConnectedBars, OpenConnectionEndsAtLastStaff)
{
    std::vector<int> ink = gapInk(0, CON_BAR_START, 0, "connected_open");
    EXPECT_EQ(ink[0], 0);
    EXPECT_GT(ink[1], 0);
    EXPECT_EQ(ink[2], 0);
    ink = gapInk(0, 0, CON_BAR_START, "connected_open_last");
    EXPECT_EQ(ink[0] + ink[1] + ink[2], 0);
}

// ---- Pages ----

TEST_F(PageDrawing, PageOutsideTheViewDrawsNothing)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE);
    layoutScore(b);
    KivMainWindow *w = b.window();
    w->m_paint_to_file = false;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 300);
    struct View {
        double scroll_x;
        bool drawn;
    } views[] = {{0.0, true}, {(b.page()->m_width + 0.3) * w->m_current_zoom, false}, {-500.0, false}};
    for (const View &v : views) {
        cairo_t *cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        KivResource::setMusicFont(cr, ZOOM_LEVEL);
        w->m_scroll_x = v.scroll_x;
        GlyphRecorder rec;
        b.page()->draw(cr, true, 400);
        cairo_destroy(cr);
        int ink = GlyphRecorder::inkInRect(surface, 0, 0, 399, 299);
        EXPECT_EQ(ink > 0, v.drawn) << v.scroll_x;
        EXPECT_EQ(!rec.glyphs().empty(), v.drawn) << v.scroll_x;
    }
    cairo_surface_destroy(surface);
}

TEST_F(PageDrawing, BracesAndBracketsAndMeasureNumbers)
{
    ScoreBuilder b(4);
    for (int s = 0; s < 4; s++) {
        b.voice(s, 0);
        for (int m = 0; m < 2; m++) b.rest(WHOLE_NOTE);
    }
    b.addSystem();
    for (int s = 0; s < 4; s++) {
        b.voice(s, 0);
        for (int m = 0; m < 2; m++) b.rest(WHOLE_NOTE);
    }
    KivMainWindow *w = b.window();
    w->m_name_indents.m_first_system_indent = 1.0;
    w->m_name_indents.m_other_systems_indent = 0.5;
    w->m_staff_contexts[0].m_flags = BRACKET_START;
    w->m_staff_contexts[1].m_flags = BRACE_START;
    w->m_staff_contexts[2].m_flags = BRACE_END | BRACKET_END;
    w->m_staff_contexts[3].m_flags = CON_BAR_START | CON_BAR_END;
    layoutScore(b);
    PageImage img(b.page());
    img.save("groups");
    KivSystem *first = (KivSystem *) b.page()->m_systems->data;
    KivSystem *second = b.system();
    // The brace inside the bracket stands 0.36 left of the indent; the bracket's bar 0.25 left.
    auto inkAt = [&](KivSystem *sys, int staff, double x) {
        double px = devX(b.page(), x);
        double py = devY(sys, sys->getStaff(staff), -0.44);
        return GlyphRecorder::inkInRect(img.surface, (int) px - 1, (int) py - 1, (int) px + 1, (int) py + 1);
    };
    EXPECT_GT(inkAt(first, 0, 1.0 - 0.25), 0);   // bracket bar at staff 0
    EXPECT_GT(inkAt(first, 2, 1.0 - 0.25), 0);
    EXPECT_EQ(inkAt(first, 3, 1.0 - 0.25), 0);   // not beyond the group
    // Measure number above the second system's start only.
    auto numberInk = [&](KivSystem *sys, double indent) {
        double x0 = devX(b.page(), indent - 0.5), x1 = devX(b.page(), indent + 0.2);
        double y1 = (sys->m_ypos + sys->getStaff(0)->m_ypos - 0.42) * img.zoom;
        double y0 = y1 - 0.3 * img.zoom;
        return GlyphRecorder::inkInRect(img.surface, (int) x0, (int) y0, (int) x1, (int) y1);
    };
    EXPECT_EQ(numberInk(first, 1.0), 0);
    EXPECT_GT(numberInk(second, 0.5), 0);
}

// A brace inside a bracket moves left of the bracket (0.36 left of the indent instead of 0.05).
TEST_F(PageDrawing, BraceInsideBracketMovesLeft)
{
    std::vector<int> near, far;
    for (bool inBracket : {false, true}) {
        ScoreBuilder b(2);
        KivMainWindow *w = b.window();
        w->m_name_indents.m_first_system_indent = 1.0;
        w->m_staff_contexts[0].m_flags = BRACE_START | (inBracket ? BRACKET_START : 0);
        w->m_staff_contexts[1].m_flags = BRACE_END | (inBracket ? BRACKET_END : 0);
        b.voice(0, 0).rest(WHOLE_NOTE);
        b.voice(1, 0).rest(WHOLE_NOTE);
        layoutScore(b);
        PageImage img(b.page());
        img.save(inBracket ? "brace_in_bracket" : "brace");
        KivSystem *sys = b.system();
        double top = sys->m_ypos + sys->getStaff(0)->m_ypos;
        double height = sys->getStaff(1)->getBottomPos() - sys->getStaff(0)->m_ypos;
        int y0 = (int) ((top + height * 0.2) * img.zoom), y1 = (int) ((top + height * 0.3) * img.zoom);
        near.push_back(GlyphRecorder::inkInRect(img.surface, (int) devX(b.page(), 1.0 - 0.19), y0,
                                                (int) devX(b.page(), 1.0 - 0.06), y1));
        far.push_back(GlyphRecorder::inkInRect(img.surface, (int) devX(b.page(), 1.0 - 0.6), y0,
                                               (int) devX(b.page(), 1.0 - 0.42), y1));
    }
    EXPECT_GT(near[0], 0);
    EXPECT_EQ(far[0], 0);
    EXPECT_EQ(near[1], 0);
    EXPECT_GT(far[1], 0);
}

// A closing bar that hides what follows covers the later measures in white.
TEST_F(PageDrawing, HiddenMeasuresAreCovered)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    for (int m = 0; m < 4; m++) b.rest(WHOLE_NOTE);
    layoutScore(b);
    KivSystem *sys = b.system();
    ASSERT_GE(sys->m_measure_count, 4);
    sys->m_flagged_measure = &sys->m_measures[3];
    PageImage img(b.page());
    img.save("hidden_measures");
    KivStaff *st = b.staff(0);
    auto lineInk = [&](double x0, double x1) {
        return GlyphRecorder::inkInRect(img.surface, (int) devX(b.page(), x0), (int) devY(sys, st, -0.9),
                                        (int) devX(b.page(), x1), (int) devY(sys, st, 0.02));
    };
    double start = sys->m_measures[3].m_start_x;
    EXPECT_GT(lineInk(sys->m_measures[2].m_start_x + 0.1, start - 0.1), 0);
    EXPECT_EQ(lineInk(start + 0.1, sys->m_system_width + 0.05), 0);
    EXPECT_FALSE(sys->m_has_texts);   // no names: no second pass
}

// Staff names, a group name and the title block: the second pass runs only when a name
// was met, and every system with a short name gets it.
TEST_F(PageDrawing, NamesAndTitleBlock)
{
    ScoreBuilder b(2);
    KivMainWindow *w = b.window();
    w->m_current_zoom = KivResource::getZoomLevel(ZOOM_LEVEL);
    const double Z = w->m_current_zoom;
    auto text = [&](const char *t, double size) {
        return new KivPangoCairoText(nullptr, t, "Serif", PANGO_STYLE_NORMAL, PANGO_WEIGHT_NORMAL, size, Z, 1.0, false);
    };
    w->m_staff_contexts[0].m_staff_name = text("Violin", 0.4);
    w->m_staff_contexts[1].m_staff_short_name = text("Vc.", 0.4);
    w->m_staff_contexts[0].m_flags = BRACKET_START;
    w->m_staff_contexts[1].m_flags = BRACKET_END;
    w->m_staff_contexts[1].m_group_name = text("Strings", 0.4);
    KivScoreInfo *info = w->m_score_info;
    info->m_title = text("Sonata", 0.8);
    info->m_composer = text("A. Composer", 0.4);
    info->m_widths[0] = info->m_title->getDisplayWidth() / Z;
    info->m_heights[0] = info->m_title->getDisplayHeight() / Z;
    info->m_widths[2] = info->m_composer->getDisplayWidth() / Z;
    info->m_heights[2] = info->m_composer->getDisplayHeight() / Z;
    double longest = w->m_staff_contexts[1].m_group_name->getDisplayWidth() + 5;
    w->m_name_indents.m_long_names_width = longest;
    w->m_name_indents.m_short_names_width = w->m_staff_contexts[1].m_staff_short_name->getDisplayWidth();
    w->m_name_indents.m_first_system_indent = longest / Z + 0.5;
    w->m_name_indents.m_other_systems_indent = w->m_name_indents.m_short_names_width / Z + 0.4;
    b.voice(0, 0).rest(WHOLE_NOTE);
    b.voice(1, 0).rest(WHOLE_NOTE);
    b.addSystem();
    b.voice(0, 0).rest(WHOLE_NOTE);
    b.voice(1, 0).rest(WHOLE_NOTE);
    layoutScore(b);
    b.page()->placeSystems(2.5);
    PageImage img(b.page());
    img.save("names_title");
    KivSystem *first = (KivSystem *) b.page()->m_systems->data;
    KivSystem *second = b.system();
    EXPECT_TRUE(first->m_has_texts);
    EXPECT_TRUE(second->m_has_texts);   // the short name of staff 1
    // A staff with either name takes the second pass on every system, drawing only the name
    // of that kind of system.
    for (KivSystem *sys : {first, second})
        for (int n = 0; n < 2; n++) EXPECT_TRUE(sys->getStaff(n)->m_has_second_pass);
    auto nameInk = [&](KivSystem *sys, int staff, double indent) {
        double y = devY(sys, sys->getStaff(staff), -0.44);
        return GlyphRecorder::inkInRect(img.surface, 0, (int) (y - 0.2 * Z), (int) devX(b.page(), indent - 0.36),
                                        (int) (y + 0.2 * Z));
    };
    const double indent1 = w->m_name_indents.m_first_system_indent, indent2 = w->m_name_indents.m_other_systems_indent;
    EXPECT_GT(nameInk(first, 0, indent1), 0);    // "Violin"
    EXPECT_EQ(nameInk(first, 1, indent1), 0);    // a short name only
    EXPECT_EQ(nameInk(second, 0, indent2), 0);   // a long name only
    EXPECT_GT(nameInk(second, 1, indent2), 0);   // "Vc."
    // The group name stands between the bracket's staves on the first system only.
    double mid = (devY(first, first->getStaff(0), 0.0) + devY(first, first->getStaff(1), -0.88)) / 2;
    EXPECT_GT(GlyphRecorder::inkInRect(img.surface, 0, (int) (mid - 0.25 * Z), (int) devX(b.page(), indent1 - 0.36),
                                       (int) (mid + 0.25 * Z)), 0);
    // The title stands centred above the first system.
    int titleInk = GlyphRecorder::inkInRect(img.surface, (int) (img.zoom * 8), 0, (int) (img.zoom * 17),
                                            (int) ((first->m_ypos - 0.2) * Z));
    EXPECT_GT(titleInk, 0);
}

// ---- Pages to look at ----

TEST_F(PageDrawing, RepresentativePages)
{
    {
        // Piano system: chords with accidentals, beams and a triplet, key and clef changes.
        ScoreBuilder b(2);
        b.key(0, -2).key(1, -2).clef(1, BASS_CLEF);
        b.window()->m_staff_contexts[0].m_flags = BRACE_START | CON_BAR_START;
        b.window()->m_staff_contexts[1].m_flags = BRACE_END | CON_BAR_END;
        b.window()->m_name_indents.m_first_system_indent = 0.6;
        b.voice(0, 0).chord({70, 74, 77}, NOTE_4).chord({72, 75, 78}, NOTE_4).chord({66, 69}, NOTE_8)
            .chord({67}, NOTE_8).chord({69}, NOTE_8).chord({71}, NOTE_8);
        b.beginTuplet(3);
        b.chord({72}, NOTE_8).chord({74}, NOTE_8).chord({76}, NOTE_8);
        b.endTuplet();
        b.chord({77}, NOTE_4).chord({79, 83}, NOTE_2);
        b.chord({84}, NOTE_16).chord({83}, NOTE_16).chord({81}, NOTE_16).chord({79}, NOTE_16).chord({77}, NOTE_4, 1)
            .chord({76}, NOTE_8).chord({74, 77}, NOTE_4);
        b.clefChange(1, 2ULL * WHOLE_NOTE + 2 * NOTE_4, TREBLE_CLEF);
        b.voice(1, 0).chord({46, 53}, NOTE_2).chord({51, 55, 58}, NOTE_2).chord({41}, NOTE_4).chord({42}, NOTE_4)
            .chord({43}, NOTE_4).chord({45}, NOTE_4).chord({46}, NOTE_8).chord({48}, NOTE_8).chord({50}, NOTE_8)
            .chord({52}, NOTE_8).chord({62, 65}, NOTE_2);
        b.keyChange(0, 2ULL * WHOLE_NOTE, 1);
        b.keyChange(1, 2ULL * WHOLE_NOTE, 1);
        layoutScore(b);
        GlyphRecorder rec;
        PageImage img(b.page());
        img.save("page_piano");
        EXPECT_GE(rec.count(82), 4);   // two flats of each start key
    }
    {
        // Rests of every length, and grace notes before chords.
        ScoreBuilder b(2);
        b.voice(0, 0).rest(WHOLE_NOTE).rest(NOTE_2).rest(NOTE_4).rest(NOTE_8).rest(NOTE_16).rest(NOTE_32)
            .rest(NOTE_64).rest(NOTE_64).rest(NOTE_16).rest(NOTE_4, 1).rest(NOTE_2);
        b.voice(1, 0).grace(62).chord({64}, NOTE_4).grace(67).grace(69).chord({71}, NOTE_4).rest(NOTE_2)
            .rest(WHOLE_NOTE).rest(WHOLE_NOTE);
        layoutScore(b);
        PageImage img(b.page());
        img.save("page_rests_graces");
    }
    {
        // A melody with lyrics, a clef change inside a measure and a key change.
        ScoreBuilder b(1, 3, 4);
        KivMainWindow *w = b.window();
        b.key(0, 3);
        const char *words[] = {"Ma-", "ry", "had", "a", "lit-", "tle", "lamb,", "its", "fleece", "was", "white"};
        int pitches[] = {76, 74, 72, 74, 76, 76, 76, 74, 74, 74, 76};
        b.voice(0, 0);
        for (int i = 0; i < 11; i++) {
            b.chord({pitches[i]}, i == 6 || i == 10 ? NOTE_2 : NOTE_4);
            b.last()->m_lyrics[0] = new KivPangoCairoText(nullptr, words[i], "Serif", PANGO_STYLE_NORMAL,
                                                          PANGO_WEIGHT_NORMAL, 0.4,
                                                          KivResource::getZoomLevel(ZOOM_LEVEL), 1.0, true);
        }
        b.rest(NOTE_4).rest(WHOLE_NOTE);
        b.clefChange(0, 4ULL * 3 * NOTE_4 + NOTE_4, BASS_CLEF);
        b.keyChange(0, 3ULL * 3 * NOTE_4, -1);
        (void) w;
        layoutScore(b);
        PageImage img(b.page());
        img.save("page_lyrics_changes");
    }
}

}   // namespace

// The time signatures 2/2 to 12/8, one per measure, at the printing zoom level (4) and the
// window's default (10), to look at the weight of the digits beside notes and bar lines.
TEST_F(PageDrawing, TimeSignaturesAtTwoZoomLevels)
{
    const int meters[][2] = {{2, 2}, {3, 4}, {4, 4}, {5, 4}, {6, 8}, {7, 8}, {9, 8}, {12, 8}};
    for (int level : {4, 10}) {
        ScoreBuilder b(1, 2, 2);
        KivMainWindow *w = b.window();
        for (int m = 0; m < 8; m++) {
            if (m == 4) b.addSystem();   // 6/8 also at a system's start, and as a courtesy before it
            if (m % 4 == 0) b.voice(0, 0);
            if (m > 0) w->setMeasureTimeSignature(m + 1, meters[m][0], meters[m][1], 0, nullptr, nullptr, nullptr, false);
            const unsigned int beat = meters[m][1] == 2 ? NOTE_2 : meters[m][1] == 4 ? NOTE_4 : NOTE_8;
            for (int i = 0; i < meters[m][0]; i++) b.chord({i % 2 ? 76 : 72}, beat);
        }
        layoutScore(b);
        w->m_current_zoom = KivResource::getZoomLevel(level);
        w->m_zoom_level = level;
        GlyphRecorder rec;
        PageImage img(b.page());
        img.save(level == 4 ? "time_signatures_zoom4" : "time_signatures_zoom10");
        // Every numerator and denominator is drawn (a change at a system's start also as a
        // courtesy signature at the end of the system before): 2/2, ..., 12 in two digits.
        EXPECT_GE(rec.count(51), 3) << rec.describe();   // "2" over "2", and the "2" of 12
        EXPECT_GE(rec.count(57), 4);                     // the denominators 8
        EXPECT_GE(rec.count(50), 1);                     // the "1" of 12
        EXPECT_GE(rec.count(58), 1);                     // 9
    }
}
