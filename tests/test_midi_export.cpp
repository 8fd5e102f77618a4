// MIDI export: files written from small scores and hand-built time lines, read back byte by
// byte and track by track with python3-mido; the export action's names and failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "importers/KivMusicXMLImport.h"
#include "placeables/KivFreeText.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivMidiTimeSlot.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "support/Corpus.h"
#include "support/EveryPlaceable.h"
#include "support/FileText.h"
#include "support/ScoreBuilder.h"
#include "support/TraceCapture.h"

namespace {

// Builds small scores or raw event lists, exports them to MIDI files and checks the result both as
// raw bytes and as a text dump of one line per event. Score tests lay the score out, hand a stream
// and its path to writeMidiFile and pass the file to midoDump, which also fails the test when
// notes do not pair up. The dump is then cut down with trackLines and matching. Track 0 holds
// tempo and meter, and staff s is track s + 1. The event list is static in KivResource, so it is
// freed after each test and also between exports inside a loop.
constexpr unsigned long long Q = NOTE_4;

std::string outputPath(const std::string &name)
{
    return std::string(KIVO_TEST_OUTPUT_DIR) + "/" + name;
}

// Zeros in the list survive because std::string keeps its own length; a plain literal with the
// same bytes would end at the first zero when turned into a string. Values above 127 keep their
// bit pattern in the cast.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out.push_back((char) v);
    return out;
}

// The first note that does not pair up in a mido dump: a note-off (or note-on of velocity 0)
// with no note sounding on its key, or a note-on never switched off by its track's end; "" when
// every note-on of every track has exactly one note-off after it.
std::string unpairedNote(const std::string &dump)
{
    std::istringstream in(dump);
    std::string line;
    // Counts rather than flags, so two note-ons of one key need two note-offs before the key is
    // silent.
    std::map<std::pair<int, int>, int> sounding;   // (channel, key) -> notes on
    int track = -1;
    // Captures by reference, so it reports the track number that is current when it is called. It
    // has to run before track and sounding are changed for the next track.
    auto leftOn = [&]() -> std::string {
        for (const auto &entry : sounding)
            if (entry.second != 0)
                return "track " + std::to_string(track) + ": key " + std::to_string(entry.first.second) + " on channel " +
                       std::to_string(entry.first.first) + " is never switched off";
        return "";
    };
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        if (line.rfind("track ", 0) == 0) {
            // A new track line closes the one before it. At the first track line the map is still
            // empty, so nothing is reported.
            std::string fault = leftOn();
            if (!fault.empty()) return fault;
            sounding.clear();
            track = atoi(line.c_str() + 6);
            continue;
        }
        const bool on = line.find(" note_on ") != std::string::npos;
        if (!on && line.find(" note_off ") == std::string::npos) continue;
        int channel = 0, key = 0, velocity = 0;
        // Relies on the dump printing channel, note and velocity in this order with one space
        // between them; a changed layout in midi_dump.py would leave the zeros in place.
        sscanf(line.c_str() + line.find("channel="), "channel=%d note=%d velocity=%d", &channel, &key, &velocity);
        int &count = sounding[{channel, key}];
        // A note-on of velocity 0 falls through to the two note-off branches, since MIDI treats it
        // as a note-off.
        if (on && velocity > 0) count++;
        else if (count == 0) return "track " + std::to_string(track) + ": note-off with nothing sounding: " + line;
        else count--;
    }
    // The last track has no track line after it, so it gets its check here.
    return leftOn();
}

// The longest time in file ticks that a key of a track sounds without a break.
unsigned longestNote(const std::string &dump, int trackIndex)
{
    // Start ticks of the notes still sounding, oldest first, for each (channel, key).
    std::map<std::pair<int, int>, std::vector<unsigned>> starts;
    unsigned longest = 0;
    int track = -1;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("track ", 0) == 0) {
            track = atoi(line.c_str() + 6);
            continue;
        }
        // The index is the dump's track number, so the first staff is 1, not 0.
        if (track != trackIndex) continue;
        const bool on = line.find(" note_on ") != std::string::npos;
        if (!on && line.find(" note_off ") == std::string::npos) continue;
        // The line starts with the absolute tick, and strtoul stops at the space after it.
        unsigned tick = (unsigned) strtoul(line.c_str(), nullptr, 10);
        int channel = 0, key = 0, velocity = 0;
        sscanf(line.c_str() + line.find("channel="), "channel=%d note=%d velocity=%d", &channel, &key, &velocity);
        std::vector<unsigned> &open = starts[{channel, key}];
        if (on && velocity > 0) {
            open.push_back(tick);
        } else if (!open.empty()) {
            // A note-off ends the oldest open note of its key. With note-ons at 0 and 96 and
            // note-offs at 192 and 288, both notes count as 192 ticks long.
            longest = std::max(longest, tick - open.front());
            open.erase(open.begin());
        }
    }
    return longest;
}

// mido's reading of the file (see support/midi_dump.py); every export the tests make is checked
// for notes that do not pair up.
std::string midoDump(const std::string &path)
{
    // Error output is joined to the normal output, so a Python traceback lands in the dump and is
    // printed by the failing expectation below.
    std::string command = "/usr/bin/python3 " KIVO_TEST_SUPPORT_DIR "/midi_dump.py '" + path + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose gives the script's exit status, so a file that mido cannot read fails the test here.
    // The pipe has been read to its end by then, so the script cannot be stuck on a full pipe.
    EXPECT_EQ(0, pclose(pipe)) << out;
    // Tests that look at nothing else, such as the random scores, rest on this check.
    EXPECT_EQ("", unpairedNote(out)) << path;
    return out;
}

// Lines of one track of a dump, "track N end T" first.
std::vector<std::string> trackLines(const std::string &dump, int track)
{
    std::vector<std::string> lines;
    std::istringstream in(dump);
    std::string line;
    bool inside = false;
    // The space at the end keeps track 1 from also matching track 10.
    std::string head = "track " + std::to_string(track) + " ";
    while (std::getline(in, line)) {
        // Decided anew at each track line, so the wanted track ends where the next one begins. The
        // "file" line before the first track is left out because inside starts as false.
        if (line.rfind("track ", 0) == 0) inside = line.rfind(head, 0) == 0;
        if (inside) lines.push_back(line);
    }
    return lines;
}

// A plain substring search in the order of the lines: "note_" finds both note-ons and note-offs,
// while "note_on" finds only the former.
std::vector<std::string> matching(const std::vector<std::string> &lines, const char *word)
{
    std::vector<std::string> out;
    for (const std::string &line : lines)
        if (line.find(word) != std::string::npos) out.push_back(line);
    return out;
}

// Fixture that answers the program's dialogs from a script and clears the shared event list, so
// that no test sees dialogs or events of another.
class MidiExportTest : public ::testing::Test {
protected:
    void SetUp() override { KivDialogRunner::setResponder(&m_responder); }
    void TearDown() override
    {
        // The responder is a member of the fixture, so the runner must let go of its address
        // before the fixture is destroyed.
        KivDialogRunner::setResponder(nullptr);
        KivResource::freeMidiEventList();
    }

    // Lays out the score and exports it; the mido dump of the file.
    std::string exportScore(ScoreBuilder &b, const std::string &name)
    {
        // The layout has to come before the export. This function returns a value, so it can use
        // only EXPECT macros; gtest's ASSERT macros need a void function.
        b.layout();
        m_path = outputPath(name);
        FILE *out = fopen(m_path.c_str(), "w");
        EXPECT_NE(nullptr, out);
        // The stream is not closed here, although the file is read back at once: writeMidiFile is
        // expected to finish with it. The test that calls KivResource::exportMidi directly closes
        // its stream itself.
        EXPECT_TRUE(b.window()->writeMidiFile(out, m_path.c_str()));
        return midoDump(m_path);
    }

    KivScriptedResponder m_responder;
    // Path of the latest export, kept so that a test can look at the raw bytes after reading the
    // dump.
    std::string m_path;
};

} // namespace

TEST_F(MidiExportTest, HeaderTracksAndStaffTrackStart)
{
    ScoreBuilder b(2);
    // The channel, program, pan, reverb and chorus are set on the second staff only, so they must
    // turn up in track 2 and nowhere in track 0.
    StaffContext &c = b.window()->m_staff_contexts[1];
    c.m_midi_channel = 3;
    c.m_voices[0].m_midi_program = 19;
    c.m_voices[0].m_pan = 30;
    c.m_reverb = 40;
    c.m_chorus = 50;
    // A key of two flats on the first staff shows as Bb in track 0, while track 2 keeps C for its
    // own staff.
    b.window()->m_staff_contexts[0].m_key_signature_number = -2;
    b.voice(0, 0).chord({60}, NOTE_4);
    b.voice(1, 0).chord({48}, NOTE_4);
    std::string dump = exportScore(b, "header.mid");
    // The chunk name MThd, a length of 6, format 1, three tracks (one for tempo and one for each
    // of two staves) and 0x60 = 96 ticks a quarter.
    EXPECT_EQ(bytes({0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, 3, 0, 0x60}), readFile(m_path).substr(0, 14));
    EXPECT_EQ(0u, dump.rfind("file 1 96 3\n", 0)) << dump;
    // 500000 microseconds a quarter is 120 quarters a minute, the tempo of a score without tempo
    // marks.
    EXPECT_EQ((std::vector<std::string>{"track 0 end 0", "0 text text='Music generated by \"kivo\"'",
                                        "0 key_signature key='Bb'", "0 set_tempo tempo=500000",
                                        "0 time_signature numerator=4 denominator=4 clocks_per_click=1 "
                                        "notated_32nd_notes_per_beat=8"}),
              trackLines(dump, 0));
    EXPECT_EQ((std::vector<std::string>{"track 2 end 96",
                                        "0 time_signature numerator=4 denominator=4 clocks_per_click=1 "
                                        "notated_32nd_notes_per_beat=8",
                                        "0 key_signature key='C'", "0 program_change channel=3 program=19",
                                        "0 control_change channel=3 control=91 value=40",
                                        "0 control_change channel=3 control=93 value=50",
                                        "0 control_change channel=3 control=10 value=30",
                                        "0 note_on channel=3 note=48 velocity=64",
                                        "96 note_off channel=3 note=48 velocity=0"}),
              trackLines(dump, 2));
}

// Quintuplets, septuplets and triplets against plain quarters for 100 measures: each track
// ends at exactly 100 x 384 and each bar line's note starts on a multiple of 384.
TEST_F(MidiExportTest, TupletsDoNotDrift)
{
    ScoreBuilder b(4);
    // Notes in each quarter for each staff: five or seven 16ths, three eighths, and 0 for one
    // plain quarter.
    const int tuplets[4] = {5, 7, 3, 0};
    const unsigned int lengths[4] = {NOTE_16, NOTE_16, NOTE_8, NOTE_4};
    for (int s = 0; s < 4; s++) {
        b.voice(s, 0);
        for (int m = 0; m < 100; m++) {
            for (int beat = 0; beat < 4; beat++) {
                if (tuplets[s] == 0) {
                    b.chord({60 + s}, lengths[s]);
                    continue;
                }
                b.beginTuplet(tuplets[s]);
                // The first note of each measure is an octave higher, key 72 + s, so the loop
                // below can pick it out; the other notes of these staves stay at 60 + s.
                for (int i = 0; i < tuplets[s]; i++) b.chord({60 + s + (beat == 0 && i == 0 ? 12 : 0)}, lengths[s]);
                b.endTuplet();
            }
        }
    }
    std::string dump = exportScore(b, "tuplets.mid");
    for (int track = 1; track <= 4; track++) {
        SCOPED_TRACE(track);
        std::vector<std::string> lines = trackLines(dump, track);
        ASSERT_FALSE(lines.empty());
        // 100 measures of 4 x 96 ticks make 38400. If each quintuplet note were cut from 19.2 to
        // 19 ticks, every quarter would lose one tick and the track would end 400 ticks early.
        EXPECT_EQ("track " + std::to_string(track) + " end 38400", lines[0]);
        EXPECT_EQ("38400 note_off", lines.back().substr(0, 14));
        int barNotes = 0;
        for (const std::string &line : matching(lines, "note_on")) {
            // stol reads the leading tick and stops at the space.
            long tick = std::stol(line);
            if (line.find("note=" + std::to_string(72 + track - 1) + " ") != std::string::npos) {
                EXPECT_EQ(0, tick % 384) << line;
                barNotes++;
            }
        }
        // Track 4 has the plain quarters, where no note is raised, so it has no bar notes to
        // count.
        if (track < 4) {
            EXPECT_EQ(100, barNotes);
        }
    }
}

TEST_F(MidiExportTest, FermataTempoBytesAndSixEightTime)
{
    ScoreBuilder b(1, 6, 8);
    // f = 2 q; notes at f - q/2, f, f + q/2 and f + q.
    b.voice(0, 0).chord({60}, NOTE_4).rest(NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8, 0, STAT_FERMATA);
    b.chord({65}, NOTE_8).chord({67}, NOTE_4);
    std::string dump = exportScore(b, "fermata.mid");
    std::string file = readFile(m_path);
    // Meta event 58 with four data bytes: numerator 6, denominator as a power of two (2^3 = 8), 1
    // clock a click and 8 thirty-second notes a quarter.
    EXPECT_NE(std::string::npos, file.find(bytes({0xff, 0x58, 0x04, 0x06, 0x03, 0x01, 0x08})));
    std::vector<std::string> tempos = matching(trackLines(dump, 0), "set_tempo");
    // The fermata note starts at 2 x 96 = 192. The quarter lasts twice as long from 144, three
    // times as long from 192, twice again from 240, and is back to normal at 288.
    EXPECT_EQ((std::vector<std::string>{"0 set_tempo tempo=500000", "144 set_tempo tempo=1000000",
                                        "192 set_tempo tempo=1500000", "240 set_tempo tempo=1000000",
                                        "288 set_tempo tempo=500000"}),
              tempos);
    // A tempo event carries the microseconds a quarter as three bytes, highest first: 1000000 is
    // 0f 42 40.
    for (int tempo : {0x0f4240, 0x16e360, 0x07a120})
        EXPECT_NE(std::string::npos,
                  file.find(bytes({0xff, 0x51, 0x03, tempo >> 16, (tempo >> 8) & 0xff, tempo & 0xff})));
}

// Measures 1-2 repeated; the meter change at 5 comes after the repeated pass.
TEST_F(MidiExportTest, RepeatedSectionAndALaterMeterChange)
{
    ScoreBuilder b(1);
    SpecialMeasure *close = new SpecialMeasure();
    // A mark belongs to the bar line at the start of its measure, so a close at 3 repeats measures
    // 1 and 2. With no opening mark the repeat goes back to the beginning.
    close->m_measure_number = 3;
    close->m_type = REPEAT_CLOSE;
    SpecialMeasure *meter = new SpecialMeasure();
    meter->m_measure_number = 5;
    meter->m_type = TIMSIG;
    meter->m_numerator = 3;
    meter->m_denominator = 4;
    meter->m_measure_duration = 3 * Q;
    // The marks are appended in rising order of measure. The returned head has to be stored, since
    // appending to an empty list creates it.
    b.window()->m_special_measures = g_list_append(b.window()->m_special_measures, close);
    b.window()->m_special_measures = g_list_append(b.window()->m_special_measures, meter);
    b.voice(0, 0);
    // Each measure has its own key, 60 to 63, so a note-on tells which measure is being played.
    for (int m = 1; m <= 4; m++)
        for (int i = 0; i < 4; i++) b.chord({59 + m}, NOTE_4);
    for (int i = 0; i < 3; i++) b.chord({70}, NOTE_4);
    std::string dump = exportScore(b, "repeat.mid");
    std::vector<std::string> ons = matching(trackLines(dump, 1), "note_on");
    // Four measures and two repeated ones give 24 quarters, and the 3/4 measure adds three.
    ASSERT_EQ(27u, ons.size());
    // The ninth note opens the repeated pass: two measures end at 2 x 384 = 768, and the key is
    // that of measure 1 again.
    EXPECT_EQ("768 note_on channel=0 note=60 velocity=64", ons[8]);
    // Six measures of 384 ticks come before the 3/4 measure, so it starts at 2304 and not at the
    // 1536 of the written score.
    EXPECT_EQ("2304 note_on channel=0 note=70 velocity=64", ons[24]);
    EXPECT_EQ((std::vector<std::string>{"0 time_signature numerator=4 denominator=4 clocks_per_click=1 "
                                        "notated_32nd_notes_per_beat=8",
                                        "2304 time_signature numerator=3 denominator=4 clocks_per_click=1 "
                                        "notated_32nd_notes_per_beat=8"}),
              matching(trackLines(dump, 0), "time_signature"));
}

TEST_F(MidiExportTest, StavesOnOneChannelKeepTheirOwnNotesAndLongNamesStayValid)
{
    ScoreBuilder b(2);
    // A length of 200 is above 127, the most that one length byte can hold, so the name forces a
    // second length byte: 200 = 1 x 128 + 72. Replacing five characters with five keeps the
    // length.
    std::string name(200, 'n');
    name.replace(0, 5, "Viola");
    b.window()->m_staff_contexts[0].m_staff_name =
        new KivPangoCairoText(nullptr, name.c_str(), "Sans", 0, 400, 0.4, 1.0, 1.0, false);
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4);
    b.voice(1, 0).chord({48}, NOTE_2);
    std::string dump = exportScore(b, "channels.mid");
    // Both staves are on channel 0, so notes can only be told apart by staff; sorting them by
    // channel would mix 48 into track 1.
    EXPECT_EQ((std::vector<std::string>{"0 note_on channel=0 note=60 velocity=64",
                                        "96 note_on channel=0 note=62 velocity=64"}),
              matching(trackLines(dump, 1), "note_on"));
    EXPECT_EQ((std::vector<std::string>{"0 note_on channel=0 note=48 velocity=64"}),
              matching(trackLines(dump, 2), "note_on"));
    EXPECT_EQ("0 track_name name='" + name + "'", trackLines(dump, 1)[1]);
    // The length of the name is a variable-length quantity: 200 is 81 48.
    EXPECT_NE(std::string::npos, readFile(m_path).find(bytes({0xff, 0x03, 0x81, 0x48, 'V'})));
}

TEST_F(MidiExportTest, TiedNotesAreWrittenOnce)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4).chord({60}, NOTE_4).tieToPrevious();
    std::string dump = exportScore(b, "tie.mid");
    // One note-on at 0 and one note-off at 2 x 96 = 192; the seam at 96 leaves no event.
    EXPECT_EQ((std::vector<std::string>{"0 note_on channel=0 note=60 velocity=64",
                                        "192 note_off channel=0 note=60 velocity=0"}),
              matching(trackLines(dump, 1), "note_"));
}

TEST(MidiNotePairs, TheCheckFindsWhatDoesNotPairUp)
{
    // Two notes on one key are ended once by a note-off and once by a note-on of velocity 0, and
    // both forms must count.
    EXPECT_EQ("", unpairedNote("file 1 96 2\ntrack 0 end 0\ntrack 1 end 96\n0 note_on channel=0 note=60 velocity=64\n"
                               "0 note_on channel=0 note=60 velocity=64\n96 note_off channel=0 note=60 velocity=0\n"
                               "96 note_on channel=0 note=60 velocity=0\n"));
    EXPECT_NE("", unpairedNote("file 1 96 2\ntrack 0 end 0\ntrack 1 end 96\n0 note_on channel=0 note=60 velocity=64\n"));
    // The note-off has the right key but another channel, so it must not end the note.
    EXPECT_NE("", unpairedNote("file 1 96 2\ntrack 0 end 0\ntrack 1 end 96\n0 note_on channel=0 note=60 velocity=64\n"
                               "96 note_off channel=1 note=60 velocity=0\n"));
    // A note left on in one track is not ended by the next track.
    EXPECT_NE("", unpairedNote("file 1 96 3\ntrack 0 end 0\ntrack 1 end 96\n0 note_on channel=0 note=60 velocity=64\n"
                               "track 2 end 96\n96 note_off channel=0 note=60 velocity=0\n"));
}

namespace {

// Adds a mark to a measure. A measure that already has an entry gets the new bits joined to it, so
// there is one entry per measure and a repeat close can share a bar line with an ending.
void addSpecial(KivMainWindow *window, int measure, unsigned int kind)
{
    for (GList *l = window->m_special_measures; l != nullptr; l = l->next) {
        SpecialMeasure *s = (SpecialMeasure *) l->data;
        if (s->m_measure_number == measure) {
            s->m_type |= kind;
            return;
        }
    }
    SpecialMeasure *s = new SpecialMeasure();
    s->m_measure_number = measure;
    s->m_type = kind;
    // Looks for the first entry at or after the measure, which keeps the list sorted by measure.
    GList *l = window->m_special_measures;
    while (l != nullptr && ((SpecialMeasure *) l->data)->m_measure_number < measure) l = l->next;
    // When no later entry exists, l is null and g_list_insert_before appends. The head may change,
    // so it is stored back.
    window->m_special_measures = g_list_insert_before(window->m_special_measures, l, s);
}

// Puts a navigation mark on a chord. The mark itself is the m_segno setting; the visible text "x"
// is the same for each of them.
void segnoText(KivChordOrRest *element, int segno)
{
    KivFreeTextSettings settings;
    settings.m_segno = segno;
    new KivFreeText("x", nullptr, settings, element, 0.0, -2.5, true);
}

}   // namespace

// The lead sheet's shape: ties from the last note of a repeated section into the note after it,
// from before a first ending into it, and out of the endings; each pass ends what it starts.
TEST_F(MidiExportTest, TiesIntoAndOutOfRepeatsAndEndingsEndEveryNote)
{
    struct Shape {
        const char *name;
        std::vector<std::pair<int, unsigned int>> marks;   // measure, bar-line or ending mark
    } shapes[] = {
        {"repeat close", {{2, REPEAT_CLOSE}}},
        {"repeat open and close", {{2, REPEAT_OPEN}, {3, REPEAT_CLOSE}}},
        {"first and second ending", {{2, REPEAT_OPEN}, {3, REP1START}, {4, REPEAT_CLOSE | REP1END | REP2START}, {5, REP2END}}},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        ScoreBuilder b(1);
        // A half-measure upbeat holds one half note, which is tied into the first full measure, so
        // the ties cross every bar line.
        b.upbeat(NOTE_2);
        for (const auto &mark : shape.marks) addSpecial(b.window(), mark.first, mark.second);
        b.voice(0, 0).chord({67}, NOTE_2);
        // Every measure ends with a half tied into the first quarter of the next.
        for (int m = 1; m <= 6; m++) {
            // Key 64 in the middle separates the two 67s, so a 67 longer than 288 ticks (half 192
            // + quarter 96) can come only from the final whole note or from a tie carried on
            // wrongly.
            b.chord({67}, NOTE_4).tieToPrevious().chord({64}, NOTE_4).chord({67}, NOTE_2);
        }
        b.chord({67}, WHOLE_NOTE).tieToPrevious();
        const std::string dump = exportScore(b, "tied-repeats.mid");
        // A half tied to a quarter is the longest note but the last, a half tied to a whole:
        // a tie that a pass does not continue ends with that pass.
        EXPECT_EQ(longestNote(dump, 1), 576u) << dump;
        EXPECT_EQ(matching(trackLines(dump, 1), "note_on").size(), matching(trackLines(dump, 1), "note_off").size());
    }
}

TEST_F(MidiExportTest, RandomScoresWithTiesRepeatsEndingsAndJumpsEndEveryNote)
{
    // A fixed seed makes the same 40 scores on each run, so a failing round number can be
    // reproduced. Adding or moving a random() call changes all scores after it.
    std::mt19937 random(8122026);
    // NOTE_4 is listed twice, so it is drawn half of the time.
    const unsigned int lengths[] = {NOTE_8, NOTE_4, NOTE_4, NOTE_2};
    const int jumps[] = {0, SEGNO_DS_AL_FINE, SEGNO_DC_AL_FINE, SEGNO_DS_AL_CODA, SEGNO_DC_AL_CODA};
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        ScoreBuilder b(1 + (int) (random() % 2));
        // From 4 to 9 measures; the third measure, where the coda mark goes, is then never the
        // last.
        const int measures = 4 + (int) (random() % 6);
        // A repeated section, sometimes with two endings.
        const int open = 1 + (int) (random() % (measures - 2));
        const int close = open + 1 + (int) (random() % (measures - open - 1));
        // A section from measure 1 needs no opening mark.
        if (open > 1) addSpecial(b.window(), open, REPEAT_OPEN);
        if (random() % 2 == 0 && close > open) {
            // When close - 1 equals open, addSpecial joins the ending's start to the opening mark
            // already there.
            addSpecial(b.window(), close - 1, REP1START);
            addSpecial(b.window(), close, REPEAT_CLOSE | REP1END | REP2START);
            // close is at most measures - 1, so the second ending stops at a measure the score
            // has.
            addSpecial(b.window(), close + 1, REP2END);
        } else {
            addSpecial(b.window(), close, REPEAT_CLOSE);
        }
        const int jump = jumps[random() % 5];
        for (int staff = 0; staff < b.window()->m_staff_count; staff++) {
            b.voice(staff, 0);
            const int pitches[2] = {60 + 7 * staff, 64 + 7 * staff};
            int pitch = pitches[0];
            unsigned long long end = (unsigned long long) measures * WHOLE_NOTE;
            int index = 0;
            // Lengths are halved until they fit the measure: a half drawn with one eighth left
            // becomes a quarter and then an eighth. Measures are thus filled exactly, and the time
            // reaches end without passing it.
            while (b.time() < end) {
                // Within the measure, as the editor keeps every element.
                unsigned int length = lengths[random() % 4];
                while (b.time() % WHOLE_NOTE + length > WHOLE_NOTE) length /= 2;
                // The first chord has nothing to be tied to. A tied chord keeps the pitch of the
                // one before, as pitch is redrawn only without a tie.
                const bool tie = index > 0 && random() % 3 == 0;
                if (!tie) pitch = pitches[random() % 2];
                b.chord({pitch}, length);
                if (tie) b.tieToPrevious();
                // Navigation marks go on the first staff only.
                if (staff == 0 && jump != 0) {
                    // The chord has been added already, so time is its end: measure 2 with
                    // remainder 0 means the chord that closes the second measure.
                    const unsigned long long measure = b.time() / WHOLE_NOTE;
                    // The second chord. Even two halves only fill measure 1, so the segno comes
                    // before the Fine or the jump to the coda at the end of measure 2.
                    if (index == 1) segnoText(b.last(), SEGNO_MARK);
                    if (measure == 2 && b.time() % WHOLE_NOTE == 0) {
                        segnoText(b.last(), (jump == SEGNO_DS_AL_FINE || jump == SEGNO_DC_AL_FINE) ? SEGNO_FINE : SEGNO_AL_CODA);
                    }
                    if (measure == 3 && b.time() % WHOLE_NOTE == 0 && (jump == SEGNO_DS_AL_CODA || jump == SEGNO_DC_AL_CODA))
                        segnoText(b.last(), SEGNO_CODA_MARK);
                    // The jump itself sits on the last chord, which the loop is sure to end
                    // exactly at end.
                    if (b.time() == end) segnoText(b.last(), jump);
                }
                index++;
            }
        }
        exportScore(b, "random-ties.mid");
        // TearDown runs only once after all rounds, so the events of this round are freed here
        // before the next score.
        KivResource::freeMidiEventList();
    }
}

TEST_F(MidiExportTest, CorpusImportsEndEveryNote)
{
    CORPUS_FOLDER_OR_SKIP(corpus, "musicxml");
    int exported = 0;
    for (const char *name : {"41a-MultiParts-Partorder.xml", "43a-PianoStaff.xml", "45b-RepeatWithAlternatives.xml",
                             "46e-PickupMeasure-SecondVoiceStartsLater.xml", "24a-GraceNotes.xml", "11a-TimeSignatures.xml"}) {
        SCOPED_TRACE(name);
        ScoreBuilder b(1);
        KivMusicXMLImport importer;
        // Trace output of the import is collected and dropped, as only the exported notes matter
        // here.
        captureTrace();
        const bool ok = b.window()->do_import(&importer, (corpus + "/" + name).c_str(), true);
        takeTrace();
        // A score that does not import is passed over; the count at the end makes sure that at
        // least one was exported.
        if (!ok) continue;
        m_path = outputPath(std::string(name) + ".mid");
        FILE *out = fopen(m_path.c_str(), "w");
        ASSERT_NE(nullptr, out);
        EXPECT_TRUE(b.window()->writeMidiFile(out, m_path.c_str()));
        midoDump(m_path);
        KivResource::freeMidiEventList();
        exported++;
    }
    EXPECT_GT(exported, 0);
}

// Lyrics are text events after their note-on; a line restarts with "/" after 40 characters,
// and the repeated pass sings the second verse where the chord has one.
TEST_F(MidiExportTest, LyricsLinesAndVerses)
{
    ScoreBuilder b(1);
    SpecialMeasure *close = new SpecialMeasure();
    close->m_measure_number = 2;
    // A close at measure 2 repeats the first measure, so the second pass starts at tick 384.
    close->m_type = REPEAT_CLOSE;
    b.window()->m_special_measures = g_list_append(b.window()->m_special_measures, close);
    const char *words[4] = {"a", "b", "twentyletterslongword", "twentyletterslongword"};
    b.voice(0, 0);
    for (int i = 0; i < 4; i++) {
        b.chord({60 + i}, NOTE_4);
        b.last()->m_lyrics[0] = new KivPangoCairoText(nullptr, words[i], "Sans", 0, 400, 0.4, 1.0, 1.0, true);
    }
    // Only the fourth chord has a second verse. On the repeat the first three chords sing their
    // first verse again, and the fourth sings "two".
    b.last()->m_lyrics[1] = new KivPangoCairoText(nullptr, "two", "Sans", 0, 400, 0.4, 1.0, 1.0, true);
    b.chord({70}, NOTE_4);
    std::vector<std::string> texts = matching(trackLines(exportScore(b, "lyrics.mid"), 1), " text ");
    // Counting spaces and slash, the first three texts have 3 + 2 + 22 = 27 characters, so the
    // fourth stays on the line and brings it to 49; the next text starts with a slash. The chord
    // of key 70 has no lyric and gives no text event.
    EXPECT_EQ((std::vector<std::string>{"0 text text='/a '", "96 text text='b '",
                                        "192 text text='twentyletterslongword '",
                                        "288 text text='twentyletterslongword '", "384 text text='/a '",
                                        "480 text text='b '", "576 text text='twentyletterslongword '",
                                        "672 text text='two '"}),
              texts);
}

// The repeated pass of a D.S. al Fine ends at the Fine in the file as in replay.
TEST_F(MidiExportTest, DalSegnoAlFineStopsAtTheFine)
{
    ScoreBuilder b(1);
    // Fills the event list by hand, without a layout. The order is fixed: prepare the list, choose
    // the staff, add the events, and then let handleJumps unfold the passes before exportMidi
    // writes them.
    KivResource::prepareMidiEventList(500.0);
    KivResource::setCollectingStaff(0);
    // The mark of each of the four quarters: segno on 61, Fine on 62, and the jump on 63. It is
    // given to the note-on and the note-off alike.
    const unsigned segno[4] = {0, SEGNO_MARK, SEGNO_FINE, SEGNO_DS_AL_FINE};
    for (int i = 0; i < 4; i++) {
        KivResource::addMidiNoteEvent(0, 0, i * Q, MIDI_EVENT_NOTEON, 60 + i, 0, segno[i], nullptr);
        KivResource::addMidiNoteEvent(0, 0, (i + 1) * Q, MIDI_EVENT_NOTEOFF, 60 + i, 0, segno[i], nullptr);
    }
    KivResource::handleJumps();
    m_path = outputPath("fine.mid");
    FILE *out = fopen(m_path.c_str(), "w");
    ASSERT_TRUE(KivResource::exportMidi(out, b.window()));
    // Closing the stream flushes it; midoDump reads the file by its path and needs all the bytes
    // there.
    fclose(out);
    std::vector<std::string> notes = matching(trackLines(midoDump(m_path), 1), "note_on");
    // 60 61 62 63, then 61 62 up to the Fine.
    EXPECT_EQ(6u, notes.size());
    // Four quarters and the two up to the Fine make 6 x 96 = 576 ticks.
    EXPECT_EQ("track 1 end 576", trackLines(midoDump(m_path), 1)[0]);
}

// ---- Failures and names ----

namespace {

struct FailingStream {
    // Bytes that the stream still accepts before it acts like a full disk.
    size_t room;
};

ssize_t failingWrite(void *cookie, const char *, size_t size)
{
    FailingStream *stream = (FailingStream *) cookie;
    if (size > stream->room) {
        // Once one write has failed there is no room left, so a smaller write later cannot succeed
        // and hide the failure.
        stream->room = 0;
        errno = ENOSPC;
        return -1;
    }
    stream->room -= size;
    return (ssize_t) size;
}

} // namespace

TEST_F(MidiExportTest, FailedWriteRemovesThePartialFile)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    // 800 note events of at least three bytes each make the file far longer than the largest room
    // below.
    for (int i = 0; i < 400; i++) b.chord({60}, NOTE_4);
    b.layout();
    // No room at all, less than the header needs, and enough for several buffers: with flushes of
    // 64 bytes, four fit into 300 and the fifth fails.
    for (size_t room : {0u, 10u, 300u}) {
        SCOPED_TRACE(room);
        // Drops the dialog of the round before, so last() can only be the message of this one.
        m_responder.clear();
        std::string path = outputPath("partial.mid");
        // A real file is put at the path because the failing stream writes to none. That it is
        // gone afterwards shows that writeMidiFile removes the file by the path it was given.
        FILE *partial = fopen(path.c_str(), "w");
        fputs("MThd", partial);
        fclose(partial);
        FailingStream stream = {room};
        cookie_io_functions_t functions = {nullptr, failingWrite, nullptr, nullptr};
        FILE *out = fopencookie(&stream, "w", functions);
        // The small buffer makes data reach failingWrite during the export; with a large one, the
        // error might show only at the final flush.
        setvbuf(out, nullptr, _IOFBF, 64);
        EXPECT_FALSE(b.window()->writeMidiFile(out, path.c_str()));
        struct stat info;
        EXPECT_NE(0, stat(path.c_str(), &info));
        ASSERT_NE(nullptr, m_responder.last());
        EXPECT_EQ("Cannot write " + path, m_responder.last()->m_text);
    }
}

TEST(MidiExportNames, SuffixUnderTheMidiFilter)
{
    EXPECT_EQ("tune.midi", KivMainWindow::midiExportName("tune.midi", true));
    EXPECT_EQ("tune.mid", KivMainWindow::midiExportName("tune.mid", true));
    // The suffix is compared with case, so .MID does not count and .mid is added.
    EXPECT_EQ("tune.MID.mid", KivMainWindow::midiExportName("tune.MID", true));
    EXPECT_EQ("tune.mid", KivMainWindow::midiExportName("tune", true));
    // Only the end of the name counts, not a .mid in the middle.
    EXPECT_EQ("a.mid.x.mid", KivMainWindow::midiExportName("a.mid.x", true));
    // Without the MIDI filter the name is taken as it was typed.
    EXPECT_EQ("tune.MID", KivMainWindow::midiExportName("tune.MID", false));
}

TEST_F(MidiExportTest, ExportActionAsksBeforeOverwriting)
{
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "no display";
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_4);
    b.layout();
    // The chosen name gets a suffix added, so the check for an existing file has to look at
    // action.MID.mid and not at the name from the dialog.
    std::string chosen = outputPath("action.MID");
    std::string written = chosen + ".mid";
    // A file left by an earlier run would bring up the question that the first export must not
    // ask.
    unlink(written.c_str());
    m_responder.queueFile(chosen.c_str());
    KivMainWindow::export_midi(nullptr, b.window());
    EXPECT_EQ(bytes({'M', 'T', 'h', 'd'}), readFile(written).substr(0, 4));
    EXPECT_EQ(0u, m_responder.countKind("question"));

    // Existing file, answer No: the file stays as it was.
    FILE *old = fopen(written.c_str(), "w");
    fputs("old", old);
    fclose(old);
    m_responder.answer("question", GTK_RESPONSE_NO);
    m_responder.queueFile(chosen.c_str());
    KivMainWindow::export_midi(nullptr, b.window());
    EXPECT_EQ("old", readFile(written));
    ASSERT_NE(nullptr, m_responder.last());
    EXPECT_EQ("File " + written + " already exists. Overwrite ?", m_responder.last()->m_text);

    // While replay runs nothing happens.
    KivResource::m_playing = true;
    m_responder.clear();
    m_responder.queueFile(chosen.c_str());
    KivMainWindow::export_midi(nullptr, b.window());
    KivResource::m_playing = false;
    // Not even the file dialog may appear, so the file name queued above stays unused.
    EXPECT_TRUE(m_responder.shown().empty());
}

// Tempo marks and an accelerando in the tempo track; dynamics and a crescendo in the velocities.
TEST_F(MidiExportTest, PlaceablesSetTempoAndVelocity)
{
    ScoreBuilder b(1);
    buildEveryPlaceable(b);
    std::string dump = exportScore(b, "placeables.mid");
    // Reads the number after a field's name, or gives -1 when the line has no such field.
    auto field = [](const std::string &line, const char *name) {
        size_t at = line.find(name);
        return at == std::string::npos ? -1 : atoi(line.c_str() + at + strlen(name));
    };
    std::vector<std::pair<int, int>> tempos;   // (tick, microseconds per quarter)
    for (const std::string &line : matching(trackLines(dump, 0), "set_tempo"))
        tempos.push_back({atoi(line.c_str()), field(line, "tempo=")});
    // The tempo in force at a tick is that of the last change at or before it, which works because
    // the track lists its events in time order; -1 means there is none yet.
    auto tempoAt = [&](int tick) {
        int value = -1;
        for (auto &t : tempos)
            if (t.first <= tick) value = t.second;
        return value;
    };
    // 4=96 from the start, 4.=60 at the eighth quarter (666.666 ms a quarter), 2=50 at the
    // fourth quarter of the second system.
    EXPECT_EQ(625000, tempoAt(0)) << dump;
    // A dotted quarter at 60 lasts one second, so a quarter is two thirds of it, with the fraction
    // cut off.
    EXPECT_EQ(666666, tempoAt(7 * 96)) << dump;
    // A half at 50 lasts 1.2 seconds, so a quarter is 600000. The tick is the last one of the
    // sixteenth quarter.
    EXPECT_EQ(600000, tempoAt(15 * 96 + 95)) << dump;
    // The accelerando from the eighth quarter to the tenth runs faster step by step, the
    // ritardando from the twelfth to the fourteenth slower.
    std::vector<int> accel, rit;
    for (auto &t : tempos) {
        if (t.first > 7 * 96 && t.first <= 10 * 96) accel.push_back(t.second);
        if (t.first > 12 * 96 && t.first <= 14 * 96) rit.push_back(t.second);
    }
    // The comparisons below need at least two steps; with fewer the loops would pass without
    // checking anything.
    ASSERT_GE(accel.size(), 2u) << dump;
    ASSERT_GE(rit.size(), 2u) << dump;
    // Fewer microseconds a quarter means faster, so the accelerando falls and the ritardando
    // rises.
    for (size_t i = 1; i < accel.size(); i++) EXPECT_LT(accel[i], accel[i - 1]) << dump;
    for (size_t i = 1; i < rit.size(); i++) EXPECT_GT(rit[i], rit[i - 1]) << dump;
    EXPECT_LT(accel.back(), 666667) << dump;

    // Back to 90 a minute: the ritardando starts from the accelerando's whole 110.
    EXPECT_EQ(666666, rit.back()) << dump;

    std::vector<int> velocities;
    for (const std::string &line : matching(trackLines(dump, 1), "note_on")) velocities.push_back(field(line, "velocity="));
    // Stops the test here if the count differs, since the lines below use indexes up to 15.
    ASSERT_EQ(16u, velocities.size()) << dump;
    // ppp pp p mp mf f on the first six notes, ff on the rest, fff on the seventh note.
    EXPECT_EQ((std::vector<int>{18, 36, 54, 72, 72, 91, 127}),
              std::vector<int>(velocities.begin(), velocities.begin() + 7)) << dump;
    // sp and sf, then a crescendo over the three notes from the sf and a decrescendo from
    // its end back down.
    EXPECT_EQ(72, velocities[9]) << dump;
    EXPECT_EQ(72, velocities[10]) << dump;
    EXPECT_LT(velocities[10], velocities[11]) << dump;
    EXPECT_LT(velocities[11], velocities[12]) << dump;
    EXPECT_GT(velocities[13], velocities[14]) << dump;
    EXPECT_GT(velocities[14], velocities[15]) << dump;
}

// Tuplet notes start at their exact time rounded to the nearest tick, not cut down: a 16th
// quintuplet at 96 ticks a quarter is 19.2 ticks a note.
TEST_F(MidiExportTest, TupletTimesAreRoundedToTheNearestTick)
{
    ScoreBuilder b(1);
    b.voice(0, 0).beginTuplet(5);
    for (int i = 0; i < 5; i++) b.chord({60 + i}, NOTE_16);
    b.endTuplet().beginTuplet(5);
    for (int i = 0; i < 5; i++) b.chord({70 + i}, NOTE_16);
    b.endTuplet().rest(NOTE_2);
    const std::vector<std::string> track = trackLines(exportScore(b, "quintuplet.mid"), 1);
    std::vector<std::string> ons = matching(track, "note_on"), offs = matching(track, "note_off");
    std::vector<long> onTicks, offTicks;
    for (const std::string &line : ons) onTicks.push_back(std::stol(line));
    for (const std::string &line : offs) offTicks.push_back(std::stol(line));
    // The exact times are 19.2, 38.4, 57.6 and 76.8; the last two round up to 58 and 77, where
    // cutting would give 57 and 76. The second group repeats this from 96.
    EXPECT_EQ(onTicks, (std::vector<long>{0, 19, 38, 58, 77, 96, 115, 134, 154, 173}));
    // Each note ends on the tick where the next begins, so rounding leaves neither gaps nor
    // overlaps.
    EXPECT_EQ(offTicks, (std::vector<long>{19, 38, 58, 77, 96, 115, 134, 154, 173, 192}));
    ASSERT_EQ(ons.size(), 10u);
    // The note at tick 58 is the fourth one, key 60 + 3, so the rounding has not changed the order
    // of the notes.
    EXPECT_NE(ons[3].find("note=63 "), std::string::npos) << ons[3];
}
