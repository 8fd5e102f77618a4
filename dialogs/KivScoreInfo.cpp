/*
 * Owns the five optional texts of a title block and ties each index to its member and its font.
 * Code that loops over the texts goes through getTextSlot, which gives the address of the member
 * so that the text can be read, replaced or cleared in place. createText builds a text from the
 * font table but stores it nowhere; the caller puts it into a slot.
 */
#include "dialogs/KivScoreInfo.h"

#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"

namespace {

const KivScoreInfoFont score_info_fonts[SCORE_INFO_TEXT_COUNT] = {
    {"Serif", 0, 700, 0.8},   // title
    {"Serif", 2, 400, 0.5},   // subject, italic
    {"Sans", 0, 700, 0.5},    // composer
    {"Sans", 0, 400, 0.5},    // arranger
    {"Serif", 0, 400, 0.4},   // copyright: as every saved score was drawn
};

}   // namespace

KivScoreInfo::~KivScoreInfo()
{
    for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) {
        KivPangoCairoText **slot = getTextSlot(i);
        // An absent text is null, which delete accepts.
        delete *slot;
        *slot = nullptr;
    }
}

KivPangoCairoText **KivScoreInfo::getTextSlot(int index)
{
    switch (index) {
    case TITLE: return &m_title;
    case SUBJECT: return &m_subject;
    case COMPOSER: return &m_composer;
    case ARRANGER: return &m_arranger;
    case COPYRIGHT: return &m_copyright;
    default: KivResource::Abort("KivScoreInfo::getTextSlot");
    }
}

const KivScoreInfoFont &KivScoreInfo::getFont(int index)
{
    if (index < 0 || index >= SCORE_INFO_TEXT_COUNT) KivResource::Abort("KivScoreInfo::getFont");
    return score_info_fonts[index];
}

KivPangoCairoText *KivScoreInfo::createText(int index, GtkWidget *drawable, const char *text, double zoom)
{
    const KivScoreInfoFont &font = getFont(index);
    return new KivPangoCairoText(drawable, text, font.m_family, font.m_style, font.m_weight, font.m_size,
                                 zoom, 1.0, false);
}
