// The music font: every glyph the drawing code addresses exists at its index,
// has about the size its musical role asks for (measured in staff spaces), and
// sits where the drawing code puts it; one test draws all glyphs on staves.

#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_FONT_FORMATS_H
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One staff space of the drawing code: 0.22 staff units at a font size of
// 0.97 staff units, in font units (1000 per em).
const double kSpace = 0.22 / 0.97 * 1000.0;

struct Box {
    int index = 0;
    std::string name;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    double width() const { return xmax - xmin; }
    double height() const { return ymax - ymin; }
};

std::string fontDir()
{
    const char* dir = getenv("KIVO_FONT_DIR");
    return dir != nullptr && *dir != '\0' ? dir : KIVO_SOURCE_DATA_DIR;
}

std::string dataPath(const char* file)
{
    gchar* p = g_build_filename(fontDir().c_str(), file, nullptr);
    std::string s(p);
    g_free(p);
    return s;
}

// The glyph table written by scripts/make_font.py beside the font.
std::vector<Box> readTable()
{
    std::vector<Box> rows;
    std::ifstream in(dataPath("kivofont-glyphs.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Box b;
        if (s >> b.index >> b.name >> b.xmin >> b.ymin >> b.xmax >> b.ymax) rows.push_back(b);
    }
    return rows;
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(FT_Init_FreeType(&m_lib), 0);
        ASSERT_EQ(FT_New_Face(m_lib, dataPath("kivofont.pfa").c_str(), 0, &m_face), 0)
            << dataPath("kivofont.pfa");
        m_table = readTable();
        ASSERT_GT(m_table.size(), 70u);
    }
    void TearDown() override
    {
        if (m_face != nullptr) FT_Done_Face(m_face);
        if (m_lib != nullptr) FT_Done_FreeType(m_lib);
    }

    // Outline box of a glyph in font units, y up.
    bool measure(int index, Box& box)
    {
        if (FT_Load_Glyph(m_face, index, FT_LOAD_NO_SCALE) != 0) return false;
        if (m_face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
        if (m_face->glyph->outline.n_points == 0) return false;
        FT_BBox cb;
        FT_Outline_Get_BBox(&m_face->glyph->outline, &cb);
        box.index = index;
        box.xmin = cb.xMin;
        box.ymin = cb.yMin;
        box.xmax = cb.xMax;
        box.ymax = cb.yMax;
        return true;
    }

    Box glyph(int index)
    {
        Box b;
        EXPECT_TRUE(measure(index, b)) << "glyph " << index;
        return b;
    }

    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
    std::vector<Box> m_table;
};

TEST_F(FontTest, IsTheProjectsOwnType1Font)
{
    const char* ps = FT_Get_Postscript_Name(m_face);
    ASSERT_NE(ps, nullptr);
    EXPECT_STREQ(ps, "KivoMusic");
    EXPECT_STREQ(FT_Get_Font_Format(m_face), "Type 1");
    EXPECT_EQ(m_face->units_per_EM, 1000);
    EXPECT_GE(m_face->num_glyphs, 130);
    for (const char* reserved : {"Emmentaler", "Feta", "emmentaler", "feta"}) {
        EXPECT_EQ(std::string(m_face->family_name).find(reserved), std::string::npos);
    }
    std::ifstream licence(dataPath("kivofont-LICENSE.txt"));
    std::stringstream text;
    text << licence.rdbuf();
    EXPECT_NE(text.str().find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
    EXPECT_NE(text.str().find("The LilyPond authors"), std::string::npos);
}

// Every glyph of the table exists at its index with its name and outline box.
TEST_F(FontTest, EveryTableGlyphIsAtItsIndex)
{
    for (const Box& want : m_table) {
        SCOPED_TRACE("glyph " + std::to_string(want.index));
        Box got;
        ASSERT_TRUE(measure(want.index, got));
        char name[64] = "";
        FT_Get_Glyph_Name(m_face, want.index, name, sizeof name);
        EXPECT_EQ(want.name, name);
        EXPECT_NEAR(got.xmin, want.xmin, 2.0);
        EXPECT_NEAR(got.ymin, want.ymin, 2.0);
        EXPECT_NEAR(got.xmax, want.xmax, 2.0);
        EXPECT_NEAR(got.ymax, want.ymax, 2.0);
        EXPECT_GT(got.width(), 0.1 * kSpace);
        EXPECT_GT(got.height(), 0.1 * kSpace);
    }
}

// Every index the drawing code shows is in the table.
TEST_F(FontTest, TableCoversEveryDrawnIndex)
{
    std::map<int, bool> have;
    for (const Box& b : m_table) have[b.index] = true;
    // Digits 49-58 and the symbols 65-129 are all drawn somewhere.
    for (int i = 49; i <= 58; ++i) EXPECT_TRUE(have[i]) << "index " << i << " missing";
    for (int i = 65; i <= 129; ++i) EXPECT_TRUE(have[i]) << "index " << i << " missing";
}

// Text drawn with the music font ("q", "x", "p" overlays, digits) reaches
// glyph index character + 1.
TEST_F(FontTest, CharactersMapToIndexPlusOne)
{
    ASSERT_EQ(FT_Select_Charmap(m_face, FT_ENCODING_UNICODE), 0);
    EXPECT_EQ(FT_Get_Char_Index(m_face, 'q'), 114u);
    EXPECT_EQ(FT_Get_Char_Index(m_face, 'x'), 121u);
    EXPECT_EQ(FT_Get_Char_Index(m_face, 'p'), 113u);
    EXPECT_EQ(FT_Get_Char_Index(m_face, '0'), 49u);
    EXPECT_EQ(FT_Get_Char_Index(m_face, '9'), 58u);
}

// Sizes in staff spaces, from the musical role of each glyph.
TEST_F(FontTest, GlyphsHaveTheirMusicalSize)
{
    struct Want {
        int index;
        double wmin, wmax, hmin, hmax;   // staff spaces
    };
    const Want wants[] = {
        {70, 1.0, 1.4, 0.95, 1.25},    // black head: one space high
        {73, 1.0, 1.5, 0.95, 1.25},    // half head
        {72, 1.4, 2.2, 0.95, 1.25},    // whole head
        {65, 0.7, 1.2, 2.4, 3.2},      // sharp
        {82, 0.6, 1.0, 2.0, 2.8},      // flat
        {83, 0.5, 0.9, 2.4, 3.2},      // natural
        {96, 0.7, 1.2, 0.8, 1.3},      // double sharp
        {95, 1.1, 1.7, 2.0, 2.8},      // double flat
        {68, 2.0, 3.0, 6.5, 8.5},      // treble clef
        {69, 2.0, 3.0, 2.8, 3.6},      // bass clef
        {67, 2.0, 3.0, 3.8, 4.3},      // C clef: exactly the staff height
        {93, 1.0, 1.8, 1.8, 2.2},      // neutral clef
        {71, 0.7, 1.1, 2.5, 3.3},      // flag up
        {74, 0.9, 1.3, 2.4, 3.2},      // flag down
        {75, 1.2, 1.6, 0.5, 0.75},     // whole rest: a block half a space high
        {76, 1.2, 1.6, 0.5, 0.75},     // half rest
        {77, 0.8, 1.3, 2.6, 3.2},      // quarter rest
        {78, 0.8, 1.3, 1.6, 2.1},      // eighth rest
        {81, 1.3, 1.9, 4.5, 5.5},      // 64th rest
        {49, 0.5, 0.8, 1.9, 2.1},      // digits: two spaces high, narrow
        {53, 0.5, 0.85, 1.9, 2.1},
        {122, 1.4, 2.0, 1.9, 2.3},     // common time
        {111, 2.2, 3.0, 1.4, 1.8},     // fermata
        {85, 0.5, 0.8, 0.5, 0.7},      // grace head, about half size
        {121, 0.5, 1.0, 0.6, 1.0},     // small ring
        {129, 1.2, 1.5, 0.8, 1.0},     // tremolo stroke
    };
    for (const Want& w : wants) {
        SCOPED_TRACE("glyph " + std::to_string(w.index));
        Box b = glyph(w.index);
        EXPECT_GE(b.width() / kSpace, w.wmin);
        EXPECT_LE(b.width() / kSpace, w.wmax);
        EXPECT_GE(b.height() / kSpace, w.hmin);
        EXPECT_LE(b.height() / kSpace, w.hmax);
    }
    // Two digits of "12" stand 0.176 staff units (0.8 spaces) apart.
    for (int d = 49; d <= 58; ++d) EXPECT_LE(glyph(d).width() / kSpace, 0.9) << d;
    // The accidental column is measured on 66, 82 and 83: 66 must not be
    // narrower than the sharp.
    EXPECT_GE(glyph(66).width(), glyph(65).width());
}

// Origins where the drawing code puts them (font units, y up, 1 space = kSpace).
TEST_F(FontTest, OriginsSitWhereTheDrawingCodeExpectsThem)
{
    const double tol = 0.08 * kSpace;
    // Note heads, rests and clefs are centred on their x.
    for (int i : {70, 72, 73, 87, 88, 89, 90, 91, 92, 115, 116, 117, 118, 119, 120, 67, 68, 69, 93}) {
        Box b = glyph(i);
        EXPECT_NEAR(b.xmin + b.xmax, 0.0, 2 * tol) << i;
    }
    for (int i : {70, 72, 73}) {
        Box b = glyph(i);
        EXPECT_NEAR(b.ymin + b.ymax, 0.0, tol) << i;
    }
    // Flags start at the stem end.
    EXPECT_NEAR(glyph(71).ymax, 0.0, tol);
    EXPECT_NEAR(glyph(74).ymin, 0.0, tol);
    // Accidentals start at their x.
    for (int i : {65, 66, 82, 83, 95, 96}) EXPECT_NEAR(glyph(i).xmin, 0.0, 0.15 * kSpace) << i;
    // Digits start 0.088 (0.4 space) right of their x and fill one half of the
    // staff: bottom 0.4 space above the origin.
    for (int i = 49; i <= 58; ++i) {
        Box b = glyph(i);
        EXPECT_NEAR(b.xmin, 0.4 * kSpace, tol) << i;
        EXPECT_NEAR(b.ymin, 0.4 * kSpace, tol) << i;
        EXPECT_NEAR(b.ymax, 2.4 * kSpace, 2 * tol) << i;
    }
    // Rests are drawn half a space below the middle line: the whole rest hangs
    // from the fourth line, the half rest sits on the middle line.
    EXPECT_NEAR(glyph(75).ymax, 1.5 * kSpace, tol);
    EXPECT_NEAR(glyph(76).ymin, 0.5 * kSpace, tol);
    // The C clef spans the staff: origin 1.5 spaces above its bottom line.
    EXPECT_NEAR(glyph(67).ymin, -1.5 * kSpace, tol);
    EXPECT_NEAR(glyph(67).ymax, 2.5 * kSpace, tol);
    // Signs above the chord stand on their y, pedal marks hang below it.
    for (int i : {99, 100, 101, 102, 111, 126, 127, 128}) EXPECT_NEAR(glyph(i).ymin, 0.0, tol) << i;
    for (int i : {97, 98}) EXPECT_NEAR(glyph(i).ymax, 0.0, tol) << i;
    // Grace flag at the top of a 0.5 stem.
    EXPECT_NEAR(glyph(86).ymax, 0.5 / 0.97 * 1000.0, 2 * tol);
    // Arpeggio segments repeat every 0.2 staff units around the origin.
    Box arp = glyph(112);
    EXPECT_NEAR(arp.ymin + arp.ymax, 0.0, 2 * tol);
}

// The digits are condensed to half their width, which would halve their thick vertical
// strokes too; the font widens those again (two staff spaces high, a bold weight like the
// engraved numerals beside them), and the counters of 0, 4, 6, 8 and 9 stay open.
TEST_F(FontTest, DigitsKeepBoldStrokesAndOpenCounters)
{
    ASSERT_EQ(FT_Set_Pixel_Sizes(m_face, 0, 1000), 0);   // one pixel per font unit
    for (int d = 0; d <= 9; ++d) {
        SCOPED_TRACE("digit " + std::to_string(d));
        ASSERT_EQ(FT_Load_Glyph(m_face, 49 + d, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING), 0);
        const FT_Bitmap& bm = m_face->glyph->bitmap;
        ASSERT_GT(bm.rows, 100u);
        std::vector<int> longest;
        int rowsWithCounter = 0;
        for (unsigned int y = bm.rows / 5; y < bm.rows * 4 / 5; ++y) {
            const unsigned char* row = bm.buffer + y * bm.pitch;
            int run = 0, best = 0, runs = 0;
            for (unsigned int x = 0; x <= bm.width; ++x) {
                bool ink = x < bm.width && (row[x / 8] & (0x80 >> (x % 8))) != 0;
                if (ink) {
                    if (run == 0) ++runs;
                    best = std::max(best, ++run);
                } else {
                    run = 0;
                }
            }
            longest.push_back(best);
            if (runs >= 2) ++rowsWithCounter;
        }
        std::sort(longest.begin(), longest.end());
        // Thin condensed strokes measure about 0.2 space; the bold ones well over a quarter.
        EXPECT_GE(longest[longest.size() / 2], 0.26 * kSpace);
        if (d == 0 || d == 4 || d == 6 || d == 8 || d == 9) {
            EXPECT_GE(rowsWithCounter, 20);
        }
    }
}

// ---- Picture of every glyph on staves ----

struct Painter {
    cairo_t* cr;
    double zoom;     // pixels per staff unit
    double left;     // x of staff unit 0
    double bottom;   // y of the bottom staff line

    double X(double x) const { return left + zoom * x; }
    double Y(double y) const { return bottom + zoom * y; }

    void glyph(int index, double x, double y) const
    {
        cairo_glyph_t g = {static_cast<unsigned long>(index), X(x), Y(y)};
        cairo_show_glyphs(cr, &g, 1);
    }
    void line(double x0, double y0, double x1, double y1, double width) const
    {
        cairo_set_line_width(cr, width * zoom);
        cairo_move_to(cr, X(x0), Y(y0));
        cairo_line_to(cr, X(x1), Y(y1));
        cairo_stroke(cr);
    }
    void staff(double x0, double x1) const
    {
        for (int i = 0; i < 5; ++i) line(x0, -0.22 * i, x1, -0.22 * i, 0.02);
    }
    void dot(double x, double y) const
    {
        cairo_new_path(cr);
        cairo_arc(cr, X(x), Y(y), 0.05 * zoom, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    // The glyph's index under the staff, written with the font's own digits
    // (blue, at a third of the size).
    void label(int index, double x) const
    {
        cairo_save(cr);
        cairo_set_font_size(cr, 0.97 * zoom * 0.35);
        cairo_set_source_rgb(cr, 0, 0, 0.7);
        std::string digits = std::to_string(index);
        for (size_t i = 0; i < digits.size(); ++i) {
            cairo_glyph_t g = {static_cast<unsigned long>(49 + digits[i] - '0'),
                               X(x) + 0.075 * zoom * static_cast<double>(i), Y(0.62)};
            cairo_show_glyphs(cr, &g, 1);
        }
        cairo_restore(cr);
    }
    // Stem, flags and head of an unbeamed note as the chord drawing does it.
    void note(double x, int noteLine, int head, int flags, bool up, int acc = 0) const
    {
        const double h = 0.77;
        double y = -0.11 * noteLine;
        double s = up ? -1 : 1;
        double stemX = up ? x : x - 0.264;
        double p = h + (flags > 2 ? 0.1914 * (flags - 2) : 0);
        for (int j = 0; j < flags; ++j) glyph(up ? 71 : 74, stemX, y + s * (p - 0.1914 * j));
        if (head != 72) line(stemX, y, stemX, y + s * p, 0.04);
        glyph(head, x - 0.132, y);
        if (acc != 0) glyph(acc, x - 0.55, y);
        if (noteLine < -1 || noteLine > 9) {
            int from = noteLine > 9 ? 10 : -2, step = noteLine > 9 ? 2 : -2;
            for (int l = from; noteLine > 9 ? l <= noteLine : l >= noteLine; l += step)
                line(x - 0.132 - 0.2277, -0.11 * l, x - 0.132 + 0.2277, -0.11 * l, 0.01914);
        }
    }
};

TEST_F(FontTest, DrawsEveryGlyphOnStaves)
{
    const double zoom = 100.0;
    const int width = 1900, rowHeight = 330, rows = 5;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, rowHeight * rows + 40);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);

    // cairo keeps font faces cached beyond this test: it gets a face of its own
    // that lives as long as the face does.
    static FT_Library cairoLib = nullptr;
    if (cairoLib == nullptr) {
        ASSERT_EQ(FT_Init_FreeType(&cairoLib), 0);
    }
    FT_Face ftFace = nullptr;
    ASSERT_EQ(FT_New_Face(cairoLib, dataPath("kivofont.pfa").c_str(), 0, &ftFace), 0);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    static const cairo_user_data_key_t faceKey = {};
    cairo_font_face_set_user_data(face, &faceKey, ftFace,
                                  [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
    auto music = [&] {
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, 0.97 * zoom);
    };
    music();
    auto row = [&](int r) { return Painter{cr, zoom, 20.0, 160.0 + rowHeight * r}; };

    // Row 0: treble clef, three sharps, 12/8, notes with flags and accidentals.
    {
        Painter p = row(0);
        p.staff(0, 18.5);
        p.glyph(68, 0.5, -0.33);
        const int sharps[] = {8, 5, 9};
        double x = 0.9;
        for (int l : sharps) { p.glyph(65, x, -0.11 * l); x += 0.1914; }
        p.glyph(50, x - 0.088, -0.352);
        p.glyph(51, x + 0.088, -0.352);
        p.glyph(57, x, 0.088);
        double nx = 2.4;
        p.note(nx, 4, 70, 1, true, 65);  p.label(65, nx - 0.5); p.label(71, nx + 0.1); nx += 0.9;
        p.note(nx, 6, 70, 1, false, 82); p.label(82, nx - 0.5); p.label(74, nx); nx += 0.9;
        p.note(nx, 2, 70, 2, true, 83);  p.label(83, nx - 0.5); nx += 0.9;
        p.note(nx, 7, 70, 4, false, 96); p.label(96, nx - 0.5); nx += 0.9;
        p.note(nx, 3, 70, 3, true, 95);  p.label(95, nx - 0.5); nx += 0.9;
        p.note(nx, 4, 73, 0, true);      p.label(73, nx - 0.2); nx += 0.7;
        p.note(nx, 3, 70, 0, false);     p.label(70, nx - 0.2);
        p.dot(nx + 0.05, -0.33);         nx += 0.7;
        p.note(nx, -2, 72, 0, true);     p.label(72, nx - 0.2); nx += 0.8;
        p.note(nx, 11, 70, 1, false);    nx += 0.8;
        // Seconds: heads on both sides of one stem.
        p.line(nx, -0.0, nx, -0.11 * 1 - 0.77, 0.04);
        p.glyph(70, nx - 0.132, 0.0);
        p.glyph(70, nx + 0.132, -0.11);  nx += 0.9;
        // Whole-note chord with accidental columns (sharp, flat).
        p.glyph(72, nx, -0.44); p.glyph(72, nx, -0.66);
        p.glyph(65, nx - 0.55 + 0.132, -0.66);
        p.glyph(82, nx - 0.55 + 0.132 - 0.242, -0.44);
        nx += 0.9;
        // Grace notes: stroked 84; 85 with flags 86 and stem.
        p.glyph(84, nx, -0.22); p.label(84, nx - 0.1); nx += 0.5;
        p.glyph(85, nx, -0.33); p.glyph(86, nx, -0.33);
        p.line(nx + 0.06, -0.33, nx + 0.06, -0.83, 0.03); p.label(85, nx - 0.1); nx += 0.5;
        p.glyph(85, nx, -1.1); p.glyph(86, nx, -1.0); p.glyph(86, nx, -1.1);
        p.line(nx + 0.06, -1.1, nx + 0.06, -1.6, 0.03);
        p.line(nx - 0.066 - 0.0957, -1.1, nx + 0.066 + 0.0957, -1.1, 0.01914);
        p.label(86, nx - 0.1); nx += 0.7;
        // Tremolo strokes on a quarter's stem (slots nearer the head by 0.264).
        p.note(nx, 2, 70, 0, true);
        p.glyph(129, nx, -0.22 - (0.77 - 0.264));
        p.glyph(129, nx, -0.22 - (0.77 - 0.1914 - 0.264)); p.label(129, nx - 0.1); nx += 0.9;
        // Arpeggio beside a chord from line 0 to line 8.
        for (int l : {0, 4, 8}) p.glyph(70, nx - 0.132, -0.11 * l);
        p.line(nx, 0, nx, -0.88 - 0.77, 0.04);
        for (int k = 0; k <= 4; ++k) p.glyph(112, nx - 0.55, -0.2 * k);
        p.label(112, nx - 0.6);
    }

    // Row 1: bass clef, two flags, common time, rests with dots and a fermata.
    {
        Painter p = row(1);
        p.staff(0, 18.5);
        p.glyph(69, 0.5, -0.33);
        double x = 0.9;
        for (int l : {2, 5}) { p.glyph(82, x, -0.11 * l); x += 0.1914; }
        p.glyph(122, x, -0.33);
        double rx = 2.4;
        for (int i = 75; i <= 81; ++i) {
            p.glyph(i, rx, -0.33);
            p.label(i, rx);
            rx += 0.6;
        }
        // Dotted half and quarter rests.
        p.glyph(76, rx, -0.33); p.dot(rx + 0.1914 + 0.0946, -0.33 + 0.044); rx += 0.7;
        p.glyph(77, rx, -0.33); p.dot(rx + 0.1914, -0.33); rx += 0.7;
        p.glyph(75, rx, -0.33); p.dot(rx + 0.1914 + 0.0946, -0.33 - 0.04774);
        p.glyph(111, rx - 0.2, -1.1); p.label(111, rx - 0.2); rx += 0.9;
        // Clef changes as staff elements, octave marks, cut time.
        p.glyph(67, rx + 0.1, -0.33);         p.label(67, rx); rx += 0.8;   // alto
        p.glyph(67, rx + 0.1, -0.33 + 0.44);  rx += 0.8;                    // soprano
        p.glyph(67, rx + 0.1, -0.33 - 0.22);  rx += 0.8;                    // tenor
        p.glyph(67, rx + 0.1, -0.33);
        p.glyph(94, rx + 0.25, -0.33 + 0.5);  rx += 0.8;                    // alto 8vb
        p.glyph(68, rx + 0.1, -0.33); p.glyph(94, rx + 0.1, -0.33 + 0.8);
        p.label(94, rx); rx += 0.8;
        p.glyph(68, rx + 0.1, -0.33); p.glyph(94, rx + 0.1, -0.33 - 1.05); rx += 0.8;
        p.glyph(69, rx + 0.1, -0.33); p.glyph(94, rx + 0.1, -0.33 + 0.25); rx += 0.8;
        p.glyph(69, rx + 0.1, -0.33); p.glyph(94, rx + 0.1, -0.33 - 0.7);  rx += 0.8;
        p.glyph(93, rx + 0.1, -0.33); p.label(93, rx); rx += 0.6;
        p.glyph(123, rx, -0.33); p.label(123, rx); rx += 0.6;
        p.glyph(124, rx, -1.1); p.label(124, rx); rx += 0.5;
        p.glyph(125, rx, -1.1); p.label(125, rx);
    }

    // Row 2: drum and guitar heads with stems.
    {
        Painter p = row(2);
        p.staff(0, 18.5);
        double x = 0.6;
        for (int i : {87, 88, 89, 90, 91, 92, 115, 116, 117, 118}) {
            p.note(x, 4, i, 0, true);
            p.note(x + 0.5, 8, i, 0, false);
            p.label(i, x);
            x += 1.1;
        }
        p.note(x, 5, 119, 0, true); p.label(119, x); x += 0.8;
        p.note(x, 5, 120, 0, true); p.label(120, x); x += 0.8;
        // Tempo mark: quarter = 120, as the tempo sign draws it (scaled 0.6).
        cairo_save(cr);
        cairo_translate(cr, p.X(x), p.Y(-1.3));
        cairo_scale(cr, 0.6, 0.6);
        Painter t{cr, zoom, 0, 0};
        t.glyph(70, 0, 0);
        t.glyph(71, 0.13776, -0.8 * 0.748);
        t.line(0.13776, 0, 0.13776, -0.8 * 0.748, 1.4 * 0.04);
        const int digits[] = {50, 51, 49};
        for (int i = 0; i < 3; ++i) t.glyph(digits[i], 0.55 + 0.3 * i, 0.2);
        t.line(0.6, 0, 0.3, 0, 0.04);
        t.line(0.6, -0.1, 0.3, -0.1, 0.04);
        cairo_restore(cr);
        music();
    }

    // Row 3: signs above and below notes, dynamics, octave lines.
    {
        Painter p = row(3);
        p.staff(0, 18.5);
        double x = 0.7;
        for (int i : {99, 100, 126, 101, 102, 127, 128, 111}) {
            p.note(x, 3, 70, 0, false);
            p.glyph(i, x - 0.264 + 0.13, -1.1);
            p.label(i, x - 0.2);
            x += 0.8;
        }
        for (int i : {97, 98}) {
            p.note(x, 3, 70, 0, true);
            p.glyph(i, x - 0.13, 0.22);
            p.label(i, x + 0.3);
            x += 1.2;
        }
        // Dynamics: two or three letters 0.2 apart, "mf"/"sf" raise the first.
        struct Dyn { std::vector<int> g; };
        const Dyn dyns[] = {{{106, 106, 106}}, {{106}}, {{105, 103}}, {{104, 103}},
                            {{105, 106}}, {{104, 106}}, {{103, 103}}, {{103, 103, 103}}};
        for (const Dyn& d : dyns) {
            for (size_t i = 0; i < d.g.size(); ++i) {
                double gx = d.g.size() == 1 ? x : x + 0.2 * (static_cast<double>(i) - 1);
                double raise = (i == 0 && d.g.size() == 2 && d.g[1] == 103 && d.g[0] != 103) ? 0.05 : 0;
                p.glyph(d.g[i], gx, 0.45 - raise);
            }
            x += 0.8;
        }
        p.label(103, x - 6.4 + 0.4);
    }

    // Row 4: octave lines, segno, coda, ring, digits.
    {
        Painter p = row(4);
        p.staff(0, 18.5);
        double x = 0.3;
        const double gaps[] = {0.5, 0.5, 0.8, 0.8};
        for (int i = 0; i < 4; ++i) {
            double y = i % 2 == 0 ? -1.2 : 0.35;
            p.glyph(107 + i, x, y);
            double dash[] = {1.0, 3.0};
            cairo_set_dash(cr, dash, 2, 0);
            p.line(x + gaps[i], y, x + 2.0, y, 0.03);
            cairo_set_dash(cr, nullptr, 0, 0);
            p.label(107 + i, x);
            x += 2.4;
        }
        p.glyph(114, x, -1.2); p.label(114, x); x += 0.8;
        p.glyph(113, x, -1.2); p.label(113, x); x += 0.8;
        p.glyph(121, x, -1.2); p.label(121, x); x += 0.6;
        for (int d = 49; d <= 58; ++d) {
            p.glyph(d, x, -0.352);
            p.glyph(d, x, 0.088);
            p.label(d, x);
            x += 0.3;
        }
        // "12" over "16", as a two-digit time signature.
        x += 0.2;
        p.glyph(50, x - 0.088, -0.352); p.glyph(51, x + 0.088, -0.352);
        p.glyph(50, x - 0.088, 0.088);  p.glyph(55, x + 0.088, 0.088);
    }

    gchar* path = g_build_filename(KIVO_TEST_OUTPUT_DIR, "font-glyphs.png", nullptr);
    g_mkdir_with_parents(KIVO_TEST_OUTPUT_DIR, 0755);
    EXPECT_EQ(cairo_surface_write_to_png(surface, path), CAIRO_STATUS_SUCCESS) << path;

    // The black head left ink where it was drawn (row 0, first note).
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int hx = static_cast<int>(20 + zoom * (2.4 - 0.132)), hy = static_cast<int>(160 - zoom * 0.44);
    const uint32_t* px = reinterpret_cast<const uint32_t*>(data + hy * stride) + hx;
    EXPECT_EQ(*px & 0xffffff, 0u) << "no ink at the note head";

    g_free(path);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(face);
}

}   // namespace
