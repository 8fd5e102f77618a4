#ifndef LAYOUT_DRIVER_H
#define LAYOUT_DRIVER_H

// Runs the layout passes of a window the way the window's own layout does: system after
// system, following each system's successor, until no system reports a change. With a
// command list every move of measures becomes a command of it; without one it only places.

#include <string>

class KivMainWindow;
class KivCommandList;
class KivSystem;

struct LayoutDriverResult {
    int sweeps = 0;          // system sweeps made
    bool settled = false;    // the last system sweep reported no change
    int pageSweeps = 0;      // page passes made (pass 0 and pass 1 together)
    bool pagesSettled = false; // both page passes ended with no page changing
};

class LayoutDriver {
public:
    // A sweep limit keeps a faulty layout from looping for ever in a test.
    static constexpr int DEFAULT_SWEEP_LIMIT = 10000;

    // Clears every positioned flag, then sweeps the systems from the first one.
    static LayoutDriverResult layoutSystems(KivMainWindow *window, KivCommandList *commandList,
                                            int sweepLimit = DEFAULT_SWEEP_LIMIT);
    // Sweeps from the given system (its positioned flag cleared) without touching the others.
    static LayoutDriverResult layoutSystemsFrom(KivMainWindow *window, KivSystem *start,
                                                KivCommandList *commandList,
                                                int sweepLimit = DEFAULT_SWEEP_LIMIT);
    // The page passes over every page: pass 0 (push) repeated until no page changes, then
    // pass 1 (pull) likewise; then, with a list, pages left without systems are removed by
    // command; trailing empty pages are dropped, pages numbered and measures renumbered.
    static void layoutPages(KivMainWindow *window, KivCommandList *commandList,
                            LayoutDriverResult *result, int sweepLimit = DEFAULT_SWEEP_LIMIT);
    // Full layout: the system sweeps, then the page passes.
    static LayoutDriverResult layout(KivMainWindow *window, KivCommandList *commandList,
                                     int sweepLimit = DEFAULT_SWEEP_LIMIT);
    // Full layout without a list, then the score's dump: the state undo tests compare.
    static std::string settledDump(KivMainWindow *window);
    // Full layout of a built score (with the measures it appends) as an undo step of its own.
    static KivCommandList *layoutAsUndoStep(KivMainWindow *window);
};

#endif
