#ifndef PAGE_IMAGE_H
#define PAGE_IMAGE_H

// Drawing tests: a built score made ready to draw into a file at a zoom level, and one page
// drawn on a white image surface of the page's size.

#include <cairo.h>
#include <glib.h>

#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "support/GlyphRecorder.h"
#include "support/ScoreBuilder.h"

// Times and measures, then the start clef, key and x of every system from the staff settings;
// the caller runs the system and page passes.
inline void prepareForDrawing(ScoreBuilder &b, int zoomLevel)
{
    KivMainWindow *w = b.window();
    w->m_current_zoom = KivResource::getZoomLevel(zoomLevel);
    w->m_zoom_level = zoomLevel;
    w->m_paint_to_file = true;
    b.layout();
    std::vector<int> state(3 * MAX_STAFFS, 0);
    for (int n = 0; n < w->m_staff_count; n++) {
        state[3 * n] = w->m_staff_contexts[n].m_clef_number;
        state[3 * n + 1] = w->m_staff_contexts[n].m_clef_octave_shift;
        state[3 * n + 2] = w->m_staff_contexts[n].m_key_signature_number;
    }
    for (GList *p = w->m_pages; p; p = p->next) ((KivPage *) p->data)->computeSystemIndent(state.data(), p == w->m_pages);
}

struct PageImage {
    cairo_surface_t *surface = nullptr;
    double zoom = 1.0;

    explicit PageImage(KivPage *page)
    {
        KivMainWindow *w = page->m_main_window;
        zoom = w->m_current_zoom;
        double s = w->m_current_scale / 50.0;
        int width = (int) ((page->m_width + 0.4) * zoom * s) + 1;
        int height = (int) ((page->m_height + 0.4) * zoom * s) + 1;
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t *cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        KivResource::setMusicFont(cr, w->m_zoom_level);
        cairo_set_source_rgb(cr, 0, 0, 0);
        page->draw(cr, true, width);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    ~PageImage() { cairo_surface_destroy(surface); }
    PageImage(const PageImage &) = delete;
    PageImage &operator=(const PageImage &) = delete;
    bool save(const char *name) const { return GlyphRecorder::writePng(surface, KIVO_TEST_OUTPUT_DIR, name); }
};

#endif
