#include "importers/KivImporter.h"

#include "score/KivChordOrRest.h"

KivImporter::~KivImporter()
{
    for (KivImporterPart &part : m_parts) {
        for (int v = 0; v < KivImporterPart::VOICES; v++) {
            GList *untaken = part.m_last_taken[v] ? part.m_last_taken[v]->next : part.m_voices[v];
            for (GList *l = untaken; l; l = l->next) delete (KivChordOrRest *) l->data;
            g_list_free(part.m_voices[v]);
            part.m_voices[v] = nullptr;
        }
    }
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
