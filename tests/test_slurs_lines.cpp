// Slurs and lines: ordering of their points, the bands and segments they draw on one and on two
// systems, drags in which the other points follow, copies and removal of whole slurs.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivFixMovedFreePlaceableCommand.h"
#include "commands/KivInsertFreePlaceableCommand.h"
#include "placeables/KivAcceleration.h"
#include "placeables/KivCrescendo.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivOctavation.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "resources/KivResource.h"
#include "support/GlyphRecorder.h"
#include "support/LayoutDriver.h"
#include "support/MusicFont.h"
#include "support/ScoreBuilder.h"
#include "support/VoiceElements.h"

namespace {

// Red pixels (a selected mark) inside a rectangle of an RGB24 surface.
int redInRect(cairo_surface_t *surface, int x0, int y0, int x1, int y1)
{
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(surface);
    int stride = cairo_image_surface_get_stride(surface), count = 0;
    const unsigned char *data = cairo_image_surface_get_data(surface);
    // The rectangle is cut to the surface, and its right and bottom edges are exclusive. One that
    // lies outside or is turned round simply counts 0.
    for (int y = std::max(0, y0); y < std::min(y1, cairo_image_surface_get_height(surface)); y++) {
        // Rows are found by the stride in bytes, since cairo may pad them beyond the visible
        // width.
        const uint32_t *row = (const uint32_t *) (data + y * stride);
        for (int x = std::max(0, x0); x < std::min(x1, cairo_image_surface_get_width(surface)); x++) {
            // An RGB24 pixel is a native 32-bit word with red in bits 16 to 23, green in 8 to 15
            // and blue in 0 to 7.
            unsigned r = (row[x] >> 16) & 0xff, g = (row[x] >> 8) & 0xff, b = row[x] & 0xff;
            // White fails on green and blue, black on red. Pale pixels where a red edge blends
            // into the white ground are not counted either.
            if (r > 150 && g < 90 && b < 90) count++;
        }
    }
    return count;
}

// Height of the middle of the element's staff on the page, the base from which the helpers and
// tests measure offsets. Smaller values lie higher. The element must already belong to a placed
// system.
double refY(KivChordOrRest *e) { return e->getSystem()->m_ypos + e->getStaff()->getMidPos(); }

TEST(LineValues, OctaveTableAndHairpinOpening)
{
    // Checks the octave table both ways. The first object is made from the line type, the second
    // from type 0 and a pitch offset, and both must arrive at the same octave. No points are
    // given, so nothing but the values is tested.
    struct Case {
        int octave, type, offset;
        unsigned long glyph;
        double gap;
    } cases[] = {{1, LINE_TYPE_OCTAVATION_UP1, 12, 107, 0.5},
                 {-1, LINE_TYPE_OCTAVATION_DOWN1, -12, 108, 0.5},
                 {2, LINE_TYPE_OCTAVATION_UP2, 24, 109, 0.8},
                 {-2, LINE_TYPE_OCTAVATION_DOWN2, -24, 110, 0.8}};
    for (const Case &c : cases) {
        KivOctavation byType(nullptr, nullptr, c.type);
        EXPECT_EQ(byType.m_octave, c.octave) << c.type;
        KivOctavation byOffset(nullptr, nullptr, 0, c.offset);
        EXPECT_EQ(byOffset.m_octave, c.octave) << c.offset;
        EXPECT_EQ(byType.getLineType(), c.type);
        EXPECT_EQ(byType.getPitchOffset(), c.offset);
        EXPECT_EQ(byType.getGlyph(), c.glyph);
        EXPECT_EQ(byType.getGap(), c.gap);
    }
    // An offset that is no whole octave, here 7, falls back to one octave up.
    KivOctavation other(nullptr, nullptr, 0, 7);
    EXPECT_EQ(other.m_octave, 1);
    struct Opening {
        double length, open;
    } openings[] = {{1.0, 0.04}, {2.5, 0.1}, {5.0, 0.1}, {0.0, 0.0}};
    // The opening is 0.04 per unit of length, capped at 0.1: length 1.0 gives 0.04, 2.5 just
    // reaches 0.1, and 5.0 stays there instead of going to 0.2.
    for (const Opening &o : openings) EXPECT_NEAR(KivCrescendo::opening(o.length), o.open, 1e-12) << o.length;
    KivCrescendo cresc(nullptr, nullptr, false), decresc(nullptr, nullptr, true);
    EXPECT_EQ(cresc.m_volume_diff, 40);
    EXPECT_EQ(decresc.m_volume_diff, -40);
    EXPECT_EQ(decresc.getLineType(), LINE_TYPE_DECRESCENDO);
}

TEST(SlurGeometry, DirectionOfCoincidentPointsIsHorizontal)
{
    double ux = 0, uy = 0;
    // Equal points have distance 0, by which a direction cannot be divided. The result must be the
    // unit vector (1, 0).
    KivSlur::direction(1.0, 2.0, 1.0, 2.0, &ux, &uy);
    EXPECT_EQ(ux, 1.0);
    EXPECT_EQ(uy, 0.0);
    // A distance of 2 straight up must come out as -1, which shows that the result is scaled to
    // length 1.
    KivSlur::direction(0.0, 0.0, 0.0, -2.0, &ux, &uy);
    EXPECT_NEAR(uy, -1.0, 1e-12);
}

// One page of two systems of two staves.
class SlursAndLines : public ::testing::Test {
protected:
    ScoreBuilder b{2};
    KivMainWindow *w = nullptr;
    KivSystem *sys0 = nullptr, *sys1 = nullptr;

    // Builds the page without widgets and settles all positions. This has to be finished before
    // slur() or line() is called, because both read the positions of their anchors.
    void SetUp() override
    {
        loadMusicFont();
        w = b.window();
        // Zoom and scale are fixed so that pixels can be computed. A scale of 50 means a factor of
        // 1 in the drag tests, which use scale / 50.
        w->m_zoom_level = 10;
        w->m_current_zoom = KivResource::getZoomLevel(10);
        w->m_current_scale = 50;
        sys0 = b.system();
        b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
        b.voice(1, 0).chord({48}, NOTE_2).chord({50}, NOTE_2);
        // From here on voice() fills the new system, so elements of the first system must be
        // complete before this call.
        sys1 = b.addSystem();
        b.voice(0, 0).chord({67}, NOTE_4).chord({69}, NOTE_4).chord({71}, NOTE_2);
        b.voice(1, 0).rest(WHOLE_NOTE);
        // The order counts: the score is laid out, then the systems, and then they are placed down
        // the page, which gives the heights that refY() reads.
        b.layout();
        LayoutDriver::layoutSystems(w, nullptr);
        b.page()->placeSystems(0.0);
        ASSERT_EQ(g_list_length(b.page()->m_systems), 2u);
    }

    KivVoice *voice(KivSystem *s, int staff) { return s->getStaff(staff)->m_voices[0]; }

    // Three slur points, inserted by commands at offsets from their anchors, in the given order.
    KivSlur *slur(KivChordOrRest *a, KivChordOrRest *m, KivChordOrRest *e, double dy = -0.5)
    {
        // The commands run before the slur object is made, so the three points already hang on
        // their elements when the slur puts them in order. The list then goes into the history
        // without being executed again.
        KivCommandList *list = new KivCommandList(w);
        KivSlurPoint *points[3];
        KivChordOrRest *anchors[3] = {a, m, e};
        for (int i = 0; i < 3; i++) {
            // The numbers follow the order of the arguments and are provisional, since the slur
            // renumbers its points.
            points[i] = new KivSlurPoint(nullptr, i);
            // The position is given in page coordinates. The middle point is put 0.3 higher than
            // the ends, so the slur has a bend even over notes on one level.
            list->addCommand(new KivInsertFreePlaceableCommand(points[i], anchors[i], anchors[i]->m_xpos,
                                                               refY(anchors[i]) + dy - (i == 1 ? 0.3 : 0.0)));
        }
        list->execute(false);
        w->m_command_history->addCommandList(list);
        return new KivSlur(points);
    }

    // Makes a line through commands, as slur() does. A middle anchor gives three points and an
    // acceleration, where the type merely chooses ritardando. Without one there are two points,
    // and the type chooses between a hairpin and an octave line. The default offset lies below the
    // staff's middle.
    KivLine *line(KivChordOrRest *a, KivChordOrRest *e, int type, KivChordOrRest *middle = nullptr, double dy = 1.0)
    {
        KivCommandList *list = new KivCommandList(w);
        KivChordOrRest *anchors[3] = {a, middle != nullptr ? middle : e, e};
        int count = middle != nullptr ? 3 : 2;
        KivLinePoint *points[3] = {};
        for (int i = 0; i < count; i++) {
            KivChordOrRest *anchor = count == 3 ? anchors[i] : (i == 0 ? a : e);
            // The first point has number 0 and the others 1, so in a line of three the middle and
            // the end share a number.
            points[i] = new KivLinePoint(nullptr, i == 0 ? 0 : 1);
            list->addCommand(new KivInsertFreePlaceableCommand(points[i], anchor, anchor->m_xpos, refY(anchor) + dy));
        }
        list->execute(false);
        w->m_command_history->addCommandList(list);
        if (count == 3) return new KivAcceleration(points[0], points[1], points[2], type == LINE_TYPE_RITARDANDO);
        if (type == LINE_TYPE_CRESCENDO || type == LINE_TYPE_DECRESCENDO)
            return new KivCrescendo(points[0], points[1], type == LINE_TYPE_DECRESCENDO);
        return new KivOctavation(points[0], points[1], type);
    }

    // Draws the page; ink and glyphs of the drawing.
    cairo_surface_t *drawPage(GlyphRecorder *rec)
    {
        cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 900, 700);
        cairo_t *cr = cairo_create(surface);
        // A new RGB24 surface is black, so it is painted white first. Otherwise the pixel checks
        // could not tell ink from ground.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // The font belongs to the cairo context, so it is set again for each new drawing.
        KivResource::setMusicFont(cr, w->m_zoom_level);
        if (rec != nullptr) rec->clear();
        b.page()->draw(cr, false, 900);
        // Cairo keeps the first error and ignores later drawing, so this one check at the end
        // covers the whole page. The caller must destroy the returned surface.
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        return surface;
    }

    // Draws one placeable alone on a blank surface.
    cairo_surface_t *drawAlone(KivFreeReplaceable *p)
    {
        // Same size, zoom and font as drawPage(), so the same pixel rectangles fit both. The
        // caller destroys this surface too.
        cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 900, 700);
        cairo_t *cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        KivResource::setMusicFont(cr, w->m_zoom_level);
        p->draw(cr, 0.0, 0.0, w->m_current_zoom, w->m_zoom_level, 1.0);
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        return surface;
    }

    // Turns a position within the page content into a pixel column, leaving out the scale. The
    // result is cut to a whole number, so tests keep a margin of a few pixels at the edges.
    int deviceX(double x) { return (int) (w->m_current_zoom * (b.page()->getContentXpos() + x)); }
    int deviceY(double y) { return (int) (w->m_current_zoom * y); }
};

TEST_F(SlursAndLines, SlurPointsInReverseOrderAreNumberedInOrder)
{
    KivVoice *v = voice(sys0, 0);
    // The points are given from right to left, at elements 3, 2 and 0. The slur must hold them as
    // 0, 2 and 3.
    KivSlur *s = slur(at(v, 3), at(v, 2), at(v, 0));
    EXPECT_EQ(s->m_points[0]->m_element, at(v, 0));
    EXPECT_EQ(s->m_points[1]->m_element, at(v, 2));
    EXPECT_EQ(s->m_points[2]->m_element, at(v, 3));
    for (int i = 0; i < 3; i++) EXPECT_EQ(s->m_points[i]->m_number, i);
    EXPECT_FALSE(s->m_spans_systems);
    // A horizontal slur: A 0.1 above the middle, B 0.1 below and 0.05 to the right.
    KivSlur *flat = slur(at(v, 0), at(v, 1), at(v, 2), -1.0);
    // Both ends lie 1.0 above the same staff's middle and so at equal height, while the middle
    // point is 0.3 higher. With a horizontal direction the control points differ from the middle
    // by plain offsets.
    double mx = flat->m_positions[1][0], my = flat->m_positions[1][1];
    double y0 = flat->m_positions[0][1], y2 = flat->m_positions[2][1];
    ASSERT_NEAR(y0, y2, 1e-9);
    EXPECT_NEAR(flat->m_controls[0], mx, 1e-9);
    EXPECT_NEAR(flat->m_controls[1], my - 0.1, 1e-9);
    EXPECT_NEAR(flat->m_controls[2], mx + 0.05, 1e-9);
    EXPECT_NEAR(flat->m_controls[3], my + 0.1, 1e-9);
    // Only the end point draws the band, between the ends' x.
    for (int i = 0; i < 2; i++) {
        cairo_surface_t *alone = drawAlone(flat->m_points[i]);
        EXPECT_EQ(GlyphRecorder::inkInRect(alone, 0, 0, 900, 700), 0);
        cairo_surface_destroy(alone);
    }
    cairo_surface_t *alone = drawAlone(flat->m_points[2]);
    int x0 = deviceX(flat->m_positions[0][0]), x2 = deviceX(flat->m_positions[2][0]);
    EXPECT_GT(GlyphRecorder::inkInRect(alone, x0, 0, x2, 700), 0);
    // Two pixels are allowed past the right end for cut coordinates and soft edges.
    EXPECT_EQ(GlyphRecorder::inkInRect(alone, x2 + 2, 0, 900, 700), 0);
    cairo_surface_destroy(alone);
    cairo_surface_t *surface = drawPage(nullptr);
    // The picture is for looking at; no check depends on it.
    GlyphRecorder::writePng(surface, KIVO_TEST_OUTPUT_DIR, "slurs_one_system");
    cairo_surface_destroy(surface);
}

TEST_F(SlursAndLines, CoincidentSlurPointsDrawAndThePageGoesOn)
{
    KivVoice *v = voice(sys0, 0);
    GlyphRecorder rec;
    cairo_surface_destroy(drawPage(&rec));
    // The number of glyphs without the slur is the measure for the second drawing, since a slur
    // itself is drawn without glyphs.
    size_t glyphsWithout = rec.glyphs().size();
    KivSlur *s = slur(at(v, 0), at(v, 0), at(v, 0));
    // The helper has raised the middle point by 0.3, so the three are given one offset to make
    // them truly coincide. The parameters are then computed again from the new places.
    for (KivSlurPoint *p : s->m_points) p->setXY(0.0, -0.5, true);
    s->computeParams();
    // A division by the zero distance would show up here as NaN.
    for (double c : s->m_controls) EXPECT_FALSE(std::isnan(c));
    cairo_surface_destroy(drawPage(&rec));
    // A bad coordinate would put the cairo context into an error state and stop the rest of the
    // page. The same glyph count shows that notes and clefs were still drawn.
    EXPECT_EQ(rec.glyphs().size(), glyphsWithout);
}

TEST_F(SlursAndLines, SlurOverTwoSystemsTwoBandsOverTwoStavesOneBand)
{
    KivVoice *v0 = voice(sys0, 0), *v1 = voice(sys1, 0);
    KivSlur *over = slur(at(v0, 2), at(v0, 3), at(v1, 1));
    EXPECT_TRUE(over->m_spans_systems);
    KivStaff *startStaff = sys0->getStaff(0), *endStaff = sys1->getStaff(0);
    // The first band ends near the start staff's right end, the second starts left of the end staff.
    EXPECT_GT(over->m_controls[4], at(v0, 3)->m_xpos);
    EXPECT_LE(over->m_controls[4], startStaff->getStaffEndX() + 1.0);
    EXPECT_LT(over->m_controls[10], at(v1, 1)->m_xpos);
    EXPECT_NEAR(over->m_controls[11], refY(at(v1, 0)) - 0.5 - 0.15, 0.5);
    // Two bands: one in the first system's height, one in the second's, nothing between.
    cairo_surface_t *alone = drawAlone(over->m_points[2]);
    // The space from the top of the first system's second staff down to the second system must
    // stay empty. The second band may begin slightly above its system, for which four pixels are
    // left.
    int gapTop = deviceY(sys0->m_ypos + sys0->getStaff(1)->m_ypos), gapBottom = deviceY(sys1->m_ypos);
    int top0 = deviceY(sys0->m_ypos - 1.0), bottom1 = deviceY(sys1->m_ypos + sys1->getStaff(0)->getBottomPos());
    EXPECT_GT(GlyphRecorder::inkInRect(alone, 0, top0, 900, gapTop), 0);
    EXPECT_EQ(GlyphRecorder::inkInRect(alone, 0, gapTop, 900, gapBottom - 4), 0);
    EXPECT_GT(GlyphRecorder::inkInRect(alone, 0, gapBottom - 4, 900, bottom1), 0);
    cairo_surface_destroy(alone);
    cairo_surface_t *surface = drawPage(nullptr);
    GlyphRecorder::writePng(surface, KIVO_TEST_OUTPUT_DIR, "slurs_two_systems");
    cairo_surface_destroy(surface);
    (void) endStaff;

    KivVoice *lower = voice(sys0, 1);
    // The lower staff's second half note begins on the third quarter, after the upper staff's
    // second quarter, so it remains the last point. Changing staff within a system must not count
    // as changing system.
    KivSlur *cross = slur(at(v0, 0), at(v0, 1), at(lower, 1));
    EXPECT_FALSE(cross->m_spans_systems);
    EXPECT_EQ(cross->m_points[2]->m_element, at(lower, 1));
}

TEST_F(SlursAndLines, ALayoutThatMovesTheAnchorsMovesTheSlurAndTheLine)
{
    KivVoice *v = voice(sys0, 0);
    KivSlur *s = slur(at(v, 0), at(v, 1), at(v, 3));
    KivLine *hairpin = line(at(v, 1), at(v, 3), LINE_TYPE_CRESCENDO);
    double before = at(v, 3)->m_xpos;
    // The wider spacing takes effect because the systems are marked as unpositioned before the
    // layout runs again.
    w->m_spacement = 1.6;
    w->setSystemsUnpositioned();
    w->reposit(nullptr, nullptr, nullptr, false);
    KivChordOrRest *end = s->m_points[2]->m_element;
    // Makes sure the anchor really moved. Otherwise the two checks below would also hold for a
    // slur and a line that were left behind.
    ASSERT_GT(std::fabs(end->m_xpos - before), 0.05);
    // The helpers put the points exactly at the x of their anchors, so after the layout they must
    // still be equal to it.
    EXPECT_NEAR(s->m_positions[2][0], end->m_xpos, 1e-9);
    EXPECT_NEAR(hairpin->m_end_x, hairpin->m_end->m_element->m_xpos, 1e-9);
}

TEST_F(SlursAndLines, UndoOfADraggedSlurPointRecomputesTheSlur)
{
    KivVoice *v = voice(sys0, 0);
    KivSlur *s = slur(at(v, 0), at(v, 1), at(v, 2));
    KivSlurPoint *end = s->m_points[2];
    double before = s->m_positions[2][0];
    double z = w->m_current_zoom, sc = w->m_current_scale / 50.0;
    // Turns the page position of element 3 into pointer pixels, as zoom times scale / 50. The
    // scale is 50 here, so the second factor is 1.
    double px = (b.page()->getContentXpos() + at(v, 3)->m_xpos) * z * sc;
    double py = (refY(at(v, 3)) - 0.5) * z * sc + 1.7;
    end->shift(px, py, z, sc, 0.0, 0.0);
    // The drag must hang the point on the element it was taken to, and the slur must already
    // follow before the drag is finished.
    EXPECT_EQ(end->m_element, at(v, 3));
    EXPECT_NEAR(s->m_positions[2][0], at(v, 3)->m_xpos, 1e-6);
    // The drag ends by going back to an offset from the element, and then the finished move is
    // wrapped in a command. The list is not executed, because the point has already moved.
    end->toRel();
    KivCommandList *list = new KivCommandList(w);
    list->addCommand(new KivFixMovedFreePlaceableCommand(end));
    w->m_command_history->addCommandList(list);
    w->m_command_history->undo();
    EXPECT_EQ(end->m_element, at(v, 2));
    // Undo has to restore the element and also the slur's computed positions, which are kept apart
    // from the point.
    EXPECT_NEAR(s->m_positions[2][0], before, 1e-9);
    w->m_command_history->redo();
    EXPECT_NEAR(s->m_positions[2][0], at(v, 3)->m_xpos, 1e-6);
}

TEST_F(SlursAndLines, CopiesTakeWholeSlursOnlyAndRemovalTakesAllPoints)
{
    KivVoice *v = voice(sys0, 0), *lower = voice(sys0, 1);
    KivSlur *whole = slur(at(v, 0), at(v, 1), at(v, 2));
    // Two of its points are in the upper staff and one in the lower, so a copy of the upper staff
    // alone cannot hold it whole.
    slur(at(v, 3), at(v, 3), at(lower, 1));   // across the two staves
    // Copy only the upper staff: the first slur is copied whole, the second not at all.
    GList *tieMap = nullptr, *slurMap = nullptr;
    // One entry per staff: the upper is copied, the lower is not.
    const char onlyFirst[2] = {1, 0};
    KivSystem *copy = sys0->clone(&tieMap, &slurMap, b.page(), onlyFirst);
    // The maps filled by clone() lead from old objects to new ones. The links in the copy are
    // settled with them here, so they may be freed only afterwards.
    copy->adjustPointers(tieMap, slurMap);
    KivVoice *cv = copy->getStaff(0)->m_voices[0];
    int points = 0;
    KivSlur *copied = nullptr;
    for (GList *l = cv->m_chord_or_rests; l; l = l->next) {
        for (GList *p = ((KivChordOrRest *) l->data)->m_free_placeables; p; p = p->next) {
            KivSlurPoint *sp = (KivSlurPoint *) p->data;
            ASSERT_EQ(sp->getType(), FREE_PLACEABLE_SLUR_POINT);
            ASSERT_NE(sp->m_slur, nullptr);
            EXPECT_NE(sp->m_slur, whole);
            copied = sp->m_slur;
            points++;
        }
    }
    // Three points belong to the whole slur. If the second slur had been copied in part, its two
    // points at element 3 would make this 5.
    EXPECT_EQ(points, 3);
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->isComplete());
    EXPECT_EQ(copied->m_points[0]->m_element, at(cv, 0));
    g_list_free(slurMap);
    KivChordOrRest::freeNoteAddressList(tieMap);
    delete copy;

    // Removing the elements' placeables takes each slur's three points, once.
    KivCommandList *list = new KivCommandList(w);
    // Remembers what has been dealt with across the calls. The first call already takes the slur's
    // three points from their three elements, so the second adds nothing: 3 commands and not 6.
    GList *handled = nullptr;
    at(v, 1)->collectFreePlaceableRemoveCommands(list, &handled, true);
    at(v, 0)->collectFreePlaceableRemoveCommands(list, &handled, true);
    EXPECT_EQ(list->getNumberOfCommands(), 3);
    // The points are gone although the list was not executed here, so collecting has removed them
    // already. The list goes into the history just to make the undo possible.
    for (int i = 0; i < 3; i++) EXPECT_EQ(at(v, i)->m_free_placeables, nullptr);
    w->m_command_history->addCommandList(list);
    w->m_command_history->undo();
    for (int i = 0; i < 3; i++) EXPECT_NE(at(v, i)->m_free_placeables, nullptr);
    g_list_free(handled);
}

TEST_F(SlursAndLines, LinesDrawOnEveryStaffTheyCross)
{
    KivVoice *v0 = voice(sys0, 0), *v1 = voice(sys1, 0);
    KivLine *hairpin = line(at(v0, 0), at(v0, 3), LINE_TYPE_CRESCENDO);
    EXPECT_FALSE(hairpin->m_spans_systems);
    // The line runs from element 2 of the first system to element 1 of the second, so it must list
    // the upper staff of both systems, from top to bottom.
    KivLine *octave = line(at(v0, 2), at(v1, 1), LINE_TYPE_OCTAVATION_UP2);
    EXPECT_TRUE(octave->m_spans_systems);
    ASSERT_EQ(g_list_length(octave->m_staves), 2u);
    EXPECT_EQ(g_list_nth_data(octave->m_staves, 0), sys0->getStaff(0));
    EXPECT_EQ(g_list_nth_data(octave->m_staves, 1), sys1->getStaff(0));
    KivLine *accel = line(at(v1, 0), at(v1, 2), LINE_TYPE_ACCELERATO, at(v1, 1), 1.8);
    GlyphRecorder rec;
    cairo_surface_t *surface = drawAlone(octave->m_end);
    // Glyph 109 belongs to two octaves up, as in the table of the first test. It must appear once
    // although the line is drawn on two staves.
    EXPECT_EQ(rec.count(109), 1);
    EXPECT_GT(GlyphRecorder::inkInRect(surface, 0, 0, 900, deviceY(sys1->m_ypos)), 0);
    EXPECT_GT(GlyphRecorder::inkInRect(surface, 0, deviceY(sys1->m_ypos), 900, 700), 0);
    cairo_surface_destroy(surface);
    surface = drawPage(&rec);
    // The hairpin opens at its right end: ink above and below its line there.
    double y = refY(at(v0, 0)) + 1.0, xr = at(v0, 3)->m_xpos;
    // Looks at a narrow strip above the line's height just before its right end, where the upper
    // arm of an opened hairpin passes.
    EXPECT_GT(GlyphRecorder::inkInRect(surface, deviceX(xr) - 3, deviceY(y - 0.12), deviceX(xr) + 1, deviceY(y - 0.06)), 0);
    // Guide lines of the accelerando only while one of its points is selected.
    double gy = refY(at(v1, 1)) + 1.8, gx = (at(v1, 0)->m_xpos + at(v1, 1)->m_xpos - 0.6) / 2;
    // Counted before the surface is destroyed. The same spot is looked at again after the
    // selection, so the selected point is what makes the difference.
    int quiet = redInRect(surface, deviceX(gx) - 2, deviceY(gy) - 1, deviceX(gx) + 2, deviceY(gy) + 1);
    cairo_surface_destroy(surface);
    EXPECT_EQ(quiet, 0);
    w->m_selected_free_placeable = accel->m_end;
    surface = drawPage(&rec);
    EXPECT_GT(redInRect(surface, deviceX(gx) - 2, deviceY(gy) - 1, deviceX(gx) + 2, deviceY(gy) + 1), 0);
    GlyphRecorder::writePng(surface, KIVO_TEST_OUTPUT_DIR, "lines");
    cairo_surface_destroy(surface);
}

TEST_F(SlursAndLines, DraggingALineStartTakesTheEndToTheSameStaffIndex)
{
    w->m_current_scale = 65;   // the follower's move is scaled as the pointer is
    KivVoice *v = voice(sys0, 0), *lower = voice(sys0, 1);
    KivLine *octave = line(at(v, 0), at(v, 2), LINE_TYPE_OCTAVATION_UP1);
    KivLinePoint *start = octave->m_start, *end = octave->m_end;
    double z = w->m_current_zoom, sc = w->m_current_scale / 50.0;
    double targetY = refY(at(lower, 0)) + 1.0;
    // Takes the start from the upper staff to the first element of the lower one. The scale of 65
    // gives a factor of 1.3, so a follower moved without it would end at the wrong height.
    start->shift((b.page()->getContentXpos() + at(lower, 0)->m_xpos) * z * sc, targetY * z * sc + 1.7, z, sc, 0.0, 0.0);
    EXPECT_EQ(start->m_element->getStaff(), sys0->getStaff(1));
    EXPECT_EQ(end->m_element->getStaff(), sys0->getStaff(1));
    // The end keeps the start's height over its staff.
    EXPECT_NEAR(end->getAbsY() - refY(end->m_element), start->getAbsY() - refY(start->m_element), 1e-6);
    // Ending the drag of the start must also bring the end back to a relative position, since it
    // was moved along with it.
    start->toRel();
    EXPECT_FALSE(end->m_absolute);

    // The end point of a hairpin moves along its staff only.
    KivLine *hairpin = line(at(v, 0), at(v, 2), LINE_TYPE_CRESCENDO);
    KivLinePoint *hend = hairpin->m_end;
    double y = hend->getAbsY();
    // The pointer goes to element 3 and 3.0 downwards. The point must take the new element but
    // keep its height.
    hend->shift((b.page()->getContentXpos() + at(v, 3)->m_xpos) * z * sc, (y + 3.0) * z * sc + 1.7, z, sc, 0.0, 0.0);
    EXPECT_EQ(hend->m_element, at(v, 3));
    EXPECT_NEAR(hend->getAbsY(), y, 1e-9);
}

} // namespace
