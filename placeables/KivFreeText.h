#ifndef KIV_FREE_TEXT_H
#define KIV_FREE_TEXT_H

// A text written freely on the score ("D.S. al Coda", "rit.", a heading): its font and anchor,
// and playback settings that take effect at its chord (volume, tempo, channel, program, and a
// segno meaning for the replay's jumps).

#include <string>

#include "placeables/KivFreeReplaceable.h"
#include "resources/KivMidiEvent.h"

class KivPangoCairoText;

constexpr int TEXT_ANCHOR_LEFT = 0;
constexpr int TEXT_ANCHOR_MID = 1;
constexpr int TEXT_ANCHOR_RIGHT = 2;

// Every setting of a free text but its text.
struct KivFreeTextSettings {
    int m_anchor = TEXT_ANCHOR_LEFT;
    int m_tempo = 120;
    bool m_enable_tempo = false;
    int m_volume = 64;
    bool m_enable_volume = false;
    int m_segno = 0;
    int m_program = -1;
    int m_channel = 0;
    bool m_enable_channel = false;
    std::string m_font_family = "Sans";
    double m_font_size = 0.5;
    int m_slant = 0;       // pango style: 0 normal, 1 oblique, 2 italic
    int m_weight = 400;    // pango weight
};

class KivFreeText : public KivFreeReplaceable {
public:
    static constexpr int LILY_BUFFER_SIZE = 1024;

    int m_volume = 64;
    bool m_enable_volume = false;
    bool m_enable_tempo = false;
    int m_segno = 0;
    int m_program = -1;
    int m_channel = 0;
    bool m_enable_channel = false;
    std::string m_font_family;
    double m_font_size = 0.5;
    int m_slant = 0;
    int m_weight = 400;
    int m_anchor = TEXT_ANCHOR_LEFT;
    int m_tempo = 120;
    KivPangoCairoText *m_text = nullptr;   // owned; null without text
    GtkWidget *m_drawing_area = nullptr;

    KivFreeText(const char *text, GtkWidget *drawingArea, const KivFreeTextSettings &settings,
                KivChordOrRest *element, double x, double y, bool relative);
    KivFreeText(const char *text, GtkWidget *drawingArea, const KivFreeTextSettings &settings,
                KivChordOrRest *element);
    KivFreeText(const char *text, GtkWidget *drawingArea, const KivFreeTextSettings &settings);
    ~KivFreeText() override;

    KivFreeReplaceable *clone(GList **slurCloneList, KivChordOrRest *newElement, GtkWidget *drawingArea,
                              KivMainWindow *mainWindow) override;
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *cr, double leftX, double topY, double zoom, int zoomLevel, double scale) override;
    bool trySelect(double x, double y, double zoom, double scale, double scrollX, double scrollY) override;
    void setZoom(double zoom, double scale) override;
    void startContextDialog(GtkWidget *parent) override;
    int getType() override { return FREE_PLACEABLE_TEXT; }

    // The text as typed, or null.
    const char *getText() const;
    double getTempoInverse() const { return 60000.0 / m_tempo; }
    // LilyPond form into a buffer of LILY_BUFFER_SIZE bytes.
    void getLilyText(char *buffer) const;
    KivFreeTextSettings getSettings() const;
    // New settings and text (a new text object, laid out for the window's zoom).
    void setTextAndSettings(const char *text, const KivFreeTextSettings &settings);

private:
    void applySettings(const KivFreeTextSettings &settings);
    void makeText(const char *text);
};

#endif
