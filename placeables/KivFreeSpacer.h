#ifndef KIV_FREE_SPACER_H
#define KIV_FREE_SPACER_H

// An invisible marker that keeps vertical room: a spacer 2.0 above a staff pushes the staff
// above away from it. It shows as a dot, and can be picked, only while hidden elements are shown.

#include "placeables/KivFreeReplaceable.h"

class KivFreeSpacer : public KivFreeReplaceable {
public:
    KivMainWindow *m_main_window = nullptr;   // its show-hidden toggle decides visibility

    KivFreeSpacer(KivMainWindow *mainWindow, KivChordOrRest *element, double x, double y, bool relative)
        : KivFreeReplaceable(element, x, y, relative), m_main_window(mainWindow) {}
    KivFreeSpacer(KivMainWindow *mainWindow, KivChordOrRest *element)
        : KivFreeReplaceable(element), m_main_window(mainWindow) {}
    explicit KivFreeSpacer(KivMainWindow *mainWindow) : m_main_window(mainWindow) {}

    KivFreeReplaceable *clone(GList **, KivChordOrRest *, GtkWidget *, KivMainWindow *) override { return nullptr; }
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double scale) override;
    bool trySelect(double x, double y, double zoom, double scale, double scrollX, double scrollY) override;
    void startContextDialog(GtkWidget *) override {}
    int getType() override { return FREE_PLACEABLE_SPACER; }

private:
    bool shown();
};

#endif
