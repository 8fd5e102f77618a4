#ifndef KIV_SLUR_H
#define KIV_SLUR_H

// The curved band of a slur, shaped by its three points (start, middle, end) that hang on
// their own chords. Over a system break it is drawn as two bands, one on each system.

#include <cairo.h>

class KivSlurPoint;

class KivSlur {
public:
    KivSlurPoint *m_points[3] = {nullptr, nullptr, nullptr};   // start, middle, end
    double m_positions[3][2] = {};   // absolute positions, cached
    double m_controls[16] = {};      // one band: A, B; two bands: A1, B1, E1, A2, B2, S2
    bool m_spans_systems = false;

    // Takes the points in the given order and sets their slur; the points share the slur,
    // which goes when the last of them goes.
    explicit KivSlur(KivSlurPoint *points[3]);
    KivSlur(const KivSlur &) = delete;
    KivSlur &operator=(const KivSlur &) = delete;

    void computeParams();
    void draw(cairo_t *cr, double leftX, double topY, double zoom);
    bool isActive();
    // A point going away; the last one takes the slur with it.
    void release(KivSlurPoint *point);
    bool isComplete() const { return m_points[0] && m_points[1] && m_points[2]; }

    // Unit vector from a to b; (1, 0) when they (nearly) coincide.
    static void direction(double ax, double ay, double bx, double by, double *ux, double *uy);

private:
    ~KivSlur() = default;
    int m_refs = 0;
};

#endif
