#ifndef KIV_CRESCENDO_H
#define KIV_CRESCENDO_H

// A crescendo or decrescendo hairpin: the volume changes by m_volume_diff from its start to
// its end. It opens by 0.04 of its length, at most 0.1.

#include "placeables/KivLine.h"

class KivCrescendo : public KivLine {
public:
    bool m_decrescendo = false;
    int m_volume_diff = 40;

    KivCrescendo(KivLinePoint *start, KivLinePoint *end, bool decrescendo, int volumeDiff);
    KivCrescendo(KivLinePoint *start, KivLinePoint *end, bool decrescendo);

    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel) override;
    void startContextDialog(GtkWidget *parent) override;
    int getLineType() override { return m_decrescendo ? LINE_TYPE_DECRESCENDO : LINE_TYPE_CRESCENDO; }
    static double opening(double length);
};

#endif
