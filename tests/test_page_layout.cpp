// Vertical layout of pages: systems pushed to the next page when a page overflows, pulled
// back when there is room, each move a command of the step; the page, system and staff
// commands with their undo.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "commands/KivAppendNewPageCommand.h"
#include "commands/KivAppendStaffCommand.h"
#include "commands/KivAppendSystemCommand.h"
#include "commands/KivChangeMeasureSpreadCommand.h"
#include "commands/KivChangeSpacementCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteStaffCommand.h"
#include "commands/KivDeleteSystemCommand.h"
#include "commands/KivGetSystemFromNextPageCommand.h"
#include "commands/KivMoveSystemCommand.h"
#include "commands/KivPaperConfigCommand.h"
#include "commands/KivRemoveLastPageCommand.h"
#include "commands/KivRemovePageCommand.h"
#include "commands/KivShiftStaffCommand.h"
#include "resources/KivDialogRunner.h"
#include "support/LayoutDriver.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"

namespace {

void quietDialogs()
{
    static KivScriptedResponder responder;
    KivDialogRunner::setResponder(&responder);
}

// One system's height with s plain staves: 2.0 per staff plus 0.08 below.
double systemHeight(int staves) { return 2.0 * staves + 0.08; }

// Used height of a page (other than page 0 with a title) holding systems of these heights.
double usedHeight(const std::vector<double> &heights)
{
    double y = 1.1 + 1.5;
    for (double h : heights) y += h;
    return y;
}

// A score whose systems are given per page; a system is "music" (one note) or rests only.
struct Layout {
    ScoreBuilder b;
    std::vector<KivPage *> pages;
    std::vector<std::vector<KivSystem *>> systems;

    Layout(int staves, const std::vector<int> &systemsPerPage, bool music = true)
        : b(staves, 4, 4, false)
    {
        for (int count : systemsPerPage) {
            pages.push_back(b.addPage());
            systems.emplace_back();
            for (int i = 0; i < count; i++) {
                KivSystem *s = b.addSystem();
                if (music) b.voice(0, 0).chord({60}, WHOLE_NOTE);
                else b.voice(0, 0).rest(WHOLE_NOTE);
                systems.back().push_back(s);
            }
        }
        b.layout();
        for (KivPage *p : pages) p->reposit(0, nullptr);
    }
    KivMainWindow *w() { return b.window(); }
    int pageCount() { return (int)g_list_length(w()->m_pages); }
    KivPage *page(int n) { return (KivPage *)g_list_nth_data(w()->m_pages, n); }
};

// Page, system index and system number of every system, in page order.
std::string arrangement(KivMainWindow *w)
{
    std::string out;
    int p = 0;
    for (GList *l = w->m_pages; l; l = l->next, p++) {
        KivPage *page = (KivPage *)l->data;
        out += "P" + std::to_string(p) + ":";
        int i = 0;
        for (GList *s = page->m_systems; s; s = s->next, i++) {
            KivSystem *sys = (KivSystem *)s->data;
            out += " " + std::to_string(sys->m_system_number);
            if (sys->m_page != page || sys->m_system_number != i) out += "!";
        }
        out += "\n";
    }
    return out;
}

// Undo and redo as the window runs them: the step is replayed, then the score is laid out
// again without a list, which places but moves nothing.
void relayoutWithoutList(KivMainWindow *w, bool pagesOnly)
{
    if (pagesOnly) LayoutDriver::layoutPages(w, nullptr, nullptr);
    else LayoutDriver::layout(w, nullptr);
}

void undo(KivMainWindow *w, bool pagesOnly = false)
{
    w->m_command_history->undo();
    relayoutWithoutList(w, pagesOnly);
}

void redo(KivMainWindow *w, bool pagesOnly = false)
{
    w->m_command_history->redo();
    relayoutWithoutList(w, pagesOnly);
}

// Dumps are long; a failed comparison shows only where they part.
::testing::AssertionResult sameDump(const std::string &expected, const std::string &actual)
{
    if (expected == actual) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) i++;
    size_t from = expected.rfind('\n', i);
    from = from == std::string::npos ? 0 : from + 1;
    return ::testing::AssertionFailure() << "dumps differ at\n  expected: " << expected.substr(from, 160)
                                         << "\n  actual:   " << actual.substr(from, 160);
}

// Staff, kind, length and lines of every element of voice 0, in score order.
std::vector<std::string> elementSequence(KivMainWindow *w)
{
    std::vector<std::string> out;
    for (int t = 0; t < w->m_staff_count; t++) {
    for (GList *p = w->m_pages; p; p = p->next) {
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) {
            KivSystem *system = (KivSystem *)s->data;
            if (t < system->getStaffCount()) {
                for (GList *e = system->getStaff(t)->m_voices[0]->m_chord_or_rests; e; e = e->next) {
                    KivChordOrRest *element = (KivChordOrRest *)e->data;
                    if (element->isRest() && element->m_length == WHOLE_NOTE) continue;
                    std::string text = std::to_string(t) + (element->isRest() ? " r " : " c ") +
                                       std::to_string(element->m_length);
                    for (GList *n = element->m_notes; n; n = n->next)
                        text += " " + std::to_string(((KivNote *)n->data)->m_line);
                    out.push_back(text);
                }
            }
        }
    }
    }
    return out;
}

class PageLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { quietDialogs(); }
};

// ---- Pass 0: pushing ----

TEST_F(PageLayoutTest, OverflowingPagePassesItsLastSystemToANewNextPage)
{
    Layout s(1, {17}); // 17 one-staff systems: 2.6 + 17 x 2.08 > 35.1
    KivPage *p0 = s.pages[0];
    ASSERT_LT(p0->m_free_space, 0.0);
    KivSystem *last = s.systems[0].back();

    KivCommandList list(s.w());
    EXPECT_TRUE(p0->reposit(0, &list));
    ASSERT_EQ(2, s.pageCount());
    KivPage *p1 = s.page(1);
    // The new page came with a system of empty measures; the pushed one goes in front of it.
    ASSERT_EQ(2, p1->getSystemCount());
    EXPECT_EQ(last, p1->getFirstSystem());
    EXPECT_EQ(p1, last->m_page);
    EXPECT_EQ(0, last->m_system_number);
    EXPECT_TRUE(((KivSystem *)p1->m_systems->next->data)->containsOnlyRests());
    EXPECT_EQ(16, p0->getSystemCount());
    EXPECT_EQ(2, list.getNumberOfCommands()); // new page, move
    EXPECT_NEAR(35.1 - usedHeight(std::vector<double>(16, systemHeight(1))), p0->m_free_space, 1e-9);

    // Undo puts the system back at its place and the new page out of the score.
    std::string before = arrangement(s.w());
    list.unexecute(false);
    EXPECT_EQ(1, s.pageCount());
    EXPECT_EQ(17, p0->getSystemCount());
    EXPECT_EQ(p0, last->m_page);
    EXPECT_EQ(last, p0->getLastSystem());
    list.execute(true);
    EXPECT_EQ(before, arrangement(s.w()));
}

TEST_F(PageLayoutTest, PushCases)
{
    struct Case {
        const char *name;
        int staves;                // per system
        std::vector<int> pages;    // systems per page
        bool music;
        bool withList;
        bool result;
        std::vector<int> after;    // systems per page afterwards
    } cases[] = {
        // A page never gives away its only system, however tall.
        {"single tall system stays", 20, {1}, true, true, false, {1}},
        {"fits: nothing moves", 1, {15}, true, true, false, {15}},
        {"no list: only placing", 1, {17}, true, false, false, {17}},
        {"overflow onto the existing next page", 1, {17, 2}, true, true, true, {16, 3}},
        // Only rests on the last page: its last system is dropped, no page is made.
        {"last page of rests drops a system", 1, {17}, false, true, true, {16}},
        // An earlier page of rests passes its system on like any other page.
        {"earlier page of rests passes on", 1, {17, 1}, false, true, true, {16, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Layout s(c.staves, c.pages, c.music);
        s.pages[0]->m_pull_refused = true;
        KivCommandList list(s.w());
        EXPECT_EQ(c.result, s.pages[0]->reposit(0, c.withList ? &list : nullptr));
        EXPECT_FALSE(s.pages[0]->m_pull_refused);
        ASSERT_EQ((int)c.after.size(), s.pageCount());
        for (size_t i = 0; i < c.after.size(); i++) EXPECT_EQ(c.after[i], s.page((int)i)->getSystemCount());
        if (!c.result) {
            EXPECT_EQ(0, list.getNumberOfCommands());
        }
        // Every step is reverted exactly.
        list.unexecute(false);
        for (size_t i = 0; i < c.pages.size(); i++) {
            ASSERT_EQ(c.pages[i], s.page((int)i)->getSystemCount());
            for (int j = 0; j < c.pages[i]; j++)
                EXPECT_EQ(s.systems[i][j], g_list_nth_data(s.page((int)i)->m_systems, j));
        }
    }
}

// ---- Pass 1: pulling ----

TEST_F(PageLayoutTest, PullKeepsTheSystemOnlyWhenEnoughRoomIsLeft)
{
    struct Case {
        const char *name;
        double free;   // free height of page 0 before the pull
        bool tiny;     // the next page's first system has no staff (0.08 high) instead of 2.08
        bool result;
        bool pulled;
        bool refused;
    } cases[] = {
        {"0.999 free: no pull, though it would fit", 0.999, true, false, false, false},
        {"1.01 free: pulled", 1.01, true, true, true, false},
        {"0.3 left: kept", 2.08 + 0.3, false, true, true, false},
        {"0.264 left: kept", 2.08 + 0.264 + 1e-9, false, true, true, false},
        {"0.2 left: taken back", 2.08 + 0.2, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Layout s(1, {2, 2});
        KivSystem *moving = s.systems[1][0];
        if (c.tiny) {
            KivStaff *staff = moving->getStaff(0);
            moving->do_remove_staff(staff);
            delete staff;
        }
        s.pages[0]->m_height = usedHeight({2.08, 2.08}) + c.free;
        s.pages[0]->reposit(0, nullptr);
        ASSERT_NEAR(c.free, s.pages[0]->m_free_space, 1e-9);
        KivCommandList list(s.w());
        EXPECT_EQ(c.result, s.pages[0]->reposit(1, &list));
        EXPECT_EQ(c.pulled ? s.pages[0] : s.pages[1], moving->m_page);
        EXPECT_EQ(c.pulled ? 1 : 0, list.getNumberOfCommands());
        EXPECT_EQ(c.pulled ? 3 : 2, s.pages[0]->getSystemCount());
        EXPECT_EQ(moving, c.pulled ? s.pages[0]->getLastSystem() : s.pages[1]->getFirstSystem());
        EXPECT_EQ(c.refused, s.pages[0]->m_pull_refused);
        // The page is placed for what it holds now.
        double h = c.tiny ? 0.08 : 2.08;
        EXPECT_NEAR(c.pulled ? c.free - h : c.free, s.pages[0]->m_free_space, 1e-9);
        EXPECT_EQ("P0: 0 1" + std::string(c.pulled ? " 2" : "") + "\nP1: 0" +
                      std::string(c.pulled ? "" : " 1") + "\n",
                  arrangement(s.w()));
    }
}

TEST_F(PageLayoutTest, RefusedPullIsNotTriedAgainBeforeAPushPass)
{
    Layout s(1, {2, 2});
    s.pages[0]->m_height = usedHeight({2.08, 2.08}) + 1.5; // the next system (2.08) leaves -0.58
    KivSystem *moving = s.systems[1][0];
    KivCommandList list(s.w());
    EXPECT_FALSE(s.pages[0]->reposit(1, &list));
    EXPECT_TRUE(s.pages[0]->m_pull_refused);
    EXPECT_EQ(s.pages[1], moving->m_page);
    EXPECT_EQ(0, list.getNumberOfCommands());
    EXPECT_NEAR(1.5, s.pages[0]->m_free_space, 1e-9);

    // Now the system would fit, but the page does not try again in pass 1 ...
    s.pages[0]->m_height += 1.0;
    EXPECT_FALSE(s.pages[0]->reposit(1, &list));
    EXPECT_EQ(s.pages[1], moving->m_page);
    // ... until a push pass has run.
    EXPECT_FALSE(s.pages[0]->reposit(0, &list));
    EXPECT_TRUE(s.pages[0]->reposit(1, &list));
    EXPECT_EQ(s.pages[0], moving->m_page);
    EXPECT_EQ(1, s.pages[1]->getSystemCount());
}

TEST_F(PageLayoutTest, PageThatGivesItsFirstSystemAwayPullsAgain)
{
    // Page 1 refuses the next system while full; once page 0 has pulled page 1's first system,
    // page 1 has room and pulls in the same pass, without a push pass between.
    Layout s(1, {2, 2, 2});
    s.pages[0]->m_height = usedHeight({2.08, 2.08}) + 3.0;
    s.pages[1]->m_height = usedHeight({2.08, 2.08}) + 1.5;
    s.pages[0]->reposit(0, nullptr);
    s.pages[1]->reposit(0, nullptr);
    ASSERT_NEAR(1.5, s.pages[1]->m_free_space, 1e-9);
    KivCommandList list(s.w());
    EXPECT_FALSE(s.pages[1]->reposit(1, &list));
    EXPECT_TRUE(s.pages[1]->m_pull_refused);
    EXPECT_TRUE(s.pages[0]->reposit(1, &list));
    EXPECT_FALSE(s.pages[1]->m_pull_refused);
    EXPECT_TRUE(s.pages[1]->reposit(1, &list));
    EXPECT_EQ("P0: 0 1 2\nP1: 0 1\nP2: 0\n", arrangement(s.w()));
    EXPECT_EQ(s.pages[1], s.systems[2][0]->m_page);
    list.unexecute(false);
    EXPECT_EQ("P0: 0 1\nP1: 0 1\nP2: 0 1\n", arrangement(s.w()));
}

TEST_F(PageLayoutTest, PullOntoAnEmptyNextPageRemovesThatPage)
{
    Layout s(1, {2, 0, 1});
    KivPage *empty = s.pages[1];
    KivCommandList list(s.w());
    EXPECT_FALSE(s.pages[0]->reposit(1, &list));
    EXPECT_EQ(2, s.pageCount());
    EXPECT_EQ(s.pages[2], s.page(1));
    EXPECT_EQ(1, list.getNumberOfCommands());
    // The page is back between the two others after undo.
    list.unexecute(false);
    ASSERT_EQ(3, s.pageCount());
    EXPECT_EQ(empty, s.page(1));
    EXPECT_EQ(s.pages[2], s.page(2));
}

// Pulls empty the middle page, which is then removed; undo brings the page back between the
// others with the systems that had been pulled out of it.
TEST_F(PageLayoutTest, UndoOfARemovedEmptiedPageBringsItsSystemsBack)
{
    Layout s(1, {1, 2, 1});
    KivMainWindow *w = s.w();
    std::string before = arrangement(w);
    KivCommandList *step = new KivCommandList(w);
    LayoutDriver::layoutPages(w, step, nullptr);
    EXPECT_EQ("P0: 0 1 2 3\n", arrangement(w));
    // Four pulls (the last system moves up twice) and the two emptied pages removed.
    EXPECT_EQ(6, step->getNumberOfCommands());
    w->m_command_history->addCommandList(step);
    undo(w, true);
    EXPECT_EQ(before, arrangement(w));
    ASSERT_EQ(3, s.pageCount());
    EXPECT_EQ(s.pages[1], s.page(1));
    EXPECT_EQ(s.pages[1], s.systems[1][0]->m_page);
    EXPECT_EQ(s.systems[1][1], s.pages[1]->getLastSystem());
    EXPECT_EQ(1, s.page(1)->m_page_number);
    redo(w, true);
    EXPECT_EQ("P0: 0 1 2 3\n", arrangement(w));
}

TEST_F(PageLayoutTest, TitleBlockMovesTheFirstSystemOfPageZeroDown)
{
    Layout s(1, {1});
    s.w()->m_score_info_height = 3.0;
    s.w()->m_current_scale = 60;
    s.pages[0]->reposit(0, nullptr);
    EXPECT_NEAR(3.0 / 1.2 + 1.1 + 1.5, s.systems[0][0]->m_ypos, 1e-12);
    EXPECT_NEAR(35.1 - (3.0 / 1.2 + 1.1 + 1.5 + 2.08), s.pages[0]->m_free_space, 1e-12);
}

TEST_F(PageLayoutTest, OverfullIsMeasuredWithoutTopOffset)
{
    // 2 systems: used 1.5 + 2 x 2.08 = 5.66 from 0.
    struct { double height; int systems; bool overfull; } cases[] = {
        {5.66 + 0.264 - 1e-9, 2, true},
        {5.66 + 0.3, 2, false},
        {1.0, 1, false}, // one system is never overfull
    };
    for (auto &c : cases) {
        Layout s(1, {c.systems});
        s.pages[0]->m_height = c.height;
        EXPECT_EQ(c.overfull, s.pages[0]->isOverfull()) << c.height;
    }
}

// ---- Commands ----

TEST_F(PageLayoutTest, NewPageTakesThePaperSizeForScaleAndOrientation)
{
    struct { bool portrait; int scale; double width, height; } cases[] = {
        {false, 50, 842.0 / 24, 595.0 / 24},
        {true, 50, 595.0 / 24, 842.0 / 24},
        {true, 72, 595.0 / (72 / 50.0 * 24), 842.0 / (72 / 50.0 * 24)},
    };
    for (auto &c : cases) {
        Layout s(1, {1});
        s.w()->m_portrait = c.portrait;
        s.w()->m_current_scale = c.scale;
        KivAppendNewPageCommand command(s.w(), 1, 2);
        KivPage *page = command.getPage();
        EXPECT_NEAR(c.width, page->m_width, 1e-9);
        EXPECT_NEAR(c.height, page->m_height, 1e-9);
        EXPECT_EQ(1, page->getSystemCount());
        EXPECT_EQ(2, page->getFirstSystem()->getNumberOfFirstMeasure());
        command.execute(false);
        EXPECT_EQ(page, s.w()->getLastPage());
        command.unexecute(false);
        EXPECT_EQ(1, s.pageCount());
        delete page; // never deleted by the command
    }
}

TEST_F(PageLayoutTest, RemovingPagesAndTheirUndo)
{
    Layout s(1, {1, 1, 1});
    KivRemoveLastPageCommand last(s.w());
    last.execute(false);
    EXPECT_EQ(2, s.pageCount());
    last.unexecute(false);
    EXPECT_EQ(s.pages[2], s.page(2));

    KivRemovePageCommand middle(s.w(), s.pages[1]);
    middle.execute(false);
    EXPECT_EQ(s.pages[2], s.page(1));
    middle.unexecute(false);
    EXPECT_EQ(s.pages[1], s.page(1));
    EXPECT_EQ(s.pages[2], s.page(2));
}

TEST_F(PageLayoutTest, AppendedSystemLivesWithItsCommand)
{
    Layout s(1, {1});
    KivMainWindow *w = s.w();
    KivCommandList *step = new KivCommandList(w);
    s.pages[0]->appendSystemByCommand(step);
    ASSERT_EQ(1, step->getNumberOfCommands());
    ASSERT_EQ(2, s.pages[0]->getSystemCount());
    KivSystem *added = s.pages[0]->getLastSystem();
    EXPECT_EQ(1, added->m_system_number);
    EXPECT_EQ(s.systems[0][0]->getNumberOfLastMeasure() + 1, added->getNumberOfFirstMeasure());
    EXPECT_TRUE(added->containsOnlyRests());
    w->m_command_history->addCommandList(step);

    // Undone: out of the page but alive (the redo finds it again).
    w->m_command_history->undo();
    EXPECT_EQ(1, s.pages[0]->getSystemCount());
    EXPECT_EQ(s.pages[0], added->m_page);
    w->m_command_history->redo();
    EXPECT_EQ(added, s.pages[0]->getLastSystem());

    // A new step after an undo discards the undone one, and the system with it.
    w->m_command_history->undo();
    KivCommandList *other = new KivCommandList(w);
    other->addCommand(new KivChangeMeasureSpreadCommand(&s.systems[0][0]->m_measures[0], 1));
    other->execute(false);
    w->m_command_history->addCommandList(other);
    EXPECT_EQ(1, s.pages[0]->getSystemCount());
}

TEST_F(PageLayoutTest, NextSystemAfterTheScoresLastIsAppendedOnlyWithAList)
{
    Layout s(1, {1, 1});
    // The step owns an executed system append: it goes to the history, which never deletes it.
    KivCommandList &list = *new KivCommandList(s.w());
    EXPECT_EQ(nullptr, s.pages[1]->getNextSystem(s.systems[1][0], nullptr));
    // Not the last page: the next page's first system, nothing appended.
    EXPECT_EQ(s.systems[1][0], s.pages[0]->getNextSystem(s.systems[0][0], &list));
    EXPECT_EQ(0, list.getNumberOfCommands());
    KivSystem *next = s.pages[1]->getNextSystem(s.systems[1][0], &list);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(1, list.getNumberOfCommands());
    EXPECT_EQ(next, s.pages[1]->getLastSystem());
    EXPECT_EQ(2, s.pageCount());
    s.w()->m_command_history->addCommandList(&list);
}

TEST_F(PageLayoutTest, DeleteSystemReturnsToItsPlace)
{
    Layout s(1, {3});
    KivDeleteSystemCommand command(s.systems[0][1]);
    command.execute(false);
    EXPECT_EQ(2, s.pages[0]->getSystemCount());
    EXPECT_EQ(1, s.systems[0][2]->m_system_number);
    command.unexecute(false);
    EXPECT_EQ(s.systems[0][1], g_list_nth_data(s.pages[0]->m_systems, 1));
    EXPECT_EQ(2, s.systems[0][2]->m_system_number);
    // Replays in both directions after the list nodes were renewed.
    command.execute(true);
    command.unexecute(true);
    EXPECT_EQ("P0: 0 1 2\n", arrangement(s.w()));
}

TEST_F(PageLayoutTest, RedoOfAPullFindsTheSystemAgainAfterTheListsChanged)
{
    Layout s(1, {1, 3});
    KivSystem *pulled = s.systems[1][0];
    KivGetSystemFromNextPageCommand command(s.pages[1]->m_systems, s.pages[0], s.pages[1]);
    command.execute(false);
    EXPECT_EQ(s.pages[0], pulled->m_page);
    command.unexecute(false);
    // The next page's list is rebuilt (new nodes) before the redo.
    s.pages[1]->m_systems = g_list_reverse(g_list_reverse(g_list_copy(s.pages[1]->m_systems)));
    command.execute(true);
    EXPECT_EQ("P0: 0 1\nP1: 0 1\n", arrangement(s.w()));
    EXPECT_EQ(pulled, s.pages[0]->getLastSystem());
    command.unexecute(true);
    EXPECT_EQ(pulled, s.pages[1]->getFirstSystem());
    EXPECT_EQ("P0: 0\nP1: 0 1 2\n", arrangement(s.w()));
}

TEST_F(PageLayoutTest, StaffCommandsKeepAndRestoreTheGroupMarks)
{
    Layout s(4, {1});
    KivMainWindow *w = s.w();
    w->m_staff_contexts[1].m_flags = BRACE_START;
    w->m_staff_contexts[3].m_flags = BRACE_END | CON_BAR_END;
    w->m_staff_contexts[0].m_flags = CON_BAR_START;
    w->m_staff_contexts[2].m_midi_channel = 9;
    {
        KivDeleteStaffCommand command(w, 2);
        command.execute(false);
        for (int i = 0; i < 4; i++) EXPECT_EQ(0, w->m_staff_contexts[i].m_flags) << i;
        command.unexecute(false);
        EXPECT_EQ(CON_BAR_START, w->m_staff_contexts[0].m_flags);
        EXPECT_EQ(BRACE_START, w->m_staff_contexts[1].m_flags);
        EXPECT_EQ(0, w->m_staff_contexts[2].m_flags);
        EXPECT_EQ(BRACE_END | CON_BAR_END, w->m_staff_contexts[3].m_flags);
    }
    {
        KivShiftStaffCommand command(w, 0, 3);
        command.execute(false);
        for (int i = 0; i < 4; i++) EXPECT_EQ(0, w->m_staff_contexts[i].m_flags) << i;
        command.unexecute(false);
        EXPECT_EQ(BRACE_START, w->m_staff_contexts[1].m_flags);
        EXPECT_EQ(BRACE_END | CON_BAR_END, w->m_staff_contexts[3].m_flags);
    }

    // A staff appended to one system and taken back.
    KivSystem *system = s.systems[0][0];
    KivStaff *extra = new KivStaff(system, 0.0, system->m_system_width, 4, true);
    KivAppendStaffCommand append(system, extra);
    append.execute(false);
    EXPECT_EQ(5, system->getStaffCount());
    EXPECT_EQ(extra, system->getStaff(4));
    append.unexecute(false);
    EXPECT_EQ(4, system->getStaffCount());
    delete extra;
}

TEST_F(PageLayoutTest, MeasureSpreadStepsAndUndo)
{
    Layout s(1, {1});
    KivMeasure *m = &s.systems[0][0]->m_measures[0];
    struct { double spread; bool own; int steps; double result; } cases[] = {
        {1.0, false, 3, 1.3},
        {1.3, true, -5, 0.8},
    };
    for (auto &c : cases) {
        m->m_spread = c.spread;
        m->m_own_spread = c.own;
        KivChangeMeasureSpreadCommand command(m, c.steps);
        command.execute(false);
        EXPECT_NEAR(c.result, m->m_spread, 1e-12);
        EXPECT_TRUE(m->m_own_spread);
        command.unexecute(true);
        EXPECT_DOUBLE_EQ(c.spread, m->m_spread);
        EXPECT_EQ(c.own, m->m_own_spread);
    }
}

// ---- The page passes of the layout driver ----

// Checks what a settled page layout guarantees; returns the systems in score order.
std::vector<KivSystem *> checkSettledPages(KivMainWindow *w)
{
    std::vector<KivSystem *> order;
    for (GList *l = w->m_pages; l; l = l->next) {
        KivPage *page = (KivPage *)l->data;
        SCOPED_TRACE("page " + std::to_string(page->m_page_number));
        EXPECT_EQ(g_list_position(w->m_pages, l), page->m_page_number);
        EXPECT_GT(page->getSystemCount(), 0);
        // Only a page with a single system may overflow.
        if (page->getSystemCount() > 1) {
            EXPECT_GE(page->m_free_space, 0.0);
        }
        // No page could keep the next page's first system.
        if (l->next && page->m_free_space > 1.0) {
            KivPage *next = (KivPage *)l->next->data;
            KivSystem *first = next->getFirstSystem();
            double height = first->placeStaffs(0.0);
            next->reposit(1, nullptr);
            EXPECT_LT(page->m_free_space - height, 0.264) << arrangement(w);
        }
        int i = 0;
        for (GList *s = page->m_systems; s; s = s->next, i++) {
            KivSystem *system = (KivSystem *)s->data;
            EXPECT_EQ(page, system->m_page);
            EXPECT_EQ(i, system->m_system_number);
            order.push_back(system);
        }
    }
    return order;
}

// Random system heights (staves and lyrics lines, some taller than a page) spread over random
// pages: both passes end, and end settled, with the systems in their order.
TEST_F(PageLayoutTest, PagePassesEndForAdversarialHeights)
{
    std::mt19937 random(7);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pageCount = 1 + (int)(random() % 4);
        std::vector<int> perPage;
        for (int p = 0; p < pageCount; p++) perPage.push_back((int)(random() % 12));
        perPage[0] += 1;
        // 18 staves make a system taller than a page; most systems keep only a few.
        Layout s(18, perPage);
        std::vector<KivSystem *> before;
        for (size_t p = 0; p < s.systems.size(); p++) {
            s.pages[p]->m_height = 20.0 + (random() % 2000) / 100.0;
            for (KivSystem *system : s.systems[p]) {
                before.push_back(system);
                int keep = random() % 12 == 0 ? 18 : 1 + (int)(random() % 6);
                while (system->getStaffCount() > keep) {
                    KivStaff *staff = system->getStaff(system->getStaffCount() - 1);
                    system->do_remove_staff(staff);
                    delete staff;
                }
            }
        }
        relayoutWithoutList(s.w(), true);
        KivCommandList *step = new KivCommandList(s.w());
        std::string dumpBefore = ScoreDump::dump(s.w());
        LayoutDriverResult result;
        LayoutDriver::layoutPages(s.w(), step, &result, 2000);
        EXPECT_TRUE(result.pagesSettled);
        EXPECT_LT(result.pageSweeps, 200);
        std::vector<KivSystem *> after = checkSettledPages(s.w());
        // The music systems keep their order; only rest systems of new pages join at the end.
        ASSERT_GE(after.size(), before.size());
        for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(before[i], after[i]) << i;
        for (size_t i = before.size(); i < after.size(); i++) EXPECT_TRUE(after[i]->containsOnlyRests());

        // A second run moves nothing.
        KivCommandList again(s.w());
        LayoutDriver::layoutPages(s.w(), &again, nullptr);
        EXPECT_EQ(0, again.getNumberOfCommands());

        // Undo gives back the exact arrangement, redo the laid-out one.
        std::string dumpAfter = ScoreDump::dump(s.w());
        s.w()->m_command_history->addCommandList(step);
        undo(s.w(), true);
        EXPECT_TRUE(sameDump(dumpBefore, ScoreDump::dump(s.w())));
        redo(s.w(), true);
        EXPECT_TRUE(sameDump(dumpAfter, ScoreDump::dump(s.w())));
    }
}

// A score of many measures laid out from scratch: the systems spread over pages, every
// measure in order, and the whole step undoes to the exact earlier score.
TEST_F(PageLayoutTest, ManyMeasuresSpreadOverSystemsAndPages)
{
    ScoreBuilder b(2, 4, 4, true);
    const int measures = 150;
    for (int staff = 0; staff < 2; staff++) {
        b.voice(staff, 0);
        for (int m = 0; m < measures; m++)
            b.chord({48 + m % 40}, NOTE_8).chord({50 + m % 30}, NOTE_8).chord({55}, NOTE_4).rest(NOTE_2);
    }
    b.layout();
    KivMainWindow *w = b.window();
    relayoutWithoutList(w, false);
    std::string before = ScoreDump::dump(w);
    std::vector<std::string> elementsBefore = elementSequence(w);
    ASSERT_EQ((size_t)measures * 2 * 4, elementsBefore.size());

    KivCommandList *step = new KivCommandList(w);
    LayoutDriverResult result = LayoutDriver::layout(w, step);
    EXPECT_TRUE(result.settled);
    EXPECT_TRUE(result.pagesSettled);
    std::vector<KivSystem *> systems = checkSettledPages(w);
    EXPECT_GT(systems.size(), 10u);
    EXPECT_GT(g_list_length(w->m_pages), 1u);

    // Every element in its order, measures numbered on from 1.
    EXPECT_EQ(elementsBefore, elementSequence(w));
    int expectedNumber = 1;
    for (KivSystem *system : systems) {
        EXPECT_EQ(expectedNumber, system->getNumberOfFirstMeasure());
        expectedNumber += system->getMeasureCount();
    }
    EXPECT_GE(expectedNumber, measures + 1);

    std::string after = ScoreDump::dump(w);
    w->m_command_history->addCommandList(step);
    undo(w);
    EXPECT_TRUE(sameDump(before, ScoreDump::dump(w)));
    redo(w);
    EXPECT_TRUE(sameDump(after, ScoreDump::dump(w)));
}

// An edit whose re-layout moves systems to a new page: undo restores the exact earlier
// arrangement; redo the later one.
TEST_F(PageLayoutTest, UndoOfAStepThatMovedSystemsRestoresTheArrangement)
{
    Layout s(3, {5, 1});
    KivMainWindow *w = s.w();
    relayoutWithoutList(w, true);
    std::string before = ScoreDump::dump(w);
    std::string beforeArrangement = arrangement(w);

    // Append Staff-like edit: each system of page 0 gets a fourth staff, so page 0 overflows.
    KivCommandList *step = new KivCommandList(w);
    for (KivSystem *system : s.systems[0]) {
        KivStaff *staff = new KivStaff(system, 0.0, system->m_system_width, 3, true);
        KivAppendStaffCommand *command = new KivAppendStaffCommand(system, staff);
        command->execute(false);
        step->addCommand(command);
    }
    LayoutDriver::layoutPages(w, step, nullptr);
    EXPECT_EQ(4, s.pages[0]->getSystemCount());
    EXPECT_EQ(s.pages[1], s.systems[0][4]->m_page);
    std::string after = ScoreDump::dump(w);
    EXPECT_NE(beforeArrangement, arrangement(w));

    w->m_command_history->addCommandList(step);
    undo(w, true);
    EXPECT_TRUE(sameDump(before, ScoreDump::dump(w)));
    EXPECT_EQ(beforeArrangement, arrangement(w));
    redo(w, true);
    EXPECT_TRUE(sameDump(after, ScoreDump::dump(w)));
}

// A spacing change records its re-layout moves in its own step, so undoing it and then an
// older step runs each command on the state it left.
TEST_F(PageLayoutTest, SpacementStepRecordsItsLayoutMoves)
{
    ScoreBuilder b(1, 4, 4, true);
    b.voice(0, 0);
    for (int m = 0; m < 120; m++) b.chord({60 + m % 12}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_2);
    b.layout();
    KivMainWindow *w = b.window();
    relayoutWithoutList(w, false);
    std::string beforeFirst = ScoreDump::dump(w);
    KivCommandList *first = new KivCommandList(w);
    LayoutDriver::layout(w, first);
    w->m_command_history->addCommandList(first);
    std::string afterFirst = ScoreDump::dump(w);
    std::string arrangementFirst = arrangement(w);

    KivCommandList *step = new KivCommandList(w);
    KivChangeSpacementCommand *command = new KivChangeSpacementCommand(w, 2.0);
    command->execute(false);
    step->addCommand(command);
    step->m_full_reposit = true;
    LayoutDriver::layout(w, step);
    w->m_command_history->addCommandList(step);
    EXPECT_DOUBLE_EQ(2.0, w->m_spacement);
    std::string afterSpacement = ScoreDump::dump(w);
    // The wider spacing moved measures and systems, and the moves are in the step.
    EXPECT_NE(arrangementFirst, arrangement(w));
    EXPECT_GT(step->getNumberOfCommands(), 1);

    undo(w);
    EXPECT_DOUBLE_EQ(1.0, w->m_spacement);
    EXPECT_TRUE(sameDump(afterFirst, ScoreDump::dump(w)));
    undo(w);
    EXPECT_TRUE(sameDump(beforeFirst, ScoreDump::dump(w)));
    redo(w);
    EXPECT_TRUE(sameDump(afterFirst, ScoreDump::dump(w)));
    redo(w);
    EXPECT_TRUE(sameDump(afterSpacement, ScoreDump::dump(w)));
}

} // namespace
