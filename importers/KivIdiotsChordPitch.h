#ifndef KIV_IDIOTS_CHORD_PITCH_H
#define KIV_IDIOTS_CHORD_PITCH_H

// A further pitch of a chord in the MIDI-to-notes editor: C-E-G played together is one note
// of pitch 60 with the chord pitches 64 and 67, each with its own staff line and accidental.

struct KivIdiotsChordPitch {
    int m_pitch = 0;
    int m_line = 3;
    unsigned char m_tied = 0;        // tied from the previous note
    unsigned int m_accidental = 0;   // accidental status bits
};

#endif
