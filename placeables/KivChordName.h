#ifndef KIV_CHORD_NAME_H
#define KIV_CHORD_NAME_H

// A chord symbol typed by the user, not tied to the chord table: a root ("F\#"), a raised part
// after it ("maj7") and a lowered part below that ("b5"), the two smaller at 4/5 of the root's size.

#include "placeables/KivFreeReplaceable.h"

class KivPangoCairoText;

class KivChordName : public KivFreeReplaceable {
public:
    KivPangoCairoText *m_root_text = nullptr;   // owned; null when empty
    KivPangoCairoText *m_up_text = nullptr;     // owned; null when empty
    KivPangoCairoText *m_down_text = nullptr;   // owned; null when empty
    double m_size = 0.5;                        // font size of the root, staff units
    GtkWidget *m_drawing_area = nullptr;        // the score view the texts measure on

    KivChordName(GtkWidget *drawingArea, const char *root, const char *up, const char *down, double size,
                 KivChordOrRest *element, double x, double y, bool relative);
    KivChordName(GtkWidget *drawingArea, const char *root, const char *up, const char *down, double size,
                 KivChordOrRest *element);
    KivChordName(GtkWidget *drawingArea, const char *root, const char *up, const char *down, double size);
    ~KivChordName() override;

    KivFreeReplaceable *clone(GList **slurCloneList, KivChordOrRest *newElement, GtkWidget *drawingArea,
                              KivMainWindow *mainWindow) override;
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double scale) override;
    bool trySelect(double x, double y, double zoom, double scale, double scrollX, double scrollY) override;
    void setZoom(double zoom, double scale) override;
    void startContextDialog(GtkWidget *parent) override;
    int getType() override { return FREE_PLACEABLE_CHORD_NAME; }

    // The parts as typed, or null.
    const char *getRootText() const;
    const char *getUpText() const;
    const char *getDownText() const;

    // New parts and size, as the chord-name dialog answers; one undo step when anchored. The
    // texts are made on drawingArea's window (null: the one they were made for).
    void changeTexts(const char *root, const char *up, const char *down, double size, GtkWidget *drawingArea = nullptr);
    // The same without an undo step; the texts are made on drawingArea's window.
    void setTexts(GtkWidget *drawingArea, const char *root, const char *up, const char *down, double size);

private:
    void makeTexts(const char *root, const char *up, const char *down);
};

#endif
