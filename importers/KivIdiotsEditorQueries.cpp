// The MIDI-to-notes editor's queries: instruments, time signatures and measures, keys and
// tempo changes at a time.

#include <algorithm>
#include <cstdio>

#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsTimedEvent.h"
#include "resources/KivResource.h"

namespace {

// Measure length in ticks before the first time signature, the same 64 × 720720 = 46126080 as the
// unit below implies.
constexpr unsigned long long WHOLE = 46126080ULL;
// Divides ticks into short numbers for the debug messages, where a time is printed both ways.
constexpr unsigned long long NOTE_64_TICKS = 720720ULL;

}   // namespace

// ---------------------------------------------------------------------------------------------
// Instruments

int KivIdiotsEditor::getNumberOfInstruments() const
{
    return (int) g_list_length(m_instruments);
}

// Shared lookup of the per-instrument queries. An index below zero or past the end aborts with the
// caller's name, and the last line relies on Abort not returning.
KivIdiotsInstrument *KivIdiotsEditor::getInstrument(int n, const char *caller) const
{
    GList *l = n >= 0 ? g_list_nth(m_instruments, (guint) n) : nullptr;
    if (l == nullptr) KivResource::Abort(caller);
    return (KivIdiotsInstrument *) l->data;
}

const char *KivIdiotsEditor::getInstrumentName(int n) const
{
    return getInstrument(n, "KivIdiotsEditor::getInstrumentName")->getName();
}

int KivIdiotsEditor::getClef(int n) const
{
    return getInstrument(n, "KivIdiotsEditor::getClef")->m_clef;
}

int KivIdiotsEditor::getOctaveShift(int n) const
{
    return getInstrument(n, "KivIdiotsEditor::getOctaveShift")->m_octave_shift;
}

int KivIdiotsEditor::getVolume(int n) const
{
    return getInstrument(n, "KivIdiotsEditor::getVolume")->m_volume;
}

// A negative program marks an instrument without a program of its own; callers get 0 for it, and
// getChannel sends it to channel 9.
int KivIdiotsEditor::getMidiPgm(int n) const
{
    int program = getInstrument(n, "KivIdiotsEditor::getMidiPgm")->m_midi_program;
    return program < 0 ? 0 : program;
}

// Channels count from 0, so 9 is General MIDI's percussion channel. A negative program overrides
// the stored channel.
int KivIdiotsEditor::getChannel(int n) const
{
    const KivIdiotsInstrument *inst = getInstrument(n, "KivIdiotsEditor::getChannel");
    return inst->m_midi_program < 0 ? 9 : inst->m_channel;
}

// Stores both values unchecked. A negative program makes getChannel answer 9 whatever channel is
// given here.
void KivIdiotsEditor::changeChannelAndPgm(int n, int channel, int program)
{
    KivIdiotsInstrument *inst = getInstrument(n, "KivIdiotsEditor::changeChannelAndPgm");
    inst->m_channel = channel;
    inst->m_midi_program = program;
}

// Start key of an instrument. The first key event in the list decides: at time 0 its value is
// returned, while a later one means the piece starts with key 0. Channel 9 has no key and gets 0.
int KivIdiotsEditor::getKeySignature(int n) const
{
    if (getInstrument(n, "KivIdiotsEditor::getKeySignature")->m_channel == 9) return 0;
    for (GList *l = m_specials; l != nullptr; l = l->next) {
        const KivIdiotsTimedEvent *s = (const KivIdiotsTimedEvent *) l->data;
        if (s->m_kind != KivIdiotsTimedEvent::KEY) continue;
        return s->m_time == 0 ? s->m_value : 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Time signatures and measures

void KivIdiotsEditor::refreshIndex() const
{
    // The indexes are rebuilt only when the version of the specials has moved on, so a change to
    // the list or its events that leaves the version alone would leave old times, or pointers to
    // deleted events, in use.
    if (m_index_version == m_specials_version) return;
    m_timesig_index.clear();
    m_key_index.clear();
    m_tempo_index.clear();
    for (GList *l = m_specials; l != nullptr; l = l->next) {
        KivIdiotsTimedEvent *s = (KivIdiotsTimedEvent *) l->data;
        switch (s->m_kind) {
        case KivIdiotsTimedEvent::TIME_SIGNATURE:
            // Signatures are copied with their measure length worked out, while keys and tempos
            // are kept as pointers to the list's own events.
            m_timesig_index.push_back({s->m_time, measureLength(s->m_value, s->m_extra), s->m_value, s->m_extra});
            break;
        case KivIdiotsTimedEvent::KEY: m_key_index.push_back(s); break;
        case KivIdiotsTimedEvent::TEMPO: m_tempo_index.push_back(s); break;
        default: break;
        }
    }
    auto byTime = [](const KivIdiotsTimedEvent *a, const KivIdiotsTimedEvent *b) { return a->m_time < b->m_time; };
    // The list is kept sorted; a stable sort keeps the list order of equal times.
    std::stable_sort(m_key_index.begin(), m_key_index.end(), byTime);
    std::stable_sort(m_tempo_index.begin(), m_tempo_index.end(), byTime);
    std::stable_sort(m_timesig_index.begin(), m_timesig_index.end(),
                     [](const TimeSigEntry &a, const TimeSigEntry &b) { return a.m_time < b.m_time; });
    // Index of the first signature that does not fall on a measure start of the one before; the
    // size of the index means there is none. Queries compare it with the number of signatures they
    // rely on, so a bad one late in the piece does not disturb questions about earlier times.
    m_timesig_bad = m_timesig_index.size();
    unsigned long long previous = 0;
    unsigned long long length = WHOLE;
    for (size_t i = 0; i < m_timesig_index.size(); i++) {
        // The first signature is measured from time 0 in WHOLE units. With 4/4 at 0 and the next
        // signature two and a half measures later, the remainder is half a measure and the bad
        // index becomes 1.
        if ((m_timesig_index[i].m_time - previous) % length != 0) {
            m_timesig_bad = i;
            break;
        }
        previous = m_timesig_index[i].m_time;
        length = m_timesig_index[i].m_length;
    }
    m_index_version = m_specials_version;
}

// Returns how many signatures start at or before t, or strictly before t with strict. The one in
// force is therefore entry result - 1, and 0 means the default 4/4 still holds.
size_t KivIdiotsEditor::timeSigIndexAt(unsigned long long t, bool strict) const
{
    refreshIndex();
    auto it = strict ? std::lower_bound(m_timesig_index.begin(), m_timesig_index.end(), t,
                                        [](const TimeSigEntry &e, unsigned long long v) { return e.m_time < v; })
                     : std::upper_bound(m_timesig_index.begin(), m_timesig_index.end(), t,
                                        [](unsigned long long v, const TimeSigEntry &e) { return v < e.m_time; });
    return (size_t) (it - m_timesig_index.begin());
}

// Consecutive signatures up to entry count - 1 must lie whole measures of the earlier apart.
void KivIdiotsEditor::checkTimeSigs(size_t count, unsigned long long t, const char *text, const char *abortText) const
{
    // Repeats the test of refreshIndex to find the values for the message. Callers come here only
    // when their count reaches past m_timesig_bad, so the usual query skips this walk.
    unsigned long long previous = 0;
    unsigned long long length = WHOLE;
    for (size_t i = 0; i < count; i++) {
        const TimeSigEntry &e = m_timesig_index[i];
        unsigned long long diff = e.m_time - previous;
        if (diff % length != 0) {
            // Twelve values follow the two texts, each time in ticks and in units of
            // NOTE_64_TICKS; the callers' format strings have to keep this number and order.
            KivResource::debugMessage(2, text, t, t / NOTE_64_TICKS, e.m_time, e.m_time / NOTE_64_TICKS, previous, previous / NOTE_64_TICKS,
                   diff, diff / NOTE_64_TICKS, length, length / NOTE_64_TICKS, diff % length,
                   (diff % length) / NOTE_64_TICKS);
            KivResource::Abort(abortText);
        }
        previous = e.m_time;
        length = e.m_length;
    }
}

// Numerator of the first signature at time 0, or 4 if there is none. The loop ends at the first
// later event, which relies on the list being sorted.
int KivIdiotsEditor::getNumerator() const
{
    for (GList *l = m_specials; l != nullptr && ((KivIdiotsTimedEvent *) l->data)->m_time == 0; l = l->next) {
        const KivIdiotsTimedEvent *s = (const KivIdiotsTimedEvent *) l->data;
        if (s->m_kind == KivIdiotsTimedEvent::TIME_SIGNATURE) return s->m_value;
    }
    return 4;
}

// Counterpart of getNumerator: it stops at the same event, so the two results belong together.
int KivIdiotsEditor::getDenominator() const
{
    for (GList *l = m_specials; l != nullptr && ((KivIdiotsTimedEvent *) l->data)->m_time == 0; l = l->next) {
        const KivIdiotsTimedEvent *s = (const KivIdiotsTimedEvent *) l->data;
        if (s->m_kind == KivIdiotsTimedEvent::TIME_SIGNATURE) return s->m_extra;
    }
    return 4;
}

// Signature in force at t; one that starts exactly at t already counts. Unlike getMeasureNumber it
// does not check that signatures lie on measure starts.
void KivIdiotsEditor::getTimeSigAt(unsigned long long t, int *numerator, int *denominator) const
{
    size_t count = timeSigIndexAt(t, false);
    *numerator = count == 0 ? 4 : m_timesig_index[count - 1].m_numerator;
    *denominator = count == 0 ? 4 : m_timesig_index[count - 1].m_denominator;
}

// Yields the signature in force at t, not a number of measures. It first aborts if a signature up
// to t is off the measure grid.
void KivIdiotsEditor::getMeasureNumber(unsigned long long t, int *numerator, int *denominator) const
{
    size_t count = timeSigIndexAt(t, false);
    if (count > m_timesig_bad)
        checkTimeSigs(count, t,
                  "start_time = %llu(%llu), %llu(%llu) - %llu(%llu) = %llu(%llu), duration = %llu(%llu) mod = "
                  "%llu(%llu)\n",
                  "KivIdiotsEditor::getMeasureNumber");
    *numerator = count == 0 ? 4 : m_timesig_index[count - 1].m_numerator;
    *denominator = count == 0 ? 4 : m_timesig_index[count - 1].m_denominator;
}

// The argument has to be the start of a measure, because one measure length is simply added to it.
unsigned long long KivIdiotsEditor::getMeasureEnd(unsigned long long measureStart) const
{
    int numerator = 4, denominator = 4;
    getTimeSigAt(measureStart, &numerator, &denominator);
    return measureStart + measureLength(numerator, denominator);
}

// Rounds t down to a measure start, counted from the signature in force. Strict leaves a signature
// at t itself out, so t is measured by the one before.
unsigned long long KivIdiotsEditor::getMeasureStart(unsigned long long t, bool strict) const
{
    size_t count = timeSigIndexAt(t, strict);
    if (count > m_timesig_index.size()) KivResource::Abort("KivIdiotsEditor::getMeasureStart(2)");
    unsigned long long origin = count == 0 ? 0 : m_timesig_index[count - 1].m_time;
    unsigned long long length = count == 0 ? WHOLE : m_timesig_index[count - 1].m_length;
    if (count > m_timesig_bad)
        checkTimeSigs(count, t,
                      "sample_time = %llu(%llu), %llu(%llu) - %llu(%llu) = %llu(%llu), duration = %llu(%llu) mod = "
                      "%llu(%llu)\n",
                      "KivIdiotsEditor::getMeasureStart(1)");
    if (t < origin) return origin;   // only with strict and t on the signature itself
    // Integer division drops the part measure: without signatures, t = 100000000 gives 2 ×
    // 46126080 = 92252160.
    return origin + (t - origin) / length * length;
}

// First measure start after t; a t on a measure start gives the following one. The result 0 means
// that it lies at or beyond the limit, which is unambiguous because a real result is greater than
// 0. From t = 0 without signatures it is 46126080, or 0 if that is also the limit.
unsigned long long KivIdiotsEditor::getNextMeasureStart(unsigned long long t, unsigned long long limit) const
{
    size_t count = timeSigIndexAt(t, false);
    unsigned long long origin = count == 0 ? 0 : m_timesig_index[count - 1].m_time;
    unsigned long long length = count == 0 ? WHOLE : m_timesig_index[count - 1].m_length;
    unsigned long long next = origin + ((t - origin) / length + 1) * length;
    return next < limit ? next : 0;
}

// ---------------------------------------------------------------------------------------------
// Keys and tempo

int KivIdiotsEditor::getKeyAt(unsigned long long t, int outputChannel) const
{
    // Channel 9 is percussion, which is given no key.
    if (outputChannel == 9) return 0;
    refreshIndex();
    auto it = std::upper_bound(m_key_index.begin(), m_key_index.end(), t,
                               [](unsigned long long v, const KivIdiotsTimedEvent *s) { return v < s->m_time; });
    // upper_bound points behind the last key at or before t, so the entry before it is in force.
    // Of several keys at one time the last in the list wins.
    return it == m_key_index.begin() ? 0 : (*(it - 1))->m_value;
}

// Reports the latest key event after *queryTime and up to t, then moves *queryTime to t so that
// the next call does not report it again. With keys at 0 and 500, query time 0 and t = 600, the
// one at 500 is returned. On false neither output is touched.
bool KivIdiotsEditor::getKeyChange(unsigned long long t, int *key, unsigned long long *queryTime) const
{
    refreshIndex();
    auto it = std::upper_bound(m_key_index.begin(), m_key_index.end(), t,
                               [](unsigned long long v, const KivIdiotsTimedEvent *s) { return v < s->m_time; });
    if (it == m_key_index.begin() || (*(it - 1))->m_time <= *queryTime) return false;
    *key = (*(it - 1))->m_value;
    *queryTime = t;
    return true;
}

// Like getKeyChange for tempos, but it also marks events as used, and so is not const. Of several
// new tempos up to t only the last is reported.
bool KivIdiotsEditor::getTempoChange(unsigned long long t, int *bpm, int currentBpm, unsigned long long *queryTime)
{
    refreshIndex();
    auto from = std::upper_bound(m_tempo_index.begin(), m_tempo_index.end(), *queryTime,
                                 [](unsigned long long v, const KivIdiotsTimedEvent *s) { return v < s->m_time; });
    auto to = std::upper_bound(from, m_tempo_index.end(), t,
                               [](unsigned long long v, const KivIdiotsTimedEvent *s) { return v < s->m_time; });
    KivIdiotsTimedEvent *last = nullptr;
    for (auto it = from; it != to; ++it) {
        // For tempo events m_extra is the used mark. Events stay marked even when the call returns
        // false because the tempo equals currentBpm, and *queryTime then stays where it was.
        if ((*it)->m_extra != 0) continue;
        (*it)->m_extra = 1;
        last = *it;
    }
    if (last == nullptr || last->m_value == currentBpm) return false;
    *bpm = last->m_value;
    *queryTime = t;
    return true;
}
