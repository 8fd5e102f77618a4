#include "importers/KivImporter.h"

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
