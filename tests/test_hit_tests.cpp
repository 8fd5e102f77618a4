// Pointer work on a laid-out score: what a click over a head, stem, rest or tie selects, which
// element lies nearest to a point, and the drags (a chord sideways, a rest up or down, a note to
// another line, a tie offset, a stem or beam end), each made an undo step that undoes exactly.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>

#include "commands/KivChangeTieCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivFixIntermediateCommand.h"
#include "commands/KivNoteMoveCommand.h"
#include "commands/KivRestMoveCommand.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "support/LayoutDriver.h"
#include "support/MusicFont.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/VoiceElements.h"

namespace {

KivNote *noteOf(KivChordOrRest *e, int i)
{
    return (KivNote *) g_list_nth_data(e->m_notes, (guint) i);
}

// Window pixels of a point given in an element's staff coordinates.
double windowX(KivMainWindow *w, KivPage *page, double x)
{
    return ((x + page->getContentXpos()) * w->m_current_zoom - w->getScrollX()) * (w->m_current_scale / 50.0);
}

double windowY(KivMainWindow *w, KivStaff *staff, double y)
{
    double staffY = staff->m_system->m_ypos + staff->getBottomPos() + y;
    return (staffY * w->m_current_zoom - w->getScrollY()) * (w->m_current_scale / 50.0);
}

// A point placeable that is hit within 0.15 of its anchor's x and its own page y.
class TestPlaceable : public KivFreeReplaceable {
public:
    TestPlaceable(KivChordOrRest *anchor, double y) : KivFreeReplaceable(anchor, 0.0, y, true) {}
    KivFreeReplaceable *clone(GList **, KivChordOrRest *, GtkWidget *, KivMainWindow *) override { return nullptr; }
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *, double, double, double, int, double) override {}
    bool trySelect(double x, double y, double zoom, double scale, double scrollX, double scrollY) override
    {
        double px = (x / scale + scrollX) / zoom - m_element->getPage()->getContentXpos();
        double py = (y / scale + scrollY) / zoom;
        if (std::fabs(px - m_element->m_xpos) > 0.15 || std::fabs(py - m_y) > 0.15) return false;
        setActive();
        return true;
    }
    void startContextDialog(GtkWidget *) override {}
    int getType() override { return FREE_PLACEABLE_SIGN; }
};

// Staff 0, voice 0: measure 1 a C-E quarter chord, a quarter rest, two tied G quarters;
// measure 2 four beamed eighths and a half rest. Staff 1: a whole rest, then a half note and
// a half rest. Zoom, scale and scroll are not trivial so that the pointer maths shows.
class HitTests : public ::testing::Test {
protected:
    ScoreBuilder b{2};
    KivMainWindow *w = nullptr;
    KivVoice *v = nullptr;
    KivVoice *v1 = nullptr;

    void SetUp() override
    {
        loadMusicFont();
        w = b.skewedView().window();
        b.voice(0, 0).chord({60, 64}, NOTE_4).rest(NOTE_4).chord({67}, NOTE_4).chord({67}, NOTE_4).tieToPrevious();
        b.chord({72}, NOTE_8).chord({74}, NOTE_8).chord({76}, NOTE_8).chord({77}, NOTE_8).rest(NOTE_2);
        b.voice(1, 0).rest(WHOLE_NOTE).chord({48}, NOTE_2).rest(NOTE_2);
        settle();
        v = b.staff(0)->m_voices[0];
        v1 = b.staff(1)->m_voices[0];
    }

    // Times, measures, layout and one drawing (which records the stems as drawn).
    void settle()
    {
        b.layout();
        LayoutDriver::layout(w, nullptr);
        KivPage *page = b.page();
        cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 400);
        cairo_t *cr = cairo_create(surface);
        page->draw(cr, false, 400);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    // The score's dump and the drag values that it leaves out.
    std::string dump()
    {
        std::string out = ScoreDump::dump(w);
        char buffer[128];
        for (KivVoice *voice : {v, v1}) {
            for (GList *l = voice->m_chord_or_rests; l; l = l->next) {
                KivChordOrRest *e = (KivChordOrRest *) l->data;
                snprintf(buffer, sizeof buffer, "stem=%.6f beam=%.6f slope=%d\n", e->m_stem_height, e->m_beam_y_offs,
                         e->m_beam_slope_offs);
                out += buffer;
            }
        }
        return out;
    }

    double wx(double x) { return windowX(w, b.page(), x); }
    double wy(KivStaff *staff, double y) { return windowY(w, staff, y); }

    // Window point at the centre of a note head.
    void headCentre(KivNote *n, double *x, double *y)
    {
        const cairo_text_extents_t *e = KivResource::getGlyphExtents(w->m_zoom_level, 70);
        double z = KivResource::getZoomLevel(w->m_zoom_level);
        KivChordOrRest *c = n->m_chord;
        *x = wx(c->m_xpos + c->m_x_shift + n->m_xpos + (e->x_bearing + e->width / 2) / z);
        *y = wy(c->getStaff(), n->m_ypos + (e->y_bearing + e->height / 2) / z);
    }

    void clearSelection()
    {
        w->m_selected_chord_or_rest = nullptr;
        w->m_selected_note = nullptr;
        w->m_selected_tie_note = nullptr;
        w->m_selected_free_placeable = nullptr;
    }

    // Undo gives back `before`, redo the state after the step.
    void expectExactUndo(const std::string &before)
    {
        std::string after = dump();
        EXPECT_NE(after, before);
        w->m_command_history->undo();
        settle();
        EXPECT_EQ(dump(), before);
        w->m_command_history->redo();
        settle();
        EXPECT_EQ(dump(), after);
    }

    void record(KivCommandList *list)
    {
        list->execute(false);
        w->m_command_history->addCommandList(list);
        settle();
    }
};

TEST_F(HitTests, ClickOnHeadSelectsNoteAndChord)
{
    KivPage *page = b.page();
    KivChordOrRest *chord = at(v, 0);
    for (int i = 0; i < 2; i++) {
        clearSelection();
        KivNote *n = noteOf(chord, i);
        double x, y;
        headCentre(n, &x, &y);
        EXPECT_TRUE(page->trySelect(x, y, false)) << i;
        EXPECT_EQ(w->m_selected_note, n) << i;
        EXPECT_EQ(w->m_selected_chord_or_rest, chord) << i;
    }
    // Two lines above the upper head, on the stem, nothing is hit.
    clearSelection();
    double x, y;
    headCentre(noteOf(chord, 1), &x, &y);
    EXPECT_FALSE(page->trySelect(x, wy(b.staff(0), noteOf(chord, 1)->m_ypos - 0.22), false));
    EXPECT_EQ(w->m_selected_chord_or_rest, nullptr);
    // With placeables only, a head is not hit.
    clearSelection();
    EXPECT_FALSE(page->trySelect(x, y, true));
    EXPECT_EQ(w->m_selected_note, nullptr);
}

TEST_F(HitTests, ClickOnRestAndWholeRestSelectsTheRest)
{
    struct Case {
        KivChordOrRest *rest;
        unsigned int length;
    } cases[] = {{at(v, 1), NOTE_4}, {at(v, 8), NOTE_2}, {at(v1, 0), WHOLE_NOTE}};
    for (const Case &c : cases) {
        ASSERT_TRUE(c.rest->isRest());
        ASSERT_EQ(c.rest->m_length, c.length);
        clearSelection();
        w->m_selected_note = noteOf(at(v, 0), 0);
        int glyph = c.length == NOTE_4 ? 77 : (c.length == NOTE_2 ? 76 : 75);
        const cairo_text_extents_t *e = KivResource::getGlyphExtents(w->m_zoom_level, glyph);
        double z = KivResource::getZoomLevel(w->m_zoom_level);
        double x = wx(c.rest->m_xpos + (e->x_bearing + e->width / 2) / z);
        double y = wy(c.rest->getStaff(), c.rest->m_ypos + (e->y_bearing + e->height / 2) / z);
        EXPECT_TRUE(b.page()->trySelect(x, y, false)) << c.length;
        EXPECT_EQ(w->m_selected_chord_or_rest, c.rest) << c.length;
        EXPECT_EQ(w->m_selected_note, nullptr) << c.length;
        // Just outside the glyph's left edge nothing is hit.
        clearSelection();
        EXPECT_FALSE(b.page()->trySelect(wx(c.rest->m_xpos + e->x_bearing / z - 0.01), y, false));
    }
}

TEST_F(HitTests, ClickOnTieMarksTheTieWithoutAHit)
{
    KivNote *n = noteOf(at(v, 2), 0);
    ASSERT_EQ(n->m_tied_forward, noteOf(at(v, 3), 0));
    ASSERT_LT(n->m_tie_xpos0, n->m_tie_xpos1);
    double midX = (n->m_tie_xpos0 + n->m_tie_xpos1) / 2;
    double midY = n->m_ypos + n->m_tie_y0 / 2;
    clearSelection();
    EXPECT_FALSE(b.page()->trySelect(wx(midX), wy(b.staff(0), midY), false));
    EXPECT_EQ(w->m_selected_tie_note, n);
    EXPECT_EQ(w->m_selected_chord_or_rest, nullptr);
    // On the other side of the head there is no tie.
    clearSelection();
    EXPECT_FALSE(b.page()->trySelect(wx(midX), wy(b.staff(0), n->m_ypos - n->m_tie_y0 / 2), false));
    EXPECT_EQ(w->m_selected_tie_note, nullptr);
    // The second note has no forward tie: the same place is nothing for it.
    EXPECT_FALSE(noteOf(at(v, 3), 0)->trySelect(wx(midX), wy(b.staff(0), midY)));
    EXPECT_EQ(w->m_selected_tie_note, nullptr);
}

TEST_F(HitTests, AttachedPlaceableIsAskedFirst)
{
    KivChordOrRest *rest = at(v, 1);
    double pageY = b.system()->m_ypos + b.staff(0)->getBottomPos() - 1.5;
    TestPlaceable *p = new TestPlaceable(rest, pageY);
    clearSelection();
    double x = wx(rest->m_xpos);
    double y = ((pageY)*w->m_current_zoom - w->getScrollY()) * (w->m_current_scale / 50.0);
    EXPECT_TRUE(b.page()->trySelect(x, y, true));
    EXPECT_EQ(w->m_selected_free_placeable, p);
    EXPECT_EQ(w->m_selected_chord_or_rest, nullptr);
    // Deleting the rest would remove the placeable once, however often it is collected.
    KivCommandList *list = new KivCommandList(w);
    GList *handled = nullptr;
    rest->collectFreePlaceableRemoveCommands(list, &handled, true);
    rest->collectFreePlaceableRemoveCommands(list, &handled, true);
    EXPECT_EQ(list->getNumberOfCommands(), 1);
    EXPECT_EQ(rest->m_free_placeables, nullptr);
    list->unexecute(true);
    EXPECT_EQ(g_list_length(rest->m_free_placeables), 1u);
    EXPECT_EQ(p->m_element, rest);
    g_list_free(handled);
    delete list;
}

TEST_F(HitTests, StemEndHitAtTheDrawnStemEnd)
{
    KivChordOrRest *chord = at(v, 0);
    KivStaff *staff = b.staff(0);
    struct Case {
        double dx, dy;
        bool hit;
    } cases[] = {{0, 0, true}, {0.08, -0.08, true}, {0.1, 0, false}, {0, 0.1, false}, {-0.095, 0, false}};
    for (const Case &c : cases)
        EXPECT_EQ(chord->testStemEndHit(wx(chord->m_stem_x + c.dx), wy(staff, chord->m_stem_end_y + c.dy)), c.hit)
            << c.dx << " " << c.dy;
    // Of a beam only the first and the last chord have a stem end to drag.
    KivChordOrRest *middle = at(v, 5);
    ASSERT_NE(middle->m_beam, nullptr);
    ASSERT_EQ(middle->m_beam->getChordCount(), 4);
    EXPECT_FALSE(middle->testStemEndHit(wx(middle->m_stem_x), wy(staff, middle->m_stem_end_y)));
    KivChordOrRest *last = at(v, 7);
    EXPECT_TRUE(last->testStemEndHit(wx(last->m_stem_x), wy(staff, last->m_stem_end_y)));
    // A rest has no stem.
    EXPECT_FALSE(at(v, 1)->testStemEndHit(wx(at(v, 1)->m_stem_x), wy(staff, at(v, 1)->m_stem_end_y)));
}

TEST_F(HitTests, NearestElementSkipsHiddenRestsAndKeepsToTheStaff)
{
    KivPage *page = b.page();
    KivSystem *sys = b.system();
    double y0 = sys->m_ypos + b.staff(0)->getMidPos();
    double y1 = sys->m_ypos + b.staff(1)->getMidPos();
    double hd = -1;
    EXPECT_EQ(page->findNearestElement(-1, at(v, 2)->m_xpos + 0.1, y0 + 0.2, nullptr, &hd), at(v, 2));
    EXPECT_NEAR(hd, 0.2, 1e-9);
    EXPECT_EQ(page->findNearestElement(-1, at(v1, 1)->m_xpos, y1, nullptr, &hd), at(v1, 1));
    // Staff 0 only, even on staff 1's middle line.
    KivChordOrRest *e = page->findNearestElement(0, at(v1, 1)->m_xpos, y1, nullptr, &hd);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getStaff(), b.staff(0));
    // The current staff's vertical distance counts 0.4 times: halfway between the staves the
    // current staff wins.
    double between = (y0 + y1) / 2;
    double x = at(v1, 1)->m_xpos;
    EXPECT_EQ(page->findNearestElement(-1, x, between, b.staff(0), &hd)->getStaff(), b.staff(0));
    EXPECT_EQ(page->findNearestElement(-1, x, between, b.staff(1), &hd)->getStaff(), b.staff(1));
    // A hidden rest is never the answer, even with the point on it.
    KivChordOrRest *rest = at(v, 1);
    rest->m_status |= STAT_HIDDEN;
    EXPECT_NE(page->findNearestElement(-1, rest->m_xpos, y0, nullptr, &hd), rest);
    rest->m_status &= ~STAT_HIDDEN;
    EXPECT_EQ(page->findNearestElement(-1, rest->m_xpos, y0, nullptr, &hd), rest);
}

TEST_F(HitTests, StaffAndMeasureUnderThePointer)
{
    KivPage *page = b.page();
    KivSystem *sys = b.system();
    KivMeasure *m1 = &sys->m_measures[1];
    KivMeasure *measure = nullptr;
    EXPECT_EQ(page->findStaffAndMeasure(wx(m1->m_start_x + 0.3), wy(b.staff(1), -0.44), &measure), b.staff(1));
    EXPECT_EQ(measure, m1);
    measure = nullptr;
    EXPECT_EQ(page->findStaffAndMeasure(wx(m1->m_start_x + 1.0), wy(b.staff(0), -0.1), &measure), b.staff(0));
    EXPECT_EQ(measure, nullptr);
    // Between the staves, and left of the page, nothing.
    double gapY = (sys->m_ypos + b.staff(0)->getBottomPos() + sys->m_ypos + b.staff(1)->m_ypos) / 2;
    EXPECT_EQ(page->findStaffAndMeasure(wx(2.0), (gapY * w->m_current_zoom - w->getScrollY()) * 1.2, &measure),
              nullptr);
    double leftOfPage = ((page->m_xpos - 0.01) * w->m_current_zoom - w->getScrollX()) * 1.2;
    EXPECT_EQ(page->findStaffAndMeasure(leftOfPage, wy(b.staff(0), -0.44), &measure), nullptr);
    EXPECT_FALSE(page->trySelect(leftOfPage, wy(b.staff(0), -0.44), false));
}

TEST_F(HitTests, SidewaysDragPastTheNextChordSwapsThemAsOneStep)
{
    KivChordOrRest *first = at(v, 0);
    KivChordOrRest *rest = at(v, 1);
    std::string before = dump();
    // Exactly 0.1914 is no drag yet.
    EXPECT_FALSE(first->testXShift(wx(first->m_xpos + 0.1914)));
    EXPECT_LT(first->m_pending_x, 0.0);
    double drop = (rest->m_xpos + at(v, 2)->m_xpos) / 2;
    EXPECT_TRUE(first->testXShift(wx(drop)));
    EXPECT_NEAR(first->m_pending_x, drop, 1e-9);
    EXPECT_TRUE(first->applyXMove());
    EXPECT_EQ(first->m_pending_x, -1.0);
    EXPECT_EQ(at(v, 0), rest);
    EXPECT_EQ(at(v, 1), first);
    settle();
    expectExactUndo(before);
}

TEST_F(HitTests, SidewaysDragStaysInsideItsMeasure)
{
    KivChordOrRest *third = at(v, 2);
    KivChordOrRest *fourth = at(v, 3);
    KivMeasure *m2 = &b.system()->m_measures[1];
    std::string before = dump();
    // Between the last element of measure 1 and the first of measure 2: the third chord
    // becomes the last of its measure, and the tie between the G's goes.
    double gap = (fourth->m_xpos + at(v, 4)->m_xpos) / 2;
    ASSERT_LT(gap, at(v, 4)->m_xpos);
    EXPECT_TRUE(third->testXShift(wx(gap)));
    EXPECT_TRUE(third->applyXMove());
    EXPECT_EQ(at(v, 3), third);
    EXPECT_EQ(noteOf(third, 0)->m_tied_backward, nullptr);
    EXPECT_EQ(noteOf(fourth, 0)->m_tied_forward, nullptr);
    settle();
    expectExactUndo(before);
    // Further into the next measure, or onto its own place, nothing moves and no step is made.
    std::string now = dump();
    KivCommandList *current = w->m_command_history->getCurrent();
    KivChordOrRest *first = at(v, 0);
    ASSERT_GT(at(v, 4)->m_xpos, m2->m_start_x);
    EXPECT_TRUE(first->testXShift(wx((at(v, 4)->m_xpos + at(v, 5)->m_xpos) / 2)));
    EXPECT_FALSE(first->applyXMove());
    EXPECT_TRUE(first->testXShift(wx(first->m_xpos + 0.25)));
    EXPECT_FALSE(first->applyXMove());
    EXPECT_FALSE(first->applyXMove());
    EXPECT_EQ(w->m_command_history->getCurrent(), current);
    settle();
    EXPECT_EQ(dump(), now);
}

TEST_F(HitTests, RestMovedUpAndDownUndoesExactly)
{
    KivChordOrRest *rest = at(v, 1);
    std::string before = dump();
    for (int step : {1, -1, -1}) {
        KivCommandList *list = new KivCommandList(w, rest->getSystem());
        list->addCommand(new KivRestMoveCommand(rest, rest->m_line, rest->m_line + step));
        record(list);
    }
    EXPECT_EQ(rest->m_line, 2);
    EXPECT_NEAR(rest->m_ypos, -0.22, 1e-12);
    EXPECT_TRUE(rest->m_status & STAT_USER_PLACED_REST);
    std::string after = dump();
    for (int i = 0; i < 3; i++) w->m_command_history->undo();
    settle();
    EXPECT_EQ(dump(), before);
    for (int i = 0; i < 3; i++) w->m_command_history->redo();
    settle();
    EXPECT_EQ(dump(), after);
}

TEST_F(HitTests, NoteDraggedToAnotherLine)
{
    KivChordOrRest *chord = at(v, 0);
    KivNote *e = noteOf(chord, 1);
    int line = e->m_line;
    KivStaff *staff = b.staff(0);
    // Pointer within the head's own line: no change; two lines up (less than half a line off).
    EXPECT_FALSE(e->testLineChange(wy(staff, e->m_ypos + 0.05)) && e->m_drag_line != line);
    EXPECT_TRUE(e->testLineChange(wy(staff, e->m_ypos - 2 * 0.11 - 0.05)));
    EXPECT_EQ(e->m_drag_line, line + 2);
    EXPECT_NEAR(e->m_drag_ypos, -(line + 2) * 0.11, 1e-12);
    EXPECT_FALSE(e->testLineChange(wy(staff, e->m_ypos - 2 * 0.11 - 0.02)));
    ASSERT_TRUE(e->noConflict());
    std::string before = dump();
    KivCommandList *list = new KivCommandList(w, e->getSystem());
    e->removeTies(list, 3, false);
    list->addCommand(new KivNoteMoveCommand(e, line, e->m_drag_line));
    record(list);
    EXPECT_EQ(e->m_line, line + 2);
    EXPECT_EQ(e->m_drag_line, NO_DRAG_LINE);
    expectExactUndo(before);
    // A dragged line that another note of the chord holds is refused.
    KivNote *c = noteOf(chord, 0);
    EXPECT_TRUE(c->testLineChange(wy(staff, noteOf(chord, 1)->m_ypos)));
    EXPECT_FALSE(c->noConflict());
}

TEST_F(HitTests, GuitarHeadIsNeverDragged)
{
    KivNote *n = noteOf(at(v, 0), 0);
    n->m_note_head = GUITAR_NOTE;
    EXPECT_FALSE(n->testLineChange(wy(b.staff(0), n->m_ypos - 0.5)));
    EXPECT_EQ(n->m_drag_line, NO_DRAG_LINE);
    // A far-off pointer does not overflow the line.
    n->m_note_head = NORMAL_NOTE;
    EXPECT_TRUE(n->testLineChange(1e300));
    EXPECT_TRUE(n->testLineChange(-1e300));
    EXPECT_FALSE(n->testLineChange(NAN));
}

TEST_F(HitTests, TieOffsetChangedWithinItsLimits)
{
    KivNote *n = noteOf(at(v, 2), 0);
    std::string before = dump();
    double y0 = n->m_tie_y0;
    KivCommandList *list = new KivCommandList(w, n->getSystem());
    ASSERT_TRUE(n->testTieOffset(0.1));
    list->addCommand(new KivChangeTieCommand(n, 0.1));
    record(list);
    EXPECT_NEAR(n->m_tie_offset, 0.1, 1e-12);
    EXPECT_NEAR(n->m_tie_y0, y0 + 0.1, 1e-12);
    expectExactUndo(before);
    n->m_tie_offset = 1.4;
    EXPECT_TRUE(n->testTieOffset(0.1));
    EXPECT_FALSE(n->testTieOffset(0.2));
    EXPECT_FALSE(noteOf(at(v, 3), 0)->testTieOffset(0.0));
}

TEST_F(HitTests, StemDragGrowsTheStemAndTheFixUndoesIt)
{
    KivChordOrRest *chord = at(v, 2);
    ASSERT_EQ(chord->m_beam, nullptr);
    ASSERT_TRUE(chord->m_status & STAT_UP);
    KivStaff *staff = b.staff(0);
    std::string before = dump();
    double h = chord->m_stem_height;
    EXPECT_FALSE(chord->moveStemOrBeam(wy(staff, chord->m_stem_end_y - 0.3), 0.0));
    EXPECT_NEAR(chord->m_stem_height, h + 0.3, 1e-9);
    EXPECT_NEAR(chord->m_pre_drag_stem_height, h, 1e-12);
    EXPECT_FALSE(chord->moveStemOrBeam(wy(staff, chord->m_stem_end_y - 5.0), 0.0));
    EXPECT_EQ(chord->m_stem_height, 2.2439999999999998);
    EXPECT_NEAR(chord->m_pre_drag_stem_height, h, 1e-12);
    KivCommandList *list = new KivCommandList(w, chord->getSystem());
    list->addCommand(new KivFixIntermediateCommand(chord));
    record(list);
    EXPECT_EQ(chord->m_pre_drag_stem_height, -10010.0);
    expectExactUndo(before);
}

TEST_F(HitTests, BeamSlopeDragKeepsThePreDragStatus)
{
    KivChordOrRest *first = at(v, 4);
    KivChordOrRest *last = at(v, 7);
    KivBeam *beam = last->m_beam;
    ASSERT_NE(beam, nullptr);
    ASSERT_TRUE(beam->isLastInBeam(last));
    ASSERT_EQ(last->m_status & STAT_USER_STEM_DIR, 0u);
    KivStaff *staff = b.staff(0);
    std::string before = dump();
    double t = 0.09 * beam->getXLength();
    double y = wy(staff, last->m_stem_end_y);
    uint32_t status = last->m_status;
    double rise = beam->m_ypos1 - beam->m_ypos0;
    // Up raises the right end: the offset grows by one per step, held at +7.
    double lastY = y;
    for (int i = 1; i <= 9; i++) {
        double next = wy(staff, last->m_stem_end_y - (t + 0.01) * i);
        EXPECT_TRUE(last->moveStemOrBeam(next, lastY)) << i;
        lastY = next;
        EXPECT_EQ(last->m_beam_slope_offs, std::min(i, 7)) << i;
    }
    EXPECT_TRUE(last->m_status & STAT_USER_STEM_DIR);
    EXPECT_LT(beam->m_ypos1 - beam->m_ypos0, rise);
    EXPECT_EQ(last->m_pre_drag_status, status);
    EXPECT_EQ(last->m_pre_drag_slope_offs, 0);
    // A small motion makes no step.
    EXPECT_FALSE(last->moveStemOrBeam(lastY + 0.001, lastY));
    KivCommandList *list = new KivCommandList(w, last->getSystem());
    list->addCommand(new KivFixIntermediateCommand(last));
    record(list);
    expectExactUndo(before);
    EXPECT_EQ(last->m_status & STAT_USER_STEM_DIR, STAT_USER_STEM_DIR);
    w->m_command_history->undo();
    settle();
    EXPECT_EQ(last->m_status, status);
    EXPECT_EQ(last->m_beam_slope_offs, 0);
    // Dragging the first chord moves the beam within its limits.
    double y1 = wy(staff, first->m_stem_end_y - 3.0);
    EXPECT_FALSE(first->moveStemOrBeam(y1, y1));
    EXPECT_EQ(first->m_beam_y_offs, first->m_beam->m_up ? -1.496 : -0.2992);
    // The middle chords do nothing.
    EXPECT_FALSE(at(v, 5)->moveStemOrBeam(y1, y));
    EXPECT_EQ(at(v, 5)->m_beam_y_offs, 0.0);
}

TEST_F(HitTests, FlipConstraintsAndHideAreUndoSteps)
{
    KivChordOrRest *chord = at(v, 0);
    KivChordOrRest *first = at(v, 4);
    KivChordOrRest *last = at(v, 7);
    std::string before = dump();
    KivCommandList *list = new KivCommandList(w, chord->getSystem());
    chord->flipStem(list);
    EXPECT_EQ(list->getNumberOfCommands(), 1);
    last->flipStem(list);     // status of the first chord and both flips
    EXPECT_EQ(list->getNumberOfCommands(), 4);
    at(v, 5)->flipStem(list); // a middle chord never flips
    EXPECT_EQ(list->getNumberOfCommands(), 4);
    // The eighths' stems pointed down; the beam now lies above.
    EXPECT_TRUE(first->m_status & STAT_USER_STEM_DIR);
    EXPECT_TRUE(first->m_status & STAT_UP);
    EXPECT_TRUE(first->m_beam->m_up);
    at(v, 1)->hideRest(list, false);
    EXPECT_TRUE(at(v, 1)->m_status & STAT_HIDDEN);
    at(v1, 0)->m_auto_hidden = true;
    at(v1, 0)->hideRest(list, false);  // a filler rest takes no command
    at(v1, 0)->m_auto_hidden = false;
    EXPECT_EQ(list->getNumberOfCommands(), 5);
    w->m_command_history->addCommandList(list);
    settle();
    expectExactUndo(before);
    w->m_command_history->undo();
    settle();
    ASSERT_EQ(dump(), before);

    // Constraints: none on a fresh chord; a changed stem height makes one command, a beam
    // end brings its partner along when that one has values of its own.
    list = new KivCommandList(w, chord->getSystem());
    chord->removeConstraints(list);
    EXPECT_EQ(list->getNumberOfCommands(), 0);
    chord->m_stem_height = 1.0;
    chord->removeConstraints(list);
    EXPECT_EQ(list->getNumberOfCommands(), 1);
    EXPECT_EQ(chord->m_stem_height, 0.748);
    list->unexecute(true);
    EXPECT_EQ(chord->m_stem_height, 1.0);
    delete list;
    chord->m_stem_height = 0.748;
    last->m_beam_slope_offs = 2;
    first->m_status |= STAT_USER_STEM_DIR;
    std::string constrained = dump();
    list = new KivCommandList(w, first->getSystem());
    first->removeConstraints(list);
    EXPECT_EQ(list->getNumberOfCommands(), 2);
    EXPECT_EQ(last->m_beam_slope_offs, 0);
    EXPECT_EQ(first->m_status & STAT_USER_STEM_DIR, 0u);
    w->m_command_history->addCommandList(list);
    settle();
    EXPECT_NE(dump(), constrained);
    w->m_command_history->undo();
    EXPECT_EQ(last->m_beam_slope_offs, 2);
    EXPECT_TRUE(first->m_status & STAT_USER_STEM_DIR);
}

TEST(HitTestsStaff, StaffElementsAndGraceNotesAreHitBeforeTheVoices)
{
    loadMusicFont();
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    w->m_current_zoom = KivResource::getZoomLevel(w->m_zoom_level);
    b.voice(0, 0).chord({67}, NOTE_4).chord({67}, NOTE_4).chord({67}, NOTE_2).grace(72).chord({69}, WHOLE_NOTE);
    b.clefChange(0, NOTE_2, BASS_CLEF).keyChange(0, WHOLE_NOTE, 2);
    b.layout();
    LayoutDriver::layout(w, nullptr);
    KivStaff *staff = b.staff(0);
    KivPage *page = b.page();
    double z = KivResource::getZoomLevel(w->m_zoom_level);
    auto centre = [&](KivChordOrRest *e, double dx, double dy, double *x, double *y) {
        *x = windowX(w, page, e->m_xpos + e->m_x_shift + dx);
        *y = windowY(w, staff, dy);
    };
    KivChordOrRest *clef = (KivChordOrRest *) g_list_nth_data(staff->m_staff_elements, 0);
    KivChordOrRest *key = (KivChordOrRest *) g_list_nth_data(staff->m_staff_elements, 1);
    ASSERT_TRUE(clef && clef->m_type == TYPE_CLEF);
    ASSERT_TRUE(key && key->m_type == TYPE_KEYSIG);
    const cairo_text_extents_t *e = KivResource::getGlyphExtents(w->m_zoom_level, 69);
    double x, y;
    centre(clef, (e->x_bearing + e->width / 2) / z, clef->m_ypos + (e->y_bearing + e->height / 2) / z, &x, &y);
    EXPECT_TRUE(page->trySelect(x, y, false));
    EXPECT_EQ(w->m_selected_chord_or_rest, clef);
    w->m_selected_chord_or_rest = nullptr;
    EXPECT_FALSE(page->trySelect(x, y, true));
    EXPECT_FALSE(staff->trySelect(x, y, true));
    EXPECT_EQ(w->m_selected_chord_or_rest, nullptr);

    centre(key, key->m_bbox_width / 2, key->m_ypos - key->m_bbox_height / 2, &x, &y);
    EXPECT_TRUE(page->trySelect(x, y, false));
    EXPECT_EQ(w->m_selected_chord_or_rest, key);

    KivChordOrRest *grace = (KivChordOrRest *) g_list_nth_data(staff->m_voices[0]->m_chord_or_rests, 3);
    ASSERT_TRUE(grace->isGrace());
    centre(grace, grace->m_bbox_xpos + grace->m_bbox_width / 2, grace->m_bbox_ypos + grace->m_bbox_height / 2, &x, &y);
    w->m_selected_note = nullptr;
    EXPECT_TRUE(page->trySelect(x, y, false));
    EXPECT_EQ(w->m_selected_chord_or_rest, grace);
    EXPECT_EQ(w->m_selected_note, grace->getFirstNote());
    // Neither is ever the nearest element.
    double hd = 0.0;
    double mid = b.system()->m_ypos + staff->getMidPos();
    EXPECT_NE(page->findNearestElement(-1, grace->m_xpos, mid, nullptr, &hd), grace);
    EXPECT_NE(page->findNearestElement(-1, clef->m_xpos, mid, nullptr, &hd), clef);
    EXPECT_EQ(grace->computeDistFromPoint(grace->m_xpos, mid, 1.0, &hd), 1e8);
}

} // namespace
