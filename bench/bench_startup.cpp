// Start-up to the first drawn score window, as the program starts: GTK, the resources, a
// window built and shown with its empty first page, until the score view's first expose has
// finished. Each run is a fresh process (font and image caches start cold); the median of
// several runs is printed. Needs a display (run under xvfb-run).

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"

extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

using Clock = std::chrono::steady_clock;

const int RUNS = 5;
Clock::time_point start_time;
double first_expose_ms = -1.0;

gboolean afterExpose(GtkWidget *, GdkEventExpose *, gpointer)
{
    if (first_expose_ms < 0.0)
        first_expose_ms = std::chrono::duration<double, std::milli>(Clock::now() - start_time).count();
    return FALSE;
}

// Wakes the loop now and then, so that the time limit is seen without events.
gboolean tick(gpointer)
{
    return TRUE;
}

// One start-up in this process; prints "startup_once_ms <value>".
int runOnce(int argc, char **argv)
{
    start_time = Clock::now();
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "bench_startup: no display\n");
        return 2;
    }
    KivResource::m_sequencer_wanted = false;
    KivResource::initialize();
    KivMainWindow *window = new KivMainWindow();
    window->createWindow(nullptr, nullptr);
    if (window->m_drawing_area == nullptr) {
        fprintf(stderr, "bench_startup: no drawing area\n");
        return 2;
    }
    g_signal_connect_after(window->m_drawing_area, "expose-event", G_CALLBACK(afterExpose), nullptr);
    Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
    guint timer = g_timeout_add(100, tick, nullptr);
    while (first_expose_ms < 0.0 && Clock::now() < limit) gtk_main_iteration_do(TRUE);
    g_source_remove(timer);
    if (first_expose_ms < 0.0) {
        fprintf(stderr, "bench_startup: the score view was never drawn\n");
        return 2;
    }
    printf("startup_once_ms %.3f\n", first_expose_ms);
    fflush(stdout);
    _exit(0);   // measured; the window's shutdown is not part of it
}

}   // namespace

int main(int argc, char **argv)
{
    if (getenv("KIVO_FONT_DIR") == nullptr) setenv("KIVO_FONT_DIR", KIVO_SOURCE_DATA_DIR, 1);
    if (argc > 1 && strcmp(argv[1], "--once") == 0) return runOnce(1, argv);

    // The runs read and write the configuration of a scratch home, not the user's.
    gchar *home = g_dir_make_tmp("kivo-bench-home-XXXXXX", nullptr);
    if (home != nullptr) setenv("HOME", home, 1);
    std::vector<double> times;
    for (int i = 0; i < RUNS; i++) {
        gchar *childArgv[] = {argv[0], (gchar *) "--once", nullptr};
        gchar *out = nullptr;
        gint status = 0;
        GError *error = nullptr;
        if (!g_spawn_sync(nullptr, childArgv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr,
                          &status, &error)) {
            fprintf(stderr, "bench_startup: %s\n", error ? error->message : "spawn failed");
            if (error) g_error_free(error);
            return 1;
        }
        double ms = 0.0;
        const char *line = out ? strstr(out, "startup_once_ms ") : nullptr;
        if (line != nullptr && sscanf(line, "startup_once_ms %lf", &ms) == 1) times.push_back(ms);
        g_free(out);
    }
    if (home != nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        g_free(home);
    }
    if (times.empty()) {
        fprintf(stderr, "bench_startup: no run finished (is there a display?)\n");
        return 1;
    }
    std::sort(times.begin(), times.end());
    printf("BENCH startup_ms %.1f ms\n", times[times.size() / 2]);
    return 0;
}
