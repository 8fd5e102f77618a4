// Drawing of a page: the paper (with a grey frame on screen), the title block on the first
// page, every system, then the names of the second pass.

#include "score/KivPage.h"

#include "dialogs/KivScoreInfo.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivSystem.h"


namespace {

// Title, subject, composer, arranger and copyright, with the running height of the block.
void drawTitleBlock(cairo_t *cr, KivScoreInfo *info, double width, double o, double zoom, double scrollX,
                    double scrollY, double s)
{
    // The order must match the indices of m_widths and m_heights and the cases of the switch
    // below.
    KivPangoCairoText *texts[SCORE_INFO_TEXT_COUNT] = {info->m_title, info->m_subject, info->m_composer,
                                                        info->m_arranger, info->m_copyright};
    // Height used up so far. A title of height 2 is drawn at 3.1 and leaves r at 2.4; a subject of
    // height 1 then lands at 2.4 + 1.1 + 1 = 4.5 and raises r to 3.4.
    double r = 0.0;
    for (int i = 0; i < SCORE_INFO_TEXT_COUNT; i++) {
        KivPangoCairoText *text = texts[i];
        // An absent text leaves r alone, so the texts after it move up.
        if (!text) continue;
        const double w = info->m_widths[i], h = info->m_heights[i];
        double X, Y;
        switch (i) {
        case 0:
            X = (width - w) / 2 + o + 0.2;
            Y = h + 1.1;
            r = h + 0.4;
            break;
        case 1:
            X = (width - w) / 2 + o + 0.2;
            Y = r + 1.1 + h;
            r += h;
            break;
        case 2:
        case 3:
            X = o + width - w - 1.5;
            Y = r + 1.1 + h;
            r += h + 0.1;
            break;
        default:
            X = o + width - w - 1.5;
            Y = r + 1.1 + h;
            break;
        }
        text->draw(cr, (X * zoom - scrollX) * s, Y * zoom - scrollY, zoom, s);
    }
}

}   // namespace

void KivPage::draw(cairo_t *cr, bool showMeasureNumbers, int visibleWidth)
{
    KivMainWindow *window = m_main_window;
    if (!cr || !window) return;
    const double s = window->m_current_scale / 50.0;
    const double Z = window->m_current_zoom;
    const double SX = window->getScrollX(), SY = window->getScrollY();

    cairo_scale(cr, s, s);
    double o = 0.0;
    // When painting to a file, o stays 0, which puts the page at the left edge whatever its m_xpos
    // is.
    if (window->m_paint_to_file) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 0.2 * Z, 0.2 * Z, m_width * Z, m_height * Z);
        cairo_fill(cr);
    } else {
        // The edges are multiplied by s because visibleWidth is compared in unscaled window units.
        // With zoom 10, s 1 and no scrolling, a page at m_xpos 20.2 has its left edge at 202 and
        // is skipped in a window 200 wide.
        double left = (m_xpos * Z - SX) * s;
        double right = ((m_width + 0.2 + m_xpos) * Z - SX) * s;
        if (left > visibleWidth || right < 0) {
            // The scale set above must not stay on the caller's context when the page is skipped.
            cairo_identity_matrix(cr);
            return;
        }
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        // The grey area is 0.4 larger than the paper, and the paper is inset by 0.2, which leaves
        // a frame of 0.2 on each side.
        cairo_rectangle(cr, m_xpos * Z - SX, -SY, (m_width + 0.4) * Z, (m_height + 0.4) * Z);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, (m_xpos + 0.2) * Z - SX, 0.2 * Z - SY, m_width * Z, m_height * Z);
        cairo_fill(cr);
        o = m_xpos;
    }
    cairo_set_source_rgb(cr, 0, 0, 0);

    if (m_page_number == 0 && window->m_score_info) {
        // The title block applies s to its positions itself, so the context scale is taken off for
        // it and put back for the systems.
        cairo_identity_matrix(cr);
        drawTitleBlock(cr, window->m_score_info, m_width, o, Z, SX, SY, s);
        cairo_scale(cr, s, s);
    }

    bool hasTexts = false;
    for (GList *l = m_systems; l; l = l->next) {
        KivSystem *system = static_cast<KivSystem *>(l->data);
        system->draw(cr, m_page_number == 0 && l == m_systems, showMeasureNumbers, &hasTexts);
    }

    cairo_identity_matrix(cr);
    // The second pass runs only if a system set hasTexts while drawing; it works without the
    // context scale and is handed s instead.
    if (hasTexts) {
        for (GList *l = m_systems; l; l = l->next)
            static_cast<KivSystem *>(l->data)->drawTexts(cr, m_page_number == 0 && l == m_systems, s);
    }
    cairo_show_page(cr);
}
