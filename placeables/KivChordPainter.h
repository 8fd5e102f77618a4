#ifndef KIV_CHORD_PAINTER_H
#define KIV_CHORD_PAINTER_H

// What the score and the chord dialog do with the chord table: find a fingering by its code,
// draw it (grid, barre, dots, open and muted marks, fret label, name) on any cairo context,
// and write it for LilyPond ("a7-5" above the staff, the grid as a fret-diagram markup).

#include <cairo.h>
#include <cstdio>
#include <string>

#include "placeables/KivChordDiagram.h"

class KivFreeChord;

// One thing the painter draws, in the user space of the context, for tests that check where.
struct KivChordMark {
    enum Kind { LINE, DISC, RING, TEXT };
    Kind m_kind = LINE;
    double m_x0 = 0.0, m_y0 = 0.0;   // line start, circle centre, text origin
    double m_x1 = 0.0, m_y1 = 0.0;   // line end
    double m_width = 0.0;            // line width (lines and rings)
    double m_radius = 0.0;           // circles
    double m_size = 0.0;             // font size (texts)
    bool m_bold = false, m_italic = false;
    std::string m_text;
};

class KivChordPainter {
public:
    KivChordPainter() = delete;

    typedef void (*MarkHook)(void *data, const KivChordMark &mark);

    // The first record with this code, or null; codes of other lengths are never found.
    static const KivChordDiagram *findChordByCode(const char *code);
    // Rows of the table before its terminating record.
    static int getChordCount();

    // A chord diagram of the score at (x, y) device units with scale s: the grid when the word
    // has CHORD_SHOW_DIAGRAM (5 frets, or the record's own count with ownFretCount), the name
    // when it has CHORD_SHOW_TEXT: nameText beside the grid, or composed from the word alone.
    static void drawChordDiagram(cairo_t *cr, const KivChordDiagram *diagram, const char *nameText, int chordWord,
                                 bool ownFretCount, double x, double y, double s, int zoomLevel);
    // The same diagram for the chord dialog, named by the record: nameVariant -1 no name,
    // 0 its name, 1 its alternative name.
    static void drawChordDiagramPreview(cairo_t *cr, const KivChordDiagram *diagram, int nameVariant,
                                        int chordWord, bool ownFretCount, double x, double y, double s,
                                        int zoomLevel);

    // One chord of the chord-mode line ("cis4:m7 "); lastDuration holds the written duration
    // as KivLilyState::durationToken does and takes this one.
    static void exportLilyChordName(FILE *out, KivFreeChord *chord, unsigned int length, int dots,
                                    unsigned int *lastDuration);
    // The grid as markup over a note: ^\markup \fret-diagram #"c:6-6-5;6-5;...;1-x;" .
    static void exportLilyFretDiagram(FILE *out, const KivChordDiagram *diagram);

    // Tests watch what is drawn; null switches it off.
    static void setMarkHook(MarkHook hook, void *data);
};

#endif
