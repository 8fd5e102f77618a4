// Writes a MusicXML file of about 1 MB (4 parts) and one of about 10 MB (32 parts) of notes,
// chords, ties, triplets and lyrics, then imports each into a window, the layout included.
// Prints the time of each import.

#include <chrono>
#include <cstdio>
#include <string>

#include <glib.h>
#include <unistd.h>

#include "importers/KivMusicXMLImport.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"

namespace {

// Indexed with step % 7, so a growing step wraps round the seven letters: step 9 gives index 2, E.
// The octave is passed separately and doesn't rise on a wrap.
const char *const STEPS = "CDEFGAB";

// Appends one note element. The extra text goes in raw after the type, so it must be whole,
// well-formed elements ending in their own newline, or be empty.
void writeNote(std::string &out, int step, int octave, int duration, const char *type, const char *extra)
{
    // snprintf cuts whatever doesn't fit, which would drop the closing note tag and break the XML.
    // The longest extra in use, the triplet's, fits with room to spare; check the size before
    // passing a longer one.
    char buffer[512];
    snprintf(buffer, sizeof buffer,
             "      <note>\n        <pitch>\n          <step>%c</step>\n          <octave>%d</octave>\n"
             "        </pitch>\n        <duration>%d</duration>\n        <voice>1</voice>\n"
             "        <type>%s</type>\n%s      </note>\n",
             STEPS[step % 7], octave, duration, type, extra);
    out += buffer;
}

// One 4/4 measure at divisions 6: a chord, a tied pair of eighths, a triplet, a quarter with a
// syllable.
void writeMeasure(std::string &out, int number, int part)
{
    out += "    <measure number=\"" + std::to_string(number) + "\">\n";
    // Written in the first measure only; later measures of the part keep these settings. With 6
    // divisions to the quarter, an eighth is 3 and a triplet eighth 2, so every duration used here
    // is a whole number.
    if (number == 1)
        out += "      <attributes>\n        <divisions>6</divisions>\n        <key><fifths>0</fifths></key>\n"
               "        <time><beats>4</beats><beat-type>4</beat-type></time>\n"
               "        <clef><sign>G</sign><line>2</line></clef>\n      </attributes>\n";
    // Shifts the pitches by measure and part, so neighbours differ. Measure 1 of part 0 has s = 1:
    // the chord is D and F, the tied note E, the triplet D, E, F and the last note G.
    const int s = number + part;
    writeNote(out, s, 4, 6, "quarter", "");
    // The chord note shares the start of the note before it and adds no time. The measure is then
    // 6 + 3 + 3 + 3 * 2 + 6 = 24 divisions, four quarters.
    writeNote(out, s + 2, 4, 6, "quarter", "        <chord/>\n");
    writeNote(out, s + 1, 4, 3, "eighth", "        <tie type=\"start\"/>\n");
    writeNote(out, s + 1, 4, 3, "eighth", "        <tie type=\"stop\"/>\n");
    for (int i = 0; i < 3; i++)
        writeNote(out, s + i, 5, 2, "eighth",
                  "        <time-modification>\n          <actual-notes>3</actual-notes>\n"
                  "          <normal-notes>2</normal-notes>\n        </time-modification>\n");
    writeNote(out, s + 3, 4, 6, "quarter",
              "        <lyric number=\"1\">\n          <syllabic>single</syllabic>\n"
              "          <text>la</text>\n        </lyric>\n");
    out += "    </measure>\n";
}

std::string writeScore(int parts, int measures)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n  <part-list>\n";
    for (int p = 0; p < parts; p++)
        out += "    <score-part id=\"P" + std::to_string(p + 1) + "\"><part-name>Part " + std::to_string(p + 1) +
               "</part-name></score-part>\n";
    out += "  </part-list>\n";
    for (int p = 0; p < parts; p++) {
        // The id must equal the one given to this part in the part list above, which is also p +
        // 1.
        out += "  <part id=\"P" + std::to_string(p + 1) + "\">\n";
        for (int m = 1; m <= measures; m++) writeMeasure(out, m, p);
        out += "  </part>\n";
    }
    out += "</score-partwise>\n";
    return out;
}

// Returns the time of do_import() alone; making and deleting the window stay outside the clock.
// The page count goes out through the pointer, as -1 if the import failed, and is read before the
// window is deleted.
double importMs(const std::string &path, int *pages)
{
    KivMainWindow *window = new KivMainWindow();
    KivMusicXMLImport importer;
    auto t0 = std::chrono::steady_clock::now();
    const bool ok = window->do_import(&importer, path.c_str(), true);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    *pages = ok ? (int) g_list_length(window->m_pages) : -1;
    delete window;
    return ms;
}

}   // namespace

int main()
{
    KivScriptedResponder responder;
    responder.setDefaultResponse(GTK_RESPONSE_OK);
    KivDialogRunner::setResponder(&responder);
    gchar *dir = g_dir_make_tmp("kivo-bench-musicxml-XXXXXX", nullptr);
    // The second run has 32 * 140 = 4480 part measures against 4 * 112 = 448, hence ten times the
    // text. The names serve both as file names and as labels of the printed results.
    const struct {
        const char *name;
        int parts, measures;
    } runs[] = {{"musicxml_import_1mb_ms", 4, 112}, {"musicxml_import_10mb_ms", 32, 140}};
    int status = 0;
    for (const auto &run : runs) {
        const std::string text = writeScore(run.parts, run.measures);
        const std::string path = std::string(dir) + "/" + run.name + ".xml";
        FILE *f = fopen(path.c_str(), "w");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        int pages = 0;
        const double ms = importMs(path, &pages);
        printf("%d parts, %d measures, %zu bytes, %d pages\n", run.parts, run.measures, text.size(), pages);
        printf("BENCH %s %.1f ms\n", run.name, ms);
        // A failed import makes the exit status 1, but the remaining run still takes place and the
        // files are still removed.
        if (pages < 0) status = 1;
        remove(path.c_str());
    }
    rmdir(dir);
    g_free(dir);
    // The responder is a local of main, so the runner must let go of its pointer before main
    // returns.
    KivDialogRunner::setResponder(nullptr);
    return status;
}
