/*
 * Passes whole-import steps on to the part records: rewinding and the finished test stop at
 * m_partcount, capped at MAX_PARTS, while releasing and deleting go through the whole array.
 */
#include "importers/KivImporter.h"

KivImporter::~KivImporter()
{
    for (KivImporterPart &part : m_parts) part.deleteElements();
}

void KivImporter::releaseTakenElements()
{
    for (KivImporterPart &part : m_parts) part.releaseTakenElements();
}

void KivImporter::rewindLastMeasure()
{
    int count = m_partcount < MAX_PARTS ? m_partcount : MAX_PARTS;
    for (int i = 0; i < count; i++) m_parts[i].rewindLastMeasure();
}

bool KivImporter::allPartsFinished() const
{
    int count = m_partcount < MAX_PARTS ? m_partcount : MAX_PARTS;
    for (int i = 0; i < count; i++) {
        if (!m_parts[i].isFinished()) return false;
    }
    return true;
}
