#ifndef KIV_SCORE_INFO_H
#define KIV_SCORE_INFO_H

// The title block of a score: title, subject, composer, arranger and copyright, drawn
// centred above the first page, each text optional.

class KivPangoCairoText;

#define SCORE_INFO_TEXT_COUNT 5

class KivScoreInfo {
public:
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
};

#endif
