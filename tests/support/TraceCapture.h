#ifndef TRACE_CAPTURE_H
#define TRACE_CAPTURE_H

// Keeps the program's trace lines between captureTrace() and takeTrace(), which answers them and
// sends later traces to standard output again.

#include <string>

#include "resources/KivTrace.h"

inline KivRecordingTrace &traceRecorder()
{
    static KivRecordingTrace recorder;
    return recorder;
}

inline void captureTrace()
{
    traceRecorder().m_text.clear();
    KivTrace::setSink(&traceRecorder());
}

inline std::string takeTrace()
{
    KivTrace::setSink(nullptr);
    std::string text = traceRecorder().m_text;
    traceRecorder().m_text.clear();
    return text;
}

#endif
