// MusicXML reader: what a note, forward, clef, key, time and metronome build when they end,
// and the helpers that turn MusicXML values into lengths, lines, accidentals and status bits.

#include "importers/KivMusicXMLImport.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivTempoSign.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivScoreConstants.h"

namespace {

constexpr double MIN_TEMPO_INVERSE = 200.0;
constexpr double MAX_TEMPO_INVERSE = 3000.0;
constexpr int MIN_PLAY_TRANSPOSED = -24;   // the staff context's range
constexpr int MAX_PLAY_TRANSPOSED = 24;

// Normal notes that each actual-notes value allows: a triplet is three in the time of two.
int normalNotesFor(int actual)
{
    static const int normals[14] = {0, 0, 3, 2, 3, 4, 4, 4, 12, 8, 8, 8, 8, 8};
    return actual >= 2 && actual <= 13 ? normals[actual] : 0;
}

// The clef kind of a sign on a line; -1 for none.
int clefOfSign(const char *sign, int line)
{
    const bool oneLetter = sign[0] != '\0' && sign[1] == '\0';
    const char c = sign[0];
    if (oneLetter && (c == 'G' || c == 'g') && line == 2) return TREBLE_CLEF;
    if (oneLetter && (c == 'F' || c == 'f') && line == 4) return BASS_CLEF;
    if (oneLetter && (c == 'C' || c == 'c') && line == 3) return ALTO_CLEF;
    if (oneLetter && (c == 'C' || c == 'c') && line == 1) return SOPRAN_CLEF;
    if (oneLetter && (c == 'C' || c == 'c') && line == 4) return TENOR_CLEF;
    if (strcmp(sign, "TBD") == 0) return NEUTRAL_CLEF2;
    if (strcmp(sign, "tbd") == 0 && line == 2) return NEUTRAL_CLEF2;
    if (strcmp(sign, "tbd") == 0 && line == 4) return NEUTRAL_CLEF1;
    return -1;
}

constexpr unsigned long long END_OF_MEASURES = ~0ULL;

// Lines a clef and octave shift move a step from where the treble clef has it.
int clefLineOffset(int clef, int octaveShift)
{
    int offset = 0;
    switch (clef) {
    case BASS_CLEF: offset = 12; break;
    case ALTO_CLEF: offset = 6; break;
    case SOPRAN_CLEF: offset = 2; break;
    case TENOR_CLEF: offset = 8; break;
    case NEUTRAL_CLEF2: offset = 12; break;
    default: offset = 0; break;
    }
    if (octaveShift == -12) offset += 7;
    else if (octaveShift == 12) offset -= 7;
    return offset;
}

}   // namespace

void KivMusicXMLImport::appendElement(KivChordOrRest *element)
{
    m_current_part->m_voices[m_voice] = g_list_append(m_current_part->m_voices[m_voice], element);
}

unsigned long long KivMusicXMLImport::durationTicks() const
{
    if (m_current_part == nullptr || m_duration <= 0 || m_current_part->m_divisions < 1) return 0;
    return (unsigned long long) m_duration * NOTE_4 / (unsigned long long) m_current_part->m_divisions;
}

// Hidden rests in the current voice up to a time of the part; a voice never goes back.
void KivMusicXMLImport::fillVoiceUpTo(unsigned long long time)
{
    unsigned long long &end = m_voice_time[m_voice];
    while (end < time) {
        unsigned long long gap = time - end;
        unsigned int remaining = (unsigned int) (gap > WHOLE_NOTE ? WHOLE_NOTE : gap);
        const unsigned int before = remaining;
        int dots = 0;
        unsigned int length = KivResource::getPartLength(&remaining, &dots);
        if (length == 0) break;   // less than the smallest value
        appendElement(new KivChordOrRest(nullptr, TYPE_REST, false, 3, dots, length, NORMAL_NOTE, STAT_HIDDEN, 0));
        end += before - remaining;
    }
}

int KivMusicXMLImport::noteHead(int line) const
{
    if (m_current_part->m_midi_channel != 9) return NORMAL_NOTE;
    return ((line + 1007) % 9) + 1;
}

void KivMusicXMLImport::endNote()
{
    if (m_current_part == nullptr) return;
    KivImporterPart *part = m_current_part;
    if (m_chord && !m_rest && !m_grace && m_chord_staff != 0 && m_note_staff != m_chord_staff) {
        buildCrossStaffChordNote(m_note_staff);
        leaveStaff(part);
        return;
    }
    if (enterStaff(m_note_staff)) {
        const int voice = staffVoice(m_voice, m_note_staff);
        if (voice < 0) {
            KivResource::debugMessage(2, "voice number: %d is not supported\n", m_voice + 1);
        } else {
            m_voice = voice;
            // A note takes the clef and key its staff has at its time.
            useStaffStateAt(m_chord && !m_rest && !m_grace ? m_chord_time : m_position);
            buildNote();
            useStaffStateAt(END_OF_MEASURES);
        }
    }
    leaveStaff(part);
}

// The note goes into the record of its staff (the current part while it is built).
void KivMusicXMLImport::buildNote()
{
    if (m_voice < 0 || m_voice >= KivImporterPart::VOICES) {
        KivResource::debugMessage(2, "voice number: %d is not supported\n", m_voice + 1);
        return;
    }
    KivImporterPart *part = m_current_part;
    if (m_grace) {
        unsigned int length = determineGraceLength(m_type_text, m_slash);
        int line = pitchToLine();
        if (line == PITCH_FAILED) return;
        // A grace note keeps its accidental; the marks wait for the note it leads to.
        const bool pedalOn = m_pedal_on, pedalOff = m_pedal_off;
        const unsigned int accidental = determineStatus() & ACCIDENTAL_MASK;
        m_pedal_on = pedalOn;
        m_pedal_off = pedalOff;
        if (m_error) return;
        fillVoiceUpTo(m_position);
        KivChordOrRest *grace = new KivChordOrRest(nullptr, TYPE_GRACE, false, line, 0, length, NORMAL_NOTE, 0, 0);
        if (grace->getFirstNote() != nullptr) {
            grace->getFirstNote()->m_status |= accidental;
            settleAccidental(grace->getFirstNote());
            keepMeasureNote(grace->getFirstNote(), m_position);
        }
        part->m_current_chord[m_voice] = grace;
        appendElement(grace);
        return;
    }
    unsigned int length = NOTE_4;
    int dots = 0;
    // A measure rest fills its measure whatever the measure's length.
    const bool measureRest = m_rest && m_measure_rest;
    if (measureRest) {
        length = WHOLE_NOTE;
        m_tuplet_matched = false;
        if (m_duration > 0 && durationTicks() != WHOLE_NOTE)
            addWarning("measure rests of other lengths than a whole written as whole-measure rests");
    } else if (!determineLength(&length, &dots)) {
        return;
    }
    const bool tuplet = m_actual_notes != -1;

    if (m_chord && !m_rest) {
        KivChordOrRest *chord = part->m_current_chord[m_voice];
        if (chord == nullptr) {
            reportError("%s", "standalone chord");
            return;
        }
        unsigned int status = determineStatus();
        if (m_error) return;
        int line = pitchToLine();
        if (line == PITCH_FAILED) return;
        KivNote *note = new KivNote(chord, line, noteHead(line), status);
        chord->insertNote(note, false);
        if (!g_list_find(chord->m_notes, note)) {
            delete note;   // the same note twice
            return;
        }
        settleAccidental(note);
        keepMeasureNote(note, m_chord_time);
        chord->m_line = chord->getFirstNote()->m_line;   // a chord's line is its lowest note's
        if (m_tie_stop) tie(chord, note);
        return;
    }
    KivChordOrRest *element = nullptr;
    fillVoiceUpTo(m_position);
    m_chord_staff = 0;
    if (m_rest) {
        part->m_current_chord[m_voice] = nullptr;
        element = new KivChordOrRest(nullptr, TYPE_REST, false, 3, dots, length, NORMAL_NOTE, 0, 0);
        appendElement(element);
    } else {
        int line = pitchToLine();
        if (line == PITCH_FAILED) return;
        unsigned int status = determineStatus();
        if (m_error) return;
        element = new KivChordOrRest(nullptr, TYPE_CHORD, false, line, dots, length, noteHead(line), status, 0);
        part->m_current_chord[m_voice] = element;
        appendElement(element);
        settleAccidental(element->getFirstNote());
        keepMeasureNote(element->getFirstNote(), m_position);
        m_chord_staff = m_note_staff;
        m_chord_time = m_position;
        m_chord_length = length;
        m_chord_dots = dots;
        m_chord_tuplet = tuplet && m_tuplet_matched ? (uint32_t) m_actual_notes : 0;
        for (int i = 0; i < LYRICS_LINES; i++) {
            if (m_lyrics[i][0] == '\0') continue;
            std::string syllable = m_lyrics[i];
            if (m_lyric_hyphen[i] && syllable.back() != '-') syllable += '-';
            element->setLyricsText(m_main_window, i, syllable.c_str());
        }
        if (m_tie_stop) tie(element, element->getFirstNote());
    }
    if (tuplet && m_tuplet_matched) element->m_tuplet_val = (uint32_t) m_actual_notes;
    attachWaitingTempo(element);
    m_position += measureRest && durationTicks() > 0 ? durationTicks() : element->getDuration();
    m_voice_time[m_voice] = m_position;
}

// A chord note on another staff than its chord's first note sounds with the chord. It waits
// for the measure's end; its line is taken now, under the clef its staff has here.
void KivMusicXMLImport::buildCrossStaffChordNote(int staff)
{
    if (!enterStaff(staff)) return;
    useStaffStateAt(m_chord_time);
    const unsigned int status = determineStatus();
    const int line = m_error ? PITCH_FAILED : pitchToLine();
    useStaffStateAt(END_OF_MEASURES);
    if (m_error || line == PITCH_FAILED) return;
    m_cross_staff_notes.push_back({staff, m_voice, m_chord_time, m_chord_length, m_chord_dots, m_chord_tuplet, line,
                                   status, m_tie_stop,
                                   clefLineOffset(m_current_part->m_clef, m_current_part->m_octave_shift)});
}

void KivMusicXMLImport::placeCrossStaffNotes()
{
    if (m_cross_staff_notes.empty() || m_current_part == nullptr) return;
    KivImporterPart *part = m_current_part;
    const int noteVoice = m_voice;
    for (const CrossStaffNote &cross : m_cross_staff_notes) {
        if (enterStaff(cross.m_staff)) {
            useStaffStateAt(cross.m_time);
            // A clef read after the note may hold at its time.
            CrossStaffNote note = cross;
            note.m_line += clefLineOffset(m_current_part->m_clef, m_current_part->m_octave_shift) - cross.m_clef_offset;
            if (note.m_line < MIN_LINE || note.m_line > MAX_LINE) note.m_line = cross.m_line;
            const bool placed = placeCrossStaffNote(note);
            useStaffStateAt(END_OF_MEASURES);
            if (!placed) addWarning("chord notes on another staff that has no voice free at their time dropped");
        }
        leaveStaff(part);
        if (m_error) break;
    }
    m_cross_staff_notes.clear();
    m_voice = noteVoice;
}

namespace {

// The chord of a voice list that starts at the time and lasts the duration; the list ends at end.
KivChordOrRest *chordAt(GList *list, unsigned long long end, unsigned long long time, unsigned long long duration)
{
    unsigned long long at = end;
    for (GList *l = g_list_last(list); l != nullptr && at > time; l = l->prev) {
        KivChordOrRest *e = (KivChordOrRest *) l->data;
        const unsigned long long d = e->getDuration();
        if (d > at) return nullptr;
        at -= d;
        if (at == time && d == duration && e->m_type == TYPE_CHORD) return e;
    }
    return nullptr;
}

}   // namespace

// Joins the chord its staff has at that time in the voice its file voice uses there (else in
// any voice), or makes one in the first voice free at that time.
bool KivMusicXMLImport::placeCrossStaffNote(const CrossStaffNote &cross)
{
    KivImporterPart *part = m_current_part;
    KivChordOrRest probe(nullptr, TYPE_CHORD, false, cross.m_line, cross.m_dots, cross.m_length, NORMAL_NOTE, 0, 0);
    probe.m_tuplet_val = cross.m_tuplet;
    const unsigned long long duration = probe.getDuration();
    int order[KivImporterPart::VOICES];
    int count = 0;
    const int own = cross.m_staff < 2 ? cross.m_file_voice : -1;
    for (int v = 0; v < KivImporterPart::VOICES; v++)
        if (v == own || (cross.m_staff >= 2 && m_staff_voices[cross.m_staff - 1][v] == cross.m_file_voice)) order[count++] = v;
    for (int v = 0; v < KivImporterPart::VOICES; v++)
        if (count == 0 || order[0] != v) order[count++] = v;
    KivChordOrRest *chord = nullptr;
    for (int i = 0; i < count && chord == nullptr; i++) {
        m_voice = order[i];
        chord = chordAt(part->m_voices[m_voice], m_voice_time[m_voice], cross.m_time, duration);
    }
    if (chord != nullptr) {
        KivNote *note = new KivNote(chord, cross.m_line, noteHead(cross.m_line), cross.m_status);
        chord->insertNote(note, false);
        if (!g_list_find(chord->m_notes, note)) {
            delete note;   // the same note twice
            return true;
        }
        settleAccidental(note);
        chord->m_line = chord->getFirstNote()->m_line;
        if (cross.m_tie_stop) tieIfPossible(chord, note);
        return true;
    }
    for (int i = 0; i < count; i++) {
        m_voice = order[i];
        if (m_voice_time[m_voice] > cross.m_time) continue;
        fillVoiceUpTo(cross.m_time);
        chord = new KivChordOrRest(nullptr, TYPE_CHORD, false, cross.m_line, cross.m_dots, cross.m_length,
                                   noteHead(cross.m_line), cross.m_status, 0);
        chord->m_tuplet_val = cross.m_tuplet;
        appendElement(chord);
        settleAccidental(chord->getFirstNote());
        m_voice_time[m_voice] = cross.m_time + duration;
        if (cross.m_tie_stop) tieIfPossible(chord, chord->getFirstNote());
        return true;
    }
    return false;
}

// A note the file gives without alter is natural. It needs the sign when the key alters its
// step, or when another note of the measure on its line carries an accidental (in any voice, so
// this is known at the measure's end). The signs that turn out unneeded are taken off after the
// build; a sign given to every note would widen the measures the build fills systems with.
void KivMusicXMLImport::settleAccidental(KivNote *note)
{
    if (note == nullptr || m_current_part == nullptr) return;
    const int record = (int) (m_current_part - m_parts);
    const int line = note->m_line;
    if (line < MIN_LINE || line > MAX_LINE || record < 0 || record >= MAX_PARTS) return;
    if (note->getAccidental() != 0) {
        m_altered_lines[record][line - MIN_LINE] = true;
        return;
    }
    const int clef = m_current_part->m_clef, key = m_current_part->m_key;
    if (KivNote::pitchOfLine(line, 0, clef, key, nullptr, nullptr) != KivNote::naturalPitchOfLine(line, clef)) {
        note->m_status |= STAT_NATURAL;
        return;
    }
    m_plain_notes.push_back({note, record});
}

void KivMusicXMLImport::settleMeasureAccidentals()
{
    for (const PlainNote &plain : m_plain_notes) {
        const int line = plain.m_note->m_line;
        if (m_altered_lines[plain.m_record][line - MIN_LINE]) plain.m_note->m_status |= STAT_NATURAL;
    }
    m_plain_notes.clear();
    memset(m_altered_lines, 0, sizeof m_altered_lines);
}

// A staff's lyrics belong to its first voice, the lowest that holds a chord. Each line a later
// voice sings takes a line the first voice leaves free on the whole staff (its own number when
// that is free), so a verse stays on one line; a syllable goes to the first voice's chord that
// starts with it. It is dropped where the first voice has no chord then, or where no line was
// left for its verse and the chord sings its own line already.
void KivMusicXMLImport::moveLyricsToFirstVoices()
{
    auto isChord = [](GList *l) { return ((KivChordOrRest *) l->data)->m_type == TYPE_CHORD; };
    int noChord = 0, noLine = 0;
    for (int i = 0; i < m_partcount && i < MAX_PARTS; i++) {
        KivImporterPart &record = m_parts[i];
        int first = -1;
        for (int v = 0; v < KivImporterPart::VOICES && first < 0; v++)
            for (GList *l = record.m_voices[v]; l != nullptr && first < 0; l = l->next)
                if (isChord(l)) first = v;
        if (first < 0) continue;
        std::map<unsigned long long, KivChordOrRest *> chords;
        bool held[LYRICS_LINES] = {};
        unsigned long long at = 0;
        for (GList *f = record.m_voices[first]; f != nullptr; f = f->next) {
            KivChordOrRest *c = (KivChordOrRest *) f->data;
            if (c->m_type == TYPE_CHORD) chords[at] = c;
            for (int line = 0; line < LYRICS_LINES; line++)
                if (c->m_type == TYPE_CHORD && c->m_lyrics[line] != nullptr) held[line] = true;
            at += c->getDuration();
        }
        for (int v = first + 1; v < KivImporterPart::VOICES; v++) {
            int target[LYRICS_LINES];
            for (int line = 0; line < LYRICS_LINES; line++) {
                target[line] = -1;
                bool sung = false;
                for (GList *l = record.m_voices[v]; l != nullptr && !sung; l = l->next)
                    sung = isChord(l) && ((KivChordOrRest *) l->data)->m_lyrics[line] != nullptr;
                if (!sung) continue;
                if (!held[line]) target[line] = line;
                for (int free = 0; free < LYRICS_LINES && target[line] < 0; free++)
                    if (!held[free]) target[line] = free;
                if (target[line] >= 0) held[target[line]] = true;
            }
            unsigned long long time = 0;
            for (GList *l = record.m_voices[v]; l != nullptr; l = l->next) {
                KivChordOrRest *e = (KivChordOrRest *) l->data;
                const unsigned long long start = time;
                time += e->getDuration();
                if (e->m_type != TYPE_CHORD) continue;
                for (int line = 0; line < LYRICS_LINES; line++) {
                    if (e->m_lyrics[line] == nullptr) continue;
                    auto found = chords.find(start);
                    const int to = target[line] >= 0 ? target[line] : line;
                    if (found != chords.end() && found->second->m_lyrics[to] == nullptr) {
                        found->second->m_lyrics[to] = e->m_lyrics[line];
                    } else {
                        delete e->m_lyrics[line];
                        (found == chords.end() ? noChord : noLine)++;
                    }
                    e->m_lyrics[line] = nullptr;
                }
            }
        }
    }
    if (noChord > 0) {
        const std::string what = std::to_string(noChord) +
                                 " syllables of a later voice dropped where the first voice of their staff has no note";
        addWarning(what.c_str());
    }
    if (noLine > 0) {
        const std::string what = std::to_string(noLine) +
                                 " syllables of a later voice dropped: the first voice of their staff has no lyric "
                                 "line left for them";
        addWarning(what.c_str());
    }
}

// A tie into a note of a chord across staves: held when a chord stands before it in its voice.
void KivMusicXMLImport::tieIfPossible(KivChordOrRest *chord, KivNote *note)
{
    if (g_list_find(m_current_part->m_voices[m_voice], chord) != nullptr) tie(chord, note);
}

void KivMusicXMLImport::endForward()
{
    if (m_current_part == nullptr) return;
    KivImporterPart *part = m_current_part;
    // The time moves on also when the forward's staff or voice is not kept.
    if (!enterStaff(m_note_staff)) {
        leaveStaff(part);
        m_position += durationTicks();
        return;
    }
    m_voice = staffVoice(m_voice, m_note_staff);
    if (m_voice < 0 || m_voice >= KivImporterPart::VOICES) {
        leaveStaff(part);
        m_position += durationTicks();
        return;
    }
    unsigned int length = NOTE_4;
    int dots = 0;
    m_actual_notes = m_normal_notes = -1;
    if (determineLength(&length, &dots)) {
        fillVoiceUpTo(m_position);
        KivChordOrRest *rest = new KivChordOrRest(nullptr, TYPE_REST, false, 3, dots, length, NORMAL_NOTE, STAT_HIDDEN, 0);
        appendElement(rest);
        m_position += rest->getDuration();
        m_voice_time[m_voice] = m_position;
    }
    leaveStaff(part);
}

void KivMusicXMLImport::endClef()
{
    if (!needPart()) return;
    KivImporterPart *part = m_current_part;
    if (enterStaff(m_clef_staff)) {
        KivImporterPart *record = m_current_part;
        const bool first = record->m_first_clef;
        const StaffState before = {true, record->m_clef, record->m_octave_shift, record->m_key};
        if (determineClef()) {
            KivChordOrRest *change =
                first ? nullptr
                      : new KivChordOrRest(nullptr, TYPE_CLEF, (uint32_t) record->m_clef, record->m_octave_shift, 0, 0);
            addStaffChange(true, before, change);
            record->m_first_clef = false;
        }
    }
    leaveStaff(part);
}

// A key without a staff number holds for every staff of the part; a numbered one for its
// staff, also when that staff is made later by the staff count.
void KivMusicXMLImport::endKey()
{
    if (!needPart()) return;
    KivImporterPart *part = m_current_part;
    if (m_key_staff > staffCount() && m_key_staff <= MAX_PARTS) {
        const int key = part->m_key, startKey = part->m_start_key;
        if (determineKeySignature()) m_pending_key[m_key_staff - 1] = part->m_key;
        part->m_key = key;
        part->m_start_key = startKey;
        return;
    }
    for (int staff = 1; staff <= staffCount() && !m_error; staff++) {
        if (m_key_staff != 0 && m_key_staff != staff) continue;
        if (!enterStaff(staff)) break;
        KivImporterPart *record = m_current_part;
        // The key a staff reads before any of its music is the one it starts with.
        const bool first = record->m_first_key || (m_position == 0 && m_measure_number <= 1 && record->isEmpty());
        if (first) record->m_first_key = true;
        const StaffState before = {true, record->m_clef, record->m_octave_shift, record->m_key};
        const int previous = staffStateAt((int) (record - m_parts), m_position).m_key;
        if (determineKeySignature()) {
            KivChordOrRest *change =
                first ? nullptr : new KivChordOrRest(nullptr, TYPE_KEYSIG, (uint32_t) record->m_key, previous, 0);
            addStaffChange(false, before, change);
            record->m_first_key = false;
            if (first)
                for (int &key : record->m_voice_key) key = record->m_key;
        }
        leaveStaff(part);
    }
}

void KivMusicXMLImport::endTime()
{
    if (!needPart()) return;
    const bool first = m_current_part->m_first_time;
    if (!determineTimeSignature()) return;
    if (!first && m_main_window != nullptr)
        m_main_window->setMeasureTimeSignature(m_measure_number, m_current_part->m_numerator,
                                               m_current_part->m_denominator, 0, nullptr, nullptr, nullptr, true);
    m_current_part->m_first_time = false;
}

// "half = 60" is sixty halves a minute: a quarter lasts 500 ms.
void KivMusicXMLImport::endMetronome()
{
    if (m_per_minute <= 0.0) return;
    static const struct { const char *m_name; double m_quarters; } units[] = {
        {"breve", 8.0}, {"whole", 4.0}, {"half", 2.0}, {"quarter", 1.0}, {"eighth", 0.5},
        {"16th", 0.25}, {"32nd", 0.125}, {"64th", 0.0625},
    };
    double quarters = 1.0;
    for (const auto &u : units)
        if (strcmp(m_beat_unit, u.m_name) == 0) quarters = u.m_quarters;
    if (m_beat_unit_dot) quarters *= 1.5;
    const double perMinute = m_per_minute;
    m_per_minute = 0.0;
    takeTempo(perMinute, quarters);
}

// The first tempo at the music's start is the score's; a later one waits for the part's next
// chord or rest to become its tempo sign.
void KivMusicXMLImport::takeTempo(double perMinute, double quarters)
{
    if (perMinute < 1.0 || perMinute > 10000.0) return;
    const bool atStart = m_measure_number <= 1 && m_position == 0;
    if (atStart) {
        // Every part may repeat the opening mark; the first one counts.
        if (m_start_tempo_taken) return;
        double tempo = 60000.0 / perMinute / quarters;
        if (tempo < MIN_TEMPO_INVERSE) tempo = MIN_TEMPO_INVERSE;
        if (tempo > MAX_TEMPO_INVERSE) tempo = MAX_TEMPO_INVERSE;
        m_tempo_inverse = tempo;
        m_start_tempo_taken = true;
        return;
    }
    // A later mark becomes a tempo sign; a beat no sign shows is given in quarters.
    unsigned int beat = (unsigned int) lround(quarters * NOTE_4);
    double count = perMinute;
    if (!KivTempoSign::isValidBeat(beat)) {
        beat = NOTE_4;
        count = perMinute * quarters;
    }
    m_tempo_waiting = true;
    m_waiting_beat = beat;
    m_waiting_tempo = KivTempoSign::clampTempo(llround(count));
    m_waiting_time = m_position;
}

void KivMusicXMLImport::attachWaitingTempo(KivChordOrRest *element)
{
    if (!m_tempo_waiting || m_position < m_waiting_time) return;
    m_tempo_waiting = false;
    // The other parts' copies of the mark stand at the same time.
    for (unsigned long long time : m_tempo_sign_times)
        if (time == m_waiting_time) return;
    new KivTempoSign(m_waiting_beat, m_waiting_tempo, element, -0.3, -1.3, true);
    m_tempo_sign_times.push_back(m_waiting_time);
}

// "B-flat trumpet": chromatic -2, so the written D sounds C.
void KivMusicXMLImport::endTranspose()
{
    if (m_current_part == nullptr) return;
    int halfTones = m_chromatic + 12 * m_octave_change;
    if (halfTones < MIN_PLAY_TRANSPOSED) halfTones = MIN_PLAY_TRANSPOSED;
    if (halfTones > MAX_PLAY_TRANSPOSED) halfTones = MAX_PLAY_TRANSPOSED;
    for (int staff = 1; staff <= staffCount(); staff++) {
        if (m_transpose_staff != 0 && m_transpose_staff != staff) continue;
        KivImporterPart *record = staffRecord(staff);
        // A staff keeps the transposition it starts with: its context holds one for the piece.
        if (record->m_transpose_read) {
            if (record->m_play_transposed != halfTones)
                addWarning("transpositions changed after the start not kept (a staff plays at its first one)");
            continue;
        }
        record->m_play_transposed = halfTones;
        record->m_transpose_read = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Staves of a part

int KivMusicXMLImport::staffCount() const
{
    if (m_current_part == nullptr) return 0;
    const int first = (int) (m_current_part - m_parts);
    int count = 1;
    while (first + count < m_partcount && m_parts[first + count].m_staff == count + 1 &&
           strcmp(m_parts[first + count].m_id, m_current_part->m_id) == 0)
        count++;
    return count;
}

KivImporterPart *KivMusicXMLImport::staffRecord(int staff)
{
    if (staff < 1 || staff > staffCount()) return nullptr;
    return m_current_part + (staff - 1);
}

// Makes the record of the current part's staff current, with that staff's voice ends.
bool KivMusicXMLImport::enterStaff(int staff)
{
    KivImporterPart *record = staffRecord(staff);
    if (record == nullptr) {
        KivResource::debugMessage(2, "staff number: %d is not supported\n", staff);
        return false;
    }
    m_current_part = record;
    m_voice_time = m_staff_voice_time[staff - 1];
    return true;
}

void KivMusicXMLImport::leaveStaff(KivImporterPart *part)
{
    m_current_part = part;
    m_voice_time = m_staff_voice_time[0];
}

// Other programs number the voices of a lower staff on from the upper staff's (5 to 8 on
// staff 2) or from 1 again: a lower staff takes the voices it uses in the order they first
// appear there. The first staff keeps voices 1 to 4 in their places.
int KivMusicXMLImport::staffVoice(int voice, int staff)
{
    if (staff < 2 || voice < 0) return voice;
    int *slots = m_staff_voices[staff - 1];
    for (int v = 0; v < KivImporterPart::VOICES; v++) {
        if (slots[v] == voice) return v;
        if (slots[v] < 0) {
            slots[v] = voice;
            return v;
        }
    }
    return -1;   // a fifth voice on this staff
}

namespace {

void dropRecord(KivImporterPart &record)
{
    for (int v = 0; v < KivImporterPart::VOICES; v++) {
        for (GList *l = record.m_voices[v]; l; l = l->next) delete (KivChordOrRest *) l->data;
        g_list_free(record.m_voices[v]);
        record.m_voices[v] = nullptr;
    }
    record = KivImporterPart();
}

}   // namespace

// The current part gets a record for each further staff, right after its own ones. When all 32
// records are taken, the last one gives way, as a 33rd score-part would; the records hold
// the first 32 staves of the part list.
void KivMusicXMLImport::endStaves(int staves)
{
    const int first = (int) (m_current_part - m_parts);
    for (int staff = staffCount() + 1; staff <= staves; staff++) {
        const int at = first + staff - 1;
        if (at >= MAX_PARTS) {
            KivResource::debugMessage(2, "staff number: %d is not supported\n", staff);
            return;
        }
        if (m_partcount >= MAX_PARTS) {
            dropRecord(m_parts[MAX_PARTS - 1]);
            for (size_t i = m_measure_notes.size(); i-- > 0;)
                if (m_measure_notes[i].m_record == MAX_PARTS - 1) m_measure_notes.erase(m_measure_notes.begin() + (long) i);
            for (size_t i = m_staff_changes.size(); i-- > 0;) {
                if (m_staff_changes[i].m_record != MAX_PARTS - 1) continue;
                delete m_staff_changes[i].m_element;
                m_staff_changes.erase(m_staff_changes.begin() + (long) i);
            }
            m_partcount = MAX_PARTS - 1;
        }
        for (int j = m_partcount; j > at; j--) {
            m_parts[j].copyFrom(m_parts[j - 1]);
            m_parts[j - 1] = KivImporterPart();
        }
        m_partcount++;
        const KivImporterPart &part = *m_current_part;
        KivImporterPart &record = m_parts[at];
        record = KivImporterPart();
        memcpy(record.m_id, part.m_id, sizeof record.m_id);
        memcpy(record.m_name, part.m_name, sizeof record.m_name);
        record.m_staff = staff;
        record.m_divisions = part.m_divisions;
        record.m_volume = part.m_volume;
        record.m_midi_program = part.m_midi_program;
        record.m_midi_channel = part.m_midi_channel;
        record.m_start_key = part.m_start_key;
        record.m_key = part.m_key;
        record.m_first_key = part.m_first_key;
        if (m_pending_key[staff - 1] != NO_KEY) {
            record.m_start_key = record.m_key = m_pending_key[staff - 1];
            record.m_first_key = false;
        }
        for (int v = 0; v < KivImporterPart::VOICES; v++) record.m_voice_key[v] = record.m_key;
        record.m_start_numerator = part.m_start_numerator;
        record.m_numerator = part.m_numerator;
        record.m_start_denominator = part.m_start_denominator;
        record.m_denominator = part.m_denominator;
        record.m_first_time = part.m_first_time;
    }
}

// After the empty records are gone: each part's name stays on its first staff, and a part of
// several staves gets a brace over them.
void KivMusicXMLImport::groupStaves()
{
    for (int i = 0; i < m_partcount;) {
        int count = 1;
        while (i + count < m_partcount && strcmp(m_parts[i + count].m_id, m_parts[i].m_id) == 0 &&
               m_parts[i + count].m_staff > m_parts[i + count - 1].m_staff)
            count++;
        for (int j = i + 1; j < i + count; j++) m_parts[j].m_name[0] = '\0';
        if (count > 1) {
            m_parts[i].m_flags |= BRACE_START;
            m_parts[i + count - 1].m_flags |= BRACE_END;
        }
        i += count;
    }
}

// ---------------------------------------------------------------------------------------------
// Helpers

bool KivMusicXMLImport::determineLength(unsigned int *length, int *dots)
{
    if (m_current_part == nullptr) KivResource::Abort("KivMusicXMLImport::determineLength");
    *length = NOTE_4;
    *dots = 0;
    m_tuplet_matched = false;
    if (m_actual_notes != -1) {
        if (m_actual_notes < 2 || m_actual_notes > 13) {
            reportError("actual notes value %d is not allowed", m_actual_notes);
            return false;
        }
        if (m_normal_notes != normalNotesFor(m_actual_notes)) {
            reportError("actual notes value %d and normal-notes value %d is not allowed", m_actual_notes,
                        m_normal_notes);
            return false;
        }
    }
    const long long divisions = m_current_part->m_divisions;
    if (m_duration < 0 || divisions < 1) {
        reportError("unsupported note length: %d (divisions = %d)", m_duration, m_current_part->m_divisions);
        return false;
    }
    const unsigned long long ticks = (unsigned long long) m_duration * 11531520ULL / (unsigned long long) divisions;
    // The tuplet form first: a quartuplet quarter lasts as long as a dotted eighth.
    if (m_actual_notes != -1) {
        for (unsigned long long e = NOTE_64; e <= WHOLE_NOTE; e *= 2) {
            if (ticks == e * (unsigned long long) m_normal_notes / (unsigned long long) m_actual_notes) {
                *length = (unsigned int) e;
                m_tuplet_matched = true;
                return true;
            }
        }
    }
    for (unsigned long long e = NOTE_64; e <= WHOLE_NOTE; e *= 2) {
        if (ticks == e) { *length = (unsigned int) e; return true; }
        if (ticks == e * 3 / 2) { *length = (unsigned int) e; *dots = 1; return true; }
        if (ticks == e * 7 / 4) { *length = (unsigned int) e; *dots = 2; return true; }
    }
    reportError("unsupported note length: %d (divisions = %d)", m_duration, m_current_part->m_divisions);
    return false;
}

unsigned int KivMusicXMLImport::determineGraceLength(const char *typeText, bool slashed)
{
    if (strcmp(typeText, "eighth") == 0) return slashed ? STROKEN_GRACE : GRACE_8;
    if (strcmp(typeText, "16th") == 0) return GRACE_16;
    return STROKEN_GRACE;
}

unsigned int KivMusicXMLImport::determineStatus()
{
    unsigned int status = 0;
    switch (m_alter) {
    case -1111111: break;   // natural: settleAccidental gives the sign where one is needed
    case 1: status = STAT_SHARP; break;
    case -1: status = STAT_FLAT; break;
    case 0: status = STAT_NATURAL; break;
    case 2:
        status = STAT_DSHARP;
        KivResource::debugMessage(2, "STAT_DSHARP\n");
        break;
    case -2:
        status = STAT_DFLAT;
        KivResource::debugMessage(2, "STAT_DFLAT\n");
        break;
    default:
        reportError("unsupported alter value %d", m_alter);
        return 0;
    }
    if (m_staccato) status |= STAT_STACC;
    if (m_staccatissimo) status |= STAT_STACCATISSIMO;
    if (m_strong_accent) status |= STAT_SFORZATO;
    if (m_tenuto) status |= STAT_TENUTO;
    if (m_accent) status |= STAT_SFORZANDO;
    if (m_trill) status |= STAT_TRILL;
    if (m_pedal_off) status |= STAT_PED_OFF;
    if (m_pedal_on) status |= STAT_PED_ON;
    m_pedal_off = m_pedal_on = false;
    return status;
}

int KivMusicXMLImport::pitchToLine()
{
    if (m_current_part == nullptr) KivResource::Abort("KivMusicXMLImport::pitchToLine");
    static const int stepValues[7] = {3, 4, -2, -1, 0, 1, 2};   // A B C D E F G
    if (m_unpitched && m_step[0] == '\0') {
        addWarning("unpitched notes without a display step put on the middle line");
        return 4;
    }
    const char s = m_step[0];
    if (m_step[1] != '\0' || !((s >= 'A' && s <= 'G') || (s >= 'a' && s <= 'g'))) {
        reportError("unknown pitch: %s", m_step);
        return PITCH_FAILED;
    }
    if (m_octave[0] < '0' || m_octave[0] > '9' || m_octave[1] != '\0') {
        reportError("unknown octave: %s", m_octave);
        return PITCH_FAILED;
    }
    const int step = stepValues[(s >= 'a' ? s - 'a' : s - 'A')];
    const int line = clefLineOffset(m_current_part->m_clef, m_current_part->m_octave_shift) + 7 * (m_octave[0] - '0') +
                     step - 28;
    if (line < MIN_LINE || line > MAX_LINE) {
        reportError("pitch out of range: %s%s", m_step, m_octave);
        return PITCH_FAILED;
    }
    return line;
}

bool KivMusicXMLImport::determineClef()
{
    if (m_current_part == nullptr) KivResource::Abort("KivMusicXMLImport::determineClef");
    if (m_sign[0] == '\0') {
        reportError("%s", "missign \"sign\" in \"clef\"");
        return false;
    }
    int clef = -1;
    const bool oneLetter = m_sign[1] == '\0';
    const char c = m_sign[0];
    // Without a line a clef stands where it usually does; a percussion clef has none.
    if (m_clef_line == -1 && oneLetter) {
        if (c == 'G' || c == 'g') m_clef_line = 2;
        else if (c == 'F' || c == 'f') m_clef_line = 4;
        else if (c == 'C' || c == 'c') m_clef_line = 3;
    }
    if (strcmp(m_sign, "percussion") == 0) {
        clef = NEUTRAL_CLEF1;
        addWarning("percussion clefs shown as neutral clefs");
    } else if (m_clef_line == -1) {
        reportError("%s", "missign \"line\" in \"clef\"");
        return false;
    }
    if (clef < 0) clef = clefOfSign(m_sign, m_clef_line);
    if (clef < 0) {
        reportError("unsupported clef: %s %d", m_sign, m_clef_line);
        return false;
    }
    m_current_part->m_clef = clef;
    m_current_part->m_octave_shift = m_clef_octave_change;
    if (m_current_part->m_first_clef) {
        m_current_part->m_start_clef = clef;
        m_current_part->m_start_octave_shift = m_clef_octave_change;
    }
    return true;
}

bool KivMusicXMLImport::determineKeySignature()
{
    if (m_current_part == nullptr) KivResource::Abort("KivMusicXMLImport::determineKeySignature");
    if (m_fifths < -7 || m_fifths > 7) {
        reportError("unsupported key signature: %d", m_fifths);
        return false;
    }
    // Seven sharps or flats are written with six.
    int key = m_fifths < -6 ? -6 : (m_fifths > 6 ? 6 : m_fifths);
    m_current_part->m_key = key;
    if (m_current_part->m_first_key) m_current_part->m_start_key = key;
    return true;
}

bool KivMusicXMLImport::determineTimeSignature()
{
    if (m_current_part == nullptr) KivResource::Abort("KivMusicXMLImport::determineTimeSignature");
    const int b = m_beat_type;
    if (m_beats < 1 || m_beats > 20 || !(b == 2 || b == 4 || b == 8 || b == 16)) {
        reportError("unsupported time signature: %d/%d", m_beats, m_beat_type);
        return false;
    }
    m_current_part->m_numerator = m_beats;
    m_current_part->m_denominator = m_beat_type;
    if (m_current_part->m_first_time) {
        m_current_part->m_start_numerator = m_beats;
        m_current_part->m_start_denominator = m_beat_type;
    }
    return true;
}

bool KivMusicXMLImport::tie(KivChordOrRest *chord, KivNote *note)
{
    GList *voice = m_current_part->m_voices[m_voice];
    GList *node = g_list_find(voice, chord);
    if (node == nullptr) KivResource::Abort("KivMusicXMLImport::tie(1)");
    // A voice holds ties between its own neighbouring chords only: a tie from another voice, or
    // from no note of the same line, is dropped.
    KivChordOrRest *previous = node->prev != nullptr ? (KivChordOrRest *) node->prev->data : nullptr;
    if (previous == nullptr || previous->m_type != TYPE_CHORD || !chord->tieBackward(previous, note)) {
        addWarning("ties from a note of another voice, or from no note, dropped");
        return false;
    }
    return true;
}

void KivMusicXMLImport::checkUpbeat()
{
    unsigned long long beat = 0;
    switch (m_beat_type) {
    case 2: beat = NOTE_2; break;
    case 4: beat = NOTE_4; break;
    case 8: beat = NOTE_8; break;
    case 16: beat = NOTE_16; break;
    default: beat = 0; break;
    }
    const long long measureLength = (long long) (m_beats > 0 ? m_beats : 0) * (long long) beat;
    unsigned long long sum = 0;
    GList *voice = m_partcount > 0 ? m_parts[0].m_voices[0] : nullptr;
    for (GList *l = voice; l; l = l->next) sum += ((KivChordOrRest *) l->data)->getDuration(measureLength);
    if (voice == nullptr || sum == 0) {
        m_check_upbeat = true;
        return;
    }
    if (sum >= (unsigned long long) measureLength) return;
    const unsigned long long missing = (unsigned long long) measureLength - sum;
    if (m_upbeat_inverse == 1) m_upbeat_inverse = (unsigned) missing;
    else if (m_upbeat_inverse != missing) KivResource::debugMessage(1, "contr m_upbeat_inverse\n");
}

void KivMusicXMLImport::removeEmptyParts()
{
    if (m_partcount > MAX_PARTS) m_partcount = MAX_PARTS;
    bool removed = true;
    while (removed) {
        removed = false;
        for (int i = 0; i < m_partcount; i++) {
            if (!m_parts[i].isEmpty()) continue;
            for (int j = i; j + 1 < m_partcount; j++) m_parts[j].copyFrom(m_parts[j + 1]);
            m_parts[m_partcount - 1] = KivImporterPart();
            m_partcount--;
            removed = true;
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Clef and key changes of a measure, in time

// The clef and key a staff record has at a time of the open measure: the last change at or
// before it, of those read so far.
KivMusicXMLImport::StaffState KivMusicXMLImport::staffStateAt(int record, unsigned long long time) const
{
    const KivImporterPart &part = m_parts[record];
    StaffState state = m_measure_start_state[record];
    if (!state.m_valid) state = {true, part.m_clef, part.m_octave_shift, part.m_key};
    bool clefSet = false, keySet = false;
    unsigned long long clefAt = 0, keyAt = 0;
    for (const StaffChange &c : m_staff_changes) {
        if (c.m_record != record || c.m_time > time) continue;
        if (c.m_is_clef && (!clefSet || c.m_time >= clefAt)) {
            state.m_clef = c.m_clef;
            state.m_octave_shift = c.m_octave_shift;
            clefAt = c.m_time;
            clefSet = true;
        } else if (!c.m_is_clef && (!keySet || c.m_time >= keyAt)) {
            state.m_key = c.m_key;
            keyAt = c.m_time;
            keySet = true;
        }
    }
    return state;
}

// The current staff record takes the clef and key it has at the time; at END_OF_MEASURES
// those after every change read.
void KivMusicXMLImport::useStaffStateAt(unsigned long long time)
{
    const int record = (int) (m_current_part - m_parts);
    if (m_current_part == nullptr || record < 0 || record >= MAX_PARTS) return;
    const StaffState state = staffStateAt(record, time);
    m_current_part->m_clef = state.m_clef;
    m_current_part->m_octave_shift = state.m_octave_shift;
    m_current_part->m_key = state.m_key;
}

void KivMusicXMLImport::keepMeasureNote(KivNote *note, unsigned long long time)
{
    const int record = (int) (m_current_part - m_parts);
    if (note == nullptr || record < 0 || record >= MAX_PARTS) return;
    m_measure_notes.push_back({note, record, time, m_current_part->m_clef, m_current_part->m_octave_shift,
                               m_current_part->m_key, m_alter == -1111111});
}

// A clef or key just read into the current staff record holds from the part's time on; before
// is what the record held before it. Notes of the measure read earlier that sound from that
// time on are read again under it: a clef moves their lines, a key may ask for naturals.
void KivMusicXMLImport::addStaffChange(bool isClef, const StaffState &before, KivChordOrRest *element)
{
    KivImporterPart *record = m_current_part;
    const int r = (int) (record - m_parts);
    if (r < 0 || r >= MAX_PARTS) {
        delete element;
        return;
    }
    if (!m_measure_start_state[r].m_valid) m_measure_start_state[r] = before;
    m_staff_changes.push_back({r, m_position, isClef, record->m_clef, record->m_octave_shift, record->m_key, element});
    useStaffStateAt(END_OF_MEASURES);
    for (MeasureNote &m : m_measure_notes) {
        if (m.m_record != r || m.m_time < m_position) continue;
        const StaffState now = staffStateAt(r, m.m_time);
        KivNote *note = m.m_note;
        const int line = note->m_line + clefLineOffset(now.m_clef, now.m_octave_shift) -
                         clefLineOffset(m.m_clef, m.m_octave_shift);
        if (line != note->m_line && line >= MIN_LINE && line <= MAX_LINE) {
            note->m_line = line;
            note->m_ypos = -line * 0.22 * 0.5;
            if (note->m_chord != nullptr && note->m_chord->getFirstNote() != nullptr)
                note->m_chord->m_line = note->m_chord->getFirstNote()->m_line;
            if (!m.m_plain) m_altered_lines[r][line - MIN_LINE] = true;
            m.m_clef = now.m_clef;
            m.m_octave_shift = now.m_octave_shift;
        }
        if (m.m_plain && (now.m_key != m.m_key || line != note->m_line)) {
            if (KivNote::pitchOfLine(note->m_line, 0, now.m_clef, now.m_key, nullptr, nullptr) !=
                KivNote::naturalPitchOfLine(note->m_line, now.m_clef))
                note->m_status |= STAT_NATURAL;
        }
        m.m_key = now.m_key;
    }
}

// At the measure's end every voice of it is read: each change goes into a voice of its staff at
// its time.
void KivMusicXMLImport::placeStaffChanges()
{
    KivImporterPart *part = m_current_part;
    if (part != nullptr) {
        const int first = (int) (part - m_parts);
        const int noteVoice = m_voice;
        for (StaffChange &c : m_staff_changes) {
            if (c.m_element == nullptr) continue;
            if (enterStaff(c.m_record - first + 1) && insertStaffElement(c.m_time, c.m_element)) c.m_element = nullptr;
            leaveStaff(part);
        }
        m_voice = noteVoice;
    }
    clearMeasureChanges();
}

// Into the first voice with an element boundary at the time, else the voice that ends nearest
// before it (filled up to it), else after the element that holds over the time, where the
// next boundary comes soonest. A change goes after the staff elements at its time and before
// the grace notes that lead into the note there.
bool KivMusicXMLImport::insertStaffElement(unsigned long long time, KivChordOrRest *element)
{
    KivImporterPart *record = m_current_part;
    int exact = -1, before = -1, over = -1;
    GList *exactNext = nullptr, *overNext = nullptr;
    unsigned long long overAt = 0;
    for (int v = 0; v < KivImporterPart::VOICES && exact < 0; v++) {
        unsigned long long at = m_voice_time[v];
        if (at < time) {
            if (before < 0 || at > m_voice_time[before]) before = v;
            continue;
        }
        GList *next = nullptr;
        GList *l = g_list_last(record->m_voices[v]);
        while (l != nullptr && at > time) {
            const unsigned long long d = ((KivChordOrRest *) l->data)->getDuration();
            if (d > at) break;
            at -= d;
            next = l;
            l = l->prev;
        }
        if (at == time) {
            while (l != nullptr && ((KivChordOrRest *) l->data)->m_type == TYPE_GRACE) {
                next = l;
                l = l->prev;
            }
            exact = v;
            exactNext = next;
        } else if (at < time && next != nullptr) {
            const unsigned long long boundary = at + ((KivChordOrRest *) next->data)->getDuration();
            if (over < 0 || boundary < overAt) {
                over = v;
                overAt = boundary;
                overNext = next->next;
            }
        }
    }
    int voice = exact;
    GList *next = exactNext;
    if (voice < 0 && before >= 0) {
        const int noteVoice = m_voice;
        m_voice = before;
        fillVoiceUpTo(time);
        m_voice = noteVoice;
        voice = before;
        next = nullptr;
    } else if (voice < 0) {
        voice = over;
        next = overNext;
    }
    if (voice < 0) return false;
    record->m_voices[voice] = g_list_insert_before(record->m_voices[voice], next, element);
    if (element->m_type == TYPE_KEYSIG) record->m_voice_key[voice] = (int) element->m_length;
    return true;
}

// Changes whose elements found no voice are dropped with them.
void KivMusicXMLImport::clearMeasureChanges()
{
    for (StaffChange &c : m_staff_changes) delete c.m_element;
    m_staff_changes.clear();
    m_measure_notes.clear();
    for (StaffState &s : m_measure_start_state) s.m_valid = false;
}
