// Messages, trace output, the current window, toolbox forwarding and the small services.

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <gdk/gdkkeysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivScoreConstants.h"
#include "support/MainLoop.h"
#include "support/Responder.h"
#include "support/TraceCapture.h"

namespace {

// Runs the message, window, toolbox and small service calls of KivResource without a person at the
// screen. A scripted responder stands in for the user: it answers each box from rules given
// beforehand, or by a default, and records what was shown for the test to inspect. Calls that end
// the program run in a child process. The current window and the toolbox are static, so the tests
// that use them begin from a known state and leave null pointers behind.
class ResourceMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::testing::FLAGS_gtest_death_test_style = "threadsafe";
        // The responder is shared, so rules and recorded boxes of the previous test are dropped.
        responder()->clear();
    }
};

}   // namespace

TEST_F(ResourceMessages, AbortPrintsItsTextAndExitsWithTen)
{
    // Standard output goes to standard error so the death test can see it.
    EXPECT_EXIT(
        {
            dup2(fileno(stderr), fileno(stdout));
            KivResource::Abort("KivVoice::removeTuplet(2)");
        },
        ::testing::ExitedWithCode(10), "KivVoice::removeTuplet\\(2\\)\n");
}

// Writes what a box shows to standard error, where a death test can read it.
class EchoingResponder : public KivScriptedResponder {
public:
    int respond(GtkDialog* dialog, const char* title, const char* kind, const char* text) override
    {
        fprintf(stderr, "[%s box] %s\n", kind, text);
        return KivScriptedResponder::respond(dialog, title, kind, text);
    }
};

TEST_F(ResourceMessages, AbortShowsTheErrorBoxBeforeExit)
{
    // The echoing responder is installed in the child, so the one of this process stays in place.
    // The pattern ends before the contact address, and its brackets, dots and parentheses are
    // escaped as regular expression signs.
    EXPECT_EXIT(
        {
            static EchoingResponder echo;
            KivDialogRunner::setResponder(&echo);
            KivResource::Abort("KivResource::addAddr: allocation failed");
        },
        ::testing::ExitedWithCode(10),
        "\\[error box\\] Internal error detected: KivResource::addAddr: allocation failed\\. Excuse the "
        "program must be terminated :-\\(\\(\\( Please contact ");
}

TEST_F(ResourceMessages, AbortRemovesTheTemporaryFilesBeforeExit)
{
    // The death test re-runs this body in a new process: the folder of this run reaches it
    // through the environment.
    const char* given = getenv("KIVO_ABORT_TEST_DIR");
    std::string dir = given != nullptr ? given : "";
    if (dir.empty()) {
        gchar* made = g_dir_make_tmp("kivo-aborttest-XXXXXX", nullptr);
        ASSERT_NE(made, nullptr);
        dir = made;
        g_free(made);
        setenv("KIVO_ABORT_TEST_DIR", dir.c_str(), 1);
    }
    const std::string path = dir + "/kivo_tmp-print";
    FILE* fp = fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    // addTempFile runs in the child, so the list in this process does not change. The empty
    // pattern accepts any output; what counts is exit code 10 and the missing file.
    EXPECT_EXIT(
        {
            KivResource::addTempFile(path.c_str());
            KivResource::Abort("KivTest::abort");
        },
        ::testing::ExitedWithCode(10), "");
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    unsetenv("KIVO_ABORT_TEST_DIR");
    // Needed when the check above fails, because rmdir removes a folder only when it is empty. If
    // the file is already gone, this call changes nothing.
    unlink(path.c_str());
    rmdir(dir.c_str());
}

TEST_F(ResourceMessages, WarningShowsTheBoxPrintsAndReturns)
{
    ::testing::internal::CaptureStderr();
    KivResource::Warning("cannot read config: HOME not found");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Warning: cannot read config: HOME not found\n");
    ASSERT_EQ(responder()->shown().size(), 1u);
    const KivShownDialog* box = responder()->last();
    EXPECT_EQ(box->m_kind, "warning");
    const std::string expected = std::string("Internal problem detected: cannot read config: HOME not found. Please contact ") +
                                 KivResource::getSupportAddress();
    EXPECT_EQ(box->m_text, expected);
}

TEST_F(ResourceMessages, InfoShowsTheTextUnchanged)
{
    // The %s must survive: a message used as a format string would look for an argument that was
    // not passed.
    KivResource::Info("Cannot open MIDI input device %s");
    ASSERT_EQ(responder()->countKind("info"), 1u);
    EXPECT_EQ(responder()->last()->m_text, "Cannot open MIDI input device %s");
}

TEST_F(ResourceMessages, InfoAndWarningReleaseTheControlKeyOfEveryWindow)
{
    KivMainWindow first;
    KivMainWindow second;
    // The flag is set in two windows to show that a box clears it in each, without a call here
    // that makes either of them current.
    first.m_control_pressed = true;
    second.m_control_pressed = true;
    KivResource::Info("x");
    EXPECT_FALSE(first.m_control_pressed);
    EXPECT_FALSE(second.m_control_pressed);
    second.m_control_pressed = true;
    ::testing::internal::CaptureStderr();
    // Warning also prints to standard error; the capture keeps that line out of the test output.
    KivResource::Warning("y");
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(second.m_control_pressed);
}

TEST_F(ResourceMessages, DebugMessagePrintsFromLevelTwo)
{
    captureTrace();
    // Levels 0 and 1 are silent, while 2 and 3 are formatted like printf.
    KivResource::debugMessage(1, "hidden %d\n", 1);
    KivResource::debugMessage(0, "hidden %d\n", 0);
    KivResource::debugMessage(2, "shown %d %s\n", 2, "two");
    KivResource::debugMessage(3, "shown %d\n", 3);
    EXPECT_EQ(takeTrace(), "shown 2 two\nshown 3\n");
}

TEST_F(ResourceMessages, ScriptedResponderAnswersByTitleBeforeKind)
{
    responder()->answer("question", GTK_RESPONSE_NO);
    EXPECT_EQ(KivDialogRunner::runMessage(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "Save Changes ?"), GTK_RESPONSE_NO);
    // No rule covers an info box, so the responder falls back to OK.
    EXPECT_EQ(KivDialogRunner::runMessage(GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "done"), GTK_RESPONSE_OK);
    if (gdk_display_get_default()) {
        GtkWidget* dialog = gtk_dialog_new_with_buttons("Save Changes ?", nullptr, GTK_DIALOG_MODAL, "gtk-yes",
                                                        GTK_RESPONSE_YES, NULL);
        // The NO rule for questions still stands, so YES proves that the title is looked up first.
        responder()->answer("Save Changes ?", GTK_RESPONSE_YES);
        EXPECT_EQ(KivDialogRunner::run(GTK_DIALOG(dialog), "question"), GTK_RESPONSE_YES);
        gtk_widget_destroy(dialog);
        EXPECT_EQ(responder()->last()->m_title, "Save Changes ?");
    }
    EXPECT_EQ(responder()->countKind("question"), gdk_display_get_default() ? 2u : 1u);
}

// The responder acts on a shown dialog as the user would and takes the dialog's own answer:
// Escape and the close button both give GTK_RESPONSE_DELETE_EVENT, and the dialog is left to
// its owner. Without a shown dialog the rule cannot act and says so.
TEST_F(ResourceMessages, ScriptedResponderPressesKeysAndClosesWindows)
{
    if (!gdk_display_get_default()) {
        // runMessage gives the responder no shown dialog that could receive a key, so the rule
        // must report a test failure. The macro expects exactly that failure and turns it into a
        // pass.
        responder()->pressKey("question", GDK_Escape);
        EXPECT_NONFATAL_FAILURE(KivDialogRunner::runMessage(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "?"),
                                "no shown dialog to give the answer");
        return;
    }
    for (const bool escape : {true, false}) {
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                                   GTK_BUTTONS_YES_NO, "%s", "Really ?");
        bool destroyed = false;
        // The plus sign turns the lambda into a plain function pointer, which the cast in
        // G_CALLBACK needs. The flag outlives the dialog, as the dialog is destroyed at the end of
        // this loop pass.
        g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) {
            *static_cast<bool*>(flag) = true;
        }), &destroyed);
        // The rule must be set beforehand, because run does not return until the dialog has an
        // answer.
        if (escape) responder()->pressKey("question", GDK_Escape);
        else responder()->closeWindow("question");
        EXPECT_EQ(KivDialogRunner::run(GTK_DIALOG(dialog), "question"), GTK_RESPONSE_DELETE_EVENT) << escape;
        EXPECT_FALSE(destroyed);
        gtk_widget_destroy(dialog);
    }
}

// A wait on the main loop that runs out fails the test and names what it waited for.
TEST_F(ResourceMessages, AWaitOnTheMainLoopThatRunsOutNamesWhatItWaitedFor)
{
    // Starts as true, so the false below must come from the wait itself. EXPECT_NONFATAL_FAILURE
    // allows its statement to use local variables, which EXPECT_FATAL_FAILURE does not.
    bool result = true;
    EXPECT_NONFATAL_FAILURE(result = waitOnMainLoop("a flag that never comes", [] { return false; }, 30),
                            "waited 30 ms on the main loop for a flag that never comes");
    EXPECT_FALSE(result);
    EXPECT_TRUE(waitOnMainLoop("a flag that is there", [] { return true; }, 30));
}

TEST_F(ResourceMessages, ScriptedFileChooserGivesQueuedNamesThenCancels)
{
    responder()->queueFile("/tmp/a.kiv");
    std::string name;
    EXPECT_EQ(KivDialogRunner::runFileChooser(nullptr, &name), GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(name, "/tmp/a.kiv");
    // The queue held one name, so the second chooser finds it empty and cancels. Both calls are
    // recorded.
    EXPECT_EQ(KivDialogRunner::runFileChooser(nullptr, &name), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(responder()->countKind("file"), 2u);
}

TEST(ResourceWindow, CurrentWindowFollowsThePointerButNotDuringReplay)
{
    KivMainWindow first;
    KivMainWindow second;
    KivResource::m_main_window = nullptr;
    KivResource::setMainWindow(&first);
    EXPECT_EQ(KivResource::getMainWindow(), &first);
    KivResource::setMainWindow(&first);
    EXPECT_EQ(KivResource::getMainWindow(), &first);
    // While m_playing is set, setMainWindow is ignored, so the window the replay works on stays
    // current.
    KivResource::m_playing = true;
    KivResource::setMainWindow(&second);
    EXPECT_EQ(KivResource::getMainWindow(), &first);
    KivResource::m_playing = false;
    KivResource::setMainWindow(&second);
    EXPECT_EQ(KivResource::getMainWindow(), &second);
    // Both windows are local, so the static pointer must not outlive them.
    KivResource::m_main_window = nullptr;
}

TEST(ResourceWindow, ClosingTheCurrentWindowHandsOverToTheSuccessor)
{
    KivMainWindow first;
    KivMainWindow second;
    KivResource::m_main_window = nullptr;
    KivResource::setMainWindow(&first);
    // Closing a window that is not current changes nothing.
    KivResource::releaseMainWindow(&second, &first);
    EXPECT_EQ(KivResource::getMainWindow(), &first);
    KivResource::releaseMainWindow(&first, &second);
    EXPECT_EQ(KivResource::getMainWindow(), &second);
    KivResource::releaseMainWindow(&second, nullptr);
    EXPECT_EQ(KivResource::getMainWindow(), nullptr);
}

TEST(ResourceToolbox, WithoutToolboxTheInputIsAPlainQuarter)
{
    // The defaults below hold while no toolbox exists, so another test that makes one has to
    // delete it.
    ASSERT_EQ(KivResource::m_toolbox, nullptr);
    EXPECT_EQ(KivResource::getCurrentLength(), NOTE_4);
    EXPECT_EQ(KivResource::getNoteHead(), NORMAL_NOTE);
    EXPECT_EQ(KivResource::getStatus(), 0u);
    EXPECT_EQ(KivResource::getDotCount(), 0);
    EXPECT_FALSE(KivResource::getRestMode());
    EXPECT_FALSE(KivResource::getTiedMode());
    // The setters do nothing without a toolbox.
    KivResource::toggleSharp();
    KivResource::toggleDot();
    KivResource::toggleButton(5);
    KivResource::setNoteLengthButton(NOTE_8);
    KivResource::setButtons(NOTE_8, 1, 0, 0, true, true, 3);
    KivResource::resetButtons();
    EXPECT_EQ(KivResource::getCurrentLength(), NOTE_4);
    KivResource::deleteToolbox();
    EXPECT_EQ(KivResource::m_toolbox, nullptr);
}

TEST(ResourceServices, InstrumentNames)
{
    ASSERT_EQ(KivResource::getNumInstruments(), 128);
    EXPECT_STREQ(KivResource::m_gm_instrument_names[0], "Piano 1");
    EXPECT_STREQ(KivResource::m_gm_instrument_names[30], "Guitar Harmonics");
    EXPECT_STREQ(KivResource::m_gm_instrument_names[31], "Guitar Harmonics");
    EXPECT_STREQ(KivResource::m_gm_instrument_names[32], "Acoustic Bass");
    EXPECT_STREQ(KivResource::m_gm_instrument_names[87], "Bass & Lead");
    EXPECT_STREQ(KivResource::m_gm_instrument_names[127], "Gun Shot");
    for (int i = 0; i < 128; i++) EXPECT_NE(KivResource::m_gm_instrument_names[i], nullptr) << i;
}

TEST(ResourceServices, RemoveNonAsciiChars)
{
    struct Case {
        // In UTF-8 the bytes of a multi-byte character all have the high bit set, so removing such
        // bytes one by one takes out whole characters. The literals are split because a hex escape
        // would otherwise swallow the letter or digit that follows.
        const char* in;
        const char* out;
    } cases[] = {
        {"a\xc3\xa4" "b", "ab"},                 // two-byte character between letters
        {"\xe2\x82\xac" "7\xf0\x9f\x8e\xb5", "7"}, // three- and four-byte characters
        {"Cmaj7", "Cmaj7"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char buffer[32];
        strcpy(buffer, c.in);
        KivResource::removeNonAsciiChars(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST(ResourceServices, SubtractTimevalsCountsWholeSeconds)
{
    struct Case {
        // Seconds and microseconds of the two times, the second to be subtracted from the first;
        // the result is in microseconds and not below zero. Example: 7 s 100 minus 5 s 300 is
        // 2000000 - 200 = 1999800.
        long as, aus, bs, bus;
        long long expected;
    } cases[] = {
        {5, 300, 5, 100, 200},
        {7, 300, 5, 100, 2000200},
        {7, 100, 5, 300, 1999800},   // sub-second borrow
        {5, 100, 5, 300, 0},         // earlier
        {5, 100, 5, 100, 0},         // equal
        {4, 900000, 5, 100, 0},
        {100000, 0, 0, 0, 100000000000LL},   // no 32-bit wrap after long pauses
    };
    for (const Case& c : cases) {
        struct timeval a = {c.as, c.aus};
        struct timeval b = {c.bs, c.bus};
        EXPECT_EQ(KivResource::subtractTimevals(&a, &b), c.expected) << c.as << "." << c.aus;
    }
}

TEST(ResourceServices, CleanupRemovesTheTemporaryFiles)
{
    // mkstemp writes the final name into its argument, so these are arrays and not pointers to
    // literals.
    char first[] = "/tmp/kivo_tmp-XXXXXX";
    char second[] = "/tmp/kivo_tmp-XXXXXX";
    for (char* path : {first, second}) {
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        KivResource::addTempFile(path);
    }
    KivResource::cleanup();
    EXPECT_NE(access(first, F_OK), 0);
    EXPECT_NE(access(second, F_OK), 0);
    EXPECT_EQ(KivResource::m_temp_files, nullptr);
}

TEST(ResourceToolbox, OneToolboxMadeOnDemandAndRemovedWithTheLastWindow)
{
    KivMainWindow window;
    KivResource::m_main_window = nullptr;
    KivResource::setMainWindow(&window);
    KivResource::showToolbox(&window);
    KivToolbox* toolbox = KivResource::m_toolbox;
    ASSERT_NE(toolbox, nullptr);
    KivResource::showToolbox(&window);
    EXPECT_EQ(KivResource::m_toolbox, toolbox);
    // The last window closes: no window is current and the toolbox goes with it.
    KivResource::releaseMainWindow(&window, nullptr);
    EXPECT_EQ(KivResource::getMainWindow(), nullptr);
    EXPECT_EQ(KivResource::m_toolbox, nullptr);
    // A toolbox can also be made with no window at all; it is then deleted explicitly to leave
    // null for other tests.
    KivResource::showToolbox(nullptr);
    EXPECT_NE(KivResource::m_toolbox, nullptr);
    KivResource::deleteToolbox();
    EXPECT_EQ(KivResource::m_toolbox, nullptr);
}
