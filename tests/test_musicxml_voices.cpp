// MusicXML voice numbers the reader cannot keep: voices 1 to 4 are read, any other number (0,
// negative, INT_MIN, INT_MAX) drops its notes, and a file left with no notes is refused with a
// message before the paper is asked for.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"
#include "support/ScoreBuilder.h"
#include "support/ScoreDump.h"
#include "support/TraceCapture.h"

namespace {

// The score holds one part, one measure and one note, so dropping that note leaves the file with
// nothing to read. The voice text is pasted in unescaped and must be plain digits with an optional
// minus.
std::string scoreWithVoice(const std::string &voice)
{
    return "<?xml version=\"1.0\"?>\n<score-partwise><part-list><score-part id=\"P1\"><part-name>A</part-name>"
           "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions>"
           "</attributes><note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><voice>" +
           voice + "</voice></note></measure></part></score-partwise>\n";
}

// The importer reads from its open m_file, so the text goes through a temporary file. Without the
// rewind, reading would start at the end of what was just written.
bool readText(KivMusicXMLImport &importer, const std::string &text)
{
    FILE *in = tmpfile();
    fwrite(text.data(), 1, text.size(), in);
    rewind(in);
    importer.m_file = in;
    captureTrace();
    const bool ok = importer.import();
    takeTrace();
    fclose(in);
    // The helper owns the stream, so the pointer is cleared once it is closed and the importer
    // keeps no dead FILE.
    importer.m_file = nullptr;
    return ok;
}

}   // namespace

TEST(MusicXMLVoices, VoicesOneToFourAreReadOthersDroppedAndNothingLeftIsRefused)
{
    // 1 and 4 are the ends of the accepted range, 0 and 5 lie just outside it, and the last two
    // are the limits of a 32-bit int.
    const struct {
        const char *voice;
        bool read;
    } cases[] = {{"1", true}, {"4", true}, {"0", false}, {"5", false}, {"-1", false},
                 {"-2147483648", false}, {"2147483647", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.voice);
        // A new importer for each case keeps the part count and error text of one from reaching
        // the next.
        KivMusicXMLImport importer;
        const bool ok = readText(importer, scoreWithVoice(c.voice));
        EXPECT_EQ(c.read, ok);
        if (c.read) {
            EXPECT_EQ(1, importer.m_partcount);
        } else {
            EXPECT_EQ(0, importer.m_partcount);
            EXPECT_STREQ("no notes in voices 1 to 4", importer.getErrorText());
        }
    }
}

TEST(MusicXMLVoices, AFileWithoutNotesInVoicesOneToFourKeepsTheScoreAndSaysWhy)
{
    KivScriptedResponder responder;
    // The runner gets the address of a local, so it is set back to null before the test returns.
    KivDialogRunner::setResponder(&responder);
    ScoreBuilder b(1);
    b.voice(0, 0).chord({60}, NOTE_2).rest(NOTE_2);
    b.layout();
    const std::string before = ScoreDump::dump(b.window());
    const std::string path = std::string(KIVO_TEST_OUTPUT_DIR) + "/voice-int-min.xml";
    FILE *out = fopen(path.c_str(), "w");
    fputs(scoreWithVoice("-2147483648").c_str(), out);
    fclose(out);
    KivMusicXMLImport importer;
    captureTrace();
    EXPECT_FALSE(b.window()->do_import(&importer, path.c_str(), true));
    takeTrace();
    // The message comes instead of the paper dialog.
    for (const KivShownDialog &shown : responder.shown()) EXPECT_EQ(std::string::npos, shown.m_title.find("Paper"));
    // This one is an ASSERT because the next line dereferences the dialog.
    ASSERT_NE(nullptr, responder.last());
    EXPECT_NE(std::string::npos, responder.last()->m_text.find("no notes in voices 1 to 4")) << responder.last()->m_text;
    EXPECT_EQ(before, ScoreDump::dump(b.window()));
    KivDialogRunner::setResponder(nullptr);
}
