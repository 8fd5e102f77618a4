// Pitch and accidental passes over the notes of a chord or grace note, tie upkeep across
// voices, and the rest hiding reached from the voice loops.

#include "score/KivChordOrRest.h"

#include "resources/KivResource.h"
#include "score/KivNote.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"

static inline KivNote *noteOf(GList *node)
{
    return (KivNote *) node->data;
}

// Clef kind, key and clef octave shift in force at the element's time; treble clef without
// key while the element stands outside a staff.
static void clefAndKeyOf(KivChordOrRest *element, int *clef, int *key, int *octaveShift)
{
    *clef = TREBLE_CLEF;
    *key = 0;
    *octaveShift = 0;
    KivStaff *staff = element->getStaff();
    if (staff) staff->getCurrentClefAndKeysig(element->m_midi_time, clef, key, octaveShift);
}

// A chord turned into a rest keeps its notes, but they neither sound nor show.
static bool hasSoundingNotes(const KivChordOrRest *element)
{
    return (element->isChord() || element->isGrace()) && element->m_notes;
}

static void relayout(KivChordOrRest *element)
{
    element->reconfigure();
    element->xPositNotes();
    element->computeBbox();
}

void KivChordOrRest::collectAccidentals(signed char *accidentals)
{
    if (!accidentals || !hasSoundingNotes(this)) return;
    for (GList *l = m_notes; l; l = l->next) noteOf(l)->enterAccidental(accidentals);
}

void KivChordOrRest::removeUnneededAccidentals(int clef, int key)
{
    if (!hasSoundingNotes(this)) return;
    for (GList *l = m_notes; l; l = l->next) noteOf(l)->removeUnneededAccidental(clef, key);
}

int KivChordOrRest::getPitchOfFirstNote()
{
    KivNote *first = getFirstNote();
    if (!first) return 0;
    int clef, key, shift;
    clefAndKeyOf(this, &clef, &key, &shift);
    bool flat = false;
    return first->getPitch(clef, key, shift, 0, &flat, false);
}

void KivChordOrRest::computePitches(int semitones)
{
    if (!hasSoundingNotes(this)) return;
    int clef, key, shift;
    clefAndKeyOf(this, &clef, &key, &shift);
    for (GList *l = m_notes; l; l = l->next) noteOf(l)->setPitch(semitones, clef, key, shift);
}

void KivChordOrRest::adjustAccidentals()
{
    if (!hasSoundingNotes(this)) return;
    int clef, key, shift;
    clefAndKeyOf(this, &clef, &key, &shift);
    for (GList *l = m_notes; l; l = l->next) noteOf(l)->setLineFromPitch(clef, key, shift);
    relayout(this);
}

void KivChordOrRest::setHalfsTo(KivCommandList *commandList, int sharpsOrFlats)
{
    if (!hasSoundingNotes(this)) return;
    int clef, key, shift;
    clefAndKeyOf(this, &clef, &key, &shift);
    for (GList *l = m_notes; l; l = l->next)
        noteOf(l)->changeAccidentalByPitch(commandList, sharpsOrFlats, clef, key, shift);
    relayout(this);
}

void KivChordOrRest::shiftNotes(int lineDist)
{
    if (!hasSoundingNotes(this)) return;
    for (GList *l = m_notes; l; l = l->next) noteOf(l)->shiftLine(lineDist);
    relayout(this);
}

void KivChordOrRest::computeTies()
{
    for (GList *l = m_notes; l; l = l->next) noteOf(l)->computeTieGeometry();
}

// A tie binds notes of one voice; a partner in another voice (or outside every voice) is
// let go on both sides.
static bool inOtherVoice(KivNote *partner, int voiceNr)
{
    KivVoice *voice = partner->getVoice();
    return !voice || voice->m_voice_nr != voiceNr;
}

void KivChordOrRest::checkTiesAcrossVoices()
{
    if (!m_voice) return;
    int voiceNr = m_voice->m_voice_nr;
    for (GList *l = m_notes; l; l = l->next) {
        KivNote *note = noteOf(l);
        if (note->m_tied_backward && inOtherVoice(note->m_tied_backward, voiceNr)) note->removeBackwardTie();
        if (note->m_tied_forward && inOtherVoice(note->m_tied_forward, voiceNr)) note->removeForwardTie();
    }
}
