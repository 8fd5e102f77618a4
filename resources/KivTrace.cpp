// Trace output to standard output or to the installed sink.

#include "resources/KivTrace.h"

#include <cstdarg>
#include <cstdio>

#include <glib.h>

KivTraceSink* KivTrace::m_sink = nullptr;

void KivTrace::write(const char* text)
{
    if (text == nullptr) return;
    if (m_sink != nullptr) {
        m_sink->write(text);
        return;
    }
    fputs(text, stdout);
    fflush(stdout);
}

// Formats into a heap string of whatever length is needed and hands it to write, so an installed
// sink gets it too. The string is freed afterwards; a sink must copy it.
void KivTrace::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    gchar* text = g_strdup_vprintf(format, args);
    va_end(args);
    write(text);
    g_free(text);
}
