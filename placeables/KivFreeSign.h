#ifndef KIV_FREE_SIGN_H
#define KIV_FREE_SIGN_H

// A segno or coda sign on the score: the target of the replay's D.S. and al Coda jumps.

#include "placeables/KivFreeReplaceable.h"

constexpr int SIGN_SEGNO = 1;
constexpr int SIGN_CODA = 2;

class KivFreeSign : public KivFreeReplaceable {
public:
    int m_kind = 0;   // SIGN_SEGNO or SIGN_CODA

    KivFreeSign(int kind, KivChordOrRest *element, double x, double y, bool relative)
        : KivFreeReplaceable(element, x, y, relative), m_kind(kind) {}
    KivFreeSign(int kind, KivChordOrRest *element) : KivFreeReplaceable(element), m_kind(kind) {}
    explicit KivFreeSign(int kind) : m_kind(kind) {}

    KivFreeReplaceable *clone(GList **slurCloneList, KivChordOrRest *newElement, GtkWidget *drawingArea,
                              KivMainWindow *mainWindow) override;
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double scale) override;
    void startContextDialog(GtkWidget *) override {}
    int getType() override { return FREE_PLACEABLE_SIGN; }
    static bool isValidKind(int kind) { return kind == SIGN_SEGNO || kind == SIGN_CODA; }
};

#endif
