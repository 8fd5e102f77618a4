// Pitch and line of notes both ways, measure accidentals, the drum map and tie chains.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs/KivDrumMap.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

struct EmptyState {
    signed char bytes[ACC_STATE_SIZE];
    EmptyState() { memset(bytes, 0, sizeof bytes); }
};

int pitchOf(int line, unsigned int accidental, int clef, int key, const signed char *state = nullptr,
            bool *flat = nullptr)
{
    bool dummy;
    return KivNote::pitchOfLine(line, accidental, clef, key, state, flat ? flat : &dummy);
}

unsigned int accidentalOfDirection(int direction)
{
    return direction < 0 ? STAT_FLAT : (direction > 0 ? STAT_SHARP : STAT_NATURAL);
}

std::string lilyOf(KivNote *note, int *previousLine, bool *tie)
{
    char buffer[64] = {};
    FILE *f = fmemopen(buffer, sizeof buffer - 1, "w");
    note->exportLilyPond(f, previousLine, tie);
    fclose(f);
    return buffer;
}

std::string drumNameOf(KivNote *note)
{
    char buffer[64] = {};
    FILE *f = fmemopen(buffer, sizeof buffer - 1, "w");
    note->exportLilyDrumName(f);
    fclose(f);
    return buffer;
}

} // namespace

// Known pitches by clef, key, accidental and octave shift (line 0 is the bottom staff line).
TEST(NotePitch, LineToPitchTable)
{
    struct Case {
        int clef, key, line;
        unsigned int accidental;
        int shift, pitch;
        bool flat;
    } cases[] = {
        {TREBLE_CLEF, 0, 0, 0, 0, 64, false},     // E4
        {TREBLE_CLEF, 0, 8, 0, 0, 77, false},     // F5
        {TREBLE_CLEF, 0, -2, 0, 0, 60, false},    // middle C
        {BASS_CLEF, 0, 0, 0, 0, 43, false},       // G2
        {BASS_CLEF, 0, 10, 0, 0, 60, false},      // middle C above the bass staff
        {ALTO_CLEF, 0, 0, 0, 0, 53, false},       // F3
        {ALTO_CLEF, 0, 4, 0, 0, 60, false},       // middle C on the alto's middle line
        {SOPRAN_CLEF, 0, 0, 0, 0, 60, false},
        {TENOR_CLEF, 0, 0, 0, 0, 50, false},      // D3
        {TENOR_CLEF, 0, 6, 0, 0, 60, false},
        {NEUTRAL_CLEF1, 0, 0, 0, 0, 64, false},
        {NEUTRAL_CLEF2, 0, 0, 0, 0, 43, false},
        {TREBLE_CLEF, 2, 1, 0, 0, 66, false},     // F sharp in D major
        {TREBLE_CLEF, 2, 5, 0, 0, 73, false},     // C sharp
        {TREBLE_CLEF, 2, 3, 0, 0, 69, false},     // A unaltered
        {TREBLE_CLEF, 1, 5, 0, 0, 72, false},     // one sharp leaves C
        {TREBLE_CLEF, -3, 4, 0, 0, 70, true},     // B flat in E flat major
        {TREBLE_CLEF, -3, 7, 0, 0, 75, true},     // E flat
        {TREBLE_CLEF, -3, 3, 0, 0, 68, true},     // A flat
        {TREBLE_CLEF, -3, 6, 0, 0, 74, false},    // D unaltered
        {TREBLE_CLEF, 6, 0, 0, 0, 65, false},     // E sharp
        {TREBLE_CLEF, 6, 4, 0, 0, 71, false},     // B never sharpened by a key
        {TREBLE_CLEF, -6, -2, 0, 0, 59, true},    // C flat
        {TREBLE_CLEF, -6, 1, 0, 0, 65, false},    // F never flattened by a key
        {BASS_CLEF, -1, 2, 0, 0, 46, true},       // B flat below the bass staff's middle
        {TREBLE_CLEF, 0, 1, STAT_SHARP, 0, 66, false},
        {TREBLE_CLEF, 0, 4, STAT_FLAT, 0, 70, true},
        {TREBLE_CLEF, 2, 1, STAT_NATURAL, 0, 65, false},
        {TREBLE_CLEF, 0, 1, STAT_DSHARP, 0, 67, false},
        {TREBLE_CLEF, 0, 4, STAT_DFLAT, 0, 69, true},
        {TREBLE_CLEF, 0, 0, 0, 12, 76, false},    // octave shift up
        {TREBLE_CLEF, 0, 0, 0, -12, 52, false},   // treble with an 8 below
        {BASS_CLEF, 0, 0, 0, -12, 31, false},
    };
    for (const Case &c : cases) {
        KivNote note(nullptr, c.line, NORMAL_NOTE, c.accidental);
        bool flat = !c.flat;
        EXPECT_EQ(c.pitch, note.getPitch(c.clef, c.key, c.shift, 0, &flat, false))
            << "clef " << c.clef << " key " << c.key << " line " << c.line << " acc " << c.accidental;
        EXPECT_EQ(c.flat, flat) << "clef " << c.clef << " key " << c.key << " line " << c.line;
    }

    KivNote note(nullptr, 0, NORMAL_NOTE, 0);
    note.setPitch(5, TREBLE_CLEF, 0, 0);
    EXPECT_EQ(69, note.m_pitch);
}

TEST(NotePitch, PitchToLineTable)
{
    struct Case {
        int pitch, clef, key, shift, preference, line, direction;
    } cases[] = {
        {61, TREBLE_CLEF, 0, 0, 0, -2, 1},    // C sharp
        {61, TREBLE_CLEF, -1, 0, 0, -1, -1},  // D flat
        {61, TREBLE_CLEF, 0, 0, -1, -1, -1},  // preference forces the flat
        {61, TREBLE_CLEF, -1, 0, 1, -2, 1},   // and the sharp
        {64, TREBLE_CLEF, 0, 0, 0, 0, 0},
        {77, TREBLE_CLEF, 0, 0, 0, 8, 0},
        {43, BASS_CLEF, 0, 0, 0, 0, 0},
        {53, ALTO_CLEF, 0, 0, 0, 0, 0},
        {60, SOPRAN_CLEF, 0, 0, 0, 0, 0},
        {50, TENOR_CLEF, 0, 0, 0, 0, 0},
        {70, TREBLE_CLEF, 0, 0, 0, 3, 1},     // A sharp
        {70, TREBLE_CLEF, -2, 0, 0, 4, -1},   // B flat
        {76, TREBLE_CLEF, 0, 12, 0, 0, 0},    // shift 12: seven lines lower
        {76, TREBLE_CLEF, 0, 1, 0, 0, 0},
        {52, TREBLE_CLEF, 0, -12, 0, 0, 0},
        {52, TREBLE_CLEF, 0, -1, 0, 0, 0},
        {117, TREBLE_CLEF, 0, 0, 0, 24, 0},   // line 31 folds back to 24
        {0, BASS_CLEF, 0, 0, 0, -25, 0},
        {0, TREBLE_CLEF, 0, 0, 0, -30, 0},    // line -37 folds up to -30
    };
    for (const Case &c : cases) {
        int direction = 99;
        EXPECT_EQ(c.line, KivNote::pitchToLine(c.pitch, c.clef, c.key, c.shift, &direction, c.preference))
            << "pitch " << c.pitch << " clef " << c.clef << " key " << c.key;
        EXPECT_EQ(c.direction, direction) << "pitch " << c.pitch << " clef " << c.clef << " key " << c.key;
    }
    // Every pitch moves exactly seven lines with the octave shift.
    for (int pitch = 40; pitch <= 90; pitch++) {
        int d0, d12;
        int l0 = KivNote::pitchToLine(pitch, TREBLE_CLEF, 0, 0, &d0, 0);
        int l12 = KivNote::pitchToLine(pitch, TREBLE_CLEF, 0, 12, &d12, 0);
        EXPECT_EQ(l0 - 7, l12) << pitch;
        EXPECT_EQ(d0, d12) << pitch;
    }
}

// Line from pitch and back gives the pitch again, for every clef, key, octave shift and
// accidental preference, with the accidental written out and with the one the key needs.
TEST(NotePitch, RoundTripEveryClefKeyAndShift)
{
    const int shifts[] = {0, 12, -12};
    int checked = 0;
    for (int clef = TREBLE_CLEF; clef <= NEUTRAL_CLEF2; clef++) {
        for (int key = -6; key <= 6; key++) {
            for (int shift : shifts) {
                for (int preference = -1; preference <= 1; preference++) {
                    for (int pitch = 30; pitch <= 100; pitch++) {
                        int direction;
                        int line = KivNote::pitchToLine(pitch, clef, key, shift, &direction, preference);
                        ASSERT_GE(line, -30);
                        ASSERT_LE(line, 30);
                        // Only those that did not fold at the edge can come back.
                        if (line <= -24 || line >= 24) continue;
                        bool flat;
                        EXPECT_EQ(pitch, pitchOf(line, accidentalOfDirection(direction), clef, key, nullptr, &flat) +
                                             shift)
                            << "clef " << clef << " key " << key << " shift " << shift << " pitch " << pitch;
                        EXPECT_EQ(direction < 0, flat);

                        EmptyState state;
                        unsigned int needed = KivNote::determineAccidental(pitch, line, direction, state.bytes, key);
                        EmptyState fresh;
                        EXPECT_EQ(pitch, pitchOf(line, needed, clef, key, fresh.bytes) + shift)
                            << "clef " << clef << " key " << key << " shift " << shift << " pitch " << pitch
                            << " needed " << needed;
                        checked++;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 30000);
}

TEST(NotePitch, SetLineFromPitchWritesLineAndAccidental)
{
    KivNote note(nullptr, 0, NORMAL_NOTE, STAT_UP);
    note.m_pitch = 66;
    note.setLineFromPitch(TREBLE_CLEF, 0, 0);
    EXPECT_EQ(1, note.m_line);
    EXPECT_DOUBLE_EQ(-1 * 0.22 * 0.5, note.m_ypos);
    EXPECT_EQ(STAT_SHARP | STAT_UP, note.m_status);
    note.m_pitch = 66;
    note.setLineFromPitch(TREBLE_CLEF, -6, 0);
    EXPECT_EQ(2, note.m_line);
    EXPECT_EQ(STAT_FLAT | STAT_UP, note.m_status);
    note.m_pitch = 60;
    note.setLineFromPitch(BASS_CLEF, 0, 0);
    EXPECT_EQ(10, note.m_line);
    EXPECT_EQ(STAT_NATURAL | STAT_UP, note.m_status);  // a natural pitch always gets a natural first
}

// Accidentals earlier in the measure act on later notes of the same line only.
TEST(NotePitch, MeasureAccidentalsEarlierInTheMeasure)
{
    EmptyState state;
    KivNote natural(nullptr, 1, NORMAL_NOTE, STAT_NATURAL);   // F natural in D major
    natural.enterAccidental(state.bytes);
    EXPECT_EQ(ACC_NATURAL_MARK, KivNote::getStateByte(state.bytes, 1));
    EXPECT_EQ(65, pitchOf(1, 0, TREBLE_CLEF, 2, state.bytes));
    EXPECT_EQ(54, pitchOf(-6, 0, TREBLE_CLEF, 2, state.bytes));  // an octave lower: still F sharp
    EXPECT_EQ(73, pitchOf(5, 0, TREBLE_CLEF, 2, state.bytes));

    // A set byte is never overwritten: the latest accidental, entered first, wins.
    KivNote sharp(nullptr, 1, NORMAL_NOTE, STAT_SHARP);
    sharp.enterAccidental(state.bytes);
    EXPECT_EQ(ACC_NATURAL_MARK, KivNote::getStateByte(state.bytes, 1));

    struct Case {
        unsigned int earlier;
        int key, line, pitch;
        bool flat;
    } cases[] = {
        {STAT_SHARP, 0, 2, 68, false},    // G sharp carries on
        {STAT_FLAT, 0, 4, 70, true},      // B flat carries on
        {STAT_DSHARP, 0, 1, 67, false},
        {STAT_DFLAT, 0, 4, 69, true},
        {STAT_NATURAL, -2, 4, 71, false}, // B natural in B flat major
        {STAT_SHARP, -1, 4, 72, false},   // B sharp in F major
        {STAT_FLAT, 3, 1, 64, true},      // F flat in A major
        {0, 3, 1, 66, false},             // no accidental entered: the key rules
    };
    for (const Case &c : cases) {
        EmptyState st;
        KivNote earlier(nullptr, c.line, NORMAL_NOTE, c.earlier);
        earlier.enterAccidental(st.bytes);
        bool flat;
        EXPECT_EQ(c.pitch, pitchOf(c.line, 0, TREBLE_CLEF, c.key, st.bytes, &flat))
            << "earlier " << c.earlier << " key " << c.key << " line " << c.line;
        EXPECT_EQ(c.flat, flat) << "earlier " << c.earlier << " key " << c.key << " line " << c.line;
        // A note's own accidental is stronger than the measure.
        EXPECT_EQ(pitchOf(c.line, STAT_NATURAL, TREBLE_CLEF, 0, nullptr),
                  pitchOf(c.line, STAT_NATURAL, TREBLE_CLEF, c.key, st.bytes));
    }
}

TEST(NotePitch, DetermineAccidentalUsesKeyAndMeasure)
{
    struct Case {
        int pitch, line, direction, key;
        signed char before;
        unsigned int answer;
        signed char after;
    } cases[] = {
        {66, 1, 1, 0, 0, STAT_SHARP, 1},
        {66, 1, 1, 0, 1, 0, 1},                         // sharp already shown
        {66, 1, 1, 2, 0, 0, 0},                         // the key has it
        {66, 1, 1, 2, ACC_NATURAL_MARK, STAT_SHARP, 1}, // after a natural it must be shown again
        {65, 1, 0, 0, 1, STAT_NATURAL, ACC_NATURAL_MARK},
        {65, 1, 0, 2, 0, STAT_NATURAL, ACC_NATURAL_MARK},
        {65, 1, 0, 2, ACC_NATURAL_MARK, 0, ACC_NATURAL_MARK},
        {65, 1, 0, 0, 0, 0, 0},
        {65, 1, 0, -3, 0, 0, 0},                        // F not flattened by three flats
        {71, 4, 0, -1, 0, STAT_NATURAL, ACC_NATURAL_MARK},
        {70, 4, -1, -1, 0, 0, 0},
        {70, 4, -1, 0, 0, STAT_FLAT, -1},
        {70, 4, -1, 0, -1, 0, -1},
        {70, 4, -1, 2, 0, STAT_FLAT, -1},
        {63, 0, -1, -1, 0, STAT_FLAT, -1},              // E flat needs its flat in F major
        {66, 1, 1, 0, 2, STAT_SHARP, 1},                // a double sharp counts as no mark
    };
    for (const Case &c : cases) {
        EmptyState st;
        KivNote::setStateByte(st.bytes, c.line, c.before);
        EXPECT_EQ(c.answer, KivNote::determineAccidental(c.pitch, c.line, c.direction, st.bytes, c.key))
            << "pitch " << c.pitch << " key " << c.key << " before " << (int) c.before;
        EXPECT_EQ(c.after, KivNote::getStateByte(st.bytes, c.line))
            << "pitch " << c.pitch << " key " << c.key << " before " << (int) c.before;
    }
}

TEST(NotePitch, UnneededAccidentals)
{
    struct Case {
        unsigned int accidental;
        int key, line;
        signed char earlier;
        unsigned int kept;
    } cases[] = {
        {STAT_NATURAL, 0, 1, ACC_NATURAL_MARK, 0},
        {STAT_NATURAL, 0, 1, 1, STAT_NATURAL},
        {STAT_NATURAL, 0, 1, -1, STAT_NATURAL},
        {STAT_NATURAL, 0, 1, 2, STAT_NATURAL},
        {STAT_NATURAL, 0, 1, 0, 0},            // nothing to cancel
        {STAT_NATURAL, 2, 1, 0, STAT_NATURAL}, // cancels the key's sharp
        {STAT_SHARP, 0, 1, 1, 0},
        {STAT_SHARP, 2, 1, 0, 0},              // the key has it
        {STAT_SHARP, 2, 1, ACC_NATURAL_MARK, STAT_SHARP},
        {STAT_SHARP, 0, 1, 0, STAT_SHARP},
        {STAT_FLAT, -1, 4, 0, 0},
        {STAT_FLAT, -1, 4, ACC_NATURAL_MARK, STAT_FLAT},
        {STAT_FLAT, 0, 4, -1, 0},
        {STAT_DSHARP, 0, 1, 2, STAT_DSHARP},   // doubles always stay
    };
    for (const Case &c : cases) {
        EmptyState st;
        KivNote::setStateByte(st.bytes, c.line, c.earlier);
        EXPECT_EQ(c.kept, KivNote::neededAccidental(c.accidental, c.line, TREBLE_CLEF, c.key, st.bytes))
            << "acc " << c.accidental << " key " << c.key << " earlier " << (int) c.earlier;
    }
    // Without an earlier mark in the measure (no staff): a sharp in D major on F goes.
    KivNote note(nullptr, 1, NORMAL_NOTE, STAT_SHARP | STAT_UP);
    note.removeUnneededAccidental(TREBLE_CLEF, 2);
    EXPECT_EQ(STAT_UP, note.m_status);
}

TEST(NotePitch, DrumStaffUsesTheDrumMap)
{
    KivDrumMap::loadDefaultDrumMap();
    int count = 0;
    while (count < DRUM_MAP_CAPACITY && default_drum_map[count].m_name) count++;
    EXPECT_EQ(73, count);
    EXPECT_EQ(nullptr, current_drum_map[73].m_name);
    EXPECT_EQ(74, KivDrumMap::getDrumMapCapacity());

    struct Case {
        int line, head, pitch;
        const char *lily;
    } cases[] = {
        {1, NORMAL_NOTE, 36, " bd"},
        {5, NORMAL_NOTE, 38, " sn"},        // "snare" comes before "electricsnare" and "acousticsnare"
        {5, CROSS_NOTE3, 37, " ss"},
        {7, CLOSED_HIGH_HAT, 42, " hhc"},
        {7, OPEN_HIGH_HAT, 46, " hho"},
        {3, NORMAL_NOTE, 45, " toml"},      // the first of many entries on line 3
        {9, CROSS_NOTE2, 49, " cymc"},
        {-1, CROSS_NOTE3, 44, " hhp"},
        {8, RECT_NOTE2, 58, " vibs"},
        {4, CROSS_NOTE1, 60, " r"},         // not in the map
        {40, NORMAL_NOTE, 60, " r"},
    };
    for (const Case &c : cases) {
        KivNote note(nullptr, c.line, c.head, STAT_SHARP);
        bool flat = true;
        EXPECT_EQ(c.pitch, note.getPitch(NEUTRAL_CLEF3, 3, 12, 5, &flat, true)) << c.line << "/" << c.head;
        EXPECT_EQ(c.pitch, note.getDrumPitch());
        EXPECT_EQ(c.lily, drumNameOf(&note));
    }

    // A changed entry is found at once; loading the defaults restores it.
    current_drum_map[2].m_line = 6;
    KivNote snare(nullptr, 5, NORMAL_NOTE, 0);
    EXPECT_EQ(40, snare.getDrumPitch());  // "electricsnare" is now the first on line 5
    KivDrumMap::loadDefaultDrumMap();
    EXPECT_EQ(38, snare.getDrumPitch());
}

// Lines and pitches far outside the staff neither crash nor write outside the state.
TEST(NotePitch, OutOfRangeLinesAreSafe)
{
    struct Guarded {
        signed char before[16];
        signed char state[ACC_STATE_SIZE];
        signed char after[16];
    } g;
    memset(&g, 0x55, sizeof g);
    memset(g.state, 0, sizeof g.state);

    const int lines[] = {-100000, -1000, -58, -57, -40, 40, 57, 58, 1000, 100000};
    for (int line : lines) {
        KivNote note(nullptr, line, NORMAL_NOTE, STAT_SHARP);
        note.enterAccidental(g.state);
        KivNote::determineAccidental(60, line, 1, g.state, 2);
        for (int clef = -1; clef <= 9; clef++) {
            for (int key = -6; key <= 6; key++) {
                bool flat;
                int pitch = note.getPitch(clef, key, 12, 0, &flat, true);
                EXPECT_GE(pitch, 0);
                EXPECT_LE(pitch, 127);
                KivNote plain(nullptr, line, NORMAL_NOTE, 0);
                EXPECT_GE(plain.getPitch(clef, key, -12, 0, &flat, false), 0);
                EXPECT_GE(KivNote::naturalPitchOfLine(line, clef), 0);
                EXPECT_LE(KivNote::naturalPitchOfLine(line, clef), 127);
            }
        }
        EXPECT_EQ(0, KivNote::getStateByte(g.state, line < 0 ? -58 : 58));
    }
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(0x55, g.before[i]);
        EXPECT_EQ(0x55, g.after[i]);
    }
    // The edge lines -57 and 57 are the last ones kept.
    EXPECT_EQ(1, KivNote::getStateByte(g.state, -57));
    EXPECT_EQ(1, KivNote::getStateByte(g.state, 57));

    // The table is continued below E0 and above B8 by the same rule.
    EXPECT_EQ(0, KivNote::naturalPitchOfLine(-25, BASS_CLEF));  // C
    EXPECT_EQ(2, KivNote::naturalPitchOfLine(-24, BASS_CLEF));  // D
    EXPECT_EQ(4, KivNote::naturalPitchOfLine(-23, BASS_CLEF));  // E, the table's first row
    EXPECT_EQ(127, KivNote::naturalPitchOfLine(37, TREBLE_CLEF));  // G9

    // Extreme pitches fold into the line range.
    const int pitches[] = {-100000, -1, 0, 127, 128, 100000};
    for (int pitch : pitches) {
        for (int clef = 0; clef <= 7; clef++) {
            int direction;
            int line = KivNote::pitchToLine(pitch, clef, 0, 12, &direction, 0);
            EXPECT_GE(line, -30);
            EXPECT_LE(line, 30);
            EmptyState st;
            KivNote::determineAccidental(pitch, line, direction, st.bytes, -6);
            KivNote::determineAccidental(pitch, line, direction, st.bytes, 6);
        }
    }
}

// A tied note sounds at its chain's first pitch; damaged chains (self-ties, cycles) end.
TEST(NotePitch, TieChainsAreWalkedSafely)
{
    KivNote first(nullptr, 1, NORMAL_NOTE, STAT_SHARP);
    KivNote second(nullptr, 1, NORMAL_NOTE, 0);
    KivNote third(nullptr, 1, NORMAL_NOTE, STAT_NATURAL);
    first.setTieSimple(&second);
    second.setTieSimple(&third);
    EXPECT_EQ(&second, first.m_tied_forward);
    EXPECT_EQ(&first, second.m_tied_backward);
    bool flat;
    EXPECT_EQ(66, third.getPitch(TREBLE_CLEF, 0, 0, 0, &flat, false));
    EXPECT_EQ(&first, third.getFirstOfTieChain());
    EXPECT_EQ(&third, first.getLastOfTieChain());
    second.removeBackwardTie();
    EXPECT_EQ(nullptr, first.m_tied_forward);
    EXPECT_EQ(65, third.getPitch(TREBLE_CLEF, 0, 0, 0, &flat, false));
    second.removeForwardTie();
    EXPECT_EQ(nullptr, third.m_tied_backward);

    // Self-tie.
    KivNote self(nullptr, 4, NORMAL_NOTE, STAT_FLAT);
    self.setTieSimple(&self);
    EXPECT_EQ(70, self.getPitch(TREBLE_CLEF, 0, 0, 0, &flat, false));
    EXPECT_EQ(&self, self.getFirstOfTieChain());
    EXPECT_EQ(&self, self.getLastOfTieChain());

    // A cycle a -> b -> c -> a, and a tail d -> a that runs into it.
    KivNote a(nullptr, 2, NORMAL_NOTE, STAT_SHARP), b(nullptr, 2, NORMAL_NOTE, 0), c(nullptr, 2, NORMAL_NOTE, 0);
    KivNote tail(nullptr, 2, NORMAL_NOTE, 0);
    a.setTieSimple(&b);
    b.setTieSimple(&c);
    c.setTieSimple(&a);
    EXPECT_EQ(&b, b.getFirstOfTieChain());
    EXPECT_EQ(67, b.getPitch(TREBLE_CLEF, 0, 0, 0, &flat, false));
    tail.m_tied_forward = &a;  // a dangling partner: a's backward link points into the loop
    KivNote *end = tail.getLastOfTieChain();
    EXPECT_TRUE(end == &a || end == &b || end == &c || end == &tail);

    // A long sound chain is followed to its start.
    const int n = 5000;
    KivNote *chain[n];
    for (int i = 0; i < n; i++) chain[i] = new KivNote(nullptr, 4, NORMAL_NOTE, i == 0 ? STAT_FLAT : 0);
    for (int i = 0; i + 1 < n; i++) chain[i]->setTieSimple(chain[i + 1]);
    EXPECT_EQ(chain[0], chain[n - 1]->getFirstOfTieChain());
    EXPECT_EQ(70, chain[n - 1]->getPitch(TREBLE_CLEF, 0, 0, 0, &flat, false));
    for (int i = 0; i < n; i++) delete chain[i];
}

TEST(NotePitch, TieRemappingAfterCopy)
{
    KivNote a(nullptr, 2, NORMAL_NOTE, 0), b(nullptr, 2, NORMAL_NOTE, 0), outside(nullptr, 2, NORMAL_NOTE, 0);
    KivNote copyA = a, copyB = b;
    a.setTieSimple(&b);
    b.setTieSimple(&outside);
    copyA.m_tied_forward = a.m_tied_forward;
    copyB.m_tied_backward = b.m_tied_backward;
    copyB.m_tied_forward = b.m_tied_forward;
    KivNoteAddress pa{&a, &copyA}, pb{&b, &copyB};
    GList *list = g_list_prepend(g_list_prepend(nullptr, &pa), &pb);
    copyA.adjustPointers(list);
    copyB.adjustPointers(list);
    EXPECT_EQ(&copyB, copyA.m_tied_forward);
    EXPECT_EQ(&copyA, copyB.m_tied_backward);
    EXPECT_EQ(nullptr, copyB.m_tied_forward);  // its partner was not copied
    g_list_free(list);

    a.m_tie_offset = 1.4;
    EXPECT_TRUE(a.testTieOffset(0.1));
    EXPECT_FALSE(a.testTieOffset(0.2));
    EXPECT_FALSE(outside.testTieOffset(0.0));
}

TEST(NotePitch, LilyPondNames)
{
    struct Case {
        int line;
        unsigned int accidental;
        int previous;
        const char *text;
        int previousAfter;
    } cases[] = {
        {1, STAT_SHARP, 1, " fis", 1},
        {4, STAT_FLAT, 4, " bes", 4},
        {-2, STAT_SHARP, -2, " cis", -2},
        {-1, STAT_FLAT, -2, " des", -1},
        {8, 0, 0, " f'", 8},   // 8 > 0 + 3 once
        {0, 0, 8, " e,", 0},
        {15, 0, 0, " f''", 15},
    };
    for (const Case &c : cases) {
        KivNote note(nullptr, c.line, NORMAL_NOTE, c.accidental);
        int previous = c.previous;
        bool tie = false;
        EXPECT_EQ(c.text, lilyOf(&note, &previous, &tie)) << c.line;
        EXPECT_EQ(c.previousAfter, previous);
        EXPECT_FALSE(tie);
    }
    KivNote a(nullptr, 0, NORMAL_NOTE, 0), b(nullptr, 0, NORMAL_NOTE, 0);
    a.setTieSimple(&b);
    int previous = 0;
    bool tie = false;
    lilyOf(&a, &previous, &tie);
    EXPECT_TRUE(tie);
}

TEST(NotePitch, AccidentalColumnsAndCollection)
{
    KivResource::m_accidental_width = 0.25;
    int columns[ACC_COLUMN_COUNT];
    for (int &column : columns) column = -10000;
    const int lines[] = {0, 2, 4, 6, 8};
    const int expected[] = {0, 1, 2, 0, 1};
    for (int i = 0; i < 5; i++) {
        KivNote note(nullptr, lines[i], NORMAL_NOTE, STAT_SHARP);
        EXPECT_DOUBLE_EQ(expected[i] * 0.25 + 1.3 * 0.22 + 0.264, note.placeAccidental(columns, 0)) << lines[i];
    }

    // Every column taken less than five lines below: the one taken farthest down serves, the
    // caller learns it, and no box is shown.
    KivScriptedResponder responder;
    KivDialogRunner::setResponder(&responder);
    int full[ACC_COLUMN_COUNT];
    for (int i = 0; i < ACC_COLUMN_COUNT; i++) full[i] = 9 - (i == 5);
    KivNote crowded(nullptr, 10, NORMAL_NOTE, STAT_FLAT);
    crowded.m_acc_dist = 0.77;
    bool crowdedFlag = false;
    EXPECT_DOUBLE_EQ(5 * 0.25 + 1.3 * 0.22 + 0.264, crowded.placeAccidental(full, 0, &crowdedFlag));
    EXPECT_TRUE(crowdedFlag);
    EXPECT_EQ(10, full[5]);
    EXPECT_TRUE(responder.shown().empty());
    KivDialogRunner::setResponder(nullptr);
    KivNote plain(nullptr, 10, NORMAL_NOTE, 0);
    plain.m_acc_dist = 0.5;
    EXPECT_DOUBLE_EQ(0.5, plain.placeAccidental(full, 0));

    KivNote *collected[MAX_COLLECTED_ACCIDENTALS] = {};
    int count = 0;
    KivNote withAcc(nullptr, 3, NORMAL_NOTE, STAT_NATURAL);
    for (int i = 0; i < 60; i++) withAcc.collectIfAccidental(&count, collected);
    plain.collectIfAccidental(&count, collected);
    EXPECT_EQ(MAX_COLLECTED_ACCIDENTALS, count);

    KivNote low(nullptr, -3, NORMAL_NOTE, 0), high(nullptr, 5, NORMAL_NOTE, 0), same(nullptr, 5, NORMAL_NOTE, 0);
    EXPECT_EQ(-1, KivNote::compareLines(&low, &high));
    EXPECT_EQ(1, KivNote::compareLines(&high, &low));
    EXPECT_EQ(0, KivNote::compareLines(&high, &same));
    KivNote *pointers[] = {&high, &low, &same};
    qsort(pointers, 3, sizeof(KivNote *), KivNote::compareLinesOfPointers);
    EXPECT_EQ(&low, pointers[0]);
}

TEST(NotePitch, BadOctaveShiftIsFatal)
{
    EXPECT_EXIT(
        {
            KivScriptedResponder responder;
            KivDialogRunner::setResponder(&responder);
            int direction;
            KivNote::pitchToLine(60, TREBLE_CLEF, 0, 5, &direction, 0);
        },
        ::testing::ExitedWithCode(10), "");
}

TEST(NotePitch, NeighbourPitchesFollowTheKey)
{
    EXPECT_EQ(62, KivNote::getNeighbourPitch(0, 60, 1));
    EXPECT_EQ(59, KivNote::getNeighbourPitch(0, 60, -1));
    EXPECT_EQ(71, KivNote::getNeighbourPitch(1, 69, 1));   // G major: A -> B
    EXPECT_EQ(70, KivNote::getNeighbourPitch(-1, 69, 1));  // F major: A -> B flat
    EXPECT_EQ(69, KivNote::getNeighbourPitch(-1, 70, -1)); // a step below B flat
    EXPECT_EQ(62, KivNote::getNeighbourPitch(0, 61, 1));   // not in the scale: one semitone
    EXPECT_EQ(88, KivNote::getNeighbourPitch(0, 86, 1));   // two octaves up
}

// Inside a staff: the clef and key in force at the chord's time decide the pitch.
TEST(NotePitch, ClefAndKeyInForceOnAStaff)
{
    KivSystem system(nullptr, 0.0, 20.0, 0, 1, false);
    system.setMeasureCount(2);
    system.getMeasureRecord(0)->m_midi_start = 0;
    system.getMeasureRecord(0)->m_midi_end = WHOLE_NOTE;
    system.getMeasureRecord(1)->m_midi_start = WHOLE_NOTE;
    system.getMeasureRecord(1)->m_midi_end = 2ULL * WHOLE_NOTE;
    KivStaff *staff = new KivStaff(&system, 0.0, 20.0, 0, true);
    system.do_append_staff(staff);
    staff->m_clef_type = TREBLE_CLEF;
    staff->m_keysig = 2;
    KivVoice *voice = staff->getVoice(0);

    // A bass clef and one flat from the second measure on.
    staff->m_staff_elements = g_list_append(staff->m_staff_elements,
                                            new KivChordOrRest(voice, TYPE_CLEF, BASS_CLEF, 0, WHOLE_NOTE, 0));
    staff->m_staff_elements = g_list_append(staff->m_staff_elements,
                                            new KivChordOrRest(voice, TYPE_KEYSIG, (uint32_t) -1, 2, WHOLE_NOTE));

    struct Case {
        int line;
        unsigned long long time;
        int pitch;
    } cases[] = {
        {1, 0, 66},                         // F sharp in D major, treble
        {5, NOTE_4, 73},                    // C sharp
        {2, WHOLE_NOTE, 46},                // B flat under the bass clef
        {8, WHOLE_NOTE + NOTE_2, 57},       // A
    };
    GList *chords = nullptr;
    for (const Case &c : cases) {
        KivChordOrRest *chord =
            new KivChordOrRest(voice, TYPE_CHORD, false, c.line, 0, NOTE_4, NORMAL_NOTE, 0, c.time);
        voice->m_chord_or_rests = g_list_append(voice->m_chord_or_rests, chord);
        chords = g_list_append(chords, chord);
        KivNote *note = chord->getFirstNote();
        ASSERT_NE(nullptr, note);
        EXPECT_EQ(staff, note->getStaff());
        EXPECT_EQ(&system, note->getSystem());
        EXPECT_EQ(c.pitch, note->getCurrentPitch()) << "line " << c.line << " time " << c.time;
    }

    // A tied note keeps the pitch of its first note, whatever accidental it shows itself.
    KivNote *first = ((KivChordOrRest *) chords->data)->getFirstNote();
    KivChordOrRest *tiedChord =
        new KivChordOrRest(voice, TYPE_CHORD, false, 1, 0, NOTE_4, NORMAL_NOTE, STAT_NATURAL, NOTE_2);
    voice->m_chord_or_rests = g_list_insert(voice->m_chord_or_rests, tiedChord, 2);
    KivNote *later = tiedChord->getFirstNote();
    EXPECT_EQ(65, later->getCurrentPitch());
    first->setTieSimple(later);
    EXPECT_EQ(66, later->getCurrentPitch());
    EXPECT_TRUE(later->isSamePitch(first));
    first->removeForwardTie();
    EXPECT_FALSE(later->isSamePitch(first));
    g_list_free(chords);
}
