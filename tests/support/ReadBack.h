#ifndef READ_BACK_H
#define READ_BACK_H

// A saved score read into a window as Open reads it, with the trace the reader printed.

#include <cstdio>
#include <string>

#include "mainwindow/KivMainWindow.h"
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

#endif
