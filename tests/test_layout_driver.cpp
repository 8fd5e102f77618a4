// The window's layout driver: a whole score laid out by the window with a step's list, undo
// and redo of steps that re-lay out, measure renumbering, removal of empty trailing pages as
// an undo step, spacing changes among older steps, and the name indents.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/KivChangeMeasureSpreadCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivMoveChordsAndRestsCommand.h"
#include "commands/KivMoveChordsAndRestsReverseCommand.h"
#include "commands/KivRemovePageCommand.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "support/ScoreBuilder.h"
#include "score/KivNote.h"
#include "support/ScoreDump.h"

namespace {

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

std::vector<KivSystem *> systemsOf(KivMainWindow *w)
{
    std::vector<KivSystem *> out;
    for (GList *p = w->m_pages; p; p = p->next)
        for (GList *s = ((KivPage *)p->data)->m_systems; s; s = s->next) out.push_back((KivSystem *)s->data);
    return out;
}

// Measure numbers run on from 1 over every system; pages numbered and placed in order.
void expectNumbered(KivMainWindow *w)
{
    int expected = 1;
    for (KivSystem *s : systemsOf(w)) {
        EXPECT_EQ(expected, s->getNumberOfFirstMeasure());
        expected += s->getMeasureCount();
    }
    int n = 0;
    for (GList *p = w->m_pages; p; p = p->next, n++) {
        KivPage *page = (KivPage *)p->data;
        EXPECT_EQ(n, page->m_page_number);
        EXPECT_DOUBLE_EQ(n * (page->m_width + 0.2), page->m_xpos);
    }
}

// This many measures of music on every staff, in one system of one page.
void fillMeasures(ScoreBuilder &b, int measures, int staves = 1)
{
    for (int staff = 0; staff < staves; staff++) {
        b.voice(staff, 0);
        for (int m = 0; m < measures; m++) b.chord({60 + m % 12}, NOTE_4).chord({64}, NOTE_4).chord({67}, NOTE_2);
    }
    b.layout();
}

// Whole-score layout of a window with a new step, as the window's edits make it.
KivCommandList *layoutStep(KivMainWindow *w)
{
    KivCommandList *step = new KivCommandList(w);
    w->setSystemsUnpositioned();
    w->reposit(step, nullptr, nullptr, false);
    w->m_command_history->addCommandList(step);
    return step;
}

// The responder of these tests: answers the spacement and scale dialogs with a value.
struct ValueResponder {
    KivScriptedResponder responder;
    KivDialogResponder *previous = nullptr;
    double value = 1.0;
    int dialogs = 0;

    ValueResponder()
    {
        previous = KivDialogRunner::getResponder();
        responder.setBeforeAnswer([this](GtkDialog *dialog, const char *) {
            dialogs++;
            for (const char *name : {"spacement", "scale"}) {
                GtkWidget *range = KivDialogRunner::findWidget(GTK_WIDGET(dialog), name);
                if (range) gtk_range_set_value(GTK_RANGE(range), value);
            }
        });
        KivDialogRunner::setResponder(&responder);
    }
    ~ValueResponder() { KivDialogRunner::setResponder(previous); }
};

bool haveDisplay() { return gdk_display_get_default() != nullptr; }

// ---- The whole layout ----

TEST(LayoutDriver, WholeScoreSettlesOverSystemsAndPages)
{
    ScoreBuilder b(2);
    fillMeasures(b, 160, 2);
    KivMainWindow *w = b.window();
    std::string before = ScoreDump::dump(w);

    KivCommandList *step = layoutStep(w);
    EXPECT_GT(step->getNumberOfCommands(), 10);
    EXPECT_TRUE(step->m_renumber);
    std::vector<KivSystem *> systems = systemsOf(w);
    ASSERT_GT(systems.size(), 10u);
    ASSERT_GT(g_list_length(w->m_pages), 1u);
    expectNumbered(w);
    // Every system of music settled (a page appended by a push brings a system of empty
    // measures, placed but not swept); no page overfull; the music in order.
    int measures = 0, elements = 0;
    for (KivSystem *s : systems) {
        int inSystem = 0;
        for (int staff = 0; staff < 2; staff++)
            for (GList *e = s->getStaff(staff)->m_voices[0]->m_chord_or_rests; e; e = e->next)
                if (((KivChordOrRest *)e->data)->isChord()) inSystem++;
        if (inSystem > 0) {
            EXPECT_TRUE(s->m_is_positioned);
        }
        elements += inSystem;
        measures += s->getMeasureCount();
    }
    EXPECT_GE(measures, 160);
    EXPECT_EQ(160 * 3 * 2, elements);
    for (GList *p = w->m_pages; p; p = p->next) {
        KivPage *page = (KivPage *)p->data;
        EXPECT_GT(page->getSystemCount(), 0);
        if (page->getSystemCount() > 1) {
            EXPECT_GE(page->m_free_space, 0.0);
        }
    }
    // Pull pass: no page but the last could take the next page's first system.
    for (GList *p = w->m_pages; p && p->next; p = p->next) {
        KivPage *page = (KivPage *)p->data;
        KivSystem *next = ((KivPage *)p->next->data)->getFirstSystem();
        EXPECT_LT(page->m_free_space, next->getHeight() + 0.264) << "page " << page->m_page_number;
    }

    // A fixed point: laying it out again makes no move, and reposit_all adds no step.
    std::string after = ScoreDump::dump(w);
    KivCommandList again(w);
    w->setSystemsUnpositioned();
    w->reposit(&again, nullptr, nullptr, false);
    EXPECT_EQ(0, again.getNumberOfCommands());
    EXPECT_TRUE(sameDump(after, ScoreDump::dump(w)));
    KivCommandList *current = w->m_command_history->getCurrent();
    KivMainWindow::reposit_all(nullptr, w);
    EXPECT_EQ(current, w->m_command_history->getCurrent());

    // The whole step undoes to the single system and redoes to the laid-out score.
    w->m_command_history->undo();
    EXPECT_TRUE(sameDump(before, ScoreDump::dump(w)));
    w->m_command_history->redo();
    EXPECT_TRUE(sameDump(after, ScoreDump::dump(w)));
}

// Narrower measures leave room in every line: each line takes what it has room for from the
// lines after it, and a line left with nothing goes. Each measure moves at most once, however
// long the score; the old way moved every measure up through every later line.
TEST(LayoutDriver, RoomInEveryLineMovesEachMeasureAtMostOnce)
{
    for (int measures : {120, 480}) {
        SCOPED_TRACE(measures);
        ScoreBuilder b(2);
        fillMeasures(b, measures, 2);
        KivMainWindow *w = b.window();
        layoutStep(w);
        auto measuresPerLine = [w] {
            std::vector<int> counts;
            for (KivSystem *s : systemsOf(w)) counts.push_back(s->getMeasureCount());
            return counts;
        };
        const std::vector<int> before = measuresPerLine();
        const size_t linesBefore = before.size();
        ASSERT_GT(linesBefore, 8u);
        w->m_spacement = 0.5;

        KivCommandList *step = layoutStep(w);
        int pulls = 0, pushes = 0;
        for (GList *l = step->m_commands; l; l = l->next) {
            if (dynamic_cast<KivMoveChordsAndRestsReverseCommand *>((KivCommand *)l->data)) pulls++;
            if (dynamic_cast<KivMoveChordsAndRestsCommand *>((KivCommand *)l->data)) pushes++;
        }
        EXPECT_GT(pulls, 0);
        EXPECT_LE(pulls + pushes, measures + 20);
        std::vector<KivSystem *> lines = systemsOf(w);
        EXPECT_LT(lines.size(), linesBefore);
        expectNumbered(w);
        // The music in order in settled lines.
        std::vector<int> pitches;
        for (KivSystem *s : lines) {
            EXPECT_TRUE(s->m_is_positioned);
            for (GList *e = s->getStaff(0)->m_voices[0]->m_chord_or_rests; e; e = e->next) {
                KivChordOrRest *c = (KivChordOrRest *)e->data;
                if (c->isChord() && c->m_length == NOTE_4 && c->m_midi_time % WHOLE_NOTE == 0)
                    pitches.push_back(((KivNote *)c->m_notes->data)->m_pitch);
            }
        }
        ASSERT_EQ((size_t)measures, pitches.size());
        for (int m = 0; m < measures; m++) EXPECT_EQ(60 + m % 12, pitches[m]) << "measure " << m + 1;

        // A fixed point, and one step that undoes and redoes whole.
        std::string after = ScoreDump::dump(w);
        KivCommandList again(w);
        w->setSystemsUnpositioned();
        w->reposit(&again, nullptr, nullptr, false);
        EXPECT_EQ(0, again.getNumberOfCommands());
        // Undo and redo lay the moved lines out once, not once for every move.
        const long layouts = KivMainWindow::s_layouts;
        w->m_command_history->undo();
        EXPECT_EQ(before, measuresPerLine());
        w->m_command_history->redo();
        EXPECT_TRUE(sameDump(after, ScoreDump::dump(w)));
        EXPECT_LE(KivMainWindow::s_layouts - layouts, 8);
    }
}

TEST(LayoutDriver, LayoutFromAStartSystemLeavesEarlierSystemsAlone)
{
    ScoreBuilder b(1);
    fillMeasures(b, 60);
    KivMainWindow *w = b.window();
    layoutStep(w);
    std::vector<KivSystem *> systems = systemsOf(w);
    ASSERT_GT(systems.size(), 4u);
    std::string firstTwo = ScoreDump::dumpSystem(systems[0]) + ScoreDump::dumpSystem(systems[1]);

    // Widen the first measure of the third system: only it and later systems change.
    KivSystem *third = systems[2];
    KivCommandList *step = new KivCommandList(w, third);
    KivChangeMeasureSpreadCommand *wider = new KivChangeMeasureSpreadCommand(&third->m_measures[0], 10);
    wider->execute(false);
    step->addCommand(wider);
    w->reposit(step, third->m_page, third, false);
    w->m_command_history->addCommandList(step);
    EXPECT_GT(step->getNumberOfCommands(), 1);
    EXPECT_EQ(firstTwo, ScoreDump::dumpSystem(systems[0]) + ScoreDump::dumpSystem(systems[1]));
    expectNumbered(w);
}

// A layout from a system that now holds one measure more, without a list (nothing moves on):
// the systems after it stay as they were, and their numbers follow the grown system.
TEST(LayoutDriver, NumbersBehindASystemThatGrewWithoutMovesFollowIt)
{
    ScoreBuilder b(1);
    fillMeasures(b, 40);
    KivMainWindow *w = b.window();
    layoutStep(w);
    std::vector<KivSystem *> systems = systemsOf(w);
    ASSERT_GT(systems.size(), 3u);
    std::string later = ScoreDump::dumpSystem(systems[3], ScoreDumpOptions{false, false});
    KivSystem *second = systems[1];
    int measures = second->getMeasureCount();
    second->getStaff(0)->m_voices[0]->appendWholeRest(nullptr);
    w->reposit(nullptr, second->m_page, second, false);
    EXPECT_EQ(measures + 1, second->getMeasureCount());
    EXPECT_EQ(later, ScoreDump::dumpSystem(systems[3], ScoreDumpOptions{false, false}));
    expectNumbered(w);
}

// ---- Undo and redo of an edit step ----

// An edit whose layout moves measures over several systems: undo and redo replay the step and
// lay out again without moves; the dumps match, and the numbers and the special measure's
// link follow (renumbered before the re-layout on undo, after it on redo).
TEST(LayoutDriver, UndoAndRedoOfAnEditStepRelayOutAndRenumber)
{
    ScoreBuilder b(1);
    fillMeasures(b, 80);
    KivMainWindow *w = b.window();
    w->setSpecMeasureType(12, DOUBLE_BAR, false, nullptr, true);
    layoutStep(w);
    std::string before = ScoreDump::dump(w);
    SpecialMeasure *bar = w->getSpecialMeasure(12);
    ASSERT_NE(nullptr, bar);
    ASSERT_NE(nullptr, bar->m_measure);
    EXPECT_EQ(12, bar->m_measure->m_measure_number);

    KivSystem *first = systemsOf(w)[0];
    KivCommandList *step = new KivCommandList(w, first);
    for (int i = 0; i < first->getMeasureCount(); i++) {
        KivChangeMeasureSpreadCommand *wider = new KivChangeMeasureSpreadCommand(&first->m_measures[i], 8);
        wider->execute(false);
        step->addCommand(wider);
    }
    int edits = step->getNumberOfCommands();
    w->reposit(step, first->m_page, first, false);
    w->m_command_history->addCommandList(step);
    ASSERT_GT(step->getNumberOfCommands(), edits);   // the layout moved measures
    std::string after = ScoreDump::dump(w);
    ASSERT_NE(before, after);
    KivMeasure *barAfter = bar->m_measure;

    for (int round = 0; round < 2; round++) {
        w->m_command_history->undo();
        EXPECT_TRUE(sameDump(before, ScoreDump::dump(w))) << "undo " << round;
        expectNumbered(w);
        EXPECT_EQ(12, bar->m_measure->m_measure_number);
        EXPECT_NE(barAfter, bar->m_measure);
        w->m_command_history->redo();
        EXPECT_TRUE(sameDump(after, ScoreDump::dump(w))) << "redo " << round;
        expectNumbered(w);
        EXPECT_EQ(barAfter, bar->m_measure);
    }
}

// ---- Empty pages ----

// Three pages, the last two holding only rests.
struct RestPages {
    ScoreBuilder b{1, 4, 4, false};
    std::vector<KivPage *> pages;
    std::vector<KivSystem *> systems;

    explicit RestPages(int restPages)
    {
        pages.push_back(b.addPage());
        systems.push_back(b.addSystem());
        b.voice(0, 0).chord({60}, WHOLE_NOTE);
        for (int i = 0; i < restPages; i++) {
            pages.push_back(b.addPage());
            systems.push_back(b.addSystem());
            b.voice(0, 0).rest(WHOLE_NOTE);
        }
        b.layout();
        b.window()->renumberPages();
        b.window()->renumberMeasures(nullptr, 1, true);
    }
    KivMainWindow *w() { return b.window(); }
};

// The pages go in one undo step of one removal per page; an older step that holds the
// removed pages' systems undoes after it without leaving the score.
TEST(LayoutDriver, RemovingEmptyTrailingPagesIsAnUndoStep)
{
    RestPages s(2);
    KivMainWindow *w = s.w();
    std::string original = ScoreDump::dump(w);

    // An older step on the last page.
    KivCommandList *older = new KivCommandList(w, s.systems[2]);
    KivChangeMeasureSpreadCommand *wider = new KivChangeMeasureSpreadCommand(&s.systems[2]->m_measures[0], 3);
    wider->execute(false);
    older->addCommand(wider);
    w->reposit(older, s.pages[2], s.systems[2], false);
    w->m_command_history->addCommandList(older);
    std::string afterOlder = ScoreDump::dump(w);
    ASSERT_EQ(3u, g_list_length(w->m_pages));

    KivMainWindow::remove_empty_pages(nullptr, w);
    ASSERT_EQ(1u, g_list_length(w->m_pages));
    EXPECT_EQ(s.pages[0], w->m_pages->data);
    KivCommandList *step = w->m_command_history->getCurrent();
    ASSERT_NE(older, step);
    int removals = 0;
    for (GList *l = step->m_commands; l; l = l->next)
        if (dynamic_cast<KivRemovePageCommand *>((KivCommand *)l->data)) removals++;
    EXPECT_EQ(2, removals);
    std::string removed = ScoreDump::dump(w);
    expectNumbered(w);

    w->m_command_history->undo();
    EXPECT_EQ(3u, g_list_length(w->m_pages));
    EXPECT_TRUE(sameDump(afterOlder, ScoreDump::dump(w)));
    expectNumbered(w);
    w->m_command_history->undo();
    EXPECT_TRUE(sameDump(original, ScoreDump::dump(w)));
    w->m_command_history->redo();
    w->m_command_history->redo();
    EXPECT_TRUE(sameDump(removed, ScoreDump::dump(w)));
}

TEST(LayoutDriver, RemovingEmptyPagesKeepsTheFirstAndMakesNoStepWithoutRemoval)
{
    RestPages s(0);
    KivMainWindow *w = s.w();
    // The only page, holding music: nothing to remove, no step.
    KivMainWindow::remove_empty_pages(nullptr, w);
    EXPECT_EQ(1u, g_list_length(w->m_pages));
    EXPECT_FALSE(w->m_command_history->canUndo());

    // The only page holding only rests stays.
    ScoreBuilder rests(1);
    rests.voice(0, 0).rest(WHOLE_NOTE);
    rests.layout();
    KivMainWindow::remove_empty_pages(nullptr, rests.window());
    EXPECT_EQ(1u, g_list_length(rests.window()->m_pages));
    EXPECT_FALSE(rests.window()->m_command_history->canUndo());
}

// A layout that pulls every system of the last two pages back leaves them without systems:
// each goes by its own removal in the step, which renumbers pages on undo and redo. The first
// line takes the middle system's only measure, and that system goes.
TEST(LayoutDriver, PagesLeftWithoutSystemsAreRemovedByTheStep)
{
    RestPages s(2);
    KivMainWindow *w = s.w();
    std::string before = ScoreDump::dump(w);
    KivCommandList *step = layoutStep(w);
    EXPECT_EQ(1u, g_list_length(w->m_pages));
    EXPECT_TRUE(step->m_renumber_pages);
    EXPECT_EQ(2, s.pages[0]->getSystemCount());
    EXPECT_EQ(s.systems[2], s.pages[0]->getLastSystem());
    int removals = 0;
    for (GList *l = step->m_commands; l; l = l->next)
        if (dynamic_cast<KivRemovePageCommand *>((KivCommand *)l->data)) removals++;
    EXPECT_EQ(2, removals);
    expectNumbered(w);

    w->m_command_history->undo();
    EXPECT_EQ(3u, g_list_length(w->m_pages));
    EXPECT_TRUE(sameDump(before, ScoreDump::dump(w)));
}

// ---- Spacing ----

// The spacing step keeps its re-layout moves, so undoing it and then an older layout step
// runs every command on the state it left; redo brings both back.
TEST(LayoutDriver, SpacementChangeUndoesWithOlderSteps)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display for the spacement dialog";
    ScoreBuilder b(1);
    fillMeasures(b, 120);
    KivMainWindow *w = b.window();
    std::string original = ScoreDump::dump(w);
    layoutStep(w);
    std::string laidOut = ScoreDump::dump(w);
    size_t systemsBefore = systemsOf(w).size();

    ValueResponder answer;
    answer.value = 2.0;
    KivMainWindow::change_spacement(nullptr, w);
    EXPECT_EQ(1, answer.dialogs);
    EXPECT_DOUBLE_EQ(2.0, w->m_spacement);
    KivCommandList *step = w->m_command_history->getCurrent();
    ASSERT_NE(nullptr, step);
    EXPECT_TRUE(step->m_full_reposit);
    EXPECT_GT(step->getNumberOfCommands(), 1);        // the change and its layout moves
    EXPECT_GT(systemsOf(w).size(), systemsBefore);    // wider measures need more systems
    expectNumbered(w);
    std::string spaced = ScoreDump::dump(w);

    w->m_command_history->undo();
    EXPECT_DOUBLE_EQ(1.0, w->m_spacement);
    EXPECT_TRUE(sameDump(laidOut, ScoreDump::dump(w)));
    w->m_command_history->undo();
    EXPECT_TRUE(sameDump(original, ScoreDump::dump(w)));
    w->m_command_history->redo();
    EXPECT_TRUE(sameDump(laidOut, ScoreDump::dump(w)));
    w->m_command_history->redo();
    EXPECT_TRUE(sameDump(spaced, ScoreDump::dump(w)));

    // Cancelled: no step, nothing changes.
    answer.responder.answer("Horizontal Spacement", GTK_RESPONSE_CANCEL);
    answer.value = 0.5;
    KivMainWindow::change_spacement(nullptr, w);
    EXPECT_EQ(step, w->m_command_history->getCurrent());
    EXPECT_DOUBLE_EQ(2.0, w->m_spacement);
}

TEST(LayoutDriver, ScaleDialogWithTheSameScaleMakesNoStep)
{
    if (!haveDisplay()) GTEST_SKIP() << "no display for the scale dialog";
    ScoreBuilder b(1);
    fillMeasures(b, 4);
    KivMainWindow *w = b.window();
    ValueResponder answer;
    answer.value = w->m_current_scale / 50.0;
    KivMainWindow::change_scale(nullptr, w);
    EXPECT_EQ(1, answer.dialogs);
    EXPECT_FALSE(w->m_command_history->canUndo());
}

// ---- Name indents ----

double zoom() { return KivResource::getZoomLevel(KivResource::DEFAULT_ZOOM_LEVEL); }

KivPangoCairoText *nameText(const char *text)
{
    return new KivPangoCairoText(nullptr, text, "Serif", PANGO_STYLE_NORMAL, PANGO_WEIGHT_NORMAL, 0.4, zoom(), 1.0,
                                 false);
}

TEST(LayoutDriver, IndentsCountGroupMarksAndNames)
{
    ScoreBuilder b(3);
    KivMainWindow *w = b.window();
    const double Z = zoom();
    w->m_current_zoom = Z;
    w->m_current_scale = 50;
    // No names: no indents, whatever the groups.
    w->m_staff_contexts[0].m_flags = BRACKET_START;
    w->m_staff_contexts[1].m_flags = BRACE_START;
    w->m_staff_contexts[2].m_flags = BRACKET_END | BRACE_END;
    w->computeIndents();
    EXPECT_EQ(0.0, w->m_name_indents.m_first_system_indent);
    EXPECT_EQ(0.0, w->m_name_indents.m_other_systems_indent);

    // A bracket over 0..2 with a brace over 1..2 inside: 0.2 + 2 x 0.18 besides the names.
    KivPangoCairoText *name = nameText("Violin");
    KivPangoCairoText *shortName = nameText("Vl.");
    w->m_staff_contexts[0].m_staff_name = name;
    w->m_staff_contexts[0].m_staff_short_name = shortName;
    w->computeIndents();
    double longW = name->getWidth(), shortW = shortName->getWidth();
    ASSERT_GT(longW, shortW);
    EXPECT_DOUBLE_EQ(longW, w->m_name_indents.m_long_names_width);
    EXPECT_DOUBLE_EQ(shortW, w->m_name_indents.m_short_names_width);
    EXPECT_NEAR(longW / Z + 0.2 + 0.2 + 0.36, w->m_name_indents.m_first_system_indent, 1e-9);
    EXPECT_NEAR(shortW / Z + 0.4 + 0.2 + 0.36, w->m_name_indents.m_other_systems_indent, 1e-9);

    // Zoom and scale divide the device widths.
    w->m_current_zoom = 2.0 * Z;
    w->m_current_scale = 25;
    w->computeIndents();
    EXPECT_NEAR(longW / (2.0 * Z) / 0.5 + 0.76, w->m_name_indents.m_first_system_indent, 1e-9);
    delete name;
    delete shortName;
    w->m_staff_contexts[0].m_staff_name = nullptr;
    w->m_staff_contexts[0].m_staff_short_name = nullptr;
}

// A brace's group name counts 5 pixels more among the long names, not among the short ones;
// a bracket's group name counts as it is.
TEST(LayoutDriver, BraceGroupNamesCountFiveMoreAmongLongNames)
{
    ScoreBuilder b(2);
    KivMainWindow *w = b.window();
    const double Z = zoom();
    w->m_current_zoom = Z;
    KivPangoCairoText *group = nameText("Piano");
    KivPangoCairoText *groupShort = nameText("Piano");
    w->m_staff_contexts[0].m_flags = BRACE_START;
    w->m_staff_contexts[1].m_flags = BRACE_END;
    w->m_staff_contexts[1].m_group_name = group;
    w->m_staff_contexts[1].m_group_short_name = groupShort;
    w->computeIndents();
    double width = group->getWidth();
    EXPECT_DOUBLE_EQ(width + 5, w->m_name_indents.m_long_names_width);
    EXPECT_DOUBLE_EQ(width, w->m_name_indents.m_short_names_width);
    EXPECT_NEAR((width + 5) / Z + 0.2 + 0.2, w->m_name_indents.m_first_system_indent, 1e-9);

    w->m_staff_contexts[0].m_flags = BRACKET_START;
    w->m_staff_contexts[1].m_flags = BRACKET_END;
    w->computeIndents();
    EXPECT_DOUBLE_EQ(width, w->m_name_indents.m_long_names_width);
    w->m_staff_contexts[1].m_group_name = nullptr;
    w->m_staff_contexts[1].m_group_short_name = nullptr;
    delete group;
    delete groupShort;
}

}  // namespace
