#ifndef KIV_FREE_CHORD_H
#define KIV_FREE_CHORD_H

// A guitar chord diagram above a chord or rest: one fingering of the chord table shown as a
// grid, as its name ("Dbm"), or both. The name follows the chord word, so a C# minor fingering
// chosen as "Db" + "Minor" is shown as "Dbm".

#include "placeables/KivChordDiagram.h"
#include "placeables/KivFreeReplaceable.h"

class KivFreeChord : public KivFreeReplaceable {
public:
    static constexpr int NAME_TEXT_SIZE = 128;

    const KivChordDiagram *m_diagram = nullptr;   // never null
    KivMainWindow *m_main_window = nullptr;       // its zoom level goes to the painter
    int m_name_variant = 0;          // 1 when chosen under the alternative name; kept in files only
    double m_width = 0.88;           // staff units
    double m_height = 0.6;           // 1.2 with the grid shown
    int m_chord_word = 0;
    char m_name_text[NAME_TEXT_SIZE] = "";

    KivFreeChord(const KivChordDiagram *diagram, int nameVariant, int chordWord, KivMainWindow *mainWindow,
                 KivChordOrRest *element, double x, double y, bool relative);
    KivFreeChord(const KivChordDiagram *diagram, int nameVariant, int chordWord, KivMainWindow *mainWindow,
                 KivChordOrRest *element);
    KivFreeChord(const KivChordDiagram *diagram, int nameVariant, int chordWord, KivMainWindow *mainWindow);
    // File form: the code must be in the table (the reader looks it up first).
    KivFreeChord(const char *chordCode, int nameVariant, int chordWord, KivMainWindow *mainWindow,
                 KivChordOrRest *element, double x, double y, bool relative);

    KivFreeReplaceable *clone(GList **slurCloneList, KivChordOrRest *newElement, GtkWidget *drawingArea,
                              KivMainWindow *mainWindow) override;
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double scale) override;
    bool trySelect(double x, double y, double zoom, double scale, double scrollX, double scrollY) override;
    double getTopY() override { return m_y - m_height; }
    void startContextDialog(GtkWidget *parent) override;
    int getType() override { return FREE_PLACEABLE_CHORD; }
    void computeBbox() override;

    const char *getChordCode() const { return m_diagram->m_code; }
    // Another fingering and word, as the chord dialog answers; one undo step when anchored.
    void changeChord(const KivChordDiagram *diagram, int nameVariant, int chordWord);
    // The same without an undo step.
    void setChord(const KivChordDiagram *diagram, int nameVariant, int chordWord);

private:
    void buildNameText();
};

#endif
