/*
 * Translates a drum note, given by its staff line and note head kind, into a MIDI pitch and a
 * short name. One macro supplies the same rows to a constant table and to a writable one; lookups
 * read the writable one alone, and loading the defaults overwrites it row by row. getPitch and
 * getShortName both go through findElement and differ only in the field they take and in what they
 * give when nothing matches.
 */
#include "dialogs/KivDrumMap.h"

#include "score/KivScoreConstants.h"

// name, short name, MIDI pitch, head kind, line; the closing entry has no name.
#define KIV_DEFAULT_DRUM_ENTRIES \
    {"bassdrum", "bd", 36, NORMAL_NOTE, 1}, \
    {"sidestick", "ss", 37, CROSS_NOTE3, 5}, \
    {"snare", "sn", 38, NORMAL_NOTE, 5}, \
    {"handclap", "hc", 39, TRIAG_NOTE2, 5}, \
    {"lowfloortom", "tomfl", 41, NORMAL_NOTE, 0}, \
    {"closedhihat", "hhc", 42, CLOSED_HIGH_HAT, 7}, \
    {"hihat", "hh", 42, CROSS_NOTE3, 7}, \
    {"highfloortom", "tomfh", 43, NORMAL_NOTE, 2}, \
    {"pedalhihat", "hhp", 44, CROSS_NOTE3, -1}, \
    {"lowtom", "toml", 45, NORMAL_NOTE, 3}, \
    {"openhihat", "hho", 46, OPEN_HIGH_HAT, 7}, \
    {"halfopenhihat", "hhho", 46, CROSS_NOTE2, 7}, \
    {"lowmidtom", "tomml", 47, NORMAL_NOTE, 4}, \
    {"himidtom", "tommh", 48, NORMAL_NOTE, 6}, \
    {"crashcymbal", "cymc", 49, CROSS_NOTE2, 9}, \
    {"hightom", "tomh", 50, NORMAL_NOTE, 8}, \
    {"ridecymbal", "cymr", 51, CROSS_NOTE3, 9}, \
    {"splashcymbal", "cyms", 55, RECT_NOTE2, 9}, \
    {"cowbell", "cb", 56, TRIAG_NOTE2, 9}, \
    {"chinesecymbal", "cymch", 52, RECT_NOTE1, 9}, \
    {"acousticbassdrum", "bda", 35, NORMAL_NOTE, 1}, \
    {"claves", "cl", 75, NORMAL_NOTE, 3}, \
    {"loagogo", "agl", 68, NORMAL_NOTE, 3}, \
    {"crashcymbalb", "cymcb", 57, CROSS_NOTE3, 9}, \
    {"hitimbale", "timh", 65, NORMAL_NOTE, 3}, \
    {"maracas", "mar", 70, NORMAL_NOTE, 3}, \
    {"fivedown", "de", 52, NORMAL_NOTE, 3}, \
    {"electricsnare", "sne", 40, NORMAL_NOTE, 5}, \
    {"threeup", "uc", 65, NORMAL_NOTE, 3}, \
    {"acousticsnare", "sna", 38, NORMAL_NOTE, 5}, \
    {"mutehiconga", "cghm", 62, NORMAL_NOTE, 3}, \
    {"lowoodblock", "wbl", 77, NORMAL_NOTE, 3}, \
    {"hiconga", "cgh", 63, NORMAL_NOTE, 3}, \
    {"oneup", "ua", 62, NORMAL_NOTE, 3}, \
    {"guiro", "gui", 74, NORMAL_NOTE, 3}, \
    {"opencuica", "cuio", 79, NORMAL_NOTE, 3}, \
    {"mutehibongo", "bohm", 60, NORMAL_NOTE, 3}, \
    {"longguiro", "guil", 74, NORMAL_NOTE, 3}, \
    {"crashcymbala", "cymca", 49, CROSS_NOTE2, 9}, \
    {"hiagogo", "agh", 67, NORMAL_NOTE, 3}, \
    {"hisidestick", "ssh", 37, NORMAL_NOTE, 3}, \
    {"openlobongo", "bolo", 61, NORMAL_NOTE, 3}, \
    {"mutetriangle", "trim", 80, NORMAL_NOTE, 3}, \
    {"opentriangle", "trio", 81, NORMAL_NOTE, 3}, \
    {"fiveup", "ue", 69, NORMAL_NOTE, 3}, \
    {"tambourine", "tamb", 54, NORMAL_NOTE, 3}, \
    {"longwhistle", "whl", 72, NORMAL_NOTE, 3}, \
    {"cabasa", "cab", 69, NORMAL_NOTE, 3}, \
    {"ridecymbalb", "cymrb", 59, CROSS_NOTE3, 9}, \
    {"fourdown", "dd", 53, NORMAL_NOTE, 3}, \
    {"triangle", "tri", 81, NORMAL_NOTE, 3}, \
    {"hiwoodblock", "wbh", 76, NORMAL_NOTE, 3}, \
    {"onedown", "da", 59, NORMAL_NOTE, 3}, \
    {"twoup", "ub", 64, NORMAL_NOTE, 3}, \
    {"mutelobongo", "bolm", 61, NORMAL_NOTE, 3}, \
    {"loconga", "cgl", 64, NORMAL_NOTE, 3}, \
    {"openloconga", "cglo", 64, NORMAL_NOTE, 3}, \
    {"lobongo", "bol", 61, NORMAL_NOTE, 3}, \
    {"vibraslap", "vibs", 58, RECT_NOTE2, 8}, \
    {"mutecuica", "cuim", 78, NORMAL_NOTE, 3}, \
    {"losidestick", "ssl", 37, NORMAL_NOTE, 3}, \
    {"shortguiro", "guis", 73, NORMAL_NOTE, 3}, \
    {"twodown", "db", 57, NORMAL_NOTE, 3}, \
    {"shortwhistle", "whs", 71, NORMAL_NOTE, 3}, \
    {"openhibongo", "boho", 60, NORMAL_NOTE, 3}, \
    {"openhiconga", "cgho", 63, NORMAL_NOTE, 3}, \
    {"threedown", "dc", 55, NORMAL_NOTE, 3}, \
    {"fourup", "ud", 67, NORMAL_NOTE, 3}, \
    {"muteloconga", "cglm", 62, NORMAL_NOTE, 3}, \
    {"lotimbale", "timl", 66, NORMAL_NOTE, 3}, \
    {"ridecymbala", "cymra", 51, CROSS_NOTE3, 9}, \
    {"hibongo", "boh", 60, NORMAL_NOTE, 3}, \
    {"ridebell", "rb", 53, NORMAL_NOTE, 3}, \
    {nullptr, nullptr, 0, NORMAL_NOTE, 0}

const KivDrumElement default_drum_map[DRUM_MAP_CAPACITY] = {KIV_DEFAULT_DRUM_ENTRIES};

// Filled from the defaults already before start-up runs loadDefaultDrumMap.
KivDrumElement current_drum_map[DRUM_MAP_CAPACITY] = {KIV_DEFAULT_DRUM_ENTRIES};

void KivDrumMap::loadDefaultDrumMap()
{
    // Structure assignment copies the text pointers, not the texts; these are string literals, so
    // nothing is allocated or freed.
    for (int i = 0; i < DRUM_MAP_ENTRIES; i++) current_drum_map[i] = default_drum_map[i];
    // The loop stops at index 72; index 73 is the nameless row on which findElement ends its
    // search.
    current_drum_map[DRUM_MAP_ENTRIES] = default_drum_map[DRUM_MAP_ENTRIES];
}

const KivDrumElement *KivDrumMap::findElement(int line, int noteHead)
{
    for (int i = 0; i < DRUM_MAP_CAPACITY && current_drum_map[i].m_name != nullptr; i++) {
        if (current_drum_map[i].m_line == line && current_drum_map[i].m_note_head == noteHead)
            return &current_drum_map[i];
    }
    return nullptr;
}

int KivDrumMap::getPitch(int line, int noteHead)
{
    const KivDrumElement *element = findElement(line, noteHead);
    // 60 is an ordinary pitch that the table uses too, so a caller that must know whether an entry
    // exists asks findElement.
    return element ? element->m_pitch : 60;
}

const char *KivDrumMap::getShortName(int line, int noteHead)
{
    const KivDrumElement *element = findElement(line, noteHead);
    return element ? element->m_short_name : nullptr;
}
