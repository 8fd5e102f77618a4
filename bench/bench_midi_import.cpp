// Writes a Standard MIDI File of 20,000 notes and one of 80,000 notes on 8 tracks, with a tempo
// change in every measure and slightly uneven timing, then imports each into a window: read,
// quantise, convert, build and lay out. Prints the time of each import.

#include <chrono>
#include <cstdio>
#include <string>

#include <glib.h>
#include <unistd.h>

#include "bench/BenchSmfBytes.h"
#include "importers/KivMidiImporter.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"

namespace {

constexpr int DIVISION = 480;
constexpr int TRACKS = 8;

// The conductor track: 4/4, then a tempo for every measure between 96 and 136 bpm.
std::string conductor(int measures)
{
    std::string t;
    putVarLen(t, 0);
    t += std::string("\xff\x58\x04\x04\x02\x18\x08", 7);
    for (int m = 0; m < measures; m++) {
        putVarLen(t, m == 0 ? 0 : 4 * DIVISION);
        const unsigned long bpm = 96 + (unsigned long) ((m * 7) % 41);
        const unsigned long usec = 60000000UL / bpm;
        t += std::string("\xff\x51\x03", 3);
        t += (char) (usec >> 16);
        t += (char) (usec >> 8);
        t += (char) usec;
    }
    putVarLen(t, 0);
    t += std::string("\xff\x2f\x00", 3);
    return t;
}

// One track of notes: eighths and quarters, every fourth beat a two-note chord, starts a few
// ticks early or late; a range that differs from track to track.
std::string notes(int track, int count)
{
    std::string t;
    putVarLen(t, 0);
    t += std::string("\xff\x03\x06", 3) + "Track" + (char) ('1' + track);
    const int channel = track == 7 ? 9 : track;
    const int base = 36 + track * 6;
    unsigned long now = 0, last = 0;
    int written = 0;
    for (int i = 0; written < count; i++) {
        const unsigned long length = (i % 3 == 0) ? DIVISION : DIVISION / 2;
        const int jitter = ((i * 13) % 9) - 4;
        const unsigned long start = now + (unsigned long) (jitter > 0 ? jitter : 0);
        const int pitch = base + (i * 5) % 24;
        const bool chord = i % 4 == 0 && written + 1 < count;
        putVarLen(t, start - last);
        t += (char) (0x90 | channel);
        t += (char) pitch;
        t += (char) (70 + (i % 5) * 8);
        if (chord) {
            putVarLen(t, 0);
            t += (char) (pitch + 4);
            t += (char) 80;
        }
        putVarLen(t, length - 10);
        t += (char) (0x80 | channel);
        t += (char) pitch;
        t += (char) 64;
        if (chord) {
            putVarLen(t, 0);
            t += (char) (0x80 | channel);
            t += (char) (pitch + 4);
            t += (char) 64;
        }
        last = start + length - 10;
        now += length;
        written += chord ? 2 : 1;
    }
    putVarLen(t, 0);
    t += std::string("\xff\x2f\x00", 3);
    return t;
}

std::string writeFile(int noteCount)
{
    const int perTrack = noteCount / TRACKS;
    // Notes average 2/3 of a quarter, chords add a quarter more notes.
    const int measures = perTrack * 2 / 3 / 4 / 5 * 4 - 1;
    std::string file = "MThd";
    put32(file, 6);
    file += std::string("\x00\x01", 2);
    file += (char) 0;
    file += (char) (TRACKS + 1);
    file += (char) (DIVISION >> 8);
    file += (char) (DIVISION & 0xff);
    chunk(file, "MTrk", conductor(measures));
    for (int track = 0; track < TRACKS; track++) chunk(file, "MTrk", notes(track, perTrack));
    return file;
}

double importMs(const std::string &path, int *pages, int *staves)
{
    KivMainWindow *window = new KivMainWindow();
    KivMidiImporter importer(true, 80, 80, false, false, false, false);
    auto t0 = std::chrono::steady_clock::now();
    const bool ok = window->do_import(&importer, path.c_str(), true);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    *pages = ok ? (int) g_list_length(window->m_pages) : -1;
    *staves = window->m_staff_count;
    delete window;
    return ms;
}

// The reading and quantising alone, without a score.
double quantiseMs(const std::string &path)
{
    KivMidiImporter importer(true, 80, 80, false, false, false, false);
    importer.m_file = fopen(path.c_str(), "rb");
    auto t0 = std::chrono::steady_clock::now();
    bool ok = importer.import() && importer.convertToNotes();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    fclose(importer.m_file);
    importer.m_file = nullptr;
    return ok ? ms : -1.0;
}

}   // namespace

int main()
{
    KivScriptedResponder responder;
    responder.setDefaultResponse(GTK_RESPONSE_OK);
    KivDialogRunner::setResponder(&responder);
    gchar *dir = g_dir_make_tmp("kivo-bench-midi-XXXXXX", nullptr);
    const struct {
        const char *name;
        int notes;
    } runs[] = {{"midi_import_20k_ms", 20000}, {"midi_import_80k_ms", 80000}};
    int status = 0;
    for (const auto &run : runs) {
        const std::string bytes = writeFile(run.notes);
        const std::string path = std::string(dir) + "/" + run.name + ".mid";
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        int pages = 0, staves = 0;
        // Unmatched note-offs and the like are reported on the way; keep the figures readable.
        fflush(stdout);
        const double ms = importMs(path, &pages, &staves);
        const double quantise = quantiseMs(path);
        printf("%d notes, %zu bytes, %d staves, %d pages; read and quantised alone in %.1f ms\n", run.notes,
               bytes.size(), staves, pages, quantise);
        printf("BENCH %s %.1f ms\n", run.name, ms);
        if (pages < 0) status = 1;
        remove(path.c_str());
    }
    rmdir(dir);
    g_free(dir);
    KivDialogRunner::setResponder(nullptr);
    return status;
}
