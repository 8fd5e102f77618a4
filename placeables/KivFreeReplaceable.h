#ifndef KIV_FREE_REPLACEABLE_H
#define KIV_FREE_REPLACEABLE_H

// Anything placed freely on a page (dynamics, tempo marks, slurs, lines, texts, signs, chord
// diagrams, spacers, chord names) hangs on one chord or rest, its anchor, and keeps its
// position as an offset from it: a "p" 0.5 below the staff moves with its note.

#include <cairo.h>
#include <glib.h>
#include <gtk/gtk.h>

class KivChordOrRest;
class KivMainWindow;

// Kinds returned by getType; bits, so callers can test sets of kinds with a mask.
constexpr int FREE_PLACEABLE_VOLUME_SIGN = 1;
constexpr int FREE_PLACEABLE_TEMPO_SIGN = 2;
constexpr int FREE_PLACEABLE_SLUR_POINT = 4;
constexpr int FREE_PLACEABLE_LINE_POINT = 8;
constexpr int FREE_PLACEABLE_TEXT = 16;
constexpr int FREE_PLACEABLE_SIGN = 32;
constexpr int FREE_PLACEABLE_CHORD = 64;
constexpr int FREE_PLACEABLE_SPACER = 128;
constexpr int FREE_PLACEABLE_CHORD_NAME = 256;

// Kinds that take vertical room in the layout, and kinds that own text objects.
constexpr int FREE_PLACEABLE_LAYOUT_KINDS = 0x1c0;
constexpr int FREE_PLACEABLE_TEXT_KINDS = 0x110;

// The placeable classes of the kinds above.
class KivVolumeSign;
class KivTempoSign;
class KivSlurPoint;
class KivSlur;
class KivLinePoint;
class KivLine;
class KivLine3;
class KivCrescendo;
class KivOctavation;
class KivAcceleration;
class KivFreeText;
class KivFreeSign;
class KivFreeChord;
class KivFreeSpacer;
class KivChordName;

class KivFreeReplaceable {
    static int s_live_count;

public:
    double m_x = 0.0;                        // relative or absolute, as m_absolute says
    double m_y = 0.0;
    KivChordOrRest *m_element = nullptr;     // anchor; null until inserted
    bool m_absolute = false;
    KivChordOrRest *m_move_element = nullptr; // anchor at the start of the current move
    double m_move_x = 0.0;                   // relative offsets at the start of the move
    double m_move_y = 0.0;
    double m_move_abs_x = 0.0;               // absolute position at the start of the drag
    double m_move_abs_y = 0.0;
    double m_staff_ref_y = 0.0;              // staff reference y of the current anchor
    double m_rel_y = 0.0;                    // copy of the relative y

    // Anchored form: attaches to the element; x and y are relative when relative is true.
    KivFreeReplaceable(KivChordOrRest *element, double x, double y, bool relative);
    // Anchored form without a position.
    explicit KivFreeReplaceable(KivChordOrRest *element);
    // Unanchored form for interactive insertion; an insert command anchors it later.
    KivFreeReplaceable();
    KivFreeReplaceable(const KivFreeReplaceable &) = delete;
    KivFreeReplaceable &operator=(const KivFreeReplaceable &) = delete;

    virtual KivFreeReplaceable *clone(GList **slurCloneList, KivChordOrRest *newElement,
                                      GtkWidget *drawingArea, KivMainWindow *mainWindow) = 0;
    virtual void adjust_pointers(GList *slurCloneList) = 0;
    virtual ~KivFreeReplaceable();
    // Objects alive; layouts skip the recomputing walk when there are none.
    static int getLiveCount() { return s_live_count; }
    virtual void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double scale) = 0;
    virtual bool trySelect(double x, double y, double zoom, double scale, double scrollX, double scrollY);
    virtual void shift(double x, double y, double zoom, double scale, double scrollX, double scrollY);
    virtual void shiftOnStaff(double x, double y, double zoom, double scale, double scrollX, double scrollY);
    virtual void moveToStaff(int staffIndex, double y, double zoom, double scale, double scrollX,
                             double scrollY);
    virtual void toRel();
    virtual double getTopY() { return m_y; }
    virtual void setZoom(double zoom, double scale) { (void) zoom; (void) scale; }
    virtual bool isActive();
    virtual void startContextDialog(GtkWidget *parent) = 0;
    virtual int getType() = 0;
    virtual void recompute() {}
    virtual bool isBefore(KivFreeReplaceable *other);
    virtual void computeBbox() {}

    void setXY(double x, double y, bool relative);
    void toAbs();
    void getXY(double *x, double *y);
    void attachToElement(KivChordOrRest *element);
    void detachFromElement();
    void setActive();
    void drawConnection(cairo_t *cr, double x, double y, double leftX, double topY, double zoom);
    void drawConnectionScaled(cairo_t *cr, double x, double y, double factor, double leftX, double topY,
                              double zoom);
    double getAbsX();
    double getAbsY();
    // Staff reference y of an element: system y + staff y + 0.44, the middle staff line.
    static double staffRefY(KivChordOrRest *element);

protected:
    // Page position of a pointer against the anchor's page.
    double pointerPageX(double x, double zoom, double scale, double scrollX);
    static double pointerPageY(double y, double zoom, double scale, double scrollY);
    // Drag step shared by shift and shiftOnStaff; staffIndex -1 searches every staff.
    void dragTo(double x, double y, int staffIndex, bool keepY);
    // Moves the placeable to another anchor while it is absolute.
    void reanchor(KivChordOrRest *element);
};

#endif
