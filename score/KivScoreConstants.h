#ifndef KIV_SCORE_CONSTANTS_H
#define KIV_SCORE_CONSTANTS_H

// Values shared by the levels of a score: tick lengths, element kinds, status words,
// accidentals, tuplet words, note-head kinds, clef kinds and stem directions.
// A whole note lasts 46126080 ticks, so every tuplet value 2..13 divides lengths exactly.

// Tick lengths of the note values.
constexpr auto NOTE_64 = 720720u;
constexpr auto NOTE_32 = 1441440u;
constexpr auto NOTE_16 = 2882880u;
constexpr auto NOTE_8 = 5765760u;
constexpr auto NOTE_4 = 11531520u;
constexpr auto NOTE_2 = 23063040u;
constexpr auto WHOLE_NOTE = 46126080u;

// Grace-note lengths (all below NOTE_64).
constexpr auto STROKEN_GRACE = 360360u;
constexpr auto GRACE_8 = 180180u;
constexpr auto GRACE_16 = 90090u;

// Element kinds (KivChordOrRest::m_type).
constexpr auto TYPE_REST = 1;
constexpr auto TYPE_CHORD = 2;
constexpr auto TYPE_CLEF = 4;
constexpr auto TYPE_KEYSIG = 8;
constexpr auto TYPE_GRACE = 16;
constexpr auto TYPE_STAFF_SIGN = 32;

// Element status word.
constexpr auto STAT_UP = 0x1u;
constexpr auto STAT_STACC = 0x10u;
constexpr auto STAT_TENUTO = 0x40u;
constexpr auto STAT_SFORZATO = 0x80u;
constexpr auto STAT_SFORZANDO = 0x100u;
constexpr auto STAT_BOW_UP = 0x200u;
constexpr auto STAT_BOW_DOWN = 0x400u;
constexpr auto STAT_PED_ON = 0x800u;
constexpr auto STAT_PED_OFF = 0x1000u;
constexpr auto STAT_TRILL = 0x2000u;
constexpr auto STAT_PRALL = 0x4000u;
constexpr auto STAT_MORDENT = 0x8000u;
constexpr auto STAT_OPEN = 0x10000u;
constexpr auto STAT_STACCATISSIMO = 0x20000u;
constexpr auto STAT_FERMATA = 0x40000u;
constexpr auto STAT_ARPEGGIO = 0x80000u;
constexpr auto STAT_BREAK_BEAM = 0x100000u;
constexpr auto STAT_FORCE_BEAM = 0x200000u;
constexpr auto STAT_USER_STEM_DIR = 0x400000u;
constexpr auto STAT_HIDDEN = 0x800000u;
constexpr auto STAT_USER_PLACED_REST = 0x1000000u;
constexpr auto STAT_TURN = 0x2000000u;
constexpr auto STAT_REVTURN = 0x4000000u;

// Tremolo field of the status word: eighth to 64th strokes.
constexpr auto TREMOLO_MASK = 0x38000000u;
constexpr auto STAT_TREMOLO1 = 0x08000000u;
constexpr auto STAT_TREMOLO2 = 0x10000000u;
constexpr auto STAT_TREMOLO3 = 0x18000000u;
constexpr auto STAT_TREMOLO4 = 0x20000000u;

// The status bits a rest keeps.
constexpr auto REST_STATUS_MASK = (STAT_FERMATA | STAT_HIDDEN | STAT_USER_PLACED_REST);

// Accidentals: bits 1 to 3 of a note's (or a new chord's) status word.
constexpr auto ACCIDENTAL_MASK = 0xeu;
constexpr auto STAT_SHARP = 2u;
constexpr auto STAT_FLAT = 4u;
constexpr auto STAT_NATURAL = 6u;
constexpr auto STAT_DSHARP = 8u;
constexpr auto STAT_DFLAT = 10u;

// Tuplet word of an element.
constexpr auto TUPLET_VAL_MASK = 0xfffu;
constexpr auto LAST_TUPLET_FLAG = 0x1000000u;

// Note-head kinds.
constexpr auto NORMAL_NOTE = 0;
constexpr auto CROSS_NOTE1 = 1;
constexpr auto CROSS_NOTE2 = 2;
constexpr auto RECT_NOTE1 = 3;
constexpr auto RECT_NOTE2 = 4;
constexpr auto TRIAG_NOTE1 = 5;
constexpr auto TRIAG_NOTE2 = 6;
constexpr auto CROSS_NOTE3 = 7;
constexpr auto CROSS_NOTE4 = 8;
constexpr auto TRIAG_NOTE3 = 9;
constexpr auto QUAD_NOTE2 = 10;
constexpr auto GUITAR_NOTE = 11;
constexpr auto GUITAR_NOTE_NO_STEM = 12;
constexpr auto OPEN_HIGH_HAT = 13;
constexpr auto CLOSED_HIGH_HAT = 14;

// Clef kinds.
constexpr auto TREBLE_CLEF = 0;
constexpr auto BASS_CLEF = 1;
constexpr auto ALTO_CLEF = 2;
constexpr auto SOPRAN_CLEF = 3;
constexpr auto TENOR_CLEF = 4;
constexpr auto NEUTRAL_CLEF1 = 5;
constexpr auto NEUTRAL_CLEF2 = 6;
constexpr auto NEUTRAL_CLEF3 = 7;

// Staff-sign kinds (dot field of a TYPE_STAFF_SIGN element).
constexpr auto SIGN_BREATH1 = 3;
constexpr auto SIGN_BREATH2 = 4;

// Stem direction entries of a measure's position array.
constexpr auto STEM_DIR_NONE = 0;
constexpr auto STEM_DIR_UP = 1;
constexpr auto STEM_DIR_DOWN = 2;

// Placing kinds of free placeables (KivMainWindow::m_placing_kind).
constexpr int INSERT_VOLUME_SIGN = 64;
constexpr int INSERT_TEMPO_SIGN = 128;
constexpr int INSERT_LINE = 512;
constexpr int INSERT_ACCELERATION = 1024;
constexpr int INSERT_FREE_TEXT = 2048;
constexpr int INSERT_FREE_SIGN = 4096;
constexpr int INSERT_FREE_CHORD = 8192;
constexpr int INSERT_SPACER = 0x4000;
constexpr int INSERT_CHORD_NAME = 0x8000;

// A staff element's placing kind: the element type in the low 16 bits, the "adjust the notes"
// flag from bit 24 on.
constexpr int PLACING_KIND_MASK = 0xffff;
constexpr int PLACING_ADJUST_SHIFT = 24;
// Two values packed into a placing parameter: a clef kind (or a tempo sign's beat in sixteenths)
// in the low 16 bits, the clef's octave shift + 100 (or the tempo) in the next 16.
constexpr int PLACING_LOW_MASK = 0xffff;
constexpr int PLACING_HIGH_SHIFT = 16;
constexpr int PLACING_OCTAVE_SHIFT_BIAS = 100;

#endif
