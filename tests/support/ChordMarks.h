#ifndef CHORD_MARKS_H
#define CHORD_MARKS_H

// Chord-painter tests: the marks the painter reports (lines, dots, texts) while a recorder
// lives, and a wrapper for death tests of code that ends through KivResource::Abort.

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "placeables/KivChordPainter.h"
#include "resources/KivDialogRunner.h"

// Runs code that ends the program through KivResource::Abort, whose text goes to standard
// output: the death test reads standard error.
template <typename F>
void aborting(F code)
{
    fflush(stdout);
    dup2(2, 1);
    KivScriptedResponder responder;
    KivDialogRunner::setResponder(&responder);
    code();
}

struct MarkRecorder {
    std::vector<KivChordMark> marks;
    MarkRecorder() { KivChordPainter::setMarkHook(&MarkRecorder::hook, this); }
    ~MarkRecorder() { KivChordPainter::setMarkHook(nullptr, nullptr); }
    MarkRecorder(const MarkRecorder &) = delete;
    MarkRecorder &operator=(const MarkRecorder &) = delete;
    static void hook(void *data, const KivChordMark &mark) { static_cast<MarkRecorder *>(data)->marks.push_back(mark); }

    std::vector<KivChordMark> of(KivChordMark::Kind kind) const
    {
        std::vector<KivChordMark> out;
        for (const KivChordMark &m : marks)
            if (m.m_kind == kind) out.push_back(m);
        return out;
    }
    std::vector<KivChordMark> linesOfWidth(double width) const
    {
        std::vector<KivChordMark> out;
        for (const KivChordMark &m : of(KivChordMark::LINE))
            if (std::fabs(m.m_width - width) < 1e-9) out.push_back(m);
        return out;
    }
    const KivChordMark *text(const std::string &t) const
    {
        for (const KivChordMark &m : marks)
            if (m.m_kind == KivChordMark::TEXT && m.m_text == t) return &m;
        return nullptr;
    }
};

#endif
