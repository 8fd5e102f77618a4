// The Standard MIDI File reader and importer: header and track chunks, delta times in score
// ticks, running status, meta events and their checks, the messages of damaged files, every
// file of the corpus, and the import through the window.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "importers/KivIdiotsChordPitch.h"
#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "importers/KivIdiotsTimedEvent.h"
#include "importers/KivMidiImporter.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivMidiEvent.h"
#include "resources/KivMidiTimeSlot.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/Corpus.h"
#include "support/MainLoop.h"
#include "support/ReadBack.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/ScoreInvariants.h"
#include "support/SmfBuilder.h"
#include "support/TraceCapture.h"

namespace {

constexpr unsigned long long Q = 11531520ULL;
constexpr unsigned long long W = 46126080ULL;

std::string midiCorpusDir()
{
    const char *dir = getenv("KIVO_CORPUS_DIR");
    return std::string(dir != nullptr && dir[0] != '\0' ? dir : KIVO_CORPUS_DIR) + "/midi";
}

std::string scratch(const std::string &name)
{
    const std::string dir = std::string(KIVO_TEST_OUTPUT_DIR) + "/midi";
    mkdir(dir.c_str(), 0755);
    return dir + "/" + name;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads bytes with a fresh importer; the importer stays for inspection.
struct Read {
    bool ok = false;
    std::string message;
    std::unique_ptr<KivMidiImporter> importer;

    KivIdiotsEditor *editor() { return importer->getEditor(); }
    std::vector<KivIdiotsNote *> notes(int instrument = 0)
    {
        std::vector<KivIdiotsNote *> found;
        GList *voice = editor()->getInstrument(instrument, "test")->m_voices[0];
        for (GList *l = voice; l != nullptr; l = l->next) found.push_back((KivIdiotsNote *) l->data);
        return found;
    }
    std::vector<KivIdiotsTimedEvent *> specials(int kind)
    {
        std::vector<KivIdiotsTimedEvent *> found;
        for (GList *l = editor()->m_specials; l != nullptr; l = l->next)
            if (((KivIdiotsTimedEvent *) l->data)->m_kind == kind) found.push_back((KivIdiotsTimedEvent *) l->data);
        return found;
    }
};

Read readBytes(const std::string &bytes, bool sort = false)
{
    Read r;
    r.importer.reset(new KivMidiImporter(true, 80, 80, false, sort, false, false));
    FILE *in = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), in);
    rewind(in);
    r.importer->m_file = in;
    captureTrace();
    testing::internal::CaptureStderr();
    r.ok = r.importer->import();
    testing::internal::GetCapturedStderr();
    takeTrace();
    r.message = r.importer->getErrorText() != nullptr ? r.importer->getErrorText() : "";
    fclose(in);
    r.importer->m_file = nullptr;
    return r;
}

// One track of the C major scale's first notes, a quarter each.
SmfTrack scale(int channel = 0)
{
    SmfTrack t;
    int pitch = 60;
    for (int i = 0; i < 3; i++, pitch += 2) t.noteOn(0, channel, pitch, 100).noteOff(96, channel, pitch);
    return t.endOfTrack();
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Header and chunks

TEST(MidiReader, HeaderMessages)
{
    const std::string good = SmfBuilder(0, 96).track(scale()).bytes();
    std::string longHeader = good;
    longHeader[7] = 7;
    std::string smpte = good;
    smpte[12] = (char) 0xe7;   // 25 frames a second, 40 ticks a frame
    smpte[13] = 0x28;
    std::string zero = good;
    zero[12] = zero[13] = 0;
    struct Case {
        std::string bytes;
        const char *message;
    } cases[] = {
        {"", "error in fread"},
        {"MTh", "error in fread"},
        {"Hello, world!\n", "No MIDI file"},
        {"RIFF" + std::string(10, 'x'), "unexpected EOF(0)"},
        {"RIFF" + std::string(16, 'x') + "MT", "unexpected EOF(1)"},
        {"RIFF" + std::string(16, 'x') + "MTrk", "No MIDI file"},
        {"MThd\0\0", "cannot read len"},
        {longHeader, "bad header length"},
        {good.substr(0, 9), "cannot read format"},
        {good.substr(0, 11), "cannot read ntracks"},
        {good.substr(0, 13), "cannot read division"},
        {smpte, "cannot deal with negative divisions"},
        {zero, "cannot deal with division 0"},
        {good.substr(0, 16), "unexpected EOF(2)"},
        {good.substr(0, 20), "cannot read track len"},
    };
    for (const Case &c : cases) {
        Read r = readBytes(c.bytes);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.notes().size(), 0u) << c.message;   // nothing read before the error
    }
}

TEST(MidiReader, RiffWrapperAndForeignChunksReadLikeAPlainFile)
{
    const std::string plain = SmfBuilder(1, 96).track(scale()).bytes();
    const std::string riff = "RIFF" + std::string(4, '\0') + "RMIDdata" + std::string(4, '\0') + plain;
    const std::string alien = SmfBuilder(1, 96).alien("Junk", "not a track").track(scale()).alien("XYZW", "").bytes();
    // The foreign chunks are not counted as tracks.
    std::string alienOnly = alien;
    alienOnly[11] = 1;
    for (const std::string &bytes : {plain, riff, alienOnly}) {
        Read r = readBytes(bytes);
        ASSERT_TRUE(r.ok) << r.message;
        auto notes = r.notes();
        ASSERT_EQ(notes.size(), 3u);
        EXPECT_EQ(notes[2]->m_pitch, 64);
        EXPECT_EQ(notes[2]->m_orig_start, 2 * Q);
        EXPECT_EQ(notes[2]->m_orig_end, 3 * Q);
    }
}

// ---------------------------------------------------------------------------------------------
// Times and events

TEST(MidiReader, DeltaTimesBecomeScoreTicksOneByOne)
{
    struct Case {
        int division, deltas;
        unsigned long long first, all;
    } cases[] = {
        {480, 480, 24024, Q},
        {1000, 1000, 11531, 11531000},   // rounding losses add up
        {96, 1, 120120, 120120},
    };
    for (const Case &c : cases) {
        SmfTrack t;
        t.noteOn(1, 0, 60, 64);
        for (int i = 1; i < c.deltas; i++) t.delta(1).bytes({0xb0, 7, 100});
        t.noteOn(0, 0, 62, 64).noteOff(c.division, 0, 62).noteOff(0, 0, 60).endOfTrack();
        Read r = readBytes(SmfBuilder(0, c.division).track(t).bytes());
        ASSERT_TRUE(r.ok) << r.message;
        auto notes = r.notes();
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0]->m_orig_start, c.first) << c.division;
        EXPECT_EQ(notes[1]->m_orig_start, c.all) << c.division;
    }
}

TEST(MidiReader, RunningStatusAcrossAVelocityZeroNoteOn)
{
    SmfTrack t;
    t.bytes({0x00, 0x90, 0x3c, 0x40});   // note on
    t.bytes({0x60, 0x3c, 0x00});         // running status, velocity 0: closes it
    t.bytes({0x00, 0x3e, 0x40});
    t.bytes({0x60, 0x3e, 0x00});
    t.endOfTrack();
    Read r = readBytes(SmfBuilder(0, 96).track(t).bytes());
    ASSERT_TRUE(r.ok) << r.message;
    auto notes = r.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_TRUE(notes[0]->m_valid);
    EXPECT_EQ(notes[0]->m_orig_end, Q);
    EXPECT_EQ(notes[1]->m_pitch, 62);
    EXPECT_EQ(notes[1]->m_orig_end, 2 * Q);
}

TEST(MidiReader, MetaEventsAndTheirChecks)
{
    SmfTrack t;
    t.tempo(0, 600000);                             // 100 bpm
    t.tempo(0, 0);                                  // no tempo: skipped
    t.meta(0, 0x51, std::string("\x07", 1));        // too short: skipped
    t.timeSignature(0, 3, 5);                       // power 5: sixteenths
    t.timeSignature(W / 120120 * 2, 0, 2);          // numerator 0: skipped
    t.timeSignature(0, 30, 2);                      // above 20: skipped
    t.timeSignature(0, 5, 0);                       // 5/1 is 10/2
    t.meta(0, 0x58, std::string("\x03", 1));        // too short
    t.keySignature(0, -9);                          // clamped to -6
    t.meta(0, 0x03, "Twenty characters!!!");
    t.noteOn(0, 1, 60, 64).noteOff(96, 1, 60).endOfTrack();
    Read r = readBytes(SmfBuilder(0, 96).track(t).bytes());
    ASSERT_TRUE(r.ok) << r.message;
    auto tempos = r.specials(KivIdiotsTimedEvent::TEMPO);
    ASSERT_EQ(tempos.size(), 1u);
    EXPECT_EQ(tempos[0]->m_value, 100);
    auto sigs = r.specials(KivIdiotsTimedEvent::TIME_SIGNATURE);
    ASSERT_EQ(sigs.size(), 2u);
    EXPECT_EQ(sigs[0]->m_value * 100 + sigs[0]->m_extra, 316);
    EXPECT_EQ(sigs[1]->m_value * 100 + sigs[1]->m_extra, 1002);
    EXPECT_EQ(r.specials(KivIdiotsTimedEvent::KEY)[0]->m_value, -6);
    EXPECT_STREQ(r.editor()->getInstrumentName(0), "Twenty char");
}

TEST(MidiReader, LongPayloadsAreReadPastTheBuffer)
{
    const std::string name(2000, 'n');
    SmfTrack t;
    t.meta(0, 0x03, name).meta(0, 0x01, std::string(5000, 't'));
    t.delta(0).bytes({0xf0});
    t.varLen(3000);
    t.raw(std::string(3000, '\x11'));
    t.noteOn(0, 0, 60, 64).noteOff(96, 0, 60).endOfTrack();
    Read r = readBytes(SmfBuilder(0, 96).track(t).bytes());
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.notes().size(), 1u);
    EXPECT_EQ(r.notes()[0]->m_orig_end, Q);
    EXPECT_STREQ(r.editor()->getInstrumentName(0), "nnnnnnnnnnn");
}

TEST(MidiReader, KeySignaturesOfLaterTracksWaitForTheirFirstNote)
{
    SmfTrack conductor;
    conductor.keySignature(0, 1).endOfTrack();
    SmfTrack first;
    first.keySignature(96 * 4, 3).noteOn(96 * 4, 0, 60, 64).noteOff(96, 0, 60).endOfTrack();
    SmfTrack silent;
    silent.keySignature(96 * 8, -2).endOfTrack();
    Read r = readBytes(SmfBuilder(1, 96).track(conductor).track(first).track(silent).bytes());
    ASSERT_TRUE(r.ok) << r.message;
    auto keys = r.specials(KivIdiotsTimedEvent::KEY);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]->m_time, 0u);
    EXPECT_EQ(keys[0]->m_value, 1);
    EXPECT_EQ(keys[1]->m_time, W);   // its own time, not the note's
    EXPECT_EQ(keys[1]->m_value, 3);
}

TEST(MidiReader, DamagedTracksGiveTheirMessage)
{
    struct Case {
        SmfTrack track;
        long declared;
        const char *message;
    };
    std::vector<Case> cases;
    {
        SmfTrack t;
        t.noteOn(0, 0, 60, 64).noteOff(96, 0, 60).endOfTrack();
        cases.push_back({t, 6, "length error"});
    }
    for (int bad : {0x80, 0xff}) {
        SmfTrack t;
        t.delta(0).bytes({0x90, 60, bad}).endOfTrack();
        cases.push_back({t, -1, "unexpected EOF(7)"});
    }
    {
        SmfTrack t;
        t.delta(0).bytes({0xc0, 0x85}).endOfTrack();   // program 133
        cases.push_back({t, -1, "unexpected EOF(18)"});
    }
    {
        SmfTrack t;
        t.delta(0).bytes({0xff, 0x03, 0x10, 'a', 'b'});
        cases.push_back({t, 40, "unexpected EOF(4)"});
    }
    {
        SmfTrack t;
        t.delta(0).bytes({0x90, 60});
        cases.push_back({t, 10, "unexpected EOF(7)"});
    }
    {
        SmfTrack t;
        t.bytes({0xff, 0xff, 0xff});   // a delta that runs past the chunk
        cases.push_back({t, 3, "bad len in val(2)"});
    }
    for (Case &c : cases) {
        Read r = readBytes(SmfBuilder(0, 96).track(c.track, c.declared).bytes());
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(MidiReader, TimesBeyondAnyPieceAreRefused)
{
    SmfTrack t;
    t.noteOn(0, 0, 60, 64);
    for (int i = 0; i < 30; i++) t.delta(0x0fffffff).bytes({0xb0, 7, 100});
    t.noteOff(0, 0, 60).endOfTrack();
    Read r = readBytes(SmfBuilder(0, 1).track(t).bytes());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "track too long");
}

// ---------------------------------------------------------------------------------------------
// Imports through the window

namespace {

// The notes of a MIDI file as mido reads it, paired as a note sounds: events of one tick in
// file order, a note-off (or a note-on of velocity 0) ends the latest note of its track,
// channel and pitch that started before its tick, else the latest one of its tick, and one
// with nothing sounding is skipped. Notes that end where they start, and notes never ended,
// are left out. Ticks of the file.
struct MidoNote {
    int track, channel, pitch;
    unsigned long long start, end;
};

struct MidoFile {
    bool ok = false;
    int division = 96;
    std::vector<MidoNote> notes;
    std::map<unsigned long long, unsigned long long> measureLengths;   // tick -> ticks per measure
};

MidoFile midoFile(const std::string &path)
{
    MidoFile result;
    const std::string command = "/usr/bin/python3 " + std::string(KIVO_TEST_SUPPORT_DIR) + "/midi_dump.py '" + path +
                                "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::map<std::string, std::vector<MidoNote>> sounding;   // track/channel/pitch -> oldest first
    int track = -1;
    bool header = false;
    char line[4096];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        int type = 0, tracks = 0, index = 0;
        unsigned long long tick = 0;
        if (sscanf(line, "file %d %d %d", &type, &result.division, &tracks) == 3) header = true;
        if (sscanf(line, "track %d end %llu", &index, &tick) == 2) track = index;
        int a = 0, b = 0, c = 0;
        if (sscanf(line, "%llu time_signature numerator=%d denominator=%d", &tick, &a, &b) == 3 && b > 0)
            result.measureLengths[tick] =
                (unsigned long long) a * 4 * (unsigned long long) result.division / (unsigned long long) b;
        const bool on = sscanf(line, "%llu note_on channel=%d note=%d velocity=%d", &tick, &a, &b, &c) == 4;
        const bool off = !on && sscanf(line, "%llu note_off channel=%d note=%d", &tick, &a, &b) == 3;
        if (!on && !off) continue;
        std::vector<MidoNote> &waiting =
            sounding[std::to_string(track) + "/" + std::to_string(a) + "/" + std::to_string(b)];
        if (on && c > 0) {
            waiting.push_back({track, a, b, tick, tick});
            continue;
        }
        if (waiting.empty()) continue;
        size_t chosen = waiting.size() - 1;
        for (size_t i = waiting.size(); i-- > 0;)
            if (waiting[i].start < tick) {
                chosen = i;
                break;
            }
        MidoNote note = waiting[chosen];
        waiting.erase(waiting.begin() + (long) chosen);
        note.end = tick;
        if (note.end > note.start) result.notes.push_back(note);
    }
    result.ok = pclose(pipe) == 0 && header;
    return result;
}

// Pitches of a MIDI file outside channel 10 as mido reads them; with the pitches that may
// merge (a further note of one pitch and channel at one tick) and those of notes held across
// a barline.
struct MidoNotes {
    bool ok = false;
    std::multiset<int> pitches;
    std::multiset<int> mergeable;
    std::multiset<int> acrossBarlines;
    // The same counts on channel 10, where the score keeps the notes but not their pitches.
    int drums = 0, drumsMergeable = 0, drumsAcrossBarlines = 0;
};

MidoNotes midoNotes(const std::string &path)
{
    MidoNotes result;
    const MidoFile file = midoFile(path);
    result.ok = file.ok;
    std::map<std::string, int> starts;
    for (const MidoNote &n : file.notes) {
        const bool drum = n.channel == 9;
        const bool merges =
            starts[std::to_string(n.channel) + "/" + std::to_string(n.pitch) + "/" + std::to_string(n.start)]++ > 0;
        if (drum) {
            result.drums++;
            result.drumsMergeable += merges;
        } else {
            result.pitches.insert(n.pitch);
            if (merges) result.mergeable.insert(n.pitch);
        }
        unsigned long long barline = 0, length = 4ULL * (unsigned long long) file.division;
        auto next = file.measureLengths.begin();
        while (barline <= n.start) {
            if (next != file.measureLengths.end() && next->first <= barline) length = (next++)->second;
            barline += length;
        }
        if (barline >= n.end) continue;
        if (drum) result.drumsAcrossBarlines++;
        else result.acrossBarlines.insert(n.pitch);
    }
    return result;
}

// Pitches of the built score outside MIDI channel 10, continuations of ties left out; the
// notes on channel 10 are counted.
std::multiset<int> scorePitches(KivMainWindow *w, int *drums)
{
    std::multiset<int> pitches;
    *drums = 0;
    for (GList *p = w->m_pages; p != nullptr; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next) {
            KivSystem *system = (KivSystem *) s->data;
            for (int st = 0; st < system->getStaffCount(); st++) {
                const bool drumStaff = w->m_staff_contexts[st].m_midi_channel == 9;
                for (KivVoice *voice : system->getStaff(st)->m_voices)
                    for (GList *l = voice->m_chord_or_rests; l != nullptr; l = l->next) {
                        KivChordOrRest *e = (KivChordOrRest *) l->data;
                        if (!e->isChord()) continue;
                        for (GList *n = e->m_notes; n != nullptr; n = n->next) {
                            KivNote *note = (KivNote *) n->data;
                            if (note->m_tied_backward != nullptr) continue;
                            if (drumStaff) (*drums)++;
                            else pitches.insert(note->getCurrentPitch());
                        }
                    }
            }
        }
    return pitches;
}

std::string difference(const std::multiset<int> &a, const std::multiset<int> &b)
{
    std::vector<int> d;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
    std::ostringstream s;
    for (int p : d) s << p << " ";
    return s.str();
}

class MidiImport : public testing::Test {
protected:
    void SetUp() override { KivDialogRunner::setResponder(&m_responder); }
    void TearDown() override { KivDialogRunner::setResponder(nullptr); }

    // Imports a file into the window as import_midi does; the message shown, or "".
    // The densities are the dialog's defaults unless given.
    bool importFile(KivMainWindow *w, const std::string &path, std::string *message = nullptr, int density = 80)
    {
        KivMidiImporter importer(true, density, density, false, false, false, false);
        m_responder.clear();
        captureTrace();
        testing::internal::CaptureStderr();
        const bool ok = w->do_import(&importer, path.c_str(), true);
        testing::internal::GetCapturedStderr();
        takeTrace();
        if (message != nullptr) {
            message->clear();
            for (const KivShownDialog &d : m_responder.shown())
                if (d.m_kind == "info") *message = d.m_text;
        }
        return ok;
    }

    KivScriptedResponder m_responder;
};

}   // namespace

bool isSubset(const std::multiset<int> &a, const std::multiset<int> &b)
{
    return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

// A copy of a file without the chunks between the header and the first track.
std::string withoutForeignChunks(const std::string &path)
{
    const std::string bytes = readFile(path);
    const size_t track = bytes.find("MTrk");
    const std::string copy = scratch("stripped-" + std::filesystem::path(path).filename().string());
    SmfBuilder::write(copy, bytes.substr(0, 14) + bytes.substr(track));
    return copy;
}

TEST_F(MidiImport, EveryCorpusFileImportsOrGivesItsMessage)
{
    const std::string dir = midiCorpusDir();
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no MIDI corpus at " << dir;
    // Each file's outcome: "" imports, otherwise the message shown. The reads the Part gives:
    // running status goes on through meta and system-exclusive events, so the two files that
    // break it there end in a payload that runs out; the status bytes 0xf1 and 0xf4..0xfe are
    // read as messages without data, so the illegal-message files import their scale.
    const std::map<std::string, std::string> outcomes = {
        {"230_bpm_multitrack.mid", ""},
        {"bach_bach_846.mid", ""},
        {"bach_bach_format0.mid", ""},
        {"debussy_childrens_corner_4.mid", ""},
        {"test-2-tracks-type-0.mid", ""},
        {"test-2-tracks-type-1.mid", ""},
        {"test-2-tracks-type-2.mid", ""},
        {"test-all-gm-percussion.mid", ""},
        {"test-all-gm-sounds.mid", ""},
        {"test-all-gm2-sounds.mid", ""},
        {"test-all-gs-sounds.mid", ""},
        {"test-all-microsoft-gs-wavetable-synth-sounds.mid", ""},
        {"test-all-xg-sounds.mid", ""},
        {"test-c-major-scale.mid", ""},
        {"test-control-00-20-bank-select.mid", ""},
        {"test-control-40-damper.mid", ""},
        {"test-control-41-portamento.mid", ""},
        {"test-control-54-portamento-control.mid", ""},
        {"test-control-7c-omni-mode-off.mid", ""},
        {"test-control-7d-omni-mode-on.mid", ""},
        {"test-control-7e-mono-mode-on.mid", ""},
        {"test-control-7f-poly-mode-on.mid", ""},
        {"test-corrupt-file-extra-byte.mid", ""},   // the extra byte is read as a delta
        {"test-corrupt-file-missing-byte.mid", "bad len in val(2)"},
        {"test-empty-file.mid", "error in fread"},
        {"test-empty.mid", ""},
        {"test-gm2-doggy-78-00-38-4c.mid", ""},
        {"test-gm2-doggy-79-01-7b.mid", ""},
        {"test-gs-doggy-01-00-7b.mid", ""},
        {"test-illegal-message-all.mid", ""},
        {"test-illegal-message-f1-xx.mid", ""},
        {"test-illegal-message-f2-xx-xx.mid", ""},
        {"test-illegal-message-f3-xx.mid", ""},
        {"test-illegal-message-f4.mid", ""},
        {"test-illegal-message-f5.mid", ""},
        {"test-illegal-message-f6.mid", ""},
        {"test-illegal-message-f8.mid", ""},
        {"test-illegal-message-f9.mid", ""},
        {"test-illegal-message-fa.mid", ""},
        {"test-illegal-message-fb.mid", ""},
        {"test-illegal-message-fc.mid", ""},
        {"test-illegal-message-fd.mid", ""},
        {"test-illegal-message-fe.mid", ""},
        {"test-karaoke-kar.mid", ""},
        {"test-multichannel-chords-0.mid", ""},
        {"test-multichannel-chords-1.mid", ""},
        {"test-multichannel-chords-2.mid", ""},
        {"test-multichannel-chords-3.mid", ""},
        {"test-non-midi-track.mid", ""},   // the foreign chunk is skipped
        {"test-not-a-midi-file.mid", "No MIDI file"},
        {"test-note-on-velocity.mid", ""},
        {"test-rpn-00-00-pitch-bend-range.mid", ""},
        {"test-rpn-00-01-fine-tuning.mid", ""},
        {"test-rpn-00-02-coarse-tuning.mid", ""},
        {"test-rpn-00-05-modulation-depth-range.mid", ""},
        {"test-running-status-metaevent.mid", "unexpected EOF(4)"},
        {"test-running-status-sysex.mid", "unexpected EOF(5)"},
        {"test-silence-all-notes-off.mid", ""},
        {"test-silence-end-of-track.mid", ""},
        {"test-silence-text-metaevent.mid", ""},
        {"test-smpte-offset.mid", ""},
        {"test-sysex-7e-06-01-id-request.mid", ""},
        {"test-sysex-7e-09-01-gm1-enable.mid", ""},
        {"test-sysex-7e-09-02-gm-disable.mid", ""},
        {"test-sysex-7e-09-03-gm2-enable.mid", ""},
        {"test-sysex-7f-04-03-master-fine-tuning.mid", ""},
        {"test-sysex-7f-04-04-master-coarse-tuning.mid", ""},
        {"test-sysex-7x-08-0x-scale-tuning.mid", ""},
        {"test-sysex-gs-40-1x-15-drum-part-change.mid", ""},
        {"test-sysex-gs-40-1x-4x-scale-tuning.mid", ""},
        {"test-track-length.mid", ""},
        {"test-vlq-2-byte.mid", ""},
        {"test-vlq-3-byte.mid", ""},
        {"test-vlq-4-byte.mid", ""},
        {"test-xg-doggy-40-00-30.mid", ""},
        {"test-xg-doggy-7e-00-00-54.mid", ""},
    };
    // mido refuses these; they hold the C major scale from middle C.
    const std::multiset<int> scale = {60, 62, 64, 65, 67, 69, 71, 72};
    int seen = 0;
    for (const char *sub : {"jazzsoft", "tonejs"}) {
        for (const auto &entry : std::filesystem::directory_iterator(dir + "/" + sub)) {
            const std::string name = entry.path().filename().string();
            const std::string path = entry.path().string();
            auto wanted = outcomes.find(name);
            ASSERT_NE(wanted, outcomes.end()) << "no outcome for " << name;
            seen++;
            ScoreBuilder b(1);
            const std::string before = ScoreDump::dump(b.window());
            std::string message;
            const bool ok = importFile(b.window(), path, &message);
            EXPECT_EQ(ok, wanted->second.empty()) << name << ": " << message;
            if (!ok) {
                EXPECT_EQ(message, wanted->second) << name;
                EXPECT_EQ(ScoreDump::dump(b.window()), before) << name;
                continue;
            }
            EXPECT_EQ(checkInvariants(b.window()), "") << name;
            int drums = 0;
            const std::multiset<int> score = scorePitches(b.window(), &drums);
            MidoNotes mido = midoNotes(name == "test-non-midi-track.mid" ? withoutForeignChunks(path) : path);
            if (!mido.ok) {
                EXPECT_EQ(name.rfind("test-illegal-message-", 0), 0u) << name << ": mido cannot read it";
                EXPECT_EQ(score, scale) << name;
                continue;
            }
            // Notes of one pitch and start merge into one; a note held across a barline whose
            // continuation joins a chord in another voice than its beginning is written again
            // there, untied (ties join only neighbours of one voice).
            std::multiset<int> lost, extra;
            std::set_difference(mido.pitches.begin(), mido.pitches.end(), score.begin(), score.end(),
                                std::inserter(lost, lost.begin()));
            std::set_difference(score.begin(), score.end(), mido.pitches.begin(), mido.pitches.end(),
                                std::inserter(extra, extra.begin()));
            EXPECT_TRUE(isSubset(lost, mido.mergeable)) << name << ": lost " << difference(lost, {});
            EXPECT_TRUE(isSubset(extra, mido.acrossBarlines)) << name << ": extra " << difference(extra, {});
            // No drum hit vanishes, however short.
            EXPECT_GE(drums, mido.drums - mido.drumsMergeable) << name;
            EXPECT_LE(drums, mido.drums + mido.drumsAcrossBarlines) << name;
        }
    }
    EXPECT_EQ(seen, (int) outcomes.size());

    // A real file with its division patched: a time-code division, and 0.
    const std::string scaleFile = readFile(dir + "/jazzsoft/test-c-major-scale.mid");
    ASSERT_GT(scaleFile.size(), 14u);
    const struct {
        char hi, lo;
        const char *message;
    } divisions[] = {{(char) 0xe7, 0x28, "cannot deal with negative divisions"}, {0, 0, "cannot deal with division 0"}};
    for (const auto &d : divisions) {
        std::string bytes = scaleFile;
        bytes[12] = d.hi;
        bytes[13] = d.lo;
        const std::string path = scratch("patched-division.mid");
        ASSERT_TRUE(SmfBuilder::write(path, bytes));
        ScoreBuilder b(1);
        std::string message;
        EXPECT_FALSE(importFile(b.window(), path, &message));
        EXPECT_EQ(message, d.message);
    }
}

TEST_F(MidiImport, TheActionsAskForChangesAndTheFileThenBuildTheScore)
{
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "no display for the MIDI import dialog";
    SmfTrack conductor;
    conductor.tempo(0, 600000).timeSignature(0, 4, 2).timeSignature(96 * 8, 3, 2).endOfTrack();
    SmfTrack melody;
    melody.meta(0, 0x03, "Flute");
    for (int i = 0; i < 14; i++) melody.noteOn(0, 0, 72 + (i % 5), 90).noteOff(96, 0, 72 + (i % 5));
    melody.endOfTrack();
    const std::string path = scratch("action.mid");
    ASSERT_TRUE(SmfBuilder::write(path, SmfBuilder(1, 96).track(conductor).track(melody).bytes()));
    const std::string broken = scratch("broken.mid");
    ASSERT_TRUE(SmfBuilder::write(broken, std::string("MThd\0\0\0\7", 8)));

    // The MIDI import dialog is given the file; it loads its folder in the main loop.
    std::string chosen;
    m_responder.setBeforeAnswer([&](GtkDialog *dialog, const char *title) {
        if (title == nullptr || strcmp(title, "MIDI import") != 0) return;
        GtkFileChooser *chooser = GTK_FILE_CHOOSER(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "chooser"));
        gtk_file_chooser_set_filename(chooser, chosen.c_str());
        waitOnMainLoop("the MIDI import chooser to select the file", [&] {
            gchar *now = gtk_file_chooser_get_filename(chooser);
            const bool ready = now != nullptr && chosen == now;
            g_free(now);
            return ready;
        });
    });
    auto shownTitles = [&](const char *title) {
        int n = 0;
        for (const KivShownDialog &d : m_responder.shown()) n += d.m_title == title;
        return n;
    };

    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    w->m_config_changed = true;
    const std::string before = ScoreDump::dump(w);

    // Cancel in "Save Changes ?" ends before the dialog.
    m_responder.answer("warning", GTK_RESPONSE_CANCEL);
    chosen = path;
    KivMainWindow::import_midi(nullptr, w);
    EXPECT_EQ(shownTitles("MIDI import"), 0);
    EXPECT_EQ(ScoreDump::dump(w), before);

    // A damaged file: its message, and the score stays.
    m_responder.answer("warning", GTK_RESPONSE_NO);
    chosen = broken;
    captureTrace();
    KivMainWindow::import_midi(nullptr, w);
    takeTrace();
    EXPECT_EQ(shownTitles("MIDI import"), 1);
    ASSERT_NE(m_responder.last(), nullptr);
    EXPECT_EQ(m_responder.last()->m_text, "bad header length");
    EXPECT_EQ(ScoreDump::dump(w), before);

    // The MIDI-to-notes editor's action reads the file and leaves the score alone.
    chosen = path;
    captureTrace();
    KivMainWindow::import_midi2(nullptr, w);
    takeTrace();
    EXPECT_EQ(ScoreDump::dump(w), before);

    // The file becomes the score: its tempo, its time change, the track's name.
    captureTrace();
    KivMainWindow::import_midi(nullptr, w);
    takeTrace();
    m_responder.setBeforeAnswer(nullptr);
    EXPECT_STREQ(KivResource::m_last_midi_dir, std::filesystem::path(path).parent_path().c_str());
    EXPECT_EQ(w->m_staff_count, 1);
    EXPECT_DOUBLE_EQ(w->m_tempo_inverse, 600.0);
    EXPECT_EQ(w->getNumeratorAt(1), 4);
    EXPECT_EQ(w->getNumeratorAt(2), 4);
    EXPECT_EQ(w->getNumeratorAt(3), 3);
    ASSERT_NE(w->m_staff_contexts[0].m_staff_name, nullptr);
    EXPECT_EQ(checkInvariants(w), "");
    EXPECT_TRUE(w->m_config_changed);
    int drums = 0;
    EXPECT_EQ(scorePitches(w, &drums).size(), 14u);
}

// Damaged copies of real files: every byte may change, bytes go missing or come twice. Each
// copy imports with whole measures or is refused with a message, and the score stays then.
TEST_F(MidiImport, RandomlyDamagedCopiesOfRealFilesNeverCrash)
{
    const std::string dir = midiCorpusDir();
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no MIDI corpus at " << dir;
    const char *files[] = {"jazzsoft/test-multichannel-chords-1.mid", "jazzsoft/test-karaoke-kar.mid",
                           "jazzsoft/test-all-gm-percussion.mid", "tonejs/bach_bach_format0.mid"};
    unsigned seed = 12345;
    auto random = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    int refused = 0, imported = 0;
    for (const char *file : files) {
        const std::string original = readFile(dir + "/" + file);
        ASSERT_FALSE(original.empty()) << file;
        for (int copy = 0; copy < 40; copy++) {
            std::string bytes = original;
            const int changes = 1 + (int) (random() % 4);
            for (int c = 0; c < changes; c++) {
                const size_t at = 14 + random() % (bytes.size() - 14);
                switch (random() % 4) {
                case 0: bytes[at] = (char) random(); break;
                case 1: bytes.erase(at, 1); break;
                case 2: bytes.insert(at, 1, bytes[at]); break;
                default: bytes[at] = (char) (bytes[at] ^ 0x80); break;
                }
            }
            const std::string path = scratch("damaged.mid");
            ASSERT_TRUE(SmfBuilder::write(path, bytes));
            ScoreBuilder b(1);
            const std::string before = ScoreDump::dump(b.window());
            std::string message;
            if (importFile(b.window(), path, &message)) {
                imported++;
                EXPECT_EQ(checkInvariants(b.window()), "") << file << " copy " << copy;
            } else {
                refused++;
                EXPECT_FALSE(message.empty()) << file << " copy " << copy;
                EXPECT_EQ(ScoreDump::dump(b.window()), before) << file << " copy " << copy;
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(imported, 0);
}

// The first line where two texts differ, with the line of each; "" when they are the same.
std::string firstDifference(const std::string &a, const std::string &b)
{
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int line = 1;; line++) {
        const bool ga = (bool) std::getline(sa, la), gb = (bool) std::getline(sb, lb);
        if (!ga && !gb) return "";
        if (!ga || !gb || la != lb) return "line " + std::to_string(line) + ":\n  " + la + "\n  " + lb;
    }
}

// The dump with the accidental bits taken out of every chord's status word.
std::string withoutChordAccidentals(const std::string &dump)
{
    std::istringstream in(dump);
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(" status=0x");
        if (line.find("CHORD ") != std::string::npos && at != std::string::npos) {
            const size_t from = at + 10, to = line.find(' ', from);
            const unsigned long status = strtoul(line.substr(from, to - from).c_str(), nullptr, 16) & ~0xeUL;
            char hex[32];
            snprintf(hex, sizeof(hex), "%lx", status);
            line = line.substr(0, from) + hex + line.substr(to);
        }
        out << line << "\n";
    }
    return out.str();
}

// An imported piece is saved, read back and saved again: the same score and the same bytes,
// tempo signs, volume signs, key changes and triplets included.
TEST_F(MidiImport, ImportedPiecesSaveAndReadBackUnchanged)
{
    const std::string dir = midiCorpusDir();
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no MIDI corpus at " << dir;
    const char *files[] = {"tonejs/bach_bach_846.mid", "tonejs/230_bpm_multitrack.mid", "jazzsoft/test-karaoke-kar.mid",
                           "jazzsoft/test-multichannel-chords-3.mid"};
    for (const char *file : files) {
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        ASSERT_TRUE(importFile(w, dir + "/" + file, nullptr, 0)) << file;   // every tempo and volume change
        const std::string path = scratch("roundtrip.kiv");
        ASSERT_TRUE(w->writeScoreFile(path.c_str())) << file;
        const std::string saved = readFile(path);
        ScoreBuilder again(1);
        std::string trace;
        const bool read = readScoreInto(again.window(), path, &trace);
        ASSERT_TRUE(read) << file << ": " << trace;
        ScoreDumpOptions music;
        music.measures = false;   // a read score keeps every measure's spread as its own
        // The file keeps the tempo in whole milliseconds a quarter.
        EXPECT_EQ(again.window()->m_tempo_inverse, (int) w->m_tempo_inverse) << file;
        // A chord's own status word keeps the accidental its first note was made with (the
        // reader does the same); the notes' accidentals are compared.
        std::string first = withoutChordAccidentals(ScoreDump::dump(w, music));
        std::string second = withoutChordAccidentals(ScoreDump::dump(again.window(), music));
        first.erase(0, first.find('\n'));
        second.erase(0, second.find('\n'));
        EXPECT_EQ(firstDifference(second, first), "") << file;
        ASSERT_TRUE(again.window()->writeScoreFile(path.c_str()));
        EXPECT_EQ(firstDifference(readFile(path), saved), "") << file;
        if (strstr(file, "bach_bach_846") != nullptr) {
            EXPECT_NE(saved.find("TEMPO_SIGN"), std::string::npos);
            EXPECT_NE(saved.find("VOLUME_SIGN"), std::string::npos);
        }
    }
}

namespace {

// A file of the repro folder beside the corpus; "" when it is not there.
std::string reproFile(const std::string &name)
{
    const std::string folder = reproFolder();
    if (folder.empty()) return "";
    const std::string path = folder + "/" + name;
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path : "";
}

// A note as "pitch@start+length" in ticks of a file of the given division.
std::string noteText(int pitch, unsigned long long start, unsigned long long length)
{
    return std::to_string(pitch) + "@" + std::to_string(start) + "+" + std::to_string(length);
}

// The notes the score sounds outside channel 10, from its replay time line: each note's
// note-on and note-off; a tied continuation goes on with the note it is tied to.
std::multiset<std::string> scoreNotes(KivMainWindow *w, int division)
{
    w->prepareReplayTimeLine(false);
    struct Sounded {
        int pitch;
        unsigned long long start, end;
    };
    std::vector<Sounded> sounded;
    std::map<const KivNote *, size_t> ofNote;
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next)
        for (KivMidiEvent *e : ((KivMidiTimeSlot *) l->data)->m_events) {
            if (e->m_channel == 9 || e->m_note == nullptr) continue;
            if (e->m_type == MIDI_EVENT_NOTEON) {
                auto tied = ofNote.find(e->m_note->m_tied_backward);
                if (tied != ofNote.end() && sounded[tied->second].end == e->m_time) {
                    ofNote[e->m_note] = tied->second;
                    continue;
                }
                ofNote[e->m_note] = sounded.size();
                sounded.push_back({e->m_value, e->m_time, e->m_time});
            } else if (e->m_type == MIDI_EVENT_NOTEOFF) {
                auto on = ofNote.find(e->m_note);
                if (on != ofNote.end()) sounded[on->second].end = e->m_time;
            }
        }
    KivResource::freeMidiEventList();
    std::multiset<std::string> notes;
    auto ticks = [division](unsigned long long t) { return t * (unsigned long long) division / Q; };
    for (const Sounded &n : sounded) notes.insert(noteText(n.pitch, ticks(n.start), ticks(n.end - n.start)));
    return notes;
}

std::multiset<std::string> midoNoteTexts(const MidoFile &file)
{
    std::multiset<std::string> notes;
    for (const MidoNote &n : file.notes)
        if (n.channel != 9) notes.insert(noteText(n.pitch, n.start, n.end - n.start));
    return notes;
}

std::string listed(const std::multiset<std::string> &notes)
{
    std::string text;
    for (const std::string &n : notes) text += n + " ";
    return text;
}

// A conductor track of 4/4 at 120 a quarter.
SmfTrack conductor()
{
    SmfTrack t;
    return t.tempo(0, 500000).timeSignature(0, 4, 2).endOfTrack();
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Long imports

namespace {

// A chord or a note of a staff with its time from the start of the score and the length of
// its whole tie chain.
struct TimedPitch {
    unsigned long long start, length;
    int staff, pitch;
    bool operator<(const TimedPitch &o) const
    {
        return std::tie(staff, start, pitch, length) < std::tie(o.staff, o.start, o.pitch, o.length);
    }
    bool operator==(const TimedPitch &o) const
    {
        return staff == o.staff && start == o.start && pitch == o.pitch && length == o.length;
    }
};

std::vector<TimedPitch> timedPitches(KivMainWindow *w)
{
    std::vector<TimedPitch> found;
    unsigned long long systemStart = 0;
    for (GList *p = w->m_pages; p != nullptr; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next) {
            KivSystem *system = (KivSystem *) s->data;
            for (int st = 0; st < system->getStaffCount(); st++)
                for (KivVoice *voice : system->getStaff(st)->m_voices)
                    for (GList *l = voice->m_chord_or_rests; l != nullptr; l = l->next) {
                        KivChordOrRest *e = (KivChordOrRest *) l->data;
                        if (!e->isChord()) continue;
                        for (GList *n = e->m_notes; n != nullptr; n = n->next) {
                            KivNote *note = (KivNote *) n->data;
                            if (note->m_tied_backward != nullptr) continue;
                            unsigned long long length = 0;
                            for (KivNote *t = note; t != nullptr; t = t->m_tied_forward)
                                length += t->m_chord->getDuration(-1);
                            found.push_back({systemStart + e->m_midi_time, length, st, note->getCurrentPitch()});
                        }
                    }
            systemStart += system->m_measures[system->m_measure_count - 1].m_midi_end;
        }
    std::sort(found.begin(), found.end());
    return found;
}

// A treble and a bass line on two channels, quarters and halves on the beat, written in
// ticks of 480 a quarter; with gap, the bass waits that many ticks before it starts.
std::string twoLines(int division, unsigned long long gap)
{
    SmfTrack conductor;
    conductor.timeSignature(0, 4, 2).tempo(0, 500000).endOfTrack();
    SmfTrack treble, bass;
    treble.meta(0, 0x03, "Treble");
    for (int i = 0; i < 24; i++) {
        const int pitch = 64 + (i * 5) % 12, length = i % 3 == 2 ? 960 : 480;
        treble.noteOn(0, 0, pitch, 90).noteOff((unsigned long long) length, 0, pitch);
    }
    bass.meta(0, 0x03, "Bass");
    for (int i = 0; i < 12; i++) {
        const int pitch = 40 + (i * 7) % 12;
        bass.noteOn(i == 0 ? gap : 0, 1, pitch, 80).noteOff(960, 1, pitch);
    }
    return SmfBuilder(1, division).track(conductor.endOfTrack()).track(treble.endOfTrack()).track(bass.endOfTrack()).bytes();
}

}   // namespace

// Notes of one tick count in file order: a zero-length note before a note of its pitch (as
// some sequencers write) is dropped, note-offs sent on channels where nothing sounds are
// skipped, and a note-off ends only a note of its own track. Every note the file sounds
// arrives once with its place and length; the ticks are on the import's grid.
TEST_F(MidiImport, EveryNoteOfPositiveLengthArrivesOnceWithItsLength)
{
    const int bar = 1920;
    std::vector<std::pair<std::string, std::string>> files;   // name, bytes

    // Eight notes of two bars, each after a zero-length note of its pitch.
    SmfTrack blips;
    blips.bytes({0x00, 0xc1, 40});
    for (int pitch : {72, 74, 76, 77, 79, 77, 76, 74})
        blips.noteOn(0, 1, pitch, 80).noteOff(0, 1, pitch).noteOn(0, 1, pitch, 80).noteOff(2 * bar, 1, pitch);
    files.push_back({"blips.mid", SmfBuilder(1, 480).track(conductor()).track(blips.endOfTrack()).bytes()});

    // The same with note-ons of velocity 0 ending the notes, and a blip inside a held note of
    // another pitch.
    SmfTrack velocityZero;
    velocityZero.noteOn(0, 0, 60, 80);
    for (int pitch : {67, 69, 67, 65})
        velocityZero.noteOn(0, 0, pitch, 80).noteOn(0, 0, pitch, 0).noteOn(0, 0, pitch, 80).noteOn(bar / 2, 0, pitch, 0);
    velocityZero.noteOn(0, 0, 60, 0).noteOn(0, 0, 64, 80).noteOn(0, 0, 64, 0).noteOn(bar, 0, 62, 80);
    velocityZero.noteOn(bar, 0, 62, 0);
    files.push_back({"velocity-zero.mid", SmfBuilder(0, 480).track(velocityZero.endOfTrack()).bytes()});

    // A string track on three channels (arco, pizzicato, tremolo) that sends every note-off
    // on all three; zero-length notes before the arco notes.
    SmfTrack strings;
    struct Played {
        int channel, pitch, start, length;
    };
    const Played played[] = {{0, 67, 0, 2 * bar},       {0, 69, 2 * bar, bar},         {1, 74, 3 * bar, 480},
                             {1, 76, 3 * bar + 480, 480}, {1, 77, 3 * bar + 960, 960},  {2, 72, 4 * bar, 960},
                             {2, 71, 4 * bar + 960, 960}, {0, 71, 5 * bar, bar},          {0, 67, 6 * bar, 2 * bar}};
    std::vector<std::pair<int, std::vector<int>>> events;   // tick, bytes
    for (const Played &p : played) {
        if (p.channel == 0) {
            events.push_back({p.start, {0x90, p.pitch, 70}});
            events.push_back({p.start, {0x80, p.pitch, 0}});
        }
        events.push_back({p.start, {0x90 | p.channel, p.pitch, 70}});
        for (int channel = 0; channel < 3; channel++) events.push_back({p.start + p.length, {0x80 | channel, p.pitch, 0}});
    }
    std::stable_sort(events.begin(), events.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    int now = 0;
    for (const auto &e : events) {
        strings.delta((unsigned long long) (e.first - now));
        for (int byte : e.second) strings.bytes({byte});
        now = e.first;
    }
    files.push_back({"strings.mid", SmfBuilder(1, 480).track(conductor()).track(strings.endOfTrack()).bytes()});

    // Two tracks on one channel: the second one's stray note-offs of the first one's pitches
    // end nothing (not even a note the first one never ends), nor does a note-off sent after
    // a re-attack of the same tick.
    SmfTrack first, second;
    first.noteOn(0, 3, 79, 80).noteOn(0, 3, 72, 80).noteOn(bar, 3, 72, 80).noteOff(0, 3, 72).noteOff(bar, 3, 72);
    first.noteOn(0, 3, 76, 80).noteOn(0, 3, 76, 0).noteOn(0, 3, 76, 80).noteOff(2 * bar, 3, 76);
    second.noteOn(0, 3, 55, 80).noteOff(bar / 2, 3, 72).noteOff(0, 3, 76).noteOff(bar / 2, 3, 55);
    second.noteOn(0, 3, 57, 80).noteOff(bar, 3, 57).noteOff(0, 3, 72).noteOff(0, 3, 79).noteOff(bar, 3, 76);
    files.push_back({"shared-channel.mid",
                     SmfBuilder(1, 480).track(conductor()).track(first.endOfTrack()).track(second.endOfTrack()).bytes()});

    std::vector<std::string> paths;
    for (const auto &f : files) {
        paths.push_back(scratch(f.first));
        ASSERT_TRUE(SmfBuilder::write(paths.back(), f.second));
    }
    const std::string repro = reproFile("zero-length-blips.mid");
    if (!repro.empty()) paths.push_back(repro);
    else std::printf("no repro folder beside the corpus: zero-length-blips.mid not checked\n");

    for (const std::string &path : paths) {
        const MidoFile mido = midoFile(path);
        ASSERT_TRUE(mido.ok) << path << ": mido cannot read it";
        ScoreBuilder b(1);
        ASSERT_TRUE(importFile(b.window(), path)) << path;
        EXPECT_EQ(checkInvariants(b.window()), "") << path;
        const std::multiset<std::string> score = scoreNotes(b.window(), mido.division);
        const std::multiset<std::string> wanted = midoNoteTexts(mido);
        EXPECT_EQ(listed(score), listed(wanted)) << path;
    }
}

// Chords where several voices meet with accidentals close together: the repro files and
// built files of their shapes (a cluster of D, Db, Eb, A and Ab at a division of 32767; C,
// C#, D# and G# with a unison C# of another voice; chromatic clusters of four voices) import
// without an internal-problem box.
TEST_F(MidiImport, DenseChordsWithAccidentalsImportWithoutABox)
{
    std::vector<std::pair<std::string, std::string>> files;   // name, bytes
    SmfTrack cluster;
    cluster.keySignature(0, -1).noteOn(0, 0, 50, 80).noteOn(0, 0, 57, 80).noteOff(96, 0, 50).noteOff(0, 0, 57);
    cluster.noteOn(0, 0, 56, 80).noteOn(0, 0, 49, 80).noteOff(96, 0, 56).noteOff(0, 0, 49);
    cluster.noteOn(336, 0, 51, 80).noteOff(96, 0, 51);
    files.push_back({"cluster.mid", SmfBuilder(0, 32767).track(cluster.endOfTrack()).bytes()});

    SmfTrack meter, unison;
    meter.timeSignature(414240, 2, 3).endOfTrack();
    unison.noteOff(411960, 7, 60).noteOn(0, 7, 60, 112).noteOff(120, 7, 61).noteOn(0, 7, 61, 112);
    unison.noteOff(120, 7, 63).noteOn(0, 7, 63, 112).noteOff(360, 7, 68).noteOn(0, 7, 68, 112);
    unison.noteOn(1680, 7, 61, 112).noteOff(119, 7, 61).noteOff(4801, 7, 60).noteOn(0, 7, 60, 112);
    unison.noteOff(120, 7, 61).noteOn(0, 7, 61, 112).noteOff(240, 7, 63).noteOn(0, 7, 63, 112);
    unison.noteOff(360, 7, 68).noteOn(0, 7, 68, 112);
    files.push_back({"unison.mid", SmfBuilder(1, 480).track(meter).track(unison.endOfTrack()).bytes()});

    // Four voices of chromatic clusters, each voice a different length so that none merge.
    SmfTrack chromatic;
    for (int bar = 0; bar < 4; bar++) {
        const int base = 55 + 7 * bar;
        for (int voice = 0; voice < 4; voice++)
            for (int k = 0; k < 3; k++) chromatic.noteOn(0, 0, base + 3 * voice + k, 80);
        for (int voice = 0; voice < 4; voice++)
            for (int k = 0; k < 3; k++) chromatic.noteOff(k == 0 && voice > 0 ? 240 : 0, 0, base + 3 * voice + k);
        chromatic.delta(960).bytes({0xb0, 7, 100});
    }
    files.push_back({"chromatic.mid", SmfBuilder(0, 480).track(chromatic.endOfTrack()).bytes()});

    std::vector<std::string> paths;
    for (const auto &f : files) {
        paths.push_back(scratch(f.first));
        ASSERT_TRUE(SmfBuilder::write(paths.back(), f.second));
    }
    for (const char *name : {"acc-b.mid", "accidental-min.mid"}) {
        const std::string repro = reproFile(name);
        if (!repro.empty()) paths.push_back(repro);
        else std::printf("no repro folder beside the corpus: %s not checked\n", name);
    }
    for (const std::string &path : paths) {
        ScoreBuilder b(1);
        ASSERT_TRUE(importFile(b.window(), path)) << path;
        int boxes = 0;
        for (const KivShownDialog &d : m_responder.shown())
            if (d.m_text.rfind("Internal problem", 0) == 0) boxes++;
        EXPECT_EQ(boxes, 0) << path;
    }
}

// Chords of two notes on one staff line (C4 with C#4, D5 with D#5, B flat with B) held into
// the next chord inside a measure and across a bar line, then each pitch alone in the same
// measure: every note sounds as played, before and after a save and read.
TEST_F(MidiImport, ChordsOfTwoNotesOnOneLineSoundAndReadBackAsPlayed)
{
    struct Case {
        int key;
        int low;   // the lower pitch of the pair
    };
    for (const Case &c : {Case{0, 60}, Case{0, 74}, Case{2, 60}, Case{-2, 70}}) {
        SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.low));
        const int p = c.low, q = c.low + 1;
        SmfTrack t;
        t.keySignature(0, c.key);
        // Measure 1: the pair from an eighth on for three eighths, then q and p alone.
        t.noteOn(240, 0, p, 90).noteOn(0, 0, q, 90).noteOff(720, 0, p).noteOff(0, 0, q);
        t.noteOn(0, 0, q, 90).noteOff(480, 0, q).noteOn(0, 0, p, 90).noteOff(480, 0, p);
        // Measures 2 and 3: the pair held over the bar line, then p and q alone.
        t.noteOn(1440, 0, p, 90).noteOn(0, 0, q, 90).noteOff(960, 0, p).noteOff(0, 0, q);
        t.noteOn(0, 0, p, 90).noteOff(480, 0, p).noteOn(0, 0, q, 90).noteOff(480, 0, q);
        const std::string path = scratch("one-line-pairs.mid");
        ASSERT_TRUE(SmfBuilder::write(path, SmfBuilder(0, 480).track(t.endOfTrack()).bytes()));
        const std::multiset<int> played = {p, q, q, p, p, q, p, q};

        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        ASSERT_TRUE(importFile(w, path));
        int drums = 0;
        EXPECT_EQ(scorePitches(w, &drums), played);
        const std::string file = scratch("one-line-pairs.kiv");
        ASSERT_TRUE(w->writeScoreFile(file.c_str()));
        const std::string saved = readFile(file);
        ScoreBuilder again(1);
        std::string trace;
        const bool read = readScoreInto(again.window(), file, &trace);
        ASSERT_TRUE(read) << trace << "\n" << saved;
        EXPECT_EQ(scorePitches(again.window(), &drums), played) << saved;
        ASSERT_TRUE(again.window()->writeScoreFile(file.c_str()));
        EXPECT_EQ(firstDifference(readFile(file), saved), "");
    }
}

// The same notes with the division cut, so that every note lasts many measures, or after one
// huge delta time: the score holds them with their lengths, and its systems stay filled.
TEST_F(MidiImport, LongPiecesKeepTheirNotesAndFillTheirSystems)
{
    ScoreBuilder shortOne(1);
    const std::string shortPath = scratch("short.mid");
    ASSERT_TRUE(SmfBuilder::write(shortPath, twoLines(480, 0)));
    ASSERT_TRUE(importFile(shortOne.window(), shortPath));
    const std::vector<TimedPitch> wanted = timedPitches(shortOne.window());
    ASSERT_EQ(wanted.size(), 36u);

    const struct {
        const char *name;
        int division;
        unsigned long long gap;   // in ticks of the file
        unsigned long long factor, offset;   // of the short piece's times
    } cases[] = {
        {"division 12", 12, 0, 40, 0},
        {"a delta of 400 measures", 480, 400 * 1920, 1, 400ULL * 4 * NOTE_4},
    };
    for (const auto &c : cases) {
        ScoreBuilder b(1);
        KivMainWindow *w = b.window();
        const std::string path = scratch("long.mid");
        ASSERT_TRUE(SmfBuilder::write(path, twoLines(c.division, c.gap)));
        ASSERT_TRUE(importFile(w, path)) << c.name;
        EXPECT_EQ(checkInvariants(w), "") << c.name;
        std::vector<TimedPitch> expected = wanted;
        for (TimedPitch &t : expected) {
            t.start = t.start * c.factor + (t.staff == 1 ? c.offset : 0);
            t.length *= c.factor;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(timedPitches(w), expected) << c.name;
        // Over 300 measures: more than a dozen systems, none of them far from full.
        int systems = 0, fullest = 0, measures = 0;
        std::vector<int> counts;
        for (GList *p = w->m_pages; p != nullptr; p = p->next)
            for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next) {
                const int count = ((KivSystem *) s->data)->m_measure_count;
                counts.push_back(count);
                fullest = std::max(fullest, count);
                measures += count;
                systems++;
            }
        EXPECT_GE(measures, 320) << c.name;
        EXPECT_GT(systems, 12) << c.name;
        for (size_t i = 0; i + 1 < counts.size(); i++)
            EXPECT_GE(2 * counts[i], fullest) << c.name << ": system " << i << " of " << counts.size();
        EXPECT_LE((int) g_list_length(w->m_pages) * 2, systems + 1) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Held chords, staff names and the end of the music

namespace {

struct HeldNote {
    int pitch;
    double start, end;   // in quarters
};

// One track of notes given in quarters at 480 ticks a quarter; at one tick note-offs come first.
SmfTrack heldNotes(const std::vector<HeldNote> &notes, int channel = 0, const std::string &name = "")
{
    struct Event {
        unsigned long long tick;
        bool on;
        int pitch;
    };
    std::vector<Event> events;
    for (const HeldNote &n : notes) {
        events.push_back({(unsigned long long) (n.start * 480), true, n.pitch});
        events.push_back({(unsigned long long) (n.end * 480), false, n.pitch});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    SmfTrack t;
    if (!name.empty()) t.meta(0, 0x03, name);
    unsigned long long now = 0;
    for (const Event &e : events) {
        if (e.on) t.noteOn(e.tick - now, channel, e.pitch, 90);
        else t.noteOff(e.tick - now, channel, e.pitch);
        now = e.tick;
    }
    return t.endOfTrack();
}

}   // namespace

// Notes that enter one after another and are held over bar lines (chords whose notes come a
// 16th apart, notes released one by one, a pitch struck again at the bar line beside a held
// one): each sounds once from its own onset with its whole length, tied across the bars, in
// the import and after a save and a read.
TEST_F(MidiImport, HeldChordsSoundOnceFromTheirOwnOnsets)
{
    const std::vector<std::pair<std::string, std::vector<HeldNote>>> shapes = {
        {"entering", {{60, 2.25, 18}, {61, 2.5, 18}, {63, 2.75, 18}, {68, 3.5, 18}}},
        {"released", {{60, 0, 12}, {64, 0, 8}, {67, 0, 6}, {72, 1, 10}}},
        {"struck-again", {{48, 0, 8}, {52, 0, 4}, {52, 4, 8}, {55, 2, 6}, {55, 6, 8}}},
        {"an-eighth-early", {{60, 3.5, 10}, {64, 3.5, 10}, {67, 3.75, 8}, {72, 5.5, 16}}},
        {"struck-together", {{57, 0, 12}, {60, 0, 12}, {64, 0, 12}, {69, 4, 12}}},
    };
    std::vector<std::string> paths;
    for (const auto &shape : shapes) {
        SmfTrack meter;
        meter.timeSignature(0, 4, 2).endOfTrack();
        paths.push_back(scratch("held-" + shape.first + ".mid"));
        ASSERT_TRUE(SmfBuilder::write(paths.back(),
                                      SmfBuilder(1, 480).track(meter).track(heldNotes(shape.second)).bytes()));
    }
    // The repro file's notes end a 16th after a beat, where the import shapes the end of the
    // last bar's piece to fewer note values: there the lengths may differ by up to a 16th.
    const std::string repro = reproFile("held-chord.mid");
    if (!repro.empty()) paths.push_back(repro);
    else std::printf("no repro folder beside the corpus: held-chord.mid not checked\n");
    for (const std::string &path : paths) {
        const MidoFile mido = midoFile(path);
        ASSERT_TRUE(mido.ok) << path << ": mido cannot read it";
        const unsigned long long slack = path == repro ? (unsigned long long) mido.division / 4 : 0;
        std::vector<MidoNote> wanted;
        for (const MidoNote &n : mido.notes) wanted.push_back(n);
        ScoreBuilder b(1);
        ASSERT_TRUE(importFile(b.window(), path)) << path;
        EXPECT_EQ(checkInvariants(b.window()), "") << path;
        const std::string saved = scratch("held.kiv");
        ASSERT_TRUE(b.window()->writeScoreFile(saved.c_str())) << path;
        ScoreBuilder again(1);
        std::string trace;
        ASSERT_TRUE(readScoreInto(again.window(), saved, &trace)) << path << ": " << trace;
        for (KivMainWindow *w : {b.window(), again.window()}) {
            const std::multiset<std::string> sounded = scoreNotes(w, mido.division);
            std::string mismatch;
            if (slack == 0) {
                if (listed(sounded) != listed(midoNoteTexts(mido))) mismatch = listed(sounded);
            } else {
                // pitch@start -> length, each note once
                std::multimap<std::string, unsigned long long> got;
                for (const std::string &text : sounded) {
                    const size_t plus = text.find('+');
                    got.insert({text.substr(0, plus), std::stoull(text.substr(plus + 1))});
                }
                if (got.size() != wanted.size()) mismatch = listed(sounded);
                for (const MidoNote &n : wanted) {
                    const std::string key = std::to_string(n.pitch) + "@" + std::to_string(n.start);
                    const auto found = got.find(key);
                    const unsigned long long length = n.end - n.start;
                    if (got.count(key) != 1 || found->second + slack < length || found->second > length + slack)
                        mismatch = listed(sounded);
                }
            }
            EXPECT_EQ(mismatch, "") << path << (w == b.window() ? " as imported" : " read back")
                                    << ", wanted " << listed(midoNoteTexts(mido));
        }
    }
}

namespace {

std::vector<std::string> staffNames(KivMainWindow *w)
{
    std::vector<std::string> names;
    for (int st = 0; st < w->m_staff_count; st++) {
        const KivPangoCairoText *name = w->m_staff_contexts[st].m_staff_name;
        names.push_back(name != nullptr && name->getText() != nullptr ? name->getText() : "");
    }
    return names;
}

// A quarter each, one after another from the start.
std::vector<HeldNote> line(const std::vector<int> &pitches)
{
    std::vector<HeldNote> notes;
    for (size_t i = 0; i < pitches.size(); i++) notes.push_back({pitches[i], (double) i, (double) i + 1});
    return notes;
}

}   // namespace

// Two named tracks on one channel make one instrument that is split into a treble and a bass
// staff: each staff is named after the track most of its notes come from, whichever track
// comes first in the file and with a few notes of each hand in the other's range. With one
// track per staff each staff keeps its track's name. The names survive a save and a read.
TEST_F(MidiImport, StavesAreNamedAfterTheTrackMostOfTheirNotesComeFrom)
{
    const std::vector<int> right = {64, 67, 72, 76, 79, 76, 72, 48, 67, 64, 72, 76, 79, 50};
    const std::vector<int> left = {40, 43, 48, 52, 55, 52, 67, 48, 43, 40, 48, 52, 55};
    const std::vector<int> high = {72, 76, 79, 84, 79, 76}, low = {36, 40, 43, 48, 43, 40};
    struct Case {
        const char *name;
        std::vector<SmfTrack> tracks;
        std::vector<std::string> staves;
    };
    SmfTrack title;
    title.meta(0, 0x03, "Prelude").timeSignature(0, 4, 2).endOfTrack();
    const std::vector<Case> cases = {
        {"right hand first", {title, heldNotes(line(right), 0, "Piano right"), heldNotes(line(left), 0, "Piano left")},
         {"Piano right", "Piano left"}},
        {"left hand first", {title, heldNotes(line(left), 0, "Piano left"), heldNotes(line(right), 0, "Piano right")},
         {"Piano right", "Piano left"}},
        {"a track a staff", {title, heldNotes(line(high), 0, "Flute"), heldNotes(line(low), 1, "Cello")},
         {"Flute", "Cello"}},
    };
    for (const Case &c : cases) {
        SmfBuilder file(1, 480);
        for (const SmfTrack &t : c.tracks) file.track(t);
        const std::string path = scratch("names.mid");
        ASSERT_TRUE(SmfBuilder::write(path, file.bytes()));
        ScoreBuilder b(1);
        ASSERT_TRUE(importFile(b.window(), path)) << c.name;
        EXPECT_EQ(staffNames(b.window()), c.staves) << c.name;
        const std::string saved = scratch("names.kiv");
        ASSERT_TRUE(b.window()->writeScoreFile(saved.c_str())) << c.name;
        ScoreBuilder again(1);
        ASSERT_TRUE(readScoreInto(again.window(), saved)) << c.name;
        EXPECT_EQ(staffNames(again.window()), c.staves) << c.name;
    }
    // A prelude and fugue as published: the prelude's hands share channel 0.
    const std::string bach = midiCorpusDir() + "/tonejs/bach_bach_846.mid";
    if (!std::filesystem::is_regular_file(bach)) GTEST_SKIP() << "no MIDI corpus at " << midiCorpusDir();
    ScoreBuilder b(1);
    ASSERT_TRUE(importFile(b.window(), bach));
    const std::vector<std::string> names = staffNames(b.window());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "Piano right");
    EXPECT_EQ(names[1], "Piano left");
}

namespace {

// Chords, rests and key changes the conversion makes for every voice of every part.
size_t convertedElements(const std::string &bytes)
{
    Read r = readBytes(bytes);
    if (!r.ok) return 0;
    captureTrace();
    r.importer->convertToNotes();
    takeTrace();
    size_t count = 0;
    for (int i = 0; i < r.importer->m_partcount; i++)
        for (GList *voice : r.importer->m_parts[i].m_voices) count += g_list_length(voice);
    return count;
}

int measureCount(KivMainWindow *w)
{
    int measures = 0;
    for (GList *p = w->m_pages; p != nullptr; p = p->next)
        for (GList *s = ((KivPage *) p->data)->m_systems; s != nullptr; s = s->next)
            measures += ((KivSystem *) s->data)->m_measure_count;
    return measures;
}

}   // namespace

// A tempo change, a time or key signature or a track's end long after the last note changes
// nothing that sounds: the conversion makes no more chords and rests than without it, however
// late it comes, and the score has the measures of the music. A tempo change and a time
// signature inside the music stay.
TEST_F(MidiImport, EventsLongAfterTheLastNoteAddNoMeasures)
{
    const unsigned long long bar = 1920;
    // The music: two bars of 4/4, then 3/4 with a slower tempo for two bars.
    auto conductorWith = [&](int trailing, unsigned long long bars) {
        SmfTrack t;
        t.timeSignature(0, 4, 2).tempo(0, 500000).timeSignature(2 * bar, 3, 2).tempo(0, 750000);
        const unsigned long long after = bars * bar;
        switch (trailing) {
        case 1: t.tempo(after, 624545); break;
        case 2: t.timeSignature(after, 2, 2); break;
        case 3: t.keySignature(after, 3); break;
        case 4: t.delta(after).bytes({0xb0, 7, 100}); break;
        default: break;
        }
        return t.endOfTrack(trailing == 5 ? after : 0);
    };
    const SmfTrack music = heldNotes({{60, 0, 2}, {64, 2, 4}, {67, 4, 8}, {72, 8, 11}, {67, 11, 14}});
    auto file = [&](int trailing, unsigned long long bars) {
        return SmfBuilder(1, 480).track(conductorWith(trailing, bars)).track(music).bytes();
    };
    const size_t plain = convertedElements(file(0, 0));
    ASSERT_GT(plain, 0u);
    const char *kinds[] = {"", "tempo", "time signature", "key signature", "controller", "track end"};
    for (int trailing = 1; trailing <= 5; trailing++)
        for (unsigned long long bars : {50ULL, 5000ULL, 20000ULL})
            EXPECT_EQ(convertedElements(file(trailing, bars)), plain) << kinds[trailing] << " after " << bars << " bars";

    const std::string path = scratch("trailing.mid");
    ASSERT_TRUE(SmfBuilder::write(path, file(0, 0)));
    ScoreBuilder reference(1);
    ASSERT_TRUE(importFile(reference.window(), path, nullptr, 0));   // every tempo change
    const int measures = measureCount(reference.window());
    ASSERT_TRUE(SmfBuilder::write(path, file(1, 20000)));
    ScoreBuilder b(1);
    ASSERT_TRUE(importFile(b.window(), path, nullptr, 0));
    EXPECT_EQ(measureCount(b.window()), measures);
    EXPECT_EQ(checkInvariants(b.window()), "");
    const std::string saved = scratch("trailing.kiv");
    ASSERT_TRUE(b.window()->writeScoreFile(saved.c_str()));
    const std::string text = readFile(saved);
    EXPECT_NE(text.find("TEMPO_SIGN"), std::string::npos);   // the change to 80 inside the music
    ScoreBuilder again(1);
    ASSERT_TRUE(readScoreInto(again.window(), saved));
    EXPECT_EQ(measureCount(again.window()), measures);
    std::vector<std::pair<int, int>> meters;   // measure, numerator
    for (GList *l = again.window()->m_special_measures; l != nullptr; l = l->next) {
        const SpecialMeasure *m = (const SpecialMeasure *) l->data;
        if (m->m_type & TIMSIG) meters.push_back({m->m_measure_number, m->m_numerator});
    }
    EXPECT_EQ(meters, (std::vector<std::pair<int, int>>{{3, 3}}));

    const std::string repro = reproFile("trailing-tempo.mid");
    if (repro.empty()) GTEST_SKIP() << "no repro folder beside the corpus: trailing-tempo.mid not checked";
    // The same file with its first track, which holds only the late tempo change, emptied.
    const std::string bytes = readFile(repro);
    const size_t first = bytes.find("MTrk");
    ASSERT_NE(first, std::string::npos);
    const size_t length = ((size_t) (unsigned char) bytes[first + 4] << 24) |
                          ((size_t) (unsigned char) bytes[first + 5] << 16) |
                          ((size_t) (unsigned char) bytes[first + 6] << 8) | (size_t) (unsigned char) bytes[first + 7];
    const std::string without = scratch("trailing-tempo-without.mid");
    ASSERT_TRUE(SmfBuilder::write(without, bytes.substr(0, first) + std::string("MTrk\0\0\0\4\0\xff\x2f\0", 12) +
                                               bytes.substr(first + 8 + length)));
    ScoreBuilder r(1), w(1);
    ASSERT_TRUE(importFile(r.window(), repro));
    ASSERT_TRUE(importFile(w.window(), without));
    EXPECT_EQ(measureCount(r.window()), measureCount(w.window()));
    const MidoFile mido = midoFile(repro);
    ASSERT_TRUE(mido.ok);
    EXPECT_EQ(listed(scoreNotes(r.window(), mido.division)), listed(midoNoteTexts(mido)));
}
