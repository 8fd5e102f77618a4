// The MIDI-to-notes editor's instrument: the volume from the first note, start snapping on a
// grid that suits the note's length, and eighth-triplet groups.

#include <cmath>
#include <unordered_set>
#include <vector>

#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "resources/KivResource.h"

namespace {

constexpr unsigned long long NOTE_64_TICKS = 720720ULL;
constexpr unsigned long long NOTE_32_TICKS = 1441440ULL;
constexpr unsigned long long NOTE_16_TICKS = 2882880ULL;
constexpr unsigned long long NOTE_8_TICKS = 5765760ULL;
constexpr unsigned long long QUARTER = 11531520ULL;
constexpr unsigned long long TRIPLET_SLOT = 3843840ULL;   // an eighth of a triplet
constexpr int TRIPLET_BEATS = 40;

unsigned long long distance(unsigned long long a, unsigned long long b)
{
    return a > b ? a - b : b - a;
}

}   // namespace

void KivIdiotsInstrument::setVolumeFromFirstNote()
{
    for (GList *l = m_voices[0]; l != nullptr; l = l->next) {
        const KivIdiotsNote *note = (const KivIdiotsNote *) l->data;
        if (!note->m_valid) continue;
        m_volume = note->m_velocity;
        return;
    }
}

// Starts go to the nearest multiple of a grid from the measure start: a 64th, a 32nd or a
// 16th, the coarsest below half the note's length. Where the eighth-triplet grid lies nearer
// to the start as played, the note remembers its triplet slot.
void KivIdiotsInstrument::snapStartTimes()
{
    for (GList *l = m_voices[0]; l != nullptr; l = l->next) {
        KivIdiotsNote *note = (KivIdiotsNote *) l->data;
        if (!note->m_valid) continue;
        const unsigned long long measureStart = m_editor->getMeasureStart(note->m_start, false);
        const unsigned long long length = note->getLength();
        const unsigned long long limit = length <= NOTE_8_TICKS ? length / 2 : NOTE_16_TICKS;
        unsigned long long grid = NOTE_64_TICKS;
        while (grid < limit) grid *= 2;
        const unsigned long long steps =
            (unsigned long long) ((double) (note->m_start - measureStart) / (double) grid + 0.5);
        note->m_start = measureStart + steps * grid;
        // A short note moved past its end keeps its place with length 0; its end is shaped later.
        if (note->m_start > note->m_end) note->m_end = note->m_start;
    }
    sortVoice(0);
    for (GList *l = m_voices[0]; l != nullptr; l = l->next) {
        KivIdiotsNote *note = (KivIdiotsNote *) l->data;
        if (!note->m_valid) continue;
        const unsigned long long measureStart = m_editor->getMeasureStart(note->m_start, false);
        const unsigned long long moved = distance(note->m_start, note->m_orig_start);
        const double fromMeasure = (double) note->m_orig_start - (double) measureStart;
        const long long slot = (long long) std::floor(fromMeasure / (double) TRIPLET_SLOT + 0.5);
        note->m_triplet_start = measureStart + (unsigned long long) (slot > 0 ? slot : 0) * TRIPLET_SLOT;
        if (slot >= 0 && slot < TRIPLET_BEATS)
            note->m_triplet_slot = distance(note->m_triplet_start, note->m_orig_start) < moved ? (int) slot : 0;
    }
}

KivIdiotsNote *KivIdiotsInstrument::findTripletPartner(GList *from, unsigned long long beatStart,
                                                       unsigned long long searchEnd, KivIdiotsNote *second,
                                                       KivIdiotsNote *third)
{
    for (GList *l = from; l != nullptr; l = l->next) {
        KivIdiotsNote *note = (KivIdiotsNote *) l->data;
        if (note->m_orig_start > searchEnd) break;
        if (!note->m_valid || note == second || note == third) continue;
        if (distance(note->m_orig_start, beatStart) > NOTE_8_TICKS) continue;
        const unsigned long long length = note->getOrigLength();
        if (length > NOTE_32_TICKS && length <= 9609600ULL) return note;
    }
    return nullptr;
}

// Per measure, the notes on the second and third eighth-triplet slot of a beat, with a note
// near the beat's start, become one group over the beat; without that partner, notes on both
// later slots become a group that begins with a rest.
void KivIdiotsInstrument::recognizeTriplets()
{
    sortVoice(0);
    int numerator = 4, denominator = 4;
    m_editor->getTimeSigAt(0, &numerator, &denominator);
    unsigned long long measureStart = 0;
    std::vector<KivIdiotsNote *> groups;
    std::unordered_set<KivIdiotsNote *> subNotes;
    GList *first = m_voices[0];
    while (first != nullptr) {
        const unsigned long long length = KivIdiotsEditor::measureLength(numerator, denominator);
        const unsigned long long measureEnd = measureStart + length;
        KivIdiotsNote *slots[3 * TRIPLET_BEATS] = {};
        GList *l = first;
        for (; l != nullptr; l = l->next) {
            KivIdiotsNote *note = (KivIdiotsNote *) l->data;
            if (note->m_start >= measureEnd) break;
            if (note->m_valid && note->m_triplet_slot > 0 && note->m_triplet_slot < 3 * TRIPLET_BEATS)
                slots[note->m_triplet_slot] = note;
        }
        if (length >= QUARTER) {
            for (int i = 1; i <= TRIPLET_BEATS && measureStart + (unsigned long long) i * QUARTER <= measureEnd; i++) {
                const unsigned long long beatStart = measureStart + (unsigned long long) (i - 1) * QUARTER;
                KivIdiotsNote *second = slots[3 * (i - 1) + 1];
                KivIdiotsNote *third = slots[3 * (i - 1) + 2];
                if (second == nullptr || !second->m_valid) continue;
                KivIdiotsNote *partner = findTripletPartner(first, beatStart, beatStart + NOTE_8_TICKS, second, third);
                KivIdiotsNote *model = partner;
                if (partner == nullptr) {
                    if (third == nullptr || !third->m_valid) continue;
                    model = second;
                }
                KivIdiotsNote *group = new KivIdiotsNote(model->m_pitch, model->m_velocity, beatStart);
                group->m_track = model->m_track;
                group->m_end = group->m_orig_end = beatStart + QUARTER;
                group->m_valid = true;
                group->m_is_triplet_note = true;
                group->m_line = model->m_line;
                group->m_accidental = model->m_accidental;
                group->m_sub_notes[0] = partner;
                group->m_sub_notes[1] = second;
                group->m_sub_notes[2] = third != nullptr && third->m_valid ? third : nullptr;
                for (KivIdiotsNote *sub : group->m_sub_notes) {
                    if (sub == nullptr) continue;
                    sub->m_valid = false;
                    subNotes.insert(sub);
                }
                groups.push_back(group);
            }
        }
        first = l;
        measureStart = measureEnd;
        m_editor->getTimeSigAt(measureStart, &numerator, &denominator);
    }
    if (groups.empty()) return;
    size_t removed = 0;
    GList *l = m_voices[0];
    while (l != nullptr) {
        GList *next = l->next;
        if (subNotes.count((KivIdiotsNote *) l->data) != 0) {
            m_voices[0] = g_list_delete_link(m_voices[0], l);
            removed++;
        }
        l = next;
    }
    if (removed != subNotes.size()) KivResource::Abort("KivIdiotsInstrument::recognizeTriplets(1)");
    for (KivIdiotsNote *group : groups) m_voices[0] = g_list_prepend(m_voices[0], group);
    sortVoice(0);
}
