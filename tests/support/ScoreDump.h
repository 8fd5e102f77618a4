#ifndef SCORE_DUMP_H
#define SCORE_DUMP_H

// A canonical text picture of a whole score: window settings, staff contexts,
// special measures, then every page, system, measure, staff, staff element,
// voice, element and note in list order, one line each. Two scores with the
// same dump hold the same music; undo/redo and file round-trip tests compare
// dumps. Ties name their partner by its path ("p0/s1/t0/v2/e3/n0").

#include <string>

class KivMainWindow;
class KivPage;
class KivSystem;

struct ScoreDumpOptions {
    bool geometry = false;  // also y positions, widths and measure x values
    bool measures = true;   // the measure records in use (and the closing one)
};

class ScoreDump {
public:
    static std::string dump(KivMainWindow *window, const ScoreDumpOptions &options = ScoreDumpOptions());
    // One page or system alone (paths start at that level).
    static std::string dumpPage(KivPage *page, const ScoreDumpOptions &options = ScoreDumpOptions());
    static std::string dumpSystem(KivSystem *system, const ScoreDumpOptions &options = ScoreDumpOptions());
};

#endif
