#ifndef KIV_SCORE_INFO_H
#define KIV_SCORE_INFO_H

// The title block of a score: title, subject, composer, arranger and copyright, drawn
// centred above the first page, each text optional.

#include <gtk/gtk.h>

class KivPangoCairoText;

#define SCORE_INFO_TEXT_COUNT 5

// Font of one title-block text; sizes in staff units as the text object takes them.
struct KivScoreInfoFont {
    const char *m_family;
    int m_style;    // PangoStyle: 0 normal, 2 italic
    int m_weight;
    double m_size;
};

class KivScoreInfo {
public:
    // Indices of the five texts, in file and drawing order.
    enum { TITLE = 0, SUBJECT = 1, COMPOSER = 2, ARRANGER = 3, COPYRIGHT = 4 };

    // Owned, null when absent.
    KivPangoCairoText *m_title = nullptr;
    KivPangoCairoText *m_subject = nullptr;
    KivPangoCairoText *m_composer = nullptr;
    KivPangoCairoText *m_arranger = nullptr;
    KivPangoCairoText *m_copyright = nullptr;
    // Measured sizes in staff units, in the order above; meaningful only for present texts.
    double m_widths[SCORE_INFO_TEXT_COUNT] = {};
    double m_heights[SCORE_INFO_TEXT_COUNT] = {};

    KivScoreInfo() = default;
    ~KivScoreInfo();
    KivScoreInfo(const KivScoreInfo &) = delete;
    KivScoreInfo &operator=(const KivScoreInfo &) = delete;

    // The slot of text index (TITLE..COPYRIGHT); aborts on another index.
    KivPangoCairoText **getTextSlot(int index);
    // The one font table of the five texts, shared by the dialog and the score reader.
    static const KivScoreInfoFont &getFont(int index);
    // A new text object of index's font at the zoom, scale 1.0, lyrics mode off.
    static KivPangoCairoText *createText(int index, GtkWidget *drawable, const char *text, double zoom);
};

#endif
