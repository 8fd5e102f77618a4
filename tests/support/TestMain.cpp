#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "resources/KivDialogRunner.h"

// Leak checking is off: GTK, fontconfig and pango keep caches for the life of the process.
// A test file that checks for leaks gives its own options (weak here, so that its own wins).
// Every other report fails.
extern "C" __attribute__((weak)) const char *__asan_default_options() { return "detect_leaks=0"; }
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

namespace {

// Every message box and dialog of every test is answered at once and recorded.
KivScriptedResponder test_responder;

std::string scratch_home;
pid_t scratch_owner = 0;

void removeScratchHome()
{
    // Forked death-test children exit through here too; only the owner removes it.
    if (getpid() != scratch_owner || scratch_home.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(scratch_home, ignored);
}

// Tests never read or write the configuration of the user who runs them.
void useScratchHome()
{
    gchar* home = g_dir_make_tmp("kivo-test-home-XXXXXX", nullptr);
    if (home == nullptr) return;
    scratch_home = home;
    scratch_owner = getpid();
    setenv("HOME", home, 1);
    g_free(home);
    atexit(removeScratchHome);
}

// All tests of a run share one X server, and dialogs are answered and destroyed at once: a pointer
// query that GTK queued for a window destroyed a moment earlier answers BadWindow. That is no
// fault of the code under test; every other X error still ends the test as GDK's handler does.
int (*gdk_x_error_handler)(Display*, XErrorEvent*) = nullptr;

int tolerateDroppedWindows(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_QueryPointer) return 0;
    return gdk_x_error_handler != nullptr ? gdk_x_error_handler(display, error) : 0;
}

// GTK asks for the window under the pointer only to place tooltips. It asks again each time a
// shown widget gets a tooltip (the file chooser sets them on its own widgets as it maps and as
// it loads a folder), whether tooltips are on or off: the setting is read only after the
// asking. Each time it grabs the X server and walks down the windows under the pointer, those
// of every other test on the display included, which on a busy display can hold a test and
// the others for minutes. Here no window is ever under the pointer; the other pointer queries
// stay GTK's own.
GdkDisplayPointerHooks pointer_hooks;

GdkWindow* noWindowAtPointer(GdkDisplay*, gint* x, gint* y)
{
    *x = 0;
    *y = 0;
    return nullptr;
}

void keepTooltipQueriesOffTheServer()
{
    GdkDisplay* display = gdk_display_get_default();
    const GdkDisplayPointerHooks* gdk_hooks = gdk_display_set_pointer_hooks(display, nullptr);
    pointer_hooks = *gdk_hooks;
    pointer_hooks.window_at_pointer = noWindowAtPointer;
    gdk_display_set_pointer_hooks(display, &pointer_hooks);
}

// Under a test command that provides a display (KIVO_TEST_DISPLAY=required), a test that skips
// because the display could not be reached fails instead: a run must not go green without its
// window tests. The failure is added before the result is printed.
class DisplayRequired : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (info.result() != nullptr && info.result()->Skipped())
            ADD_FAILURE() << "skipped, but the display that KIVO_TEST_DISPLAY=required promises ("
                          << (getenv("DISPLAY") != nullptr ? getenv("DISPLAY") : "no DISPLAY")
                          << ") could not be opened";
    }
};

}   // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    useScratchHome();
    if (getenv("KIVO_FONT_DIR") == nullptr) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    KivDialogRunner::setResponder(&test_responder);
    test_responder.setOnTimeout([](const std::string& what) { ADD_FAILURE() << what; });
    // Tests that need widgets check for a display themselves; model tests run without one.
    if (gtk_init_check(&argc, &argv)) {
        gdk_x_error_handler = XSetErrorHandler(tolerateDroppedWindows);
        // No test looks at a tooltip: none is shown on the pointer's motions and crossings.
        g_object_set(gtk_settings_get_default(), "gtk-enable-tooltips", FALSE, nullptr);
        keepTooltipQueriesOffTheServer();
    } else {
        const char* wanted = getenv("KIVO_TEST_DISPLAY");
        if (wanted != nullptr && strcmp(wanted, "required") == 0)
            ::testing::UnitTest::GetInstance()->listeners().Append(new DisplayRequired);
    }
    return RUN_ALL_TESTS();
}
