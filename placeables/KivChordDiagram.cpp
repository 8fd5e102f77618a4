// The root and modifier names shared by the chord table, the painter and the chord dialog.

#include "placeables/KivChordDiagram.h"

// The position is the root index stored in chord words, so this order is fixed, and the next two
// tables must keep it: index 9 is "Gb", "ges" and -1.
const char *const chord_root_names[CHORD_ROOT_COUNT] = {"C",  "C#", "Db", "D",  "D#", "Eb", "E",  "F", "F#",
                                                        "Gb", "G",  "G#", "Ab", "A",  "A#", "Bb", "B"};
// LilyPond's default Dutch note names, where "is" marks a sharp and "es" a flat; E flat and A flat
// contract to "es" and "as".
const char *const chord_root_lily_names[CHORD_ROOT_COUNT] = {"c",   "cis", "des", "d",   "dis", "es",
                                                             "e",   "f",   "fis", "ges", "g",   "gis",
                                                             "as",  "a",   "ais", "bes", "b"};
const int chord_root_accidentals[CHORD_ROOT_COUNT] = {0, 1, -1, 0, 1, -1, 0, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0};

// The five modifier tables share one index. F#m7 with grid and name is root 8, modifier 11 and
// both display bits: 8 + (11 << 5) + 0x30000 = 0x30168.
const char *const chord_modifier_names[CHORD_MODIFIER_COUNT] = {
    "Major", "Minor", "dim", "aug", "sus",   "6",     "7",     "maj7",  "9",   "add9",  "m6",
    "m7",    "mmaj7", "m9",  "11",  "7sus4", "13",    "6add9", "-5",    "7-5", "7maj5", "maj9"};
const char *const chord_modifier_suffixes[CHORD_MODIFIER_COUNT] = {
    "",   "m",     "dim", "aug", "sus",   "6",     "7",     "maj7",  "9",   "add9",  "m6",
    "m7", "mmaj7", "m9",  "11",  "7sus4", "13",    "6add9", "-5",    "7-5", "7maj5", "maj9"};
// The minor "m" is left out here because the painter puts it beside the root: index 12 is "mmaj7"
// as a suffix but "maj7" here.
const char *const chord_modifier_superscripts[CHORD_MODIFIER_COUNT] = {
    "",  "",     "dim", "aug", "sus",   "6",     "7",     "maj7",  "9",   "add9",  "6",
    "7", "maj7", "9",   "11",  "7sus4", "13",    "6add9", "-5",    "7-5", "7maj5", "maj9"};
const char *const chord_modifier_lily_names[CHORD_MODIFIER_COUNT] = {
    "",   "m", "dim", "aug", "sus4",  "6",  "7", "maj7", "9",   "",      "m6",
    "m7", "",  "m9",  "11",  "7sus4", "13", "",  "",     "7-5", "7maj5", "maj9"};
// True for exactly the suffixes that start with a minor "m" (indices 1 and 10 to 13); "maj7" and
// "maj9" stay false.
const bool chord_minor_modifiers[CHORD_MODIFIER_COUNT] = {false, true,  false, false, false, false, false, false,
                                                          false, false, true,  true,  true,  true,  false, false,
                                                          false, false, false, false, false, false};
