#ifndef COLOR_RECORDER_H
#define COLOR_RECORDER_H

// Records the source colour at every music-font glyph drawn while it exists; passes each call
// on to the hook that was installed before (e.g. a GlyphRecorder).

#include <cairo.h>

#include <vector>

#include "resources/KivResource.h"
#include "support/MusicFont.h"

struct ColorRecorder {
    struct Entry {
        unsigned long index;
        double r, g, b;
    };
    std::vector<Entry> entries;
    KivResource::GlyphHook previous = nullptr;
    void *previous_data = nullptr;

    ColorRecorder()
    {
        previous = KivResource::getGlyphHook();
        previous_data = KivResource::m_glyph_hook_data;
        KivResource::setGlyphHook(&ColorRecorder::hook, this);
    }
    ~ColorRecorder() { KivResource::setGlyphHook(previous, previous_data); }
    ColorRecorder(const ColorRecorder &) = delete;
    ColorRecorder &operator=(const ColorRecorder &) = delete;

    static void hook(void *data, cairo_t *cr, unsigned long index, double x, double y)
    {
        ColorRecorder *self = static_cast<ColorRecorder *>(data);
        Entry e{index, -1, -1, -1};
        double a;
        cairo_pattern_get_rgba(cairo_get_source(cr), &e.r, &e.g, &e.b, &a);
        self->entries.push_back(e);
        if (self->previous) self->previous(self->previous_data, cr, index, x, y);
    }
};

#endif
