// The MIDI-to-notes editor's conversion of one voice into chords, rests, triplets and key
// changes, measure by measure, with tempo and volume signs attached.

#include <cstdio>
#include <vector>

#include "importers/KivIdiotsChordPitch.h"
#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"

namespace {

// Turns one voice of an instrument into a list of chords, rests, triplets and key changes that
// fills every measure exactly. ConvertState carries the current time, which each written element
// moves forward, and the previous chord, which ties need. For each measure the main loop fills the
// gap before a note with rests, writes the note, and at the end pads up to the bar line. Voice 0
// has to be converted first, because that call also shapes the notes. A time that does not meet
// the bar line aborts the conversion.
constexpr unsigned long long NOTE_64_TICKS = 720720ULL;
constexpr unsigned long long QUARTER = 11531520ULL;
// Half a QUARTER, the written value of one triplet member; three of them are played in the time of
// one quarter.
constexpr unsigned int TRIPLET_EIGHTH = 5765760u;

// The running state of one voice's conversion.
struct ConvertState {
    KivIdiotsEditor *m_editor = nullptr;
    KivIdiotsInstrument *m_inst = nullptr;
    bool m_with_tempo = false;
    bool m_with_key_and_volume = false;
    bool m_drums = false;
    // Elements are prepended, which costs the same at any length, and the list is turned round
    // once at the end.
    GList *m_elements = nullptr;              // reversed
    unsigned long long m_time = 0;            // T
    unsigned long long m_key_query = 0;
    unsigned long long m_tempo_query = 0;
    int m_previous_key = 0;
    int m_last_tempo = -1;
    bool m_volume_seen = false;
    KivChordOrRest *m_previous_chord = nullptr;

    void append(KivChordOrRest *element) { m_elements = g_list_prepend(m_elements, element); }

    int noteHead(int line) const { return m_drums ? ((line + 1007) % 9) + 1 : NORMAL_NOTE; }

    void keyCheck()
    {
        int key = 0;
        // At time 0 the query still runs but no element is written, as m_previous_key already
        // starts with the key at 0.
        if (!m_editor->getKeyChange(m_time, &key, &m_key_query) || m_time == 0) return;
        append(new KivChordOrRest(nullptr, TYPE_KEYSIG, (uint32_t) key, m_previous_key, 0));
        m_previous_key = key;
    }

    void tempoSign(KivChordOrRest *element)
    {
        int bpm = 0;
        if (!m_editor->getTempoChange(m_time, &bpm, m_last_tempo, &m_tempo_query)) return;
        // The sign is handed its element and no pointer is kept here. The last tempo is remembered
        // unclamped, so the next query compares with the editor's own figure.
        new KivTempoSign(NOTE_4, KivTempoSign::clampTempo(bpm), element, -0.3, -1.3, true);
        m_last_tempo = bpm;
    }

    // Rests over gap ticks from T; tempo signs on them when wanted.
    void rests(unsigned long long gap, unsigned long long measureStart, unsigned long long measureLength,
               bool withTempo)
    {
        // The gap goes into static state of KivResource, which the calls below use up piece by
        // piece until one returns 0. Nothing else may use that state during the loop.
        KivResource::m_remaining_length = (unsigned int) gap;
        int dots = 0;
        for (;;) {
            const bool atStart = m_time == measureStart && measureLength <= QUARTER;
            const unsigned int value =
                KivResource::getPartLengthOrWhole(&dots, true, atStart, (unsigned int) measureLength);
            if (value == 0) break;
            KivChordOrRest *rest = new KivChordOrRest(nullptr, TYPE_REST, false, 3, dots, value, NORMAL_NOTE, 0, 0);
            append(rest);
            if (withTempo) tempoSign(rest);
            m_time += rest->getDuration((long long) measureLength);
            // A rest breaks the chain, so a later note cannot be tied to a chord before it.
            m_previous_chord = nullptr;
        }
    }

    // With struck, the notes of pitches that are not tied from before are collected there.
    KivChordOrRest *chord(const KivIdiotsNote *note, unsigned int value, int dots,
                          std::vector<KivNote *> *struck = nullptr)
    {
        KivChordOrRest *element = new KivChordOrRest(nullptr, TYPE_CHORD, false, note->m_line, dots, value,
                                                     noteHead(note->m_line), note->m_accidental, 0);
        // The constructor's own note is picked up here, before the other pitches are inserted and
        // could change which one stands first.
        if (struck != nullptr && !note->m_tied && element->m_notes != nullptr)
            struck->push_back((KivNote *) element->m_notes->data);
        for (GList *l = note->m_chord_pitches; l != nullptr; l = l->next) {
            const KivIdiotsChordPitch *cp = (const KivIdiotsChordPitch *) l->data;
            KivNote *added = new KivNote(element, cp->m_line, noteHead(cp->m_line), cp->m_accidental);
            element->insertNote(added, false);
            if (struck != nullptr && cp->m_tied == 0) struck->push_back(added);
        }
        return element;
    }

    static bool isTied(const KivIdiotsNote *note)
    {
        if (note->m_tied) return true;
        for (GList *l = note->m_chord_pitches; l != nullptr; l = l->next)
            if (((const KivIdiotsChordPitch *) l->data)->m_tied != 0) return true;
        return false;
    }

    void plainNote(const KivIdiotsNote *note, unsigned long long measureStart, unsigned long long measureLength)
    {
        // Sets the static span that the loop below takes apart into note values. A length that no
        // single value can express becomes several chords tied together.
        KivResource::setAlignedSpan(measureStart, note->m_start, (unsigned int) note->getLength());
        bool first = true;
        int dots = 0;
        for (;;) {
            const unsigned int value =
                KivResource::getAlignedPartLengthOrWhole(&dots, false, false, (unsigned int) measureLength);
            if (value == 0) break;
            std::vector<KivNote *> struck;
            // Only the first piece can contain struck pitches; the later ones merely continue the
            // sound.
            KivChordOrRest *element = chord(note, value, dots, first ? &struck : nullptr);
            append(element);
            if (m_with_tempo) tempoSign(element);
            if (first) {
                int volume = 0;
                // The flag is tested first because getVolumeChange marks the special as used; a
                // voice converted without volumes must not consume it. The first change found gets
                // no sign and only sets m_volume_seen, so signs start with the second.
                if (m_with_key_and_volume && m_inst->getVolumeChange(m_time, &volume)) {
                    if (m_volume_seen) {
                        KivVolumeSign *sign =
                            new KivVolumeSign(KivVolumeSign::determineKind(volume), element, -0.3, 1.3, true);
                        sign->m_volume = volume;
                    }
                    m_volume_seen = true;
                }
                if (isTied(note)) {
                    // Only the pitches held from before: a pitch struck again keeps its attack.
                    if (m_previous_chord != nullptr) m_previous_chord->tieAllNotes(element, false);
                    else fprintf(stderr, "cannot tie\n");
                    for (KivNote *n : struck) n->removeBackwardTie();
                }
            } else {
                // The first round has set m_previous_chord, so it is not null here.
                m_previous_chord->tieAllNotes(element, false);
            }
            first = false;
            m_previous_chord = element;
            m_time += element->getDuration((long long) measureLength);
        }
    }

    // A missing member becomes a rest of the same value, so the group has three elements in any
    // case. Volume changes are not asked for here; one that falls inside the group waits for the
    // next plain note, unless a later change overtakes it.
    void tripletGroup(const KivIdiotsNote *group)
    {
        for (int i = 0; i < KivIdiotsNote::SUB_NOTES; i++) {
            const KivIdiotsNote *sub = group->m_sub_notes[i];
            KivChordOrRest *element =
                sub != nullptr ? chord(sub, TRIPLET_EIGHTH, 0)
                               : new KivChordOrRest(nullptr, TYPE_REST, false, 3, 0, TRIPLET_EIGHTH, NORMAL_NOTE, 0, 0);
            // The last member also carries the flag that closes the tuplet.
            element->m_tuplet_val = 3 | (i == KivIdiotsNote::SUB_NOTES - 1 ? LAST_TUPLET_FLAG : 0);
            append(element);
        }
        // Time moves once for the whole group, by a quarter, not by the three written eighths,
        // which would add up to one and a half quarters.
        m_time += QUARTER;
        m_previous_chord = nullptr;
    }

    [[noreturn]] void crash(unsigned long long measureEnd, const char *text)
    {
        KivResource::debugMessage(2, "Crash: end_time = %llu(%llu, %llu), current_time = %llu(%llu, %llu)\n", measureEnd,
               measureEnd / NOTE_64_TICKS, measureEnd / QUARTER, m_time, m_time / NOTE_64_TICKS, m_time / QUARTER);
        KivResource::Abort(text);
    }
};

}   // namespace

GList *KivIdiotsInstrument::convertToKiVoNotes(KivIdiotsEditor *editor, bool withTempo, bool withKeyAndVolume,
                                               int voice, unsigned long long endTime)
{
    // Shaping works on the instrument's notes in place and in this order, so it runs once, with
    // voice 0; the other voices are read as it leaves them.
    if (voice == 0) {
        makeVolumeSpecials(m_volume_density);
        splitNotesAtMeasureStart();
        mergeChords(false);
        determineLines();
        enlargeNotesWithUnusualLength();
        findConflictingNotes();
        enlargeNotesToAvoidSmallRests();
    }
    ConvertState state;
    state.m_editor = editor;
    state.m_inst = this;
    state.m_with_tempo = withTempo;
    state.m_with_key_and_volume = withKeyAndVolume;
    state.m_drums = m_channel == 9;
    // A key change names the key it follows: at first the staff's own.
    state.m_previous_key = editor->getKeyAt(0, m_channel);

    int numerator = 4, denominator = 4;
    editor->getMeasureNumber(0, &numerator, &denominator);
    unsigned long long measureStart = 0;
    GList *l = m_voices[voice];
    for (;;) {
        const unsigned long long length = KivIdiotsEditor::measureLength(numerator, denominator);
        const unsigned long long measureEnd = measureStart + length;
        // The list position lives outside the measure loop. A note that starts at or after the bar
        // line breaks out without being passed, and the next measure takes it up again.
        for (; l != nullptr; l = l->next) {
            const KivIdiotsNote *note = (const KivIdiotsNote *) l->data;
            if (!note->m_valid) continue;
            // A start before the current time would mean overlapping notes in one voice, and the
            // unsigned gap below would wrap to a huge value.
            if (note->m_start < measureStart || note->m_start < state.m_time)
                KivResource::Abort("KivIdiotsInstrument::convertToKiVoNotes(1)");
            const unsigned long long gapEnd = note->m_start < measureEnd ? note->m_start : measureEnd;
            // Checked at the end of the previous element and again once the rests are written, so
            // a change that falls inside the gap still stands before the note.
            if (withKeyAndVolume && !state.m_drums) state.keyCheck();
            state.rests(gapEnd - state.m_time, measureStart, length, withTempo && !state.m_drums);
            if (note->m_start >= measureEnd) break;
            if (note->m_end < note->m_start) KivResource::Abort("KivIdiotsInstrument::convertToKiVoNotes(2)");
            // Notes may not cross the bar line, but may end on it: in a measure of four quarters
            // (46126080 ticks) a half note from 23063040 ends exactly at the limit.
            if (state.m_time + note->getLength() > measureEnd)
                KivResource::Abort("KivIdiotsInstrument::convertToKiVoNotes(2a)");
            if (withKeyAndVolume && !state.m_drums) state.keyCheck();
            if (note->m_is_triplet_note) state.tripletGroup(note);
            else state.plainNote(note, measureStart, length);
        }
        if (state.m_time > measureEnd) state.crash(measureEnd, "KivIdiotsInstrument::convertToKiVoNotes(3)");
        if (withKeyAndVolume) state.keyCheck();
        state.rests(measureEnd - state.m_time, measureStart, length, withTempo);
        if (state.m_time != measureEnd) state.crash(measureEnd, "KivIdiotsInstrument::convertToKiVoNotes(4)");
        measureStart = measureEnd;
        // Only whole measures are written, and at least one even for an endTime of 0. Notes that
        // start after the last measure are left out.
        if (measureEnd >= endTime) break;
        editor->getTimeSigAt(measureStart, &numerator, &denominator);
    }
    return g_list_reverse(state.m_elements);
}
