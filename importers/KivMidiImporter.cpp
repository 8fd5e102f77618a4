// The Standard MIDI File reader: header, track chunks and their events into the
// MIDI-to-notes editor.

#include "importers/KivMidiImporter.h"

#include <cstdio>
#include <cstring>

#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "resources/KivResource.h"

namespace {

constexpr unsigned long long QUARTER = 11531520ULL;
// Later times would make more measures than any piece has (over 23000 of 4/4).
constexpr unsigned long long MAX_TRACK_TIME = 1ULL << 40;
constexpr unsigned long long MAX_VARLEN = 0xFFFFFFFFULL;

}   // namespace

KivMidiImporter::KivMidiImporter(bool tripletRecognition, int tempoDensity, int volumeDensity, bool forcePiano,
                                 bool sortInstruments, bool dontSplitTracks, bool showEditorWindow)
    : m_triplet_recognition(tripletRecognition), m_show_window(showEditorWindow)
{
    m_editor = new KivIdiotsEditor(tempoDensity, volumeDensity, forcePiano, sortInstruments, dontSplitTracks,
                                   showEditorWindow);
}

KivMidiImporter::~KivMidiImporter()
{
    KivIdiotsEditor *editor = m_editor;
    m_editor = nullptr;
    if (editor != nullptr) editor->m_importer = nullptr;
    delete editor;
}

// ---------------------------------------------------------------------------------------------
// Readers

int KivMidiImporter::readByte(long long *left)
{
    int c = fgetc(m_file);
    if (c == EOF) return -1;
    if (left != nullptr) (*left)--;
    return c;
}

bool KivMidiImporter::readWord(uint16_t *value)
{
    int hi = readByte(nullptr);
    if (hi < 0) return false;
    int lo = readByte(nullptr);
    if (lo < 0) return false;
    *value = (uint16_t) ((hi << 8) | lo);
    return true;
}

bool KivMidiImporter::readDWord(uint32_t *value)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        int c = readByte(nullptr);
        if (c < 0) return false;
        v = (v << 8) | (uint32_t) c;
    }
    *value = v;
    return true;
}

// Bytes with bit 7 set continue the quantity; the chunk's length is the only limit. The value
// is held at 2^32 - 1, beyond what any file needs.
bool KivMidiImporter::readVarLen(long long *left, unsigned long long *value)
{
    if (*left < 0) {
        fail("bad length in val(1)");
        return false;
    }
    unsigned long long v = 0;
    for (;;) {
        int c = readByte(left);
        if (c < 0 || *left < 0) {
            fail("bad len in val(2)");
            return false;
        }
        v = (v << 7) | (unsigned long long) (c & 0x7f);
        if (v > MAX_VARLEN) v = MAX_VARLEN;
        if ((c & 0x80) == 0) break;
    }
    *value = v;
    return true;
}

// Reads count bytes, keeping the first keep of them in buffer.
bool KivMidiImporter::readBytes(unsigned char *buffer, unsigned long long count, long long *left,
                                unsigned long long keep)
{
    for (unsigned long long i = 0; i < count; i++) {
        int c = readByte(left);
        if (c < 0) return false;
        if (i < keep) buffer[i] = (unsigned char) c;
    }
    return true;
}

bool KivMidiImporter::readHeader()
{
    char magic[4];
    if (fread(magic, 1, 4, m_file) != 4) {
        fail("error in fread");
        return false;
    }
    if (memcmp(magic, "RIFF", 4) == 0) {
        char skip[16];
        if (fread(skip, 1, 16, m_file) != 16) {
            fail("unexpected EOF(0)");
            return false;
        }
        if (fread(magic, 1, 4, m_file) != 4) {
            fail("unexpected EOF(1)");
            return false;
        }
    }
    if (memcmp(magic, "MThd", 4) != 0) {
        fail("No MIDI file");
        return false;
    }
    uint32_t length = 0;
    if (!readDWord(&length)) {
        fail("cannot read len");
        return false;
    }
    if (length != 6) {
        fail("bad header length");
        return false;
    }
    uint16_t word = 0;
    if (!readWord(&m_format)) {
        fail("cannot read format");
        return false;
    }
    if (!readWord(&word)) {
        fail("cannot read ntracks");
        return false;
    }
    m_ntracks = (int16_t) word;
    if (!readWord(&word)) {
        fail("cannot read division");
        return false;
    }
    m_division = (int16_t) word;
    if (m_division < 0) {
        fail("cannot deal with negative divisions");
        return false;
    }
    if (m_division == 0) {
        fail("cannot deal with division 0");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tracks

// A meta event after its status: type, length and payload; the payload's first 1023 bytes
// stay in the buffer, the rest is skipped.
bool KivMidiImporter::readMetaEvent(long long *left, unsigned char *buffer)
{
    int type = readByte(left);
    if (type < 0) {
        fail("unexpected EOF(3)");
        return false;
    }
    unsigned long long length = 0;
    if (!readVarLen(left, &length)) return false;
    const unsigned long long kept = length < BUFFER_SIZE - 1 ? length : BUFFER_SIZE - 1;
    if (!readBytes(buffer, length, left, kept)) {
        fail("unexpected EOF(4)");
        return false;
    }
    buffer[kept] = '\0';
    switch (type) {
    case 0x03: m_editor->setPendingInstrumentName((const char *) buffer); break;
    case 0x51: {
        if (kept < 3) break;
        unsigned long usec = ((unsigned long) buffer[0] << 16) | ((unsigned long) buffer[1] << 8) | buffer[2];
        if (usec == 0) break;   // no tempo
        m_editor->addTempoChange(m_track_time, (int) (60000000.0 / (double) usec));
        break;
    }
    case 0x58: {
        if (kept < 2) break;
        // The score takes numerators 1..20 over 2..16; x/1 becomes 2x/2.
        int numerator = (signed char) buffer[0];
        static const int denominators[] = {1, 2, 4, 8};
        int denominator = buffer[1] < 4 ? denominators[buffer[1]] : 16;
        if (denominator == 1) {
            numerator *= 2;
            denominator = 2;
        }
        if (numerator < 1 || numerator > 20) break;
        m_editor->addTimeSig(m_track_time, numerator, denominator);
        break;
    }
    case 0x59: {
        if (kept < 1) break;
        int key = (signed char) buffer[0];
        if (m_track_index == 0) {
            m_editor->addKeySig(m_track_time, key);
        } else if (!m_held_key_seen) {
            m_held_key_seen = true;
            m_held_key_pending = true;
            m_held_key_time = m_track_time;
            m_held_key = key;
        } else {
            m_editor->addKeySig(m_track_time, key);
        }
        break;
    }
    default: break;
    }
    return true;
}

bool KivMidiImporter::readTrack(int index)
{
    m_track_index = index;
    m_editor->m_feed_track = index;
    long long left = 0;
    for (;;) {
        char magic[4];
        if (fread(magic, 1, 4, m_file) != 4) {
            fail("unexpected EOF(2)");
            return false;
        }
        uint32_t length = 0;
        if (!readDWord(&length)) {
            fail("cannot read track len");
            return false;
        }
        if (memcmp(magic, "MTrk", 4) == 0) {
            left = length;
            break;
        }
        // A chunk of another kind: readers skip it.
        if (fseek(m_file, (long) length, SEEK_CUR) != 0) {
            fail("No MIDI track");
            return false;
        }
    }
    m_track_time = 0;
    m_held_key_seen = false;
    m_held_key_pending = false;
    for (std::vector<SoundingNote> &sounding : m_sounding) sounding.clear();
    unsigned char buffer[BUFFER_SIZE];
    int status = 0;
    while (left > 0) {
        unsigned long long delta = 0;
        if (!readVarLen(&left, &delta)) return false;
        m_track_time += delta * QUARTER / (unsigned long long) m_division;
        if (m_track_time > MAX_TRACK_TIME) {
            fail("track too long");
            return false;
        }
        int c = fgetc(m_file);
        if (c == EOF) {
            fail("unexpected EOF(3)");
            return false;
        }
        if (c & 0x80) {
            status = c;
            left--;
        } else {
            ungetc(c, m_file);
        }
        if (!readEvent(status, &left, buffer)) return false;
        if (left < 0) {
            fail("length error");
            return false;
        }
    }
    return true;
}

// A data byte: below 0x80; anything else (the end of the file included) fails with text.
bool KivMidiImporter::readData(long long *left, int *value, const char *text)
{
    int c = readByte(left);
    if (c < 0 || c >= 0x80) {
        fail(text);
        return false;
    }
    *value = c;
    return true;
}

void KivMidiImporter::startNote(int channel, int pitch, int velocity)
{
    if (m_held_key_pending) {
        m_held_key_pending = false;
        m_editor->addKeySig(m_held_key_time, m_held_key);
    }
    KivIdiotsNote *note = m_editor->addNote(pitch, velocity, m_track_time, m_programs[channel], channel);
    m_sounding[channel * 128 + pitch].push_back({m_editor->m_last_instrument, note});
}

// Events of one tick count in file order. A note-off ends the latest note of its track,
// channel and pitch that started before its tick; when only notes of its own tick sound, the
// latest of those ends there and is dropped. A note-off with nothing sounding (some files
// send each one on several channels) is skipped.
void KivMidiImporter::endNote(int channel, int pitch)
{
    std::vector<SoundingNote> &sounding = m_sounding[channel * 128 + pitch];
    if (sounding.empty()) {
        m_skipped_note_offs++;
        return;
    }
    size_t chosen = sounding.size() - 1;
    for (size_t i = sounding.size(); i-- > 0;) {
        if (sounding[i].note->m_start >= m_track_time) continue;
        chosen = i;
        break;
    }
    const SoundingNote ended = sounding[chosen];
    sounding.erase(sounding.begin() + (long) chosen);
    ended.instrument->endNote(ended.note, m_track_time);
}

bool KivMidiImporter::readEvent(int status, long long *left, unsigned char *buffer)
{
    const int n = status & 0x0f;
    int a = 0, b = 0;
    if (status == 0xff) return readMetaEvent(left, buffer);
    if (status == 0xf0 || status == 0xf7) {
        unsigned long long length = 0;
        if (!readVarLen(left, &length)) return false;
        if (!readBytes(buffer, length, left, 0)) {
            fail("unexpected EOF(5)");
            return false;
        }
        return true;
    }
    switch (status & 0xf0) {
    case 0x90:
        if (n == 9) m_programs[9] = -1;
        if (!readData(left, &a, "unexpected EOF(6)") || !readData(left, &b, "unexpected EOF(7)")) return false;
        if (b > 0) startNote(n, a, b);
        else endNote(n, a);
        return true;
    case 0x80:
        if (!readData(left, &a, "unexpected EOF(8)") || !readData(left, &b, "unexpected EOF(9)")) return false;
        endNote(n, a);
        return true;
    case 0xa0: return readData(left, &a, "unexpected EOF(14)") && readData(left, &b, "unexpected EOF(15)");
    case 0xb0: return readData(left, &a, "unexpected EOF(16)") && readData(left, &b, "unexpected EOF(17)");
    case 0xc0:
        if (!readData(left, &a, "unexpected EOF(18)")) return false;
        m_programs[n] = n == 9 ? -1 : a;
        return true;
    case 0xd0: return readData(left, &a, "unexpected EOF(19)");
    case 0xe0: return readData(left, &a, "unexpected EOF(20)") && readData(left, &b, "unexpected EOF(21)");
    default: break;
    }
    if (status == 0xf2) return readData(left, &a, "unexpected EOF(22)") && readData(left, &b, "unexpected EOF(23)");
    if (status == 0xf3) return readData(left, &a, "unexpected EOF(24)");
    return true;   // 0xf1, 0xf4 .. 0xf6, 0xf8 .. 0xfe, or no status yet
}

bool KivMidiImporter::import()
{
    if (!readHeader()) {
        KivResource::debugMessage(1, "%s\n", m_error_text);
        return false;
    }
    for (int i = 0; i < m_ntracks; i++) {
        if (!readTrack(i)) {
            KivResource::debugMessage(1, "%s\n", m_error_text);
            return false;
        }
        if (m_track_time > m_last_time) m_last_time = m_track_time;
    }
    // Notes still sounding at a track's end stay open in the editor, which may delete them.
    for (std::vector<SoundingNote> &sounding : m_sounding) sounding.clear();
    if (m_skipped_note_offs > 0)
        KivResource::debugMessage(2, "%llu note-offs without a sounding note skipped\n", m_skipped_note_offs);
    // The music ends with its last note: a tempo change or a track end far after it would
    // only add empty measures.
    const unsigned long long end = m_editor->getLastNoteEnd();
    m_editor->dropSpecialsFrom(end);
    m_editor->setLastTime(end);
    return true;
}

// Quantises the editor's material and makes one part record per instrument (32 at most).
bool KivMidiImporter::convertToNotes()
{
    m_editor->quantise(m_main_window, m_triplet_recognition);
    m_editor->fillParts(this);
    return true;
}
