#ifndef KIV_BEAM_H
#define KIV_BEAM_H

// Two or more consecutive chords or grace notes of one voice, shorter than a quarter, joined
// by one beam; the voice rebuilds its beams after every edit and owns them.
// Example: four eighths in 4/4 under one beam, stems up when most heads lie low.

#include <glib.h>

class KivChordOrRest;

class KivBeam {
public:
    GList *m_chords = nullptr;     // KivChordOrRest*, in time order
    double m_slope = 0.0;          // y at x is m_ypos0 - (x - m_xpos0) x m_slope
    double m_xpos0 = 0.0;          // staff units from the left of the page content
    double m_ypos0 = 10000.0;      // from the staff's bottom line; 10000.0 until computed
    double m_xpos1 = 0.0;
    double m_ypos1 = 0.0;
    double m_tuplet_xpos = 0.0;
    double m_tuplet_ypos = 0.0;
    bool m_up = false;             // stems up, beam above the notes
    int m_tuplet_val = 0;          // tuplet number drawn on the beam, 0 none
    int m_grace_lines = 0;         // 0 for chords; beam lines of a grace-note beam

    // Takes the list; every chord's m_beam becomes this beam.
    explicit KivBeam(GList *chords);
    // Leaves the voice's beam list; the chords lose their beam pointer and are re-placed.
    ~KivBeam();
    KivBeam(const KivBeam &) = delete;
    KivBeam &operator=(const KivBeam &) = delete;

    void registerChords();
    KivChordOrRest *getFirst() const;
    KivChordOrRest *getLast() const;
};

#endif
