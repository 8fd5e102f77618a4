#ifndef KIV_GLYPH_RECORDER_H
#define KIV_GLYPH_RECORDER_H

// Records every music-font glyph that drawing code shows, so tests can check which glyphs
// were drawn and where (a treble clef on a staff: glyph 68 at the clef's x, bottom line's y).
//
// For drawing code: draw every music-font glyph through
//     KivResource::showGlyph(cr, index, x, y);          // or showGlyphs(cr, glyphs, n)
// (resources/KivResource.h), never with a bare cairo_show_glyphs, so tests see it.
//
// For tests: a GlyphRecorder installs itself as the glyph hook for its lifetime:
//     GlyphRecorder rec;                  // starts recording
//     ...draw...
//     EXPECT_EQ(rec.count(68), 1);
//     const RecordedGlyph* g = rec.first(68);   // g->x, g->y in the user space of the call,
//                                               // g->dx, g->dy in device pixels
// Glyphs are still drawn, so the same run can also write a PNG (writePng). inkInRect counts
// non-blank pixels of an image surface, for lines and paths (never compare whole images).

#include <cairo.h>
#include <string>
#include <vector>

struct RecordedGlyph {
    unsigned long index = 0;
    double x = 0.0, y = 0.0;     // user space of the context at the call
    double dx = 0.0, dy = 0.0;   // device space (pixels of an image surface)
    double font_size = 0.0;      // font matrix xx at the call (0.97 x zoom for the music font)
};

class GlyphRecorder {
public:
    GlyphRecorder();    // installs the hook
    ~GlyphRecorder();   // restores the hook that was set before
    GlyphRecorder(const GlyphRecorder&) = delete;
    GlyphRecorder& operator=(const GlyphRecorder&) = delete;

    const std::vector<RecordedGlyph>& glyphs() const { return m_glyphs; }
    void clear() { m_glyphs.clear(); }
    int count(unsigned long index) const;
    const RecordedGlyph* first(unsigned long index) const;   // null when none
    std::vector<RecordedGlyph> all(unsigned long index) const;
    // Glyphs whose device position lies in the rectangle (pixels).
    std::vector<RecordedGlyph> inDeviceRect(double x0, double y0, double x1, double y1) const;
    std::string describe() const;   // one "index@(x,y)" per glyph, for failure messages

    // Non-white, non-transparent pixels of an ARGB32/RGB24 image surface inside the rectangle.
    static int inkInRect(cairo_surface_t* surface, int x0, int y0, int x1, int y1);
    // Writes the surface as dir/name.png (dir created when missing); false on failure.
    static bool writePng(cairo_surface_t* surface, const char* dir, const char* name);

private:
    static void hook(void* data, cairo_t* cr, unsigned long index, double x, double y);
    std::vector<RecordedGlyph> m_glyphs;
    void (*m_previous_hook)(void*, cairo_t*, unsigned long, double, double) = nullptr;
    void* m_previous_data = nullptr;
};

#endif
