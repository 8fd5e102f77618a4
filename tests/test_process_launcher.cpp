// The process launcher runs command lines through the shell and quotes words safely.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "resources/KivProcessLauncher.h"

// The first two tests run real shell commands and check the exit status or the file written; the
// last installs a recorder through setSource and checks what it stored.
TEST(ProcessLauncher, RunsThroughTheShellAndReportsTheExitStatus)
{
    EXPECT_EQ(KivProcessLauncher::runCommandLine("true"), 0);
    EXPECT_EQ(KivProcessLauncher::runCommandLine("exit 3"), 3);
    // The shell kills itself, since $$ is its own process id, so there is no exit code and -1 is
    // expected.
    EXPECT_EQ(KivProcessLauncher::runCommandLine("kill -9 $$"), -1);
}

TEST(ProcessLauncher, AQuotedWordReachesTheCommandUnchanged)
{
    const std::string out = std::string(KIVO_TEST_OUTPUT_DIR) + "/launcher-quote.txt";
    for (const char* word : {"plain", "it's", "a b; rm -rf x", "$(echo no)", "`no`", "\"q\""}) {
        std::remove(out.c_str());
        // printf %s adds no newline, so the file must equal the word exactly; an unquoted $(echo
        // no) would arrive as "no".
        const std::string cmd = "printf %s " + KivProcessLauncher::shellQuote(word) + " > " +
                                KivProcessLauncher::shellQuote(out);
        ASSERT_EQ(KivProcessLauncher::runCommandLine(cmd), 0) << word;
        std::ifstream in(out);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, word);
    }
}

TEST(ProcessLauncher, ARecordingLauncherKeepsTheCommandLines)
{
    KivRecordingLauncher recorder;
    recorder.setStatus(2);
    KivProcessLauncher::setSource(&recorder);
    EXPECT_EQ(KivProcessLauncher::runCommandLine("lpr /tmp/x.ps"), 2);
    EXPECT_FALSE(KivProcessLauncher::spawn({"browser", "file:///doc"}));
    // Reset before the ASSERTs, which can return early and leave the source pointing at a
    // destroyed local.
    KivProcessLauncher::setSource(nullptr);
    ASSERT_EQ(recorder.m_command_lines.size(), 1u);
    EXPECT_EQ(recorder.m_command_lines[0], "lpr /tmp/x.ps");
    ASSERT_EQ(recorder.m_spawned.size(), 1u);
    EXPECT_EQ(recorder.m_spawned[0][1], "file:///doc");
}
