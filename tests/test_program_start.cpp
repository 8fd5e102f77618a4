// The built program started as a user starts it from the build folder: without KIVO_FONT_DIR.
// It finds its music font, opens its windows and ends when they are closed.

#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string readAll(const std::string &path)
{
    std::string text;
    FILE *f = fopen(path.c_str(), "r");
    if (f == nullptr) return text;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

bool isProgramWindow(Display *display, Window window)
{
    XClassHint hint = {nullptr, nullptr};
    if (XGetClassHint(display, window, &hint) == 0) return false;
    const bool ours = hint.res_class != nullptr && strcmp(hint.res_class, "Kivo") == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (!ours) return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Asks every shown window of the program to close, as a window manager's close button does.
int closeProgramWindows(Display *display)
{
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    int closed = 0;
    for (unsigned int i = 0; i < count; i++) {
        if (!isProgramWindow(display, children[i])) continue;
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, children[i], False, NoEventMask, &event);
        closed++;
    }
    if (children) XFree(children);
    XFlush(display);
    return closed;
}

int ignoreErrors(Display *, XErrorEvent *) { return 0; }

}   // namespace

TEST(ProgramStart, TheBuiltProgramFindsItsFontWithoutTheEnvironmentAndCloses)
{
    const char *name = getenv("DISPLAY");
    Display *display = name != nullptr ? XOpenDisplay(name) : nullptr;
    if (display == nullptr) GTEST_SKIP() << "no display";
    XSetErrorHandler(ignoreErrors);   // a window may vanish between the query and the message
    gchar *dir = g_dir_make_tmp("kivo-start-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    const std::string home = dir, errors = home + "/stderr.txt";
    g_free(dir);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("KIVO_FONT_DIR");
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);   // GTK's caches live until the exit
        setenv("HOME", home.c_str(), 1);
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 2);
            dup2(fd, 1);
        }
        execl(KIVO_BINARY, KIVO_BINARY, (char *) nullptr);
        _exit(127);
    }

    // Closes the program's windows as they come: first the note that no sequencer is there,
    // then the score window. A sanitized build under load starts slowly.
    int status = 0;
    bool ended = false, sawWindow = false;
    for (int tick = 0; tick < 1200 && !ended; tick++) {
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        // Let a window that just appeared settle before it is asked to close.
        if (tick % 10 == 9 && closeProgramWindows(display) > 0) sawWindow = true;
        usleep(100 * 1000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    XCloseDisplay(display);
    const std::string text = readAll(errors);
    EXPECT_TRUE(ended) << "the program did not end when its windows were closed\n" << text;
    EXPECT_TRUE(sawWindow) << text;
    EXPECT_EQ(text.find("loadfontfile"), std::string::npos) << text;
    if (ended) {
        EXPECT_TRUE(WIFEXITED(status)) << text;
        EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    }
    std::string removeCommand = "rm -rf '" + home + "'";
    EXPECT_EQ(system(removeCommand.c_str()), 0);
}
