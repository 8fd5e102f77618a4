#ifndef MAIN_LOOP_H
#define MAIN_LOOP_H

// Waits of the tests on the GTK main loop. They never block: each step is one non-blocking
// iteration, and each wait is bounded by a monotonic clock. A wait that runs out fails the
// running test and names what it waited for.
//
//   pumpMainLoop();                                   // what is pending now
//   waitOnMainLoop("the chooser's folder", [&] { return folderOf(chooser) == dir; });

#include <functional>

// Runs what the main loop has pending until nothing is, for at most ms milliseconds. Work that
// keeps coming back for that long fails the test. False when it ran out.
bool pumpMainLoop(int ms = 10000);
// Runs the main loop until done() holds, for at most ms milliseconds. False when it ran out.
bool waitOnMainLoop(const char *what, const std::function<bool()> &done, int ms = 10000);
// Runs the main loop for ms milliseconds, e.g. while the X server moves a window in its own
// time; never fails.
void runMainLoopFor(int ms);

#endif
