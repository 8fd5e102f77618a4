// The one path by which music-font glyphs reach a cairo context.

#include "resources/KivResource.h"

// Draws single glyphs or runs of them and, while a hook is set, first reports each glyph's index
// and position to it, in drawing order.
KivResource::GlyphHook KivResource::m_glyph_hook = nullptr;
void* KivResource::m_glyph_hook_data = nullptr;

void KivResource::showGlyph(cairo_t* cr, unsigned long index, double x, double y)
{
    if (m_glyph_hook) m_glyph_hook(m_glyph_hook_data, cr, index, x, y);
    cairo_glyph_t g = {index, x, y};
    cairo_show_glyphs(cr, &g, 1);
}

void KivResource::showGlyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int count)
{
    if (glyphs == nullptr || count <= 0) return;
    if (m_glyph_hook) {
        for (int i = 0; i < count; i++) m_glyph_hook(m_glyph_hook_data, cr, glyphs[i].index, glyphs[i].x, glyphs[i].y);
    }
    cairo_show_glyphs(cr, glyphs, count);
}

void KivResource::setGlyphHook(GlyphHook hook, void* data)
{
    m_glyph_hook = hook;
    // Without a hook the data pointer is dropped too, so no reference to the caller's object
    // lingers.
    m_glyph_hook_data = hook ? data : nullptr;
}
