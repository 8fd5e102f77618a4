// Second drawing pass of an element: free texts and chord names waiting for it, lyrics lines
// with the hyphens between syllables, and the cursor of the line being typed.

#include "score/KivChordOrRest.h"

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

constexpr double LYRICS_BASELINE_OFFSET = -0.44;   // from the staff's bottom extent
constexpr double HYPHEN_OFFSET = -0.42;
constexpr double LYRICS_LINE_DISTANCE = 0.35;
constexpr double HYPHEN_WIDTH = 0.1;
constexpr double HYPHEN_HEIGHT = 0.03;
constexpr double HYPHEN_GAP = 0.30000000000000004;  // the syllable's box ends this far left of its right edge

// View coordinates of staff-unit points on an unscaled context: every value times s.
struct LyricsFrame {
    double zoom = 1.0, scrollX = 0.0, scrollY = 0.0, contentX = 0.0, bottomY = 0.0, s = 1.0;
    double x(double staffX) const { return s * (zoom * (contentX + staffX) - scrollX); }
    double y(double staffY) const { return s * (zoom * (bottomY + staffY) - scrollY); }
    double length(double staffLength) const { return staffLength * zoom * s; }
};

}  // namespace

void KivChordOrRest::drawLyrics(cairo_t *cr, double s, double nextX, bool last) {
    KivMainWindow *window = getMainWindow();
    KivPage *page = getPage();
    KivSystem *system = getSystem();
    KivStaff *staff = getStaff();
    if (window == nullptr || page == nullptr || system == nullptr || staff == nullptr) return;

    LyricsFrame frame;
    frame.zoom = window->m_current_zoom;
    frame.scrollX = window->getScrollX();
    frame.scrollY = window->getScrollY();
    frame.contentX = page->getContentXpos();
    frame.bottomY = system->m_ypos + staff->getBottomPos();
    frame.s = s;

    if (m_deferred_texts) {
        for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
            KivFreeReplaceable *placeable = (KivFreeReplaceable *) l->data;
            if ((placeable->getType() & FREE_PLACEABLE_TEXT_KINDS) == 0) continue;
            placeable->draw(cr, frame.scrollX, frame.scrollY, frame.zoom, window->m_zoom_level,
                            window->m_current_scale / 50.0);
        }
    }

    double boxLeft = m_xpos + m_bbox_xpos;
    double boxRight = boxLeft + m_bbox_width;
    if (m_type == TYPE_CHORD && m_has_lyrics) {
        for (int i = 0; i < LYRICS_LINE_COUNT; i++) {
            KivPangoCairoText *text = m_lyrics[i];
            if (text == nullptr) continue;
            if (text->hasHyphen()) {
                double hyphenX = -1.0;
                bool draw = true;
                if (nextX >= 0.0) {
                    double r = boxRight - HYPHEN_GAP;
                    double gap = (nextX - r) * 0.5;
                    if (gap < 0.0) gap = 0.0;
                    hyphenX = nextX - gap - HYPHEN_WIDTH / 2;
                } else if (last) {
                    hyphenX = boxRight;
                } else {
                    draw = false;
                }
                if (draw) {
                    double hyphenY = staff->m_bottom_y_border + HYPHEN_OFFSET + LYRICS_LINE_DISTANCE * i;
                    cairo_new_path(cr);
                    cairo_rectangle(cr, frame.x(hyphenX), frame.y(hyphenY), frame.length(HYPHEN_WIDTH),
                                    frame.length(HYPHEN_HEIGHT));
                    cairo_fill(cr);
                }
            }
            double baseline = staff->m_bottom_y_border + LYRICS_BASELINE_OFFSET + LYRICS_LINE_DISTANCE * i;
            text->draw(cr, frame.x(boxLeft), frame.y(baseline), frame.zoom, s);
        }
    }

    int verse = window->getLyricsMode();
    if (window->m_paint_to_file || !m_has_lyrics || verse < 0 || verse >= LYRICS_LINE_COUNT) return;
    if (window->m_selected_chord_or_rest != this || m_lyrics[verse] == nullptr) return;
    cairo_stroke(cr);
    // The cursor follows the text, which starts at the box's left edge even when the notes
    // make the box wider than the syllable.
    double baseline = staff->m_bottom_y_border + LYRICS_BASELINE_OFFSET + LYRICS_LINE_DISTANCE * verse;
    m_lyrics[verse]->drawCursor(cr, frame.x(boxLeft), frame.y(baseline), frame.zoom);
}
