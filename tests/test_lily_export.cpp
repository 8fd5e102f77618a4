// LilyPond export: the texts of elements, voices and the document, the export dialog and
// action, and scores of every kind compiled by LilyPond itself.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/KivLilyPondExportDialog.h"
#include "dialogs/KivScoreInfo.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivChordName.h"
#include "placeables/KivChordPainter.h"
#include "placeables/KivCrescendo.h"
#include "placeables/KivFreeChord.h"
#include "placeables/KivFreeSpacer.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivLilyState.h"
#include "support/EveryPlaceable.h"
#include "support/FileText.h"
#include "support/KeyPress.h"
#include "support/MainLoop.h"
#include "support/ScoreBuilder.h"

namespace {

// One scripted responder serves the whole test program. Each call registers it again with
// KivDialogRunner, so a test that scripts an answer also makes sure its answers are the ones asked
// for. Its answers outlive a single dialog, which is why the callers clear it before and after a
// run.
KivScriptedResponder &responder()
{
    static KivScriptedResponder r;
    KivDialogRunner::setResponder(&r);
    return r;
}

// Makes the temporary directory on the first call and returns the same path afterwards, so the
// tests of one run share it. Tests that write files add their own subdirectory to keep their names
// apart.
std::string scratchDir()
{
    static std::string dir;
    if (dir.empty()) {
        gchar *d = g_dir_make_tmp("kivo-lily-XXXXXX", nullptr);
        dir = d;
        g_free(d);
    }
    return dir;
}

// Exports the window's score into memory and returns the text. An empty selected means all staves,
// an empty keepBeams means no staff keeps its beams; otherwise each vector needs one byte for each
// staff, because exportLilyPond gets bare pointers without a length.
std::string exportText(KivMainWindow *w, bool lineBreaks = false, std::vector<unsigned char> selected = {},
                       std::vector<unsigned char> keepBeams = {})
{
    if (selected.empty()) selected.assign(w->m_staff_count, 1);
    if (keepBeams.empty()) keepBeams.assign(w->m_staff_count, 0);
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    w->exportLilyPond(out, lineBreaks, selected.data(), keepBeams.data());
    // open_memstream brings buffer and size up to date on a flush or close, so the stream is
    // closed before either is read. The buffer then belongs to the caller, who frees it once the
    // string has its copy.
    fclose(out);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

// Builds a heap text in one plain font for the header and staff-name fields. The tests store the
// pointer in a score info or staff context and do not delete it themselves.
KivPangoCairoText *text(const char *t)
{
    return new KivPangoCairoText(nullptr, t, "Sans", 0, 400, 0.4, 1.0, 1.0, false);
}

// Rests that fill a span, as the editor's fill-up splits it.
void fillRests(ScoreBuilder &b, unsigned long long span)
{
    // The span goes in through a static member, and each getPartLength call then hands back one
    // part with its dots until 0 ends the loop. A caller cannot nest two fills, as they would
    // share that one remaining length.
    KivResource::m_remaining_length = (unsigned int) span;
    int dots = 0;
    for (unsigned int part = KivResource::getPartLength(&dots); part != 0; part = KivResource::getPartLength(&dots)) {
        b.rest(part, dots);
        // Cleared before the next call in the loop header, so that the dots of one part cannot
        // carry over to an undotted part after it.
        dots = 0;
    }
}

// Adds a mark that takes effect at the start of a measure, counted from 1: a REPEAT_OPEN on
// measure 2 opens after the first measure. The numerator and denominator matter to the callers
// that pass TIMSIG; the others leave them at 4/4.
void addSpecial(KivMainWindow *w, int measure, int type, int numerator = 4, int denominator = 4)
{
    SpecialMeasure *m = new SpecialMeasure();
    m->m_measure_number = measure;
    m->m_type = type;
    m->m_numerator = (uint16_t) numerator;
    m->m_denominator = (uint16_t) denominator;
    // Multiplied in 64 bits before the division, so 6/8 gives six whole notes divided by eight,
    // exactly three quarters of a whole note.
    m->m_measure_duration = (unsigned long long) numerator * WHOLE_NOTE / (unsigned) denominator;
    // Appending keeps the list in the order of the calls. The tests add marks by rising measure
    // number, and two of them reach the mark just added through g_list_last.
    w->m_special_measures = g_list_append(w->m_special_measures, m);
}

// Four quarters c' d' e' f' in 4/4.
void exampleScore(ScoreBuilder &b)
{
    b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
    // The layout call comes after the last element, before the score is exported.
    b.layout();
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Texts of the document

TEST(LilyExport, ExampleScoreAndHeader)
{
    ScoreBuilder b(1);
    // The header fields hang on a score info, which the test supplies itself. Most tests below
    // export without one.
    b.window()->m_score_info = new KivScoreInfo();
    b.window()->m_score_info->m_title = text("Song");
    exampleScore(b);
    const std::string ly = exportText(b.window());
    EXPECT_NE(ly.find("\\header {\n\ttitle = \\markup \\center-align {\"Song\"}\n}\n\n"), std::string::npos) << ly;
    EXPECT_NE(ly.find("#(set-default-paper-size \"a4\")\n"), std::string::npos);
    // The builder's own scale is expected to write no staff-size line, as scale 50 does in
    // StaffSizesPapersAndUpbeat.
    EXPECT_EQ(ly.find("set-global-staff-size"), std::string::npos);
    // Only the c carries a duration, since d, e and f repeat it. Steps this small need no octave
    // mark in relative mode either, so this also checks that no stray ' or , is written.
    EXPECT_NE(ly.find("StaffAVoiceA = \\relative c' {\n\t c4 d e f"), std::string::npos) << ly;
    EXPECT_NE(ly.find("\\new Voice = \"Aone\" { \\StaffAVoiceA } \n"), std::string::npos);
}

TEST(LilyExport, HeaderTexts)
{
    // Every non-empty text is written, one character included, as a LilyPond string.
    ScoreBuilder b(1);
    KivScoreInfo *info = new KivScoreInfo();
    b.window()->m_score_info = info;
    info->m_title = text("X");
    // Holds quotes and a single backslash. Each of them must get a backslash in front, or the
    // LilyPond string would end at the Q.
    info->m_composer = text("J. \"Q\" \\ Bach");
    // Inside a quoted string the brace and the "#(" are plain characters. Outside it LilyPond
    // would read a block and a Scheme call.
    info->m_copyright = text("{#(system \"ls\")}");
    exampleScore(b);
    const std::string ly = exportText(b.window());
    EXPECT_NE(ly.find("\ttitle = \\markup \\center-align {\"X\"}\n"), std::string::npos) << ly;
    EXPECT_NE(ly.find("\tcomposer = \"J. \\\"Q\\\" \\\\ Bach\"\n"), std::string::npos) << ly;
    EXPECT_NE(ly.find("\tcopyright = \"{#(system \\\"ls\\\")}\"\n"), std::string::npos) << ly;
    // A text left unset writes no header line at all, not an empty one.
    EXPECT_EQ(ly.find("subtitle"), std::string::npos);
}

// Three independent checks: the staff size for each scale, the paper line for each size and
// orientation, and the length of an upbeat. Every case gets a new builder, so no setting carries
// over to the next.
TEST(LilyExport, StaffSizesPapersAndUpbeat)
{
    struct Case {
        int scale;
        int size;   // 0: no staff-size line
    } cases[] = {{28, 11}, {36, 13}, {40, 14}, {44, 16}, {50, 0}, {56, 20}, {62, 23}, {72, 26}};
    for (const Case &c : cases) {
        ScoreBuilder b(1);
        b.window()->m_current_scale = c.scale;
        exampleScore(b);
        const std::string ly = exportText(b.window());
        // Scale 50 is the one case where the line must be missing, so it needs a search for the
        // bare command name and not for a number.
        if (c.size == 0) {
            EXPECT_EQ(ly.find("set-global-staff-size"), std::string::npos) << c.scale;
        } else {
            EXPECT_NE(ly.find("#(set-global-staff-size " + std::to_string(c.size) + ")\n"), std::string::npos)
                << c.scale;
        }
    }
    // The expected line for each paper. The Letter case shows the fallback: a paper written as a4
    // still keeps its landscape mark.
    struct Paper {
        const char *name;
        bool portrait;
        const char *line;
    } papers[] = {{"A3", true, "#(set-default-paper-size \"a3\")\n"},
                  {"A3", false, "#(set-default-paper-size \"a3\" 'landscape)\n"},
                  {"A5", true, "#(set-default-paper-size \"a5\")\n"},
                  {"Letter", false, "#(set-default-paper-size \"a4\" 'landscape)\n"}};
    for (const Paper &p : papers) {
        ScoreBuilder b(1);
        b.window()->m_paper = KivResource::getPaperInfo(p.name);
        b.window()->m_portrait = p.portrait;
        exampleScore(b);
        EXPECT_NE(exportText(b.window()).find(p.line), std::string::npos) << p.name;
    }

    ScoreBuilder u(1);
    // The argument is the part of the measure that is missing, not the part that sounds. Three
    // quarters are left out of 4/4, one quarter remains, and \partial 64*16 is that quarter as
    // sixteen sixty-fourths.
    u.upbeat(3 * NOTE_4);
    u.voice(0, 0).chord({67}, NOTE_4).chord({60}, WHOLE_NOTE);
    u.layout();
    EXPECT_NE(exportText(u.window()).find(" \\time 4/4 \\partial 64*16\n"), std::string::npos);
}

// The letters count like spreadsheet columns, with no zero digit: 25 is Z, 26 is AA, 51 is AZ and
// 52 is BA. For 99, taking off the 26 single letters leaves 73, which is 2 * 26 + 21, hence C and
// V.
TEST(LilyExport, StaffLetters)
{
    struct Case {
        int index;
        const char *letters;
    } cases[] = {{0, "A"}, {1, "B"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {99, "CV"}};
    for (const Case &c : cases) EXPECT_EQ(KivMainWindow::lilyStaffLetters(c.index), c.letters) << c.index;
}

// ---------------------------------------------------------------------------------------------
// Durations, tuplets and staff elements of the music

TEST(LilyExport, DurationsTupletsAndTokens)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    // Three eighths in the time of two, so the group lasts one quarter and is written with \times
    // 2/3.
    b.beginTuplet(3).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).endTuplet();
    // A dotted quarter and a duplet quarter last the same ticks but are different tokens.
    b.chord({65}, NOTE_4, 1);
    // A duplet quarter is stretched by 3/2 to 3/8 of a whole note, exactly as long as the f4.
    // before it. A comparison by ticks would leave out the number and LilyPond would read a dotted
    // quarter, so the expected text insists on g4.
    b.beginTuplet(2).chord({67}, NOTE_4).endTuplet();
    b.rest(NOTE_8);   // fills the measure: 1/4 + 3/8 + 3/8
    // A dotted eighth then a quartuplet quarter, likewise.
    b.chord({60}, NOTE_8, 1).rest(NOTE_16);
    // Four quarters in the time of three: each lasts 3/4 of a quarter, or 3/16 of a whole note,
    // the same ticks as a dotted eighth. The first one must still be written as d4.
    b.beginTuplet(4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4).chord({67}, NOTE_4).endTuplet();
    b.chord({60}, NOTE_8, 0, STAT_TREMOLO2).chord({60}, NOTE_8);
    b.chord({60}, NOTE_4, 1, STAT_TREMOLO1).chord({62}, NOTE_8);
    b.rest(NOTE_4, 1).chord({64}, NOTE_8);
    b.layout();
    const std::string ly = exportText(b.window());
    EXPECT_NE(ly.find(" \\times 2/3 {  c8 d e } "), std::string::npos) << ly;
    EXPECT_NE(ly.find(" f4. \\times 3/2 {  g4 } "), std::string::npos) << ly;
    // From the g before it, the nearest c in relative mode lies a fourth above. The comma brings
    // the pitch back down to the intended c.
    EXPECT_NE(ly.find(" c,8. r16 "), std::string::npos) << ly;
    EXPECT_NE(ly.find(" \\times 3/4 {  d4 e f g } "), std::string::npos) << ly;
    // A tremolo writes its duration always, with the dots before the strokes.
    EXPECT_NE(ly.find(" c,8:16 c c4.:8 d8"), std::string::npos) << ly;
    EXPECT_NE(ly.find(" r4 . | % 4\n\t e8"), std::string::npos) << ly;
}

TEST(LilyExport, KeptBeamsAndLineBreaks)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_4).chord({65}, NOTE_2);
    // Grouped layout is needed here, because the brackets of kept beams come from the beam groups.
    b.layoutWithGroups();
    const std::string kept = exportText(b.window(), true, {1}, {1});
    // With \autoBeamOff LilyPond sets no beams of its own, so the written brackets alone decide.
    // The quarter and the half after them get none, and \break closes the system because line
    // breaks were asked for.
    EXPECT_NE(kept.find("StaffAVoiceA = \\relative c' {\n \\autoBeamOff \t c8 [  d ]  e4 f2  \\break  \n}"),
              std::string::npos)
        << kept;
    // The same score with the default arguments: beams are left to LilyPond and the system end is
    // not forced.
    const std::string plain = exportText(b.window());
    EXPECT_EQ(plain.find("autoBeamOff"), std::string::npos);
    EXPECT_EQ(plain.find(" [ "), std::string::npos);
    EXPECT_EQ(plain.find("\\break"), std::string::npos);
}

TEST(LilyExport, RestsChordsGracesAndTies)
{
    ScoreBuilder b(1, 3, 4);
    // The rest is a whole note by type but stands for a full 3/4 measure. The first tie mark
    // points back at this rest and leaves no trace in the expected text.
    b.voice(0, 0).rest(WHOLE_NOTE).chord({60}, NOTE_2, 0).tieToPrevious();
    // LilyPond puts the tie sign after the first of the two notes, so this mark on the second
    // chord shows up as the ~ behind c2.
    b.chord({60}, NOTE_4).tieToPrevious();
    // The grace is written as an eighth and so changes the current duration. The chord after it
    // has to write its 4 again although the last full chord was also a quarter.
    b.grace(62, STROKEN_GRACE).chord({60, 67}, NOTE_4);
    // With both staccato and staccatissimo set, only \staccato is expected, followed by the
    // fermata. The pitch 72 lies a sixth above the grace e, more than relative mode spans
    // unmarked, hence the ' after the c.
    b.grace(64, GRACE_16).chord({72}, NOTE_4, 0, STAT_STACC | STAT_FERMATA | STAT_STACCATISSIMO);
    b.layout();
    const std::string ly = exportText(b.window());
    // The whole-measure rest of a 3/4 measure is a dotted half, and the next chord writes its
    // duration again.
    EXPECT_NE(ly.find("\t r2.  | % 2\n\t c2 ~  c4| % 3\n\t\\acciaccatura  d8  < c g' >4\\grace{  e16 } "
                      "c'4\\staccato \\fermata \n}"),
              std::string::npos)
        << ly;
}

TEST(LilyExport, ClefChangeKeepsOctavesFromTheClefBefore)
{
    // A change at time 0 of a system counts from the system's start clef, not from a clef
    // later in the system.
    ScoreBuilder b(1);
    b.clef(0, BASS_CLEF);
    b.voice(0, 0).chord({60}, NOTE_2).chord({60}, NOTE_2);
    b.clefChange(0, 0, TREBLE_CLEF);
    b.clefChange(0, NOTE_2, ALTO_CLEF);
    b.layout();
    // Drives the element export by hand with its own state, so that the running pitch position can
    // be read afterwards. The whole export would show only its text.
    KivLilyState state;
    char *buffer = nullptr;
    size_t size = 0;
    state.m_out = open_memstream(&buffer, &size);
    // An arbitrary start value; only the shifts made by the two clef changes are checked.
    state.m_previous_line = 30;
    // The staff elements are taken in list order: first the treble clef at time 0, then the alto
    // clef at the half note. The second export goes on from the state the first one left.
    KivChordOrRest *first = (KivChordOrRest *) b.staff(0)->m_staff_elements->data;
    first->exportLilyPond(&state);
    KivChordOrRest *second = (KivChordOrRest *) b.staff(0)->m_staff_elements->next->data;
    second->exportLilyPond(&state);
    fclose(state.m_out);
    EXPECT_EQ(std::string(buffer, size), " \\clef treble  \\clef alto ");
    free(buffer);
    // Bass to treble moves the position by 12 and treble to alto moves it back by 6, so 30 ends at
    // 24. Had the first change counted from the alto clef later in the system, its shift would be
    // 6 and the sum would differ.
    EXPECT_EQ(state.m_previous_line, 30 - 12 + 6);
}

TEST(LilyExport, RepeatsAndSpecialMeasures)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    // Seven rising semitones, one to a measure, so that each measure can be recognised in the
    // output: c, cis, d, dis, e, f, fis.
    for (int m = 0; m < 7; m++) b.chord({60 + m}, WHOLE_NOTE);
    // Measures 2 and 3 form the repeated part, measure 4 the first ending and measure 5 the
    // second. A mark acts at the start of its measure, so the one on measure 6 closes what ended
    // with measure 5.
    addSpecial(b.window(), 2, REPEAT_OPEN);
    addSpecial(b.window(), 4, REP1START);
    // One mark does two jobs here: it closes the first ending and opens the second. The braces
    // must be written in that order to stay balanced.
    addSpecial(b.window(), 5, REPEAT_CLOSE | REP2START);
    addSpecial(b.window(), 6, REP2END | DOUBLE_BAR);
    b.layout();
    const std::string ly = exportText(b.window());
    EXPECT_NE(ly.find(" c1\n\t\\repeat volta 2 {\n\t cis| % 3\n\t d\n\t}\n\t\\alternative {\n\t{\n\t dis\n\t}\n\t"
                      "\n\t{\n\t e\n\t}}\n\t\n\t\\bar \"||\"\n\t f| % 7"),
              std::string::npos)
        << ly;

    // The first repeat mark closes: the score starts inside a repeat.
    ScoreBuilder c(1);
    c.voice(0, 0).chord({60}, WHOLE_NOTE).chord({62}, WHOLE_NOTE);
    // Nothing opens this repeat, so the export has to write the \repeat line before the first
    // note. Otherwise the brace written for the close would have no partner.
    addSpecial(c.window(), 2, REPEAT_CLOSE);
    c.layout();
    const std::string ly2 = exportText(c.window());
    EXPECT_NE(ly2.find("StaffAVoiceA = \\relative c' {\n\t\\repeat volta 2 {\n\t c1\n\t}\n\t d"), std::string::npos)
        << ly2;
}

TEST(LilyExport, EndOfMusicStopsTheLastSystem)
{
    ScoreBuilder b(1);
    // The last chord is in measure 2. The two rests after it and the rest of the second system are
    // trailing silence, and the expected text ends after d with no r1.
    b.voice(0, 0).chord({60}, WHOLE_NOTE).chord({62}, WHOLE_NOTE).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    b.addSystem();
    b.voice(0, 0).rest(WHOLE_NOTE);
    b.layout();
    const std::string ly = exportText(b.window());
    EXPECT_NE(ly.find(" c1| % 2\n\t d| % 3\n\t\n}"), std::string::npos) << ly;
}

TEST(LilyExport, VoicesStavesGroupsAndLyrics)
{
    ScoreBuilder b(3);
    KivMainWindow *w = b.window();
    // Two voices on the first staff, so it needs \voiceOne and \voiceTwo. The other staves have
    // one voice each and must get neither.
    b.voice(0, 0).chord({72}, NOTE_2).chord({74}, NOTE_2);
    // The syllable goes to the latest chord, the second one. The first chord has none and gets a
    // blank syllable in the output; without it "wo\"rd" would slide under the wrong note.
    b.last()->createLyrics(0, "wo\"rd");
    b.voice(0, 1).chord({60}, WHOLE_NOTE);
    b.voice(1, 0).chord({48}, WHOLE_NOTE);
    b.last()->createLyrics(0, "lo");
    b.voice(2, 0).chord({48}, WHOLE_NOTE);
    // The brace spans staves A and B and becomes a PianoStaff, while staff C stays outside it.
    w->m_staff_contexts[0].m_flags = BRACE_START;
    w->m_staff_contexts[1].m_flags = BRACE_END;
    w->m_staff_contexts[1].m_staff_name = text("Cello \"1\"");
    b.layout();
    const std::string ly = exportText(w);
    // Staves with lyrics let only ties hold a syllable.
    const std::string melismata = "\\set melismaBusyProperties = #'(melismaBusy tieMelismaBusy completionBusy) ";
    EXPECT_NE(ly.find("\t\t\\new Voice = \"Aone\" { \\voiceOne " + melismata + "\\StaffAVoiceA } \n"
                      "\t\t\\new Voice = \"Atwo\" { \\voiceTwo \\StaffAVoiceB } \n"),
              std::string::npos)
        << ly;
    EXPECT_NE(ly.find("StaffALyricsA = \\lyricmode{\n\t\" \"\"wo\\\"rd\" \n}\n"), std::string::npos) << ly;
    EXPECT_NE(ly.find("\t\t\\new Voice = \"Bone\" { " + melismata + "\\StaffBVoiceA } \n"), std::string::npos) << ly;
    EXPECT_NE(ly.find("\t\t\\new Voice = \"Cone\" { \\StaffCVoiceA } \n"), std::string::npos) << ly;
    EXPECT_NE(ly.find(" \\set Staff.instrumentName = \"Cello \\\"1\\\" \"\\clef treble"), std::string::npos) << ly;
    EXPECT_NE(ly.find("\\score {\n\t<<\n\t\\new PianoStaff <<\n\t\t\\StaffA\n"
                      "\t\t\\new Lyrics \\lyricsto \"Aone\" { \\StaffALyricsA }\n\t\t\\StaffB\n"
                      "\t\t\\new Lyrics \\lyricsto \"Bone\" { \\StaffBLyricsA }\n\t>>\n\t\\StaffC\n"),
              std::string::npos)
        << ly;

    // With a staff left out no group is written.
    const std::string part = exportText(w, false, {1, 0, 1});
    EXPECT_EQ(part.find("PianoStaff"), std::string::npos);
    EXPECT_EQ(part.find("StaffB"), std::string::npos);
}

TEST(LilyExport, TimeSignaturesAsTheScoreShowsThem)
{
    // LilyPond's own default for 4/4 and 2/2 is the symbol: digits are asked for.
    struct Case {
        int numerator, denominator, symbol;
        const char *staffLine;
    } cases[] = {
        {4, 4, TIMESIG_DIGITS, " \\numericTimeSignature \\time 4/4\n"},
        {2, 2, TIMESIG_DIGITS, " \\numericTimeSignature \\time 2/2\n"},
        {4, 4, TIMESIG_COMMON, " \\defaultTimeSignature \\time 4/4\n"},
        {2, 2, TIMESIG_CUT, " \\defaultTimeSignature \\time 2/2\n"},
        {3, 4, TIMESIG_DIGITS, " \\numericTimeSignature \\time 3/4\n"},
    };
    for (const Case &c : cases) {
        ScoreBuilder b(1);
        // Numerator, denominator and symbol are set on the window before the notes are added. Four
        // quarters fill a measure of 4/4 and 2/2 alike.
        b.window()->m_numerator = c.numerator;
        b.window()->m_denominator = c.denominator;
        b.window()->m_timesig_symbol = c.symbol;
        exampleScore(b);
        const std::string ly = exportText(b.window());
        EXPECT_NE(ly.find(c.staffLine), std::string::npos) << c.staffLine << "\n" << ly;
    }

    // Changes: 2/2 with digits, then the cut symbol.
    ScoreBuilder b(1);
    b.voice(0, 0);
    for (int m = 0; m < 3; m++) b.chord({60 + m}, WHOLE_NOTE);
    // addSpecial leaves m_symbol as SpecialMeasure sets it, and the expected text shows that this
    // means digits.
    addSpecial(b.window(), 2, TIMSIG, 2, 2);
    // The meter does not change here, only its look. The change must still be written, and the
    // symbol is set on the entry that was just appended.
    addSpecial(b.window(), 3, TIMSIG, 2, 2);
    ((SpecialMeasure *) g_list_last(b.window()->m_special_measures)->data)->m_symbol = TIMESIG_CUT;
    b.layout();
    const std::string ly = exportText(b.window());
    EXPECT_NE(ly.find(" c1 \\numericTimeSignature \\time 2/2  cis \\defaultTimeSignature \\time 2/2  d"),
              std::string::npos)
        << ly;
}

TEST(LilyExport, LyricHyphensAreLilyPondHyphens)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    // Three cases of a hyphen: at the end of a syllable it becomes the separate -- that LilyPond
    // draws between notes, alone it leaves an empty syllable that keeps the chord's place, and
    // inside a syllable it stays as text.
    const char *syllables[] = {"Twin-", "kle", "-", "lit-tle"};
    for (const char *s : syllables) {
        b.chord({60}, NOTE_4);
        b.last()->createLyrics(0, s);
    }
    b.layout();
    const std::string ly = exportText(b.window());
    EXPECT_NE(ly.find("StaffALyricsA = \\lyricmode{\n\t\"Twin\" -- \"kle\" \"\" -- \"lit-tle\" \n}"),
              std::string::npos)
        << ly;
}

namespace {

// Typed chord names, their chord-mode text and the chord they mean (semitones above the root).
struct ChordNameCase {
    // The three parts as the user types them: root, raised part and lowered part. A null pointer
    // means that the part is not there; an empty string must give the same result.
    const char *root, *up, *down;
    // Includes the duration 4 and the closing blank, exactly as the exporter writes them for a
    // quarter.
    const char *text;
    // Rising and not folded into one octave: a ninth is 14, not 2, and a thirteenth is 21. This
    // keeps add2 and add9 apart.
    std::vector<int> tones;
};

// Two tests share this table. ChordNamesInChordMode compares the written text, and the compile
// test asks LilyPond for the notes of that text and compares them with the tones. A new row is
// checked both ways.
const std::vector<ChordNameCase> &chordNameCases()
{
    static const std::vector<ChordNameCase> cases = {
        {"F\\#m", nullptr, "7", "fis4:m7 ", {0, 3, 7, 10}},
        {"Am", nullptr, "7", "a4:m7 ", {0, 3, 7, 10}},
        {"B\\bm", nullptr, nullptr, "bes4:m ", {0, 3, 7}},
        {"C\\b", nullptr, nullptr, "ces4 ", {0, 4, 7}},
        {"B\\#", "", "", "bis4 ", {0, 4, 7}},
        {"Db", "13", nullptr, "des4:13 ", {0, 4, 7, 10, 14, 21}},
        {"C#m", "9", nullptr, "cis4:m9 ", {0, 3, 7, 10, 14}},
        {"Cmaj7", nullptr, nullptr, "c4:maj7 ", {0, 4, 7, 11}},
        {"G\\b", "maj9", nullptr, "ges4:maj9 ", {0, 4, 7, 11, 14}},
        // Lowered fifths in every spelling.
        {"G", nullptr, "5\\b", "g4:5- ", {0, 4, 6}},
        {"E", nullptr, "b5", "e4:5- ", {0, 4, 6}},
        {"C", "-5", nullptr, "c4:5- ", {0, 4, 6}},
        {"C", "7", "b5", "c4:7.5- ", {0, 4, 6, 10}},
        {"C", "7-5", nullptr, "c4:7.5- ", {0, 4, 6, 10}},
        {"Cm", "7", "-5", "c4:m7.5- ", {0, 3, 6, 10}},
        // Raised parts chord mode has no word for.
        {"C", "add9", nullptr, "c4:1.3.5.9 ", {0, 4, 7, 14}},
        {"Cm", "add9", nullptr, "c4:1.3-.5.9 ", {0, 3, 7, 14}},
        {"C", "add2", nullptr, "c4:1.2.3.5 ", {0, 2, 4, 7}},
        {"D", "6add9", nullptr, "d4:6.9 ", {0, 4, 7, 9, 14}},
        {"E\\b", "69", nullptr, "ees4:6.9 ", {0, 4, 7, 9, 14}},
        {"C", "mmaj7", nullptr, "c4:m7+ ", {0, 3, 7, 11}},
        {"Cm", "maj7", nullptr, "c4:m7+ ", {0, 3, 7, 11}},
        {"Cm", "mmaj7", "9", "c4:m9.7+ ", {0, 3, 7, 11, 14}},
        {"C", "7maj5", nullptr, "c4:7.5+ ", {0, 4, 8, 10}},
        {"C", "maj7", "#5", "c4:maj7.5+ ", {0, 4, 8, 11}},
        // A minor root with a part that sets the third or the fifth.
        {"Am", "aug", nullptr, "a4:m5+ ", {0, 3, 8}},
        {"Am", "dim", nullptr, "a4:dim ", {0, 3, 6}},
        {"Em", "sus4", nullptr, "e4:sus4 ", {0, 5, 7}},
        {"Cm", "m7", nullptr, "c4:m7 ", {0, 3, 7, 10}},
        {"A\\#m", "7", "b5", "ais4:m7.5- ", {0, 3, 6, 10}},
        // The other parts of the chord dialog's list and common tensions.
        {"C", "aug", nullptr, "c4:aug ", {0, 4, 8}},
        {"C", "sus", nullptr, "c4:sus4 ", {0, 5, 7}},
        {"C", "sus2", nullptr, "c4:sus2 ", {0, 2, 7}},
        {"C", "7sus4", nullptr, "c4:7sus4 ", {0, 5, 7, 10}},
        {"C", "dim7", nullptr, "c4:dim7 ", {0, 3, 6, 9}},
        {"C", "dim", "7", "c4:dim7 ", {0, 3, 6, 9}},
        {"C", "m6", nullptr, "c4:m6 ", {0, 3, 7, 9}},
        {"C", "11", nullptr, "c4:11 ", {0, 4, 7, 10, 14, 17}},
        {"C", "5", nullptr, "c4:5 ", {0, 7}},
        {"C", "7", "#9", "c4:7.9+ ", {0, 4, 7, 10, 15}},
        {"C", "7", "9-", "c4:7.9- ", {0, 4, 7, 10, 13}},
        {"C", "13", "b9", "c4:13.9- ", {0, 4, 7, 10, 13, 21}},
        {"C", "9", "#11", "c4:9.11+ ", {0, 4, 7, 10, 14, 18}},
        {"C", "7", "b13", "c4:7.13- ", {0, 4, 7, 10, 20}},
        {"C", "sus4", "b9", "c4:1.4.5.9- ", {0, 5, 7, 13}},
        {"C", "7", "no3", "c4:7^3 ", {0, 7, 10}},
        {"C", "9", "no5", "c4:9^5 ", {0, 4, 10, 14}},
        // What names nothing is left out; a quote, brace or "#(" never reaches the file.
        {"D", "7\"}#(x)", nullptr, "d4:7 ", {0, 4, 7, 10}},
        {"C", "xyz", "?", "c4 ", {0, 4, 7}},
    };
    return cases;
}

}   // namespace

TEST(LilyExport, ChordNamesInChordMode)
{
    for (const ChordNameCase &c : chordNameCases()) {
        char *buffer = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&buffer, &size);
        // Zero stands for no duration written yet, so every case has to write its 4. The call also
        // has to store the token for the next chord, which is checked below.
        unsigned int last = 0;
        EXPECT_TRUE(KivResource::exportLilyChordName(out, c.root, c.up, c.down, NOTE_4, 0, &last));
        fclose(out);
        EXPECT_EQ(std::string(buffer, size), c.text)
            << c.root << " / " << (c.up ? c.up : "-") << " / " << (c.down ? c.down : "-");
        EXPECT_EQ(last, KivLilyState::durationToken(NOTE_4, 0));
        free(buffer);
    }
    // The same duration is not written again.
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    // Starts with the token of a quarter already in place, so the number between the root and the
    // colon must be missing.
    unsigned int last = KivLilyState::durationToken(NOTE_4, 0);
    EXPECT_TRUE(KivResource::exportLilyChordName(out, "C\\#", "7", nullptr, NOTE_4, 0, &last));
    fclose(out);
    EXPECT_EQ(std::string(buffer, size), "cis:7 ");
    free(buffer);
    // X is no note letter, so the call must refuse the name and not invent a root.
    EXPECT_FALSE(KivResource::exportLilyChordName(stdout, "X", nullptr, nullptr, NOTE_4, 0, &last));
}

TEST(LilyExport, FreeTextMarkupItems)
{
    // Quoted runs, so that a quote, a brace or "#(" stays text; segno and coda as glyphs.
    struct Case {
        // The typed text and its markup. In a mixed text every plain run is quoted on its own,
        // blanks included, and the glyph commands stand between the runs. The row with two typed
        // backslashes expects four, as each one is escaped.
        const char *text, *markup;
    } cases[] = {
        {"dolce", "\"dolce\""},
        {"a \"b\" } #(x)", "\"a \\\"b\\\" } #(x)\""},
        {"D.S. \\S", "\"D.S. \" \\musicglyph #\"scripts.segno\""},
        {"\\Oto\\S", "\\musicglyph #\"scripts.coda\" \"to\" \\musicglyph #\"scripts.segno\""},
        {"\\c 2026 \\\\", "\"\u00a9 2026 \\\\\\\\\""},
        {"", "\"\""},
    };
    for (const Case &c : cases) {
        // The markup is a new string that the caller must release with g_free.
        char *markup = KivPangoCairoText::makeLilyMarkup(c.text);
        EXPECT_STREQ(markup, c.markup) << c.text;
        g_free(markup);
    }
}

namespace {

// Attaches a text to an element. In the exported text slant 2 gives \italic and weight 700 gives
// \bold, while slant 0 and weight 400 add nothing.
KivFreeText *freeText(KivChordOrRest *element, const char *t, int slant, int weight)
{
    KivFreeTextSettings settings;
    settings.m_slant = slant;
    settings.m_weight = weight;
    return new KivFreeText(t, nullptr, settings, element);
}

// Dynamics, tempo marks, texts and signs on the elements of one 4/4 measure.
void placeables(ScoreBuilder &b)
{
    // One element after another gets its signs through b.last(), so each sign must be created
    // before the next chord or rest is added.
    b.voice(0, 0).chord({60}, NOTE_4);
    new KivVolumeSign(VOL_PP, b.last());
    new KivTempoSign(NOTE_4, 96, b.last());
    b.chord({62}, NOTE_4);
    freeText(b.last(), "dolce \"{x}\" #(y) \\S", 2, 700);
    new KivVolumeSign(VOL_FFF, b.last());
    b.rest(NOTE_4);
    new KivFreeSign(SIGN_SEGNO, b.last());
    freeText(b.last(), "rit.", 2, 400);
    b.chord({64}, NOTE_4);
    new KivTempoSign(NOTE_4 * 3 / 2, 60, b.last());
    new KivFreeSign(SIGN_CODA, b.last());
    freeText(b.last(), "\\O", 0, 700);
    b.chord({65}, WHOLE_NOTE);
    new KivTempoSign(NOTE_2, 50, b.last());
    new KivVolumeSign(VOL_SF, b.last());
    // A slur over c d e and one from d to f that starts inside it (not written); a
    // crescendo from c to d, a decrescendo from the rest to f.
    KivVoice *v = b.currentVoice();
    // Picks an element of the voice by its position, rests included: 0 is c, 1 is d, 2 the rest, 3
    // e and 4 f.
    auto at = [v](int i) { return (KivChordOrRest *) g_list_nth_data(v->m_chord_or_rests, i); };
    // A slur takes three points, and its first and last decide where the parentheses go: here they
    // open after c and close after e.
    KivSlurPoint *outer[3] = {new KivSlurPoint(nullptr, 0, at(0)), new KivSlurPoint(nullptr, 1, at(1)),
                              new KivSlurPoint(nullptr, 2, at(3))};
    new KivSlur(outer);
    // Crosses the outer slur, since it starts on d and ends on f after the outer one has closed.
    // Plain parentheses in one voice cannot express that overlap.
    KivSlurPoint *inner[3] = {new KivSlurPoint(nullptr, 0, at(1)), new KivSlurPoint(nullptr, 1, at(3)),
                              new KivSlurPoint(nullptr, 2, at(4))};
    new KivSlur(inner);
    // The last argument picks the direction: false gives \< and true, on the next line, gives \>.
    // Both end with \! on the element of their second point.
    new KivCrescendo(new KivLinePoint(nullptr, 0, at(0)), new KivLinePoint(nullptr, 1, at(1)), false);
    new KivCrescendo(new KivLinePoint(nullptr, 0, at(2)), new KivLinePoint(nullptr, 1, at(4)), true);
    b.layout();
}

// The table ends with an entry whose name is null. Where several diagrams share a name the first
// one wins, and the result is nullptr if no entry has the name.
const KivChordDiagram *firstChordNamed(const char *name)
{
    for (const KivChordDiagram *d = chord_table; d->m_name != nullptr; d++)
        if (std::string(d->m_name) == name) return d;
    return nullptr;
}

// Chord diagrams (grid, name, both), chord names and a spacer on a guitar part, then every
// modifier once as a diagram, under a chord name with a raised part that chord mode reads.
void chordsAndNames(ScoreBuilder &b)
{
    KivMainWindow *w = b.window();
    const KivChordDiagram *a75 = KivChordPainter::findChordByCode("D:08533744898933D:0853374489");
    // The display flags decide what a chord writes: the diagram flag gives a fret-diagram markup,
    // the text flag a name in the chord line.
    const int both = CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT;
    b.voice(0, 0).chord({57, 64}, NOTE_4);
    // Root 13 with modifier 19 is written as a:7.5-. Both numbers are indexes into the tables of
    // root names and modifier suffixes.
    new KivFreeChord(a75, 0, makeChordWord(13, 19, both), w, b.last(), -0.4, -2.0, true);
    b.chord({62}, NOTE_4);
    new KivChordName(nullptr, "F\\#m", "7", nullptr, 0.5, b.last(), -0.4, -1.5, true);
    b.rest(NOTE_4);
    new KivFreeSpacer(w, b.last(), 0.0, 2.0, true);
    // The diagram name and the typed name below both sit on the second eighth, so the chord lines
    // must first skip the other one with s8.
    b.chord({64}, NOTE_8).chord({66}, NOTE_8);
    new KivFreeChord(firstChordNamed("C#m7"), 0, makeChordWord(1, 11, CHORD_SHOW_TEXT), w, b.last(), -0.4, -1.2, true);
    new KivChordName(nullptr, "C\\#", "", "", 0.5, b.last(), -0.4, -1.5, true);
    // Every modifier once, as grid and name, on a measure of eighths.
    for (int m = 0; m < CHORD_MODIFIER_COUNT; m++) {
        // The pitch wraps after twelve steps, so it stays within one octave however many modifiers
        // there are.
        b.chord({60 + m % 12}, NOTE_8);
        // The diagram is looked up by its full name, E plus the suffix, and the chord word names
        // the same root by its index 6.
        std::string name = std::string("E") + chord_modifier_suffixes[m];
        new KivFreeChord(firstChordNamed(name.c_str()), 0, makeChordWord(6, m, both), w, b.last(), -0.4, -2.0, true);
        static const char *const ups[] = {"", "7", "maj7", "9", "6", "13", "sus4", "11", "dim", "aug", "m7"};
        static const char *const minorUps[] = {"", "7", "9", "6", "11"};
        if (m % 2) new KivChordName(nullptr, "Em", minorUps[m % 5], nullptr, 0.5, b.last(), -0.4, -1.3, true);
        else new KivChordName(nullptr, "E", ups[m % 11], nullptr, 0.5, b.last(), -0.4, -1.3, true);
    }
    // With the 22 modifiers that diagramNameCases lists, 22 eighths and this quarter fill exactly
    // three 4/4 measures.
    b.chord({60}, NOTE_4);
    b.layout();
}

}   // namespace

TEST(LilyExport, ChordDiagramsAndChordNames)
{
    ScoreBuilder b(1);
    chordsAndNames(b);
    const std::string ly = exportText(b.window());
    EXPECT_NE(ly.find("^\\markup \\fret-diagram #\"c:6-6-5;6-5;5-6;4-5;3-6;2-x;1-x;\" "), std::string::npos) << ly;
    // A name-only diagram writes no markup.
    size_t markups = 0;
    // Steps one character past each hit, so the next search starts behind it and no diagram is
    // counted twice.
    for (size_t pos = 0; (pos = ly.find("\\fret-diagram", pos)) != std::string::npos; pos++) markups++;
    // The single diagram at the start plus one for each modifier. The C#m7 on the last eighth of
    // the first measure shows its name only and must not count.
    EXPECT_EQ(markups, 1u + CHORD_MODIFIER_COUNT);
    // Traced through the first measure: the chord on the first quarter, s for the second chord and
    // the rest, which repeat its duration, s8 for the first eighth, then cis:m7 on the second
    // eighth without a number.
    EXPECT_NE(ly.find("StaffAGuitarChords = \\new ChordNames {\n\t\\chordmode {\n\t\ta4:7.5- s s s8  cis:m7 | % 2"),
              std::string::npos)
        << ly;
    EXPECT_NE(ly.find("StaffAChords = \\new ChordNames {"), std::string::npos);
    EXPECT_NE(ly.find("\t\t\\StaffAGuitarChords\n"), std::string::npos);
    EXPECT_NE(ly.find("\t\t\\StaffAChords\n"), std::string::npos);
    // Without chord diagrams or names neither block is written.
    ScoreBuilder plain(1);
    exampleScore(plain);
    const std::string none = exportText(plain.window());
    EXPECT_EQ(none.find("ChordNames"), std::string::npos);
}

TEST(LilyExport, ChordOnAWholeRestOfAShorterMeasure)
{
    // The whole-measure rest of a 3/4 measure lasts a dotted half in the chord lines too.
    ScoreBuilder b(1, 3, 4);
    b.voice(0, 0).rest(WHOLE_NOTE);
    new KivFreeChord(firstChordNamed("C#m7"), 0, makeChordWord(1, 11, CHORD_SHOW_TEXT), b.window(), b.last(), -0.4, -1.2,
                     true);
    new KivChordName(nullptr, "G", "7", nullptr, 0.5, b.last(), -0.4, -1.6, true);
    // These two chords carry no name, so the chord lines must fill measure 2 with the skips s2 and
    // s4.
    b.chord({60}, NOTE_2).chord({62}, NOTE_4);
    b.layout();
    const std::string ly = exportText(b.window());
    // The chord lines write root, then duration, then modifier. The rest is a whole note by type,
    // so a plain cis1 would overrun the 3/4 measure and fail LilyPond's bar check.
    EXPECT_NE(ly.find("\t\tcis2.:m7 | % 2\n\ts2  s4  "), std::string::npos) << ly;
    EXPECT_NE(ly.find("\t\tg2.:7 | % 2\n\ts2  s4  "), std::string::npos) << ly;
}

TEST(LilyExport, FreePlaceables)
{
    ScoreBuilder b(1);
    placeables(b);
    const std::string ly = exportText(b.window());
    // The order around a note matters. Tempo and rehearsal marks come before it, texts, dynamics
    // and hairpins after it. Only one pair of parentheses appears, for the outer slur, and the \!
    // after f ends the decrescendo that began on the rest.
    EXPECT_NE(ly.find("\t\\tempo 4=96  c4\\pp ( \\<  d"
                      "^\\markup { \\italic { \\bold { \"dolce \\\"{x}\\\" #(y) \" \\musicglyph #\"scripts.segno\" } }  } \\fff\\! "
                      "\\mark \\markup { \\musicglyph #\"scripts.segno\" }  r4 ^\\markup { \\italic { \"rit.\" } } \\>  "
                      "\\tempo 4=60 \\mark \\markup { \\musicglyph #\"scripts.coda\" }  e"
                      "^\\markup { \\bold { \\musicglyph #\"scripts.coda\" } }  ) | % 2\n"
                      "\t\\tempo 2=50  f1\\sf\\! \n}"),
              std::string::npos)
        << ly;
}

// ---------------------------------------------------------------------------------------------
// The dialog and the action

TEST(LilyExportDialog, ChooserStart)
{
    // Relative proposals are joined to the current directory, so the expected folders are built
    // from it at run time.
    gchar *cwd = g_get_current_dir();
    const std::string here = cwd;
    g_free(cwd);
    struct Case {
        const char *proposal;
        // The folder is joined but not simplified: "../x" keeps its dots behind the current
        // directory.
        std::string folder, name;
    } cases[] = {{"/home/u/song.ly", "/home/u", "song.ly"},
                 {"dir/a.ly", here + "/dir", "a.ly"},
                 {"../x/a.ly", here + "/../x", "a.ly"},
                 {"a.ly", here, "a.ly"}};
    for (const Case &c : cases) {
        std::string folder, name;
        EXPECT_TRUE(KivLilyPondExportDialog::chooserStart(c.proposal, &folder, &name));
        EXPECT_EQ(folder, c.folder) << c.proposal;
        EXPECT_EQ(name, c.name) << c.proposal;
    }
    std::string folder, name;
    // An empty proposal gives false. runDialog relies on the folder staying empty in that case to
    // know that there is nothing to wait for.
    EXPECT_FALSE(KivLilyPondExportDialog::chooserStart("", &folder, &name));
}

namespace {

// A chooser may have no folder yet and then returns null. The placeholder cannot equal an absolute
// path, so waiting goes on, and it reads well in a failure message.
std::string currentFolder(GtkWidget *chooser)
{
    gchar *current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    const std::string shown = current != nullptr ? current : "(none)";
    g_free(current);
    return shown;
}

// Runs the main loop until the chooser shows the folder (GTK sets it in the main loop). With
// setting, the folder is set, and set again while it does not show: GTK drops a folder set
// while the chooser still loads the one before.
void waitForFolder(GtkWidget *chooser, const std::string &folder, bool setting = false)
{
    std::string shown;
    // Zero lies in the past, so with setting the folder is set at the first poll that does not
    // show it yet.
    gint64 again = 0;
    const std::string what = "the chooser to show the folder " + folder;
    waitOnMainLoop(what.c_str(), [&] {
        shown = currentFolder(chooser);
        if (shown == folder) return true;
        if (setting && g_get_monotonic_time() >= again) {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
            // At most one attempt every 200000 microseconds, a fifth of a second. Setting the
            // folder at every poll would keep starting a new load.
            again = g_get_monotonic_time() + G_USEC_PER_SEC / 5;
        }
        return false;
    });
    // Compares the last folder seen once more, so a failure names both the wanted and the shown
    // one.
    EXPECT_EQ(shown, folder);
    pumpMainLoop();
}

// Runs the dialog for a window; hook changes its widgets before OK or Cancel is given.
bool runDialog(KivMainWindow *w, std::string *name, std::vector<unsigned char> *selected, int response,
               std::function<void(GtkDialog *)> hook, bool *lineBreaks)
{
    std::string folder, base;   // where the dialog puts the chooser; none for no proposal
    // The result is not needed: without a proposal the folder stays empty, and the wait in the
    // hook below is skipped.
    KivLilyPondExportDialog::chooserStart(*name, &folder, &base);
    std::vector<unsigned char> keep(w->m_staff_count, 0);
    // Drops answers and hooks of an earlier dialog before this one is scripted.
    responder().clear();
    responder().answer("LilyPond export", response);
    // A staff selection opened from within the export dialog is always cancelled here, which the
    // Responses test makes use of.
    responder().answer("Staff selection", GTK_RESPONSE_CANCEL);
    // Called for nested dialogs as well, hence the title check. The lambda holds copies of hook
    // and folder, as the responder keeps it beyond this statement.
    responder().setBeforeAnswer([hook, folder](GtkDialog *dialog, const char *title) {
        if (std::string(title) != "LilyPond export") return;
        if (!folder.empty()) waitForFolder(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "chooser"), folder);
        if (hook) hook(dialog);
        pumpMainLoop();
    });
    // The dialog gets pointers to the caller's name and staff flags and changes them in place.
    // getValues then reports whether the export was accepted and whether line breaks are wanted.
    KivLilyPondExportDialog dialog(nullptr, w, name, selected->data(), keep.data());
    bool accepted = false;
    dialog.getValues(&accepted, lineBreaks);
    responder().clear();
    return accepted;
}

void setChooser(GtkDialog *dialog, const std::string &folder, const char *name)
{
    GtkWidget *chooser = KivDialogRunner::findWidget(GTK_WIDGET(dialog), "chooser");
    // Folder first, name second: the wait may set the folder several times, and the name must be
    // given to a chooser that has settled.
    waitForFolder(chooser, folder, true);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name);
}

}   // namespace

TEST(LilyExportDialog, Responses)
{
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "needs a display";
    const std::string dir = scratchDir();
    ScoreBuilder b(2);
    std::vector<unsigned char> selected(2, 1);
    // Starts as true so that the false expected after the first run proves that the dialog wrote
    // it.
    bool lineBreaks = true;

    std::string name = dir + "/song.ly";
    // -3 is GTK_RESPONSE_ACCEPT. The -2 used further down is GTK_RESPONSE_REJECT, the answer of
    // the Cancel button.
    EXPECT_TRUE(runDialog(b.window(), &name, &selected, -3, nullptr, &lineBreaks));
    EXPECT_EQ(name, dir + "/song.ly");
    EXPECT_FALSE(lineBreaks) << "the check button starts inactive";

    // With no proposal the hook has to choose both folder and name, and the dialog must join them
    // into the full path.
    name = "";
    EXPECT_TRUE(runDialog(b.window(), &name, &selected, -3, [&](GtkDialog *d) {
        setChooser(d, dir, "other.ly");
        gtk_toggle_button_set_active(
            GTK_TOGGLE_BUTTON(KivDialogRunner::findWidget(GTK_WIDGET(d), "line-breaks")), TRUE);
    }, &lineBreaks));
    EXPECT_EQ(name, dir + "/other.ly");
    EXPECT_TRUE(lineBreaks);

    // Blanks only, Cancel, and a cancelled staff selection are not accepted.
    name = "keep";
    EXPECT_FALSE(runDialog(b.window(), &name, &selected, -3, [&](GtkDialog *d) { setChooser(d, dir, "   "); },
                           &lineBreaks));
    EXPECT_EQ(name, "keep");
    EXPECT_FALSE(runDialog(b.window(), &name, &selected, -2, [&](GtkDialog *d) { setChooser(d, dir, "a.ly"); },
                           &lineBreaks));
    EXPECT_FALSE(runDialog(b.window(), &name, &selected, -3, [&](GtkDialog *d) {
        setChooser(d, dir, "a.ly");
        // The press opens the staff selection inside the running dialog. Its scripted Cancel
        // clears the staff flags, so the export is refused although the outer dialog is accepted.
        g_signal_emit_by_name(KivDialogRunner::findWidget(GTK_WIDGET(d), "select-staves"), "pressed");
    }, &lineBreaks));
    EXPECT_EQ(selected, std::vector<unsigned char>(2, 0));

    // One staff: no staff selection button, "keep beams" always.
    ScoreBuilder one(1);
    std::vector<unsigned char> sel1(1, 1);
    // Both start with the opposite of what is expected, so the test also fails if the hook never
    // runs.
    bool sawSelect = true, sawKeep = false;
    name = dir + "/x.ly";
    runDialog(one.window(), &name, &sel1, -2, [&](GtkDialog *d) {
        sawSelect = KivDialogRunner::findWidget(GTK_WIDGET(d), "select-staves") != nullptr;
        sawKeep = KivDialogRunner::findWidget(GTK_WIDGET(d), "keep-beams") != nullptr;
    }, &lineBreaks);
    EXPECT_FALSE(sawSelect);
    EXPECT_TRUE(sawKeep);
}

namespace {

// The first shown entry inside root: in a save chooser, the name entry.
GtkWidget *shownEntry(GtkWidget *root)
{
    // Searches depth first and takes the first entry that is mapped. A chooser can hold further
    // entries that are not on screen, and those must be passed over.
    if (GTK_IS_ENTRY(root) && gtk_widget_get_mapped(root)) return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    // The list is a new one but its widgets still belong to the container, so only the list is
    // freed.
    GList *children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget *found = nullptr;
    for (GList *l = children; l != nullptr && found == nullptr; l = l->next) found = shownEntry((GtkWidget *) l->data);
    g_list_free(children);
    return found;
}

}   // namespace

TEST(LilyExportDialog, ReturnInTheNameEntryAccepts)
{
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "needs a display";
    const std::string dir = scratchDir();
    ScoreBuilder b(1);
    std::vector<unsigned char> selected(1, 1);
    bool lineBreaks = false;
    std::string name;
    bool typed = false;
    // Answered with Cancel unless Return gives OK first.
    EXPECT_TRUE(runDialog(b.window(), &name, &selected, -2, [&](GtkDialog *d) {
        setChooser(d, dir, "typed.ly");
        pumpMainLoop();
        GtkWidget *entry = shownEntry(KivDialogRunner::findWidget(GTK_WIDGET(d), "chooser"));
        // A fatal check in a lambda leaves only the lambda. The dialog then still gets its
        // scripted Cancel, and the outer expectation fails too.
        ASSERT_NE(entry, nullptr);
        // Makes sure that the entry found is the name entry before Return is sent to it.
        typed = std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "typed.ly";
        // The key goes to the focused widget, so the entry needs the focus first.
        gtk_widget_grab_focus(entry);
        EXPECT_TRUE(pressKeyUntilClosed(GTK_WIDGET(d), GDK_Return));
    }, &lineBreaks));
    EXPECT_TRUE(typed);
    EXPECT_EQ(name, dir + "/typed.ly");
}

TEST(LilyExportAction, WritesAsksAndReportsErrors)
{
    if (!KivDialogRunner::haveDisplay()) GTEST_SKIP() << "needs a display";
    const std::string dir = scratchDir() + "/action";
    mkdir(dir.c_str(), 0700);
    ScoreBuilder b(1);
    exampleScore(b);
    KivMainWindow *w = b.window();
    // The proposal comes from the score's own file name: song.kiv in this directory becomes
    // song.ly beside it.
    g_strlcpy(w->m_file_name, (dir + "/song.kiv").c_str(), sizeof(w->m_file_name));

    responder().clear();
    responder().answer("LilyPond export", -3);
    responder().setBeforeAnswer([dir](GtkDialog *dialog, const char *title) {
        if (std::string(title) == "LilyPond export")
            waitForFolder(KivDialogRunner::findWidget(GTK_WIDGET(dialog), "chooser"), dir);
    });
    // The action is called as a menu would call it, with the window as its data.
    KivMainWindow::export_lily(nullptr, w);
    const std::string written = readFile(dir + "/song.ly");
    EXPECT_NE(written.find(" c4 d e f"), std::string::npos);

    // An existing file: No keeps it, Yes writes it again.
    std::ofstream(dir + "/song.ly") << "old";
    // Only the answer to the question is added. The accepted export dialog from above is still
    // scripted, because the responder was not cleared in between.
    responder().answer("question", GTK_RESPONSE_NO);
    KivMainWindow::export_lily(nullptr, w);
    EXPECT_EQ(readFile(dir + "/song.ly"), "old");
    // Read before the next run, as last() is the latest dialog shown and the next answer would
    // replace it.
    EXPECT_EQ(responder().last()->m_text, "File " + dir + "/song.ly already exists. Overwrite ?");
    responder().answer("question", GTK_RESPONSE_YES);
    KivMainWindow::export_lily(nullptr, w);
    EXPECT_EQ(readFile(dir + "/song.ly"), written);

    // A name without ".ly" gets it; a folder that is not there cannot be opened.
    std::vector<unsigned char> one(1, 1), none(1, 0);
    // Calls the file writer directly, with the one staff selected and no beams kept, so no export
    // dialog is involved.
    EXPECT_FALSE(w->exportLilyFile(dir + "/missing/a.ly", false, one.data(), none.data()));
    EXPECT_EQ(responder().last()->m_text, "Cannot open " + dir + "/missing/a.ly for writing");

    // A device that takes no bytes: the error is shown and the device stays.
    EXPECT_FALSE(w->exportLilyFile("/dev/full", false, one.data(), none.data()));
    EXPECT_EQ(responder().last()->m_text, "Cannot write /dev/full");
    struct stat info;
    EXPECT_EQ(stat("/dev/full", &info), 0);
    responder().clear();
}

// ---------------------------------------------------------------------------------------------
// Scores compiled by LilyPond

namespace {

// One score for LilyPond to compile: how to build it and which export options to use. The name
// becomes the names of its files and stands in single quotes in the shell script, so it must be
// unique and must not hold such a quote.
struct CompiledScore {
    std::string m_name;
    std::function<void(ScoreBuilder &)> m_build;
    // Needed before m_build runs, since the builder is created with its number of staves.
    int m_staves = 1;
    bool m_line_breaks = false;
    bool m_keep_beams = false;
};

void everyRest(ScoreBuilder &b)
{
    b.voice(0, 0);
    // Seven measures, each starting with a rest of one length from whole to sixty-fourth and
    // filled up with what is missing. For the whole rest the span to fill is 0.
    for (unsigned int length = WHOLE_NOTE; length >= NOTE_64; length /= 2) {
        b.rest(length);
        fillRests(b, WHOLE_NOTE - length);
    }
    // The next four lines each add up to one 4/4 measure. The double-dotted quarter, for example,
    // is 7/16, and with 1/16 and 1/2 it makes a whole. A wrong sum would show as a failed bar
    // check.
    b.rest(NOTE_2, 1).rest(NOTE_4);
    b.rest(NOTE_4, 2).rest(NOTE_16).rest(NOTE_2);
    b.chord({60}, NOTE_2, 2).chord({62}, NOTE_8);
    b.chord({60, 64, 67}, NOTE_2, 1).chord({60, 64, 67}, NOTE_4).tieToPrevious();
    b.chord({72}, NOTE_64).chord({71}, NOTE_32, 1).chord({69}, NOTE_16, 2).rest(NOTE_64).rest(NOTE_2).rest(NOTE_4);
    b.layout();
}

void everyTuplet(ScoreBuilder &b)
{
    b.voice(0, 0);
    for (int n = 2; n <= 13; n++) {
        b.beginTuplet(n);
        for (int i = 0; i < n; i++) b.chord({60 + i}, NOTE_16);
        b.endTuplet();
        // A tuplet of n sixteenths lasts tupletNumerator(n) sixteenths. The triplet lasts 2, so
        // the rests fill the other 14 and each tuplet gets a measure of its own.
        fillRests(b, WHOLE_NOTE - KivChordOrRest::tupletNumerator(n) * (unsigned long long) NOTE_16);
    }
    b.layout();
}

void gracesAndChanges(ScoreBuilder &b)
{
    KivMainWindow *w = b.window();
    b.key(0, 2);
    // Graces take no time of the measure: the two halves alone fill it, although three graces
    // stand between and before them.
    b.voice(0, 0).grace(62, STROKEN_GRACE).chord({66}, NOTE_2).grace(64, GRACE_8).grace(65, GRACE_16).chord({69}, NOTE_2);
    b.clefChange(0, WHOLE_NOTE, BASS_CLEF);
    b.keyChange(0, WHOLE_NOTE, -3);
    b.chord({48}, NOTE_2).chord({51}, NOTE_2);
    addSpecial(w, 3, TIMSIG, 3, 4);
    b.chord({55}, NOTE_2, 1);
    // Falls in the middle of measure 3, while the dotted half is still sounding. The clef change
    // has no note starting with it, which is the hard case for the export.
    b.clefChange(0, 2 * WHOLE_NOTE + NOTE_2, TENOR_CLEF);
    b.chord({55}, NOTE_4).chord({58}, NOTE_2);
    // Measure 5 starts the 6/8, so from here two dotted quarters, or the one whole rest, fill a
    // measure.
    addSpecial(w, 5, TIMSIG, 6, 8);
    b.chord({60}, NOTE_4, 1).chord({62}, NOTE_4, 1);
    b.rest(WHOLE_NOTE);
    addSpecial(w, 7, END_BAR);
    b.chord({60}, NOTE_4, 1).rest(NOTE_4, 1);
    b.layout();
}

void upbeatAndRepeats(ScoreBuilder &b)
{
    KivMainWindow *w = b.window();
    // Three quarters are missing, so the single quarter after this makes up the whole first
    // measure.
    b.upbeat(3 * NOTE_4);
    b.voice(0, 0).chord({67}, NOTE_4);
    for (int m = 0; m < 7; m++) b.chord({60 + m}, NOTE_2).rest(NOTE_2);
    addSpecial(w, 2, REPEAT_OPEN);
    addSpecial(w, 3, REP1START);
    addSpecial(w, 4, REPEAT_CLOSE | REP2START);
    // Ends the second ending and opens a new repeat at the same bar line. Measure 6 closes that
    // one and opens another, and measure 7 closes the last, so the braces balance.
    addSpecial(w, 5, REP2END | REPEAT_OPEN);
    addSpecial(w, 6, REPEAT_OPEN_CLOSE);
    addSpecial(w, 7, REPEAT_CLOSE);
    b.layout();
}

void voicesAndTexts(ScoreBuilder &b)
{
    KivMainWindow *w = b.window();
    w->m_score_info = new KivScoreInfo();
    // Texts chosen to break out of a LilyPond string if escaping failed. The "\\t" is a backslash
    // and the letter t, not a tab, and the accented letters test UTF-8.
    w->m_score_info->m_title = text("T\"i\\t#le {Ünïcödé}");
    w->m_score_info->m_subject = text("\\");
    // Were this read as Scheme, it would raise an error and the compile log would show it.
    w->m_score_info->m_composer = text("#(ly:error \"x\")");
    w->m_score_info->m_arranger = text("}");
    w->m_score_info->m_copyright = text("© \"2026\"");
    w->m_staff_contexts[0].m_staff_name = text("Vi\"o{l}in #1");
    w->m_staff_contexts[0].m_staff_short_name = text("V\\");
    // The middle staff ends the bracket and starts the brace at once, so one group has to be
    // closed before the next is opened.
    w->m_staff_contexts[0].m_flags = BRACKET_START;
    w->m_staff_contexts[1].m_flags = BRACKET_END | BRACE_START;
    w->m_staff_contexts[2].m_flags = BRACE_END;
    b.clef(1, BASS_CLEF).clef(2, ALTO_CLEF);
    const char *syllables[] = {"\"", "\\", "#", "{", "}", "Grüß", "ça", "x\"y", "la", "le", "li"};
    b.voice(0, 0);
    for (int i = 0; i < 11; i++) {
        b.chord({60 + i}, NOTE_4, 0, i == 3 ? STAT_TENUTO | STAT_SFORZATO | STAT_SFORZANDO : 0);
        b.last()->createLyrics(0, syllables[i]);
        // A second verse on every other chord, taken from the end of the list. The chords between
        // have only the first verse, so the second needs blanks to stay in step.
        if (i % 2 == 0) b.last()->createLyrics(1, syllables[10 - i]);
    }
    // The twelfth quarter completes three measures. Every other voice below also lasts three whole
    // notes, so all voices end together.
    b.chord({72}, NOTE_4);
    b.voice(0, 1).chord({48}, WHOLE_NOTE).chord({50}, WHOLE_NOTE).chord({52}, WHOLE_NOTE);
    b.voice(0, 2).rest(NOTE_2).chord({55}, NOTE_2).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    b.voice(0, 3).chord({43}, NOTE_8).chord({45}, NOTE_8).chord({47}, NOTE_4, 1).rest(NOTE_8).rest(NOTE_4).rest(WHOLE_NOTE).rest(WHOLE_NOTE);
    b.voice(1, 0).chord({48}, WHOLE_NOTE).chord({50}, WHOLE_NOTE).chord({52}, WHOLE_NOTE);
    b.last()->createLyrics(0, "end");
    b.voice(2, 0).rest(WHOLE_NOTE).rest(WHOLE_NOTE).chord({41}, WHOLE_NOTE);
    b.layout();
}

void drums(ScoreBuilder &b)
{
    b.clef(0, NEUTRAL_CLEF3).clef(1, NEUTRAL_CLEF3);
    b.voice(0, 0);
    // Eight eighths, with two lines struck together on every other one.
    for (int i = 0; i < 4; i++) b.chordOnLines({{1, 0}, {5, 0}}, NOTE_8).chordOnLines({{5, 0}}, NOTE_8);
    b.chordOnLines({{2, 0}}, NOTE_2).chordOnLines({{9, 0}}, NOTE_2);   // line 9 names no drum
    b.voice(0, 1).chordOnLines({{0, 0}}, WHOLE_NOTE).chordOnLines({{3, 0}}, WHOLE_NOTE);
    b.voice(1, 0).chordOnLines({{5, 0}}, WHOLE_NOTE).rest(WHOLE_NOTE);
    b.layout();
}

void manyStaves(ScoreBuilder &b)
{
    // Thirty staves go past the single letters: staff 26 is AA and the last one AD. Lyrics on each
    // fifth staff mix staves with and without a lyrics block.
    for (int s = 0; s < 30; s++) {
        b.voice(s, 0).chord({48 + s}, NOTE_2).rest(NOTE_2).chord({50 + s}, WHOLE_NOTE);
        if (s % 5 == 0) b.last()->createLyrics(0, "la");
    }
    b.layout();
}

void systemsAndPages(ScoreBuilder &b)
{
    // Three systems on two pages, beams kept, breath marks and articulations.
    for (int s = 0; s < 3; s++) {
        // The third system opens a second page, so the page has to exist before the system is
        // added. The first system is the one the builder starts with.
        if (s == 2) b.addPage();
        if (s > 0) b.addSystem();
        b.voice(0, 0);
        for (int i = 0; i < 8; i++) b.chord({60 + i}, NOTE_8, 0, i == 0 ? STAT_STACC | STAT_TRILL | STAT_ARPEGGIO : 0);
        b.chord({60}, NOTE_4, 0, STAT_BOW_UP | STAT_PRALL | STAT_MORDENT).chord({62}, NOTE_4, 0, STAT_BOW_DOWN | STAT_TURN);
        b.chord({64}, NOTE_4, 0, STAT_REVTURN | STAT_OPEN | STAT_PED_ON).chord({65}, NOTE_4, 0, STAT_PED_OFF);
        // Fetched again in every round, because it must be the staff of the system just added and
        // not the one before.
        KivStaff *staff = b.staff(0);
        // The breath signs are put straight into the staff's list, in order of time: after the
        // first quarter of measure 1, then after the first quarter of measure 2.
        staff->m_staff_elements = g_list_append(staff->m_staff_elements,
                                                new KivChordOrRest(staff->m_voices[0], TYPE_STAFF_SIGN, SIGN_BREATH2, NOTE_4));
        staff->m_staff_elements = g_list_append(staff->m_staff_elements,
                                                new KivChordOrRest(staff->m_voices[0], TYPE_STAFF_SIGN, SIGN_BREATH1, WHOLE_NOTE + NOTE_4));
    }
    // This score is exported with its beams kept, so it needs the grouped layout.
    b.layoutWithGroups();
}

void symbolsAndHyphens(ScoreBuilder &b)
{
    KivMainWindow *w = b.window();
    w->m_timesig_symbol = TIMESIG_COMMON;
    b.voice(0, 0);
    const char *syllables[] = {"Twin-", "kle", "twin-", "kle", "-", "star"};
    for (const char *s : syllables) {
        // Six halves make three measures. The changes to 2/2 alter the sign but not the length, so
        // two halves still fill each one.
        b.chord({67}, NOTE_2);
        b.last()->createLyrics(0, s);
    }
    addSpecial(w, 2, TIMSIG, 2, 2);
    addSpecial(w, 3, TIMSIG, 2, 2);
    ((SpecialMeasure *) g_list_last(w->m_special_measures)->data)->m_symbol = TIMESIG_CUT;
    b.layout();
}

std::vector<CompiledScore> compiledScores()
{
    std::vector<CompiledScore> scores = {
        {"rests", everyRest},
        {"tuplets", everyTuplet},
        {"changes", gracesAndChanges},
        {"repeats", upbeatAndRepeats},
        {"texts", voicesAndTexts, 3},
        {"drums", drums, 2},
        {"staves30", manyStaves, 30},
        {"pages", systemsAndPages, 1, true, true},
        {"placeables", placeables},
        {"every_placeable", buildEveryPlaceable},
        {"chords", chordsAndNames},
        {"symbols_hyphens", symbolsAndHyphens},
    };
    // Scales and papers, both orientations.
    struct Paper {
        const char *name;
        bool portrait;
        int scale;
    } papers[] = {{"A3", true, 28}, {"A3", false, 50}, {"A4", true, 72},
                  {"A4", false, 28}, {"A5", true, 50}, {"A5", false, 72}};
    for (const Paper &p : papers) {
        // The name joins paper, orientation and scale, as in paper_A3p28, which keeps the file
        // names of the cases apart.
        scores.push_back({std::string("paper_") + p.name + (p.portrait ? "p" : "l") + std::to_string(p.scale),
                          [p](ScoreBuilder &b) {
                              // p is held by copy, because the builder function runs long after
                              // the loop and the papers array are gone.
                              b.window()->m_paper = KivResource::getPaperInfo(p.name);
                              b.window()->m_portrait = p.portrait;
                              b.window()->m_current_scale = p.scale;
                              exampleScore(b);
                          }});
    }
    return scores;
}

}   // namespace

TEST(LilyExportCompile, LilyPondCompilesEveryScore)
{
    // Here a missing LilyPond is a failure. The chord name test below skips itself in that case.
    ASSERT_EQ(system("lilypond --version > /dev/null 2>&1"), 0) << "lilypond is not installed";
    const std::string dir = scratchDir() + "/compile";
    mkdir(dir.c_str(), 0700);
    std::vector<CompiledScore> scores = compiledScores();
    std::string script = "cd '" + dir + "' || exit 1\n";
    for (const CompiledScore &s : scores) {
        ScoreBuilder b(s.m_staves);
        s.m_build(b);
        // One flag for each staff; the beam option of a score applies to all its staves.
        std::vector<unsigned char> selected(s.m_staves, 1), keep(s.m_staves, s.m_keep_beams ? 1 : 0);
        // The temporary stream closes at the end of the statement, so each file is complete before
        // the script starts.
        std::ofstream(dir + "/" + s.m_name + ".ly") << exportText(b.window(), s.m_line_breaks, selected, keep);
        // Each score compiles in the background with its own log, so they run side by side and
        // their messages do not mix.
        script += "lilypond --loglevel=WARN -o '" + s.m_name + "' '" + s.m_name + ".ly' > '" + s.m_name +
                  ".err' 2>&1 &\n";
    }
    script += "wait\n";
    // A plain wait returns 0 whatever the jobs did. This only catches a failing shell or
    // directory; the results of LilyPond are read from the logs and PDFs below.
    ASSERT_EQ(system(script.c_str()), 0);
    for (const CompiledScore &s : scores) {
        const std::string err = readFile(dir + "/" + s.m_name + ".err");
        EXPECT_EQ(err.find("error:"), std::string::npos) << s.m_name << ":\n" << err;
        // Bar checks are only warnings to LilyPond, but one that fails means that the exported
        // durations do not add up to the measure. The next check finds signs such as slurs left
        // without a note or an end.
        EXPECT_EQ(err.find("warning: barcheck failed"), std::string::npos) << s.m_name << ":\n" << err;
        EXPECT_EQ(err.find("warning: Unattached"), std::string::npos) << s.m_name << ":\n" << err;
        struct stat info;
        EXPECT_EQ(stat((dir + "/" + s.m_name + ".pdf").c_str(), &info), 0) << s.m_name;
    }
}

namespace {

// Every root letter with and without sharp or flat (escaped or plain), minor or not, under
// every raised part alone; then every raised part with every lowered part on C.
void everyChordName(ScoreBuilder &b)
{
    static const char *const raised[] = {"",     "m",     "dim",  "aug",  "sus",   "6",    "7",   "maj7",
                                         "9",    "add9",  "m6",   "m7",   "mmaj7", "m9",   "11",  "7sus4",
                                         "13",   "6add9", "-5",   "7-5",  "7maj5", "maj9", "sus2", "sus4",
                                         "dim7", "69",    "5",    "m7-5", "add2",  "7+",   "+"};
    static const char *const lowered[] = {"",    "b5",  "#5",   "-5",  "+5",  "5-",   "5+",  "\\b5", "\\#5",
                                          "5\\b", "b9",  "#9",   "9-",  "9+",  "#11",  "11+", "b13",  "13-",
                                          "9",   "11",  "13",   "add9", "no3", "no5",  "7"};
    static const char *const accidentals[] = {"", "\\#", "\\b", "#", "b"};
    b.voice(0, 0);
    // Each name gets its own sixteenth. That makes 7 letters times 5 accidentals times 2 times 31
    // raised parts, 2170 names, and then 31 times 25 pairs on C, 775 more.
    auto name = [&b](const std::string &root, const char *up, const char *down) {
        b.chord({60}, NOTE_16);
        new KivChordName(nullptr, root.c_str(), up, down, 0.5, b.last(), -0.4, -1.5, true);
    };
    for (const char *letter : {"C", "D", "E", "F", "G", "A", "B"})
        for (const char *accidental : accidentals)
            for (const char *minor : {"", "m"})
                for (const char *up : raised) name(std::string(letter) + accidental + minor, up, nullptr);
    for (const char *up : raised)
        for (const char *down : lowered) name("C", up, down);
    b.layout();
}

// A chord diagram's root and modifier and the chord its name means (semitones above the root).
struct DiagramNameCase {
    // Indexes into chord_root_names and chord_modifier_suffixes, as makeChordWord takes them.
    int root, modifier;
    std::vector<int> tones;
};

const std::vector<DiagramNameCase> &diagramNameCases()
{
    // One row for each modifier, found by its index, so the rows must stay in the order of
    // chord_modifier_suffixes. A new modifier needs a new row here.
    static const std::vector<std::vector<int>> modifierTones = {
        {0, 4, 7},         {0, 3, 7},         {0, 3, 6},          {0, 4, 8},         {0, 5, 7},
        {0, 4, 7, 9},      {0, 4, 7, 10},     {0, 4, 7, 11},      {0, 4, 7, 10, 14}, {0, 4, 7, 14},
        {0, 3, 7, 9},      {0, 3, 7, 10},     {0, 3, 7, 11},      {0, 3, 7, 10, 14}, {0, 4, 7, 10, 14, 17},
        {0, 5, 7, 10},     {0, 4, 7, 10, 14, 21}, {0, 4, 7, 9, 14}, {0, 4, 6},       {0, 4, 6, 10},
        {0, 4, 8, 10},     {0, 4, 7, 11, 14}};
    static std::vector<DiagramNameCase> cases;
    // Filled on the first call only. Root 0 is paired with every modifier and each other root with
    // those where the two indexes add up to a multiple of 4: root 1 takes modifiers 3, 7, 11 and
    // so on.
    if (cases.empty()) {
        // Every modifier on every root: the root walks through the table as the modifiers do.
        for (int root = 0; root < CHORD_ROOT_COUNT; root++)
            for (int modifier = 0; modifier < CHORD_MODIFIER_COUNT; modifier++)
                if ((root + modifier) % 4 == 0 || root == 0)
                    cases.push_back({root, modifier, modifierTones[(size_t) modifier]});
    }
    return cases;
}

// Semitones of a LilyPond pitch such as "ees'" or "fisis''", middle C 0.
int lilyPitch(const std::string &pitch)
{
    // Indexed by letter from a, though the octave starts at c, so a and b hold the highest values.
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7};   // a b c d e f g
    // A value far below any pitch, so a word that is no note shows up as a mismatch.
    if (pitch.empty() || pitch[0] < 'a' || pitch[0] > 'g') return -1000;
    // A letter without marks lies in the octave below middle C, hence the 12 taken off. For
    // "ees'": 4 - 12 = -8, the flat gives -9, the ' gives 3.
    int value = steps[pitch[0] - 'a'] - 12;
    for (size_t i = 1; i < pitch.size(); i++) {
        // A match takes two letters, so i moves on once more. The two-letter endings are tried
        // before the single s, which is left for forms such as "as" where the e is missing.
        if (pitch.compare(i, 2, "is") == 0) value++, i++;
        else if (pitch.compare(i, 2, "es") == 0) value--, i++;
        else if (pitch[i] == 's') value--;   // "as" and "es"
        else if (pitch[i] == '\'') value += 12;
        else if (pitch[i] == ',') value -= 12;
    }
    return value;
}

}   // namespace

TEST(LilyExportCompile, EveryChordNameCompilesAndMeansItsChord)
{
    if (system("lilypond --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "lilypond is not installed";
    const std::string dir = scratchDir() + "/chord_names";
    mkdir(dir.c_str(), 0700);
    ScoreBuilder b(1);
    everyChordName(b);
    const std::string ly = exportText(b.window());
    ASSERT_NE(ly.find("StaffAChords = \\new ChordNames {"), std::string::npos);
    std::ofstream(dir + "/every.ly") << ly;
    // The chords LilyPond builds from the table's texts, one display per case.
    const std::vector<ChordNameCase> &cases = chordNameCases();
    // Collects the table cases and the diagram names in one file, so LilyPond starts only once for
    // all of them. Each case prints a tag and then the notes LilyPond made of it.
    std::ofstream meaning(dir + "/meaning.ly");
    for (size_t i = 0; i < cases.size(); i++)
        meaning << "#(display \"@" << i << " \")\n\\displayLilyMusic \\chordmode { " << cases[i].text << "}\n";
    // The names over chord diagrams: every modifier, on the roots in turn.
    const std::vector<DiagramNameCase> &diagrams = diagramNameCases();
    std::vector<std::string> diagramTexts;
    for (size_t i = 0; i < diagrams.size(); i++) {
        // Any table entry serves as the diagram, since only the name is exported here, and that
        // comes from the root and modifier in the chord word.
        KivFreeChord chord(chord_table, 0, makeChordWord(diagrams[i].root, diagrams[i].modifier, CHORD_SHOW_TEXT),
                           b.window());
        char *buffer = nullptr;
        size_t size = 0;
        FILE *text = open_memstream(&buffer, &size);
        // Reset for each chord so that every text carries its duration and can stand alone in its
        // own \chordmode block.
        unsigned int last = 0;
        KivChordPainter::exportLilyChordName(text, &chord, NOTE_4, 0, &last);
        fclose(text);
        diagramTexts.emplace_back(buffer, size);
        free(buffer);
        meaning << "#(display \"@d" << i << " \")\n\\displayLilyMusic \\chordmode { " << diagramTexts.back() << "}\n";
    }
    // This stream is still open, so it has to be closed before LilyPond reads the file.
    meaning.close();
    const std::string script = "cd '" + dir +
                               "' || exit 1\n"
                               "lilypond --loglevel=WARN every.ly > every.err 2>&1 &\n"
                               "lilypond --loglevel=WARN -dno-print-pages meaning.ly > meaning.out 2>&1 &\n"
                               "wait\n";
    ASSERT_EQ(system(script.c_str()), 0);
    const std::string err = readFile(dir + "/every.err");
    EXPECT_EQ(err.find("error:"), std::string::npos) << err;
    EXPECT_EQ(err.find("warning: barcheck failed"), std::string::npos) << err;
    struct stat info;
    EXPECT_EQ(stat((dir + "/every.pdf").c_str(), &info), 0);

    const std::string out = readFile(dir + "/meaning.out");
    EXPECT_EQ(out.find("error:"), std::string::npos) << out;
    // The pitches LilyPond built for a tag, in semitones above middle C.
    auto built = [&out](const std::string &tag) {
        // An empty result means that the tag or its chord was not found. The callers stop on it
        // before they read the first tone.
        std::vector<int> tones;
        size_t at = out.find(tag);
        if (at == std::string::npos) return tones;
        // Takes the first pair of angle brackets after the tag, the way LilyPond displays a chord.
        size_t open = out.find('<', at), close = out.find('>', at);
        if (open == std::string::npos || close == std::string::npos || open > close) return tones;
        std::istringstream pitches(out.substr(open + 1, close - open - 1));
        std::string pitch;
        while (pitches >> pitch) tones.push_back(lilyPitch(pitch));
        return tones;
    };
    for (size_t i = 0; i < cases.size(); i++) {
        // The closing blank is part of the tag; without it "@1" would also match "@12". The
        // diagram tags have a d, so the two series cannot meet.
        std::vector<int> tones = built("@" + std::to_string(i) + " ");
        ASSERT_FALSE(tones.empty()) << cases[i].text << "\n" << out;
        // Runs from the top down so that the root is subtracted last. Going up, it would turn to 0
        // first and leave the others unchanged. For example 9, 12, 16 becomes 0, 3, 7.
        for (size_t k = tones.size(); k-- > 0;) tones[k] -= tones[0];
        EXPECT_EQ(tones, cases[i].tones) << cases[i].root << " / " << (cases[i].up ? cases[i].up : "-") << " / "
                                         << (cases[i].down ? cases[i].down : "-") << " -> " << cases[i].text;
    }
    // The pitch class of each of the 17 root names. Sharp and flat spellings of one tone have
    // separate entries, so values such as 1 and 3 occur twice.
    static const int rootTones[CHORD_ROOT_COUNT] = {0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11};
    for (size_t i = 0; i < diagrams.size(); i++) {
        const std::string what = std::string(chord_root_names[diagrams[i].root]) +
                                 chord_modifier_suffixes[diagrams[i].modifier] + " -> " + diagramTexts[i];
        std::vector<int> tones = built("@d" + std::to_string(i) + " ");
        ASSERT_FALSE(tones.empty()) << what << "\n" << out;
        // Compares the root without its octave. The second modulo is needed because % keeps the
        // sign in C++: -1 becomes 11.
        EXPECT_EQ(((tones[0] % 12) + 12) % 12, rootTones[diagrams[i].root]) << what;
        for (size_t k = tones.size(); k-- > 0;) tones[k] -= tones[0];
        EXPECT_EQ(tones, diagrams[i].tones) << what;
    }
}
