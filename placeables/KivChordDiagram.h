#ifndef KIV_CHORD_DIAGRAM_H
#define KIV_CHORD_DIAGRAM_H

// One fingering of a guitar chord in standard tuning (E A D G B E), as the built-in chord table
// holds it: "A7-5" with the barre finger on the low E at fret 5, strings 5 to 3 at 6, 5 and 6,
// the two top strings not played. Score files name a fingering by its code.

// Flags in the high bits of a string byte; the low 4 bits are the fret (0 open).
constexpr unsigned char CHORD_FRET_MASK = 0x0f;
constexpr unsigned char CHORD_MUTED = 0x20;         // not played
constexpr unsigned char CHORD_BARRE_RIGHT = 0x40;   // barre from this string to string 1
constexpr unsigned char CHORD_BARRE_LEFT = 0x80;    // barre from string 6 to this string
constexpr unsigned char CHORD_FLAG_MASK = 0xf0;

// Chord word: root index in bits 0-4, modifier index in bits 5-9, and the display bits.
constexpr int CHORD_ROOT_MASK = 0x1f;
constexpr int CHORD_MODIFIER_SHIFT = 5;
constexpr int CHORD_MODIFIER_MASK = 0x1f << CHORD_MODIFIER_SHIFT;
constexpr int CHORD_SHOW_DIAGRAM = 0x10000;   // draw the grid
constexpr int CHORD_SHOW_TEXT = 0x20000;      // draw the name

constexpr int CHORD_ROOT_COUNT = 17;
constexpr int CHORD_MODIFIER_COUNT = 22;
constexpr int CHORD_STRING_COUNT = 6;
constexpr int CHORD_CODE_LENGTH = 28;

struct KivChordDiagram {
    const char *m_code;       // 28 printable characters, unique in the table
    const char *m_name;       // root name and modifier suffix ("C#13")
    const char *m_alt_name;   // the flat name of a sharp root ("Db13"), else null
    int m_first_fret;         // fret at the top of the grid, 1 to 14
    int m_fret_count;         // fret lines the score drawing shows, 0 to 5
    const char *m_fret_label; // the first fret as text, shown when it is not 1
    unsigned char m_strings[CHORD_STRING_COUNT];   // string 6 (lowest) first
};

// The table, in its fixed order, ended by a record whose name is null.
extern const KivChordDiagram chord_table[];

// Names by root index (a chord word's bits 0-4): "C", "C#", "Db", ... "B".
extern const char *const chord_root_names[CHORD_ROOT_COUNT];
extern const char *const chord_root_lily_names[CHORD_ROOT_COUNT];
extern const int chord_root_accidentals[CHORD_ROOT_COUNT];   // +1 sharp, -1 flat, 0 natural

// Names by modifier index (a chord word's bits 5-9).
extern const char *const chord_modifier_names[CHORD_MODIFIER_COUNT];        // as the dialog lists them
extern const char *const chord_modifier_suffixes[CHORD_MODIFIER_COUNT];     // in record names
extern const char *const chord_modifier_superscripts[CHORD_MODIFIER_COUNT]; // raised after a drawn root
extern const char *const chord_modifier_lily_names[CHORD_MODIFIER_COUNT];   // chord mode, "" none
extern const bool chord_minor_modifiers[CHORD_MODIFIER_COUNT];

inline int chordWordRoot(int word) { return word & CHORD_ROOT_MASK; }
inline int chordWordModifier(int word) { return (word & CHORD_MODIFIER_MASK) >> CHORD_MODIFIER_SHIFT; }
inline int makeChordWord(int root, int modifier, int displayBits)
{
    return (root & CHORD_ROOT_MASK) | ((modifier << CHORD_MODIFIER_SHIFT) & CHORD_MODIFIER_MASK) | displayBits;
}
// Whether the word's root and modifier name table entries.
inline bool isValidChordWord(int word)
{
    return chordWordRoot(word) < CHORD_ROOT_COUNT && chordWordModifier(word) < CHORD_MODIFIER_COUNT;
}

#endif
