// Every range the score-file reader checks, on both sides of each bound: the value at the
// bound is read (and written back the same), the next one beyond it is refused with the reader's
// message and the line it stands on, and the score in the window stays as it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "support/Corpus.h"
#include "support/LayoutDriver.h"
#include "support/SavedScore.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/TraceCapture.h"
#include "support/VoiceElements.h"

namespace {

// A one-staff score with a key change, dotted and tuplet chords, beams, a tempo mark, a volume
// mark and a text that changes tempo and channel, as saved.
std::string recordsScore()
{
    // The patterns in the range table are cut from this score's saved text, so a change to a
    // pitch, a length or a setting here can leave a pattern without a match; the test then stops
    // at its ASSERT_NE.
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60, 64}, NOTE_8, 1).chord({62}, NOTE_16);
    b.beginTuplet(3).chord({60}, NOTE_8).chord({62}, NOTE_8).chord({64}, NOTE_8).endTuplet();
    b.chord({65}, NOTE_2);
    b.keyChange(0, NOTE_2, 2);
    b.layout();
    KivVoice *v = b.staff(0)->m_voices[0];
    new KivTempoSign(NOTE_4, 120, at(v, 0), 0.0, -2.0, true);
    new KivVolumeSign(VOL_F, at(v, 1), 0.0, 1.0, true);
    KivFreeTextSettings s;
    // The tempo 100 and channel 5 come back in the saved text line as "1 100" and "1 5". The
    // table's rows for the text use them as fixed surroundings of the value under test, so they
    // have to agree with these settings.
    s.m_enable_channel = true;
    s.m_channel = 5;
    s.m_enable_tempo = true;
    s.m_tempo = 100;
    new KivFreeText("Solo", nullptr, s, at(v, 2), 0.0, -1.5, true);
    LayoutDriver::layout(b.window(), nullptr);
    return savedScoreText(b.window());
}

struct LoadResult {
    bool ok = false;
    std::string output;
};

LoadResult load(KivMainWindow *window, const std::string &text)
{
    // restoreScore reads from a FILE, so the text goes through a temporary one. The rewind brings
    // the position back to the start and is also what C requires between writing to a stream and
    // reading from it.
    FILE *in = tmpfile();
    fwrite(text.data(), 1, text.size(), in);
    rewind(in);
    LoadResult r;
    captureTrace();
    r.ok = window->restoreScore(in, "ranges.kiv");
    r.output = takeTrace();
    fclose(in);
    return r;
}

int lineAt(const std::string &text, size_t position)
{
    int line = 1;
    for (size_t i = 0; i < position; i++) line += text[i] == '\n';
    return line;
}

// The line of a text that holds the start of a pattern, or the text's music when none does.
std::string lineOf(const std::string &text, const std::string &start)
{
    size_t at = text.find(start);
    if (at == std::string::npos) {
        const size_t music = text.find("VOICE 0\n");
        if (music == std::string::npos) return text;
        // The 8 skips "VOICE 0" and its newline, so the position falls on the first character of
        // the voice's music.
        at = music + 8;
    }
    // Without a newline before the position the line starts at 0, and without one after it npos
    // makes substr run to the end of the text.
    const size_t from = text.rfind('\n', at);
    const size_t to = text.find('\n', at);
    const size_t first = from == std::string::npos ? 0 : from + 1;
    return text.substr(first, to == std::string::npos ? std::string::npos : to - first);
}

struct Value {
    const char *text;
    bool read;
    const char *savedAs = nullptr;   // where the writer writes a read value in a form of its own
};

// A pattern without "@" is replaced as a whole by the value. The message is compared letter for
// letter, so it keeps the reader's own spelling, such as "volume valueexpected".
struct Range {
    const char *what;
    const char *pattern;   // in the saved score; "@" stands for the value
    std::vector<Value> values;
    const char *message;
    // Example: the tuplet pattern starts at the word TUPLETS, while its value stands on the next
    // line, so that row gives 1.
    int linesBelow = 0;    // the refused value stands that many lines below the pattern's start
};

}   // namespace

TEST(ReaderRanges, EveryScoreFileRangeOnBothSidesOfItsBounds)
{
    const std::string base = recordsScore();
    ASSERT_FALSE(base.empty());
    const std::string highest = std::to_string(KivSystem::MAX_FILE_MEASURE_COUNT);
    // Built from the limits, these strings make the rows follow when a limit changes. The table
    // keeps only their c_str() pointers, so the strings have to live, unchanged, as long as the
    // table does.
    const std::string beyond = std::to_string(KivSystem::MAX_FILE_MEASURE_COUNT + 1);
    const std::string staffs = std::to_string(MAX_STAFFS + 1);
    // The upbeat row tests one below and one above 46126080, a 4/4 measure, which is four times
    // the 11531520 saved for the quarter of the tempo mark. A refused value need not lie beyond an
    // end: denominator 3 stands between 2 and 16 and is refused as well.
    const Range ranges[] = {
        {"file version", "KIVO version @\n", {{"0", false}, {"25", false}}, "version number expected"},
        {"spacement", "SPACEMENT @\n",
         {{"0.399999", false}, {"0.400000", true}, {"2.000000", true}, {"2.000001", false}},
         "SPACEMENT value expected"},
        {"scale", "SCALE @\n", {{"27", false}, {"28", true}, {"72", true}, {"73", false}}, "SCALE value expected"},
        {"numerator", "NUMERATOR @\n", {{"0", false}, {"1", true}, {"20", true}, {"21", false}},
         "NUMERATOR value expected"},
        {"denominator", "DENOMINATOR @\n", {{"1", false}, {"2", true}, {"16", true}, {"17", false}, {"3", false}},
         "DENOMINATOR value expected"},
        {"time signature symbol", "TIMESIG_SYMBOL @\n", {{"-1", false}, {"0", true}, {"2", true}, {"3", false}},
         "TIMSIG_SYMBOL value expected"},
        {"tempo", "TEMPOINVERSE @\n", {{"199", false}, {"200", true}, {"3000", true}, {"3001", false}},
         "TEMPO INVERSE VALUE value expected"},
        {"upbeat: 0 to a 4/4 measure", "UPBEAT_INVERSE @\n",
         {{"-1", false}, {"0", true}, {"46126079", true}, {"46126081", false}, {"-2147483648", false}},
         "UPBEAT_INVERSE VALUE value expected"},
        {"staff count", "STAFFS @\n", {{"0", false}, {staffs.c_str(), false}}, "STAFF COUNT value expected"},
        {"key", "  KEY: @ ", {{"-7", false}, {"-6", true}, {"6", true}, {"7", false}}, "KEY value expected"},
        {"channel", "CHANNEL: @ ", {{"-1", false}, {"0", true}, {"15", true}, {"16", false}},
         "CHANNEL number expected"},
        {"volume of voice 1", "VOL: @ 64", {{"-1", false}, {"0", true}, {"127", true}, {"128", false}},
         "volume valueexpected"},
        {"program of voice 1", "MIDIPGM: @ 0", {{"-1", false}, {"0", true}, {"127", true}, {"128", false}},
         "PROGRAM number expected"},
        {"transposed play", "PLAY_TRANSPOSED: @\n", {{"-25", false}, {"-24", true}, {"24", true}, {"25", false}},
         "play transposed value expected"},
        {"special measure number", "MUSIC\n", {{"SPEC_MEASURES\n( 100001 DOUBLE_BAR )\nMUSIC\n", false}},
         "measure number expected", 1},
        {"measure count", "SYSTEM 0: @ MEASURES", {{"-1", false}, {beyond.c_str(), false}}, "Bad measure count"},
        {"key change", "(KEYSIG, @, ", {{"-7", false}, {"-6", true}, {"6", true}, {"7", false}},
         "keysig number expected"},
        {"note line", "(<2>nu 32, 1  { _@  } )",
         {{"-31", false}, {"-30", true}, {"30", true, "(<2>nd 32, 0  { _30  } )"}, {"31", false}},
         "line expected(2)"},
        {"note head", "(<2>nu 32, 1  { _-1 @ } )",
         {{" [ head : 0 ] ", false},
          {" [ head : 1 ] ", true, "(<2>nu 32, 1  { _-1  [  head :  1  ] } )"},
          {" [ head : 14 ] ", true, "(<2>nu 32, 1  { _-1  [  head :  14  ] } )"},
          {" [ head : 15 ] ", false}},
         "head value expected(2)"},
        {"dots", "1  D @  {", {{"-1", false}, {"2", true}, {"3", false}}, "dotcount expected"},
        {"tuplet value", "TUPLETS\n( @ ;3  , 4  , 5 )", {{"1", false}, {"2", true}, {"13", true}, {"14", false}},
         "tuplet val expected", 1},
        {"beam slope", "{ _1  } @)", {{"BEAM_SLOPE_OFFS: -8 ", false}, {"BEAM_SLOPE_OFFS: 8 ", false}},
         "beam slope offset value expected"},
        {"volume mark", "VOL_F @ )", {{"-1", false}, {"0", true}, {"127", true}, {"128", false}},
         "Midi volume expected"},
        {"tempo mark", "TEMPO_SIGN 11531520 0 @)", {{"9", false}, {"10", true}, {"999", true}, {"1000", false}},
         "TEMPO val expected"},
        {"text's tempo", "Sans 0.500000 0 64 1 @ 0 -1",
         {{"9", false}, {"10", true}, {"999", true}, {"1000", false}}, "tempo expected"},
        {"text's channel", "Sans 0.500000 0 64 1 100 0 -1 1 @ 0 0 0",
         {{"-1", false}, {"0", true}, {"15", true}, {"16", false}}, "channel expected"},
        {"text's program", "Sans 0.500000 0 64 1 100 0 @ 1 5", {{"-1", true}, {"127", true}, {"128", false}},
         "midi_pgm expected"},
        {"text's slant", "Sans 0.500000 0 64 1 100 0 -1 1 5 0 @ 0  )",
         {{"-1", false}, {"0", true}, {"2", true}, {"3", false}}, "unknown slant"},
    };

    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    ASSERT_TRUE(load(w, base).ok);
    const std::string before = ScoreDump::dump(w);
    for (const Range &range : ranges) {
        const std::string pattern = range.pattern;
        // Example: "SCALE @" with its newline splits into the head "SCALE " and the newline as
        // tail; value 28 then gives "SCALE 28" and the newline.
        const size_t at = pattern.find('@');
        const std::string head = at == std::string::npos ? pattern : pattern.substr(0, at);
        const std::string tail = at == std::string::npos ? "" : pattern.substr(at + 1);
        // Only the first match is used, so a head must not occur earlier in the saved text than at
        // the record it is meant for.
        const size_t where = base.find(head);
        ASSERT_NE(where, std::string::npos) << range.what;
        // The old value is whatever stands between head and tail. It may be empty, and the new
        // value is then simply inserted. The tail itself stays in the text, as the replacement
        // ends before it.
        const size_t end = at == std::string::npos ? where + head.size() : base.find(tail, where + head.size());
        ASSERT_NE(end, std::string::npos) << range.what;
        for (const Value &value : range.values) {
            SCOPED_TRACE(std::string(range.what) + " " + value.text);
            std::string text = base;
            const std::string written = at == std::string::npos ? value.text : head + value.text;
            text.replace(where, end - where, written);
            const LoadResult r = load(w, text);
            if (value.read) {
                EXPECT_TRUE(r.ok) << r.output;
                const std::string again = savedScoreText(w);
                const std::string saved = value.savedAs != nullptr ? value.savedAs : written + tail;
                EXPECT_NE(again.find(saved), std::string::npos) << "written back as:\n" << lineOf(again, head);
                // An accepted value has changed the score, so the base goes back in; otherwise the
                // next refused value would be compared with a dump that no longer fits.
                ASSERT_TRUE(load(w, base).ok);
                continue;
            }
            EXPECT_FALSE(r.ok);
            const int line = lineAt(text, where) + range.linesBelow;
            // The reader's own trace may come first; the error is the last line.
            const std::string error =
                "Error loading ranges.kiv: line " + std::to_string(line) + ": " + range.message + "\n";
            // The size is tested first because the subtraction is unsigned and would wrap round if
            // the output were shorter than the message.
            EXPECT_TRUE(r.output.size() >= error.size() &&
                        r.output.compare(r.output.size() - error.size(), error.size(), error) == 0)
                << r.output;
            EXPECT_EQ(ScoreDump::dump(w), before);
        }
    }
}

// The file that showed the missing check: an upbeat of -2147483648 was read as 2147483648 and
// written back folded into the measure.
TEST(ReaderRanges, TheUpbeatReproIsRefusedWithItsLine)
{
    const std::string path = corpusDir() + "/../repro/upbeat-min.kiv";
    FILE *in = fopen(path.c_str(), "r");
    if (in == nullptr) GTEST_SKIP() << path << " not found";
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    // 5 is a mark to recognise: if the refused load had already stored an upbeat of its own, the
    // last check would not find it again.
    w->m_upbeat_inverse = 5;
    captureTrace();
    const bool ok = w->restoreScore(in, "upbeat-min.kiv");
    const std::string output = takeTrace();
    fclose(in);
    EXPECT_FALSE(ok);
    // Here the whole output must match, so the reader may write nothing else before or after the
    // error.
    EXPECT_EQ(output, "Error loading upbeat-min.kiv: line 11: UPBEAT_INVERSE VALUE value expected\n");
    EXPECT_EQ(w->m_upbeat_inverse, 5u);
}
