// Bounded, non-blocking waits on the main loop.

#include "support/MainLoop.h"

#include <gtest/gtest.h>
#include <glib.h>

namespace {

gint64 deadlineIn(int ms) { return g_get_monotonic_time() + (gint64) ms * 1000; }

// One iteration that does not wait for work; a short sleep when there was none.
void step()
{
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
}

}   // namespace

bool pumpMainLoop(int ms)
{
    const gint64 end = deadlineIn(ms);
    while (g_main_context_pending(nullptr)) {
        if (g_get_monotonic_time() >= end) {
            ADD_FAILURE() << "the main loop still had work pending after " << ms
                          << " ms: a source keeps coming back";
            return false;
        }
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

bool waitOnMainLoop(const char *what, const std::function<bool()> &done, int ms)
{
    const gint64 end = deadlineIn(ms);
    while (!done()) {
        if (g_get_monotonic_time() >= end) {
            ADD_FAILURE() << "waited " << ms << " ms on the main loop for " << what;
            return false;
        }
        step();
    }
    return true;
}

void runMainLoopFor(int ms)
{
    const gint64 end = deadlineIn(ms);
    while (g_get_monotonic_time() < end) step();
}
