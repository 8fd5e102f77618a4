#ifndef KIV_LINE_POINT_H
#define KIV_LINE_POINT_H

// A handle of a line (hairpin, octave line, accelerando): 0 the start, 1 the end (and the
// middle of a three-point line), each hung on its own chord or rest.

#include "placeables/KivFreeReplaceable.h"

class KivLine;

class KivLinePoint : public KivFreeReplaceable {
public:
    int m_number = 0;
    KivLine *m_line = nullptr;

    KivLinePoint(KivLine *line, int number, KivChordOrRest *element, double x, double y, bool relative)
        : KivFreeReplaceable(element, x, y, relative), m_number(number), m_line(line) {}
    KivLinePoint(KivLine *line, int number, KivChordOrRest *element)
        : KivFreeReplaceable(element), m_number(number), m_line(line) {}
    KivLinePoint(KivLine *line, int number) : m_number(number), m_line(line) {}
    ~KivLinePoint() override;

    // Lines are not copied with their elements.
    KivFreeReplaceable *clone(GList **, KivChordOrRest *, GtkWidget *, KivMainWindow *) override { return nullptr; }
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double scale) override;
    void shift(double x, double y, double zoom, double scale, double scrollX, double scrollY) override;
    void toRel() override;
    void recompute() override;
    void startContextDialog(GtkWidget *parent) override;
    int getType() override { return FREE_PLACEABLE_LINE_POINT; }
    // The base toRel alone, for the points that followed a drag.
    void toRelOnly();
    KivLinePoint *getStartPoint();
    KivLinePoint *getEndPoint();
};

#endif
