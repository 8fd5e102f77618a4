#include <gtest/gtest.h>

#include <string>

#include "commands/KivCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"

namespace {

// Records every call in a shared log; counts its own deletion.
struct LogCommand : KivCommand {
    LogCommand(std::string *log, char name, int *deleted) : m_log(log), m_name(name), m_deleted(deleted) {}
    ~LogCommand() override { if (m_deleted) ++*m_deleted; }
    void execute(bool adjust) override { *m_log += std::string("+") + m_name + (adjust ? "a" : ""); }
    void unexecute(bool adjust) override { *m_log += std::string("-") + m_name + (adjust ? "a" : ""); }
    std::string *m_log;
    char m_name;
    int *m_deleted;
};

struct HistoryTest : ::testing::Test {
    std::string log;
    int deleted = 0;
    KivCommandHistory history{nullptr};

    KivCommandList *step(const char *names)
    {
        KivCommandList *list = new KivCommandList(nullptr);
        for (const char *c = names; *c; ++c) {
            LogCommand *command = new LogCommand(&log, *c, &deleted);
            command->execute(false);
            list->addCommand(command);
        }
        history.addCommandList(list);
        return list;
    }
};

} // namespace

TEST_F(HistoryTest, UndoRunsLastToFirstAndRedoFirstToLast)
{
    step("ab");
    EXPECT_EQ(log, "+a+b");
    log.clear();
    history.undo();
    EXPECT_EQ(log, "-ba-aa");
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(history.canRedo());
    log.clear();
    history.redo();
    EXPECT_EQ(log, "+aa+ba");
    EXPECT_TRUE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

TEST_F(HistoryTest, UndoAndRedoAtTheEndsDoNothing)
{
    history.undo();
    history.redo();
    EXPECT_EQ(log, "");
    step("a");
    log.clear();
    history.redo();
    history.undo();
    history.undo();
    EXPECT_EQ(log, "-aa");
    history.redo();
    EXPECT_EQ(log, "-aa+aa");
}

TEST_F(HistoryTest, NewStepDeletesOnlyTheUndoneSteps)
{
    KivCommandList *first = step("a");
    step("b");
    step("c");
    history.undo();
    history.undo();
    EXPECT_EQ(deleted, 0);
    KivCommandList *fresh = step("d");
    EXPECT_EQ(deleted, 2);
    ASSERT_EQ(g_list_length(history.m_command_lists), 2u);
    EXPECT_EQ(history.m_command_lists->data, first);
    EXPECT_EQ(history.getCurrent(), fresh);
    EXPECT_FALSE(history.canRedo());
}

TEST_F(HistoryTest, NewStepAfterUndoingEverythingFreesTheUndoneSteps)
{
    step("a");
    step("b");
    step("c");
    history.undo();
    history.undo();
    history.undo();
    step("d");
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(g_list_length(history.m_command_lists), 1u);
}

TEST_F(HistoryTest, SavedPositionLostWithItsStepStaysChanged)
{
    EXPECT_TRUE(history.atSavedPosition());
    step("a");
    step("b");
    history.setSavedPosition();
    EXPECT_TRUE(history.atSavedPosition());
    history.undo();
    EXPECT_FALSE(history.atSavedPosition());
    step("c");
    EXPECT_FALSE(history.atSavedPosition());
    history.undo();
    EXPECT_FALSE(history.atSavedPosition());
    history.redo();
    EXPECT_FALSE(history.atSavedPosition());
    history.setSavedPosition();
    EXPECT_TRUE(history.atSavedPosition());
}

TEST_F(HistoryTest, ResetForgetsStepsAndSavedPosition)
{
    KivCommandList *a = step("a");
    history.setSavedPosition();
    history.reset();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_TRUE(history.atSavedPosition());
    EXPECT_EQ(deleted, 0);
    delete a;
}

TEST(CommandList, BreakMarkExecutesOnlyTheLaterCommands)
{
    std::string log;
    KivCommandList list(nullptr);
    LogCommand *done = new LogCommand(&log, 'a', nullptr);
    done->execute(false);
    list.addCommandAndSetBreak(done);
    list.addCommand(new LogCommand(&log, 'b', nullptr));
    list.addCommand(new LogCommand(&log, 'c', nullptr));
    list.executeAfterBreakAndSetBreak();
    EXPECT_EQ(log, "+a+b+c");
    list.addCommand(new LogCommand(&log, 'd', nullptr));
    list.executeAfterBreak();
    EXPECT_EQ(log, "+a+b+c+d");
    EXPECT_EQ(list.getNumberOfCommands(), 4);
}

TEST(CommandList, WithoutBreakMarkExecutesEverything)
{
    std::string log;
    KivCommandList list(nullptr);
    list.addCommand(new LogCommand(&log, 'a', nullptr));
    list.addCommand(new LogCommand(&log, 'b', nullptr));
    list.executeAfterBreak();
    EXPECT_EQ(log, "+a+b");
}

// Commands put in front run before the others and are undone after them, in their own order.
TEST(CommandList, CommandsInFrontRunFirstAndUndoLast)
{
    std::string log;
    KivCommandList list(nullptr);
    list.addCommandInFront(new LogCommand(&log, 'x', nullptr));
    list.addCommand(new LogCommand(&log, 'a', nullptr));
    list.addCommand(new LogCommand(&log, 'b', nullptr));
    list.addCommandInFront(new LogCommand(&log, 'y', nullptr));
    list.addCommand(new LogCommand(&log, 'c', nullptr));
    list.execute(false);
    EXPECT_EQ(log, "+x+y+a+b+c");
    log.clear();
    list.unexecute(false);
    EXPECT_EQ(log, "-c-b-a-y-x");
    EXPECT_EQ(list.getNumberOfCommands(), 5);
}
