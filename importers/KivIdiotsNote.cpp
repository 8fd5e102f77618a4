// The MIDI-to-notes editor's note: construction, chord pitches, split copies and lines.

#include "importers/KivIdiotsNote.h"

#include <algorithm>
#include <vector>

#include "importers/KivIdiotsChordPitch.h"
#include "score/KivNote.h"
#include "score/KivScoreConstants.h"

// Start and end coincide, so the length is 0 until an end is set, and the note is not valid yet.
KivIdiotsNote::KivIdiotsNote(int pitch, int velocity, unsigned long long time)
    : m_start(time), m_end(time), m_orig_start(time), m_orig_end(time), m_pitch(pitch), m_velocity(velocity)
{
}

KivIdiotsNote::~KivIdiotsNote()
{
    freeParts();
}

// Deleting a sub-note runs its destructor, which calls this again for its own parts. The pointers
// are cleared, so a second call, such as the destructor's after an explicit one, finds nothing to
// delete.
void KivIdiotsNote::freeParts()
{
    for (GList *l = m_chord_pitches; l != nullptr; l = l->next) delete (KivIdiotsChordPitch *) l->data;
    g_list_free(m_chord_pitches);
    m_chord_pitches = nullptr;
    for (KivIdiotsNote *&sub : m_sub_notes) {
        delete sub;
        sub = nullptr;
    }
}

// A chord may itself have joined another, so the links are followed to the last one; they must not
// form a loop.
KivIdiotsNote *KivIdiotsNote::chord()
{
    KivIdiotsNote *note = this;
    while (note->m_merged_into != nullptr) note = note->m_merged_into;
    return note;
}

// The caller receives a new note that it must place and link: m_tied_from, m_continuation, the
// triplet data and the sub-notes are not carried over.
KivIdiotsNote *KivIdiotsNote::cloneForSplit(unsigned long long time, unsigned long long end) const
{
    KivIdiotsNote *copy = new KivIdiotsNote(m_pitch, m_velocity, time);
    copy->m_end = end;
    copy->m_orig_end = end;
    copy->m_line = m_line;
    copy->m_accidental = m_accidental;
    copy->m_valid = true;
    copy->m_tied = true;
    copy->m_track = m_track;
    for (GList *l = m_chord_pitches; l != nullptr; l = l->next) {
        // Each note owns its chord pitches and deletes them, so the copy needs objects of its own.
        KivIdiotsChordPitch *cp = new KivIdiotsChordPitch(*(KivIdiotsChordPitch *) l->data);
        cp->m_tied = 1;
        copy->m_chord_pitches = g_list_append(copy->m_chord_pitches, cp);
    }
    return copy;
}

void KivIdiotsNote::addChordPitch(int pitch, bool tied)
{
    if (pitch == m_pitch) return;
    // A new lowest pitch takes over the note, and the old one goes into the list with its own tie
    // flag. Adding 55 to 60 with 64 makes m_pitch 55 and the list 60, 64.
    if (pitch < m_pitch) {
        int old = m_pitch;
        bool oldTied = m_tied;
        m_pitch = pitch;
        m_tied = tied;
        pitch = old;
        tied = oldTied;
    }
    GList *l = m_chord_pitches;
    for (; l != nullptr; l = l->next) {
        const KivIdiotsChordPitch *cp = (const KivIdiotsChordPitch *) l->data;
        if (cp->m_pitch == pitch) return;
        if (cp->m_pitch > pitch) break;
    }
    KivIdiotsChordPitch *cp = new KivIdiotsChordPitch();
    cp->m_pitch = pitch;
    cp->m_tied = tied ? 1 : 0;
    // When no higher pitch was found, l is null and the insertion appends.
    m_chord_pitches = g_list_insert_before(m_chord_pitches, l, cp);
}

namespace {

unsigned int explicitAccidental(int direction)
{
    return direction < 0 ? STAT_FLAT : (direction > 0 ? STAT_SHARP : STAT_NATURAL);
}

signed char markOf(unsigned int accidental)
{
    return accidental == STAT_FLAT ? -1 : (accidental == STAT_SHARP ? 1 : ACC_NATURAL_MARK);
}

}   // namespace

// Works in two passes: the first gives each pitch its line and accidental, from the lowest up,
// with one shared state array; the second overrides the accidentals where pitches share a line.
void KivIdiotsNote::computeLine(int clef, int octaveShift, int key, signed char *state)
{
    int direction = 0;
    m_line = KivNote::pitchToLine(m_pitch, clef, key, octaveShift, &direction, 0);
    // The calls for the chord pitches overwrite direction, yet the second pass still needs the
    // note's own.
    const int ownDirection = direction;
    m_accidental = KivNote::determineAccidental(m_pitch, m_line, direction, state, key);
    std::vector<int> directions;
    for (GList *l = m_chord_pitches; l != nullptr; l = l->next) {
        KivIdiotsChordPitch *cp = (KivIdiotsChordPitch *) l->data;
        cp->m_line = KivNote::pitchToLine(cp->m_pitch, clef, key, octaveShift, &direction, 0);
        cp->m_accidental = KivNote::determineAccidental(cp->m_pitch, cp->m_line, direction, state, key);
        // Kept in list order, so entry i belongs to the i-th chord pitch.
        directions.push_back(direction);
    }
    // Pitches of the chord on one line (C with C sharp) each show their accidental: the
    // accidentals of a chord act on all its notes, so a note without one would sound as its
    // neighbour. The lowest of them, the first on the line in the chord, sets the line for
    // the rest of the measure.
    std::vector<int> marked;
    for (GList *l = m_chord_pitches; l != nullptr; l = l->next) {
        const int line = ((KivIdiotsChordPitch *) l->data)->m_line;
        bool shared = line == m_line;
        for (GList *o = m_chord_pitches; o != nullptr && !shared; o = o->next)
            shared = o != l && ((KivIdiotsChordPitch *) o->data)->m_line == line;
        // A line is handled once, at its first chord pitch, however many pitches lie on it.
        if (!shared || std::find(marked.begin(), marked.end(), line) != marked.end()) continue;
        marked.push_back(line);
        bool first = true;
        // The note is the lowest pitch, so on its line it sets the state and the chord pitches
        // leave that alone. With direction 0 for the note and 1 for a chord pitch, they show a
        // natural and a sharp, and the state keeps the natural's mark.
        if (line == m_line) {
            m_accidental = explicitAccidental(ownDirection);
            KivNote::setStateByte(state, line, markOf(m_accidental));
            first = false;
        }
        size_t i = 0;
        // The index advances in the loop header so that it also counts the pitches skipped for
        // lying on another line.
        for (GList *o = m_chord_pitches; o != nullptr; o = o->next, i++) {
            KivIdiotsChordPitch *cp = (KivIdiotsChordPitch *) o->data;
            if (cp->m_line != line) continue;
            cp->m_accidental = explicitAccidental(directions[i]);
            if (first) KivNote::setStateByte(state, line, markOf(cp->m_accidental));
            first = false;
        }
    }
}
