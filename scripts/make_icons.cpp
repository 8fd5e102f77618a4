// Draws the editor's built-in images with cairo (and the music font data/kivofont.pfa) and
// writes them as inline pixdata streams to resources/KivStockIconData.h, one PNG per image to
// data/icons/ and a contact sheet data/icons/contact-sheet.png.
//
// Build and run through scripts/make_icons.sh. Arguments: the source tree's root and, optionally,
// a path for a contact sheet at twice the size.

#include <cairo.h>
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

FT_Library ft_library = nullptr;
FT_Face ft_face = nullptr;
cairo_font_face_t* music_font = nullptr;
bool font_missing_reported = false;

// ---------------------------------------------------------------- music font

bool haveFont() { return music_font != nullptr; }

void setMusicFont(cairo_t* cr, double px)
{
    cairo_set_font_face(cr, music_font);
    cairo_set_font_size(cr, px);
}

// Ink extents of a glyph at font size px.
cairo_text_extents_t glyphExtents(cairo_t* cr, unsigned long index, double px)
{
    cairo_text_extents_t ext;
    memset(&ext, 0, sizeof ext);
    if (!haveFont()) return ext;
    cairo_save(cr);
    setMusicFont(cr, px);
    cairo_glyph_t g = {index, 0, 0};
    cairo_glyph_extents(cr, &g, 1, &ext);
    cairo_restore(cr);
    return ext;
}

void placeholder(cairo_t* cr, double cx, double cy, double w, double h)
{
    if (!font_missing_reported) {
        fprintf(stderr, "make_icons: music font missing, drawing placeholders\n");
        font_missing_reported = true;
    }
    cairo_save(cr);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, cx - w / 2, cy - h / 2, w, h);
    cairo_move_to(cr, cx - w / 2, cy - h / 2);
    cairo_line_to(cr, cx + w / 2, cy + h / 2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Glyph at its own origin (x, y), font size px.
void glyphAt(cairo_t* cr, unsigned long index, double x, double y, double px)
{
    if (!haveFont()) {
        placeholder(cr, x + px * 0.2, y - px * 0.2, px * 0.4, px * 0.4);
        return;
    }
    cairo_save(cr);
    setMusicFont(cr, px);
    cairo_glyph_t g = {index, x, y};
    cairo_show_glyphs(cr, &g, 1);
    cairo_restore(cr);
}

// Glyph scaled to fit into maxW x maxH with its ink box centred on (cx, cy). Gives the font size.
double glyphFit(cairo_t* cr, unsigned long index, double cx, double cy, double maxW, double maxH)
{
    if (!haveFont()) {
        placeholder(cr, cx, cy, maxW, maxH);
        return 0;
    }
    cairo_text_extents_t e = glyphExtents(cr, index, 100);
    if (e.width <= 0 || e.height <= 0) {
        fprintf(stderr, "make_icons: glyph %lu is empty\n", index);
        placeholder(cr, cx, cy, maxW, maxH);
        return 0;
    }
    double px = 100 * std::min(maxW / e.width, maxH / e.height);
    double k = px / 100;
    glyphAt(cr, index, cx - (e.x_bearing + e.width / 2) * k, cy - (e.y_bearing + e.height / 2) * k, px);
    return px;
}

// ---------------------------------------------------------------- note drawing with paths

struct Ink {
    double r, g, b, a;
};
const Ink BLACK = {0, 0, 0, 1};

void setInk(cairo_t* cr, Ink c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

enum HeadKind { HEAD_BLACK, HEAD_HALF, HEAD_WHOLE };

// A note head of size k (1 = toolbar size: about 9 x 7 pixels).
void head(cairo_t* cr, double cx, double cy, HeadKind kind, double k = 1)
{
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (kind == HEAD_WHOLE) {
        ellipse(cr, cx, cy, 5.6 * k, 3.7 * k, 0);
        ellipse(cr, cx, cy, 2.9 * k, 1.9 * k, 1.0);
    } else {
        ellipse(cr, cx, cy, 4.5 * k, 3.2 * k, -0.38);
        if (kind == HEAD_HALF) ellipse(cr, cx, cy, 3.4 * k, 1.35 * k, -0.6);
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

// x of the stem at the right side (up) or left side (down) of a head of size k.
double stemX(double cx, bool up, double k = 1) { return up ? cx + 3.95 * k : cx - 3.95 * k; }

void line(cairo_t* cr, double x0, double y0, double x1, double y1, double width)
{
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

void stem(cairo_t* cr, double x, double y0, double y1, double k = 1) { line(cr, x, y0, x, y1, 1.3 * k); }

// One flag hanging from an up stem whose right edge is at x, from y: thickness t at the stem,
// tail reaching l pixels down, w wide.
void flagUp(cairo_t* cr, double x, double y, double t, double l, double w)
{
    cairo_move_to(cr, x - 1, y);
    cairo_line_to(cr, x, y);
    cairo_curve_to(cr, x + 0.6, y + t * 0.7, x + w * 0.75, y + l * 0.3, x + w, y + l * 0.62);
    cairo_curve_to(cr, x + w * 1.12, y + l * 0.78, x + w * 0.95, y + l * 0.92, x + w * 0.72, y + l);
    cairo_curve_to(cr, x + w * 0.86, y + l * 0.78, x + w * 0.55, y + t + l * 0.28, x - 1, y + t);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// n flags on an up stem at x whose end is at y, stacked closer the more there are.
void flagsUp(cairo_t* cr, double x, double y, int n, double k)
{
    static const double step[5] = {0, 0, 4.6, 3.7, 3.2}, thick[5] = {0, 4.8, 3.3, 2.5, 2.1},
                        tail[5] = {0, 14, 12, 10, 9};
    if (n < 1 || n > 4) return;
    for (int i = 0; i < n; ++i) flagUp(cr, x + 0.65 * k, y + i * step[n] * k, thick[n] * k, tail[n] * k, 5.6 * k);
}

void dot(cairo_t* cr, double x, double y, double r = 1.6)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
}

// A note with stem up: head centre (cx, cy), stem top y, flags count, dots count.
void noteUp(cairo_t* cr, double cx, double cy, double top, HeadKind kind, int flags, int dots, double k = 1)
{
    head(cr, cx, cy, kind, k);
    if (kind == HEAD_WHOLE) {
        // no stem
    } else {
        double sx = stemX(cx, true, k);
        stem(cr, sx, cy - 0.8 * k, top, k);
        flagsUp(cr, sx, top, flags, k);
    }
    double dx = (kind == HEAD_WHOLE ? 8.5 : 7.5) * k;
    for (int i = 0; i < dots; ++i) dot(cr, cx + dx + i * 4.2 * k, cy - 1.2 * k, 1.6 * k);
}

void staffLines(cairo_t* cr, double x0, double x1, double top, double space, int count = 5, double width = 1)
{
    cairo_save(cr);
    cairo_set_line_width(cr, width);
    for (int i = 0; i < count; ++i) {
        double y = std::floor(top + i * space) + 0.5;
        cairo_move_to(cr, x0, y);
        cairo_line_to(cr, x1, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void redCross(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.85, 0.05, 0.05);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    line(cr, x0, y0, x1, y1, 3);
    line(cr, x1, y0, x0, y1, 3);
    cairo_restore(cr);
}

void text(cairo_t* cr, const char* s, double x, double y, double px, bool bold = false, bool italic = false)
{
    cairo_save(cr);
    cairo_select_font_face(cr, "DejaVu Sans", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, px);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s);
    cairo_restore(cr);
}

// Filled arrow pointing in direction (dx, dy) (unit steps), centred on (cx, cy), size s.
void arrow(cairo_t* cr, double cx, double cy, double dx, double dy, double s)
{
    // along = (dx, dy), across = (-dy, dx)
    auto P = [&](double a, double c) { return std::make_pair(cx + a * dx - c * dy, cy + a * dy + c * dx); };
    double headLen = s * 0.5, headW = s * 0.45, shaftW = s * 0.17;
    std::pair<double, double> pts[] = {
        P(s / 2, 0), P(s / 2 - headLen, headW), P(s / 2 - headLen, shaftW), P(-s / 2, shaftW),
        P(-s / 2, -shaftW), P(s / 2 - headLen, -shaftW), P(s / 2 - headLen, -headW)};
    cairo_move_to(cr, pts[0].first, pts[0].second);
    for (int i = 1; i < 7; ++i) cairo_line_to(cr, pts[i].first, pts[i].second);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// ---------------------------------------------------------------- font-independent fallbacks

// Staff space and font size of the clef icons: the drawing code's staff space is 0.22 staff units
// with a font size of 0.97 units, so a space of s pixels needs a font of s * 0.97 / 0.22 pixels.
double fontForSpace(double s) { return s * 0.97 / 0.22; }

// ---------------------------------------------------------------- the icons

typedef void (*DrawFn)(cairo_t*, int, int);

void drawKivo(cairo_t* cr, int w, int h)
{
    // A sheet of music paper with a staff and two beamed eighths.
    double r = 7;
    cairo_new_sub_path(cr);
    cairo_arc(cr, w - r - 1, r + 1, r, -M_PI / 2, 0);
    cairo_arc(cr, w - r - 1, h - r - 1, r, 0, M_PI / 2);
    cairo_arc(cr, r + 1, h - r - 1, r, M_PI / 2, M_PI);
    cairo_arc(cr, r + 1, r + 1, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.25, 0.45, 0.85);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.05, 0.2, 0.55);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgb(cr, 0.02, 0.1, 0.3);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    staffLines(cr, 5, w - 5, 14, 5, 5, 1);
    // two eighths at lines: heads on the second space and the top line
    double k = 1.2;
    double x1 = 17, y1 = 14 + 5 * 3 + 2.5, x2 = 33, y2 = 14 + 5 * 1 + 2.5;
    head(cr, x1, y1, HEAD_BLACK, k);
    head(cr, x2, y2, HEAD_BLACK, k);
    double s1 = stemX(x1, true, k), s2 = stemX(x2, true, k);
    stem(cr, s1, y1 - 1, 7, 1.3);
    stem(cr, s2, y2 - 1, 4, 1.3);
    cairo_move_to(cr, s1 - 0.8, 7);
    cairo_line_to(cr, s2 + 0.8, 4);
    cairo_line_to(cr, s2 + 0.8, 8);
    cairo_line_to(cr, s1 - 0.8, 11);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Note values: head at (12, 25); flags count, dots count.
void noteValue(cairo_t* cr, HeadKind kind, int flags, int dots)
{
    double top = flags >= 4 ? 1 : flags == 3 ? 2.5 : 4;
    noteUp(cr, 12, 25, top, kind, flags, dots, 1.05);
}

void draw32nd(cairo_t* cr, int, int) { noteValue(cr, HEAD_BLACK, 3, 0); }
void draw64th(cairo_t* cr, int, int) { noteValue(cr, HEAD_BLACK, 4, 0); }
void drawEighth(cairo_t* cr, int, int) { noteValue(cr, HEAD_BLACK, 1, 0); }
void drawEighthDot(cairo_t* cr, int, int) { noteValue(cr, HEAD_BLACK, 1, 1); }
void drawWhole(cairo_t* cr, int, int) { head(cr, 16, 16, HEAD_WHOLE, 1.3); }
void drawHalf(cairo_t* cr, int, int) { noteValue(cr, HEAD_HALF, 0, 0); }
void drawHalfDot(cairo_t* cr, int, int) { noteValue(cr, HEAD_HALF, 0, 1); }
void drawQuarter(cairo_t* cr, int, int) { noteValue(cr, HEAD_BLACK, 0, 0); }
void drawQuarterDot(cairo_t* cr, int, int) { noteValue(cr, HEAD_BLACK, 0, 1); }
void drawSixteenth(cairo_t* cr, int, int) { noteValue(cr, HEAD_BLACK, 2, 0); }
void drawSixteenthDot(cairo_t* cr, int, int) { noteValue(cr, HEAD_BLACK, 2, 1); }

// Grace notes: small notes, the stroked one with a slash through stem and flag.
void grace(cairo_t* cr, int flags, bool stroked)
{
    double k = 0.8, cx = 13, cy = 24;
    noteUp(cr, cx, cy, 5, HEAD_BLACK, flags, 0, k);
    if (stroked) {
        double sx = stemX(cx, true, k);
        line(cr, sx - 4.5, 16, sx + 5.5, 7, 1.3);
    }
}

void drawStrokenGrace(cairo_t* cr, int, int) { grace(cr, 1, true); }
void drawGraceEighth(cairo_t* cr, int, int) { grace(cr, 1, false); }
void drawGraceSixteenth(cairo_t* cr, int, int) { grace(cr, 2, false); }

void drawRest(cairo_t* cr, int, int)
{
    // quarter rest
    if (haveFont()) {
        glyphFit(cr, 77, 16, 16, 14, 26);
        return;
    }
    cairo_move_to(cr, 13, 4);
    cairo_line_to(cr, 20, 12);
    cairo_curve_to(cr, 16, 15, 16, 18, 20, 22);
    cairo_curve_to(cr, 15, 20, 12, 23, 17, 28);
    cairo_curve_to(cr, 10, 25, 11, 18, 16, 19);
    cairo_line_to(cr, 12, 14);
    cairo_curve_to(cr, 16, 11, 16, 8, 13, 4);
    cairo_fill(cr);
}

void drawShiftMode(cairo_t* cr, int w, int h)
{
    // four arrows: the page is shifted by dragging
    double cx = w / 2.0, cy = h / 2.0;
    arrow(cr, cx, cy - 7.5, 0, -1, 13);
    arrow(cr, cx, cy + 7.5, 0, 1, 13);
    arrow(cr, cx - 7.5, cy, -1, 0, 13);
    arrow(cr, cx + 7.5, cy, 1, 0, 13);
    cairo_rectangle(cr, cx - 1.5, cy - 1.5, 3, 3);
    cairo_fill(cr);
}

void drawInsertMode(cairo_t* cr, int, int)
{
    // a pencil writing a note
    head(cr, 8, 25, HEAD_BLACK, 0.9);
    stem(cr, stemX(8, true, 0.9), 24, 12, 1);
    cairo_save(cr);
    cairo_translate(cr, 21, 16);
    cairo_rotate(cr, M_PI / 4);
    // body
    cairo_rectangle(cr, -2.8, -13, 5.6, 16);
    cairo_set_source_rgb(cr, 0.95, 0.75, 0.15);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // eraser end
    cairo_rectangle(cr, -2.8, -15.5, 5.6, 2.5);
    cairo_set_source_rgb(cr, 0.9, 0.45, 0.5);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
    // wooden tip
    cairo_move_to(cr, -2.8, 3);
    cairo_line_to(cr, 0, 9);
    cairo_line_to(cr, 2.8, 3);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.95, 0.85, 0.65);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
    cairo_move_to(cr, -1, 6.8);
    cairo_line_to(cr, 0, 9);
    cairo_line_to(cr, 1, 6.8);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawDot(cairo_t* cr, int w, int h) { dot(cr, w / 2.0, h / 2.0, 3.2); }

void drawDoubleDot(cairo_t* cr, int, int)
{
    dot(cr, 10, 16, 3.2);
    dot(cr, 22, 16, 3.2);
}

// Accidentals: the music font's glyph when present, else a drawing.
void accidental(cairo_t* cr, unsigned long index, double maxW, double maxH)
{
    glyphFit(cr, index, 16, 16, maxW, maxH);
}

void drawSharp(cairo_t* cr, int, int) { accidental(cr, 65, 16, 27); }
void drawFlat(cairo_t* cr, int, int) { accidental(cr, 82, 16, 27); }
void drawNatural(cairo_t* cr, int, int) { accidental(cr, 83, 16, 27); }
void drawDoubleSharp(cairo_t* cr, int, int) { accidental(cr, 96, 16, 16); }
void drawDoubleFlat(cairo_t* cr, int, int) { accidental(cr, 95, 26, 27); }

void drawTied(cairo_t* cr, int, int)
{
    noteUp(cr, 7, 20, 4, HEAD_BLACK, 0, 0, 0.9);
    noteUp(cr, 23, 20, 4, HEAD_BLACK, 0, 0, 0.9);
    // tie below the heads
    cairo_move_to(cr, 6, 24.5);
    cairo_curve_to(cr, 11, 30.5, 19, 30.5, 24, 24.5);
    cairo_curve_to(cr, 19, 28.5, 11, 28.5, 6, 24.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawDeleteStaff(cairo_t* cr, int w, int)
{
    staffLines(cr, 1, w - 1, 8, 4, 5, 1);
    line(cr, 1.5, 8, 1.5, 25, 1);
    line(cr, w - 1.5, 8, w - 1.5, 25, 1);
    redCross(cr, 8, 6, 24, 26);
}

void drawDeleteSystem(cairo_t* cr, int w, int)
{
    staffLines(cr, 4, w - 1, 2, 3, 5, 1);
    staffLines(cr, 4, w - 1, 18, 3, 5, 1);
    line(cr, 4.5, 2, 4.5, 30, 1);
    line(cr, w - 1.5, 2, w - 1.5, 14, 1);
    line(cr, w - 1.5, 18, w - 1.5, 30, 1);
    // bracket of the system
    cairo_rectangle(cr, 1, 2, 2, 28);
    cairo_fill(cr);
    redCross(cr, 9, 5, 25, 27);
}

void drawColorNotes(cairo_t* cr, int, int)
{
    // notes in the colours of the first three voices
    const Ink colours[3] = {{0.96875, 0.54296875, 0.19140625, 1}, {0, 0.7, 0, 1}, {0.1328125, 0.34375, 0.875, 1}};
    const double xs[3] = {6, 15, 24}, ys[3] = {24, 20, 16};
    for (int i = 0; i < 3; ++i) {
        setInk(cr, colours[i]);
        noteUp(cr, xs[i], ys[i], ys[i] - 14, HEAD_BLACK, 0, 0, 0.85);
    }
}

void drawLyrics(cairo_t* cr, int, int)
{
    noteUp(cr, 9, 14, 1, HEAD_BLACK, 0, 0, 0.85);
    noteUp(cr, 22, 12, 0, HEAD_BLACK, 0, 0, 0.85);
    text(cr, "la", 3, 30, 11, true);
    text(cr, "la", 17, 30, 11, true);
}

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void drawKey(cairo_t* cr, int, int)
{
    // a computer keyboard: notes are typed in
    roundRect(cr, 1, 9, 30, 17, 2);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.4);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    for (int row = 0; row < 3; ++row) {
        double off = row * 1.5;
        for (int i = 0; i < 7 - (row == 2 ? 1 : 0); ++i) {
            cairo_rectangle(cr, 3 + off + i * 3.9, 11 + row * 4, 3, 3);
        }
    }
    cairo_fill(cr);
    cairo_rectangle(cr, 8, 23, 16, 1.8);
    cairo_fill(cr);
    // a note above it
    cairo_set_source_rgb(cr, 0, 0, 0);
    head(cr, 24, 6, HEAD_BLACK, 0.6);
    stem(cr, stemX(24, true, 0.6), 5.5, 0, 0.8);
}

void drawTool(cairo_t* cr, int, int)
{
    // the toolbox: a blue panel of buttons, one holding a note
    roundRect(cr, 1, 1, 30, 30, 3);
    cairo_set_source_rgb(cr, 0, 0x55 / 255.0, 0xcc / 255.0);
    cairo_fill(cr);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            roundRect(cr, 3.5 + c * 8.5, 3.5 + r * 8.5, 7.5, 7.5, 1.2);
            cairo_set_source_rgb(cr, (r == 1 && c == 1) ? 0.75 : 0.93, (r == 1 && c == 1) ? 0.78 : 0.93,
                                 (r == 1 && c == 1) ? 0.85 : 0.96);
            cairo_fill(cr);
        }
    cairo_set_source_rgb(cr, 0, 0, 0);
    head(cr, 15.6, 18.2, HEAD_BLACK, 0.4);
    stem(cr, stemX(15.6, true, 0.4), 18, 13, 0.7);
    dot(cr, 7.2, 7.2, 1.4);
    text(cr, "#", 22.5, 10.5, 7, true);
}

// Note heads. Head kinds 1 .. 10 and the hi-hats take the glyphs the score draws.
const unsigned long DRUM_GLYPHS[12] = {87, 88, 89, 90, 91, 92, 115, 116, 117, 118, 115, 115};

// Draws a head glyph about one head high with its ink centre at (cx, cy); gives its ink box.
void headGlyph(cairo_t* cr, unsigned long index, double cx, double cy, double height, double* left, double* right)
{
    double px = glyphFit(cr, index, cx, cy, height * 2.2, height);
    cairo_text_extents_t e = glyphExtents(cr, index, px > 0 ? px : 1);
    double wid = px > 0 ? e.width : height * 1.3;
    *left = cx - wid / 2;
    *right = cx + wid / 2;
}

// The hi-hat marks above a head: "o" open, "+" closed.
void hihatSign(cairo_t* cr, bool open, double cx, double cy, double size)
{
    if (open) {
        cairo_set_line_width(cr, size * 0.22);
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, size * 0.4, 0, 2 * M_PI);
        cairo_stroke(cr);
    } else {
        line(cr, cx - size / 2, cy, cx + size / 2, cy, size * 0.22);
        line(cr, cx, cy - size / 2, cx, cy + size / 2, size * 0.22);
    }
}

void drawNormalHead(cairo_t* cr, int, int)
{
    head(cr, 13, 24, HEAD_BLACK, 1.15);
    stem(cr, stemX(13, true, 1.15), 23, 3, 1.1);
}

// Big head icon of drum kind 1 .. 12: the head with a stem up; hi-hats with the stem down
// and their sign above.
void drumHead(cairo_t* cr, int kind)
{
    double left, right;
    unsigned long g = DRUM_GLYPHS[kind - 1];
    if (kind <= 10) {
        headGlyph(cr, g, 13, 24, 8.5, &left, &right);
        stem(cr, right - 0.65, 23, 3, 1.1);
    } else {
        headGlyph(cr, g, 18, 15, 8.5, &left, &right);
        stem(cr, left + 0.65, 16, 31, 1.1);
        hihatSign(cr, kind == 11, 18, 4.5, 7);
    }
}

void drawGuitarNote(cairo_t* cr, int, int)
{
    double left, right;
    headGlyph(cr, 119, 13, 23, 10, &left, &right);
    stem(cr, right - 0.7, 20, 2, 1.1);
}

void drawGuitarNoteNoStem(cairo_t* cr, int, int)
{
    double left, right;
    headGlyph(cr, 119, 16, 16, 13, &left, &right);
}

void drawNormalHeadSmall(cairo_t* cr, int w, int h) { head(cr, w / 2.0, h / 2.0, HEAD_BLACK, 1.2); }

void drumHeadSmall(cairo_t* cr, int kind, int w, int h)
{
    double left, right;
    unsigned long g = DRUM_GLYPHS[kind - 1];
    if (kind <= 10) {
        headGlyph(cr, g, w / 2.0, h / 2.0, 9, &left, &right);
    } else {
        headGlyph(cr, g, w / 2.0, h - 5, 8.5, &left, &right);
        hihatSign(cr, kind == 11, w / 2.0, kind == 11 ? 3.8 : 4.5, kind == 11 ? 5.5 : 7);
    }
}

// Articulations: a head with its stem down and the mark above it.
const double ART_X = 16, ART_HEAD_Y = 22, ART_Y = 11;

void articulationNote(cairo_t* cr)
{
    head(cr, ART_X, ART_HEAD_Y, HEAD_BLACK, 1);
    stem(cr, stemX(ART_X, false), ART_HEAD_Y + 1, 32, 1);
}

void drawStacc(cairo_t* cr, int, int)
{
    articulationNote(cr);
    dot(cr, ART_X, ART_Y + 2, 2.2);
}

void drawStaccatissimo(cairo_t* cr, int, int)
{
    articulationNote(cr);
    // wedge pointing down to the note
    double x = ART_X, y = ART_Y + 5;
    cairo_move_to(cr, x - 2.6, y - 9);
    cairo_curve_to(cr, x - 2.6, y - 9, x, y - 12, x + 2.6, y - 9);
    cairo_line_to(cr, x + 0.8, y);
    cairo_line_to(cr, x - 0.8, y);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawStrPizz(cairo_t* cr, int, int)
{
    // snap pizzicato: a circle with a line through its top
    articulationNote(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_new_sub_path(cr);
    cairo_arc(cr, ART_X, ART_Y + 1, 4, 0, 2 * M_PI);
    cairo_stroke(cr);
    line(cr, ART_X, ART_Y + 1, ART_X, ART_Y - 7, 1.5);
}

void drawTenuto(cairo_t* cr, int, int)
{
    articulationNote(cr);
    line(cr, ART_X - 5.5, ART_Y + 3, ART_X + 5.5, ART_Y + 3, 2);
}

void drawSforzato(cairo_t* cr, int, int)
{
    // marcato: a roof, the left leg thick
    articulationNote(cr);
    double x = ART_X, y = ART_Y + 4;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    line(cr, x - 4, y, x, y - 10, 3);
    line(cr, x, y - 10, x + 4, y, 1.6);
}

void drawSforzando(cairo_t* cr, int, int)
{
    // accent: an opening wedge
    articulationNote(cr);
    double x = ART_X, y = ART_Y + 2;
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, x - 6, y - 4);
    cairo_line_to(cr, x + 6, y);
    cairo_line_to(cr, x - 6, y + 4);
    cairo_stroke(cr);
}

void drawBowUp(cairo_t* cr, int, int)
{
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_move_to(cr, 8, 5);
    cairo_line_to(cr, 16, 27);
    cairo_line_to(cr, 24, 5);
    cairo_stroke(cr);
}

void drawBowDown(cairo_t* cr, int, int)
{
    line(cr, 7, 27, 7, 8, 2);
    line(cr, 25, 27, 25, 8, 2);
    cairo_rectangle(cr, 6, 6, 20, 5);
    cairo_fill(cr);
}

// Beamed notes: heads at xs/ys, stems up to a beam from (first stem, top0) to (last stem, top1).
void beamGroup(cairo_t* cr, const double* xs, const double* ys, int n, double top0, double top1, double k)
{
    double s0 = stemX(xs[0], true, k), s1 = stemX(xs[n - 1], true, k);
    for (int i = 0; i < n; ++i) {
        head(cr, xs[i], ys[i], HEAD_BLACK, k);
        double sx = stemX(xs[i], true, k);
        double t = top0 + (top1 - top0) * (sx - s0) / (s1 - s0);
        stem(cr, sx, ys[i] - 0.8, t, k);
    }
    cairo_move_to(cr, s0 - 0.6, top0);
    cairo_line_to(cr, s1 + 0.6, top1);
    cairo_line_to(cr, s1 + 0.6, top1 + 3.2);
    cairo_line_to(cr, s0 - 0.6, top0 + 3.2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawGroupBeams(cairo_t* cr, int, int)
{
    const double xs[3] = {5, 14, 23}, ys[3] = {26, 24, 22};
    beamGroup(cr, xs, ys, 3, 6, 3, 0.8);
}

void drawIsolate(cairo_t* cr, int, int)
{
    // two eighths on their own flags, the beam gone
    noteUp(cr, 6, 25, 5, HEAD_BLACK, 1, 0, 0.85);
    noteUp(cr, 20, 22, 2, HEAD_BLACK, 1, 0, 0.85);
}

void drawFlipStem(cairo_t* cr, int, int)
{
    // the stem up in black, the stem down in grey, a turning arrow between them
    double cx = 11, cy = 16, k = 1;
    head(cr, cx, cy, HEAD_BLACK, k);
    stem(cr, stemX(cx, true, k), cy - 0.8, 1, k);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    stem(cr, stemX(cx, false, k), cy + 0.8, 31, k);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.6);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 19, 16, 8, -1.2, 1.5);
    cairo_stroke(cr);
    // arrow head at the lower end of the arc
    double ax = 19 + 8 * std::cos(1.5), ay = 16 + 8 * std::sin(1.5);
    cairo_move_to(cr, ax - 1.5, ay);
    cairo_line_to(cr, ax + 4.5, ay - 4.5);
    cairo_line_to(cr, ax + 4.5, ay + 3.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Tremolo: a half note with n strokes across the stem.
void tremolo(cairo_t* cr, int n)
{
    double cx = 12, cy = 26, k = 1;
    head(cr, cx, cy, HEAD_BLACK, k);
    double sx = stemX(cx, true, k);
    stem(cr, sx, cy - 0.8, 1, k);
    double first = 6 + (4 - n) * 2.2;
    for (int i = 0; i < n; ++i) {
        double y = first + i * 4.4;
        cairo_move_to(cr, sx - 5, y + 2.2);
        cairo_line_to(cr, sx + 5, y - 0.8);
        cairo_line_to(cr, sx + 5, y + 1.5);
        cairo_line_to(cr, sx - 5, y + 4.5);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

void drawTremolo1(cairo_t* cr, int, int) { tremolo(cr, 1); }
void drawTremolo2(cairo_t* cr, int, int) { tremolo(cr, 2); }
void drawTremolo3(cairo_t* cr, int, int) { tremolo(cr, 3); }
void drawTremolo4(cairo_t* cr, int, int) { tremolo(cr, 4); }

void twoStaves(cairo_t* cr, double x0, double x1)
{
    staffLines(cr, x0, x1, 2, 2.75, 5, 1);
    staffLines(cr, x0, x1, 19, 2.75, 5, 1);
    line(cr, x0 + 0.5, 2, x0 + 0.5, 30.5, 1);
}

void drawBrace(cairo_t* cr, int w, int)
{
    twoStaves(cr, 12, w - 1);
    // curly brace over both staves, its point at the left: two S-curves, heavy in their middles
    double x = 9.5, top = 1.5, bot = 31, mid = (top + bot) / 2;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x, top);
    cairo_curve_to(cr, x - 5, top + 2, x - 1, mid - 5, x - 6.5, mid);
    cairo_curve_to(cr, x - 1, mid + 5, x - 5, bot - 2, x, bot);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_move_to(cr, x - 2.3, top + 3.5);
    cairo_curve_to(cr, x - 3.8, top + 6, x - 2.2, mid - 4.5, x - 5, mid - 1.2);
    cairo_move_to(cr, x - 2.3, bot - 3.5);
    cairo_curve_to(cr, x - 3.8, bot - 6, x - 2.2, mid + 4.5, x - 5, mid + 1.2);
    cairo_set_line_width(cr, 2.6);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawBracket(cairo_t* cr, int w, int)
{
    twoStaves(cr, 12, w - 1);
    cairo_rectangle(cr, 5, 1, 3.5, 30.5);
    cairo_fill(cr);
    // hooks
    cairo_move_to(cr, 5, 1.5);
    cairo_curve_to(cr, 8, 1, 11, 0, 13, -1.5);
    cairo_curve_to(cr, 12, 0.5, 10, 3, 8.5, 4);
    cairo_close_path(cr);
    cairo_move_to(cr, 5, 31);
    cairo_curve_to(cr, 8, 31.5, 11, 32.5, 13, 34);
    cairo_curve_to(cr, 12, 32, 10, 29.5, 8.5, 28.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawPedOn(cairo_t* cr, int, int) { glyphFit(cr, 97, 16, 16, 30, 24); }
void drawPedOff(cairo_t* cr, int, int) { glyphFit(cr, 98, 16, 16, 20, 20); }
void drawTrill(cairo_t* cr, int, int) { glyphFit(cr, 99, 16, 16, 28, 24); }
void drawPrall(cairo_t* cr, int w, int h) { glyphFit(cr, 101, w / 2.0, h / 2.0, 22, 14); }
void drawOpen(cairo_t* cr, int, int) { glyphFit(cr, 100, 16, 16, 16, 16); }
void drawMordent(cairo_t* cr, int, int) { glyphFit(cr, 102, 16, 16, 29, 22); }
void drawTurn(cairo_t* cr, int, int) { glyphFit(cr, 127, 16, 16, 29, 20); }
void drawRevTurn(cairo_t* cr, int, int) { glyphFit(cr, 128, 16, 16, 29, 20); }
void drawFermata(cairo_t* cr, int, int) { glyphFit(cr, 111, 16, 16, 29, 22); }
void drawCommon(cairo_t* cr, int, int) { glyphFit(cr, 122, 16, 16, 24, 24); }
void drawCut(cairo_t* cr, int, int) { glyphFit(cr, 123, 16, 16, 24, 28); }

void drawArpeggio(cairo_t* cr, int, int)
{
    // a three-note chord with the wavy line at its left
    double cx = 21;
    head(cr, cx, 25, HEAD_BLACK, 1);
    head(cr, cx, 17, HEAD_BLACK, 1);
    head(cr, cx, 9, HEAD_BLACK, 1);
    cairo_set_line_width(cr, 1.7);
    cairo_move_to(cr, 10, 30);
    for (int i = 0; i < 6; ++i) {
        double y = 30 - i * 4.5;
        double side = (i % 2 == 0) ? 3 : -3;
        cairo_curve_to(cr, 10 + side, y - 1.2, 10 + side, y - 3.3, 10, y - 4.5);
    }
    cairo_stroke(cr);
}

void drawMidiKeyboard(cairo_t* cr, int, int)
{
    // piano keys with a cable
    cairo_set_line_width(cr, 1);
    for (int i = 0; i < 5; ++i) {
        cairo_rectangle(cr, 1.5 + i * 5.8, 12.5, 5.8, 18);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
    const int blacks[4] = {1, 2, 4, 5};
    for (int b : blacks) {
        if (b >= 5) continue;
        cairo_rectangle(cr, 1.5 + b * 5.8 - 1.9, 12.5, 3.8, 10.5);
    }
    cairo_fill(cr);
    // cable with a round plug
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, 14, 12);
    cairo_curve_to(cr, 14, 6, 20, 9, 22.5, 6.5);
    cairo_stroke(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 25.5, 5.5, 4, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    dot(cr, 24, 4.6, 0.7);
    dot(cr, 27, 4.6, 0.7);
    dot(cr, 25.5, 7.2, 0.7);
}

void drawRecord(cairo_t* cr, int, int)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, 16, 16, 11, 0, 2 * M_PI);
    cairo_pattern_t* p = cairo_pattern_create_radial(13, 12, 1, 16, 16, 12);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 0.55, 0.5);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.8, 0, 0);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgb(cr, 0.45, 0, 0);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

void whiteSheet(cairo_t* cr, int w, int h)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
}

// Octave line in a 100 x 40 cell at (x, y): the mark glyph, then a dashed line with a hook
// towards the notes (down for the lines above the staff, up for those below).
void octaveLine(cairo_t* cr, double x, double y, unsigned long glyph, bool above)
{
    double markY = y + 20;
    double px = glyphFit(cr, glyph, x + 20, markY, 26, 16);
    double right = x + 20 + 13;
    if (px > 0) {
        cairo_text_extents_t e = glyphExtents(cr, glyph, px);
        right = x + 20 + e.width / 2;
    }
    double ly = above ? y + 13.5 : y + 26.5;
    cairo_save(cr);
    double dashes[2] = {4, 3};
    cairo_set_dash(cr, dashes, 2, 0);
    line(cr, right + 3, ly, x + 88, ly, 1.3);
    cairo_restore(cr);
    line(cr, x + 88, ly, x + 88, above ? ly + 8 : ly - 8, 1.3);
}

void drawLines(cairo_t* cr, int w, int h)
{
    whiteSheet(cr, w, h);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    line(cr, 100.5, 0, 100.5, h, 1);
    line(cr, 0, 40.5, w, 40.5, 1);
    line(cr, 0, 80.5, w, 80.5, 1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // crescendo, decrescendo
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, 88, 12);
    cairo_line_to(cr, 12, 20);
    cairo_line_to(cr, 88, 28);
    cairo_stroke(cr);
    cairo_move_to(cr, 112, 12);
    cairo_line_to(cr, 188, 20);
    cairo_line_to(cr, 112, 28);
    cairo_stroke(cr);
    octaveLine(cr, 0, 40, 107, true);
    octaveLine(cr, 100, 40, 108, false);
    octaveLine(cr, 0, 80, 109, true);
    octaveLine(cr, 100, 80, 110, false);
}

void drawSigns(cairo_t* cr, int w, int h)
{
    whiteSheet(cr, w, h);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    for (int i = 1; i < 4; ++i) line(cr, i * 40 + 0.5, 0, i * 40 + 0.5, 40, 1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    glyphFit(cr, 113, 20, 20, 26, 26);  // coda
    glyphFit(cr, 114, 60, 20, 22, 26);  // segno
    glyphFit(cr, 124, 100, 20, 10, 16); // breath mark, comma
    glyphFit(cr, 125, 140, 20, 14, 18); // breath mark, tick
}

// Toolbox button background: a bevelled tile, raised or pressed; the small page selectors
// have a warmer tint than the note buttons.
void background(cairo_t* cr, int w, int h, bool pressed, bool small)
{
    double b = std::max(2.0, std::min(w, h) / 10.0);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    double warm = small ? 0.06 : 0;
    if (pressed) {
        cairo_pattern_add_color_stop_rgb(p, 0, 0.62 + warm, 0.68, 0.80 - warm);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.74 + warm, 0.79, 0.88 - warm);
    } else {
        cairo_pattern_add_color_stop_rgb(p, 0, 0.98, 0.98, 1.0 - warm);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.80 + warm, 0.84, 0.92 - 2 * warm);
    }
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    // upper-left and lower-right bevels
    double light = pressed ? 0.35 : 1.0, dark = pressed ? 0.95 : 0.35;
    cairo_set_source_rgba(cr, light, light, light + 0.05 > 1 ? 1 : light + 0.05, 0.9);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w, 0);
    cairo_line_to(cr, w - b, b);
    cairo_line_to(cr, b, b);
    cairo_line_to(cr, b, h - b);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, dark * 0.5, dark * 0.55, dark * 0.7, 0.9);
    cairo_move_to(cr, w, h);
    cairo_line_to(cr, 0, h);
    cairo_line_to(cr, b, h - b);
    cairo_line_to(cr, w - b, h - b);
    cairo_line_to(cr, w - b, b);
    cairo_line_to(cr, w, 0);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.15, 0.3);
    cairo_set_line_width(cr, std::max(1.0, b / 3));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_stroke(cr);
}

void drawBackground(cairo_t* cr, int w, int h) { background(cr, w, h, false, false); }
void drawBackgroundPressed(cairo_t* cr, int w, int h) { background(cr, w, h, true, false); }
void drawMiniBackground(cairo_t* cr, int w, int h) { background(cr, w, h, false, true); }
void drawMiniBackgroundPressed(cairo_t* cr, int w, int h) { background(cr, w, h, true, true); }

void drawArrowUp(cairo_t* cr, int w, int h) { arrow(cr, w / 2.0, h / 2.0, 0, -1, 24); }
void drawArrowDown(cairo_t* cr, int w, int h) { arrow(cr, w / 2.0, h / 2.0, 0, 1, 24); }
void drawArrowLeft(cairo_t* cr, int w, int h) { arrow(cr, w / 2.0, h / 2.0, -1, 0, 20); }
void drawArrowRight(cairo_t* cr, int w, int h) { arrow(cr, w / 2.0, h / 2.0, 1, 0, 20); }

// Clef on a five-line staff: staff space 4 pixels, bottom line at y 24. The clef glyph stands
// where the score puts it: 1.5 spaces above the bottom line.
void clef(cairo_t* cr, unsigned long glyph)
{
    double space = 4, bottom = 24.5;
    staffLines(cr, 0, 32, bottom - 4 * space - 0.5, space, 5, 1);
    if (!haveFont()) {
        placeholder(cr, 16, 16, 14, 26);
        return;
    }
    double px = fontForSpace(space);
    cairo_text_extents_t e = glyphExtents(cr, glyph, px);
    double x = 16 - (e.x_bearing + e.width / 2);
    glyphAt(cr, glyph, x, bottom - 1.5 * space, px);
}

void drawTrebleClef(cairo_t* cr, int, int) { clef(cr, 68); }
void drawBassClef(cairo_t* cr, int, int) { clef(cr, 69); }
void drawAltoClef(cairo_t* cr, int, int) { clef(cr, 67); }

// ---------------------------------------------------------------- the table

struct Icon {
    std::string name;
    int width;
    int height;
    DrawFn draw;
    int kind; // drum head kind for the head icons, else 0
};

std::vector<Icon> buildTable()
{
    std::vector<Icon> t;
    auto add = [&](const char* n, int w, int h, DrawFn f) { t.push_back({n, w, h, f, 0}); };
    add("the-kivo-icon", 48, 48, drawKivo);
    add("32ndnote-icon", 32, 32, draw32nd);
    add("64thnote-icon", 32, 32, draw64th);
    add("eighthnote-icon", 32, 32, drawEighth);
    add("eighthnote-dot-icon", 32, 32, drawEighthDot);
    add("fullnote_icon", 32, 32, drawWhole);
    add("halfnote-icon", 32, 32, drawHalf);
    add("halfnote-dot-icon", 32, 32, drawHalfDot);
    add("quarternote-icon", 32, 32, drawQuarter);
    add("quarternote-dot-icon", 32, 32, drawQuarterDot);
    add("sixteenthnote-icon", 32, 32, drawSixteenth);
    add("sixteenthnote-dot-icon", 32, 32, drawSixteenthDot);
    add("stroken-grace-icon", 32, 32, drawStrokenGrace);
    add("grace-eighth-icon", 32, 32, drawGraceEighth);
    add("grace-sixth-icon", 32, 32, drawGraceSixteenth);
    add("rest-icon", 32, 32, drawRest);
    add("shift-mode-icon", 30, 32, drawShiftMode);
    add("insert-mode-icon", 32, 32, drawInsertMode);
    add("dot-icon", 16, 16, drawDot);
    add("ddot-icon", 32, 32, drawDoubleDot);
    add("cross-icon", 32, 32, drawSharp);
    add("flat-icon", 32, 32, drawFlat);
    add("natural-icon", 32, 32, drawNatural);
    add("tied-icon", 32, 32, drawTied);
    add("delete-staff", 32, 32, drawDeleteStaff);
    add("delete-system", 32, 31, drawDeleteSystem);
    add("color-notes", 32, 31, drawColorNotes);
    add("lyrics-icon", 32, 32, drawLyrics);
    add("key-icon", 32, 32, drawKey);
    add("tool-icon", 32, 32, drawTool);
    add("normal-note-icon", 32, 32, drawNormalHead);
    for (int i = 1; i <= 12; ++i) t.push_back({"drum" + std::to_string(i) + "-icon", 32, 32, nullptr, i});
    add("guitar-note-icon", 32, 32, drawGuitarNote);
    add("guitar-note-no-stem-icon", 32, 32, drawGuitarNoteNoStem);
    add("normal-note-icon-small", 16, 16, drawNormalHeadSmall);
    for (int i = 1; i <= 12; ++i) {
        int w = i == 12 ? 15 : 16;
        int h = i == 3 ? 17 : i == 11 ? 18 : i == 12 ? 20 : 16;
        t.push_back({"drum" + std::to_string(i) + "-icon-small", w, h, nullptr, 100 + i});
    }
    add("dcross-icon", 32, 32, drawDoubleSharp);
    add("dflat-icon", 32, 32, drawDoubleFlat);
    add("stacc-icon", 32, 32, drawStacc);
    add("staccatissimo-icon", 32, 32, drawStaccatissimo);
    add("str-pizz-icon", 32, 32, drawStrPizz);
    add("tenuto-icon", 32, 32, drawTenuto);
    add("sforzato-icon", 32, 32, drawSforzato);
    add("sforzando-icon", 32, 32, drawSforzando);
    add("bow-up-icon", 32, 32, drawBowUp);
    add("bow-down-icon", 32, 32, drawBowDown);
    add("groupbeams-icon", 32, 32, drawGroupBeams);
    add("isolate-icon", 32, 32, drawIsolate);
    add("flipstem-icon", 32, 32, drawFlipStem);
    add("tremolo-icon1", 32, 32, drawTremolo1);
    add("tremolo-icon2", 32, 32, drawTremolo2);
    add("tremolo-icon3", 32, 32, drawTremolo3);
    add("tremolo-icon4", 32, 32, drawTremolo4);
    add("brace-icon", 32, 32, drawBrace);
    add("bracket-icon", 32, 32, drawBracket);
    add("ped-on-icon", 32, 32, drawPedOn);
    add("ped-off-icon", 32, 32, drawPedOff);
    add("trill-icon", 32, 32, drawTrill);
    add("prall-icon", 24, 24, drawPrall);
    add("open-icon", 32, 32, drawOpen);
    add("mordent-icon", 32, 32, drawMordent);
    add("turn-icon", 32, 32, drawTurn);
    add("revturn-icon", 32, 32, drawRevTurn);
    add("fermata-icon", 32, 32, drawFermata);
    add("arpeggio-icon", 32, 32, drawArpeggio);
    add("comm-icon", 32, 32, drawCommon);
    add("cut-icon", 32, 32, drawCut);
    add("midikeyboard-icon", 32, 32, drawMidiKeyboard);
    add("record-icon", 32, 32, drawRecord);
    add("lines", 202, 126, drawLines);
    add("signs", 162, 42, drawSigns);
    add("background1", 32, 32, drawBackground);
    add("mini-background1", 32, 32, drawMiniBackground);
    add("background1", 32, 32, drawBackgroundPressed);
    add("mini-background2", 32, 32, drawMiniBackgroundPressed);
    add("backgroundv1", 128, 256, drawBackground);
    add("backgroundv1", 128, 256, drawBackgroundPressed);
    add("backgroundh1", 256, 128, drawBackground);
    add("backgroundh1", 256, 128, drawBackgroundPressed);
    add("my-arrow-up-icon", 32, 32, drawArrowUp);
    add("my-arrow-down-icon", 32, 32, drawArrowDown);
    add("arrow-left-icon", 26, 26, drawArrowLeft);
    add("arrow-right-icon", 26, 26, drawArrowRight);
    add("treble-clef-icon", 32, 32, drawTrebleClef);
    add("bass-clef-icon", 32, 32, drawBassClef);
    add("alto-clef-icon", 32, 32, drawAltoClef);
    return t;
}

cairo_surface_t* render(const Icon& icon)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, icon.width, icon.height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (icon.kind >= 100)
        drumHeadSmall(cr, icon.kind - 100, icon.width, icon.height);
    else if (icon.kind > 0)
        drumHead(cr, icon.kind);
    else
        icon.draw(cr, icon.width, icon.height);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

// ---------------------------------------------------------------- output

void put32(std::vector<unsigned char>& v, unsigned long x)
{
    v.push_back((x >> 24) & 0xff);
    v.push_back((x >> 16) & 0xff);
    v.push_back((x >> 8) & 0xff);
    v.push_back(x & 0xff);
}

// GdkPixdata stream: magic "GdkP", total length, type (RGBA, 8 bit, raw), rowstride, width,
// height, then the straight-alpha RGBA rows.
std::vector<unsigned char> pixdata(cairo_surface_t* s)
{
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* px = cairo_image_surface_get_data(s);
    std::vector<unsigned char> v;
    put32(v, 0x47646b50);
    put32(v, 24 + (unsigned long)w * h * 4);
    put32(v, 0x01010002);
    put32(v, (unsigned long)w * 4);
    put32(v, w);
    put32(v, h);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(px + y * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            unsigned a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (a == 0) {
                r = g = b = 0;
            } else if (a < 255) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            v.push_back(r);
            v.push_back(g);
            v.push_back(b);
            v.push_back(a);
        }
    }
    return v;
}

std::string pngName(size_t i, const Icon& icon)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%03u-", (unsigned)i);
    return buf + icon.name + ".png";
}

bool writeHeader(const std::string& path, const std::vector<Icon>& table, const std::vector<cairo_surface_t*>& surfaces)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return false;
    fprintf(f, "// Generated by scripts/make_icons.sh; do not edit.\n");
    fprintf(f, "// Inline pixdata streams of the built-in images, in registration order.\n\n");
    fprintf(f, "#ifndef KIV_STOCK_ICON_DATA_H\n#define KIV_STOCK_ICON_DATA_H\n\n#include <glib.h>\n\n");
    for (size_t i = 0; i < table.size(); ++i) {
        std::vector<unsigned char> d = pixdata(surfaces[i]);
        // A string literal compiles much faster than a list of numbers; the array gets the
        // literal's closing zero as one extra byte.
        fprintf(f, "// %s, %d x %d\nstatic const guint8 kiv_icon_data_%03zu[%zu] =", table[i].name.c_str(),
                table[i].width, table[i].height, i, d.size() + 1);
        std::string lineText;
        for (size_t j = 0; j < d.size(); ++j) {
            unsigned char c = d[j];
            if (c >= 32 && c < 127 && c != '"' && c != '\\' && c != '?') {
                lineText += char(c);
            } else {
                // Shortest octal escape unless a literal octal digit follows.
                bool digitNext = j + 1 < d.size() && d[j + 1] >= '0' && d[j + 1] <= '7';
                char esc[8];
                snprintf(esc, sizeof esc, digitNext ? "\\%03o" : "\\%o", c);
                lineText += esc;
            }
            if (lineText.size() >= 100 || j + 1 == d.size()) {
                fprintf(f, "\n    \"%s\"", lineText.c_str());
                lineText.clear();
            }
        }
        fprintf(f, ";\n\n");
    }
    fprintf(f, "#define KIV_STOCK_ICON_DATA_ENTRIES \\\n");
    for (size_t i = 0; i < table.size(); ++i)
        fprintf(f, "    {\"%s\", %d, %d, kiv_icon_data_%03zu},%s\n", table[i].name.c_str(), table[i].width,
                table[i].height, i, i + 1 < table.size() ? " \\" : "");
    fprintf(f, "\n#endif\n");
    return fclose(f) == 0;
}

// All images on one sheet, each on a light tile with its index, for looking at.
void writeContactSheet(const std::string& path, const std::vector<Icon>& table,
                       const std::vector<cairo_surface_t*>& surfaces, double zoom)
{
    const int cols = 12, cellW = 80, cellH = 80;
    int rows = (int)((table.size() + cols - 1) / cols);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cols * cellW * zoom, rows * cellH * zoom);
    cairo_t* cr = cairo_create(sheet);
    cairo_scale(cr, zoom, zoom);
    cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
    cairo_paint(cr);
    for (size_t i = 0; i < table.size(); ++i) {
        int c = i % cols, r = i / cols;
        double x = c * cellW, y = r * cellH;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, x + 2, y + 2, cellW - 4, cellH - 4);
        cairo_fill(cr);
        double w = table[i].width, h = table[i].height;
        double k = std::min(1.5, std::min(60.0 / w, 60.0 / h));
        cairo_save(cr);
        cairo_translate(cr, x + (cellW - w * k) / 2, y + 4 + (64 - h * k) / 2);
        cairo_scale(cr, k, k);
        cairo_set_source_surface(cr, surfaces[i], 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), k >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        char label[64];
        snprintf(label, sizeof label, "%zu %s", i, table[i].name.c_str());
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.6);
        text(cr, label, x + 4, y + cellH - 5, 7);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(sheet, path.c_str());
    cairo_surface_destroy(sheet);
}

} // namespace

int main(int argc, char** argv)
{
    std::string root = argc > 1 ? argv[1] : ".";
    std::string fontPath = root + "/data/kivofont.pfa";
    if (FT_Init_FreeType(&ft_library) == 0 && FT_New_Face(ft_library, fontPath.c_str(), 0, &ft_face) == 0) {
        music_font = cairo_ft_font_face_create_for_ft_face(ft_face, 0);
    } else {
        fprintf(stderr, "make_icons: cannot open %s\n", fontPath.c_str());
    }

    std::vector<Icon> table = buildTable();
    if (table.size() != 108) {
        fprintf(stderr, "make_icons: table has %zu images, expected 108\n", table.size());
        return 1;
    }
    std::vector<cairo_surface_t*> surfaces;
    for (const Icon& icon : table) surfaces.push_back(render(icon));

    std::string iconDir = root + "/data/icons";
    for (size_t i = 0; i < table.size(); ++i) {
        std::string p = iconDir + "/" + pngName(i, table[i]);
        if (cairo_surface_write_to_png(surfaces[i], p.c_str()) != CAIRO_STATUS_SUCCESS) {
            fprintf(stderr, "make_icons: cannot write %s\n", p.c_str());
            return 1;
        }
    }
    writeContactSheet(iconDir + "/contact-sheet.png", table, surfaces, 1.0);
    if (argc > 2) writeContactSheet(argv[2], table, surfaces, 2.0);
    if (!writeHeader(root + "/resources/KivStockIconData.h", table, surfaces)) {
        fprintf(stderr, "make_icons: cannot write the header\n");
        return 1;
    }
    for (cairo_surface_t* s : surfaces) cairo_surface_destroy(s);
    if (music_font) cairo_font_face_destroy(music_font);
    if (ft_face) FT_Done_Face(ft_face);
    if (ft_library) FT_Done_FreeType(ft_library);
    if (font_missing_reported) {
        fprintf(stderr, "make_icons: written with placeholders for the music glyphs\n");
        return 2;
    }
    return 0;
}
