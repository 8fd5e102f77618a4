// The MIDI-to-notes editor's note shaping before the conversion: volume changes from
// velocities, notes crossing barlines, chords, staff lines, lengths that write as few note
// values as possible, voices for overlapping notes, and no small rests.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "importers/KivIdiotsChordPitch.h"
#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "importers/KivIdiotsTimedEvent.h"
#include "resources/KivResource.h"
#include "score/KivNote.h"

namespace {

// Shapes notes by rewriting their ends, validity, links and voices in place. Splitting at barlines
// links a note to its tied copies, and chord merging and the first lengthening pass read those
// links, so both must run before findConflictingNotes, which clears them. Merged notes stay in
// their list as invalid, which is why the loops test m_valid. The last lengthening pass works
// inside single voices and so needs the voices already assigned. Both lengthening passes choose
// ends through findEndTime, which weighs written values with compute_weight.
constexpr unsigned long long WHOLE = 46126080ULL;
constexpr unsigned long long NOTE_64_TICKS = 720720ULL;
constexpr unsigned long long NOTE_16_TICKS = 2882880ULL;
constexpr unsigned long long NOTE_8_TICKS = 5765760ULL;
const unsigned long long END_GRIDS[] = {23063040ULL, 11531520ULL, 5765760ULL, 2882880ULL, 1441440ULL, 720720ULL};

// A note keeps at least a 64th where the bound leaves room, so that no note vanishes for being
// short.
unsigned long long shortestEnd(unsigned long long start, unsigned long long bound)
{
    return start + NOTE_64_TICKS < bound ? start + NOTE_64_TICKS : bound;
}

// Notes of one start join in a chord when their lengths differ by less than half the longer.
bool similarLengths(const KivIdiotsNote *a, const KivIdiotsNote *b)
{
    const unsigned long long la = a->getLength(), lb = b->getLength();
    const unsigned long long longer = la > lb ? la : lb;
    const unsigned long long diff = la > lb ? la - lb : lb - la;
    // With lengths 8 and 5 the doubled difference is 6, below 8, so they join; 8 and 4 give 8 and
    // do not. The comparison is strict, so two notes of length 0 do not join either.
    return 2 * diff < longer;
}

// Two notes of one start may join when they and their tied copies measure by measure do: a
// chord's held pitches then go on together as one chord, in one voice.
bool chainsJoin(const KivIdiotsNote *a, const KivIdiotsNote *b)
{
    // The walk stops when either chain runs out, so further copies of the longer chain are not
    // compared and do not prevent a join.
    for (; a != nullptr && b != nullptr; a = a->m_continuation, b = b->m_continuation)
        if (!similarLengths(a, b)) return false;
    return true;
}

// The next valid note after node with another start than note's, or null.
KivIdiotsNote *nextWithOtherStart(GList *node, const KivIdiotsNote *note)
{
    for (GList *l = node->next; l != nullptr; l = l->next) {
        KivIdiotsNote *next = (KivIdiotsNote *) l->data;
        if (next->m_valid && next->m_start != note->m_start) return next;
    }
    return nullptr;
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Volume changes

void KivIdiotsInstrument::makeVolumeSpecials(int volumeDensity)
{
    GList *tail = g_list_last(m_volume_specials);
    // The value -1 marks that no level has been set yet, so the first valid note gets an event
    // whatever its velocity.
    int base = -1;
    for (GList *l = m_voices[0]; l != nullptr; l = l->next) {
        const KivIdiotsNote *note = (const KivIdiotsNote *) l->data;
        if (!note->m_valid) continue;
        const int v = note->m_velocity;
        // The change is measured in whole percent of the last written level plus one, which keeps
        // a level of 0 from dividing by zero. With base 79 and density 10, velocity 87 gives 800 /
        // 80 = 10 and is passed over, while 88 gives 11 and writes an event. The base moves only
        // when an event is written, so a slow crescendo adds up until it crosses the threshold.
        if (base >= 0 && (long long) std::llabs((long long) v - base) * 100 / (base + 1) <= volumeDensity) continue;
        base = v;
        KivIdiotsTimedEvent *special = new KivIdiotsTimedEvent(KivIdiotsTimedEvent::VOLUME, note->m_start, v, 0);
        // An event strictly later than the tail goes to the end without walking the list. An equal
        // or earlier time, possible when the list already held events, takes the ordered insertion
        // below.
        if (tail == nullptr || ((KivIdiotsTimedEvent *) tail->data)->m_time < special->m_time) {
            if (tail == nullptr) {
                m_volume_specials = g_list_append(nullptr, special);
                tail = m_volume_specials;
            } else {
                tail = g_list_append(tail, special)->next;
            }
            continue;
        }
        GList *at = m_volume_specials;
        while (at != nullptr && KivIdiotsEditor::compareSpecialsByTime(at->data, special) < 0) at = at->next;
        m_volume_specials = g_list_insert_before(m_volume_specials, at, special);
    }
}

// ---------------------------------------------------------------------------------------------
// Barlines

// A note crossing a barline keeps its start; an end just after the barline moves back to it,
// otherwise the note ends there and a tied copy carries the rest.
void KivIdiotsInstrument::splitNotesAtMeasureStart()
{
    for (int v = 0; v < VOICES; v++) {
        GList *l = m_voices[v];
        while (l != nullptr) {
            KivIdiotsNote *note = (KivIdiotsNote *) l->data;
            GList *last = l;
            if (note->m_valid) {
                const unsigned long long length = note->getLength();
                // The tolerance is a quarter of the note's length, with the length capped at a
                // whole. It is taken once from the unsplit note and stays the same for its copies.
                // A half note of 23063040 ticks gets 5765760, so a tail of less than an eighth
                // beyond the barline is cut off.
                const unsigned long long tolerance = (length < WHOLE ? length : WHOLE) / 4;
                unsigned long long position = note->m_start;
                for (;;) {
                    const unsigned long long barline = m_editor->getNextMeasureStart(position, note->m_end);
                    if (barline == 0 || barline <= position) break;
                    // A triplet group fills one beat of a measure, so one that crosses a barline
                    // means an earlier step went wrong.
                    if (note->m_is_triplet_note) KivResource::Abort("KivIdiotsInstrument::splitNotesAtMeasureStart(1)");
                    if (note->m_end - barline < tolerance) {
                        note->m_end = barline;
                        note->m_ends_at_barline = true;
                        break;
                    }
                    if (note->m_end <= note->m_start || note->m_end - note->m_start < tolerance) {
                        note->m_valid = false;
                        break;
                    }
                    const unsigned long long oldEnd = note->m_end;
                    note->m_end = barline;
                    note->m_ends_at_barline = true;
                    // This catches short notes whose tolerance is below a 16th. An eighth has a
                    // tolerance of 1441440; if it reaches 2000000 ticks past the barline it is cut
                    // there, and the rest is too short to deserve a copy.
                    if (oldEnd - barline < NOTE_16_TICKS) break;
                    KivIdiotsNote *copy = note->cloneForSplit(barline, oldEnd);
                    copy->m_start_moved = true;
                    // The link is set in both directions: mergeChords compares and joins chains
                    // through it, and findConflictingNotes uses it to keep a held note in its
                    // voice.
                    copy->m_tied_from = note;
                    note->m_continuation = copy;
                    // The copy opens a new measure, so its accidental is worked out from an empty
                    // state, as determineLines does at a measure change.
                    signed char state[ACC_STATE_SIZE] = {};
                    copy->computeLine(m_clef, m_octave_shift, m_editor->getKeyAt(barline, m_channel), state);
                    m_voices[v] = g_list_insert_before(m_voices[v], last->next, copy);
                    // Moving last onto the copy makes the outer loop continue behind it, so a copy
                    // is not split a second time from there. The copy itself may cross further
                    // barlines; the inner loop handles that with the copy as the current note.
                    last = last->next;
                    if (last == nullptr || last->data != copy)
                        KivResource::Abort("KivIdiotsInstrument::splitNotesAtMeasureStart(3)");
                    note = copy;
                    position = barline;
                }
            }
            l = last->next;
        }
        // Copies sit directly behind their originals, ahead of notes that may start earlier, so
        // start order has to be restored.
        sortVoice(v);
    }
}

// ---------------------------------------------------------------------------------------------
// Chords

// Tied copies of notes that joined in one chord join again; a tied copy joins no other note
// held from before the barline.
void KivIdiotsInstrument::mergeChords(bool allVoices)
{
    for (int v = 0; v < (allVoices ? VOICES : 1); v++) {
        // Going in start order forms a chord before the copies behind the next barline are
        // compared, so those copies can see that their originals joined.
        for (GList *l = m_voices[v]; l != nullptr; l = l->next) {
            KivIdiotsNote *q = (KivIdiotsNote *) l->data;
            if (!q->m_valid || q->m_is_triplet_note) continue;
            for (GList *m = l->next; m != nullptr; m = m->next) {
                KivIdiotsNote *s = (KivIdiotsNote *) m->data;
                if (s->m_start != q->m_start) {
                    if (s->m_start > q->m_start) break;   // sorted by start
                    continue;
                }
                // The starts are equal here, so the last test holds when q has no length; such a
                // note absorbs nothing.
                if (!s->m_valid || s->m_is_triplet_note || s->m_start >= q->m_end) continue;
                KivIdiotsNote *heldQ = q->continuedChord(), *heldS = s->continuedChord();
                // Two held notes join only when they continue the same chord, and then their
                // lengths are not compared. If one or neither is held, the lengths along both
                // chains decide.
                if (heldQ != nullptr && heldS != nullptr) {
                    if (heldQ != heldS) continue;
                } else if (!chainsJoin(q, s)) {
                    continue;
                }
                // The chord takes over the links q lacks, so it still counts as held from before
                // or as carried on. Its own end stays as it was unless s is carried on and ends
                // later.
                if (heldQ == nullptr) q->m_tied_from = s->m_tied_from;
                if (q->m_continuation == nullptr) q->m_continuation = s->m_continuation;
                // A chord held on past the barline reaches it.
                if (s->m_continuation != nullptr && s->m_end > q->m_end) q->m_end = s->m_end;
                s->m_merged_into = q;
                q->addChordPitch(s->m_pitch, s->m_tied);
                // s may already be a chord itself, so its collected pitches move along with its
                // main one.
                for (GList *c = s->m_chord_pitches; c != nullptr; c = c->next) {
                    const KivIdiotsChordPitch *cp = (const KivIdiotsChordPitch *) c->data;
                    q->addChordPitch(cp->m_pitch, cp->m_tied != 0);
                }
                s->m_valid = false;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Lines

void KivIdiotsInstrument::determineLines()
{
    // The accidental state is passed from note to note, so a line or accidental can depend on
    // earlier notes of the measure. This is why the notes must come in start order and why the
    // state is cleared when a new measure begins.
    signed char state[ACC_STATE_SIZE] = {};
    unsigned long long measureEnd = 0;
    unsigned long long previousStart = 0;
    for (GList *l = m_voices[0]; l != nullptr; l = l->next) {
        KivIdiotsNote *note = (KivIdiotsNote *) l->data;
        if (!note->m_valid) continue;
        if (note->m_start < previousStart) KivResource::Abort("KivIdiotsInstrument::determineLines");
        previousStart = note->m_start;
        if (note->m_start >= measureEnd || measureEnd == 0) {
            const unsigned long long measureStart = m_editor->getMeasureStart(note->m_start, false);
            measureEnd = m_editor->getMeasureEnd(measureStart);
            for (signed char &b : state) b = 0;
        }
        const int key = m_editor->getKeyAt(note->m_start, m_channel);
        if (!note->m_is_triplet_note) {
            note->computeLine(m_clef, m_octave_shift, key, state);
            continue;
        }
        // The sub-notes share the measure's state in slot order. The group takes its line, pitch
        // and accidental from the first one present, since the first slot may be a rest.
        bool first = true;
        for (KivIdiotsNote *sub : note->m_sub_notes) {
            if (sub == nullptr) continue;
            sub->computeLine(m_clef, m_octave_shift, key, state);
            if (first) {
                note->m_line = sub->m_line;
                note->m_pitch = sub->m_pitch;
                note->m_accidental = sub->m_accidental;
                first = false;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Lengths

int KivIdiotsInstrument::compute_weight(unsigned long long from, unsigned long long to, bool asRest)
{
    if (to < from) KivResource::Abort("KivIdiotsInstrument::compute_weight");
    // The narrowing holds spans of up to 93 wholes; a longer one would lose its high bits and be
    // weighed wrongly.
    unsigned int remaining = (unsigned int) (to - from);
    int cost = 0;
    int dots = 0;
    while (KivResource::getPartLength(&remaining, &dots) != 0) {
        // Rests cost more than notes, and dots cost extra, so filling a gap with a longer note
        // usually beats leaving a rest. A quarter costs 1, while an eighth followed by an eighth
        // rest costs 1 + 4 = 5.
        if (asRest) cost += dots > 0 ? 6 : 4;
        else cost += dots > 0 ? 2 : 1;
    }
    return cost;
}

// Candidates on the grids from a half down to a 64th, after the note's middle and up to the
// limit; the cheapest of writing the note to it and rests from it to the bound wins. Without
// a candidate the note keeps a 64th (where the bound leaves room).
unsigned long long KivIdiotsInstrument::findEndTime(unsigned long long start, unsigned long long end,
                                                    unsigned long long limit, unsigned long long bound,
                                                    unsigned long long measureStart)
{
    if (limit > bound) KivResource::Abort("KivIdiotsInstrument::findEndTime");
    const unsigned long long mid = start + (end > start ? end - start : 0) / 2;
    int best = 10000;
    unsigned long long bestEnd = 0;
    for (unsigned long long grid : END_GRIDS) {
        // The first candidate is the grid line strictly after the middle, counted from the measure
        // start and not from the note. With the middle at 4000000 ticks, the eighth grid begins at
        // 5765760 and the quarter grid at 11531520.
        unsigned long long c = mid < measureStart ? measureStart : measureStart + ((mid - measureStart) / grid + 1) * grid;
        if (c == mid) c += grid;
        for (; c <= limit; c += grid) {
            const int cost = compute_weight(start, c, false) + compute_weight(c, bound, true);
            // The strict comparison lets the first candidate found win a tie, which favours
            // coarser grids and, within one grid, earlier ends.
            if (cost < best) {
                best = cost;
                bestEnd = c;
            }
        }
    }
    return bestEnd != 0 ? bestEnd : shortestEnd(start, bound);
}

void KivIdiotsInstrument::enlargeNotesWithUnusualLength()
{
    sortVoice(0);
    unsigned long long measureStart = 0, measureEnd = 0;
    for (GList *l = m_voices[0]; l != nullptr; l = l->next) {
        KivIdiotsNote *note = (KivIdiotsNote *) l->data;
        if (!note->m_valid || note->m_is_triplet_note) continue;
        // A note a tied copy carries on keeps its end on the barline.
        if (note->m_continuation != nullptr) continue;
        if (measureEnd == 0 || note->m_start >= measureEnd) {
            measureStart = m_editor->getMeasureStart(note->m_start, false);
            measureEnd = m_editor->getMeasureEnd(measureStart);
        }
        const unsigned long long length = note->getLength();
        unsigned long long bound = measureEnd;
        const KivIdiotsNote *next = nextWithOtherStart(l, note);
        if (next != nullptr && next->m_start <= measureEnd) {
            if (next->m_start <= note->m_start)
                KivResource::Abort("KivIdiotsInstrument::enlargeNotesWithUnusualLength(3)");
            // A following note bounds this one when it starts at three fifths of the length or
            // later. For length 10, a start 6 later counts (30 >= 30), but 5 later does not (25 <
            // 30). Such a real overlap is kept, and findConflictingNotes then puts the two in
            // different voices.
            if (5 * (next->m_start - note->m_start) >= 3 * length) bound = next->m_start;
        }
        // Notes shorter than an eighth may grow to four times their length, others to one and a
        // half. A note of 8000000 ticks at the measure start, with the next one a quarter later,
        // gets 12000000, cut to 11531520, and is written as a quarter.
        unsigned long long limit = note->m_start + (length < NOTE_8_TICKS ? 4 * length : length * 3 / 2);
        // A very short or empty note has hardly any limit of its own, so it is raised to a 64th
        // first; the bound is applied afterwards because it must win.
        if (limit < shortestEnd(note->m_start, bound)) limit = shortestEnd(note->m_start, bound);
        if (limit > bound) limit = bound;
        note->m_end_limit = limit;
        if (limit <= note->m_start) {
            note->m_valid = false;
            continue;
        }
        note->m_end = findEndTime(note->m_start, note->m_end, limit, bound, measureStart);
    }
}

// Notes in start order take the first voice free at their start; a tied copy goes on in the
// voice of the note it continues, before other notes of its start. A note with no voice free
// is dropped.
void KivIdiotsInstrument::findConflictingNotes()
{
    std::vector<KivIdiotsNote *> notes;
    GList *others[VOICES] = {};   // notes that are not valid, each in its voice
    for (int v = 0; v < VOICES; v++) {
        sortVoice(v);
        for (GList *l = m_voices[v]; l != nullptr; l = l->next) {
            KivIdiotsNote *note = (KivIdiotsNote *) l->data;
            if (note->m_valid) notes.push_back(note);
            else others[v] = g_list_prepend(others[v], note);
        }
        // Only the list nodes are freed; the notes themselves are now held by the vector and the
        // lists of invalid notes.
        g_list_free(m_voices[v]);
        m_voices[v] = nullptr;
    }
    std::stable_sort(notes.begin(), notes.end(), [](const KivIdiotsNote *a, const KivIdiotsNote *b) {
        if (a->m_start != b->m_start) return a->m_start < b->m_start;
        return a->m_tied_from != nullptr && b->m_tied_from == nullptr;
    });
    std::unordered_map<const KivIdiotsNote *, int> voiceOf;
    unsigned long long voiceEnd[VOICES] = {};
    GList *placed[VOICES] = {};   // reversed
    std::vector<KivIdiotsNote *> dropped;
    for (KivIdiotsNote *note : notes) {
        int voice = -1;
        const KivIdiotsNote *held = note->continuedChord();
        auto found = held != nullptr ? voiceOf.find(held) : voiceOf.end();
        // The held chord's voice is used only if it is free by now. If that chord was dropped, or
        // its voice is taken, the note falls back to the search below.
        if (found != voiceOf.end() && voiceEnd[found->second] <= note->m_start) voice = found->second;
        // A voice is free when its last note ends at or before this start, so notes that touch can
        // share it. If A fills a half from 0, B starting on the second quarter goes to the second
        // voice, and C starting at the half returns to the first.
        for (int v = 0; voice < 0 && v < VOICES; v++)
            if (voiceEnd[v] <= note->m_start) voice = v;
        if (voice < 0) {
            dropped.push_back(note);
            continue;
        }
        voiceOf[note] = voice;
        voiceEnd[voice] = note->m_end;
        placed[voice] = g_list_prepend(placed[voice], note);
    }
    for (int v = 0; v < VOICES; v++) {
        m_voices[v] = g_list_concat(g_list_reverse(placed[v]), g_list_reverse(others[v]));
        sortVoice(v);
        for (GList *l = m_voices[v]; l != nullptr; l = l->next) {
            KivIdiotsNote *note = (KivIdiotsNote *) l->data;
            // The links are cleared before the dropped notes are deleted, since they could
            // otherwise point to freed notes. From here on, chains and chord origins can no longer
            // be followed.
            note->m_tied_from = note->m_continuation = note->m_merged_into = nullptr;
        }
    }
    for (KivIdiotsNote *note : dropped) delete note;
    for (GList *voice : m_voices)
        for (GList *l = voice; l != nullptr; l = l->next) {
            const KivIdiotsNote *note = (const KivIdiotsNote *) l->data;
            if (note->m_valid && note->m_end_limit != 0 && note->m_start >= note->m_end_limit)
                KivResource::Abort("KivIdiotsInstrument::findConflictingNotes");
        }
}

void KivIdiotsInstrument::enlargeNotesToAvoidSmallRests()
{
    for (int v = 0; v < VOICES; v++) {
        sortVoice(v);
        unsigned long long measureStart = 0, measureEnd = 0;
        for (GList *l = m_voices[v]; l != nullptr; l = l->next) {
            KivIdiotsNote *note = (KivIdiotsNote *) l->data;
            // An end fixed on a barline by the split must stay there, or the note would part from
            // its tied copy.
            if (!note->m_valid || note->m_is_triplet_note || note->m_ends_at_barline) continue;
            if (measureEnd == 0 || note->m_start >= measureEnd) {
                measureStart = m_editor->getMeasureStart(note->m_start, false);
                measureEnd = m_editor->getMeasureEnd(measureStart);
            }
            const unsigned long long length = note->getLength();
            unsigned long long bound = measureEnd;
            const KivIdiotsNote *next = nextWithOtherStart(l, note);
            if (next != nullptr && next->m_start <= measureEnd) {
                if (next->m_start <= note->m_start)
                    KivResource::Abort("KivIdiotsInstrument::enlargeNotesToAvoidSmallRests(4)");
                // Notes within a voice no longer overlap, so the next start bounds the note
                // without the three-fifths test of the first pass.
                bound = next->m_start;
            }
            // The fourfold growth applies here only below a 16th: a 32nd may reach an eighth,
            // while a 16th may gain half its length.
            unsigned long long limit = note->m_start + (length >= NOTE_16_TICKS ? length * 3 / 2 : 4 * length);
            if (limit < shortestEnd(note->m_start, bound)) limit = shortestEnd(note->m_start, bound);
            if (limit > bound) limit = bound;
            if (limit > measureEnd) KivResource::Abort("KivIdiotsInstrument::enlargeNotesToAvoidSmallRests(5)");
            // The rest is now weighed up to the next note of the same voice. An eighth with a 16th
            // rest behind it costs 5 as it stands, but 2 as a dotted eighth, so it is extended and
            // the rest disappears.
            note->m_end = findEndTime(note->m_start, note->m_end, limit, bound, measureStart);
            if (note->m_end > measureEnd) KivResource::Abort("KivIdiotsInstrument::enlargeNotesToAvoidSmallRests(7)");
        }
    }
}
