/*
 * Converts between staff lines and MIDI pitches for one note, and derives from them its
 * accidental, head geometry, ties, LilyPond text and playback events. A line and a clef give a row
 * of white keys, and the row gives the natural pitch; the note's own accidental, then the
 * measure's marks, then the key signature alter it. pitchToLine goes the other way through two
 * step tables. The measure's marks travel in a byte array indexed by line, which a caller fills
 * before asking for a pitch or accidental. Code that changes m_line must also renew m_ypos.
 */
#include "score/KivNote.h"

#include <cstring>
#include <string>

#include "dialogs/KivDrumMap.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivMidiEvent.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// Rows of white keys: row 0 is E (MIDI 4), row 67 B (119). Rows -2 (C, 0) to 72 (G, 127)
// continue the same rule, so every line of every clef maps to a MIDI pitch.
const int MIN_ROW = -2;
const int MAX_ROW = 72;

// By step within the octave, E = 0: semitones above E, sharp and flat thresholds.
const int STEP_OFFSET[7] = {0, 1, 3, 5, 7, 8, 10};           // E F G A B C D
// A key of n sharps raises a step when n reaches its threshold: F needs 1, C 2, up to E with 6.
// The 100 for B is beyond any key in use here, so B is never sharpened by the key; F has the same
// role in the flat table.
const int SHARP_THRESHOLD[7] = {6, 1, 3, 5, 100, 2, 4};
const int FLAT_THRESHOLD[7] = {2, 100, 5, 3, 1, 6, 4};

// By clef kind TREBLE_CLEF .. NEUTRAL_CLEF3.
const int CLEF_COUNT = 8;
const int ROW_OF_LINE0[CLEF_COUNT] = {35, 23, 29, 33, 27, 35, 23, 35};
// Each entry is 35 minus the clef's ROW_OF_LINE0 (35 - 23 = 12, 35 - 29 = 6). pitchToLine uses
// this table and pitchOfLine the other, so a change to one needs the matching change to the other,
// or a note would change pitch on its way through both.
const int LINE_OFFSET[CLEF_COUNT] = {0, 12, 6, 2, 8, 0, 12, 0};

const int DRUM_CLEF = NEUTRAL_CLEF3;

// Step within the octave (line relative to E) and accidental direction, by pitch 60..71.
struct LineStep {
    int step;
    int direction;
};
// Indexed by pitch - 60, with -2 standing for the line of c. Pitch 61 is step -2 raised here and
// step -1 lowered in the flat table, so the two differ on the black keys only.
const LineStep SHARP_STEPS[12] = {{-2, 0}, {-2, 1}, {-1, 0}, {-1, 1}, {0, 0}, {1, 0},
                                  {1, 1},  {2, 0},  {2, 1},  {3, 0},  {3, 1}, {4, 0}};
const LineStep FLAT_STEPS[12] = {{-2, 0}, {-1, -1}, {-1, 0}, {0, -1}, {0, 0}, {1, 0},
                                 {2, -1}, {2, 0},   {3, -1}, {3, 0},  {4, -1}, {4, 0}};

int floorDiv(long long a, long long b)
{
    long long q = a / b;
    // C++ division rounds toward zero, but rows below 0 need rounding down: row -2 gives -2 / 7 =
    // 0, corrected to -1, and floorMod then gives step 5, which is C.
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return (int) q;
}

int floorMod(long long a, long long b)
{
    return (int) (a - (long long) floorDiv(a, b) * b);
}

int clampRow(long long row)
{
    if (row < MIN_ROW) return MIN_ROW;
    if (row > MAX_ROW) return MAX_ROW;
    return (int) row;
}

int rowPitch(int row)
{
    // Row 35 is 4 + 12 * 5 + 0 = 64, and row -2 is 4 - 12 + 8 = 0. Within MIN_ROW to MAX_ROW the
    // result stays inside 0 to 127.
    return 4 + 12 * floorDiv(row, 7) + STEP_OFFSET[floorMod(row, 7)];
}

int rowSharpThreshold(int row)
{
    return SHARP_THRESHOLD[floorMod(row, 7)];
}

int rowFlatThreshold(int row)
{
    return FLAT_THRESHOLD[floorMod(row, 7)];
}

int rowOfLine(int line, int clef)
{
    // An unknown clef counts lines from row 0. The sum is made in long long so that an extreme
    // line number reaches the clamp without overflowing.
    int base = (clef >= 0 && clef < CLEF_COUNT) ? ROW_OF_LINE0[clef] : 0;
    return clampRow((long long) line + base);
}

// Lowest row whose pitch is at least p (flat search), highest row at most p (sharp search).
int flatSearchRow(int pitch)
{
    // Pitch rises with the row, so the first hit is the nearest white key at or above the pitch.
    // For a black key that is the key it is a flat of: 61 finds D (62), while the sharp search
    // finds C (60). A white key finds itself in both.
    for (int row = MIN_ROW; row <= MAX_ROW; row++)
        if (rowPitch(row) >= pitch) return row;
    return MAX_ROW;
}

int sharpSearchRow(int pitch)
{
    for (int row = MAX_ROW; row >= MIN_ROW; row--)
        if (rowPitch(row) <= pitch) return row;
    return MIN_ROW;
}

bool keySharpens(int key, int row)
{
    return key >= 0 && key >= rowSharpThreshold(row);
}

bool keyFlattens(int key, int row)
{
    return key < 0 && -key >= rowFlatThreshold(row);
}

} // namespace

KivNote::KivNote(KivChordOrRest *chord, int line, int noteHead, unsigned int status)
    : m_ypos(-line * 0.22 * 0.5), m_line(line), m_status(status), m_note_head(noteHead), m_chord(chord)
{
}

// ---------------------------------------------------------------------------------------------
// Owners

KivVoice *KivNote::getVoice()
{
    // Each owner getter goes one link further up and passes a null on, so a note without a chord,
    // voice, staff or system can still be asked for its page or window.
    return m_chord ? m_chord->m_voice : nullptr;
}

KivStaff *KivNote::getStaff()
{
    KivVoice *voice = getVoice();
    return voice ? voice->m_staff : nullptr;
}

KivSystem *KivNote::getSystem()
{
    KivStaff *staff = getStaff();
    return staff ? staff->m_system : nullptr;
}

KivPage *KivNote::getPage()
{
    KivSystem *system = getSystem();
    return system ? system->getPage() : nullptr;
}

KivMainWindow *KivNote::getMainWindow()
{
    KivPage *page = getPage();
    return page ? page->m_main_window : nullptr;
}

double KivNote::getYpos() const
{
    // Guitar heads return before the drag test, so a drag position never shows for them. For other
    // heads m_drag_ypos replaces the reading only; m_ypos keeps the value of the real line during
    // the drag.
    if (m_note_head == GUITAR_NOTE || m_note_head == GUITAR_NOTE_NO_STEM) return m_ypos + 1.6 * 0.22;
    if (m_drag_line != NO_DRAG_LINE) return m_drag_ypos;
    return m_ypos;
}

bool KivNote::isFirstNote()
{
    return m_chord && m_chord->m_notes && m_chord->m_notes->data == this;
}

gint KivNote::compareLines(gconstpointer a, gconstpointer b)
{
    const KivNote *na = (const KivNote *) a;
    const KivNote *nb = (const KivNote *) b;
    if (na->m_line < nb->m_line) return -1;
    if (na->m_line > nb->m_line) return 1;
    return 0;
}

int KivNote::compareLinesOfPointers(const void *a, const void *b)
{
    // An array sort hands over the addresses of the elements, which are themselves pointers, hence
    // one more dereference than in compareLines, where GList passes the notes directly.
    const KivNote *na = *(KivNote *const *) a;
    const KivNote *nb = *(KivNote *const *) b;
    return na->m_line < nb->m_line ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------
// Line from pitch

int KivNote::pitchToLine(int pitch, int clef, int key, int octaveShift, int *direction, int preference)
{
    // The preference picks the spelling: 1 sharps, -1 flats, otherwise the sign of the key. In
    // treble clef with key 0, pitch 61 becomes line -2 with direction 1; with preference -1 it
    // becomes line -1 with direction -1. An octave shift of 12 lowers the line by 7, which
    // balances the 12 semitones getPitch adds. Unlisted shifts abort.
    int dir = 0;
    int shiftLines;
    switch (octaveShift) {
    case 0: shiftLines = 0; break;
    case 1:
    case 12: shiftLines = 7; break;
    case -1:
    case -12: shiftLines = -7; break;
    default:
        KivResource::debugMessage(2, "octave_shift = %d\n", octaveShift);
        KivResource::Abort("KivNote::pitchToLine");
    }

    // Fold into 60..71, counting octaves.
    int octaves = floorDiv((long long) pitch - 60, 12);
    // Folding by floor division keeps p in 60..71 for negative pitches too, so p - 60 is a valid
    // table index for whatever pitch comes in.
    int p = (int) ((long long) pitch - 12LL * octaves);

    bool sharps = preference == 1 || (preference != -1 && key >= 0);
    const LineStep &s = (sharps ? SHARP_STEPS : FLAT_STEPS)[p - 60];
    dir = s.direction;

    int offset = (clef >= 0 && clef < CLEF_COUNT) ? LINE_OFFSET[clef] : 0;
    long long line = 7LL * octaves - shiftLines + offset + s.step;
    // Lines are brought back into -30..30 in whole octaves of 7, rounded up, so the letter
    // survives and only the octave changes: line -33 gives (3 + 6) / 7 = 1 octave and becomes -26.
    if (line < -30) line += 7 * ((-30 - line + 6) / 7);
    if (line > 30) line -= 7 * ((line - 30 + 6) / 7);
    if (direction) *direction = dir;
    return (int) line;
}

// ---------------------------------------------------------------------------------------------
// Pitch from line

int KivNote::naturalPitchOfLine(int line, int clef)
{
    return rowPitch(rowOfLine(line, clef));
}

int KivNote::pitchOfLine(int line, unsigned int accidental, int clef, int key, const signed char *state,
                         bool *flat)
{
    int row = rowOfLine(line, clef);
    int base = rowPitch(row);
    bool isFlat = false;
    switch (accidental & ACCIDENTAL_MASK) {
    case STAT_SHARP: base += 1; break;
    case STAT_FLAT: base -= 1; isFlat = true; break;
    case STAT_NATURAL: break;
    case STAT_DSHARP: base += 2; break;
    case STAT_DFLAT: base -= 2; isFlat = true; break;
    default: {
        int b = state ? getStateByte(state, line) : 0;
        // The natural mark is a code and not a number of semitones, so it must be caught before
        // the last branch adds b to the pitch. It also keeps the key signature from acting.
        if (b == ACC_NATURAL_MARK) {
        } else if (key < 0 && -key >= rowFlatThreshold(row) && b == 0) {
            base -= 1;
            isFlat = true;
        } else if (key >= 0 && key >= rowSharpThreshold(row) && b == 0) {
            base += 1;
        } else {
            base += b;
            isFlat = b < 0;
        }
        break;
    }
    }
    if (flat) *flat = isFlat;
    return base;
}

int KivNote::getPitch(int clef, int key, int octaveShift, int offset, bool *flat, bool withTransposition)
{
    // Drum notes take their pitch from line and head alone. Key, shift, offset and transposition
    // do not apply, the clamp below is skipped and *flat is left as the caller set it.
    if (clef == DRUM_CLEF) return getDrumPitch();
    if (flat) *flat = false;

    // A tied chain sounds at the pitch of its first note, under that note's measure.
    KivNote *first = getFirstOfTieChain();
    signed char state[ACC_STATE_SIZE];
    first->fillAccidentalState(state, true);
    int pitch = pitchOfLine(first->m_line, first->getAccidental(), clef, key, state, flat);
    pitch += octaveShift + offset;
    if (withTransposition) pitch += getPlayTransposition();
    // Notes far outside the staff still sound as MIDI pitches.
    if (pitch < 0) pitch = 0;
    if (pitch > 127) pitch = 127;
    return pitch;
}

void KivNote::setPitch(int offset, int clef, int key, int octaveShift)
{
    // The offset is added after getPitch has clamped its result, so m_pitch can lie outside
    // 0..127; pitchToLine accepts that. Play transposition is left out because setLineFromPitch
    // turns m_pitch back into a written line.
    m_pitch = offset + getPitch(clef, key, octaveShift, 0, nullptr, false);
}

int KivNote::getCurrentPitch()
{
    int clef = TREBLE_CLEF, key = 0, shift = 0;
    KivStaff *staff = getStaff();
    // A non-null staff implies a chord, so m_chord may be read here. Without a staff the note is
    // read in treble clef with no key and no shift.
    if (staff) staff->getCurrentClefAndKeysig(m_chord->m_midi_time, &clef, &key, &shift);
    bool flat;
    return getPitch(clef, key, shift, 0, &flat, true);
}

bool KivNote::isSamePitch(KivNote *other)
{
    if (!other || other->m_line != m_line) return false;
    return other->getCurrentPitch() == getCurrentPitch();
}

int KivNote::getDrumPitch() const
{
    return KivDrumMap::getPitch(m_line, m_note_head);
}

int KivNote::getPlayTransposition()
{
    KivMainWindow *window = getMainWindow();
    KivStaff *staff = getStaff();
    if (!window || !staff) return 0;
    int n = staff->m_staff_number;
    if (n < 0 || n >= MAX_STAFFS) return 0;
    return window->m_staff_contexts[n].m_play_transposed;
}

void KivNote::fillAccidentalState(signed char *state, bool inclusive)
{
    // Cleared first, so that each early return leaves a state without marks, and pitchOfLine then
    // falls back on the key signature.
    memset(state, 0, ACC_STATE_SIZE);
    KivStaff *staff = getStaff();
    KivSystem *system = getSystem();
    if (!staff || !system) return;
    KivMeasure *measure = system->getMeasure(m_chord->m_midi_time);
    if (!measure) return;
    staff->collectAccidentals(state, measure, m_chord->m_midi_time, inclusive);
}

// ---------------------------------------------------------------------------------------------
// Measure-accidental state

signed char KivNote::getStateByte(const signed char *state, int line)
{
    // A line outside the array reads as unmarked, so accidentals do not carry over between notes
    // on such lines and the key signature alone decides.
    if (line < -ACC_STATE_OFFSET || line > ACC_STATE_OFFSET) return 0;
    return state[line + ACC_STATE_OFFSET];
}

void KivNote::setStateByte(signed char *state, int line, signed char value)
{
    // Lines beyond the state's range are never entered.
    if (line < -ACC_STATE_OFFSET || line > ACC_STATE_OFFSET) return;
    state[line + ACC_STATE_OFFSET] = value;
}

void KivNote::enterAccidental(signed char *state) const
{
    // The first accidental entered on a line stays and later ones are ignored, so the order in
    // which notes are entered decides what the line carries. determineAccidental, by contrast,
    // overwrites the mark.
    if (getStateByte(state, m_line) != 0) return;
    signed char mark = 0;
    switch (getAccidental()) {
    case STAT_SHARP: mark = 1; break;
    case STAT_FLAT: mark = -1; break;
    case STAT_NATURAL: mark = ACC_NATURAL_MARK; break;
    case STAT_DSHARP: mark = 2; break;
    case STAT_DFLAT: mark = -2; break;
    default: return;
    }
    setStateByte(state, m_line, mark);
}

unsigned int KivNote::determineAccidental(int pitch, int line, int direction, signed char *state, int key)
{
    // The state is read and then updated, so the notes of a measure must come in playing order
    // with one shared state. F sharp (pitch 66, direction 1) in key 0 finds carried 0, wants 1,
    // and returns STAT_SHARP. A second one finds carried 1 and gets 0. An F natural after it gets
    // STAT_NATURAL.
    int b = getStateByte(state, line);
    int p = pitch < 0 ? 0 : (pitch > 127 ? 127 : pitch);
    // The alteration the line already carries: an earlier mark of the measure (doubles
    // included), else the key's on the white key the pitch is written from.
    int carried = 0;
    if (b == ACC_NATURAL_MARK) {
        carried = 0;
    } else if (b != 0) {
        carried = b;
    } else {
        // No clef is passed in, so the white key for the key signature is found from the pitch: 66
        // with direction 1 searches down to F, which one sharp already raises.
        int row = direction < 0 ? flatSearchRow(p) : sharpSearchRow(p);
        carried = keyFlattens(key, row) ? -1 : (keySharpens(key, row) ? 1 : 0);
    }
    int wanted = direction < 0 ? -1 : (direction > 0 ? 1 : 0);
    unsigned int answer = 0;
    if (carried != wanted) answer = wanted < 0 ? STAT_FLAT : (wanted > 0 ? STAT_SHARP : STAT_NATURAL);
    if (answer == STAT_SHARP) setStateByte(state, line, 1);
    else if (answer == STAT_FLAT) setStateByte(state, line, -1);
    else if (answer == STAT_NATURAL) setStateByte(state, line, ACC_NATURAL_MARK);
    return answer;
}

unsigned int KivNote::neededAccidental(unsigned int accidental, int line, int clef, int key,
                                       const signed char *state)
{
    accidental &= ACCIDENTAL_MASK;
    // Returns the accidental if it must be written and 0 if the line already sounds that way.
    // Double sharps and double flats reach the default branch and are always kept. Here the state
    // may not be null, although pitchOfLine accepts null.
    int b = getStateByte(state, line);
    int row = rowOfLine(line, clef);
    bool unneeded = false;
    switch (accidental) {
    case STAT_SHARP:
        // In key 1 an F sharp is unneeded when the line has no mark. After an F flat (b is -1)
        // this test still says unneeded, and the pitch comparison below restores the sharp, since
        // the bare line would sound 64 instead of 66.
        unneeded = b == 1 || (b != ACC_NATURAL_MARK && b != 2 && key >= rowSharpThreshold(row));
        break;
    case STAT_FLAT:
        unneeded = b == -1 || (b != ACC_NATURAL_MARK && b != 2 && key < 0 && -key >= rowFlatThreshold(row));
        break;
    case STAT_NATURAL:
        unneeded = b == ACC_NATURAL_MARK ||
                   (b == 0 && ((key >= 0 && key < rowSharpThreshold(row)) || (key < 0 && -key < rowFlatThreshold(row))));
        break;
    default: break;
    }
    // Never drop an accidental that changes the sound (a flat after an earlier sharp on the line).
    if (unneeded && pitchOfLine(line, 0, clef, key, state, nullptr) !=
                        pitchOfLine(line, accidental, clef, key, state, nullptr))
        unneeded = false;
    return unneeded ? 0 : accidental;
}

void KivNote::removeUnneededAccidental(int clef, int key)
{
    // Notes of one chord on one line (C with C sharp) keep their accidentals: a chord's
    // accidentals act on all its notes, so a note without one would sound as its neighbour.
    if (m_chord)
        for (GList *l = m_chord->m_notes; l; l = l->next)
            if (l->data != this && ((KivNote *) l->data)->m_line == m_line) return;
    signed char state[ACC_STATE_SIZE];
    // The note's own accidental must not be in this state: it would match itself, look like a
    // repetition and be dropped.
    fillAccidentalState(state, false);
    unsigned int accidental = neededAccidental(m_status, m_line, clef, key, state);
    m_status = (m_status & ~ACCIDENTAL_MASK) | accidental;
}

void KivNote::setLineFromPitch(int clef, int key, int octaveShift)
{
    int direction;
    // m_pitch must be set by now, as setPitch does. Double accidentals do not survive, because the
    // tables hold single ones only: an F double sharp stored as 67 comes back as G.
    m_line = pitchToLine(m_pitch, clef, key, octaveShift, &direction, 0);
    m_ypos = -m_line * 0.22 * 0.5;
    // Each note leaves with an explicit accidental, a natural included, even where the key makes
    // it redundant. removeUnneededAccidental can take such a one away afterwards.
    unsigned int accidental = direction < 0 ? STAT_FLAT : (direction > 0 ? STAT_SHARP : STAT_NATURAL);
    m_status = (m_status & ~ACCIDENTAL_MASK) | accidental;
}

// ---------------------------------------------------------------------------------------------
// Accidental columns and head geometry

void KivNote::collectIfAccidental(int *count, KivNote **notes)
{
    if (getAccidental() == 0) return;
    // The array must have room for MAX_COLLECTED_ACCIDENTALS entries; further accidentals are left
    // out and so get no place of their own from it.
    if (*count < 0 || *count > MAX_COLLECTED_ACCIDENTALS - 1) return;
    notes[(*count)++] = this;
}

double KivNote::placeAccidental(int *columns, int firstColumn, bool *crowded)
{
    if (getAccidental() == 0) return m_acc_dist;
    const int first = firstColumn < 0 ? 0 : (firstColumn < ACC_COLUMN_COUNT ? firstColumn : ACC_COLUMN_COUNT - 1);
    int chosen = -1;
    for (int column = first; column < ACC_COLUMN_COUNT && chosen < 0; column++)
        if ((long long) m_line - columns[column] > 4) chosen = column;
    if (chosen < 0) {
        // With no free column, the one whose last accidental lies lowest gives the widest gap.
        // *crowded is only ever set to true, so the caller must clear it before the first note.
        chosen = first;
        for (int column = first + 1; column < ACC_COLUMN_COUNT; column++)
            if (columns[column] < columns[chosen]) chosen = column;
        if (crowded != nullptr) *crowded = true;
    }
    columns[chosen] = m_line;
    m_acc_dist = chosen * KivResource::m_accidental_width + 1.3 * 0.22 + 0.264;
    return m_acc_dist;
}

void KivNote::setHeadSide(bool otherSide)
{
    bool wide = m_chord && (m_chord->m_length == NOTE_2 || m_chord->m_length == WHOLE_NOTE);
    // m_xpos is the middle of the head. At -0.132 a head of half width 0.132 ends at x = 0, and
    // changing the sign makes it begin there instead.
    m_xpos = wide ? -0.14388 : -0.132;
    if (otherSide) m_xpos = -m_xpos;
}

void KivNote::computeBbox(unsigned int chordLength, double *minx, double *miny, double *maxx, double *maxy)
{
    double half = chordLength == NOTE_2 ? 0.14388 : 0.132;
    double left = m_xpos - half;
    double right = m_xpos + half;
    // Staff lines are the even numbers 0 to 8, and -1 and 9 still touch the staff. From -2 and 10
    // outward the box is widened to cover the ledger line.
    if (m_line < -1 || m_line > 9) {
        left -= 0.0957;
        right += 0.0957;
    }
    int dots = m_chord ? m_chord->m_dot_count : 0;
    if (dots == 1 || dots == 2) {
        double g = dots == 1 ? m_xpos + 0.264 + 0.0319 : m_xpos + 0.264 + 0.76 * 0.22;
        if (right < g) right = g + 0.1;
    }
    // The box is only ever enlarged, so the caller gives it starting values and can run all notes
    // of a chord through the same four variables.
    if (left < *minx) *minx = left;
    if (m_ypos - 0.11 < *miny) *miny = m_ypos - 0.11;
    if (right > *maxx) *maxx = right;
    if (m_ypos + 0.11 > *maxy) *maxy = m_ypos + 0.11;
}

// ---------------------------------------------------------------------------------------------
// LilyPond

void KivNote::exportLilyPond(FILE *out, int *previousLine, bool *tie)
{
    int clef = TREBLE_CLEF, key = 0, shift = 0;
    KivStaff *staff = getStaff();
    if (staff) staff->getCurrentClefAndKeysig(m_chord->m_midi_time, &clef, &key, &shift);
    if (clef == DRUM_CLEF) {
        exportLilyDrumName(out);
        return;
    }
    // Replaced before the pitch and the letter are worked out, so that both are measured in the
    // same clef.
    if (clef == NEUTRAL_CLEF1 || clef == NEUTRAL_CLEF2) clef = ALTO_CLEF;

    bool flat = false;
    const int pitch = getPitch(clef, key, shift, 0, &flat, false);
    // The letter is the line's, so that LilyPond's octave choice follows the lines ("bis" on
    // the line of b, not "c" beside it); the alteration is what the pitch differs from it.
    static const char *const letters[7] = {"c", "d", "e", "f", "g", "a", "b"};
    static const int naturals[7] = {0, 2, 4, 5, 7, 9, 11};
    const long long steps = (long long) m_line - KivResource::getLilyClefOffset(-2, clef);
    const int letter = floorMod(steps, 7);
    // steps counts letters from the c at pitch 60. Step -1 is letter 6 in octave -1, so its
    // natural pitch is 60 - 12 + 11 = 59; a note there sounding 60 has alteration 1 and is written
    // "bis". The shift is removed because getPitch added it.
    const int alteration = pitch - shift - (60 + 12 * floorDiv(steps, 7) + naturals[letter]);
    std::string name = letters[letter];
    if (alteration == 1) name += "is";
    else if (alteration == 2) name += "isis";
    else if (alteration == -1 || alteration == -2) {
        // Dutch names: "es" and "as" for the lowered e and a.
        const char *flats = alteration == -1 ? "es" : "eses";
        // Skipping the first letter of the suffix gives "es" and "as", or "eses" and "ases",
        // instead of a doubled vowel.
        name = (letter == 2 || letter == 5) ? std::string(letters[letter]) + (flats + 1) : name + flats;
    } else if (alteration != 0) {
        // A pitch the line cannot spell (a note clamped to the MIDI range): its nearest name.
        int q = pitch - 12 * floorDiv((long long) pitch - 60, 12);
        static const char *const sharps[12] = {"c", "cis", "d", "dis", "e", "f", "fis", "g", "gis", "a", "ais", "b"};
        static const char *const flatNames[12] = {"c", "des", "d", "es", "e", "f", "ges", "g", "as", "a", "bes", "b"};
        name = flat ? flatNames[q - 60] : sharps[q - 60];
    }
    fprintf(out, " %s", name.c_str());

    long long l = m_line;
    long long p = *previousLine;
    while (l > p + 3) {
        fputc('\'', out);
        l -= 7;
    }
    while (l < p - 3) {
        fputc(',', out);
        l += 7;
    }
    // Only set, never cleared: one tied note is enough to tie a chord, and the caller resets the
    // flag between chords.
    if (m_tied_forward) *tie = true;
    *previousLine = m_line;
}

void KivNote::exportLilyDrumName(FILE *out)
{
    const char *name = KivDrumMap::getShortName(m_line, m_note_head);
    // An unmapped line and head becomes "r", a LilyPond rest.
    fprintf(out, " %s", name ? name : "r");
}

// ---------------------------------------------------------------------------------------------
// Ties

namespace {

// The note at the end of the chain that the link leads along, or start itself when the chain runs
// into a loop (Brent's cycle test: such a chain has no end).
KivNote *endOfTieChain(KivNote *start, KivNote *KivNote::*link, int maxSteps)
{
    KivNote *note = start;
    KivNote *mark = start;
    int power = 1, length = 0;
    // mark stays put while note walks on, and jumps to note after 1, 2, 4 and so on steps. Once a
    // stretch is as long as the loop, note meets mark again, even if start itself lies outside the
    // loop. A chain longer than maxSteps yields the note reached by then.
    for (int steps = 0; note->*link && steps < maxSteps; steps++) {
        note = note->*link;
        if (note == mark) return start;
        if (++length == power) {
            mark = note;
            power *= 2;
            length = 0;
        }
    }
    return note;
}

} // namespace

KivNote *KivNote::getFirstOfTieChain()
{
    return endOfTieChain(this, &KivNote::m_tied_backward, MAX_TIE_STEPS);
}

KivNote *KivNote::getLastOfTieChain()
{
    return endOfTieChain(this, &KivNote::m_tied_forward, MAX_TIE_STEPS);
}

void KivNote::setTieSimple(KivNote *other)
{
    // Only the two ends of the new tie are written. Former partners keep their pointers, so a note
    // that is already tied needs removeForwardTie first. Null clears this end alone.
    m_tied_forward = other;
    if (other) other->m_tied_backward = this;
}

void KivNote::correctTieBackward()
{
    if (m_tied_forward) m_tied_forward->m_tied_backward = this;
}

void KivNote::removeForwardTie()
{
    if (!m_tied_forward) return;
    m_tied_forward->m_tied_backward = nullptr;
    m_tied_forward = nullptr;
}

void KivNote::removeBackwardTie()
{
    if (!m_tied_backward) return;
    m_tied_backward->m_tied_forward = nullptr;
    m_tied_backward = nullptr;
}

void KivNote::testAndSetTie(KivNote *other, bool samePitch)
{
    if (!other || other->m_line != m_line) return;
    if (samePitch && !isSamePitch(other)) return;
    setTieSimple(other);
}

void KivNote::adjustPointers(GList *noteAddressList)
{
    KivNote *forward = nullptr, *backward = nullptr;
    // The list pairs old notes with the new ones that replace them. A tie to a note found in the
    // list is moved to its replacement; a tie to a note not in the list is cut, so no pointer to
    // an old note remains.
    for (GList *item = noteAddressList; item; item = item->next) {
        KivNoteAddress *pair = (KivNoteAddress *) item->data;
        if (!pair) continue;
        if (m_tied_forward && pair->m_old_note == m_tied_forward && !forward) forward = pair->m_new_note;
        if (m_tied_backward && pair->m_old_note == m_tied_backward && !backward) backward = pair->m_new_note;
    }
    m_tied_forward = forward;
    m_tied_backward = backward;
}

bool KivNote::testTieOffset(double change) const
{
    if (!m_tied_forward) return false;
    double offset = m_tie_offset + change;
    return offset >= -1.5 && offset <= 1.5;
}

// ---------------------------------------------------------------------------------------------
// Setters, drags and hit tests

void KivNote::setLine(int line)
{
    m_line = line;
    m_ypos = -line * 0.22 * 0.5;
    if (m_chord) m_chord->sortNotes();
    soundPreview(true);
    // Ends the drag: from here getYpos returns m_ypos again.
    m_drag_line = NO_DRAG_LINE;
}

void KivNote::setStatus(unsigned int status)
{
    m_status = status;
    soundPreview(true);
}

// An edited note sounds with its staff's channel and the program and volume of its voice record
// (voice 0 unless the staff has separate voice settings).
void KivNote::soundPreview(bool ownVoiceSettings)
{
    if (!KivResource::m_midi_echo || KivResource::m_alsa_out_seq == nullptr || m_chord == nullptr) return;
    KivStaff *staff = m_chord->getStaff();
    KivMainWindow *window = m_chord->getMainWindow();
    if (staff == nullptr || window == nullptr || staff->m_staff_number < 0 || staff->m_staff_number >= MAX_STAFFS) return;
    int clef = 0, key = 0, shift = 0;
    staff->getCurrentClefAndKeysig(m_chord->m_midi_time, &clef, &key, &shift);
    bool flat = false;
    int pitch = getPitch(clef, key, shift, 0, &flat, true);
    // getPitch clamps written pitches, but drum pitches bypass that clamp, so the range has to be
    // tested again here.
    if (pitch < 0 || pitch > 127) return;
    const StaffContext &context = window->m_staff_contexts[staff->m_staff_number];
    int record = 0;
    if (ownVoiceSettings && context.m_different_voices && m_chord->m_voice != nullptr) record = m_chord->m_voice->m_voice_nr;
    if (record < 0 || record >= VOICES_PER_STAFF) record = 0;
    KivResource::playImmediately(context.m_midi_channel, context.m_voices[record].m_midi_program, 1, &pitch,
                                 context.m_voices[record].m_volume);
}

void KivNote::shiftLine(int distance)
{
    // The drag state, the chord's note order and the sound are left alone, unlike in setLine.
    // Moving all notes of a chord by one distance keeps their order valid.
    m_line += distance;
    m_ypos = -m_line * 0.22 * 0.5;
}

// ---------------------------------------------------------------------------------------------
// Drawing, records and replay

void KivNote::collectMidiEvents(unsigned long long startTime, int clef, int key, int octaveShift, int pitchOffset,
                                int voiceIndex, unsigned long long graceLead, bool grace, bool staccato,
                                unsigned int segnoFlags)
{
    KivStaff *staff = m_chord != nullptr ? m_chord->getStaff() : nullptr;
    KivMainWindow *window = staff != nullptr ? staff->getMainWindow() : nullptr;
    if (window == nullptr) return;
    StaffContext &context = window->m_staff_contexts[staff->m_staff_number];
    int channel = context.m_current_midi_channel;
    int voice = voiceIndex & 3;
    int program = context.m_voices[voice].m_current_midi_program;
    bool flat = false;
    int h = getPitch(clef, key, octaveShift, pitchOffset, &flat, true);
    // a is the start of sounding, which an arpeggio may delay, and t the chord's written time.
    // Note-ons count from a and note-offs from t, so a delayed note still ends on time.
    unsigned long long a = startTime, t = m_chord->m_midi_time, f = graceLead;
    unsigned long long d = m_chord->getDuration();
    unsigned int status = m_chord->m_status;
    // A note-off never comes before its note-on (an arpeggio delays the ons only).
    auto sound = [&](int pitch, unsigned long long on, unsigned long long off) {
        if (off <= on) off = on + NOTE_64;
        KivResource::addMidiNoteEvent(channel, voice, on, MIDI_EVENT_NOTEON, pitch, program, segnoFlags, this);
        KivResource::addMidiNoteEvent(channel, voice, off, MIDI_EVENT_NOTEOFF, pitch, 0, segnoFlags, this);
    };
    bool ornaments = !staccato;
    if (grace) {
        // The times are unsigned, so a lead longer than the start time must stop at 0 instead of
        // wrapping to a huge value.
        unsigned long long on = a > f ? a - f : 0;
        sound(h, on, on + NOTE_32);
    } else if (staccato && m_chord->m_length > NOTE_32 && f == 0) {
        sound(h, a, t + d / 2);
    } else if (f == 0 && (status & STAT_TRILL) && ornaments) {
        // A trill begins on the upper neighbour and alternates in steps of NOTE_32, so a duration
        // of eight such steps gives eight notes and ends on the written pitch.
        int upper = getNeighbourPitch(key, h, 1);
        unsigned long long steps = d / NOTE_32;
        for (unsigned long long i = 0; i < steps; i++) {
            sound(i % 2 == 0 ? upper : h, a + i * NOTE_32, t + (i + 1) * NOTE_32);
        }
    } else if (d >= NOTE_8 && f == 0 && (status & (STAT_TURN | STAT_REVTURN)) && ornaments) {
        int first = getNeighbourPitch(key, h, (status & STAT_TURN) ? 1 : -1);
        int third = getNeighbourPitch(key, h, (status & STAT_TURN) ? -1 : 1);
        const int pitches[4] = {first, h, third, h};
        unsigned long long q = d / 4;
        for (unsigned long long i = 0; i < 4; i++) sound(pitches[i], a + i * q, t + (i + 1) * q);
    } else if (f == 0 && (status & (STAT_PRALL | STAT_MORDENT)) && ornaments) {
        int neighbour = getNeighbourPitch(key, h, (status & STAT_PRALL) ? 1 : -1);
        sound(h, a, t + NOTE_32);
        sound(neighbour, a + NOTE_32, t + 2 * NOTE_32);
        sound(h, a + 2 * NOTE_32, t + d);
    } else {
        // Plain notes come here, as do all others with a grace lead, whose ornaments and staccato
        // are then ignored. The lead is cut from the end of the note; if nothing remains, the off
        // time becomes 0 and sound() moves it to NOTE_64 after the on.
        sound(h, a, t + d > f ? t + d - f : 0);
    }
}

int KivNote::getNeighbourPitch(int key, int pitch, int direction)
{
    static const int TONIC[13] = {66, 61, 68, 63, 70, 65, 60, 67, 62, 69, 64, 71, 66};
    // The octave from 0 to 12 is at indexes 4 to 11; the values beyond it let i + dir step over
    // either end. In key 0, B (71) going up is offset 11 and gives 72. A pitch outside the scale
    // moves by one semitone.
    static const int SCALE[16] = {-7, -5, -3, -1, 0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19};
    int dir = direction < 0 ? -1 : 1;
    int tonic = (key >= -6 && key <= 6) ? TONIC[key + 6] : 60;
    // The octave of the tonic at or below the pitch, within twelve semitones.
    long long b = tonic;
    // Pitch 73 over tonic 60 moves b to 72. Pitch 72 leaves it at 60 and is found as offset 12,
    // while 59 takes b down to 48 and is offset 11.
    if (b + 12 < pitch) b += 12LL * ((pitch - b - 1) / 12);
    if (pitch < b) b -= 12LL * ((b - pitch + 11) / 12);
    // Offsets 0 to 12 from the tonic, so every scale pitch of the octave is found.
    for (int i = 4; i <= 11; i++) {
        if (b + SCALE[i] == pitch) return (int) (b + SCALE[i + dir]);
    }
    return pitch + dir;
}

void KivNote::moveToLine(int line, bool show)
{
    setLine(line);
    // The order matters: the boxes are built from the heads' x positions, so those must be settled
    // before computeBbox. The note must belong to a chord here, although setLine accepts one
    // without.
    m_chord->reconfigure();
    m_chord->xPositNotes();
    m_chord->computeBbox();
    if (!show) return;
    KivMainWindow *window = getMainWindow();
    if (window) window->showNote(this);
}
