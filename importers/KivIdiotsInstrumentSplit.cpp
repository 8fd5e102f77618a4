// The MIDI-to-notes editor's instrument split: the notes of one instrument spread over
// staves by pitch range, each range with its clef (treble 8va, treble, bass, bass 8vb).

#include "importers/KivIdiotsInstrument.h"

#include <cstring>

#include "importers/KivIdiotsNote.h"
#include "importers/KivIdiotsTimedEvent.h"
#include "resources/KivResource.h"
#include "score/KivScoreConstants.h"

namespace {

// Ranges count upwards from the lowest: 0 is bass 8vb, 1 bass, 2 treble and 3 treble 8va.
constexpr int RANGES = 4;
// Once the staves are chosen, a note goes to the one with the nearest reference pitch, whatever
// range it was counted in. With staves for ranges 1 and 2, pitch 59 counts in range 1 but lies 9
// from 50 and 8 from 67, so it moves to range 2.
const int REFERENCE_PITCH[RANGES] = {38, 50, 67, 79};

// Serves the count that decides which staves exist. Both 60 and 88 belong to range 2, 89 to range
// 3, 33 to range 0.
int rangeOf(int pitch)
{
    if (pitch > 88) return 3;
    if (pitch >= 60) return 2;
    if (pitch >= 34) return 1;
    return 0;
}

void clefOfRange(int range, bool drums, int *clef, int *octaveShift)
{
    switch (range) {
    case 3: *clef = TREBLE_CLEF; *octaveShift = 12; break;
    case 2: *clef = drums ? NEUTRAL_CLEF1 : TREBLE_CLEF; *octaveShift = 0; break;
    case 1: *clef = drums ? NEUTRAL_CLEF2 : BASS_CLEF; *octaveShift = 0; break;
    default: *clef = BASS_CLEF; *octaveShift = -12; break;
    }
}

}   // namespace

// Appends a separate copy of each volume event, so that no two instruments hold the same object.
void KivIdiotsInstrument::copyVolumeSpecials(const KivIdiotsInstrument *other)
{
    for (GList *l = other->m_volume_specials; l != nullptr; l = l->next) {
        const KivIdiotsTimedEvent *s = (const KivIdiotsTimedEvent *) l->data;
        if (s->m_kind != KivIdiotsTimedEvent::VOLUME) continue;
        m_volume_specials = g_list_append(m_volume_specials, new KivIdiotsTimedEvent(*s));
    }
}

// Counts the valid notes per range, gives each well-filled range an instrument, then deals out the
// notes. This instrument keeps the highest such range; the returned list holds the new ones, from
// high to low, and is null when none was made.
GList *KivIdiotsInstrument::trySplitInstrument(bool forcePiano, bool dontSplit)
{
    const bool drums = m_channel == 9;
    m_feed_tail = nullptr;   // notes leave voice 1
    int count[RANGES] = {};
    int total = 0;
    for (GList *l = m_voices[0]; l != nullptr; l = l->next) {
        const KivIdiotsNote *note = (const KivIdiotsNote *) l->data;
        if (!note->m_valid) continue;
        count[rangeOf(note->m_pitch)]++;
        total++;
    }
    // The extra one keeps the division below defined when there is no valid note.
    const int n = total + 1;
    // Folding the outer ranges into the middle ones leaves two staves at most.
    if (forcePiano || drums) {
        count[2] += count[3];
        count[1] += count[0];
        count[3] = count[0] = 0;
    }
    KivIdiotsInstrument *owner[RANGES] = {};
    GList *added = nullptr;
    if (!dontSplit) {
        for (int range = RANGES - 1; range >= 0; range--) {
            // The integer percentage must reach 11: of 99 valid notes, 11 give 11 and earn a
            // staff, 10 give 10 and do not.
            if (count[range] * 100 / n <= 10) continue;
            KivIdiotsInstrument *inst = this;
            if (owner[0] != nullptr || owner[1] != nullptr || owner[2] != nullptr || owner[3] != nullptr) {
                inst = new KivIdiotsInstrument(m_editor, m_volume_density);
                inst->m_midi_program = m_midi_program;
                inst->m_channel = m_channel;
                inst->m_source_channel = m_source_channel;
                inst->m_volume = m_volume;
                memcpy(inst->m_name, m_name, sizeof(m_name));
                inst->m_track_names = m_track_names;
                inst->m_index = m_index;
                inst->copyVolumeSpecials(this);
                added = g_list_append(added, inst);
            }
            clefOfRange(range, drums, &inst->m_clef, &inst->m_octave_shift);
            owner[range] = inst;
        }
    }
    // Reached when splitting is off or no valid note exists; this instrument then takes the clef
    // of its fullest range.
    if (added == nullptr && owner[0] == nullptr && owner[1] == nullptr && owner[2] == nullptr && owner[3] == nullptr) {
        int best = 0;
        if (count[1] > count[0]) best = 1;
        if (count[2] > count[0] && count[2] > count[1]) best = 2;
        // The strict comparisons let the lower range win a tie: counts 0, 5, 5, 0 choose range 1.
        if (count[3] > count[0] && count[3] > count[1] && count[3] > count[2]) best = 3;
        clefOfRange(best, drums, &m_clef, &m_octave_shift);
        return nullptr;
    }
    GList *moved[RANGES] = {};   // reversed
    GList *l = m_voices[0];
    while (l != nullptr) {
        // Fetched first because g_list_delete_link frees the current node.
        GList *next = l->next;
        KivIdiotsNote *note = (KivIdiotsNote *) l->data;
        // Notes that are not valid stay in this instrument.
        if (note->m_valid) {
            int nearest = -1;
            int nearestDistance = 0;
            for (int range = 0; range < RANGES; range++) {
                if (owner[range] == nullptr) continue;
                int d = note->m_pitch - REFERENCE_PITCH[range];
                if (d < 0) d = -d;
                // An equal distance keeps the lower range: 44 lies 6 from both 38 and 50 and goes
                // to range 0 if both have staves.
                if (nearest < 0 || d < nearestDistance) {
                    nearest = range;
                    nearestDistance = d;
                }
            }
            if (nearest < 0) KivResource::Abort("KivIdiotsInstrument::trySplitInstrument");
            KivIdiotsInstrument *target = owner[nearest];
            if (target != this) {
                m_voices[0] = g_list_delete_link(m_voices[0], l);
                moved[nearest] = g_list_prepend(moved[nearest], note);
            }
        }
        l = next;
    }
    for (int range = 0; range < RANGES; range++) {
        if (moved[range] == nullptr) continue;
        // The list was built by prepending, so reversing it restores the order the notes had in
        // the source voice.
        owner[range]->m_voices[0] = g_list_concat(owner[range]->m_voices[0], g_list_reverse(moved[range]));
    }
    return added;
}
