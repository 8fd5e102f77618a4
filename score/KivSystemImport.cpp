// Import operations of systems and staves: a measure from every part record, taking it back,
// the tuplet ends of the built system, and the clean-ups after an import.

#include "importers/KivImporterPart.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

void KivStaff::appendElementsOfMeasureLength(KivImporterPart *part, unsigned long long length, bool wholeMeasure)
{
    for (KivVoice *v : m_voices)
        if (v) v->appendElementsOfMeasureLength(part, length, wholeMeasure);
}

void KivStaff::removeLastImported()
{
    for (KivVoice *v : m_voices)
        if (v) v->removeLastImported();
}

bool KivStaff::setTupletEnds()
{
    for (KivVoice *v : m_voices)
        if (v && !v->setTupletEnds()) return false;
    return true;
}

// Staff i takes its measure from part record i. The first measure of a score with an upbeat
// is shorter than a whole measure.
void KivSystem::appendElementsOfMeasureLength(KivImporterPart *parts, unsigned int length, int measureNumber)
{
    KivMainWindow *window = getMainWindow();
    const bool wholeMeasure = measureNumber != 1 || window == nullptr || window->m_upbeat_inverse == 0;
    int i = 0;
    for (GList *l = m_staffs; l; l = l->next, i++)
        ((KivStaff *) l->data)->appendElementsOfMeasureLength(&parts[i], length, wholeMeasure);
}

void KivSystem::removeLastImported()
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *) l->data)->removeLastImported();
}

bool KivSystem::setTupletEnds(KivCommandList *commandList, int value1, int value2)
{
    (void) commandList;
    (void) value1;
    (void) value2;
    for (GList *l = m_staffs; l; l = l->next)
        if (!((KivStaff *) l->data)->setTupletEnds()) return false;
    return true;
}

void KivSystem::compressRestMeasures()
{
    for (GList *l = m_staffs; l; l = l->next)
        for (KivVoice *v : ((KivStaff *) l->data)->m_voices)
            if (v) v->compressRestMeasures();
}

void KivSystem::moveEmptyVoicesToEnd()
{
    for (GList *l = m_staffs; l; l = l->next) ((KivStaff *) l->data)->moveEmptyVoicesToEnd();
}
