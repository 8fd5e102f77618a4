// The MIDI-to-notes editor's first quantisation steps: timed events aligned to measures, time
// signatures handed to the score, the tempo thinned and the initial tempo taken, instrument
// volumes, start snapping, triplet recognition and the instrument split.

#include <cmath>
#include <cstdlib>

#include "importers/KivIdiotsEditor.h"
#include "importers/KivImporter.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "importers/KivIdiotsTimedEvent.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"

namespace {

// Measure length in ticks that holds until a time signature sets another one.
constexpr unsigned long long WHOLE = 46126080ULL;

}   // namespace

// Every special moves back to the start of the measure it falls in; a time signature starts
// the measures after it.
void KivIdiotsEditor::alignSpecialsToMeasures()
{
    // Moving a time signature changes the measure grid for the events behind it, and moving an
    // event can change the order, so passes repeat until one moves nothing. Alignment rounds down,
    // so times can only shrink.
    bool moved = true;
    while (moved) {
        moved = false;
        m_specials = g_list_sort(m_specials, compareSpecialsByTime);
        unsigned long long length = WHOLE;
        unsigned long long reference = 0;
        for (GList *l = m_specials; l != nullptr; l = l->next) {
            KivIdiotsTimedEvent *s = (KivIdiotsTimedEvent *) l->data;
            // Times are unsigned, so subtracting a later reference would wrap to a huge value.
            if (s->m_time < reference) continue;
            // Whole measures since the reference are kept and the rest is cut off. With reference
            // 0 and length 46126080, time 100000000 gives 2.17, truncated to 2, so the event moves
            // to 92252160.
            unsigned long long aligned =
                reference + (unsigned long long) std::trunc((double) (s->m_time - reference) / (double) length) * length;
            if (aligned != s->m_time) {
                s->m_time = aligned;
                moved = true;
            }
            if (s->m_kind == KivIdiotsTimedEvent::TIME_SIGNATURE) {
                // The reference is the signature's own time after alignment, so the events behind
                // it are counted in its measures from there.
                length = measureLength(s->m_value, s->m_extra);
                reference = s->m_time;
            }
        }
        specialsChanged();
    }
}

// Time signatures after time 0 become time changes of the score at their measure.
void KivIdiotsEditor::transferTimeSignatures(KivMainWindow *window)
{
    // Expects the list sorted and the signatures on measure starts, as alignSpecialsToMeasures
    // leaves them: the differences are unsigned, and the division drops a part measure.
    unsigned long long previous = 0;
    unsigned long long length = WHOLE;
    unsigned long long count = 0;
    for (GList *l = m_specials; l != nullptr; l = l->next) {
        KivIdiotsTimedEvent *s = (KivIdiotsTimedEvent *) l->data;
        if (s->m_kind != KivIdiotsTimedEvent::TIME_SIGNATURE) continue;
        // Adds the measures that passed under the previous signature. A 3/4 at 92252160 after a
        // 4/4 at 0 gives count 2, stored as m_measure 2 and handed to the score as measure 3.
        count += (s->m_time - previous) / length;
        s->m_measure = count;
        // A signature at time 0 is not sent here; fillParts passes it on as the start signature of
        // the parts. Without a window the measure numbers are still stored.
        if (s->m_time > 0 && window != nullptr)
            window->setMeasureTimeSignature((int) count + 1, s->m_value, s->m_extra, 0, nullptr, nullptr, nullptr,
                                            false);
        previous = s->m_time;
        length = measureLength(s->m_value, s->m_extra);
    }
}

// A tempo change less than the density (per cent) away from the last one kept is dropped.
void KivIdiotsEditor::thinOutTempoChanges()
{
    // No tempo has been kept yet, so the first one stays whatever its value.
    int kept = -1;
    GList *l = m_specials;
    while (l != nullptr) {
        GList *next = l->next;
        KivIdiotsTimedEvent *s = (KivIdiotsTimedEvent *) l->data;
        if (s->m_kind == KivIdiotsTimedEvent::TEMPO) {
            int b = s->m_value;
            // Integer per cent against the last kept tempo, not the last one seen, so a slow ramp
            // still gets through once it has drifted far enough. From 120 to 125 it is 500 / 121 =
            // 4: dropped at density 5, kept at density 4.
            if (kept > 0 && (long long) std::llabs((long long) b - kept) * 100 / (kept + 1) < m_tempo_density) {
                delete s;
                m_specials = g_list_delete_link(m_specials, l);
                // The tempo and key indexes hold pointers to these events, so the list's change
                // has to be announced after a removal.
                specialsChanged();
            } else {
                kept = b;
            }
        }
        l = next;
    }
}

// Takes the tempos at time 0 out of the list and leaves the last positive one in m_tempo_inverse
// as milliseconds per beat: 120 gives 500. The walk stops at the first later event, so it needs
// the list sorted by time.
void KivIdiotsEditor::extractInitialTempo()
{
    // Thinning comes first so that later changes are still measured against the initial tempo,
    // which the loop below removes.
    thinOutTempoChanges();
    GList *l = m_specials;
    while (l != nullptr && ((KivIdiotsTimedEvent *) l->data)->m_time == 0) {
        GList *next = l->next;
        KivIdiotsTimedEvent *s = (KivIdiotsTimedEvent *) l->data;
        if (s->m_kind == KivIdiotsTimedEvent::TEMPO) {
            if (s->m_value > 0) m_tempo_inverse = 60000.0 / s->m_value;
            delete s;
            m_specials = g_list_delete_link(m_specials, l);
            specialsChanged();
        }
        l = next;
    }
}

void KivIdiotsEditor::setInstrumentVolumes()
{
    for (GList *l = m_instruments; l != nullptr; l = l->next) ((KivIdiotsInstrument *) l->data)->setVolumeFromFirstNote();
}

void KivIdiotsEditor::snapStartTimes()
{
    for (GList *l = m_instruments; l != nullptr; l = l->next) ((KivIdiotsInstrument *) l->data)->snapStartTimes();
}

void KivIdiotsEditor::recognizeTriplets()
{
    for (GList *l = m_instruments; l != nullptr; l = l->next) ((KivIdiotsInstrument *) l->data)->recognizeTriplets();
}

// New range instruments go right after the one they came from and are not split again.
void KivIdiotsEditor::trySplitInstruments()
{
    // The cursor jumps from an instrument past the ones split off it: if A yields A1 and A2 before
    // B, the list becomes A, A1, A2, B and the walk goes on at B.
    GList *l = m_instruments;
    while (l != nullptr) {
        KivIdiotsInstrument *inst = (KivIdiotsInstrument *) l->data;
        GList *added = inst->trySplitInstrument(m_force_piano, m_dont_split);
        GList *after = l;
        for (GList *a = added; a != nullptr; a = a->next) {
            // When nothing follows, after->next is null and GLib appends at the end. Either way
            // the new node becomes after->next, which the next line steps to.
            m_instruments = g_list_insert_before(m_instruments, after->next, a->data);
            after = after->next;
        }
        // Only the list cells are freed; the instruments in them now hang in m_instruments.
        g_list_free(added);
        l = after->next;
    }
    // Names are chosen in a second pass, when the list of instruments is final.
    for (GList *i = m_instruments; i != nullptr; i = i->next) ((KivIdiotsInstrument *) i->data)->chooseTrackName();
}

// Raises the last time until the valid notes of all voices start before it: a note starting at 100
// with last time 100 makes it 101. Note ends are not looked at, and the last time is never
// lowered.
void KivIdiotsEditor::coverAllNotes()
{
    unsigned long long end = m_last_time;
    for (GList *i = m_instruments; i != nullptr; i = i->next) {
        KivIdiotsInstrument *inst = (KivIdiotsInstrument *) i->data;
        for (GList *voice : inst->m_voices)
            for (GList *l = voice; l != nullptr; l = l->next) {
                const KivIdiotsNote *note = (const KivIdiotsNote *) l->data;
                if (note->m_valid && note->m_start >= end) end = note->m_start + 1;
            }
    }
    if (end != m_last_time) setLastTime(end);
}

// An index out of range ends in getInstrument's abort. Voice 0 sets both flags of the instrument's
// conversion; other voices clear them.
GList *KivIdiotsEditor::convertToKiVoNotes(int n, int voice)
{
    KivIdiotsInstrument *inst = getInstrument(n, "KivIdiotsEditor::convertToKiVoNotes");
    return inst->convertToKiVoNotes(this, voice == 0, voice == 0, voice, m_last_time);
}

// Runs the steps in a fixed order on specials that are already aligned. Volumes, snapping and
// triplets work on the instruments as they were before the split, and coverAllNotes comes last so
// that it sees the final instruments and start times.
void KivIdiotsEditor::quantise(KivMainWindow *window, bool tripletRecognition)
{
    transferTimeSignatures(window);
    extractInitialTempo();
    setInstrumentVolumes();
    snapStartTimes();
    if (tripletRecognition) recognizeTriplets();
    trySplitInstruments();
    coverAllNotes();
}

// Copies the result into the importer's fixed array of parts; instruments beyond MAX_PARTS are
// left out. The tempo is the one extractInitialTempo stored, so quantise has to run first.
void KivIdiotsEditor::fillParts(KivImporter *importer)
{
    importer->m_upbeat_inverse = 0;
    importer->m_tempo_inverse = m_tempo_inverse;
    const int count = getNumberOfInstruments();
    importer->m_partcount = count < KivImporter::MAX_PARTS ? count : KivImporter::MAX_PARTS;
    for (int i = 0; i < importer->m_partcount; i++) {
        KivImporterPart &part = importer->m_parts[i];
        for (int v = 0; v < KivImporterPart::VOICES; v++) part.m_voices[v] = convertToKiVoNotes(i, v);
        g_strlcpy(part.m_id, "part1", sizeof(part.m_id));
        // g_strlcpy cuts a long name to the field and still ends it with a zero byte.
        g_strlcpy(part.m_name, getInstrumentName(i), sizeof(part.m_name));
        part.m_start_clef = getClef(i);
        part.m_start_octave_shift = getOctaveShift(i);
        part.m_start_key = getKeySignature(i);
        part.m_start_numerator = getNumerator();
        part.m_start_denominator = getDenominator();
        part.m_midi_program = getMidiPgm(i);
        part.m_midi_channel = getChannel(i);
        part.m_volume = getVolume(i);
    }
}
