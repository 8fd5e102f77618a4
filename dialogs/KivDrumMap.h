#ifndef KIV_DRUM_MAP_H
#define KIV_DRUM_MAP_H

// The drum map: on a drum staff each instrument is a note head of a fixed kind on a fixed
// line ("snare": a normal head on line 5, MIDI pitch 38). A note finds its instrument as the
// first entry with its line and head kind; the process holds one current map, filled from
// the built-in defaults.

#define MAX_DRUM_DEMO_LINE_OVER 7
#define DRUM_MAP_CAPACITY 74 // 73 entries and the closing entry without a name
#define DRUM_MAP_ENTRIES 73

struct KivDrumElement {
    const char *m_name;       // null in the entry that ends a table
    const char *m_short_name; // LilyPond drum name
    int m_pitch;              // MIDI pitch
    int m_note_head;          // NORMAL_NOTE .. CLOSED_HIGH_HAT
    int m_line;               // -7 .. 8 + MAX_DRUM_DEMO_LINE_OVER
};

extern const KivDrumElement default_drum_map[DRUM_MAP_CAPACITY];
extern KivDrumElement current_drum_map[DRUM_MAP_CAPACITY];

class KivDrumMap {
public:
    KivDrumMap() = delete;

    // Copies every field of the 73 default entries into the current map.
    static void loadDefaultDrumMap();
    static int getDrumMapCapacity() { return DRUM_MAP_CAPACITY; }

    // First entry of the current map with that line and head kind, or null.
    static const KivDrumElement *findElement(int line, int noteHead);
    // Its MIDI pitch, 60 when none matches.
    static int getPitch(int line, int noteHead);
    // Its short name, null when none matches.
    static const char *getShortName(int line, int noteHead);
};

#endif
