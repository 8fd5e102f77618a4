// The chord dialog's search of the chord table: the records named by every root and modifier
// pair of its two lists (17 x 22 names, sharp roots found by name, flat roots by alternative
// name). Prints the time of one sweep over all pairs, best of several.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <glib.h>

#include "dialogs/KivChordDialog.h"
#include "placeables/KivChordDiagram.h"

namespace {

// Chords found in one sweep, so that the search cannot be left out.
unsigned long sweep()
{
    unsigned long found = 0;
    for (int root = 0; root < CHORD_ROOT_COUNT; root++) {
        for (int modifier = 0; modifier < CHORD_MODIFIER_COUNT; modifier++) {
            std::string name = std::string(chord_root_names[root]) + chord_modifier_suffixes[modifier];
            const KivChordDiagram *first = nullptr;
            int byAlternativeName = 0;
            GList *chords = KivChordDialog::findChords(name, &first, &byAlternativeName);
            found += g_list_length(chords) + (unsigned long) byAlternativeName;
            g_list_free(chords);
        }
    }
    return found;
}

} // namespace

int main()
{
    unsigned long found = sweep();
    double best = 1e30;
    for (int run = 0; run < 20; run++) {
        auto start = std::chrono::steady_clock::now();
        found += sweep();
        auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::fprintf(stderr, "chords listed per sweep: %lu\n", found / 21);
    std::printf("BENCH chord_filter_all_ms %.3f ms\n", best);
    return 0;
}
