// The Standard MIDI File writer: format 1, 96 ticks per quarter, a conductor track with tempo
// and time-signature changes, then one track per staff.

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivMidiTimeSlot.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivScoreConstants.h"

namespace {

// Writes the prepared time line as a file, with exportMidi as the entry. writeMidiFile looks for
// the stop point, writes the header, then the conductor track and the staff tracks in staff order.
// A MidiTrack gathers its bytes in memory, because a chunk's length stands before its data;
// MidiWriter then sends it to the stream. MidiWriter also carries what the tracks share: the stop
// time, the program last set on a channel and whether a lyric has been written. An event is made
// of two steps, first delta or varlen for its time, then its bytes.
constexpr unsigned long long FILE_DIVISION = 96;
// Time between a tied note's end and its partner's start that still joins them (grace notes).
constexpr unsigned long long TIE_GAP = NOTE_4;
// Four groups of 7 bits, the longest delta a MIDI file may hold.
constexpr unsigned long long MAX_VARLEN = 0x0fffffff;

// File ticks of a time-line time, rounded, so that deltas between rounded times never drift.
unsigned long long fileTicks(unsigned long long time)
{
    // Whole quarters and the rest are scaled apart, which keeps the products small. Adding half of
    // NOTE_4 rounds to the nearest tick: one and a half quarters give 96 + 48 = 144.
    return (time / NOTE_4) * FILE_DIVISION + ((time % NOTE_4) * FILE_DIVISION + NOTE_4 / 2) / NOTE_4;
}

// One track's bytes, with the time of the last event written.
struct MidiTrack {
    std::string bytes;
    unsigned long long lastTicks = 0;

    void byte(int value) { bytes.push_back((char) (value & 0xff)); }
    // Cuts the value into 7-bit groups from the low end and sends them high group first, with the
    // top bit set on all but the last. 200 is 1 * 128 + 72 and becomes 0x81 0x48; 0 still gives
    // one byte.
    void varlen(unsigned long long value)
    {
        unsigned char groups[5];
        int count = 0;
        do {
            groups[count++] = (unsigned char) (value & 0x7f);
            value >>= 7;
        } while (value != 0 && count < 5);
        while (count > 1) byte(groups[--count] | 0x80);
        byte(groups[0]);
    }
    // The delta from the last event to time; gaps beyond one quantity are bridged by empty texts.
    void delta(unsigned long long time)
    {
        unsigned long long ticks = fileTicks(time);
        // A time before the last event gives a gap of 0 instead of wrapping round, and lastTicks
        // does not move back.
        unsigned long long gap = ticks > lastTicks ? ticks - lastTicks : 0;
        while (gap > MAX_VARLEN) {
            varlen(MAX_VARLEN);
            byte(0xff);
            byte(0x01);
            byte(0x00);
            gap -= MAX_VARLEN;
        }
        varlen(gap);
        if (ticks > lastTicks) lastTicks = ticks;
    }
    void meta(int kind, const char *data, size_t length)
    {
        byte(0xff);
        byte(kind);
        varlen(length);
        bytes.append(data, length);
    }
};

struct MidiWriter {
    FILE *out = nullptr;
    KivMainWindow *window = nullptr;
    unsigned char programs[16] = {};
    bool firstLyric = true;
    bool ok = true;
    // The replay stops after the slot holding the first stop-marked end; so does the file.
    unsigned long long stopTime = 0;
    bool hasStop = false;

    void raw(const void *data, size_t length)
    {
        if (ok && length > 0 && fwrite(data, 1, length, out) != length) ok = false;
    }
    void dword(unsigned long value)
    {
        unsigned char b[4] = {(unsigned char) (value >> 24), (unsigned char) (value >> 16),
                              (unsigned char) (value >> 8), (unsigned char) value};
        raw(b, 4);
    }
    void word(unsigned value)
    {
        unsigned char b[2] = {(unsigned char) (value >> 8), (unsigned char) value};
        raw(b, 2);
    }
    // Works on a copy, so the track is left as it was. The end-of-track event with its zero delta
    // belongs to the data, so its four bytes count in the length.
    void chunk(const MidiTrack &track)
    {
        MidiTrack end;
        end.bytes = track.bytes;
        end.byte(0x00);
        end.byte(0xff);
        end.byte(0x2f);
        end.byte(0x00);
        raw("MTrk", 4);
        dword((unsigned long) end.bytes.size());
        raw(end.bytes.data(), end.bytes.size());
    }
};

void writeText(MidiTrack &track, const char *text)
{
    track.meta(0x01, text, strlen(text));
}

void writeTrackName(MidiTrack &track, const char *name)
{
    if (name == nullptr || name[0] == '\0') return;
    track.meta(0x03, name, strlen(name));
}

void writeTempo(MidiTrack &track, double tempo)
{
    // The tempo is in milliseconds per quarter and the file wants microseconds in three bytes: 500
    // becomes 500000, sent as 0x07 0xa1 0x20. Larger values are held at the 24-bit limit.
    double micros = 1000.0 * tempo;
    unsigned long value = micros <= 0.0 ? 0 : micros >= 16777215.0 ? 16777215 : (unsigned long) micros;
    track.byte(0xff);
    track.byte(0x51);
    track.byte(0x03);
    track.byte((int) (value >> 16));
    track.byte((int) (value >> 8));
    track.byte((int) value);
}

void writeKeysig(MidiTrack &track, int key)
{
    track.byte(0xff);
    track.byte(0x59);
    track.byte(0x02);
    // Flats are negative and go out as a two's complement byte: -3 becomes 0xfd.
    track.byte((signed char) std::max(-7, std::min(7, key)));
    track.byte(0);
}

// The file stores the denominator as a power of two: 4 gives 2, 8 gives 3. A value between two
// powers takes the higher one, so 6 gives 3, and above 64 the code stays 7.
int denominatorCode(int denominator)
{
    if (denominator < 2) return 0;
    if (denominator == 2) return 1;
    if (denominator <= 4) return 2;
    if (denominator <= 8) return 3;
    if (denominator <= 16) return 4;
    if (denominator <= 32) return 5;
    if (denominator <= 64) return 6;
    return 7;
}

void writeTimesig(MidiTrack &track, int numerator, int denominator)
{
    track.byte(0xff);
    track.byte(0x58);
    track.byte(0x04);
    track.byte(numerator & 0xff);
    track.byte(denominatorCode(denominator));
    track.byte(1);
    track.byte(8);
}

void writeController(MidiTrack &track, int channel, int controller, int value)
{
    track.byte(0xb0 | (channel & 0x0f));
    track.byte(controller & 0x7f);
    track.byte(value & 0x7f);
}

void writeProgramChange(MidiWriter &writer, MidiTrack &track, int channel, int program)
{
    track.byte(0xc0 | (channel & 0x0f));
    track.byte(program & 0x7f);
    // Remembered so that writeStaffTrack can leave out a change to the program already set.
    writer.programs[channel & 0x0f] = (unsigned char) (program & 0x7f);
}

struct ConductorRecord {
    unsigned long long time;
    int kind;   // 1 tempo, 2 time signature
    int numerator;
    int denominator;
    double tempo;
};

void writeConductorTrack(MidiWriter &writer, const char *text, const char *secondText)
{
    KivMainWindow *window = writer.window;
    MidiTrack track;
    track.varlen(0);
    writeText(track, text);
    if (secondText != nullptr) {
        track.varlen(0);
        writeText(track, secondText);
    }
    track.varlen(0);
    writeKeysig(track, window->m_staff_contexts[0].m_key_signature_number);
    track.varlen(0);
    writeTempo(track, window->m_tempo_inverse);

    std::vector<ConductorRecord> records;
    GList *tempos = nullptr;
    KivResource::collectTempoEvents(&tempos);
    for (GList *l = tempos; l != nullptr; l = l->next) {
        KivMidiEvent *event = (KivMidiEvent *) l->data;
        records.push_back({event->m_time, 1, 0, 0, event->m_tempo});
    }
    KivResource::freeMidiEvents(tempos);
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next) {
        for (KivMidiEvent *event : ((KivMidiTimeSlot *) l->data)->m_events) {
            // A time-signature event carries its numerator in m_value and its denominator in
            // m_velocity.
            if (event->m_type == PSEUDO_EVENT_TIMESIG)
                records.push_back({event->m_time, 2, event->m_value, event->m_velocity, 0.0});
        }
    }
    // A record is written before those of the same time already collected.
    std::reverse(records.begin(), records.end());
    // The stable sort keeps the reversed order among equal times: a time signature goes before a
    // tempo, and of two tempos at one time the one collected first is written last and stays in
    // force.
    std::stable_sort(records.begin(), records.end(),
                     [](const ConductorRecord &a, const ConductorRecord &b) { return a.time < b.time; });
    track.varlen(0);
    writeTimesig(track, window->m_numerator, window->m_denominator);
    for (const ConductorRecord &record : records) {
        // Records are sorted by now, so the first one at or past the stop ends the loop.
        if (writer.hasStop && record.time >= writer.stopTime) break;
        track.delta(record.time);
        if (record.kind == 1) writeTempo(track, record.tempo);
        else writeTimesig(track, record.numerator, record.denominator);
    }
    writer.chunk(track);
}

bool isTrilled(KivNote *note)
{
    return note != nullptr && note->m_chord != nullptr && (note->m_chord->m_status & STAT_TRILL);
}

// The note-offs and note-ons that a tie joins in this track: the note-off of a tied note and
// the note-on of its partner when, in the unrolled time line, that note-on is the next one of the
// same key and follows at once. A tie that a repeat, an ending or a jump leads elsewhere is
// played as two notes, so every note-on keeps exactly one note-off.
std::unordered_set<const KivMidiEvent *> tiedThrough(const MidiWriter &writer, int staffIndex)
{
    struct NoteEvent {
        KivMidiEvent *event;
        bool on;
        bool silent;
    };
    std::vector<NoteEvent> events;
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        const bool silent = writer.hasStop && slot->getTime() >= writer.stopTime;
        // Ends go before starts within a slot, as writeStaffTrack writes them, so a partner
        // starting in the same slot is still found after its tied note's end.
        for (KivMidiEvent *event : slot->m_events)
            if (event->m_staff == staffIndex && event->isNoteOff()) events.push_back({event, false, silent});
        for (KivMidiEvent *event : slot->m_events)
            if (event->m_staff == staffIndex && event->isNoteOn()) events.push_back({event, true, silent});
    }
    std::unordered_set<const KivMidiEvent *> held;
    for (size_t i = 0; i < events.size(); i++) {
        const KivMidiEvent *off = events[i].event;
        if (events[i].on || off->m_note == nullptr || isTrilled(off->m_note)) continue;
        KivNote *partner = off->m_note->m_tied_forward;
        if (partner == nullptr) continue;
        for (size_t j = i + 1; j < events.size(); j++) {
            const KivMidiEvent *next = events[j].event;
            if (next->m_time > off->m_time + TIE_GAP) break;
            if (!events[j].on || (next->m_channel & 0x0f) != (off->m_channel & 0x0f) ||
                (next->m_value & 0x7f) != (off->m_value & 0x7f))
                continue;
            // For three tied notes A, B and C the ends of A and B and the starts of B and C are
            // held, which leaves one start and one end. A start already held is not joined twice,
            // since that would drop two ends for one start. A silent start is not joined either,
            // because it is not written and the tied note still needs its end.
            if (next->m_note == partner && !events[j].silent && held.count(next) == 0) {
                held.insert(off);
                held.insert(next);
            }
            // The first start on the same key decides, whether it is the partner or not.
            break;
        }
    }
    return held;
}

void writeLyrics(MidiWriter &writer, MidiTrack &track, const KivMidiEvent *event, size_t *count)
{
    KivNote *note = event->m_note;
    if (note == nullptr || note->m_chord == nullptr || !note->isFirstNote()) return;
    KivChordOrRest *chord = note->m_chord;
    const char *verse = chord->getLyrics(0);
    if (verse == nullptr) return;
    // An event marked m_copy takes the second verse if there is one; without a first verse nothing
    // is written, even if a second exists.
    if (event->m_copy && chord->getLyrics(1) != nullptr) verse = chord->getLyrics(1);
    std::string text;
    // A slash opens a new line of text once more than 40 bytes have gathered, spaces not counted.
    // Verses of 20, 20, 5 and 5 bytes bring the count to 45 after the third, so the fourth gets
    // the slash and sets the count to 5.
    if (writer.firstLyric || *count > 40) {
        text = std::string("/") + verse + " ";
        *count = strlen(verse);
        writer.firstLyric = false;
    } else {
        text = std::string(verse) + " ";
        *count += strlen(verse);
    }
    track.varlen(0);
    writeText(track, text.c_str());
}

void writeStaffTrack(MidiWriter &writer, int staffIndex)
{
    const StaffContext &context = writer.window->m_staff_contexts[staffIndex];
    int channel = context.m_midi_channel & 0x0f;
    MidiTrack track;
    if (context.m_staff_name != nullptr && context.m_staff_name->getText() != nullptr &&
        context.m_staff_name->getText()[0] != '\0') {
        track.varlen(0);
        writeTrackName(track, context.m_staff_name->getText());
    }
    track.varlen(0);
    writeTimesig(track, writer.window->m_numerator, writer.window->m_denominator);
    track.varlen(0);
    writeKeysig(track, context.m_key_signature_number);
    track.varlen(0);
    writeProgramChange(writer, track, channel, context.m_voices[0].m_midi_program);
    track.varlen(0);
    writeController(track, channel, 91, context.m_reverb);
    track.varlen(0);
    writeController(track, channel, 93, context.m_chorus);
    track.varlen(0);
    writeController(track, channel, 10, context.m_voices[0].m_pan);

    size_t lyricsCount = 0;
    // Open notes by channel * 128 + key, so channel 2 key 60 is entry 316. It counts instead of
    // flagging because two voices can hold the same key.
    std::vector<unsigned short> sounding(16 * 128, 0);
    const std::unordered_set<const KivMidiEvent *> held = tiedThrough(writer, staffIndex);
    unsigned long long lastTime = 0;
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        if (slot->isEmpty()) continue;
        // After the stop only notes still sounding are ended; the stop slot plays no note-ons.
        bool silent = writer.hasStop && slot->getTime() >= writer.stopTime;
        // Ends come first, so that a key struck again in the same slot is not cut off by the end
        // of its earlier note.
        for (KivMidiEvent *event : slot->m_events) {
            if (event->m_staff != staffIndex || !event->isNoteOff()) continue;
            if (held.count(event) != 0) continue;
            // A note whose start a repeat or a jump did not copy has nothing to end.
            unsigned short &count = sounding[(event->m_channel & 0x0f) * 128 + (event->m_value & 0x7f)];
            if (count == 0) continue;
            count--;
            track.delta(event->m_time);
            track.byte(0x80 | (event->m_channel & 0x0f));
            track.byte(event->m_value & 0x7f);
            track.byte(0);
        }
        if (silent) continue;
        for (KivMidiEvent *event : slot->m_events) {
            if (event->m_staff != staffIndex || event->m_type != PSEUDO_EVENT_KEYSIG) continue;
            track.delta(event->m_time);
            writeKeysig(track, event->m_value);
        }
        for (KivMidiEvent *event : slot->m_events) {
            if (event->m_staff != staffIndex || !event->isNoteOn()) continue;
            if (held.count(event) == 0) {
                int eventChannel = event->m_channel & 0x0f;
                track.delta(event->m_time);
                if (event->m_program != writer.programs[eventChannel]) {
                    writeProgramChange(writer, track, eventChannel, event->m_program);
                    // The note-on that follows needs its own delta, and the program change has
                    // used up the gap.
                    track.varlen(0);
                }
                track.byte(0x90 | eventChannel);
                track.byte(event->m_value & 0x7f);
                // At least 1, because a note-on with velocity 0 means a note-off.
                track.byte(std::max(1, std::min(127, (int) event->m_velocity)));
                sounding[eventChannel * 128 + (event->m_value & 0x7f)]++;
            }
            writeLyrics(writer, track, event, &lyricsCount);
        }
        lastTime = slot->getTime();
    }
    // Notes whose end a repeat or a jump did not copy end with the track.
    for (size_t key = 0; key < sounding.size(); key++) {
        for (; sounding[key] > 0; sounding[key]--) {
            // lastTime can lie before the last event written, as silent slots do not move it;
            // delta then writes 0.
            track.delta(lastTime);
            track.byte(0x80 | (unsigned) (key / 128));
            track.byte((unsigned) (key % 128));
            track.byte(0);
        }
    }
    writer.chunk(track);
}

bool writeMidiFile(FILE *out, KivMainWindow *window)
{
    MidiWriter writer;
    writer.out = out;
    writer.window = window;
    // Stops at the first slot with a marked end, so later stop marks have no effect.
    for (GList *l = KivResource::m_midi_events; l != nullptr && !writer.hasStop; l = l->next) {
        for (KivMidiEvent *event : ((KivMidiTimeSlot *) l->data)->m_events) {
            if (event->isEndLike() && (event->m_segno_flags & SEGNO_STOP)) {
                writer.hasStop = true;
                writer.stopTime = event->m_time;
                break;
            }
        }
    }
    int staffCount = std::max(1, std::min(window->m_staff_count, MAX_STAFFS));
    writer.raw("MThd", 4);
    writer.dword(6);
    writer.word(1);
    writer.word((unsigned) staffCount + 1);
    writer.word((unsigned) FILE_DIVISION);
    writeConductorTrack(writer, "Music generated by \"kivo\"", nullptr);
    for (int i = 0; i < staffCount; i++) writeStaffTrack(writer, i);
    // The file is neither flushed nor closed here; that is left to the caller.
    return writer.ok && ferror(out) == 0;
}

} // namespace

bool KivResource::exportMidi(FILE *file, KivMainWindow *window)
{
    // The volume marks must still be in the time line here, since this pass turns them into
    // velocities; the writer reads those and the tempos.
    applyDynamicsAndTempoChanges(window->m_tempo_inverse);
    removeMeasureAndVolumeEvents();
    return writeMidiFile(file, window);
}
