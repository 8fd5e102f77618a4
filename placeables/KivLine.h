#ifndef KIV_LINE_H
#define KIV_LINE_H

// A mark running from one chord or rest to a later one: a hairpin, an octave line, an
// accelerando. Over system breaks it is drawn on every staff between its ends.

#include <cairo.h>
#include <glib.h>
#include <gtk/gtk.h>

class KivLinePoint;
class KivStaff;

constexpr int LINE_TYPE_CRESCENDO = 1;
constexpr int LINE_TYPE_DECRESCENDO = 2;
constexpr int LINE_TYPE_OCTAVATION_UP1 = 8;
constexpr int LINE_TYPE_OCTAVATION_DOWN1 = 16;
constexpr int LINE_TYPE_OCTAVATION_UP2 = 32;
constexpr int LINE_TYPE_OCTAVATION_DOWN2 = 64;
constexpr int LINE_TYPE_ACCELERATO = 128;
constexpr int LINE_TYPE_RITARDANDO = 256;

class KivLine {
public:
    KivLinePoint *m_start = nullptr;
    KivLinePoint *m_end = nullptr;
    double m_start_x = 0.0, m_start_y = 0.0, m_end_x = 0.0, m_end_y = 0.0;
    GList *m_staves = nullptr;   // KivStaff*, start's to end's, when spanning systems
    bool m_spans_systems = false;
    bool m_drawable = false;

    KivLine(KivLinePoint *start, KivLinePoint *end);
    KivLine(const KivLine &) = delete;
    KivLine &operator=(const KivLine &) = delete;

    virtual ~KivLine();
    virtual void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel) = 0;
    virtual void computeParams();
    virtual void startContextDialog(GtkWidget *) {}
    virtual bool isActive();
    virtual bool hasMiddlePoint() { return false; }
    virtual int getLineType() = 0;
    virtual unsigned long long getDuration();
    virtual void setOthersRelative(KivLinePoint *point);
    // The middle point of a three-point line, else null.
    virtual KivLinePoint *getMiddle() { return nullptr; }
    virtual void forgetPoint(KivLinePoint *point);

    // A point going away; the last one takes the line with it.
    void release(KivLinePoint *point);
    bool isComplete();

    // Geometry shared by the line kinds: device x of a page x on a staff's page, the line
    // height on a staff, and the staves of a line from a to b (empty on one system).
    static double deviceX(KivStaff *staff, double x, double zoom, double leftX);
    static double deviceXOf(KivLinePoint *point, double x, double zoom, double leftX);
    double heightOn(KivStaff *staff);
    static bool spansSystems(KivLinePoint *a, KivLinePoint *b, GList **staves);
    static int pageDistance(KivLinePoint *a, KivLinePoint *b);

protected:
    // Calls draw for every staff segment from (x0 on the first) to (x1 on the last).
    typedef void (*SegmentFunc)(cairo_t *cr, double xa, double xb, double y, void *data);
    void forSegments(cairo_t *cr, GList *staves, const char *emptyError, double x0, double y0, double x1, double zoom,
                     double leftX, double topY, SegmentFunc func, void *data);
    int m_refs = 0;
};

#endif
