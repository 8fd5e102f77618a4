#ifndef READ_BACK_H
#define READ_BACK_H

// A saved score read into a window as Open reads it, with the trace the reader printed.

#include <cstdio>
#include <string>

#include "mainwindow/KivMainWindow.h"
#include "support/MainLoop.h"
#include "support/TraceCapture.h"

inline bool readScoreInto(KivMainWindow *window, const std::string &path, std::string *trace = nullptr)
{
    FILE *in = fopen(path.c_str(), "r");
    if (in == nullptr) return false;
    captureTrace();
    const bool read = window->restoreScore(in, path.c_str());
    const std::string text = takeTrace();
    fclose(in);
    if (trace != nullptr) *trace = text;
    return read;
}

// The text written to path and read into a new realised window, which stays open; false in *read
// when the reader refused it.
inline KivMainWindow *readTextIntoNewWindow(const std::string &path, const std::string &text, bool *read,
                                            std::string *trace = nullptr)
{
    FILE *out = fopen(path.c_str(), "w");
    if (out != nullptr) {
        fwrite(text.data(), 1, text.size(), out);
        fclose(out);
    }
    KivMainWindow *window = new KivMainWindow();
    window->createWindow(nullptr, nullptr);
    pumpMainLoop();
    *read = readScoreInto(window, path, trace);
    pumpMainLoop();
    return window;
}

#endif
