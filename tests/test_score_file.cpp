// The ".kiv" file as a whole: round trips that give the same bytes, files of older versions,
// damaged files that must leave the open score untouched, random mutations of a good file,
// and saves that fail without harming the file on disk.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands/KivCommandHistory.h"
#include "dialogs/KivScoreInfo.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/FileText.h"
#include "support/LayoutDriver.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/TraceCapture.h"

namespace {

// Half of 46126080, the length of a whole note: the middle of a 4/4 measure.
const unsigned long long HALF = 23063040ULL;

// Installs the responder again at every call, so a test that goes through this function gets its
// own scripted answers even if other code set a different responder before.
KivScriptedResponder &responder()
{
    static KivScriptedResponder r;
    KivDialogRunner::setResponder(&r);
    return r;
}

// One scratch folder per run, removed when the test program ends.
struct ScratchDir {
    std::string m_path;
    // Runs at program exit through the static object in scratchDir. The error code overload is
    // used so that a failed removal does not throw out of a destructor; an empty path means no
    // folder was made.
    ~ScratchDir()
    {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
};

std::string scratchDir()
{
    static ScratchDir dir;
    // The folder is made at the first request, so a run that needs none leaves nothing on the
    // disk.
    if (dir.m_path.empty()) {
        gchar *d = g_dir_make_tmp("kivo-score-file-XXXXXX", nullptr);
        dir.m_path = d;
        g_free(d);
    }
    return dir.m_path;
}

// The assertion can leave only a function returning void. A failure ends this helper, not the test
// that called it.
void writeFile(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// The whole file saveScore writes.
std::string saveText(KivMainWindow *window)
{
    const std::string path = scratchDir() + "/save.kiv";
    FILE *out = fopen(path.c_str(), "w");
    EXPECT_NE(nullptr, out);
    // The file is read straight after the call, without closing the stream here. The text is
    // complete only because saveScore has everything written out when it returns.
    EXPECT_TRUE(window->saveScore(out));
    return readFile(path);
}

struct LoadResult {
    bool ok = false;
    std::string output;   // standard output of the reader
};

// A failed read is an ordinary result here: ok is false and output holds the reader's message,
// which the tests on damaged files check word by word.
LoadResult loadText(KivMainWindow *window, const std::string &text, const char *name = "fixture.kiv")
{
    FILE *in = tmpfile();
    fwrite(text.data(), 1, text.size(), in);
    // Flushes the written text and puts the reader at the start of the file.
    rewind(in);
    LoadResult r;
    captureTrace();
    r.ok = window->restoreScore(in, name);
    r.output = takeTrace();
    fclose(in);
    return r;
}

// Taken before and after a refused load; equal texts show that the open score was not touched.
std::string dumpOf(KivMainWindow *window) { return ScoreDump::dump(window); }

// The slot owns its text, so the old one is deleted before the new one takes its place. An empty
// slot is fine, as deleting null does nothing.
void setText(KivPangoCairoText **slot, const char *text)
{
    delete *slot;
    *slot = new KivPangoCairoText(nullptr, text, "Serif", 0, 400, 0.4, 1.0, 1.0, false);
}

// The window's list is kept in order of measure number. An entry whose number is already there
// goes behind the existing one.
void addSpecialMeasure(KivMainWindow *w, int number, int type, bool hide, int num = 0, int den = 0, int sym = 0)
{
    SpecialMeasure *m = new SpecialMeasure();
    m->m_measure_number = number;
    m->m_type = type;
    m->m_hide_following = hide;
    // Numbers and duration are filled in only for a time signature, so the default denominator 0
    // is not divided by. For 3/4 the duration is 3 * 46126080 / 4 = 34594560.
    if (type & TIMSIG) {
        m->m_numerator = (uint16_t) num;
        m->m_denominator = (uint16_t) den;
        m->m_symbol = sym;
        m->m_measure_duration = (unsigned long long) num * 46126080ULL / (unsigned long long) den;
    }
    GList *l = w->m_special_measures;
    while (l && ((SpecialMeasure *) l->data)->m_measure_number <= number) l = l->next;
    // When no later measure exists l is null, and g_list_insert_before then appends.
    w->m_special_measures = g_list_insert_before(w->m_special_measures, l, m);
}

// Every measure is filled exactly: a quarter, a quarter rest, a dotted quarter and an eighth. The
// first staff also gets a second voice of whole rests.
void fillSystem(ScoreBuilder &b, int staffCount, int measures, int seed)
{
    for (int s = 0; s < staffCount; s++) {
        b.voice(s, 0);
        for (int m = 0; m < measures; m++) {
            // Gives pitches from 55 to 74 that differ between systems, measures and staves. Seed
            // 1, measure 1, staff 2 makes 7 + 3 + 10 = 20, which wraps to 55.
            int p = 55 + (seed * 7 + m * 3 + s * 5) % 20;
            b.chord({p, p + 4}, NOTE_4).rest(NOTE_4).chord({p + 2}, NOTE_4, 1).chord({p + 1}, NOTE_8);
        }
        if (s == 0) {
            b.voice(s, 1);
            for (int m = 0; m < measures; m++) b.rest(WHOLE_NOTE);
        }
    }
}

// Three staves over two pages and four systems, staff elements, special measures, names,
// titles and score-wide settings that differ from the defaults.
void buildRichScore(ScoreBuilder &b)
{
    KivMainWindow *w = b.window();
    // The four systems get 2, 2, 1 and 3 measures. Each has its own seed, so systems swapped by
    // the reader would show in the saved text.
    fillSystem(b, 3, 2, 0);
    // Two of the changes stand in the middle of the measure and one at its start, so both zero and
    // other times are written.
    b.keyChange(0, HALF, 2).clefChange(1, HALF, BASS_CLEF, -12).clefChange(2, 0, ALTO_CLEF, 12);
    KivStaff *staff = b.staff(2);
    // The number of the sign travels in the field that holds the dots of a chord; the round trip
    // test reads it back from m_dot_count.
    staff->insertStaffElement(new KivChordOrRest(staff->m_voices[0], TYPE_STAFF_SIGN, SIGN_BREATH2, HALF), false);
    b.addSystem();
    fillSystem(b, 3, 2, 1);
    b.keyChange(1, 0, -3);
    b.addPage();
    b.addSystem();
    fillSystem(b, 3, 1, 2);
    b.addSystem();
    fillSystem(b, 3, 3, 3);
    b.layout();

    KivScoreInfo *info = w->m_score_info;
    info->m_title = KivScoreInfo::createText(KivScoreInfo::TITLE, nullptr, "Sonata in D", 1.0);
    info->m_composer = KivScoreInfo::createText(KivScoreInfo::COMPOSER, nullptr, "A. Composer", 1.0);
    // The backslash is part of the text and must come back unchanged from the file.
    info->m_copyright = KivScoreInfo::createText(KivScoreInfo::COPYRIGHT, nullptr, "\\c 2026", 1.0);
    setText(&w->m_staff_contexts[0].m_staff_name, "Flute");
    setText(&w->m_staff_contexts[0].m_staff_short_name, "Fl.");
    // Staff 1 has a group name but no staff name, and staff 2 only a short group name. This shows
    // whether empty names stay empty and do not slip into a neighbouring field.
    setText(&w->m_staff_contexts[1].m_group_name, "Strings and more");
    setText(&w->m_staff_contexts[2].m_group_short_name, "Str.");
    w->m_staff_contexts[1].m_key_signature_number = -3;
    w->m_staff_contexts[1].m_clef_number = BASS_CLEF;
    w->m_staff_contexts[1].m_clef_octave_shift = -12;
    w->m_staff_contexts[1].m_midi_channel = 9;
    w->m_staff_contexts[1].m_different_voices = true;
    // Each voice gets other values, so a reader that copied the first voice to all four would be
    // noticed: programs 40 to 43, pans 0 to 30.
    for (int v = 0; v < 4; v++) {
        w->m_staff_contexts[1].m_voices[v].m_volume = (unsigned char) (90 + v);
        w->m_staff_contexts[1].m_voices[v].m_midi_program = (unsigned char) (40 + v);
        w->m_staff_contexts[1].m_voices[v].m_pan = (unsigned char) (10 * v);
    }
    w->m_staff_contexts[2].m_chorus = 33;
    w->m_staff_contexts[2].m_reverb = 44;
    w->m_staff_contexts[0].m_flags = BRACE_START | CON_BAR_START;
    w->m_staff_contexts[1].m_flags = BRACE_END | CON_BAR_END;
    w->m_staff_contexts[2].m_play_transposed = -12;
    addSpecialMeasure(w, 2, REPEAT_OPEN, false);
    // Bar line, volta end, time signature and hidden following measures in one entry; its type
    // reads back as 0x1020002.
    addSpecialMeasure(w, 3, REPEAT_CLOSE | REP2END | TIMSIG, true, 3, 4, 0);
    addSpecialMeasure(w, 5, END_BAR | REP1START, false);
    addSpecialMeasure(w, 6, REPEAT_NONE | TIMSIG, false, 6, 8, 0);
    addSpecialMeasure(w, 7, DOUBLE_BAR | REP1END, false);
    addSpecialMeasure(w, 8, REPEAT_OPEN_CLOSE | REP2START, false);
    addSpecialMeasure(w, 9, TIMSIG, false, 2, 2, TIMESIG_CUT);
    w->m_portrait = false;
    w->m_paper = KivResource::getPaperInfo("Letter");
    w->m_spacement = 1.3;
    w->m_current_scale = 40;
    w->m_timesig_symbol = TIMESIG_COMMON;
    w->setTempoInverse(750);
    // A quarter of 46126080, an upbeat one quarter note long or short of a measure.
    w->m_upbeat_inverse = 11531520;
    w->m_show_measure_numbers = false;
}

class ScoreFileTest : public ::testing::Test {
protected:
    // Drops answers and shown dialogs of the previous test, and installs the scripted responder at
    // the same time.
    void SetUp() override { responder().clear(); }
};

// ---- Round trips ----

TEST_F(ScoreFileTest, RoundTripGivesTheSameBytesAndTheSameScore)
{
    ScoreBuilder source(3);
    buildRichScore(source);
    LayoutDriver::layout(source.window(), nullptr);
    const std::string first = saveText(source.window());
    // Makes sure the sections that matter most are in the file; without them the comparison below
    // would prove little.
    ASSERT_NE(std::string::npos, first.find("STAFF_ELEMENTS : "));
    ASSERT_NE(std::string::npos, first.find("SPEC_MEASURES\n"));

    // Reading lays the score out on the file's paper, which may rearrange the builder's
    // systems once; from then on save and read are a fixed point.
    ScoreBuilder target(1);
    LoadResult r = loadText(target.window(), first, "/some/dir/song.kiv");
    ASSERT_TRUE(r.ok) << r.output;
    const std::string second = saveText(target.window());
    ScoreBuilder again(1);
    LoadResult r2 = loadText(again.window(), second, "/some/dir/song.kiv");
    ASSERT_TRUE(r2.ok) << r2.output;
    // The second and third generation are compared rather than the first, since the first may
    // still hold the builder's division into systems.
    EXPECT_EQ(second, saveText(again.window()));

    KivMainWindow *w = target.window();
    // The name passed to the reader becomes the file name of the window.
    EXPECT_STREQ("/some/dir/song.kiv", w->m_file_name);
    EXPECT_EQ(3, w->m_staff_count);
    EXPECT_FALSE(w->m_portrait);
    EXPECT_STREQ("Letter", w->m_paper->m_name);
    EXPECT_DOUBLE_EQ(1.3, w->m_spacement);
    EXPECT_EQ(40, w->m_current_scale);
    EXPECT_DOUBLE_EQ(750.0, w->m_tempo_inverse);
    EXPECT_EQ(11531520u, w->m_upbeat_inverse);
    EXPECT_FALSE(w->m_show_measure_numbers);
    // A freshly read score counts as unchanged, so closing it asks nothing.
    EXPECT_FALSE(w->isScoreChanged());
    ASSERT_NE(nullptr, w->m_score_info->m_copyright);
    EXPECT_STREQ("\\c 2026", w->m_score_info->m_copyright->getText());
    // One font table: the copyright is drawn as the dialog makes it.
    EXPECT_STREQ(KivScoreInfo::getFont(KivScoreInfo::COPYRIGHT).m_family,
                 w->m_score_info->m_copyright->getFamily());
    // A title that is not in the file stays null instead of becoming an empty text.
    EXPECT_EQ(nullptr, w->m_score_info->m_subject);
    ASSERT_NE(nullptr, w->m_staff_contexts[1].m_group_name);
    EXPECT_STREQ("Strings and more", w->m_staff_contexts[1].m_group_name->getText());
    EXPECT_EQ(nullptr, w->m_staff_contexts[1].m_staff_name);
    // Voice 2 of the programs 40 to 43.
    EXPECT_EQ(42, w->m_staff_contexts[1].m_voices[2].m_midi_program);
    EXPECT_EQ(30, w->m_staff_contexts[1].m_voices[3].m_pan);
    EXPECT_EQ(-12, w->m_staff_contexts[2].m_play_transposed);

    // The special measure of the format's own example.
    SpecialMeasure *m3 = (SpecialMeasure *) g_list_nth_data(w->m_special_measures, 1);
    ASSERT_NE(nullptr, m3);
    EXPECT_EQ(3, m3->m_measure_number);
    EXPECT_EQ(0x1020002, m3->m_type);
    EXPECT_TRUE(m3->m_hide_following);
    // Recomputed from 3/4, as the file holds just numerator, denominator and symbol.
    EXPECT_EQ(34594560ULL, m3->m_measure_duration);

    // Staff elements, including the staff sign, come back sorted.
    KivSystem *sys = (KivSystem *) ((KivPage *) w->m_pages->data)->m_systems->data;
    KivStaff *staff2 = sys->getStaff(2);
    // The clef change at time 0 and the sign at the middle of the measure; the sign is second
    // because the list is sorted by time.
    ASSERT_EQ(2u, g_list_length(staff2->m_staff_elements));
    KivChordOrRest *sign = (KivChordOrRest *) g_list_nth_data(staff2->m_staff_elements, 1);
    EXPECT_EQ(TYPE_STAFF_SIGN, sign->m_type);
    EXPECT_EQ(SIGN_BREATH2, sign->m_dot_count);
    EXPECT_EQ(HALF, sign->m_midi_time);
}

TEST_F(ScoreFileTest, DefaultScoreMatchesTheFormatsExampleHeader)
{
    ScoreBuilder b(1);
    b.window()->m_score_info->m_title = KivScoreInfo::createText(KivScoreInfo::TITLE, nullptr, "Song", 1.0);
    // Names are written with their length in front, here "5 Piano", so a name may contain spaces.
    setText(&b.window()->m_staff_contexts[0].m_staff_name, "Piano");
    b.voice(0, 0).rest(WHOLE_NOTE);
    b.layout();
    const std::string text = saveText(b.window());
    const char *expected =
        "KIVO version 24\nHEAD\nTITLE : Song\nMEDIA A4\nORIENTATION Portrait\nSPACEMENT 1.000000\nSCALE 50\n"
        "NUMERATOR 4\nDENOMINATOR 4\nTIMESIG_SYMBOL 0\nTEMPOINVERSE 500\nUPBEAT_INVERSE 0\nMEASURE_NUMBERS On\n"
        "STAFFS 1\nSTAFF 0: NAME: 5 Piano\nNAME_SHORT_NAME: 0 GROUP_NAME: 0 GROUP_SHORT_NAME: 0  KEY: 0 CLEF: "
        "TREBLE 0 CHANNEL: 0 DIFFERENT: Off VOL: 64 64 64 64 MIDIPGM: 0 0 0 0 PAN: 64 64 64 64 CHORUS: 0 "
        "REVERB: 0 FLAGS: 0\nPLAY_TRANSPOSED: 0\nMUSIC\nPAGE 0\nSYSTEM 0: ";
    // Position 0 means that the file begins with exactly this text. What follows the system number
    // is left open.
    EXPECT_EQ(0u, text.find(expected)) << text;
}

TEST_F(ScoreFileTest, TitlesAreWrittenTrimmedAndBlankTitlesLeftOut)
{
    ScoreBuilder b(1);
    KivScoreInfo *info = b.window()->m_score_info;
    // A title of blanks is trimmed to nothing, so its line is left out and the reader gives null.
    info->m_title = KivScoreInfo::createText(KivScoreInfo::TITLE, nullptr, "   ", 1.0);
    info->m_subject = KivScoreInfo::createText(KivScoreInfo::SUBJECT, nullptr, "  Andante  ", 1.0);
    b.voice(0, 0).rest(WHOLE_NOTE);
    b.layout();
    const std::string text = saveText(b.window());
    EXPECT_EQ(std::string::npos, text.find("TITLE"));
    EXPECT_NE(std::string::npos, text.find("\nSUBJECT : Andante\nMEDIA A4\n"));
    ScoreBuilder target(1);
    ASSERT_TRUE(loadText(target.window(), text).ok);
    EXPECT_EQ(nullptr, target.window()->m_score_info->m_title);
    EXPECT_STREQ("Andante", target.window()->m_score_info->m_subject->getText());
}

TEST_F(ScoreFileTest, ValuesTheReaderWouldRefuseAreNeverWritten)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE);
    b.layout();
    KivMainWindow *w = b.window();
    // Tempo is kept as milliseconds per quarter: 60000 / 3500 is about 17 bpm and is held at 3000,
    // or 20 bpm. The lower end, 200, is 300 bpm.
    w->setTempoInverse(3500.0);   // slower than 20 bpm
    EXPECT_DOUBLE_EQ(3000.0, w->m_tempo_inverse);
    w->setTempoInverse(100.0);
    EXPECT_DOUBLE_EQ(200.0, w->m_tempo_inverse);
    w->m_tempo_inverse = 3000.0;  // the staff dialog's 20 bpm
    // The two-byte character takes bytes 254 and 255. A cut at 255 bytes would split it, so the
    // writer steps back to 254 and the file stays valid UTF-8.
    std::string name(300, 'x');
    name.replace(254, 2, "\xc3\xa4");   // a two-byte character across byte 255
    setText(&w->m_staff_contexts[0].m_staff_name, name.c_str());
    const std::string text = saveText(w);
    EXPECT_NE(std::string::npos, text.find("TEMPOINVERSE 3000\n"));
    EXPECT_NE(std::string::npos, text.find("NAME: 254 xxx"));
    ScoreBuilder target(1);
    LoadResult r = loadText(target.window(), text);
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_DOUBLE_EQ(3000.0, target.window()->m_tempo_inverse);
    EXPECT_EQ(std::string(254, 'x'), target.window()->m_staff_contexts[0].m_staff_name->getText());
}

// ---- Hand-written files of older versions ----

// The music part shared by the fixtures: one page, one system of one measure, one staff.
std::string musicOf(const std::string &measureLine, const std::string &staffElements = "")
{
    // The measure line comes without a line end, because its form differs between versions. The
    // staff elements bring their own spacing, and the four voices stay empty.
    return "MUSIC\nPAGE 0\nSYSTEM 0: 1 MEASURES\n" + measureLine + "\nSTAFF 0\n" + staffElements +
           "VOICE 0\nVOICE 1\nVOICE 2\nVOICE 3\n";
}

const char *const V24_HEADER =
    "KIVO version 24\nHEAD\nMEDIA A4\nORIENTATION Portrait\nSPACEMENT 1.000000\nSCALE 50\nNUMERATOR 4\n"
    "DENOMINATOR 4\nTIMESIG_SYMBOL 0\nTEMPOINVERSE 500\nUPBEAT_INVERSE 0\nMEASURE_NUMBERS On\nSTAFFS 1\n"
    "STAFF 0: NAME: 0 NAME_SHORT_NAME: 0 GROUP_NAME: 0 GROUP_SHORT_NAME: 0 KEY: 0 CLEF: TREBLE 0 CHANNEL: 0 "
    "DIFFERENT: Off VOL: 64 64 64 64 MIDIPGM: 0 0 0 0 PAN: 64 64 64 64 CHORUS: 0 REVERB: 0 FLAGS: 0\n"
    "PLAY_TRANSPOSED: 0\n";

// Special measures stand between the header and the music; an empty string leaves the section out
// altogether.
std::string v24File(const std::string &specMeasures, const std::string &music)
{
    return std::string(V24_HEADER) + specMeasures + music;
}

// Needs a page with a system, which a successful read guarantees here: a file without one is
// refused.
KivSystem *firstSystem(KivMainWindow *w)
{
    return (KivSystem *) ((KivPage *) w->m_pages->data)->m_systems->data;
}

TEST_F(ScoreFileTest, Version1FileGetsTheDefaultsOfEverythingLaterVersionsAdded)
{
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    // Set to values other than the defaults, so that the checks below can tell a kept value from a
    // reset one.
    w->m_spacement = 1.5;
    w->m_current_scale = 60;
    const std::string file =
        "KIVO version 1\nHEAD\nMEDIA A4\nORIENTATION Landscape\nNUMERATOR 3\nDENOMINATOR 4\nTEMPOINVERSE 600\n"
        "STAFFS 1\nSTAFF 0: KEY: -2 CLEF: BASS CHANNEL: 3 VOL: 100 MIDIPGM: 5\n" +
        musicOf("MEASURE: 0 : 0 34594560", "STAFF_ELEMENTS : (TENOR_CLEF, 0 ) ");
    LoadResult r = loadText(w, file);
    ASSERT_TRUE(r.ok) << r.output;
    const StaffContext &c = w->m_staff_contexts[0];
    EXPECT_EQ(-2, c.m_key_signature_number);
    EXPECT_EQ(BASS_CLEF, c.m_clef_number);
    EXPECT_EQ(0, c.m_clef_octave_shift);
    EXPECT_EQ(3, c.m_midi_channel);
    // Version 1 has one volume and one program per staff; the reader gives them to all four
    // voices. Pan is not in the file and becomes 64.
    for (int v = 0; v < 4; v++) {
        EXPECT_EQ(100, c.m_voices[v].m_volume);
        EXPECT_EQ(5, c.m_voices[v].m_midi_program);
        EXPECT_EQ(64, c.m_voices[v].m_pan);
    }
    EXPECT_EQ(0, c.m_chorus);
    EXPECT_EQ(0, c.m_flags);
    EXPECT_EQ(0, c.m_play_transposed);
    EXPECT_EQ(nullptr, c.m_staff_name);
    EXPECT_DOUBLE_EQ(1.5, w->m_spacement);   // before version 10 the window keeps its spacing
    EXPECT_EQ(50, w->m_current_scale);       // before version 14 the scale is 50
    EXPECT_EQ(0u, w->m_upbeat_inverse);
    EXPECT_EQ(3, w->m_numerator);
    EXPECT_FALSE(w->m_portrait);
    KivStaff *staff = firstSystem(w)->getStaff(0);
    ASSERT_EQ(1u, g_list_length(staff->m_staff_elements));
    KivChordOrRest *clef = (KivChordOrRest *) staff->m_staff_elements->data;
    // A clef element keeps its clef number in m_length and its octave shift in m_dot_count.
    EXPECT_EQ(TENOR_CLEF, (int) clef->m_length);
    EXPECT_EQ(0, clef->m_dot_count);
}

TEST_F(ScoreFileTest, OldVersionsReadAsTheirGatesSay)
{
    struct Case {
        int version;
        std::string file;
    };
    // The version 2 form of the staff line: a clef without octave shift, and no line for the
    // transposed playing after it.
    const std::string staffV2 =
        "STAFF 0: NAME: 4 Oboe KEY: 1 CLEF: ALTO CHANNEL: 2 VOL: 70 MIDIPGM: 68 PAN: 20 CHORUS: 5 REVERB: 6 "
        "FLAGS: 3\n";
    // The versions are chosen around the points where fields were added. 9 and 10 lie directly on
    // both sides of the spacing's gate, while others are just enclosed: the short name of version
    // 11 falls between 10 and 14.
    const std::vector<Case> cases = {
        {2, "KIVO version 2\nHEAD\nTITLE : Old\nMEDIA A4\nORIENTATION Portrait\nNUMERATOR 4\nDENOMINATOR 4\n"
            "TEMPOINVERSE 500\nSTAFFS 1\n" + staffV2 +
            "SPEC_MEASURES\n( 2 END_BAR , REP1END )\nMUSIC\nPAGE 0\nSYSTEM 0: 1 MEASURES\nMEASURE: 0 : 0 46126080\n"
            "STAFF 0\nSTAFF_ELEMENTS : (BASS_CLEF, 0 ) (KEYSIG, -1, 0 ) \nVOICE 0\nVOICE 1\nVOICE 2\nVOICE 3\n"},
        {9, "KIVO version 9\nHEAD\nMEDIA A4\nORIENTATION Portrait\nNUMERATOR 4\nDENOMINATOR 4\nTEMPOINVERSE 500\n"
            "UPBEAT_INVERSE 11531520\nSTAFFS 1\n"
            "STAFF 0: NAME: 4 Oboe KEY: 1 CLEF: ALTO 12 CHANNEL: 2 VOL: 70 MIDIPGM: 68 PAN: 20 CHORUS: 5 REVERB: 6 "
            "FLAGS: 3\nPLAY_TRANSPOSED: -5\n"
            "SPEC_MEASURES\n( 2 END_BAR , REP1END )\nMUSIC\nPAGE 0\nSYSTEM 0: 1 MEASURES\nMEASURE: 0 : 0 46126080\n"
            "STAFF 0\nSTAFF_ELEMENTS : (BASS_CLEF,  -12, 0 ) \nVOICE 0\nVOICE 1\nVOICE 2\nVOICE 3\n"},
        {10, "KIVO version 10\nHEAD\nMEDIA A4\nORIENTATION Portrait\nSPACEMENT 0.800000\nNUMERATOR 4\n"
             "DENOMINATOR 4\nTEMPOINVERSE 500\nUPBEAT_INVERSE 0\nSTAFFS 1\n"
             "STAFF 0: NAME: 4 Oboe KEY: 1 CLEF: ALTO 12 CHANNEL: 2 VOL: 70 MIDIPGM: 68 PAN: 20 CHORUS: 5 "
             "REVERB: 6 FLAGS: 3\nPLAY_TRANSPOSED: -5\n" +
             musicOf("MEASURE: 1.300000")},
        {14, "KIVO version 14\nHEAD\nMEDIA A4\nORIENTATION Portrait\nSPACEMENT 0.800000\nSCALE 45\nNUMERATOR 4\n"
             "DENOMINATOR 4\nTEMPOINVERSE 500\nUPBEAT_INVERSE 0\nSTAFFS 1\n"
             "STAFF 0: NAME: 4 Oboe NAME_SHORT_NAME: 2 Ob KEY: 1 CLEF: ALTO 12 CHANNEL: 2 VOL: 70 MIDIPGM: 68 "
             "PAN: 20 CHORUS: 5 REVERB: 6 FLAGS: 3\nPLAY_TRANSPOSED: -5\n"
             "SPEC_MEASURES\n( 2 END_BAR HIDE_FOLLOWING , REP1END )\n( 4 REPEAT_CLOSE , TIMSIG ( 3, 8 ) )\n" +
             musicOf("MEASURE: 1.300000")},
        {17, "KIVO version 17\nHEAD\nMEDIA A4\nORIENTATION Portrait\nSPACEMENT 0.800000\nSCALE 45\nNUMERATOR 4\n"
             "DENOMINATOR 4\nTIMESIG_SYMBOL 1\nTEMPOINVERSE 500\nUPBEAT_INVERSE 0\nSTAFFS 1\n"
             "STAFF 0: NAME: 4 Oboe NAME_SHORT_NAME: 2 Ob KEY: 1 CLEF: ALTO 12 CHANNEL: 2 VOL: 70 MIDIPGM: 68 "
             "PAN: 20 CHORUS: 5 REVERB: 6 FLAGS: 3\nPLAY_TRANSPOSED: -5\n"
             "SPEC_MEASURES\n( 2 END_BAR HIDE_FOLLOWING , REP1END )\n"
             "( 4 REPEAT_CLOSE HIDE_FOLLOWING , TIMSIG ( 3, 8, 2 ) )\n" +
             musicOf("MEASURE: 7 1.300000")},
        {19, "KIVO version 19\nHEAD\nMEDIA A4\nORIENTATION Portrait\nSPACEMENT 0.800000\nSCALE 45\nNUMERATOR 4\n"
             "DENOMINATOR 4\nTIMESIG_SYMBOL 1\nTEMPOINVERSE 500\nUPBEAT_INVERSE 0\nMEASURE_NUMBERS Off\nSTAFFS 1\n"
             "STAFF 0: NAME: 4 Oboe NAME_SHORT_NAME: 2 Ob KEY: 1 CLEF: ALTO 12 CHANNEL: 2 VOL: 70 MIDIPGM: 68 "
             "PAN: 20 CHORUS: 5 REVERB: 6 FLAGS: 3\nPLAY_TRANSPOSED: -5\n" +
             musicOf("MEASURE: 7 1.300000")},
        {23, "KIVO version 23\nHEAD\nMEDIA A4\nORIENTATION Portrait\nSPACEMENT 0.800000\nSCALE 45\nNUMERATOR 4\n"
             "DENOMINATOR 4\nTIMESIG_SYMBOL 1\nTEMPOINVERSE 500\nUPBEAT_INVERSE 0\nMEASURE_NUMBERS Off\nSTAFFS 1\n"
             "STAFF 0: NAME: 4 Oboe NAME_SHORT_NAME: 2 Ob GROUP_NAME: 4 Wind GROUP_SHORT_NAME: 0 KEY: 1 CLEF: ALTO "
             "12 CHANNEL: 2 VOL: 70 MIDIPGM: 68 PAN: 20 CHORUS: 5 REVERB: 6 FLAGS: 3\nPLAY_TRANSPOSED: -5\n" +
             musicOf("MEASURE: 7 1.300000")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // Two staves in the window and one in the files, so the staff count has to be taken from
        // the file.
        ScoreBuilder b(2);
        KivMainWindow *w = b.window();
        // Values no file contains: 1.7 must survive for versions before 10, and the measure
        // numbers must stay on where the file has no entry for them.
        w->m_spacement = 1.7;
        w->m_show_measure_numbers = true;
        LoadResult r = loadText(w, c.file);
        ASSERT_TRUE(r.ok) << r.output;
        const StaffContext &sc = w->m_staff_contexts[0];
        EXPECT_EQ(1, w->m_staff_count);
        EXPECT_EQ(1, sc.m_key_signature_number);
        EXPECT_EQ(ALTO_CLEF, sc.m_clef_number);
        EXPECT_EQ(c.version >= 4 ? 12 : 0, sc.m_clef_octave_shift);
        ASSERT_NE(nullptr, sc.m_staff_name);
        EXPECT_STREQ("Oboe", sc.m_staff_name->getText());
        // Tests whether the name is there, not its text; the short name starts with version 11 and
        // the group name with version 20.
        EXPECT_EQ(c.version >= 11, sc.m_staff_short_name != nullptr);
        EXPECT_EQ(c.version >= 20, sc.m_group_name != nullptr);
        EXPECT_EQ(nullptr, sc.m_group_short_name);
        for (int v = 0; v < 4; v++) {
            EXPECT_EQ(70, sc.m_voices[v].m_volume);
            EXPECT_EQ(68, sc.m_voices[v].m_midi_program);
            EXPECT_EQ(20, sc.m_voices[v].m_pan);
        }
        EXPECT_FALSE(sc.m_different_voices);
        EXPECT_EQ(5, sc.m_chorus);
        EXPECT_EQ(6, sc.m_reverb);
        EXPECT_EQ(3, sc.m_flags);
        EXPECT_EQ(c.version >= 8 ? -5 : 0, sc.m_play_transposed);
        EXPECT_DOUBLE_EQ(c.version >= 10 ? 0.8 : 1.7, w->m_spacement);
        EXPECT_EQ(c.version >= 14 ? 45 : 50, w->m_current_scale);
        EXPECT_EQ(c.version >= 17 ? 1 : 0, w->m_timesig_symbol);
        EXPECT_EQ(c.version < 19, w->m_show_measure_numbers);
        // Version 9 is the one file here with an upbeat; the others say 0 or have no such line.
        EXPECT_EQ(c.version == 9 ? 11531520u : 0u, w->m_upbeat_inverse);
        KivSystem *sys = firstSystem(w);
        // Open keeps the measures the file gives its last system; no empty ones are added.
        EXPECT_EQ(1, sys->m_measure_count);
        if (c.version >= 10) {
            // The spread is written either as "1.300000" or as "7 1.300000" with a number before
            // it, and must read as 1.3 in both forms.
            EXPECT_DOUBLE_EQ(1.3, sys->m_measures[0].m_spread);
        }
        KivStaff *staff = sys->getStaff(0);
        if (c.version == 2) {
            ASSERT_EQ(2u, g_list_length(staff->m_staff_elements));
            KivChordOrRest *clef = (KivChordOrRest *) staff->m_staff_elements->data;
            EXPECT_EQ(TYPE_CLEF, clef->m_type);   // at equal times the clef comes first
            EXPECT_EQ(0, clef->m_dot_count);
        }
        if (c.version == 9) {
            ASSERT_EQ(1u, g_list_length(staff->m_staff_elements));
            // The shift is the second value of the version 9 clef item and lands in m_dot_count.
            EXPECT_EQ(-12, ((KivChordOrRest *) staff->m_staff_elements->data)->m_dot_count);
        }
        GList *spec = w->m_special_measures;
        if (c.version == 2 || c.version == 9 || c.version == 14 || c.version == 17) {
            ASSERT_NE(nullptr, spec);
            SpecialMeasure *m = (SpecialMeasure *) spec->data;
            EXPECT_EQ(END_BAR | REP1END, m->m_type);
            // The version 9 file does not have the word and gets false; 14 and 17 have it for this
            // measure.
            EXPECT_EQ(c.version >= 13, m->m_hide_following);
        } else {
            EXPECT_EQ(nullptr, spec);
        }
        if (c.version == 14 || c.version == 17) {
            ASSERT_NE(nullptr, spec->next);
            SpecialMeasure *m = (SpecialMeasure *) spec->next->data;
            EXPECT_EQ(REPEAT_CLOSE | TIMSIG, m->m_type);
            EXPECT_EQ(c.version >= 16, m->m_hide_following);
            EXPECT_EQ(c.version >= 17 ? 2 : 0, m->m_symbol);
            // Three eighths: 3 * 46126080 / 8.
            EXPECT_EQ(17297280ULL, m->m_measure_duration);
        }
    }
}

TEST_F(ScoreFileTest, VersionGatesRefuseFieldsOfOtherVersions)
{
    // A version 4 clef item in a version 24 file: the time is taken as the octave shift.
    ScoreBuilder b(1);
    // One dump for both refused files: it is compared at the end, after the second failure.
    const std::string before = dumpOf(b.window());
    // In "(TREBLE_CLEF, 0 )" the 0 passes as a shift, and the reader then meets the bracket where
    // it wants a comma and the time.
    LoadResult r = loadText(b.window(), v24File("", musicOf("MEASURE: 1 1.000000", "STAFF_ELEMENTS : (TREBLE_CLEF, 0 ) ")));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(std::string::npos, r.output.find(": , expected\n")) << r.output;
    // A version 9 measure entry whose index is 1.
    std::string v9 = "KIVO version 9\nHEAD\nMEDIA A4\nORIENTATION Portrait\nNUMERATOR 4\nDENOMINATOR 4\n"
                     "TEMPOINVERSE 500\nUPBEAT_INVERSE 0\nSTAFFS 1\nSTAFF 0: NAME: 0 KEY: 0 CLEF: TREBLE 0 "
                     "CHANNEL: 0 VOL: 64 MIDIPGM: 0 PAN: 64 CHORUS: 0 REVERB: 0 FLAGS: 0\nPLAY_TRANSPOSED: 0\n" +
                     musicOf("MEASURE: 1 : 0 46126080");
    r = loadText(b.window(), v9);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(std::string::npos, r.output.find("Bad measure number")) << r.output;
    EXPECT_EQ(before, dumpOf(b.window()));
}

// ---- Pages, systems and special cases of the reader ----

TEST_F(ScoreFileTest, PagesWithoutSystemsAreDroppedAndAFileWithoutAnySystemIsRefused)
{
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    // The smallest complete system: one measure, one staff and four empty voices.
    const std::string sys = "SYSTEM 0: 1 MEASURES\nMEASURE: 1 1.000000\nSTAFF 0\nVOICE 0\nVOICE 1\nVOICE 2\nVOICE 3\n";
    // Pages 0 and 2 are empty. The page left over was number 1 in the file and must be number 0 in
    // the score.
    LoadResult r = loadText(w, v24File("", "MUSIC\nPAGE 0\nPAGE 1\n" + sys + "PAGE 2\n"));
    ASSERT_TRUE(r.ok) << r.output;
    ASSERT_EQ(1u, g_list_length(w->m_pages));
    EXPECT_EQ(0, ((KivPage *) w->m_pages->data)->m_page_number);

    const std::string before = dumpOf(w);
    // No page, one empty page and two empty pages: none of them gives a score that could be shown.
    for (const std::string music : {"MUSIC\n", "MUSIC\nPAGE 0\n", "MUSIC\nPAGE 0\nPAGE 1\n"}) {
        r = loadText(w, v24File("", music), "empty.kiv");
        EXPECT_FALSE(r.ok) << music;
        EXPECT_NE(std::string::npos, r.output.find("Error loading empty.kiv: line ")) << r.output;
        EXPECT_EQ(before, dumpOf(w));
    }
}

TEST_F(ScoreFileTest, SystemsAreNumberedByTheirPlaceOnThePage)
{
    ScoreBuilder b(1);
    const std::string sys = "MEASURE: 1 1.000000\nSTAFF 0\nVOICE 0\nVOICE 1\nVOICE 2\nVOICE 3\n";
    // The second system calls itself 5. The reader accepts that and numbers it 1, by its position.
    LoadResult r = loadText(b.window(), v24File("", "MUSIC\nPAGE 0\nSYSTEM 0: 1 MEASURES\n" + sys +
                                                        "SYSTEM 5: 1 MEASURES\n" + sys));
    ASSERT_TRUE(r.ok) << r.output;
    KivPage *page = (KivPage *) b.window()->m_pages->data;
    ASSERT_EQ(2, page->getSystemCount());
    EXPECT_EQ(0, ((KivSystem *) g_list_nth_data(page->m_systems, 0))->m_system_number);
    EXPECT_EQ(1, ((KivSystem *) g_list_nth_data(page->m_systems, 1))->m_system_number);
}

TEST_F(ScoreFileTest, HeaderValuesAreFoldedOrRefused)
{
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    std::string file = v24File("", musicOf("MEASURE: 1 1.000000"));
    // An upbeat of more than a measure is refused; a whole measure is no upbeat.
    std::string upbeat = file;
    // Five units more than a 4/4 measure. The UPBEAT_INVERSE line is the eleventh of the header,
    // which the message has to name.
    upbeat.replace(upbeat.find("UPBEAT_INVERSE 0"), 16, "UPBEAT_INVERSE 46126085");
    LoadResult refused = loadText(w, upbeat);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(std::string::npos, refused.output.find(": line 11: UPBEAT_INVERSE VALUE value expected")) << refused.output;
    // Exactly one measure is read without an error but folded to 0.
    upbeat.replace(upbeat.find("UPBEAT_INVERSE 46126085"), 23, "UPBEAT_INVERSE 46126080");
    ASSERT_TRUE(loadText(w, upbeat).ok);
    EXPECT_EQ(0u, w->m_upbeat_inverse);
    // Tempo 20 bpm is read, the old upper limit no longer applies.
    std::string slow = file;
    slow.replace(slow.find("TEMPOINVERSE 500"), 16, "TEMPOINVERSE 3000");
    ASSERT_TRUE(loadText(w, slow).ok);
    EXPECT_DOUBLE_EQ(3000.0, w->m_tempo_inverse);
    // Unknown words among the marks of a special measure are passed over.
    LoadResult r = loadText(w, v24File("SPEC_MEASURES\n( 4 DOUBLE_BAR whatever , FOO , REP1START )\n",
                                       musicOf("MEASURE: 1 1.000000")));
    ASSERT_TRUE(r.ok) << r.output;
    ASSERT_NE(nullptr, w->m_special_measures);
    EXPECT_EQ(DOUBLE_BAR | REP1START, ((SpecialMeasure *) w->m_special_measures->data)->m_type);
}

TEST_F(ScoreFileTest, MeasureSpreadsAreKeptWithinWhatTheEditorSets)
{
    // The spread is kept between 0.4 and 2.0. Values outside are moved to the nearer end instead
    // of being refused, however large they are; 1.3 passes unchanged.
    const struct {
        const char *written;
        double read;
    } cases[] = {{"100", 2.0}, {"2147483647", 2.0}, {"-100000000000000000000.000000", 0.4}, {"-1", 0.4}, {"0", 0.4},
                 {"0.4", 0.4}, {"2.0", 2.0}, {"1.300000", 1.3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        ScoreBuilder b(1);
        LoadResult r = loadText(b.window(), v24File("", musicOf(std::string("MEASURE: 1 ") + c.written)));
        ASSERT_TRUE(r.ok) << r.output;
        EXPECT_DOUBLE_EQ(c.read, firstSystem(b.window())->getMeasureRecord(0)->m_spread);
    }
}

// A save that ends in an internal error leaves no half-written file beside the score.
TEST_F(ScoreFileTest, AnInternalErrorDuringSaveRemovesTheNewFile)
{
    // The child runs this test again in a fresh process of its own (the X connection is not
    // shared); it writes into the parent's folder, handed on through the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child the variable is already set, so it makes no folder of its own. Its ScratchDir
    // therefore stays empty and the child's exit does not remove the folder of the parent.
    const char *shared = getenv("KIVO_TEST_ABORTED_SAVE_DIR");
    if (shared == nullptr) setenv("KIVO_TEST_ABORTED_SAVE_DIR", scratchDir().c_str(), 1);
    const std::string path = std::string(getenv("KIVO_TEST_ABORTED_SAVE_DIR")) + "/aborted.kiv";
    // The statement runs in the child, which must end with exit code 10. Everything the parent can
    // see of it afterwards is the shared folder.
    EXPECT_EXIT(
        {
            ScoreBuilder b(1);
            b.voice(0, 0).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_4).rest(NOTE_2);
            b.layoutWithGroups();
            // A beam that names a chord the voice no longer holds: its marker is never written.
            KivVoice *v = b.staff(0)->m_voices[0];
            ASSERT_NE(nullptr, v->m_beam_list);
            v->m_chord_or_rests = g_list_delete_link(v->m_chord_or_rests, v->m_chord_or_rests->next);
            b.window()->writeScoreFile(path.c_str());
        },
        ::testing::ExitedWithCode(10), "");
    // Neither the half-written file nor the final name may exist: the save stopped before the
    // rename.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ScoreFileTest, APushedBackWordOfAnEarlierReaderDoesNotReachTheNextFile)
{
    ScoreBuilder b(1);
    // A pushed-back word is kept in KivResource and not in the file being read, so it outlives a
    // reader. The next load has to start without it, or GARBAGE would stand where KIVO is
    // expected.
    KivResource::unreadWord("GARBAGE");
    LoadResult r = loadText(b.window(), v24File("", musicOf("MEASURE: 1 1.000000")));
    EXPECT_TRUE(r.ok) << r.output;
}

// ---- Damaged files ----

class DamagedFileTest : public ScoreFileTest {
protected:
    void SetUp() override
    {
        // The base class clears the responder; an override that left this out would keep the
        // dialogs of the previous test.
        ScoreFileTest::SetUp();
        ScoreBuilder source(3);
        buildRichScore(source);
        m_good = saveText(source.window());
    }
    // The undamaged text. Each test changes a copy, so the cases do not add up.
    std::string m_good;
};

TEST_F(DamagedFileTest, CorruptedKeywordsAndNumbersGiveTheReadersError)
{
    struct Case {
        const char *from;
        const char *to;
        const char *message;
    };
    // Each case replaces the first place where the old text occurs, which decides the section that
    // is hit. The message is quoted letter by letter as the reader prints it.
    const Case cases[] = {
        {"KIVO version", "KIVA version", "KIVO expected"},
        {"version 24", "versio 24", "version expected"},
        {"version 24", "version 25", "version number expected"},
        {"HEAD", "HEAP", "HEAD expected"},
        {"TITLE : Sonata in D\n", "TITLE : Sonata in D\nTITLE : Again\n", "double information"},
        {"COMPOSER :", "COMPOSER =", ": expected"},
        {"MEDIA Letter", "MEDIA Folio", "wrong media"},
        {"ORIENTATION Landscape", "ORIENTATION Sideways", "Wrong orientation value"},
        {"SPACEMENT 1.3", "SPACEMENT 2.3", "SPACEMENT value expected"},
        {"SCALE 40", "SCALE 27", "SCALE value expected"},
        {"NUMERATOR 4", "NUMERATOR 0", "NUMERATOR value expected"},
        {"DENOMINATOR 4", "DENOMINATOR 3", "DENOMINATOR value expected"},
        {"TIMESIG_SYMBOL 1", "TIMESIG_SYMBOL 3", "TIMSIG_SYMBOL value expected"},
        {"TEMPOINVERSE 750", "TEMPOINVERSE 3001", "TEMPO INVERSE VALUE value expected"},
        {"TEMPOINVERSE 750", "TEMPOINVERSE 199", "TEMPO INVERSE VALUE value expected"},
        {"UPBEAT_INVERSE 11531520", "UPBEAT_INVERSE x", "UPBEAT_INVERSE VALUE value expected"},
        {"MEASURE_NUMBERS Off", "MEASURE_NUMBERS Maybe", "On or Off expected"},
        {"STAFFS 3", "STAFFS 0", "STAFF COUNT value expected"},
        {"STAFFS 3", "STAFFS 101", "STAFF COUNT value expected"},
        {"STAFF 1:", "STAFF 2:", "STAFF_NUM value expected"},
        {"NAME: 5 Flute", "NAME: 9 Flute", "NAME_SHORT_NAME expected"},
        {"KEY: -3", "KEY: -7", "KEY value expected"},
        {"CLEF: BASS -12", "CLEF: BASS -11", "Octve shift expected"},
        {"CLEF: BASS", "CLEF: BASSO", "CLEF value expected"},
        {"CHANNEL: 9", "CHANNEL: 16", "CHANNEL number expected"},
        {"DIFFERENT: On", "DIFFERENT: Yes", "On/Off(2) expected"},
        {"VOL: 90", "VOL: 128", "volume valueexpected"},
        {"MIDIPGM: 40", "MIDIPGM: 128", "PROGRAM number expected"},
        {"FLAGS: 11", "FLAGS: x", "flags value expected"},
        {"PLAY_TRANSPOSED: -12", "PLAY_TRANSPOSED: -25", "play transposed value expected"},
        {"SPEC_MEASURES\n(", "SPEC_MEASURES\n[", "( expected"},
        {"( 2 REPEAT_OPEN", "( -2 REPEAT_OPEN", "measure number expected"},
        {"REPEAT_OPEN ", "REPEAT_OPENED ",
         "REPEAT_NONE, REPEAT_OPEN, REPEAT_CLOSE, REPEAT_OPEN_CLOSE, END_BAR, DOUBLE_BAR,  REPEAT_NONE or TIMESIG expected"},
        {"REPEAT_CLOSE HIDE_FOLLOWING", "REPEAT_CLOSE HIDE", "HIDE_FOLLOWING or SHOW_FOLLOWING expected"},
        {"TIMSIG ( 3, 4, 0 )", "TIMSIG ( 0, 4, 0 )", "numerator expected"},
        {"TIMSIG ( 3, 4, 0 )", "TIMSIG ( 3, 5, 0 )", "denominator expected"},
        {"TIMSIG ( 3, 4, 0 )", "TIMSIG ( 3, 4, 3 )", "timesig symbol value expected"},
        {"TIMSIG ( 3, 4, 0 )", "TIMSIG ( 3; 4, 0 )", ", expected"},
        {"TIMSIG ( 3, 4, 0 )", "TIMSIG ( 3, 4, 0 ;", ") expected"},
        {"MUSIC\n", "MUSAK\n", "( or MUSIC expected"},
        {"PAGE 0", "PAGO 0", "PAGE expected"},
        {"PAGE 1", "PAGE 2", "Pagenum expected expected"},
        {"SYSTEM 0: 2", "SYSTEM 0: 160", "Bad measure count"},
        {"SYSTEM 0: 2", "SYSTEM 0 2", ": expected"},
        {"SYSTEM 0: 2 MEASURES", "SYSTEM 0: 2 MEASURE", "MEASURES expected"},
        {"MEASURE: 1 ", "MEASURE; 1 ", ": expected"},
        {"STAFF 1\n", "STAFF 2\n", "Bad STAFF number"},
        {"STAFF 1\n", "PAGE 1\n", "STAFF expected(2)"},
        {"(KEYSIG, 2,", "(KEYSIG, 7,", "keysig number expected"},
        {"(STAFF_SIGN, 4,", "(STAFF_SIGN, 5,", "staff sign number expected"},
        {"(BASS_CLEF,  -12,", "(BASS_CLEF,  7,", "octave_shift expected"},
        {"(BASS_CLEF,", "(BASS,",
         "TREBLE_CLEF, BASS_CLEF,  ALTO_CLEF, SOPRAN_CLEF, TENOR_CLEF, NEUTRAL_CLEF1, NEUTRAL_CLEF2, NEUTRAL_CLEF3, "
         "KEYSIG, or STAFF_SIGN expected"},
        {"(KEYSIG, 2, 23063040 )", "(KEYSIG, 2, x )", "miditime expected"},
        {"(KEYSIG, 2, 23063040 )", "(KEYSIG, 2, 23063040 ;", ") expected"},
        {"VOICE 1\n", "VOICE 2\n", "VOICE number exoected"},
        {"VOICE 3\n", "", "VOICE expected"},
        {"VOICE 1\n", "VOICES 1\n", "( BEAMS, TIES, VOICE, STAFF SYSTEM or PAGE expected"},
    };
    ScoreBuilder target(2);
    fillSystem(target, 2, 1, 5);
    target.layout();
    KivMainWindow *w = target.window();
    // A name set by hand, to show that a refused file does not leave its own name in the window.
    g_strlcpy(w->m_file_name, "/kept/name.kiv", sizeof(w->m_file_name));
    const std::string before = dumpOf(w);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        std::string damaged = m_good;
        const size_t at = damaged.find(c.from);
        // If the good file no longer holds the text, the case would test an undamaged file; it
        // fails here instead.
        ASSERT_NE(std::string::npos, at);
        damaged.replace(at, strlen(c.from), c.to);
        LoadResult r = loadText(w, damaged, "bad.kiv");
        EXPECT_FALSE(r.ok);
        // With the separator in front and the line end behind, the whole message has to match, not
        // a part of a longer one.
        const std::string tail = std::string(": ") + c.message + "\n";
        EXPECT_NE(std::string::npos, r.output.find("Error loading bad.kiv: line ")) << r.output;
        EXPECT_NE(std::string::npos, r.output.find(tail)) << r.output;
        // Checked after each case on the same window, so a change cannot be hidden by the next
        // load.
        EXPECT_EQ(before, dumpOf(w));
        EXPECT_STREQ("/kept/name.kiv", w->m_file_name);
    }
}

TEST_F(DamagedFileTest, ErrorsNameTheLineOfTheDamage)
{
    ScoreBuilder target(1);
    std::string damaged = m_good;
    damaged.replace(damaged.find("SCALE 40"), 8, "SCALE 99");
    int line = 1;
    // Counts the line ends before the damage, starting at 1, the way the reader numbers its lines.
    for (size_t i = 0; i < damaged.find("SCALE 99"); i++) line += damaged[i] == '\n';
    LoadResult r = loadText(target.window(), damaged, "bad.kiv");
    // The whole output is compared: one line, with no further errors after the first.
    EXPECT_EQ("Error loading bad.kiv: line " + std::to_string(line) + ": SCALE value expected\n", r.output);
}

TEST_F(DamagedFileTest, TruncatedFilesFailUntilTheFirstSystemIsCompleteAndNeverHarmTheScore)
{
    ScoreBuilder target(1);
    KivMainWindow *w = target.window();
    std::string before = dumpOf(w);
    // The first system ends with the last staff's fourth voice record.
    const size_t firstSystemEnd = m_good.find("VOICE 3\n", m_good.find("STAFF 2\n")) + 8;
    ASSERT_NE(std::string::npos, firstSystemEnd);
    // Every length is tried up to the end of the first system, where each cut has to fail. Behind
    // it steps of five bytes keep the number of loads down.
    for (size_t cut = 0; cut < m_good.size(); cut += (cut < firstSystemEnd ? 1 : 5)) {
        SCOPED_TRACE(cut);
        LoadResult r = loadText(w, m_good.substr(0, cut));
        // Without its last line end the system is already complete, so that one length may succeed
        // or fail.
        if (cut < firstSystemEnd - 1) {
            ASSERT_FALSE(r.ok);
        }
        if (r.ok) {
            // A cut that loads replaces the score, and the following failures are measured against
            // the new one.
            before = dumpOf(w);   // a shorter score that is still whole
        } else {
            ASSERT_NE(std::string::npos, r.output.find("Error loading fixture.kiv: line ")) << r.output;
            ASSERT_EQ(before, dumpOf(w));
        }
    }
}

TEST_F(DamagedFileTest, RandomMutationsNeverCrashAndFailedReadsKeepTheScore)
{
    ScoreBuilder target(1);
    KivMainWindow *w = target.window();
    std::string before = dumpOf(w);
    // A fixed seed: a failure comes back at the same round, whose number is printed.
    std::mt19937 random(20261221);
    // Mostly digits, separators and capitals from the format, so that many changes get past the
    // first word check and reach the number and list reading.
    const char alphabet[] = "0123456789-.:(),_ \nABCDEFGHIJKLMNOPQRSTUVWXYZrhnud{}[]#<>;=|";
    int failures = 0;
    const int rounds = 3000;
    for (int i = 0; i < rounds; i++) {
        std::string text = m_good;
        const int edits = 1 + (int) (random() % 3);
        // A cut at position 0 leaves an empty text. The loop stops there, because the position is
        // taken modulo the size.
        for (int e = 0; e < edits && !text.empty(); e++) {
            const size_t at = random() % text.size();
            // The size counts the terminating zero, which is left out of the choice.
            const char ch = alphabet[random() % (sizeof(alphabet) - 1)];
            switch (random() % 4) {
            case 0: text[at] = ch; break;
            case 1: text.insert(text.begin() + (long) at, ch); break;
            // Removes one to eight characters; erase stops at the end of the text by itself.
            case 2: text.erase(at, 1 + random() % 8); break;
            default: text.resize(at); break;
            }
        }
        LoadResult r = loadText(w, text);
        if (r.ok) {
            before = dumpOf(w);
        } else {
            // A refused text needs both a message and an unchanged score. An accepted one becomes
            // the new state to compare with.
            failures++;
            ASSERT_NE(std::string::npos, r.output.find("Error loading ")) << i;
            ASSERT_EQ(before, dumpOf(w)) << i;
        }
    }
    // More than 750 of the 3000 texts must be refused, otherwise the changes would be too mild to
    // test the error paths.
    EXPECT_GT(failures, rounds / 4);
}

// ---- Saving onto the disk ----

TEST_F(ScoreFileTest, SaveReplacesTheFileOnlyAfterACheckedWrite)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE);
    b.layout();
    KivMainWindow *w = b.window();
    const std::string dir = scratchDir() + "/disk";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/song.kiv";
    // Makes the score count as changed, so the check after the save shows that a successful write
    // clears the mark.
    w->m_config_changed = true;
    ASSERT_TRUE(w->writeScoreFile(path.c_str()));
    EXPECT_FALSE(w->isScoreChanged());
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    // Kept to compare with at the end, when all failing saves are done.
    const std::string saved = readFile(path);
    EXPECT_EQ(0u, saved.find("KIVO version 24\n"));

    // A stream that cannot take the data reports the failure.
    FILE *full = fopen("/dev/full", "w");
    if (full != nullptr) {
        // On Linux this device opens normally and fails with "no space" once data is written out,
        // so the error has to be noticed at the flush and not at the opening.
        EXPECT_FALSE(w->saveScore(full));
    }

    // The ".new" file cannot be made: the old file stays, the score stays changed.
    w->m_config_changed = true;
    const std::string missing = dir + "/no/such/dir/song.kiv";
    responder().clear();
    // The text goes to a ".new" file beside the target first. Here that file cannot be opened, and
    // the message names it rather than the target.
    EXPECT_FALSE(w->writeScoreFile(missing.c_str()));
    EXPECT_TRUE(w->isScoreChanged());
    ASSERT_NE(nullptr, responder().last());
    EXPECT_EQ("Cannot open " + missing + ".new for writing", responder().last()->m_text);

    // The rename fails (a non-empty directory holds the name): the ".new" file is removed.
    const std::string blocked = dir + "/blocked.kiv";
    // A file cannot be renamed onto a directory, so the writing succeeds and the last step fails.
    std::filesystem::create_directories(blocked + "/inside");
    EXPECT_FALSE(w->writeScoreFile(blocked.c_str()));
    // Still set from the failed save before: a save that fails does not clear it.
    EXPECT_TRUE(w->isScoreChanged());
    EXPECT_FALSE(std::filesystem::exists(blocked + ".new"));
    EXPECT_EQ("Cannot rename " + blocked + ".new to " + blocked, responder().last()->m_text);

    // A read-only directory (only where permissions hold for the user running the test).
    const std::string locked = dir + "/locked";
    std::filesystem::create_directories(locked);
    writeFile(locked + "/song.kiv", "old contents");
    chmod(locked.c_str(), 0555);
    // The administrator may write in spite of the mode, so the part is run only if the directory
    // really refuses the user.
    if (access(locked.c_str(), W_OK) != 0) {
        EXPECT_FALSE(w->writeScoreFile((locked + "/song.kiv").c_str()));
        EXPECT_EQ("old contents", readFile(locked + "/song.kiv"));
        EXPECT_TRUE(w->isScoreChanged());
    }
    // Without write permission the scratch folder could not be emptied when the program ends.
    chmod(locked.c_str(), 0755);
    EXPECT_EQ("old contents", readFile(locked + "/song.kiv"));
    // The first file, saved before the failures, still has the same bytes.
    EXPECT_EQ(saved, readFile(path));
}

TEST_F(ScoreFileTest, SaveChangesQuestionGoesOnOnlyWhenNothingIsLost)
{
    ScoreBuilder b(1);
    b.voice(0, 0).rest(WHOLE_NOTE);
    b.layout();
    KivMainWindow *w = b.window();
    KivScriptedResponder &r = responder();
    // A score counts as changed through this flag or through its position in the history, so both
    // are reset to get an unchanged one.
    w->m_config_changed = false;
    w->m_command_history->setSavedPosition();
    EXPECT_TRUE(w->askSaveChanges());   // unchanged: nothing asked
    EXPECT_EQ(0u, r.shown().size());

    w->m_config_changed = true;
    r.answer("warning", GTK_RESPONSE_CANCEL);
    EXPECT_FALSE(w->askSaveChanges());
    EXPECT_EQ("Save Changes ?", r.last()->m_text);
    // With No the caller goes on, but the score stays marked as changed because nothing was
    // written.
    r.answer("warning", GTK_RESPONSE_NO);
    EXPECT_TRUE(w->askSaveChanges());
    EXPECT_TRUE(w->isScoreChanged());

    // Yes on an unnamed score cannot save here: the caller stops.
    r.answer("warning", GTK_RESPONSE_YES);
    w->m_file_name[0] = '\0';
    EXPECT_FALSE(w->askSaveChanges());
    // Yes with a file that cannot be written stops the caller too.
    g_strlcpy(w->m_file_name, "/no/such/dir/x.kiv", sizeof(w->m_file_name));
    EXPECT_FALSE(w->askSaveChanges());
    EXPECT_TRUE(w->isScoreChanged());
    // Yes with a good name saves and goes on.
    const std::string path = scratchDir() + "/asked.kiv";
    g_strlcpy(w->m_file_name, path.c_str(), sizeof(w->m_file_name));
    // The return value is true only now, when the file is written; it tells the caller that the
    // score may be replaced or closed.
    EXPECT_TRUE(w->askSaveChanges());
    EXPECT_FALSE(w->isScoreChanged());
    EXPECT_EQ(0u, readFile(path).find("KIVO version 24\n"));
}

}   // namespace
