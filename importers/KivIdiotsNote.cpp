// The MIDI-to-notes editor's note: construction, chord pitches, split copies and lines.

#include "importers/KivIdiotsNote.h"

#include "importers/KivIdiotsChordPitch.h"
#include "score/KivNote.h"

KivIdiotsNote::KivIdiotsNote(int pitch, int velocity, unsigned long long time)
    : m_start(time), m_end(time), m_orig_start(time), m_orig_end(time), m_pitch(pitch), m_velocity(velocity)
{
}

KivIdiotsNote::~KivIdiotsNote()
{
    freeParts();
}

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

KivIdiotsNote *KivIdiotsNote::cloneForSplit(unsigned long long time, unsigned long long end) const
{
    KivIdiotsNote *copy = new KivIdiotsNote(m_pitch, m_velocity, time);
    copy->m_end = end;
    copy->m_orig_end = end;
    copy->m_line = m_line;
    copy->m_accidental = m_accidental;
    copy->m_valid = true;
    copy->m_tied = true;
    for (GList *l = m_chord_pitches; l != nullptr; l = l->next) {
        KivIdiotsChordPitch *cp = new KivIdiotsChordPitch(*(KivIdiotsChordPitch *) l->data);
        cp->m_tied = 1;
        copy->m_chord_pitches = g_list_append(copy->m_chord_pitches, cp);
    }
    return copy;
}

void KivIdiotsNote::addChordPitch(int pitch, bool tied)
{
    if (pitch == m_pitch) return;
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
    m_chord_pitches = g_list_insert_before(m_chord_pitches, l, cp);
}

void KivIdiotsNote::computeLine(int clef, int octaveShift, int key, signed char *state)
{
    int direction = 0;
    m_line = KivNote::pitchToLine(m_pitch, clef, key, octaveShift, &direction, 0);
    m_accidental = KivNote::determineAccidental(m_pitch, m_line, direction, state, key);
    for (GList *l = m_chord_pitches; l != nullptr; l = l->next) {
        KivIdiotsChordPitch *cp = (KivIdiotsChordPitch *) l->data;
        cp->m_line = KivNote::pitchToLine(cp->m_pitch, clef, key, octaveShift, &direction, 0);
        cp->m_accidental = KivNote::determineAccidental(cp->m_pitch, cp->m_line, direction, state, key);
    }
}
