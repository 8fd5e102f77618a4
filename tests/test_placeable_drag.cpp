// Line drags through the score view's handlers: the points that follow the dragged one are
// put back by the same undo step, and redo gives the dragged state back.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/KivCommandHistory.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivAcceleration.h"
#include "placeables/KivCrescendo.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "support/InputWindow.h"
#include "support/SavedScore.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/VoiceElements.h"

namespace {

// The score as saved (anchors and offsets of every placeable) and as dumped.
std::string picture(KivMainWindow *w)
{
    // Two independent views of the score joined into one string, so a single comparison notices a
    // difference in either.
    std::string text = savedScoreText(w);
    return text + ScoreDump::dump(w);
}

struct PlaceableDrag : ::testing::Test {
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests need no check of their
        // own before they open a window.
        if (!InputWindow::haveDisplay()) GTEST_SKIP() << "no display";
    }
};

TEST_F(PlaceableDrag, UndoAndRedoOfALineDragTakeEveryPointAlong)
{
    // The two cases cover a point in the middle of a line and one at its end. In both, the line's
    // end point is not the one dragged but must follow it.
    struct Case {
        const char *name;
        bool accelerando;   // drag its middle point; else a hairpin's start point
    } cases[] = {{"accelerando middle", true}, {"hairpin start", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScoreBuilder b(1);
        b.voice(0, 0);
        for (int i = 0; i < 8; i++) b.chord({60 + i}, NOTE_4);
        KivVoice *v = b.currentVoice();
        // Makes a point anchored to the given element of the voice. It has no line yet; it gets
        // one when it is handed to the line's constructor.
        auto point = [&](int number, int element) {
            return new KivLinePoint(nullptr, number, at(v, element), 0.0, -2.5, true);
        };
        KivLinePoint *dragged;
        KivLine *line;
        if (c.accelerando) {
            KivLinePoint *middle = point(1, 3);
            line = new KivAcceleration(point(0, 1), middle, point(1, 5), false);
            dragged = middle;
        } else {
            dragged = point(0, 1);
            line = new KivCrescendo(dragged, point(1, 5), false);
        }
        InputWindow iw(b);
        KivMainWindow *w = iw.w;
        iw.setToggle("toggle_insert_erease_mode", false);
        // Taken after the window is built and before the first press, so it is the state that undo
        // must reach exactly.
        const std::string before = picture(w);
        // Kept besides the text so that a failing undo shows which part of the line was not put
        // back. The geometry is the line's own set of coordinates, stored apart from the points'
        // anchors.
        KivChordOrRest *startAnchor = line->m_start->m_element, *endAnchor = line->m_end->m_element;
        const double endY = line->m_end->m_y;
        const double geometry[4] = {line->m_start_x, line->m_start_y, line->m_end_x, line->m_end_y};
        auto sameGeometry = [&]() {
            EXPECT_DOUBLE_EQ(geometry[0], line->m_start_x);
            EXPECT_DOUBLE_EQ(geometry[1], line->m_start_y);
            EXPECT_DOUBLE_EQ(geometry[2], line->m_end_x);
            EXPECT_DOUBLE_EQ(geometry[3], line->m_end_y);
        };

        // Pressed on the point, dragged to the next element and 1.5 lower.
        KivPage *page = dragged->m_element->getPage();
        // m_current_scale is 50 at normal size, so this is 1 there; window positions grow in
        // proportion to it.
        const double scale = w->m_current_scale / 50.0;
        const double px = iw.windowX(page, dragged->getAbsX());
        // From score to window: the zoom is applied first, then the scroll offset taken off, then
        // the result scaled.
        const double py = (dragged->getAbsY() * w->m_current_zoom - w->getScrollY()) * scale;
        iw.press(px, py);
        // The press must have taken the intended point; otherwise the drag would move something
        // else and the checks below would say nothing.
        ASSERT_EQ(dragged, w->m_selected_free_placeable);
        // One element further to the right: from 3 to 4 for the accelerando, from 1 to 2 for the
        // hairpin.
        KivChordOrRest *next = at(v, c.accelerando ? 4 : 2);
        const double tx = iw.windowX(page, next->m_xpos), ty = iw.windowY(dragged->getAbsY() + 1.5);
        iw.motion(tx, ty);
        iw.release(tx, ty);
        // One step for the whole drag, although the end point has changed along with the dragged
        // one.
        EXPECT_EQ(1, iw.steps());
        EXPECT_EQ(next, dragged->m_element);
        EXPECT_FALSE(line->m_end->m_absolute);
        // The end point moves down by the same 1.5. The tolerance allows for the way through
        // window coordinates and back.
        EXPECT_NEAR(endY + 1.5, line->m_end->m_y, 0.05);
        const std::string after = picture(w);
        // Without a visible change the undo check below would pass even if undo did nothing.
        ASSERT_NE(before, after);

        w->m_command_history->undo();
        EXPECT_EQ(before, picture(w));
        EXPECT_EQ(startAnchor, line->m_start->m_element);
        EXPECT_EQ(endAnchor, line->m_end->m_element);
        // The drawn coordinates must come back too, not just the anchors.
        sameGeometry();
        w->m_command_history->redo();
        EXPECT_EQ(after, picture(w));

        // A press and release without motion makes no step.
        iw.press(tx, py + (ty - py) - 1.7 * scale);
        ASSERT_EQ(dragged, w->m_selected_free_placeable);
        iw.release(tx, ty);
        EXPECT_EQ(1, iw.steps());
        EXPECT_EQ(after, picture(w));
        // Goes straight back to the state before the drag, which shows that the click added
        // nothing on top of it.
        w->m_command_history->undo();
        EXPECT_EQ(before, picture(w));
        sameGeometry();
    }
}


TEST_F(PlaceableDrag, ClicksThatMoveNothingMakeNoStep)
{
    // Eight quarters: chords at 0 to 2, a rest at 3, chords at 4 to 7. The dynamic and the tempo
    // mark sit on elements 1 and 5, away from the chord and the rest that are clicked.
    ScoreBuilder b(1);
    b.voice(0, 0);
    for (int i = 0; i < 3; i++) b.chord({64 + i}, NOTE_4);
    b.rest(NOTE_4);
    for (int i = 0; i < 4; i++) b.chord({67 + i}, NOTE_4);
    KivVoice *v = b.currentVoice();
    KivVolumeSign *dynamic = new KivVolumeSign(VOL_MF, at(v, 1), 0.0, 2.5, true);
    KivTempoSign *tempo = new KivTempoSign(NOTE_4, 96, at(v, 5), 0.0, -3.5, true);
    InputWindow iw(b);
    KivMainWindow *w = iw.w;
    iw.setToggle("toggle_insert_erease_mode", false);
    const std::string before = picture(w);
    const double scale = w->m_current_scale / 50.0;
    auto placeableAt = [&](KivFreeReplaceable *p, double *x, double *y) {
        *x = iw.windowX(p->m_element->getPage(), p->getAbsX());
        *y = (p->getAbsY() * w->m_current_zoom - w->getScrollY()) * scale;
    };
    // For chords and rests the page and the staff give the window position directly, so zoom and
    // scroll are not applied here.
    auto elementAt = [&](KivChordOrRest *e, int line, double *x, double *y) {
        *x = e->getPage()->getScreenXpos(e->m_xpos);
        *y = e->getStaff()->getYposOfLine(line);
    };

    // The positions are worked out by functions, called just before the clicks, when the window
    // has laid out the score.
    struct Case {
        const char *name;
        std::function<void(double *, double *)> where;
        std::function<bool()> selected;
    } cases[] = {
        {"dynamic", [&](double *x, double *y) { placeableAt(dynamic, x, y); },
         [&] { return w->m_selected_free_placeable == dynamic; }},
        {"tempo mark", [&](double *x, double *y) { placeableAt(tempo, x, y); },
         [&] { return w->m_selected_free_placeable == tempo; }},
        {"chord", [&](double *x, double *y) {
             // Aims at the line of the chord's first note; m_line is passed with its sign turned.
             KivChordOrRest *c = at(v, 2);
             elementAt(c, -((KivNote *) c->m_notes->data)->m_line, x, y);
             *x -= 10;
         },
         [&] { return w->m_selected_chord_or_rest == at(v, 2); }},
        {"rest", [&](double *x, double *y) { elementAt(at(v, 3), -4, x, y); },
         [&] { return w->m_selected_chord_or_rest == at(v, 3); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double x = 0, y = 0;
        c.where(&x, &y);
        // Repeated on the same spot, because the second and third press meet an element that is
        // already selected.
        for (int click = 0; click < 3; click++) {
            iw.press(x, y);
            ASSERT_TRUE(c.selected()) << "no hit at " << x << "," << y;
            iw.release(x, y);
        }
        // The window is shared by the four cases, so the count stays at 0 only if none of the
        // clicks so far has made a step.
        EXPECT_EQ(0, iw.steps());
        EXPECT_FALSE(w->isScoreChanged());
        EXPECT_EQ(before, picture(w));
    }
    // The anchors are compared as pointers as well: neither sign may have moved to a neighbouring
    // element.
    EXPECT_EQ(at(v, 1), dynamic->m_element);
    EXPECT_EQ(at(v, 5), tempo->m_element);
}

}   // namespace
