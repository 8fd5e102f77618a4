// Writes a Standard MIDI File shaped like a piano prelude and a four-voice fugue (six note
// tracks, a tempo change every quarter, 4/4) whose division is cut from 480 to 3: the same
// notes, 160 times longer, some 400 pages. Imports it into a window in a process of its own
// and prints the time of the import and the process's peak memory.

#include <chrono>
#include <cstdio>
#include <string>

#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/BenchSmfBytes.h"
#include "bench/BenchTiming.h"
#include "importers/KivMidiImporter.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"

namespace {

constexpr int QUARTER = 480;   // the ticks the notes are written in
constexpr int DIVISION = 3;    // the division the header gives

void endTrack(std::string &t)
{
    putVarLen(t, 0);
    t += std::string("\xff\x2f\x00", 3);
}

// 4/4 and a tempo between 72 and 78 bpm for every quarter.
std::string conductor(int quarters)
{
    std::string t;
    putVarLen(t, 0);
    t += std::string("\xff\x58\x04\x04\x02\x18\x08", 7);
    for (int q = 0; q < quarters; q++) {
        putVarLen(t, q == 0 ? 0 : QUARTER);
        const unsigned long usec = 60000000UL / (unsigned long) (72 + (q * 5) % 7);
        t += std::string("\xff\x51\x03", 3);
        t += (char) (usec >> 16);
        t += (char) (usec >> 8);
        t += (char) usec;
    }
    endTrack(t);
    return t;
}

// A track of notes one after another, each held a little short of its length, from the
// given start; pitches walk the range in steps of a third, every fifth note a sixth lower.
std::string voice(const char *name, int channel, int low, int high, unsigned long start, int count,
                  const int *lengths, int lengthCount)
{
    std::string t;
    putVarLen(t, 0);
    t += std::string("\xff\x03", 2);
    t += (char) std::string(name).size();
    t += name;
    unsigned long now = start, last = 0;
    int pitch = low;
    for (int i = 0; i < count; i++) {
        const unsigned long length = (unsigned long) lengths[i % lengthCount];
        pitch = i % 5 == 4 ? pitch - 9 : pitch + 3 + i % 2;
        if (pitch > high) pitch = low + (pitch - high) % 7;
        if (pitch < low) pitch = low + (low - pitch) % 5;
        putVarLen(t, now - last);
        t += (char) (0x90 | channel);
        t += (char) pitch;
        t += (char) (64 + (i * 7) % 30);
        putVarLen(t, length - 12);
        t += (char) (0x80 | channel);
        t += (char) pitch;
        t += (char) 64;
        last = now + length - 12;
        now += length;
    }
    endTrack(t);
    return t;
}

std::string writeFile()
{
    static const int prelude[] = {QUARTER / 4, QUARTER / 4, QUARTER / 2, QUARTER / 4, QUARTER / 4};
    static const int bass[] = {QUARTER, QUARTER, QUARTER / 2, QUARTER / 2};
    static const int fugue[] = {QUARTER / 2, QUARTER / 2, QUARTER, QUARTER / 2, QUARTER * 3 / 2, QUARTER / 2};
    const unsigned long fugueStart = 35UL * 4 * QUARTER;
    std::string tracks[] = {
        conductor(62 * 4),
        voice("Piano right", 0, 50, 81, 0, 415, prelude, 5),
        voice("Piano left", 0, 36, 64, 0, 134, bass, 4),
        voice("Fuga 1", 2, 64, 84, fugueStart, 160, fugue, 6),
        voice("Fuga 2", 3, 57, 79, fugueStart + 2 * 4 * QUARTER, 150, fugue, 6),
        voice("Fuga 3", 4, 48, 67, fugueStart + 4 * 4 * QUARTER, 130, fugue, 6),
        voice("Fuga 4", 5, 40, 62, fugueStart + 6 * 4 * QUARTER, 110, fugue, 6),
    };
    std::string file = "MThd";
    put32(file, 6);
    file += std::string("\x00\x01", 2);
    file += (char) 0;
    file += (char) (sizeof tracks / sizeof tracks[0]);
    file += (char) (DIVISION >> 8);
    file += (char) (DIVISION & 0xff);
    for (const std::string &t : tracks) chunk(file, "MTrk", t);
    return file;
}

}   // namespace

int main()
{
    KivScriptedResponder responder;
    responder.setDefaultResponse(GTK_RESPONSE_OK);
    KivDialogRunner::setResponder(&responder);
    gchar *dir = g_dir_make_tmp("kivo-bench-midi-long-XXXXXX", nullptr);
    const std::string bytes = writeFile();
    const std::string path = std::string(dir) + "/long.mid";
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);

    KivMainWindow *window = new KivMainWindow();
    const double before = peakMegabytes();
    KivMidiImporter importer(true, 80, 80, false, false, false, false);
    fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    const bool ok = window->do_import(&importer, path.c_str(), true);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double peak = peakMegabytes();
    const int pages = ok ? (int) g_list_length(window->m_pages) : -1;
    printf("%zu bytes at division %d, %d staves, %d pages; %.1f MB before the import\n", bytes.size(), DIVISION,
           window->m_staff_count, pages, before);
    printf("BENCH midi_import_long_ms %.1f ms\n", ms);
    printf("BENCH midi_import_long_peak_mb %.1f MB\n", peak);
    delete window;
    remove(path.c_str());
    rmdir(dir);
    g_free(dir);
    KivDialogRunner::setResponder(nullptr);
    return pages > 0 ? 0 : 1;
}
