#ifndef KIV_IMPORTER_H
#define KIV_IMPORTER_H

// An import (MusicXML file, Standard MIDI File, MIDI recording) reads its
// input into up to 32 part records, one per future staff; the score window
// then builds the score from them measure by measure.

#include <cstdio>

#include "importers/KivImporterPart.h"

class KivMainWindow;

class KivImporter {
public:
    static constexpr int MAX_PARTS = 32;

    KivImporter() = default;
    virtual ~KivImporter();   // deletes the elements no voice holds
    KivImporter(const KivImporter &) = delete;
    KivImporter &operator=(const KivImporter &) = delete;

    virtual bool import() = 0;
    virtual bool convertToNotes() = 0;
    virtual const char *getErrorText() = 0;

    void rewindLastMeasure();
    bool allPartsFinished() const;
    // After the score was built from the parts: what its voices hold is the score's.
    void releaseTakenElements();

    KivImporterPart m_parts[MAX_PARTS];
    int m_partcount = 0;              // 0..32
    unsigned m_upbeat_inverse = 0;    // ticks missing from the first measure
    double m_tempo_inverse = 500.0;   // ms per quarter
    KivMainWindow *m_main_window = nullptr;
    FILE *m_file = nullptr;           // null for a recording
};

#endif
