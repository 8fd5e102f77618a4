#include "importers/KivImporterPart.h"

bool KivImporterPart::isFinished() const
{
    for (int v = 0; v < VOICES; v++) {
        if (!m_finished[v]) return false;
    }
    return true;
}

bool KivImporterPart::isEmpty() const
{
    for (int v = 0; v < VOICES; v++) {
        if (m_voices[v]) return false;
    }
    return true;
}

void KivImporterPart::rewindLastMeasure()
{
    // The node before the last measure's first one: taking resumes right
    // after it, so that measure is taken again. Nothing taken yet, or the
    // measure began at the list's start: taking starts from the front.
    for (int v = 0; v < VOICES; v++) {
        m_last_taken[v] = m_measure_start[v] ? m_measure_start[v]->prev : nullptr;
    }
}

void KivImporterPart::copyFrom(const KivImporterPart &other)
{
    // The two records share the lists afterwards; the caller drops the source.
    if (&other != this) *this = other;
}
