/*
 * Taps the glyph hook of KivResource so that a test can ask afterwards what was drawn, where and
 * at what font size. Each hook call appends one record and then passes the glyph to the hook found
 * at construction, so recorders can be nested but must be destroyed in reverse order of creation.
 * The queries scan the records in drawing order. The two static helpers look at a finished cairo
 * surface and need no recording.
 */
#include "GlyphRecorder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <glib.h>
#include <glib/gstdio.h>

#include "resources/KivResource.h"

GlyphRecorder::GlyphRecorder()
{
    m_previous_hook = KivResource::getGlyphHook();
    m_previous_data = KivResource::m_glyph_hook_data;
    KivResource::setGlyphHook(&GlyphRecorder::hook, this);
}

GlyphRecorder::~GlyphRecorder()
{
    KivResource::setGlyphHook(m_previous_hook, m_previous_data);
}

void GlyphRecorder::hook(void* data, cairo_t* cr, unsigned long index, double x, double y)
{
    GlyphRecorder* self = static_cast<GlyphRecorder*>(data);
    RecordedGlyph g;
    g.index = index;
    g.x = x;
    g.y = y;
    g.dx = x;
    g.dy = y;
    // Converts in place, which is why dx and dy were first loaded with the user position. Under a
    // shift of 10 and a scale of 2, x = 5 becomes 20.
    cairo_user_to_device(cr, &g.dx, &g.dy);
    cairo_matrix_t m;
    cairo_get_font_matrix(cr, &m);
    // The font matrix leaves out the scale of the context, so this is the size in user space.
    g.font_size = m.xx;
    self->m_glyphs.push_back(g);
    if (self->m_previous_hook) self->m_previous_hook(self->m_previous_data, cr, index, x, y);
}

int GlyphRecorder::count(unsigned long index) const
{
    int n = 0;
    for (const RecordedGlyph& g : m_glyphs)
        if (g.index == index) n++;
    return n;
}

// The pointer leads into the vector: the next recorded glyph or clear() may invalidate it.
const RecordedGlyph* GlyphRecorder::first(unsigned long index) const
{
    for (const RecordedGlyph& g : m_glyphs)
        if (g.index == index) return &g;
    return nullptr;
}

std::vector<RecordedGlyph> GlyphRecorder::all(unsigned long index) const
{
    std::vector<RecordedGlyph> out;
    for (const RecordedGlyph& g : m_glyphs)
        if (g.index == index) out.push_back(g);
    return out;
}

// Edges are inclusive. The corners are not swapped as in inkInRect, so x0 > x1 matches nothing.
std::vector<RecordedGlyph> GlyphRecorder::inDeviceRect(double x0, double y0, double x1, double y1) const
{
    std::vector<RecordedGlyph> out;
    for (const RecordedGlyph& g : m_glyphs)
        if (g.dx >= x0 && g.dx <= x1 && g.dy >= y0 && g.dy <= y1) out.push_back(g);
    return out;
}

std::string GlyphRecorder::describe() const
{
    std::string s;
    char buf[96];
    for (const RecordedGlyph& g : m_glyphs) {
        snprintf(buf, sizeof buf, "%lu@(%.3f,%.3f) ", g.index, g.x, g.y);
        s += buf;
    }
    return s;
}

int GlyphRecorder::inkInRect(cairo_surface_t* surface, int x0, int y0, int x1, int y1)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return 0;
    // Cairo requires a flush before pixels are read directly, or pending drawing could be missed.
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface);
    int h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    // Corners are inclusive, hence w - 1. A rectangle wholly outside ends up reversed and counts
    // 0: with w = 100 and x0 = 120, x1 becomes 99 and the loop never runs.
    if (x1 > w - 1) x1 = w - 1;
    if (y1 > h - 1) y1 = h - 1;
    int n = 0;
    for (int y = y0; y <= y1; y++) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + (size_t)y * stride);
        for (int x = x0; x <= x1; x++) {
            uint32_t p = row[x];
            // The top byte of an RGB24 pixel is undefined, so it is taken as opaque.
            uint32_t a = format == CAIRO_FORMAT_ARGB32 ? (p >> 24) : 0xff;
            if (a == 0) continue;
            uint32_t r = (p >> 16) & 0xff, gr = (p >> 8) & 0xff, b = p & 0xff;
            // One channel below 192 is enough, so pale grey edges are left out while pure red
            // counts.
            if (r < 0xc0 || gr < 0xc0 || b < 0xc0) n++;
        }
    }
    return n;
}

bool GlyphRecorder::writePng(cairo_surface_t* surface, const char* dir, const char* name)
{
    if (!surface || !dir || !name) return false;
    // The result is not checked; if the folder is missing, the write below fails and gives false.
    g_mkdir_with_parents(dir, 0755);
    std::string file = std::string(name) + ".png";
    gchar* path = g_build_filename(dir, file.c_str(), nullptr);
    bool ok = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
    g_free(path);
    return ok;
}
