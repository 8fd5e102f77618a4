#ifndef KIV_SLUR_POINT_H
#define KIV_SLUR_POINT_H

// One of the three handles of a slur (start 0, middle 1, end 2), hung on its own chord; the
// end point draws the slur and writes it to the score file.

#include "placeables/KivFreeReplaceable.h"

class KivSlur;

class KivSlurPoint : public KivFreeReplaceable {
public:
    int m_number = 0;
    KivSlur *m_slur = nullptr;
    KivSlur *m_clone_source = nullptr;   // while a copy is made: the slur this point was copied from

    KivSlurPoint(KivSlur *slur, int number, KivChordOrRest *element, double x, double y, bool relative)
        : KivFreeReplaceable(element, x, y, relative), m_number(number), m_slur(slur) {}
    KivSlurPoint(KivSlur *slur, int number, KivChordOrRest *element)
        : KivFreeReplaceable(element), m_number(number), m_slur(slur) {}
    KivSlurPoint(KivSlur *slur, int number) : m_number(number), m_slur(slur) {}
    ~KivSlurPoint() override;

    KivFreeReplaceable *clone(GList **slurCloneList, KivChordOrRest *newElement, GtkWidget *drawingArea,
                              KivMainWindow *mainWindow) override;
    void adjust_pointers(GList *slurCloneList) override;
    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double scale) override;
    void shift(double x, double y, double zoom, double scale, double scrollX, double scrollY) override;
    void startContextDialog(GtkWidget *) override {}
    int getType() override { return FREE_PLACEABLE_SLUR_POINT; }
    void recompute() override;
    KivSlur *getSlur() { return m_slur; }

    // After a copy: points of slurs that were not copied whole are taken off and deleted.
    static void dropIncompleteClones(GList *slurCloneList);
};

#endif
