#ifndef KIV_BEAM_H
#define KIV_BEAM_H

// Two or more consecutive chords or grace notes of one voice, shorter than a quarter, joined
// by one beam; the voice rebuilds its beams after every edit and owns them.
// Example: four eighths in 4/4 under one beam, stems up when most heads lie low.

#include <cstdint>
#include <cstdio>

#include <cairo.h>
#include <glib.h>

class KivChordOrRest;
class KivVoice;
class KivStaff;
class KivSystem;
class KivPage;
class KivMainWindow;

class KivBeam {
public:
    static constexpr int SLOPE_COUNT = 7;
    static constexpr int FLAT_SLOPE_INDEX = 3;
    static const double m_slopes[SLOPE_COUNT];

    GList *m_chords = nullptr;     // KivChordOrRest*, in time order
    double m_slope = 0.0;          // y at x is m_ypos0 - (x - m_xpos0) x m_slope
    double m_xpos0 = 0.0;          // staff units from the left of the page content
    double m_ypos0 = 10000.0;      // from the staff's bottom line; 10000.0 until computed
    double m_xpos1 = 0.0;
    double m_ypos1 = 0.0;
    double m_tuplet_xpos = 0.0;
    double m_tuplet_ypos = 0.0;
    bool m_up = false;             // stems up, beam above the notes
    int m_measured_up = -1;        // m_up as the last spacing of its measure left it, -1 none
    int m_tuplet_val = 0;          // tuplet number drawn on the beam, 0 none
    int m_grace_lines = 0;         // 0 for chords; beam lines of a grace-note beam
    KivVoice *m_voice = nullptr;   // the owning voice, kept from construction

    // Takes the list; every chord's m_beam becomes this beam. The voice is that of the first
    // chord; the caller adds the beam to the voice and runs computeBeam.
    explicit KivBeam(GList *chords);
    // Leaves the voice's beam list; the chords lose their beam pointer and are re-placed.
    ~KivBeam();
    KivBeam(const KivBeam &) = delete;
    KivBeam &operator=(const KivBeam &) = delete;

    void registerChords();
    void releaseChords();
    // Back to the geometry of a beam just made (nothing computed yet), keeping its chords.
    void resetGeometry();
    KivChordOrRest *getFirst() const;
    KivChordOrRest *getLast() const;
    bool isFirstInBeam(const KivChordOrRest *chord) const { return getFirst() == chord; }
    bool isLastInBeam(const KivChordOrRest *chord) const { return getLast() == chord; }
    int getChordCount() const { return (int) g_list_length(m_chords); }
    void insertChord(KivChordOrRest *chord, int position);
    void removeChord(KivChordOrRest *chord);
    int getPosition(KivChordOrRest *chord) const;

    // Direction, slope, ends and stems; voiceIndex is staff number x 4 + voice number.
    void computeBeam(int voiceIndex);
    // A chord read under a beam of that direction. A beam whose chords were all read so, and
    // are as they were read, keeps the direction where the notes leave it free: it does not
    // hang on the spacing, which can differ after Open.
    static void keepReadDirection(KivChordOrRest *chord, bool up);
    // What of a chord the fit of its beam depends on, as one number.
    static uint32_t shapeOf(const KivChordOrRest *chord);
    void computeGraceBeam(KivChordOrRest *first, KivChordOrRest *last);
    // A tuplet number on the beam; widens the staff's running extents.
    void setTupletNumber(int tupletValue, double *top, double *bottom);

    double getYPosAt(double x) const { return m_ypos0 - (x - m_xpos0) * m_slope; }
    double getXLength() const { return m_xpos1 - m_xpos0; }
    double getTopY() const { return m_ypos0 < m_ypos1 ? m_ypos0 : m_ypos1; }
    double getBottomY() const { return m_ypos0 > m_ypos1 ? m_ypos0 : m_ypos1; }

    KivStaff *getStaff();
    KivSystem *getSystem();
    KivPage *getPage();
    KivMainWindow *getMainWindow();
    void print();
    // One entry of the voice's section (element markers given by their records).
    void save(FILE *out);

    // Drawing: lines on screen, filled shapes into a file, thin lines for grace notes.
    void draw(cairo_t *cr);
    void drawBeams(cairo_t *cr);
    void drawGraceBeam(cairo_t *cr);

private:
    // The direction every chord was read under, when they agree and none changed; else -1.
    int readDirection() const;
};

#endif
