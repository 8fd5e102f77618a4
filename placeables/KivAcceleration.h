#ifndef KIV_ACCELERATION_H
#define KIV_ACCELERATION_H

// An accelerando or ritardando: the tempo changes by m_tempo_diff quarter beats per minute
// from its start to its end; "accel." or "ritard." stands at its middle point.

#include "placeables/KivLine3.h"

class KivAcceleration : public KivLine3 {
public:
    double m_tempo_diff = 20.0;
    bool m_ritardando = false;

    KivAcceleration(KivLinePoint *start, KivLinePoint *middle, KivLinePoint *end, bool ritardando, double tempoDiff);
    KivAcceleration(KivLinePoint *start, KivLinePoint *middle, KivLinePoint *end, bool ritardando);

    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel) override;
    void startContextDialog(GtkWidget *parent) override;
    int getLineType() override { return m_ritardando ? LINE_TYPE_RITARDANDO : LINE_TYPE_ACCELERATO; }
};

#endif
