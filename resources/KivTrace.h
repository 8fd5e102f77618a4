#ifndef KIV_TRACE_H
#define KIV_TRACE_H

// Where the program's trace lines go (diagnostics before an internal error, reader traces):
// standard output by default, flushed after each write. Tests install a sink that keeps them.

#include <string>

class KivTraceSink {
public:
    virtual ~KivTraceSink() = default;
    virtual void write(const char* text) = 0;
};

class KivTrace {
public:
    KivTrace() = delete;
    static void write(const char* text);
    static void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Null restores standard output.
    static void setSink(KivTraceSink* sink) { m_sink = sink; }
    static KivTraceSink* getSink() { return m_sink; }

private:
    static KivTraceSink* m_sink;
};

// Keeps every line written.
class KivRecordingTrace : public KivTraceSink {
public:
    void write(const char* text) override { m_text += text; }
    std::string m_text;
};

#endif
