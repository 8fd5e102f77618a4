// LilyPond exports played by LilyPond itself: each score is exported, compiled with a second
// score block that writes MIDI with the repeats unfolded, and LilyPond's notes (pitch and
// onset) and lyric syllables are compared, through python3-mido, with Kivo's own MIDI export
// of the same score.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivChordName.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "support/Corpus.h"
#include "support/FileText.h"
#include "support/ScoreBuilder.h"
#include "support/TraceCapture.h"

namespace {

const long LILY_TICKS = 384;   // per quarter, as LilyPond writes MIDI

// A folder of this run, removed when the tests end.
struct ScratchDir {
    std::string m_path;
    ~ScratchDir()
    {
        if (!m_path.empty() && getenv("KIVO_KEEP_LILY") == nullptr) std::filesystem::remove_all(m_path);
    }
};

std::string scratchDir()
{
    static ScratchDir dir;
    if (dir.m_path.empty()) {
        gchar *d = g_dir_make_tmp("kivo-lily-midi-XXXXXX", nullptr);
        dir.m_path = d;
        g_free(d);
    }
    return dir.m_path;
}

std::string exportText(KivMainWindow *w, bool keepBeams = false)
{
    std::vector<unsigned char> selected(w->m_staff_count, 1), keep(w->m_staff_count, keepBeams ? 1 : 0);
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    w->exportLilyPond(out, false, selected.data(), keep.data());
    fclose(out);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

// The export, followed by its score block once more, unfolded and played instead of printed.
std::string withMidiScore(const std::string &ly)
{
    const size_t at = ly.rfind("\\score {\n\t<<\n");
    const size_t layout = ly.rfind("\t>>\n\t\\layout { }\n}\n");
    if (at == std::string::npos || layout == std::string::npos || layout < at) return ly;
    // Chord names would sound as chords: only the staves play.
    std::istringstream lines(ly.substr(at + 8, layout + 4 - (at + 8)));
    std::string inside, line;
    while (std::getline(lines, line))
        if (line.find("Chords") == std::string::npos) inside += line + "\n";
    return ly + "\n\\score {\n\t\\unfoldRepeats {" + inside + "\t}\n\t\\midi { }\n}\n";
}

// What a MIDI file plays: per pitch the onsets in LilyPond ticks from the first note on, and
// the lyric syllables with their ticks.
struct Played {
    std::map<int, std::vector<long>> m_onsets;
    std::vector<std::pair<long, std::string>> m_lyrics;
    std::string m_error;
};

Played readPlayed(const std::string &path)
{
    Played played;
    const std::string command = "/usr/bin/python3 " KIVO_TEST_SUPPORT_DIR "/midi_dump.py '" + path + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string dump;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) dump.append(buffer, n);
    if (pclose(pipe) != 0) {
        played.m_error = dump;
        return played;
    }
    std::istringstream in(dump);
    std::string line;
    long perQuarter = 0, first = -1;
    std::vector<std::pair<long, int>> notes;
    while (std::getline(in, line)) {
        int type = 0, tracks = 0, ticks = 0;
        if (sscanf(line.c_str(), "file %d %d %d", &type, &ticks, &tracks) == 3) perQuarter = ticks;
        long tick = 0;
        char kind[32] = "";
        if (sscanf(line.c_str(), "%ld %31s", &tick, kind) != 2 || perQuarter <= 0) continue;
        tick = tick * LILY_TICKS / perQuarter;
        const std::string k = kind;
        if (k == "note_on") {
            int channel = 0, key = 0, velocity = 0;
            size_t c = line.find("channel=");
            if (c == std::string::npos ||
                sscanf(line.c_str() + c, "channel=%d note=%d velocity=%d", &channel, &key, &velocity) != 3 || velocity == 0)
                continue;
            notes.push_back({tick, key});
            if (first < 0 || tick < first) first = tick;
        } else if (k == "lyrics") {
            size_t q = line.find("text='");
            if (q == std::string::npos) continue;
            std::string text = line.substr(q + 6);
            if (!text.empty() && text.back() == '\'') text.pop_back();
            played.m_lyrics.push_back({tick, text});
        }
    }
    for (const auto &note : notes) played.m_onsets[note.second].push_back(note.first - first);
    for (auto &entry : played.m_onsets) std::sort(entry.second.begin(), entry.second.end());
    for (auto &syllable : played.m_lyrics) syllable.first -= first;
    return played;
}

std::string onsetList(const std::vector<long> &onsets)
{
    std::string out;
    for (size_t i = 0; i < onsets.size() && i < 24; i++) out += (i ? " " : "") + std::to_string(onsets[i]);
    if (onsets.size() > 24) out += " ...";
    return out;
}

// "" when both play the same pitches at the same onsets (within one tick of Kivo's file);
// else the first pitch that differs.
std::string playedDifference(const Played &kivo, const Played &lily, long tolerance)
{
    if (!kivo.m_error.empty()) return "Kivo's MIDI: " + kivo.m_error;
    if (!lily.m_error.empty()) return "LilyPond's MIDI: " + lily.m_error;
    if (kivo.m_onsets.empty()) return "Kivo's MIDI plays no note";
    std::map<int, std::vector<long>> all = kivo.m_onsets;
    for (const auto &entry : lily.m_onsets) all[entry.first];
    for (const auto &entry : all) {
        const int pitch = entry.first;
        auto k = kivo.m_onsets.find(pitch), l = lily.m_onsets.find(pitch);
        const std::vector<long> none;
        const std::vector<long> &a = k != kivo.m_onsets.end() ? k->second : none;
        const std::vector<long> &b = l != lily.m_onsets.end() ? l->second : none;
        bool same = a.size() == b.size();
        for (size_t i = 0; same && i < a.size(); i++) same = std::labs(a[i] - b[i]) <= tolerance;
        if (!same)
            return "pitch " + std::to_string(pitch) + ": Kivo at " + onsetList(a) + ", LilyPond at " + onsetList(b) +
                   " (" + std::to_string(LILY_TICKS) + " per quarter)";
    }
    return "";
}

// One score of a test: built or imported into the window, then exported both ways.
struct LilyCase {
    std::string m_name;
    std::function<void(ScoreBuilder &)> m_build;
    int m_staves = 1;
    bool m_keep_beams = false;
    bool m_import = false;   // a file the import may refuse: then there is nothing to compare
    long m_tolerance = LILY_TICKS / 96;   // onsets may differ by this much (ticks)
    int m_numerator = 4;                  // quarters per measure
};

struct LilyResult {
    std::string m_ly;       // the export as written
    std::string m_log;      // LilyPond's messages
    bool m_pdf = false;
    Played m_kivo, m_lily;
};

// Exports every case, compiles them in four runs at a time and reads both MIDI files of each.
std::vector<LilyResult> runCases(const std::vector<LilyCase> &cases, const std::string &folder)
{
    std::vector<LilyResult> results(cases.size());
    const std::string dir = scratchDir() + "/" + folder;
    mkdir(dir.c_str(), 0700);
    std::string names;
    for (size_t i = 0; i < cases.size(); i++) {
        ScoreBuilder b(cases[i].m_staves, cases[i].m_numerator, 4);
        cases[i].m_build(b);
        results[i].m_ly = exportText(b.window(), cases[i].m_keep_beams);
        std::ofstream(dir + "/" + cases[i].m_name + ".ly") << withMidiScore(results[i].m_ly);
        const std::string mid = dir + "/" + cases[i].m_name + "-kivo.mid";
        FILE *out = fopen(mid.c_str(), "w");
        EXPECT_NE(out, nullptr);
        if (out != nullptr) {
            captureTrace();
            EXPECT_TRUE(b.window()->writeMidiFile(out, mid.c_str())) << cases[i].m_name;
            takeTrace();
        }
        KivResource::freeMidiEventList();
        names += cases[i].m_name + ".ly\n";
    }
    std::ofstream(dir + "/names") << names;
    const std::string script = "cd '" + dir +
                               "' || exit 1\n"
                               "xargs -n 6 -P 4 sh -c 'lilypond --loglevel=WARN \"$@\" > \"$1.log\" 2>&1' sh < names\n"
                               "cat *.ly.log > all.log\n";
    EXPECT_EQ(system(script.c_str()), 0);
    // LilyPond starts slowly: several files go through one run, and each message names its file.
    std::istringstream log(readFile(dir + "/all.log"));
    std::string line;
    std::map<std::string, std::string> messages;
    while (std::getline(log, line)) {
        const size_t colon = line.find(".ly:");
        if (colon != std::string::npos) messages[line.substr(0, colon)] += line + "\n";
    }
    for (size_t i = 0; i < cases.size(); i++) {
        const std::string base = dir + "/" + cases[i].m_name;
        results[i].m_log = messages[cases[i].m_name];
        struct stat info;
        results[i].m_pdf = stat((base + ".pdf").c_str(), &info) == 0;
        results[i].m_kivo = readPlayed(base + "-kivo.mid");
        results[i].m_lily = readPlayed(base + ".midi");
    }
    return results;
}

bool haveLilyPond()
{
    return system("lilypond --version > /dev/null 2>&1") == 0;
}

// The compile went through without errors or failed bar checks, and both play the same.
void expectCompiledAndSame(const LilyCase &c, const LilyResult &r)
{
    SCOPED_TRACE(c.m_name);
    if (c.m_import && r.m_kivo.m_error.empty() && r.m_kivo.m_onsets.empty()) {
        printf("%s: the import gave no notes, nothing compared\n", c.m_name.c_str());
        return;
    }
    EXPECT_EQ(r.m_log.find("error:"), std::string::npos) << r.m_log << "\n" << r.m_ly;
    EXPECT_EQ(r.m_log.find("barcheck failed"), std::string::npos) << r.m_log << "\n" << r.m_ly;
    EXPECT_TRUE(r.m_pdf);
    EXPECT_EQ(playedDifference(r.m_kivo, r.m_lily, c.m_tolerance), "") << r.m_ly;
}

void addSpecial(KivMainWindow *w, int measure, int type)
{
    // Records stay in ascending order, as the window keeps them.
    SpecialMeasure *m = new SpecialMeasure();
    m->m_measure_number = measure;
    m->m_type = type;
    m->m_numerator = 4;
    m->m_denominator = 4;
    m->m_measure_duration = WHOLE_NOTE;
    w->m_special_measures = g_list_append(w->m_special_measures, m);
}

// Eight measures, each of its own two pitches, on one system or two (measures 1-4 and 5-8);
// the marks given as (measure, type).
void repeatScore(ScoreBuilder &b, const std::vector<std::pair<int, int>> &marks, bool twoSystems, bool chordNames)
{
    for (int m = 0; m < 8; m++) {
        if (twoSystems && m == 4) b.addSystem();
        b.voice(0, 0).chord({60 + m}, NOTE_2).chord({72 + m}, NOTE_2);
        if (chordNames) new KivChordName(nullptr, "C", "7", nullptr, 0.5, b.last(), -0.4, -1.5, true);
        b.voice(0, 1).chord({48 + m}, WHOLE_NOTE);
    }
    for (const auto &mark : marks) addSpecial(b.window(), mark.first, mark.second);
    b.layout();
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Repeats

TEST(LilyMidi, EveryRepeatShapeCompilesAndRepeatsAsTheReplay)
{
    if (!haveLilyPond()) GTEST_SKIP() << "lilypond is not installed";
    KivScriptedResponder responder;
    KivDialogRunner::setResponder(&responder);
    struct Shape {
        const char *name;
        std::vector<std::pair<int, int>> marks;
        bool twoSystems, chordNames;
    };
    const std::vector<Shape> shapes = {
        {"open_close", {{2, REPEAT_OPEN}, {4, REPEAT_CLOSE}}, false, false},
        {"end_without_start", {{3, REPEAT_CLOSE}}, false, true},
        {"start_without_end", {{3, REPEAT_OPEN}}, false, false},
        {"nested", {{2, REPEAT_OPEN}, {3, REPEAT_OPEN}, {5, REPEAT_CLOSE}, {7, REPEAT_CLOSE}}, false, true},
        {"two_ends", {{2, REPEAT_OPEN}, {4, REPEAT_CLOSE}, {6, REPEAT_CLOSE}}, true, false},
        {"endings", {{2, REPEAT_OPEN}, {4, REP1START}, {5, REPEAT_CLOSE | REP2START}, {6, REP2END}}, false, true},
        {"endings_without_close", {{2, REPEAT_OPEN}, {4, REP1START}}, false, true},
        {"endings_without_close_and_start", {{4, REP1START}, {6, REP2END}}, false, false},
        {"second_ending_left_open", {{2, REPEAT_OPEN}, {4, REP1START}, {5, REPEAT_CLOSE | REP2START}}, false, false},
        {"second_ending_up_to_next_repeat",
         {{2, REPEAT_OPEN}, {3, REP1START}, {4, REPEAT_CLOSE | REP2START}, {6, REPEAT_OPEN}, {8, REPEAT_CLOSE}},
         true, true},
        {"first_ending_only", {{2, REPEAT_OPEN}, {4, REP1START}, {5, REPEAT_CLOSE}}, false, false},
        {"endings_from_the_start", {{3, REP1START}, {4, REPEAT_CLOSE | REP2START}, {5, REP2END}}, false, false},
        {"open_close_chain", {{2, REPEAT_OPEN}, {4, REPEAT_OPEN_CLOSE}, {6, REPEAT_CLOSE}}, false, true},
        {"open_close_first", {{3, REPEAT_OPEN_CLOSE}, {5, REPEAT_CLOSE}}, false, false},
        {"open_close_repeating_nothing_after", {{2, REPEAT_OPEN}, {4, REPEAT_OPEN_CLOSE}}, false, false},
        {"close_at_the_final_bar", {{5, REPEAT_OPEN}, {9, REPEAT_CLOSE}}, true, false},
        {"close_at_a_system_end", {{2, REPEAT_OPEN}, {5, REPEAT_CLOSE}, {9, END_BAR}}, true, false},
        {"first_ending_before_the_start", {{2, REP1START}, {3, REPEAT_OPEN}, {5, REPEAT_CLOSE}}, false, false},
        {"bars_between", {{2, DOUBLE_BAR}, {3, REPEAT_OPEN}, {5, REPEAT_CLOSE | REP2START}, {6, REP2END | DOUBLE_BAR}},
         false, false},
    };
    std::vector<LilyCase> cases;
    for (const Shape &s : shapes)
        cases.push_back({s.name, [s](ScoreBuilder &b) { repeatScore(b, s.marks, s.twoSystems, s.chordNames); }});
    const std::vector<LilyResult> results = runCases(cases, "repeats");
    for (size_t i = 0; i < cases.size(); i++) expectCompiledAndSame(cases[i], results[i]);
    KivDialogRunner::setResponder(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Lyrics

namespace {

// Twinkle with a slur over bar 1, beamed eighths in bar 3 and a tie in bar 4: one syllable on
// every note but the tied one.
void slurredTwinkle(ScoreBuilder &b)
{
    struct Note {
        int pitch;
        unsigned int length;
        const char *syllable;
    };
    const Note notes[] = {{60, NOTE_4, "Twin-"}, {60, NOTE_4, "kle"},  {67, NOTE_4, "twin-"}, {67, NOTE_4, "kle"},
                          {69, NOTE_4, "lit-"},  {69, NOTE_4, "tle"},  {67, NOTE_2, "star"},  {65, NOTE_8, "how"},
                          {65, NOTE_8, "I"},     {64, NOTE_8, "won-"}, {64, NOTE_8, "der"},   {62, NOTE_2, "what"},
                          {62, NOTE_4, nullptr}, {60, NOTE_4, "you"}};
    b.voice(0, 0);
    for (const Note &n : notes) {
        b.chord({n.pitch}, n.length);
        if (n.syllable != nullptr) b.last()->createLyrics(0, n.syllable);
        else b.tieToPrevious();
    }
    KivVoice *v = b.currentVoice();
    auto at = [v](int i) { return (KivChordOrRest *) g_list_nth_data(v->m_chord_or_rests, i); };
    KivSlurPoint *points[3] = {new KivSlurPoint(nullptr, 0, at(0)), new KivSlurPoint(nullptr, 1, at(1)),
                               new KivSlurPoint(nullptr, 2, at(3))};
    new KivSlur(points);
    // A slur over the beamed eighths too.
    KivSlurPoint *second[3] = {new KivSlurPoint(nullptr, 0, at(7)), new KivSlurPoint(nullptr, 1, at(8)),
                               new KivSlurPoint(nullptr, 2, at(10))};
    new KivSlur(second);
    b.layoutWithGroups();
}

}   // namespace

TEST(LilyMidi, SlurredLyricsTakeOneSyllablePerNoteAsOnThePage)
{
    if (!haveLilyPond()) GTEST_SKIP() << "lilypond is not installed";
    KivScriptedResponder responder;
    KivDialogRunner::setResponder(&responder);
    const std::vector<LilyCase> cases = {{"twinkle", slurredTwinkle, 1, false},
                                         {"twinkle_beams", slurredTwinkle, 1, true}};
    const std::vector<LilyResult> results = runCases(cases, "lyrics");
    // Each syllable at the onset of the note the page shows it under (LilyPond ticks).
    const std::vector<std::pair<long, std::string>> expected = {
        {0, "Twin"},     {384, "kle"},  {768, "twin"},  {1152, "kle"},  {1536, "lit"},
        {1920, "tle"},   {2304, "star"}, {3072, "how"},  {3264, "I"},    {3456, "won"},
        {3648, "der"},   {3840, "what"}, {4992, "you"}};
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].m_name);
        expectCompiledAndSame(cases[i], results[i]);
        std::vector<std::pair<long, std::string>> syllables;
        for (auto s : results[i].m_lily.m_lyrics) {
            // LilyPond ends a syllable before a hyphen with "-" and may add a blank.
            while (!s.second.empty() && (s.second.back() == '-' || s.second.back() == ' ')) s.second.pop_back();
            if (!s.second.empty()) syllables.push_back(s);
        }
        EXPECT_EQ(syllables, expected) << results[i].m_ly;
    }
    KivDialogRunner::setResponder(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Pitches and onsets

namespace {

// Leaps around chords: LilyPond takes the octave after a chord from its first note.
void chordOctaves(ScoreBuilder &b)
{
    b.voice(0, 0).chord({60, 79}, NOTE_4).chord({60}, NOTE_4).chord({48, 76}, NOTE_4).chord({72}, NOTE_4);
    b.chord({55, 62, 71, 77}, NOTE_4).chord({50}, NOTE_4).chord({84, 88}, NOTE_4).chord({53, 57}, NOTE_4);
    b.chord({57, 64, 72, 79, 84}, NOTE_2).chord({45}, NOTE_2);
    b.chord({60, 67}, NOTE_4).chord({65, 86}, NOTE_4).chord({59}, NOTE_4).chord({71, 74, 77}, NOTE_4);
    b.chord({36, 48, 60}, WHOLE_NOTE);
    b.layout();
}

// Notes spelled against their letter (B sharp, C flat, E sharp, F flat, double sharps and
// flats) beside leaps, in keys of six sharps and six flats.
void spellings(ScoreBuilder &b)
{
    b.voice(0, 0);
    b.chordOnLines({{4, STAT_SHARP}}, NOTE_4).chordOnLines({{1, 0}}, NOTE_4);
    b.chordOnLines({{5, STAT_FLAT}}, NOTE_4).chordOnLines({{1, 0}}, NOTE_4);
    b.chordOnLines({{0, STAT_SHARP}}, NOTE_4).chordOnLines({{4, 0}}, NOTE_4);
    b.chordOnLines({{1, STAT_FLAT}}, NOTE_4).chordOnLines({{-2, 0}}, NOTE_4);
    b.chordOnLines({{1, STAT_DSHARP}}, NOTE_4).chordOnLines({{-2, 0}}, NOTE_4);
    b.chordOnLines({{4, STAT_DFLAT}}, NOTE_4).chordOnLines({{0, 0}}, NOTE_4);
    b.chordOnLines({{-3, STAT_SHARP}, {4, STAT_SHARP}}, NOTE_2).chordOnLines({{1, STAT_FLAT}, {5, STAT_FLAT}}, NOTE_2);
    b.keyChange(0, 2 * WHOLE_NOTE, 6);
    b.chordOnLines({{0, 0}}, NOTE_4).chordOnLines({{4, 0}}, NOTE_4).chordOnLines({{1, 0}}, NOTE_4).chordOnLines({{5, 0}}, NOTE_4);
    b.keyChange(0, 3 * WHOLE_NOTE, -6);
    b.chordOnLines({{5, 0}}, NOTE_4).chordOnLines({{1, 0}}, NOTE_4).chordOnLines({{4, 0}}, NOTE_4).chordOnLines({{0, 0}}, NOTE_4);
    b.layout();
}

// Tied notes and chords, across a bar line too, and a leap after a tie.
void ties(ScoreBuilder &b)
{
    b.voice(0, 0).chord({60}, NOTE_2).chord({60}, NOTE_4).tieToPrevious().chord({79}, NOTE_4);
    b.chord({79}, NOTE_2).tieToPrevious().chord({55, 64, 72}, NOTE_2);
    b.chord({55, 64, 72}, NOTE_2).tieToPrevious().chord({55, 64, 72}, NOTE_4).tieToPrevious().chord({48}, NOTE_4);
    b.chord({50, 77}, NOTE_2, 1).chord({50, 77}, NOTE_4).tieToPrevious();
    b.layout();
}

// Triplets, a quintuplet and a sextuplet, of notes, chords and rests.
void tuplets(ScoreBuilder &b)
{
    b.voice(0, 0);
    b.beginTuplet(3).chord({60}, NOTE_8).chord({76}, NOTE_8).chord({55, 67}, NOTE_8).endTuplet();
    b.beginTuplet(3).chord({72}, NOTE_4).rest(NOTE_4).chord({48}, NOTE_4).endTuplet();
    b.chord({60}, NOTE_4);
    b.beginTuplet(5);
    for (int i = 0; i < 5; i++) b.chord({62 + 5 * i}, NOTE_16);
    b.endTuplet();
    b.beginTuplet(6);
    for (int i = 0; i < 6; i++) b.chord({84 - 4 * i}, NOTE_16);
    b.endTuplet();
    b.rest(NOTE_2);
    b.layout();
}

// Clef changes with leaps around them, two voices and a second staff in the bass clef with
// an upbeat, dotted values and rests.
void clefsVoicesAndUpbeat(ScoreBuilder &b)
{
    b.upbeat(3 * NOTE_4).clef(1, BASS_CLEF);
    b.voice(0, 0).chord({72}, NOTE_4).chord({64}, NOTE_4, 1).chord({65}, NOTE_8).chord({79}, NOTE_2);
    b.clefChange(0, b.time(), BASS_CLEF);
    b.chord({48}, NOTE_2).chord({43}, NOTE_2);
    b.clefChange(0, b.time(), TREBLE_CLEF);
    b.chord({60}, WHOLE_NOTE);
    b.voice(0, 1).chord({55}, NOTE_4).rest(NOTE_2).chord({57}, NOTE_2).chord({40}, WHOLE_NOTE).chord({52}, WHOLE_NOTE);
    b.voice(1, 0).chord({43}, NOTE_4).chord({36, 55}, NOTE_2, 1).chord({57}, NOTE_4).chord({41}, WHOLE_NOTE).rest(WHOLE_NOTE);
    b.layout();
}

// Grace notes and a grace chord before leaps.
void graces(ScoreBuilder &b)
{
    b.voice(0, 0).chord({60}, NOTE_4).grace(74).chord({60}, NOTE_4).grace(79, STROKEN_GRACE).chord({62}, NOTE_2);
    b.chord({64}, NOTE_2).grace(60, GRACE_16);
    // The grace chord c' g'', then d': LilyPond takes the octave from the chord's first note.
    KivChordOrRest *chord = b.last();
    chord->m_notes = g_list_insert_sorted(chord->m_notes, new KivNote(chord, 9, NORMAL_NOTE, 0), KivNote::compareLines);
    b.chord({62}, NOTE_2);
    b.layout();
}

// Clefs an octave down and up, at the start and changed in the middle.
void octaveClefs(ScoreBuilder &b)
{
    b.clef(0, TREBLE_CLEF, -12).clef(1, BASS_CLEF, 12);
    b.voice(0, 0).chord({48}, NOTE_4).chord({55}, NOTE_4).chord({60, 67}, NOTE_2);
    b.clefChange(0, b.time(), TREBLE_CLEF, 0);
    b.chord({72}, NOTE_2).chord({64}, NOTE_2);
    b.clefChange(0, b.time(), TREBLE_CLEF, 12);
    b.chord({84}, NOTE_2).chord({79}, NOTE_2);
    b.voice(1, 0).chord({60}, WHOLE_NOTE).chord({55}, WHOLE_NOTE).chord({48}, WHOLE_NOTE);
    b.layout();
}

// A clef change where only the second voice has a note, and a key change there too.
void changesBetweenNotes(ScoreBuilder &b)
{
    b.voice(0, 1).chord({55}, NOTE_4).chord({57}, NOTE_4);
    b.clefChange(0, b.time(), BASS_CLEF);
    b.keyChange(0, b.time(), -3);
    b.chord({50}, NOTE_4).chord({52}, NOTE_4).chord({45}, WHOLE_NOTE);
    b.voice(0, 0).chord({64}, NOTE_2, 1).chord({60}, NOTE_4).chord({51}, NOTE_2).chord({48}, NOTE_2);
    b.layout();
}

// A 3/4 score: whole-measure rests, dotted and double-dotted values, a second system on a
// second page.
void threeFourAndPages(ScoreBuilder &b)
{
    b.voice(0, 0).chord({60}, NOTE_2).chord({62}, NOTE_8).rest(NOTE_8).rest(WHOLE_NOTE);
    b.chord({67}, NOTE_4, 2).chord({65}, NOTE_16).chord({64}, NOTE_4);
    b.addPage();
    b.addSystem();
    b.voice(0, 0).chord({72}, NOTE_4).rest(NOTE_4).chord({48}, NOTE_4).rest(WHOLE_NOTE).chord({60}, NOTE_2, 1);
    b.layout();
}

void repeatsWithEverything(ScoreBuilder &b)
{
    repeatScore(b, {{2, REPEAT_OPEN}, {3, REP1START}, {4, REPEAT_CLOSE | REP2START}, {5, REP2END}, {7, REPEAT_CLOSE}},
                true, false);
}

// A MusicXML file of the corpus, imported into the window.
LilyCase corpusCase(const std::string &dir, const std::string &file)
{
    const std::string path = dir + "/" + file;
    std::string name = file.substr(0, file.find('-'));
    return {"corpus_" + name,
            [path](ScoreBuilder &b) {
                KivMusicXMLImport importer;
                captureTrace();
                b.window()->do_import(&importer, path.c_str(), true);
                takeTrace();
            },
            1, false, true};
}

}   // namespace

TEST(LilyMidi, ExportsPlayTheNotesOfTheMidiExport)
{
    if (!haveLilyPond()) GTEST_SKIP() << "lilypond is not installed";
    KivScriptedResponder responder;
    KivDialogRunner::setResponder(&responder);
    std::vector<LilyCase> cases = {
        {"chord_octaves", chordOctaves},
        {"spellings", spellings},
        {"ties", ties},
        {"tuplets", tuplets},
        {"clefs_voices_upbeat", clefsVoicesAndUpbeat, 2},
        {"repeats", repeatsWithEverything},
        // Grace notes take their time before the beat, each program its own.
        {"graces", graces, 1, false, false, LILY_TICKS / 6},
        {"octave_clefs", octaveClefs, 2},
        {"changes_between_notes", changesBetweenNotes},
        {"three_four_and_pages", threeFourAndPages, 1, false, false, LILY_TICKS / 96, 3},
    };
    const std::string corpus = corpusFolder("musicxml");
    if (!corpus.empty()) {
        for (const char *file : {"12a-Clefs.xml", "21a-Chord-Basic.xml", "23a-Tuplets.xml", "43a-PianoStaff.xml",
                                 "45b-RepeatWithAlternatives.xml", "46e-PickupMeasure-SecondVoiceStartsLater.xml"})
            cases.push_back(corpusCase(corpus, file));
    }
    const std::vector<LilyResult> results = runCases(cases, "notes");
    for (size_t i = 0; i < cases.size(); i++) expectCompiledAndSame(cases[i], results[i]);
    KivDialogRunner::setResponder(nullptr);
    if (corpus.empty()) GTEST_SKIP() << "corpus folder " << corpusDir() << "/musicxml not found: built scores only";
}
