#ifndef KIV_TEMPO_SIGN_H
#define KIV_TEMPO_SIGN_H

// A metronome mark, a note value = a number: "dotted quarter = 60" is 60 dotted quarters a
// minute, 666.67 ms per quarter. The beat is one of the five plain note values, maybe dotted.

#include "placeables/KivFreeReplaceable.h"

class KivTempoSign : public KivFreeReplaceable {
public:
    static constexpr unsigned int MIN_TEMPO = 10;
    static constexpr unsigned int MAX_TEMPO = 999;

    unsigned int m_beat = 0;            // plain note length in ticks
    unsigned int m_tempo = 0;           // beats per minute
    unsigned long m_digit_glyphs[3] = {};
    int m_digit_count = 0;
    bool m_dotted = false;

    // beat: a plain or dotted note length (isValidBeat); a tempo above 999 is held there (its
    // digits would run out), 0 becomes 10.
    KivTempoSign(unsigned int beat, unsigned int tempo, KivChordOrRest *element, double x, double y, bool relative);
    KivTempoSign(unsigned int beat, unsigned int tempo, KivChordOrRest *element);
    KivTempoSign(unsigned int beat, unsigned int tempo);

    KivFreeReplaceable *clone(GList **slurCloneList, KivChordOrRest *newElement, GtkWidget *drawingArea,
                              KivMainWindow *mainWindow) override;
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double scale) override;
    void startContextDialog(GtkWidget *parent) override;
    int getType() override { return FREE_PLACEABLE_TEMPO_SIGN; }

    // Milliseconds per quarter.
    double getTempoInverse();
    void setTempo(unsigned int beat, unsigned int tempo);
    void computeGlypths();
    // The beat as given to the constructors: plain or dotted length of a note value.
    unsigned int getGivenBeat() const { return m_dotted ? m_beat * 3 / 2 : m_beat; }
    // The nine lengths a sign takes.
    static bool isValidBeat(unsigned int beat);
    // Tempi from outside (a MIDI import's bpm) held to 10..999, the range of dialog and file.
    static unsigned int clampTempo(long long tempo);
    static unsigned int limitTempo(unsigned int tempo);
};

#endif
