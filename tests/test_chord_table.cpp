// The built-in chord table checked against guitar theory row by row, its codes and lookup, and
// the rows every table must hold byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "placeables/KivChordDiagram.h"
#include "placeables/KivChordPainter.h"

namespace {

// Indexed like m_strings, from the lowest string up, so index 0 is what the failure text calls
// string 6. Adding a fret number and reducing modulo 12 gives the pitch class heard.
const int open_strings[CHORD_STRING_COUNT] = {4, 9, 2, 7, 11, 4};   // E A D G B E, C = 0

// Chord tones above the root of each modifier, and the third a chord must sound (-1: none).
struct ModifierTones {
    // Intervals are kept within one octave, so a ninth appears as 2 and a thirteenth as 9.
    std::set<int> tones;
    int third;
};

// The position in this array is the modifier number, so the order must match
// chord_modifier_suffixes. An entry with third -1 either has no third among its tones or, like {0,
// 4, 7, 10, 2, 5}, lists one that a fingering may leave out.
const ModifierTones modifier_tones[CHORD_MODIFIER_COUNT] = {
    {{0, 4, 7}, 4},            {{0, 3, 7}, 3},         {{0, 3, 6}, 3},         {{0, 4, 8}, 4},
    {{0, 5, 7}, -1},           {{0, 4, 7, 9}, 4},      {{0, 4, 7, 10}, 4},     {{0, 4, 7, 11}, 4},
    {{0, 4, 7, 10, 2}, 4},     {{0, 4, 7, 2}, 4},      {{0, 3, 7, 9}, 3},      {{0, 3, 7, 10}, 3},
    {{0, 3, 7, 11}, 3},        {{0, 3, 7, 10, 2}, 3},  {{0, 4, 7, 10, 2, 5}, -1}, {{0, 5, 7, 10}, -1},
    {{0, 4, 7, 10, 2, 9}, 4},  {{0, 4, 7, 9, 2}, 4},   {{0, 4, 6}, 4},         {{0, 4, 6, 10}, 4},
    {{0, 4, 8, 10}, 4},        {{0, 4, 7, 11, 2}, 4},
};

// Pitch class of each root name.
int pitchOfRoot(int root)
{
    // A sharp and the flat right after it share a pitch, as in 1, 1 for the second and third
    // roots. The order must match chord_root_names.
    static const int pitches[CHORD_ROOT_COUNT] = {0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11};
    return pitches[root];
}

// The (root, modifier) whose record name this is, by the sharp or natural root names.
bool parseName(const char *name, int *root, int *modifier)
{
    // Flat roots are skipped because rows are named by naturals and sharps. The whole remainder
    // must equal a suffix, which keeps "A#" from stopping at root "A": the leftover "#" is no
    // suffix, so the loop goes on to "A#" with an empty remainder. On failure the outputs stay
    // untouched.
    for (int r = 0; r < CHORD_ROOT_COUNT; r++) {
        if (chord_root_accidentals[r] < 0) continue;
        size_t n = strlen(chord_root_names[r]);
        if (strncmp(name, chord_root_names[r], n) != 0) continue;
        for (int m = 0; m < CHORD_MODIFIER_COUNT; m++)
            if (strcmp(name + n, chord_modifier_suffixes[m]) == 0) {
                *root = r;
                *modifier = m;
                return true;
            }
    }
    return false;
}

} // namespace

TEST(ChordTable, EveryRowIsAPlayableFingeringOfItsChord)
{
    int rows = 0;
    // A null m_name ends the table, and that closing entry is not counted in rows.
    for (const KivChordDiagram *d = chord_table; d->m_name != nullptr; d++, rows++) {
        SCOPED_TRACE(std::string(d->m_name) + " " + d->m_code);
        int root = 0, modifier = 0;
        ASSERT_TRUE(parseName(d->m_name, &root, &modifier));
        const ModifierTones &chord = modifier_tones[modifier];
        std::set<int> heard;
        int barres = 0, lowFret = 99, highFret = 0;
        for (int s = 0; s < CHORD_STRING_COUNT; s++) {
            // One byte holds a fret number in its low bits and at most one flag above it. For
            // example 0x49 is fret 9 with a barre flag and 0x20 is a muted string.
            unsigned char b = d->m_strings[s];
            int flags = b & CHORD_FLAG_MASK;
            EXPECT_TRUE(flags == 0 || flags == CHORD_MUTED || flags == CHORD_BARRE_RIGHT || flags == CHORD_BARRE_LEFT);
            if (flags == CHORD_BARRE_RIGHT || flags == CHORD_BARRE_LEFT) barres++;
            if (flags == CHORD_MUTED) continue;
            int fret = b & CHORD_FRET_MASK;
            // The % operator keeps the sign of a negative left side, so 12 is added before the
            // second reduction. The open D string under an A root gives 2 + 0 - 9 = -7, which
            // becomes 5.
            int interval = ((open_strings[s] + fret - pitchOfRoot(root)) % 12 + 12) % 12;
            EXPECT_TRUE(chord.tones.count(interval)) << "string " << 6 - s << " fret " << fret;
            heard.insert(interval);
            if (fret > 0) {
                lowFret = std::min(lowFret, fret);
                highFret = std::max(highFret, fret);
            }
        }
        // The root must sound, and so must the third where one is demanded. Other tones may be
        // left out, since a fingering cannot always hold them all.
        EXPECT_TRUE(heard.count(0)) << "no root";
        if (chord.third >= 0) {
            EXPECT_TRUE(heard.count(chord.third)) << "no third";
        }
        EXPECT_LE(barres, 1);
        // With only open or muted strings highFret stays 0 and lowFret stays 99, so the span means
        // nothing and is not checked. A difference of 3 covers four frets, such as 5 to 8.
        if (highFret > 0) {
            EXPECT_LE(highFret - lowFret, 3) << "more than four frets";
        }
        EXPECT_GE(d->m_first_fret, 1);
        EXPECT_LE(d->m_first_fret, 14);
        EXPECT_GE(d->m_fret_count, 0);
        EXPECT_LE(d->m_fret_count, 5);
        if (highFret > 0) {
            EXPECT_LE(d->m_first_fret, lowFret);
            // A grid starting at fret 7 with 3 frets shows 7, 8 and 9, hence the -1.
            EXPECT_LE(highFret, d->m_first_fret + d->m_fret_count - 1) << "a dot below the grid";
        }
        EXPECT_EQ(std::string(d->m_fret_label), std::to_string(d->m_first_fret));
        // The flat name of a sharp root, and only of a sharp root.
        if (chord_root_accidentals[root] > 0) {
            // The assertion stops the test before a null pointer reaches std::string. The flat
            // name is taken from root + 1, which relies on each flat following its sharp: "A#"
            // pairs with "Bb".
            ASSERT_NE(d->m_alt_name, nullptr);
            EXPECT_EQ(std::string(d->m_alt_name), std::string(chord_root_names[root + 1]) + chord_modifier_suffixes[modifier]);
        } else {
            EXPECT_EQ(d->m_alt_name, nullptr);
        }
    }
    EXPECT_EQ(rows, KivChordPainter::getChordCount());
}

TEST(ChordTable, EveryRootAndModifierHasOneToTwelveRows)
{
    std::map<std::string, int> perName;
    for (const KivChordDiagram *d = chord_table; d->m_name != nullptr; d++) perName[d->m_name]++;
    for (int r = 0; r < CHORD_ROOT_COUNT; r++) {
        if (chord_root_accidentals[r] < 0) continue;
        for (int m = 0; m < CHORD_MODIFIER_COUNT; m++) {
            std::string name = std::string(chord_root_names[r]) + chord_modifier_suffixes[m];
            // Looking up an absent name inserts it with count 0, so a chord without rows fails
            // here. Afterwards the map holds each expected name, and a size above 12 * 22 = 264
            // can only come from a row with an unexpected name.
            EXPECT_GE(perName[name], 1) << name;
            EXPECT_LE(perName[name], 12) << name;
        }
    }
    EXPECT_EQ(perName.size(), 12u * CHORD_MODIFIER_COUNT);
}

TEST(ChordTable, CodesAreUniqueAndFindTheirRows)
{
    std::set<std::string> codes;
    for (const KivChordDiagram *d = chord_table; d->m_name != nullptr; d++) {
        ASSERT_EQ(strlen(d->m_code), (size_t) CHORD_CODE_LENGTH) << d->m_code;
        for (const char *c = d->m_code; *c != '\0'; c++) EXPECT_TRUE(*c > ' ' && *c < 127) << d->m_code;
        EXPECT_TRUE(codes.insert(d->m_code).second) << "twice: " << d->m_code;
        // Comparing pointers shows that the lookup returns the table row itself, and that no
        // earlier row answers to the same code.
        EXPECT_EQ(KivChordPainter::findChordByCode(d->m_code), d) << d->m_code;
        // A copy of the code finds the row too: codes compare as strings.
        EXPECT_EQ(KivChordPainter::findChordByCode(std::string(d->m_code).c_str()), d);
    }
    // Lookup answers null for null, empty or unknown input. A code one character short or one too
    // long must also fail, so neither a prefix nor a longer string counts as a match.
    EXPECT_EQ(KivChordPainter::findChordByCode(nullptr), nullptr);
    EXPECT_EQ(KivChordPainter::findChordByCode(""), nullptr);
    EXPECT_EQ(KivChordPainter::findChordByCode("D44433333333333D44433333333"), nullptr);   // 27 characters
    EXPECT_EQ(KivChordPainter::findChordByCode("D44433333333333D4443333333333"), nullptr); // 29 characters
    EXPECT_EQ(KivChordPainter::findChordByCode("Am"), nullptr);
}

TEST(ChordTable, TheGivenRowsKeepTheirBytes)
{
    struct Row {
        const char *code, *name, *alt;
        int first, frets;
        const char *label;
        // One byte per string, lowest first. In the B13 row the first byte 0x07 puts the low E
        // string at fret 7, which sounds B, the root.
        unsigned char strings[6];
    } given[] = {
        {"E46343356:3:;<<E46343356:3:;", "B13", nullptr, 7, 3, "7", {0x07, 0x20, 0x07, 0x08, 0x49, 0x09}},
        {"D&Ee44333333;:99D&Ee44333333", "A#", "Bb", 6, 3, "6", {0x20, 0x20, 0x08, 0x07, 0x06, 0x06}},
        {"D:08533744898933D:0853374489", "A7-5", nullptr, 5, 2, "5", {0x85, 0x06, 0x05, 0x06, 0x20, 0x20}},
        {"D44433333333333D444333333333", "A11", nullptr, 1, 0, "1", {0x20, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Row &g : given) {
        const KivChordDiagram *d = KivChordPainter::findChordByCode(g.code);
        ASSERT_NE(d, nullptr) << g.code;
        EXPECT_STREQ(d->m_name, g.name);
        if (g.alt == nullptr) {
            EXPECT_EQ(d->m_alt_name, nullptr);
        } else {
            EXPECT_STREQ(d->m_alt_name, g.alt);
        }
        EXPECT_EQ(d->m_first_fret, g.first);
        EXPECT_EQ(d->m_fret_count, g.frets);
        EXPECT_STREQ(d->m_fret_label, g.label);
        EXPECT_EQ(memcmp(d->m_strings, g.strings, 6), 0) << g.name;
    }
}

TEST(ChordTable, ChordWordsPackRootModifierAndDisplayBits)
{
    int word = makeChordWord(1, 11, CHORD_SHOW_TEXT);
    // The root fills the low five bits, the modifier starts at bit 5 and the text display bit is
    // 0x20000. Root 1 with modifier 11 gives 352 + 1 = 353 below that bit.
    EXPECT_EQ(word, 0x20000 | (11 << 5) | 1);
    EXPECT_EQ(chordWordRoot(word), 1);
    EXPECT_EQ(chordWordModifier(word), 11);
    // Root 16 and modifier 21 are the last valid values. The bare 17 is a root one too high, and
    // 22 << 5 is root 0 with a modifier one too high.
    EXPECT_TRUE(isValidChordWord(makeChordWord(16, 21, 0)));
    EXPECT_FALSE(isValidChordWord(17));
    EXPECT_FALSE(isValidChordWord(22 << 5));
}

TEST(ChordTable, TheScriptWritesTheCommittedTable)
{
    // Score files name rows by code: the committed table is what the generator makes, no more.
    if (system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    const std::string source = std::string(KIVO_SOURCE_DATA_DIR) + "/..";
    // The script writes into the test output folder, so the committed table is only read.
    const std::string out = std::string(KIVO_TEST_OUTPUT_DIR) + "/KivChordTable.cpp";
    const std::string command = "python3 '" + source + "/scripts/make_chord_table.py' '" + out + "' > /dev/null";
    ASSERT_EQ(system(command.c_str()), 0);
    // Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
    // cannot be opened reads as an empty string.
    auto read = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string committed = read(source + "/placeables/KivChordTable.cpp");
    // Without this check two failed reads would compare equal and the test would pass.
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(read(out) == committed) << "placeables/KivChordTable.cpp differs from what the script writes";
}
