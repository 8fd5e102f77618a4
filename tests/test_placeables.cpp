// Free placeables on the page: placing at a click, the stored offsets from the anchor, drags
// that re-anchor (across pages too) and the undo steps of placing, moving and removing.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivFixMovedFreePlaceableCommand.h"
#include "commands/KivRemoveFreePlaceableCommand.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivResource.h"
#include "support/LayoutDriver.h"
#include "support/MusicFont.h"
#include "support/ScoreBuilder.h"
#include "support/VoiceElements.h"

namespace {

// A point placeable without drawing of its own.
class PointPlaceable : public KivFreeReplaceable {
public:
    int m_recomputed = 0;
    KivFreeReplaceable *clone(GList **, KivChordOrRest *, GtkWidget *, KivMainWindow *) override { return nullptr; }
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *, double, double, double, int, double) override {}
    void startContextDialog(GtkWidget *) override {}
    int getType() override { return FREE_PLACEABLE_TEXT; }
    void recompute() override { m_recomputed++; }
};

// Two pages of one system each, two staves; zoom, scale and scroll not trivial.
class Placeables : public ::testing::Test {
protected:
    ScoreBuilder b{2};
    KivMainWindow *w = nullptr;
    KivPage *page0 = nullptr;
    KivPage *page1 = nullptr;

    void SetUp() override
    {
        loadMusicFont();
        w = b.skewedView().window();
        page0 = b.page();
        b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
        b.voice(1, 0).chord({48}, NOTE_2).chord({50}, NOTE_2);
        page1 = b.addPage();
        b.addSystem();
        b.voice(0, 0).chord({67}, NOTE_2).chord({69}, NOTE_2);
        b.voice(1, 0).rest(WHOLE_NOTE);
        settle();
    }

    void settle()
    {
        b.layout();
        LayoutDriver::layoutSystems(w, nullptr);
        for (KivPage *p : {page0, page1}) p->placeSystems(0.0);
    }

    KivVoice *voice(KivPage *page, int staff)
    {
        return ((KivSystem *) page->m_systems->data)->getStaff(staff)->m_voices[0];
    }

    double scale() { return w->m_current_scale / 50.0; }
    // Window pixels of a page position (x in the page's content frame).
    double wx(KivPage *page, double x) { return ((x + page->getContentXpos()) * w->m_current_zoom - w->getScrollX()) * scale(); }
    double wy(double y) { return (y * w->m_current_zoom - w->getScrollY()) * scale(); }
    // Pointer pixels for a drag to a page position (drags measure y 1.7 pixels lower).
    double dragY(double y) { return (y * w->m_current_zoom - w->getScrollY() + 1.7) * scale(); }

    static double refY(KivChordOrRest *e)
    {
        return e->getSystem()->m_ypos + e->getStaff()->m_ypos + 0.44;
    }

    PointPlaceable *place(KivPage *page, double x, double y)
    {
        PointPlaceable *p = new PointPlaceable();
        w->m_placing_kind = INSERT_FREE_TEXT;
        w->m_pending_free_placeable = p;
        EXPECT_TRUE(page->insertOrErase(wx(page, x), wy(y), 0, nullptr, nullptr, false));
        return p;
    }

    void drag(KivFreeReplaceable *p, KivPage *page, double x, double y)
    {
        p->shift(wx(page, x), dragY(y), w->m_current_zoom, scale(), w->getScrollX(), w->getScrollY());
    }

    void release(KivFreeReplaceable *p)
    {
        p->toRel();
        KivCommandList *list = new KivCommandList(w);
        list->addCommand(new KivFixMovedFreePlaceableCommand(p));
        w->m_command_history->addCommandList(list);
    }
};

TEST_F(Placeables, PlacingClickStoresOffsetFromNearestElement)
{
    KivChordOrRest *e = at(voice(page0, 0), 2);
    double ax = e->m_xpos + 0.3, ay = refY(e) - 0.9;
    PointPlaceable *p = place(page0, ax, ay);
    EXPECT_EQ(p->m_element, e);
    EXPECT_FALSE(p->m_absolute);
    EXPECT_NEAR(p->m_x, ax - e->m_xpos, 1e-9);
    EXPECT_NEAR(p->m_y, ay - refY(e), 1e-9);
    EXPECT_EQ(w->m_placing_kind, -1);
    EXPECT_EQ(w->m_pending_free_placeable, nullptr);
    ASSERT_NE(g_list_find(e->m_free_placeables, p), nullptr);

    // A layout that moves the element carries the placeable along.
    double before = p->getAbsX();
    e->moveXpos(1.25);
    EXPECT_NEAR(p->getAbsX(), before + 1.25, 1e-9);
    e->moveXpos(-1.25);

    // Undo leaves it off the element but alive; redo hangs it on again at the same offset.
    w->m_command_history->undo();
    EXPECT_EQ(g_list_find(e->m_free_placeables, p), nullptr);
    w->m_command_history->redo();
    EXPECT_NE(g_list_find(e->m_free_placeables, p), nullptr);
    EXPECT_NEAR(p->m_x, ax - e->m_xpos, 1e-9);
    EXPECT_NEAR(p->m_y, ay - refY(e), 1e-9);
}

TEST_F(Placeables, ClickOffThePageOrWithoutPlacingKindIsNotAPlacement)
{
    PointPlaceable *p = new PointPlaceable();
    w->m_placing_kind = INSERT_FREE_TEXT;
    w->m_pending_free_placeable = p;
    // Just left of page 1's left edge the click is not page 1's.
    double edge = (page1->m_xpos * w->m_current_zoom - w->getScrollX()) * scale();
    EXPECT_FALSE(page1->insertOrErase(edge - 0.01, wy(5.0), 0, nullptr, nullptr, false));
    EXPECT_EQ(w->m_pending_free_placeable, p);
    EXPECT_EQ(w->m_placing_kind, INSERT_FREE_TEXT);
    w->m_pending_free_placeable = nullptr;
    delete p;
}

TEST_F(Placeables, SelectDragAndUndoOfADrag)
{
    KivVoice *v = voice(page0, 0);
    KivChordOrRest *first = at(v, 0), *third = at(v, 2);
    PointPlaceable *p = place(page0, first->m_xpos + 0.1, refY(first) - 1.0);
    double oldX = p->m_x, oldY = p->m_y;

    // A press right on it selects it; a press 0.4 off does not.
    w->m_selected_free_placeable = nullptr;
    EXPECT_FALSE(p->trySelect(wx(page0, p->getAbsX() + 0.4), dragY(p->getAbsY()), w->m_current_zoom, scale(),
                              w->getScrollX(), w->getScrollY()));
    EXPECT_TRUE(p->trySelect(wx(page0, p->getAbsX()), dragY(p->getAbsY()), w->m_current_zoom, scale(),
                             w->getScrollX(), w->getScrollY()));
    EXPECT_EQ(w->m_selected_free_placeable, p);

    // A small move keeps the anchor.
    drag(p, page0, p->getAbsX() + 0.2, p->getAbsY());
    EXPECT_TRUE(p->m_absolute);
    EXPECT_EQ(p->m_element, first);
    // Over the third chord it re-anchors there; the position stays where it was dropped.
    double dropX = third->m_xpos + 0.05, dropY = refY(third) + 1.0;
    drag(p, page0, dropX, dropY);
    EXPECT_EQ(p->m_element, third);
    EXPECT_EQ(g_list_find(first->m_free_placeables, p), nullptr);
    release(p);
    EXPECT_FALSE(p->m_absolute);
    EXPECT_NEAR(p->getAbsX(), dropX, 1e-6);
    EXPECT_NEAR(p->getAbsY(), dropY, 1e-6);

    w->m_command_history->undo();
    EXPECT_EQ(p->m_element, first);
    EXPECT_NE(g_list_find(first->m_free_placeables, p), nullptr);
    EXPECT_EQ(g_list_find(third->m_free_placeables, p), nullptr);
    EXPECT_NEAR(p->m_x, oldX, 1e-9);
    EXPECT_NEAR(p->m_y, oldY, 1e-9);
    EXPECT_EQ(p->m_recomputed, 0);   // only slur points recompute
    w->m_command_history->redo();
    EXPECT_EQ(p->m_element, third);
    EXPECT_NEAR(p->getAbsX(), dropX, 1e-6);
}

TEST_F(Placeables, DragOverPageBorderReanchorsAndKeepsDropPosition)
{
    KivChordOrRest *last = at(voice(page0, 0), 3);
    PointPlaceable *p = place(page0, last->m_xpos, refY(last) - 1.0);
    KivChordOrRest *target = at(voice(page1, 0), 0);
    // The pointer over page 1 near its first chord, measured in page 0's frame.
    double dropX = target->m_xpos + 0.1, dropY = refY(target) + 0.8;
    double inPage0 = dropX + page1->getContentXpos() - page0->getContentXpos();
    ASSERT_GT(inPage0, page0->m_width);
    drag(p, page0, inPage0, dropY);
    EXPECT_EQ(p->m_element, target);
    // Released at once: the offset is taken in the new page's frame.
    release(p);
    EXPECT_NEAR(p->getAbsX(), dropX, 1e-6);
    EXPECT_NEAR(p->getAbsY(), dropY, 1e-6);
    w->m_command_history->undo();
    EXPECT_EQ(p->m_element, last);

    // Past the edges of the first and last page x is held on the page.
    drag(p, page0, -3.0, dropY);
    EXPECT_EQ(p->m_x, 0.0);
    release(p);
    KivChordOrRest *onLast = at(voice(page1, 0), 1);
    PointPlaceable *q = place(page1, onLast->m_xpos, refY(onLast) - 1.0);
    drag(q, page1, page1->m_width + 4.0, 300.0);
    EXPECT_EQ(q->m_x, page1->m_width - 1.5);
    EXPECT_EQ(q->m_y, page1->m_height - 1.5);
}

TEST_F(Placeables, RemoveAndUndoRestoreTheOffset)
{
    KivChordOrRest *e = at(voice(page0, 1), 1);
    PointPlaceable *p = place(page0, e->m_xpos - 0.2, refY(e) + 0.7);
    double x = p->m_x, y = p->m_y;
    KivCommandList *list = new KivCommandList(w);
    list->addCommand(new KivRemoveFreePlaceableCommand(p));
    list->execute(false);
    w->m_command_history->addCommandList(list);
    EXPECT_EQ(e->m_free_placeables, nullptr);
    w->m_command_history->undo();
    ASSERT_NE(g_list_find(e->m_free_placeables, p), nullptr);
    EXPECT_NEAR(p->m_x, x, 1e-9);
    EXPECT_NEAR(p->m_y, y, 1e-9);
    w->m_command_history->redo();
    EXPECT_EQ(e->m_free_placeables, nullptr);
}

TEST_F(Placeables, IsBeforeOrdersByPageSystemAndX)
{
    KivChordOrRest *a = at(voice(page0, 0), 0), *c = at(voice(page0, 0), 2);
    KivChordOrRest *lower = at(voice(page0, 1), 0), *later = at(voice(page1, 0), 0);
    PointPlaceable *pa = place(page0, a->m_xpos, refY(a));
    PointPlaceable *pc = place(page0, c->m_xpos, refY(c));
    PointPlaceable *pl = place(page0, lower->m_xpos, refY(lower));
    PointPlaceable *pn = place(page1, later->m_xpos, refY(later));
    EXPECT_TRUE(pa->isBefore(pc));
    EXPECT_FALSE(pc->isBefore(pa));
    // Two staves of one system: neither is before the other.
    EXPECT_FALSE(pa->isBefore(pl));
    EXPECT_FALSE(pl->isBefore(pa));
    EXPECT_TRUE(pl->isBefore(pn));
    EXPECT_FALSE(pn->isBefore(pl));
}

} // namespace
