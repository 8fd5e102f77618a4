#ifndef KIV_LILY_STATE_H
#define KIV_LILY_STATE_H

// What one LilyPond music block carries from element to element: relative-octave entry
// writes each pitch against the one before ("c d e f" climbs without octave marks), and a
// duration is written only when it differs from the last one written ("c4 d e f": all
// quarters). The last duration is the written token, number and dots: a dotted quarter
// "4." and a duplet quarter "4" last the same ticks but are different tokens.

#include <cstdio>
#include <map>
#include <string>

#include "score/KivScoreConstants.h"

class KivSlur;
class KivSystem;

// What the repeat marks of one measure write, so that LilyPond repeats what the replay repeats
// (KivMainWindow::unrollRepeats): a close repeats from the last start mark, the last close or
// the score's start; a start that no close follows repeats nothing.
enum KivLilyRepeatStep {
    LILY_SECOND_END = 0x1,     // the second alternative ends before the measure
    LILY_FIRST_ENDING = 0x2,   // the first alternative starts
    LILY_REPEAT_CLOSE = 0x4,   // the repeated part ends
    LILY_SECOND_START = 0x8,   // with the close: the second alternative starts
    LILY_REPEAT_OPEN = 0x10,   // a repeated part starts
    LILY_HIDE_START = 0x20,    // with the open after a close: the bar line shows the close only
    LILY_START_BAR = 0x40,     // a start mark that repeats nothing: the bar line only
};

struct KivLilyState {
    FILE *m_out = nullptr;

    // Options of the export, the same for every block.
    bool m_line_breaks = false;        // "  \break  " after each system
    bool m_keep_beams = false;         // the staff writes its beams as brackets
    KivSystem *m_end_system = nullptr; // the last system with music; null when none
    unsigned long long m_end_time = 0; // ticks, end of music in the end system
    const std::map<int, int> *m_repeat_steps = nullptr;   // measure number -> KivLilyRepeatStep bits

    // Running state of one block.
    int m_previous_line = 0;           // staff line the next pitch is relative to
    int m_clef = -1;                   // clef of that line in a voice that writes no clef changes
    int m_clef_shift = 0;              // and its octave shift (semitones)
    unsigned int m_last_duration = 0;  // durationToken of the last written duration, 0 none
    bool m_in_repeat = false;          // a "\repeat volta" body is open
    bool m_in_alternative = false;     // the first alternative is open
    bool m_in_second = false;          // the second alternative is open
    KivSlur *m_open_slur = nullptr;
    int m_breath_state = 0;            // 0 the comma breathing sign, 1 the up-bow glyph
    unsigned int m_lyrics_mask = 0;    // bit l: a written chord has a syllable in line l
    bool m_guitar_chords = false;      // a chord diagram shows its name
    bool m_chord_names = false;        // a chord name is attached
    int m_syllables = 0;               // syllables written since the last line break

    // The line of the sounding middle C under a clef with an octave shift (semitones): notes
    // are written as they sound, an octave clef ("treble_8") prints them an octave off.
    static int middleCLine(int clef, int shift);
    // The clef command ("\clef treble", "\clef \"bass^8\"", "" for the drum staff).
    static std::string clefCommand(int clef, int shift);

    // A written duration as one number: note value number (1..64) times 4 plus the dots.
    static unsigned int durationToken(unsigned int length, int dots)
    {
        return (length != 0 ? WHOLE_NOTE / length : 0u) * 4u + (unsigned int) dots;
    }
};

#endif
