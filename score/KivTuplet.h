#ifndef KIV_TUPLET_H
#define KIV_TUPLET_H

// The consecutive chords and rests of one voice that form one tuplet, e.g. a triplet: three
// eighths in the time of two. The voice rebuilds its tuplets from the elements' tuplet words;
// a bracket with the number is drawn unless every element is beamed (then the beams show it).

#include <cstdio>

#include <cairo.h>
#include <glib.h>

class KivChordOrRest;
class KivStaff;
class KivSystem;
class KivPage;
class KivMainWindow;

class KivTuplet {
public:
    GList *m_elements = nullptr;   // KivChordOrRest*, in time order, not owned
    double m_xpos0 = 0.0;          // bracket start, staff units
    double m_ypos0 = 0.0;
    double m_xpos1 = 0.0;          // bracket end
    double m_ypos1 = 0.0;
    bool m_bracket_above = false;
    int m_tuplet_val = 0;          // 2..13
    bool m_bracket_needed = false;

    // Takes the list; every element's m_tuplet becomes this tuplet; the bracket is computed
    // with the staff's running top and bottom extents.
    KivTuplet(int tupletValue, GList *elements, double *top, double *bottom);
    // Clears the tuplet pointer of every element.
    ~KivTuplet();
    KivTuplet(const KivTuplet &) = delete;
    KivTuplet &operator=(const KivTuplet &) = delete;

    void computeTuplet(double *top, double *bottom);
    KivChordOrRest *getFirstElement() const;
    KivChordOrRest *getLastElement() const;
    unsigned long long getMidiStartTime() const;
    unsigned long long getEndTime() const;
    unsigned int getDuration() const;
    // Re-times the voice and puts LAST_TUPLET_FLAG on the latest element only.
    void setLastElementFlag();
    void draw(cairo_t *cr);
    // One entry of the voice's section (element markers given by their records).
    void save(FILE *out);

    KivStaff *getStaff();
    KivSystem *getSystem();
    KivPage *getPage();
    KivMainWindow *getMainWindow();
};

#endif
