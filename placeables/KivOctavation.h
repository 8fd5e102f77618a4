#ifndef KIV_OCTAVATION_H
#define KIV_OCTAVATION_H

// An octave line (8va, 8vb, 15ma, 15mb): the notes from its start to its end sound one or two
// octaves higher or lower than written.

#include "placeables/KivLine.h"

class KivOctavation : public KivLine {
public:
    int m_octave = 1;   // 1, -1, 2, -2

    // From a file: the pitch offset (24, -24, -12, else +12) gives the octave.
    KivOctavation(KivLinePoint *start, KivLinePoint *end, int unused, int pitchOffset);
    // From a placing click: the line type.
    KivOctavation(KivLinePoint *start, KivLinePoint *end, int lineType);

    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel) override;
    int getLineType() override;
    int getPitchOffset();
    unsigned long getGlyph();
    double getGap();
};

#endif
