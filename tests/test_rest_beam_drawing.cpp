// Drawing of rests, grace notes, clef, key and staff-sign changes and beams: which music-font
// glyphs are drawn where (recorded through the glyph hook), the colours they are drawn in, and
// where the dots, stems, ledger lines and beam segments leave ink on an image surface.

#include <gtest/gtest.h>

#include <cairo.h>
#include <gtk/gtk.h>

#include <cmath>
#include <string>
#include <vector>

#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "support/ColorRecorder.h"
#include "support/GlyphRecorder.h"
#include "support/ScoreBuilder.h"

namespace {

// At this scale a staff offset reads directly as hundredths: a line step of 0.11 is 11 pixels, a
// dot 0.1 wide is 10 pixels. The ink checks allow about 1.5 pixels, which is 0.015 staff units,
// while recorded glyph origins are compared to within 1e-6 pixel because they are not rasterised.
constexpr double kZoom = 100.0;   // pixels per staff unit on the test surfaces (scale 50)

// Reads back the current source of the context, which has to be a solid colour: for any other
// pattern type cairo returns an error status and leaves the four values unset. The tests call it
// after a draw with black expected, so it shows that a temporary colour was put back. Alpha is
// fetched but not compared.
void expectColor(cairo_t* cr, double r, double g, double b, const char* what)
{
    double cr_, cg, cb, ca;
    cairo_pattern_get_rgba(cairo_get_source(cr), &cr_, &cg, &cb, &ca);
    EXPECT_NEAR(cr_, r, 1e-9) << what;
    EXPECT_NEAR(cg, g, 1e-9) << what;
    EXPECT_NEAR(cb, b, 1e-9) << what;
}

// A white image surface with a context set up as the page drawing does (scale 50: no scaling).
struct Canvas {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    // White paper first, then black as the current source, so ink is whatever departs from white
    // and an element that sets no colour draws black. The font face is taken from KivResource at
    // this moment, so loadMusicFont has to run before a Canvas is made.
    Canvas(int w, int h, double fontSize = 0.97 * kZoom)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_font_face(cr, KivResource::m_font_face);
        cairo_set_font_size(cr, fontSize);
    }
    ~Canvas()
    {
        // The constructor's two references are released here. The context keeps its own reference
        // on the surface, so the surface lives until both are gone.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // The flush completes pending drawing before pixels are read directly. A point outside the
    // surface counts as blank, so a scan may run past an edge. The rectangle corners are
    // inclusive, so (x, y, x, y) is one pixel.
    bool ink(int x, int y) const
    {
        cairo_surface_flush(surface);
        int w = cairo_image_surface_get_width(surface);
        int h = cairo_image_surface_get_height(surface);
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        return GlyphRecorder::inkInRect(surface, x, y, x, y) > 0;
    }
    // Runs of ink down the pixel column x between y0 and y1: their centres.
    std::vector<double> runs(int x, int y0, int y1) const
    {
        std::vector<double> out;
        int start = -1;
        // The extra step at y1 + 1 counts as blank without reading a pixel, which closes a run
        // that touches y1. Ink on rows 40 to 49 starts at 40, ends at y = 50 and gives the centre
        // (40 + 50 - 1) / 2 = 44.5. Centres come out from top to bottom, and the callers rely on
        // that order.
        for (int y = y0; y <= y1 + 1; y++) {
            bool on = y <= y1 && ink(x, y);
            if (on && start < 0) start = y;
            if (!on && start >= 0) {
                out.push_back((start + y - 1) / 2.0);
                start = -1;
            }
        }
        return out;
    }
    // Same scan as runs(), but it returns heights: ink on rows 40 to 49 gives 50 - 40 = 10.
    std::vector<int> runLengths(int x, int y0, int y1) const
    {
        std::vector<int> out;
        int start = -1;
        for (int y = y0; y <= y1 + 1; y++) {
            bool on = y <= y1 && ink(x, y);
            if (on && start < 0) start = y;
            if (!on && start >= 0) {
                out.push_back(y - start);
                start = -1;
            }
        }
        return out;
    }
};

// Bounding box of the pixels that differ between two surfaces of one size; false when none.
bool diffBox(const Canvas& a, const Canvas& b, double* x0, double* y0, double* x1, double* y1)
{
    cairo_surface_flush(a.surface);
    cairo_surface_flush(b.surface);
    int w = cairo_image_surface_get_width(a.surface);
    int h = cairo_image_surface_get_height(a.surface);
    // Rows may be padded, so they are stepped by stride and not by width * 4. Both surfaces are
    // read with the size and stride of a, which is why they must have equal dimensions.
    int stride = cairo_image_surface_get_stride(a.surface);
    const unsigned char* da = cairo_image_surface_get_data(a.surface);
    const unsigned char* db = cairo_image_surface_get_data(b.surface);
    bool any = false;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // An RGB24 pixel takes 32 bits and its top byte is unused; the mask keeps that byte
            // from counting as a difference.
            const uint32_t pa = *(const uint32_t*)(da + (size_t)y * stride + 4 * x) & 0xffffff;
            const uint32_t pb = *(const uint32_t*)(db + (size_t)y * stride + 4 * x) & 0xffffff;
            if (pa == pb) continue;
            // The first differing pixel seeds all four bounds, so the minimum and maximum start
            // from a real point. When nothing differs the outputs stay unwritten, so callers must
            // check the result before using them. The bounds are inclusive pixel indexes, which
            // makes x1 - x0 one less than the width in pixels.
            if (!any) {
                *x0 = *x1 = x;
                *y0 = *y1 = y;
                any = true;
            }
            *x0 = std::min(*x0, (double)x);
            *x1 = std::max(*x1, (double)x);
            *y0 = std::min(*y0, (double)y);
            *y1 = std::max(*y1, (double)y);
        }
    return any;
}

// Holds a one-staff score and a window whose zoom and scroll put staff 0 inside a small canvas.
// Tests write positions straight into the elements, draw them, and compare with vx() and vy(), so
// the page layout takes no part in the results. Each test gets a new fixture, and with it a new
// score.
class RestBeamDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadMusicFont();
        // A fatal failure in SetUp makes gtest skip the test body, so no test draws without the
        // music font. TearDown still runs, and copes because the action pointer may be null there.
        ASSERT_NE(KivResource::m_font_face, nullptr);
        KivMainWindow* w = b.window();
        w->m_current_zoom = kZoom;
        // Staff origin well inside the surfaces: content x 1.5 - 1.2, bottom line 1.5 down.
        w->m_scroll_x = (b.page()->getContentXpos() - 0.3) * kZoom;
        // The page, system and staff offsets cancel against the scroll: staff x 0 lands on pixel
        // 30 and the bottom line on pixel 150. The point (2.0, -0.44) therefore maps to (230,
        // 106).
        w->m_scroll_y = (b.system()->m_ypos + b.staff(0)->getBottomPos() - 1.5) * kZoom;
    }
    void TearDown() override
    {
        KivMainWindow* w = b.window();
        // gtk_toggle_action_new handed the test a reference, which is given back here. The pointer
        // is cleared as well, because the window lives on in b until the fixture is destroyed.
        if (w->m_show_hidden_action) {
            g_object_unref(w->m_show_hidden_action);
            w->m_show_hidden_action = nullptr;
        }
    }
    // The action is created on the first call, even when on is false, and reused afterwards, so
    // repeated calls change only its state. Tests that never call this run with whatever action
    // the window came with.
    void setShowHidden(bool on)
    {
        KivMainWindow* w = b.window();
        if (!w->m_show_hidden_action) w->m_show_hidden_action = gtk_toggle_action_new("show-hidden", "Show hidden", nullptr, nullptr);
        gtk_toggle_action_set_active(w->m_show_hidden_action, on);
    }
    // View point of a staff point of staff 0.
    double vx(double x) { return kZoom * (b.page()->getContentXpos() + x) - b.window()->getScrollX(); }
    // Y grows downwards and is measured from the bottom staff line, so points above that line are
    // negative. The staff lines lie at 0, -0.22, -0.44, -0.66 and -0.88.
    double vy(double y)
    {
        return kZoom * (b.system()->m_ypos + b.staff(0)->getBottomPos() + y) - b.window()->getScrollY();
    }
    // The fatal assertion leaves only this helper, not the calling test. A null glyph is thus
    // reported under its label without being dereferenced, and the test carries on with its next
    // check.
    void expectGlyphAt(const RecordedGlyph* g, double x, double y, const std::string& what)
    {
        ASSERT_NE(g, nullptr) << what;
        EXPECT_NEAR(g->x, vx(x), 1e-6) << what;
        EXPECT_NEAR(g->y, vy(y), 1e-6) << what;
    }

    ScoreBuilder b{1};
};

// ---------------------------------------------------------------------------------------------
// Rests

TEST_F(RestBeamDrawing, RestGlyphByLengthAtItsPoint)
{
    struct Case {
        unsigned int length;
        unsigned long glyph;
    } cases[] = {{WHOLE_NOTE, 75}, {NOTE_2, 76}, {NOTE_4, 77}, {NOTE_8, 78},
                 {NOTE_16, 79},    {NOTE_32, 80}, {NOTE_64, 81}};
    // Each pass adds a further rest to the same voice but draws only the newest, so one glyph is
    // expected each time. Position is the same for every length; only the glyph index changes,
    // from 75 for a whole rest to 81 for a 64th.
    for (const Case& c : cases) {
        b.rest(c.length);
        KivChordOrRest* r = b.last();
        r->m_xpos = 2.0;
        r->m_ypos = -0.44;
        Canvas cv(400, 300);
        GlyphRecorder rec;
        r->drawRest(cv.cr);
        ASSERT_EQ(rec.glyphs().size(), 1u) << rec.describe();
        expectGlyphAt(&rec.glyphs()[0], 2.0, -0.44, "rest " + std::to_string(c.glyph));
        EXPECT_EQ(rec.glyphs()[0].index, c.glyph);
    }
    // A pending x replaces the stored x; the shift applies on top of either.
    KivChordOrRest* r = b.last();
    // r is still the 64th rest at stored x 2.0. With the pending x the glyph stands at 1.0 + 0.3 =
    // 1.3; setting the pending x to -1.0 switches it off, and the result is 2.0 + 0.3 = 2.3.
    r->m_x_shift = 0.3;
    r->m_pending_x = 1.0;
    Canvas cv(400, 300);
    GlyphRecorder rec;
    r->drawRest(cv.cr);
    expectGlyphAt(rec.first(81), 1.3, -0.44, "pending x");
    r->m_pending_x = -1.0;
    // Without this, first(81) would find the glyph of the previous draw at 1.3 again.
    rec.clear();
    r->drawRest(cv.cr);
    expectGlyphAt(rec.first(81), 2.3, -0.44, "stored x");
}

// Dots are located by their ink: the same rest is drawn without and with dots on two canvases, and
// the differing pixels are the dots alone. The order matters, since m_dot_count has to be changed
// between the two draws.
TEST_F(RestBeamDrawing, RestDotsStandWhereTheLengthPutsThem)
{
    // Dot centre offsets from (X + 0.1914, y) by rest length.
    struct Case {
        unsigned int length;
        int dots;
        double dx, dy;
    } cases[] = {
        {NOTE_2, 1, 0.0946, 0.044000000000000004},
        {WHOLE_NOTE, 1, 0.0946, -0.04774},
        {NOTE_4, 1, 0.0, 0.0},
        {NOTE_8, 1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        b.rest(c.length);
        KivChordOrRest* r = b.last();
        r->m_xpos = 1.0;
        r->m_ypos = -0.44;
        Canvas plain(400, 300), dotted(400, 300);
        r->drawRest(plain.cr);
        r->m_dot_count = c.dots;
        r->drawRest(dotted.cr);
        double x0, y0, x1, y1;
        ASSERT_TRUE(diffBox(plain, dotted, &x0, &y0, &x1, &y1)) << c.length;
        // For the dotted half rest the centre is x = 1.0 + 0.1914 + 0.0946 = 1.286, pixel 158.6,
        // and y = -0.44 + 0.044 = -0.396, pixel 110.4. The whole rest's dot goes above the rest's
        // y instead, to about -0.488.
        EXPECT_NEAR((x0 + x1) / 2, vx(1.0 + 0.1914 + c.dx), 1.5) << c.length;
        EXPECT_NEAR((y0 + y1) / 2, vy(-0.44 + c.dy), 1.5) << c.length;
        EXPECT_NEAR(x1 - x0, 0.1 * kZoom, 2.0) << c.length;
    }
    // Two dots stand side by side, the second clear of the first.
    b.rest(NOTE_4);
    KivChordOrRest* r = b.last();
    r->m_xpos = 1.0;
    r->m_ypos = -0.44;
    Canvas plain(400, 300), dotted(400, 300);
    r->drawRest(plain.cr);
    r->m_dot_count = 2;
    r->drawRest(dotted.cr);
    double x0, y0, x1, y1;
    ASSERT_TRUE(diffBox(plain, dotted, &x0, &y0, &x1, &y1));
    EXPECT_NEAR(x0, vx(1.0 + 0.1914 - 0.05), 1.5);
    EXPECT_NEAR(x1, vx(1.0 + 0.1914 + 0.1353 + 0.05), 1.5);
    // The dots have radius 0.05 and centres at 1.1914 and 1.3267, so the blank strip between them
    // is only about 3.5 pixels wide, from roughly 154.1 to 157.7. The probe takes its middle,
    // pixel column 155; moving it by two or three pixels would hit a dot.
    int gapX = (int)std::floor(vx(1.0 + 0.1914 + 0.1353 / 2));
    EXPECT_FALSE(dotted.ink(gapX, (int)std::floor(vy(-0.44)))) << "the two dots run together";
}

TEST_F(RestBeamDrawing, RestColoursAndHiddenRests)
{
    KivMainWindow* w = b.window();
    // Voice 1 is chosen on purpose: the colour-notes rows below expect the green of that voice.
    b.voice(0, 1).rest(NOTE_4);
    KivChordOrRest* r = b.last();
    r->m_xpos = 1.0;
    Canvas cv(400, 300);

    // Automatic filler rests never show, also with show-hidden on.
    r->m_auto_hidden = true;
    setShowHidden(true);
    {
        GlyphRecorder rec;
        r->drawRest(cv.cr);
        EXPECT_TRUE(rec.glyphs().empty());
    }
    // From here on m_status and the show-hidden action alone decide whether the rest is drawn.
    r->m_auto_hidden = false;

    // The rows fix the precedence. Selection beats the magenta of a shown hidden rest, and magenta
    // beats the voice colour. Selection together with colour notes gives the voice colour at 0.6
    // strength instead of red: 0.69999695 * 0.6 = 0.41999817.
    struct Case {
        bool hidden, showHidden, selected, colorNotes, drawn;
        double r, g, b;
        const char* what;
    } cases[] = {
        {false, false, false, false, true, 0, 0, 0, "plain rest stays in the current colour"},
        {false, false, true, false, true, 1, 0, 0, "selected: red"},
        {false, false, false, true, true, 0, 0.6999969482421875, 0, "colour notes: voice 1 colour"},
        {false, false, true, true, true, 0, 0.4199981689453125, 0, "selected with colour notes: darker"},
        {true, false, false, false, false, 0, 0, 0, "hidden: not drawn"},
        {true, true, false, false, true, 1, 0, 1, "shown hidden: magenta"},
        {true, true, false, true, true, 1, 0, 1, "shown hidden with colour notes: magenta"},
        {true, true, true, false, true, 1, 0, 0, "shown hidden and selected: red"},
        {true, true, true, true, true, 0, 0.4199981689453125, 0, "shown hidden, selected, colour notes"},
    };
    for (const Case& c : cases) {
        // The whole status word is replaced, so a hidden state does not carry over into the next
        // row.
        r->m_status = c.hidden ? STAT_HIDDEN : 0;
        setShowHidden(c.showHidden);
        w->m_selected_chord_or_rest = c.selected ? r : nullptr;
        w->m_color_notes = c.colorNotes;
        // A known start colour is needed twice: the plain row expects the rest to keep it, and the
        // last check of each pass expects it to be back after drawing.
        cairo_set_source_rgb(cv.cr, 0, 0, 0);
        ColorRecorder colors;
        r->drawRest(cv.cr);
        if (!c.drawn) {
            EXPECT_TRUE(colors.entries.empty()) << c.what;
            continue;
        }
        // One glyph gives one entry, also for the plain rest that changes no colour. The count is
        // asserted first because the next lines index entry 0.
        ASSERT_EQ(colors.entries.size(), 1u) << c.what;
        EXPECT_NEAR(colors.entries[0].r, c.r, 1e-9) << c.what;
        EXPECT_NEAR(colors.entries[0].g, c.g, 1e-9) << c.what;
        EXPECT_NEAR(colors.entries[0].b, c.b, 1e-9) << c.what;
        expectColor(cv.cr, 0, 0, 0, c.what);
    }
    w->m_selected_chord_or_rest = nullptr;
}

TEST_F(RestBeamDrawing, FermataOverARestStandsAtAFixedHeight)
{
    // The rest moves through three heights while the fermata stays at y -1.1, pixel 40. Its x does
    // follow the rest, 0.2 to the left: 2.0 - 0.2 = 1.8.
    for (double y : {0.0, -0.44, -1.32}) {
        b.rest(NOTE_4, 0, STAT_FERMATA);
        KivChordOrRest* r = b.last();
        r->m_xpos = 2.0;
        r->m_ypos = y;
        Canvas cv(400, 300);
        GlyphRecorder rec;
        r->drawRest(cv.cr);
        expectGlyphAt(rec.first(77), 2.0, y, "rest");
        expectGlyphAt(rec.first(111), 1.8, -1.1, "fermata");
    }
}

// ---------------------------------------------------------------------------------------------
// Grace notes

KivChordOrRest* graceOnLine(ScoreBuilder& b, unsigned int length, int line, double x)
{
    b.grace(60, length);
    KivChordOrRest* g = b.last();
    KivNote* n = g->getFirstNote();
    n->m_line = line;
    n->m_ypos = -0.11 * line;
    g->m_xpos = x;
    return g;
}

TEST_F(RestBeamDrawing, GraceNoteGlyphsFlagsAndStems)
{
    // The stroken grace note is a single glyph, 84. The others are a head, 85, and one flag glyph,
    // 86, per flag. For a sixteenth the lower flag, 0.1 down, comes first and the one at the
    // head's origin second; the comparison is by index, so this drawing order is part of what is
    // checked.
    struct Case {
        unsigned int length;
        std::vector<std::pair<unsigned long, double>> glyphs;   // index, y offset from the head
        bool stem;
    } cases[] = {
        {STROKEN_GRACE, {{84, 0.0}}, false},
        {GRACE_8, {{85, 0.0}, {86, 0.0}}, true},
        {GRACE_16, {{85, 0.0}, {86, 0.1}, {86, 0.0}}, true},
    };
    for (const Case& c : cases) {
        KivChordOrRest* g = graceOnLine(b, c.length, 4, 1.0);
        double y = -0.44;
        Canvas cv(400, 300);
        GlyphRecorder rec;
        g->drawGrace(cv.cr);
        ASSERT_EQ(rec.glyphs().size(), c.glyphs.size()) << rec.describe();
        for (size_t i = 0; i < c.glyphs.size(); i++) {
            EXPECT_EQ(rec.glyphs()[i].index, c.glyphs[i].first) << c.length;
            EXPECT_NEAR(rec.glyphs()[i].x, vx(1.0), 1e-6);
            EXPECT_NEAR(rec.glyphs()[i].y, vy(y + c.glyphs[i].second), 1e-6);
        }
        // The stem of an unbeamed grace note reaches 0.5 above the head, 0.06 right of x (the
        // stroken grace glyph brings its own).
        if (!c.stem) continue;
        // With the head at -0.44 the stem ends at -0.94, about pixel row 56. The two probes
        // straddle that end: -0.89 must have ink and -0.99 must be blank, each 5 pixels from it.
        int sx = (int)std::floor(vx(1.06));
        EXPECT_TRUE(cv.ink(sx, (int)std::floor(vy(y - 0.45)))) << c.length;
        EXPECT_FALSE(cv.ink(sx, (int)std::floor(vy(y - 0.55)))) << c.length;
    }
}

TEST_F(RestBeamDrawing, GraceNoteLedgerLines)
{
    struct Case {
        int line;
        std::vector<int> ledgers;   // lines, top first
    } cases[] = {
        {10, {10}}, {11, {10}}, {12, {12, 10}}, {9, {}}, {-1, {}}, {-2, {-2}}, {-3, {-2}}, {-4, {-2, -4}},
    };
    for (const Case& c : cases) {
        KivChordOrRest* g = graceOnLine(b, GRACE_16, c.line, 1.0);
        g->m_pending_x = 3.0;   // ledger lines stay at the stored x
        Canvas cv(500, 500);
        g->drawGrace(cv.cr);
        // Left of the head, where only the ledger lines reach.
        int column = (int)std::floor(vx(1.0 - 0.15));
        std::vector<double> found = cv.runs(column, 0, 499);
        ASSERT_EQ(found.size(), c.ledgers.size()) << "line " << c.line;
        // runs() scans downwards, which matches ledger lists written from the top. The count was
        // asserted above, so both lists can be indexed together.
        for (size_t i = 0; i < found.size(); i++) EXPECT_NEAR(found[i], vy(-0.11 * c.ledgers[i]), 1.5);
    }
}

TEST_F(RestBeamDrawing, GraceNoteColours)
{
    KivMainWindow* w = b.window();
    b.voice(0, 2);
    KivChordOrRest* g = graceOnLine(b, GRACE_8, 4, 1.0);
    Canvas cv(400, 300);
    w->m_color_notes = true;
    {
        ColorRecorder colors;
        g->drawGrace(cv.cr);
        // The eighth grace note has a head and a flag, hence two entries. Only the head's colour
        // is examined, for the blue of voice 2.
        ASSERT_EQ(colors.entries.size(), 2u);
        EXPECT_NEAR(colors.entries[0].b, 0.875, 1e-9);
        expectColor(cv.cr, 0, 0, 0, "after colour notes");
    }
    // Colour notes goes off before the selection is tested, because the two together could give a
    // darkened voice colour, as they do for rests, and not pure red.
    w->m_color_notes = false;
    w->m_selected_chord_or_rest = g;
    {
        ColorRecorder colors;
        g->drawGrace(cv.cr);
        EXPECT_NEAR(colors.entries[0].r, 1.0, 1e-9);
        expectColor(cv.cr, 0, 0, 0, "after selection");
    }
    w->m_selected_chord_or_rest = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Staff elements

TEST_F(RestBeamDrawing, StaffSigns)
{
    KivMainWindow* w = b.window();
    KivStaff* st = b.staff(0);
    // Kinds 0 and 7 stand for values that are no breath sign; they must draw no glyph at all.
    for (int kind : {SIGN_BREATH1, SIGN_BREATH2, 0, 7}) {
        // The element knows its voice, and through it the staff, but is not put into the staff's
        // element list. That is why the test deletes it itself at the end of each pass.
        KivChordOrRest* e = new KivChordOrRest(st->m_voices[0], TYPE_STAFF_SIGN, kind, 0ull);
        e->m_xpos = 2.0;
        Canvas cv(400, 300);
        GlyphRecorder rec;
        e->drawStaffSign(cv.cr);
        if (kind == SIGN_BREATH1 || kind == SIGN_BREATH2) {
            ASSERT_EQ(rec.glyphs().size(), 1u);
            EXPECT_EQ(rec.glyphs()[0].index, kind == SIGN_BREATH1 ? 124u : 125u);
            expectGlyphAt(&rec.glyphs()[0], 2.0, e->m_ypos - 1.1, "breath");
            w->m_selected_chord_or_rest = e;
            ColorRecorder colors;
            e->drawStaffSign(cv.cr);
            ASSERT_EQ(colors.entries.size(), 1u);
            EXPECT_EQ(colors.entries[0].r, 1.0);
            expectColor(cv.cr, 0, 0, 0, "after selection");
            // The selection must be dropped before e is deleted below, or the window would keep a
            // pointer to freed memory.
            w->m_selected_chord_or_rest = nullptr;
        } else {
            EXPECT_TRUE(rec.glyphs().empty()) << "kind " << kind;
        }
        delete e;
    }
}

TEST_F(RestBeamDrawing, KeyChangesCancelWhatTheNewKeyDropsThenShowTheNew)
{
    struct Case {
        int clef, oldKey, newKey;
        std::vector<std::pair<unsigned long, int>> glyphs;   // index, line
    } cases[] = {
        {TREBLE_CLEF, 3, -1, {{83, 8}, {83, 5}, {83, 9}, {82, 4}}},
        {TREBLE_CLEF, 2, 3, {{65, 8}, {65, 5}, {65, 9}}},              // the new key keeps both sharps
        {TREBLE_CLEF, 3, 1, {{83, 5}, {83, 9}, {65, 8}}},              // F sharp stays
        {TREBLE_CLEF, -1, -3, {{82, 4}, {82, 7}, {82, 3}}},            // B flat stays
        {TREBLE_CLEF, -3, -2, {{83, 3}, {82, 4}, {82, 7}}},
        {TREBLE_CLEF, -2, 0, {{83, 4}, {83, 7}}},
        {TREBLE_CLEF, 0, 0, {}},
        {BASS_CLEF, 0, -3, {{82, 2}, {82, 5}, {82, 1}}},
        {TENOR_CLEF, 0, 2, {{65, 9}, {65, 6}}},
        {NEUTRAL_CLEF3, 1, -2, {{83, 8}, {82, 4}, {82, 7}}},   // the drum clef reads as treble
        {TREBLE_CLEF, 0, 9, {{65, 8}, {65, 5}, {65, 9}, {65, 6}, {65, 3}, {65, 7}, {65, 4}}},
    };
    for (const Case& c : cases) {
        ScoreBuilder sb(1);
        sb.clef(0, c.clef);
        // Only the zoom is set and the scroll stays as constructed. The expected positions below
        // have no scroll term, so they hold only while the scroll is zero.
        sb.window()->m_current_zoom = kZoom;
        KivStaff* st = sb.staff(0);
        // A negative key wraps when cast to unsigned, -3 becoming 4294967293, and has to be read
        // back as signed for the flats to appear.
        KivChordOrRest* e = new KivChordOrRest(st->m_voices[0], TYPE_KEYSIG, (uint32_t)c.newKey, c.oldKey, 0ull);
        // Once linked here the element stays in the staff's list, so it is not deleted by the
        // test; freeing it would leave the list with a dangling entry.
        st->m_staff_elements = g_list_append(st->m_staff_elements, e);
        e->m_xpos = 2.0;
        Canvas cv(600, 400);
        GlyphRecorder rec;
        e->drawKeyChange(cv.cr);
        ASSERT_EQ(rec.glyphs().size(), c.glyphs.size()) << rec.describe();
        double cx = sb.page()->getContentXpos();
        double by = sb.system()->m_ypos + st->getBottomPos();
        for (size_t i = 0; i < c.glyphs.size(); i++) {
            EXPECT_EQ(rec.glyphs()[i].index, c.glyphs[i].first) << i;
            // Naturals and new signs share one running index without a gap between the groups. The
            // row starts 0.2 left of the element's x, at 1.8, and the third sign stands at 1.8 + 2
            // * 0.1914 = 2.1828.
            EXPECT_NEAR(rec.glyphs()[i].x, kZoom * (cx + 1.8 + 0.1914 * i), 1e-6) << i;
            EXPECT_NEAR(rec.glyphs()[i].y, kZoom * (by - 0.11 * c.glyphs[i].second), 1e-6) << i;
        }
    }
}

TEST_F(RestBeamDrawing, KeyChangeReadsTheClefInForceAtItsTime)
{
    KivStaff* st = b.staff(0);
    b.clefChange(0, NOTE_2, BASS_CLEF);
    KivChordOrRest* e = new KivChordOrRest(st->m_voices[0], TYPE_KEYSIG, (uint32_t)1, 0, (unsigned long long)WHOLE_NOTE);
    st->m_staff_elements = g_list_insert_sorted(st->m_staff_elements, e, KivChordOrRest::compareStaffElements);
    e->m_xpos = 2.0;
    Canvas cv(400, 300);
    GlyphRecorder rec;
    e->drawKeyChange(cv.cr);
    expectGlyphAt(rec.first(65), 1.8, -0.11 * 6, "bass-clef sharp");
}

TEST_F(RestBeamDrawing, ClefChangesWithOctaveMarks)
{
    // The three C clefs share glyph 67 and differ only in the offset c: soprano 0.44 lower, tenor
    // 0.22 higher than alto. A shift of 12 puts the mark above the clef, -12 below it. Neutral
    // clefs carry no mark whatever the shift.
    struct Case {
        int kind, shift;
        unsigned long glyph;
        double c;            // clef offset
        bool mark;
        double mdx, mdy;     // mark offsets from the clef point
    } cases[] = {
        {TREBLE_CLEF, 0, 68, 0.0, false, 0, 0},
        {TREBLE_CLEF, -12, 68, 0.0, true, 0.0, 0.8},
        {TREBLE_CLEF, 12, 68, 0.0, true, 0.0, -1.05},
        {BASS_CLEF, -12, 69, 0.0, true, 0.0, 0.25},
        {ALTO_CLEF, 12, 67, 0.0, true, 0.15, -0.7},
        {SOPRAN_CLEF, 12, 67, 0.44, true, 0.15, -0.7},
        {TENOR_CLEF, -12, 67, -0.22, true, 0.15, 0.5},
        {NEUTRAL_CLEF1, -12, 93, 0.0, false, 0, 0},
        {NEUTRAL_CLEF3, 12, 93, 0.0, false, 0, 0},
        {9, 12, 69, 0.0, true, 0.0, -0.7},      // unknown kinds draw as bass clefs
        {TREBLE_CLEF, 5, 68, 0.0, false, 0, 0}, // only a whole octave shows a mark
    };
    KivStaff* st = b.staff(0);
    for (const Case& c : cases) {
        KivChordOrRest* e = new KivChordOrRest(st->m_voices[0], TYPE_CLEF, (uint32_t)c.kind, c.shift, 0ull, 0);
        e->m_xpos = 2.0;
        Canvas cv(400, 400);
        GlyphRecorder rec;
        e->drawClefChange(cv.cr);
        ASSERT_EQ(rec.glyphs().size(), c.mark ? 2u : 1u) << c.kind << " " << c.shift << ": " << rec.describe();
        EXPECT_EQ(rec.glyphs()[0].index, c.glyph);
        // The mark is measured from the shifted clef point, so c moves both glyphs. With m_ypos 0
        // a tenor clef lies at -0.33 - 0.22 = -0.55 and its lower mark at -0.55 + 0.5 = -0.05.
        double y = e->m_ypos - 0.33 + c.c;
        expectGlyphAt(&rec.glyphs()[0], 2.1, y, "clef");
        if (c.mark) {
            EXPECT_EQ(rec.glyphs()[1].index, 94u);
            expectGlyphAt(&rec.glyphs()[1], 2.1 + c.mdx, y + c.mdy, "octave mark");
        }
        delete e;
    }
    // The soprano clef with an octave up: clef at y + 0.11, mark at (X + 0.25, y - 0.59).
    KivChordOrRest* e = new KivChordOrRest(st->m_voices[0], TYPE_CLEF, (uint32_t)SOPRAN_CLEF, 12, 0ull, 0);
    e->m_xpos = 2.0;
    Canvas cv(400, 400);
    GlyphRecorder rec;
    e->drawClefChange(cv.cr);
    expectGlyphAt(rec.first(67), 2.1, 0.11, "soprano clef");
    expectGlyphAt(rec.first(94), 2.25, -0.59, "soprano mark");
    delete e;
}

// ---------------------------------------------------------------------------------------------
// Beams

struct Note {
    unsigned int length;
    int dots;
};

// Chords 1.0 apart from x = 1.0 under one flat beam at y, stems up or down.
KivBeam* beamOf(ScoreBuilder& b, const std::vector<Note>& notes, bool up, double y = -1.5)
{
    GList* chords = nullptr;
    double x = 1.0;
    for (const Note& n : notes) {
        b.chordOnLines({{2, 0}}, n.length, n.dots);
        b.last()->m_xpos = x;
        chords = g_list_append(chords, b.last());
        x += 1.0;
    }
    // The beam takes over the chord list and is then appended to the voice, so callers free
    // neither of them.
    KivBeam* beam = new KivBeam(chords);
    b.currentVoice()->appendBeam(beam);
    // The beam geometry is written directly, without layout. (m_xpos0, m_ypos0) is a point on the
    // main beam and a positive slope rises to the right, so the height at x is m_ypos0 - (x -
    // m_xpos0) * m_slope.
    beam->m_xpos0 = 1.0;
    beam->m_ypos0 = y;
    beam->m_slope = 0.0;
    beam->m_up = up;
    return beam;
}

TEST_F(RestBeamDrawing, SecondaryBeamsJoinNeighboursOrPointStubs)
{
    // Beam levels found at fractions of the way between chord i and chord i + 1.
    struct Probe {
        int i;
        double at;
        int levels;
    };
    // A probe at 0.25 but not at 0.75 sees a stub from the left chord, and the other way round for
    // the right chord. Neighbours that both have a level are joined across the whole gap. A lone
    // 16th points its stub at a dotted 8th, even backwards with a plain 8th following; between two
    // plain 8ths it points forward. A 32nd before a 16th joins on two levels and adds a stub for
    // the third.
    struct Case {
        const char* what;
        std::vector<Note> notes;
        std::vector<Probe> probes;
    } cases[] = {
        {"four 16ths", {{NOTE_16, 0}, {NOTE_16, 0}, {NOTE_16, 0}, {NOTE_16, 0}},
         {{0, 0.25, 2}, {0, 0.75, 2}, {1, 0.5, 2}, {2, 0.25, 2}, {2, 0.75, 2}}},
        {"8th 16th 16th 8th", {{NOTE_8, 0}, {NOTE_16, 0}, {NOTE_16, 0}, {NOTE_8, 0}},
         {{0, 0.25, 1}, {0, 0.75, 1}, {1, 0.5, 2}, {2, 0.25, 1}, {2, 0.75, 1}}},
        {"dotted 8th, 16th", {{NOTE_8, 1}, {NOTE_16, 0}}, {{0, 0.25, 1}, {0, 0.75, 2}}},
        {"16th, dotted 8th", {{NOTE_16, 0}, {NOTE_8, 1}}, {{0, 0.25, 2}, {0, 0.75, 1}}},
        {"dotted 8th, 16th, 8th", {{NOTE_8, 1}, {NOTE_16, 0}, {NOTE_8, 0}}, {{0, 0.75, 2}, {1, 0.25, 1}}},
        {"16th, dotted 8th, 16th", {{NOTE_16, 0}, {NOTE_8, 1}, {NOTE_16, 0}}, {{1, 0.25, 1}, {1, 0.75, 2}}},
        {"8th 16th 8th", {{NOTE_8, 0}, {NOTE_16, 0}, {NOTE_8, 0}}, {{0, 0.75, 1}, {1, 0.25, 2}, {1, 0.75, 1}}},
        {"64th 64th 8th", {{NOTE_64, 0}, {NOTE_64, 0}, {NOTE_8, 0}},
         {{0, 0.25, 4}, {0, 0.75, 4}, {1, 0.25, 1}, {1, 0.75, 1}}},
        {"32nd 16th", {{NOTE_32, 0}, {NOTE_16, 0}}, {{0, 0.25, 3}, {0, 0.75, 2}}},
    };
    for (bool up : {true, false}) {
        for (const Case& c : cases) {
            ScoreBuilder sb(1);
            KivMainWindow* w = sb.window();
            w->m_current_zoom = kZoom;
            w->m_scroll_x = (sb.page()->getContentXpos() - 0.3) * kZoom;
            // This needs more headroom than the fixture gives. With stems down the extra levels
            // stack upwards, so the fourth lies at -1.5 - 3 * 0.1914 = -2.07. With 2.5 of room
            // that is pixel 42; with 1.5 it would fall off the top of the surface.
            w->m_scroll_y = (sb.system()->m_ypos + sb.staff(0)->getBottomPos() - 2.5) * kZoom;
            KivBeam* beam = beamOf(sb, c.notes, up, -1.5);
            Canvas cv(700, 500);
            beam->draw(cv.cr);
            double bx = sb.page()->getContentXpos();
            double by = sb.system()->m_ypos + sb.staff(0)->getBottomPos();
            for (const Probe& p : c.probes) {
                double x = 1.0 + p.i + p.at;
                int px = (int)std::floor(kZoom * (bx + x) - w->getScrollX());
                // Only the beam was drawn, not its chords, so every run in this column is a beam
                // level and no head can be counted by mistake.
                std::vector<double> found = cv.runs(px, 0, 499);
                ASSERT_EQ((int)found.size(), p.levels) << c.what << (up ? " up" : " down") << " at " << x;
                for (int k = 0; k < p.levels; k++) {
                    // Runs are ordered from the top. With stems up the main beam is topmost and
                    // level equals k. With stems down it is lowest, so the order is reversed: for
                    // two levels found[0] is level 1 at y -1.6914 and found[1] the main beam at
                    // -1.5.
                    int level = up ? k : p.levels - 1 - k;
                    double y = -1.5 + (up ? 1 : -1) * 0.1914 * level;
                    EXPECT_NEAR(found[k], kZoom * (by + y) - w->getScrollY(), 1.5) << c.what << " level " << level;
                }
            }
            // The main beam reaches 0.02 beyond the outer stems.
            int py = (int)std::floor(kZoom * (by - 1.5) - w->getScrollY());
            EXPECT_TRUE(cv.ink((int)std::floor(kZoom * (bx + 1.0 - 0.015) - w->getScrollX()), py)) << c.what;
            EXPECT_FALSE(cv.ink((int)std::floor(kZoom * (bx + 1.0 - 0.035) - w->getScrollX()), py)) << c.what;
        }
    }
}

TEST_F(RestBeamDrawing, BeamsFollowTheSlopeAndAreOneTenthThick)
{
    for (bool toFile : {false, true}) {
        ScoreBuilder sb(1);
        KivMainWindow* w = sb.window();
        w->m_current_zoom = kZoom;
        w->m_paint_to_file = toFile;   // no scrolling then
        // A scroll other than zero makes screen and file output distinguishable. The expected
        // values ask getScrollX() and getScrollY() and do not use the fields, so they follow
        // whichever mode is on.
        w->m_scroll_x = 1.0;
        w->m_scroll_y = 1.0;
        KivBeam* beam = beamOf(sb, {{NOTE_16, 0}, {NOTE_16, 0}, {NOTE_16, 0}}, true, 1.0);
        beam->m_slope = 0.2;   // rising to the right
        Canvas cv(700, 500);
        beam->draw(cv.cr);
        double bx = sb.page()->getContentXpos();
        double by = sb.system()->m_ypos + sb.staff(0)->getBottomPos();
        for (double x : {1.5, 2.5}) {
            int px = (int)std::floor(kZoom * (bx + x) - w->getScrollX());
            std::vector<double> found = cv.runs(px, 0, 499);
            ASSERT_EQ(found.size(), 2u) << (toFile ? "file" : "screen") << " at " << x;
            // Y grows downwards, so rising to the right subtracts: 0.9 at x 1.5 and 0.7 at x 2.5.
            // The second beam keeps its distance of 0.1914 measured vertically, and the thickness
            // is measured vertically as well.
            double y = 1.0 - (x - 1.0) * 0.2;
            EXPECT_NEAR(found[0], kZoom * (by + y) - w->getScrollY(), 1.5);
            EXPECT_NEAR(found[1], kZoom * (by + y + 0.1914) - w->getScrollY(), 1.5);
            for (int len : cv.runLengths(px, 0, 499)) EXPECT_NEAR(len, 0.1 * kZoom, 2.5);
        }
    }
}

TEST_F(RestBeamDrawing, TupletNumbersOnBeams)
{
    // A digit d is glyph 49 + d, so 12 is 50 and 51. The last digit stands on the tuplet x and the
    // tens digit 0.2 to its left. The number lies 0.1 above the given point for stems up and 0.7
    // below it for stems down. A value of 0 means no number.
    struct Case {
        int value;
        bool up;
        std::vector<std::pair<unsigned long, double>> glyphs;   // index, x offset
        double dy;
    } cases[] = {
        {3, true, {{52, 0.0}}, -0.1},
        {3, false, {{52, 0.0}}, 0.7},
        {12, false, {{50, -0.2}, {51, 0.0}}, 0.7},
        {10, true, {{50, -0.2}, {49, 0.0}}, -0.1},
        {0, true, {}, 0.0},
    };
    for (bool toFile : {false, true}) {
        for (const Case& c : cases) {
            ScoreBuilder sb(1);
            KivMainWindow* w = sb.window();
            w->m_current_zoom = kZoom;
            w->m_paint_to_file = toFile;
            KivBeam* beam = beamOf(sb, {{NOTE_8, 0}, {NOTE_8, 0}, {NOTE_8, 0}}, c.up);
            beam->m_tuplet_val = c.value;
            beam->m_tuplet_xpos = 2.0;
            beam->m_tuplet_ypos = -1.5;
            Canvas cv(700, 500);
            GlyphRecorder rec;
            beam->draw(cv.cr);
            ASSERT_EQ(rec.glyphs().size(), c.glyphs.size()) << rec.describe();
            double bx = sb.page()->getContentXpos();
            double by = sb.system()->m_ypos + sb.staff(0)->getBottomPos();
            for (size_t i = 0; i < c.glyphs.size(); i++) {
                EXPECT_EQ(rec.glyphs()[i].index, c.glyphs[i].first);
                EXPECT_NEAR(rec.glyphs()[i].x, kZoom * (bx + 2.0 + c.glyphs[i].second) - w->getScrollX(), 1e-6);
                EXPECT_NEAR(rec.glyphs()[i].y, kZoom * (by - 1.5 + c.dy) - w->getScrollY(), 1e-6);
            }
        }
    }
}

TEST_F(RestBeamDrawing, GraceBeamsAreThinLines)
{
    for (int lines : {1, 2}) {
        ScoreBuilder sb(1);
        KivMainWindow* w = sb.window();
        w->m_current_zoom = kZoom;
        GList* graces = nullptr;
        for (int i = 0; i < 3; i++) {
            // Heads at 1.0, 1.5 and 2.0 put the stems, 0.06 to the right, at 1.06, 1.56 and 2.06.
            // The end checks below are built on the first and last of these.
            graceOnLine(sb, lines == 2 ? GRACE_16 : GRACE_8, 4, 1.0 + 0.5 * i);
            graces = g_list_append(graces, sb.last());
        }
        KivBeam* beam = new KivBeam(graces);
        sb.currentVoice()->appendBeam(beam);
        beam->m_grace_lines = lines;
        beam->m_xpos0 = 1.0;
        beam->m_ypos0 = -1.0;
        beam->m_up = true;
        Canvas cv(700, 500);
        beam->draw(cv.cr);
        double bx = sb.page()->getContentXpos();
        double by = sb.system()->m_ypos + sb.staff(0)->getBottomPos();
        // Column 1.8 lies between the second and third stems. No scroll was set, so it is left out
        // of all pixel positions in this test.
        int px = (int)std::floor(kZoom * (bx + 1.8));
        std::vector<double> found = cv.runs(px, 0, 499);
        ASSERT_EQ((int)found.size(), lines) << beam->getFirst()->getStemX() << " " << beam->getLast()->getStemX();
        for (int i = 0; i < lines; i++) EXPECT_NEAR(found[i], kZoom * (by - 1.0 + 0.1 * i), 1.5);
        for (int len : cv.runLengths(px, 0, 499)) EXPECT_NEAR(len, 0.06 * kZoom, 2.5);
        // From 0.02 left of the first grace stem (x + 0.06) to 0.02 right of the last.
        int py = (int)std::floor(kZoom * (by - 1.0));
        EXPECT_TRUE(cv.ink((int)std::floor(kZoom * (bx + 1.06 - 0.015)), py));
        EXPECT_FALSE(cv.ink((int)std::floor(kZoom * (bx + 1.06 - 0.035)), py));
        EXPECT_TRUE(cv.ink((int)std::floor(kZoom * (bx + 2.06 + 0.015)), py)) << beam->getLast()->getStemX();
        EXPECT_FALSE(cv.ink((int)std::floor(kZoom * (bx + 2.06 + 0.035)), py));
        // A beamed grace note's stem runs from its head up to the beam, without a flag.
        KivChordOrRest* g = (KivChordOrRest*)g_list_nth_data(beam->m_chords, 1);
        GlyphRecorder rec;
        // Drawn only after the beam lines were measured, since head and stem add ink to the same
        // canvas. The middle chord is used, and the probe at y -0.8 falls between its head at
        // -0.44 and the beam lines at -1.0 and -0.9, so it meets nothing but the stem.
        g->drawGrace(cv.cr);
        EXPECT_EQ(rec.count(86), 0);
        EXPECT_TRUE(cv.ink((int)std::floor(kZoom * (bx + 1.56)), (int)std::floor(kZoom * (by - 0.8))));
    }
}

TEST_F(RestBeamDrawing, BeamWithoutPageOrChordsDrawsNothing)
{
    // No chords and not appended to any voice, so neither a stem position nor a page can be
    // reached from it. It therefore belongs to the test and is deleted here.
    KivBeam* empty = new KivBeam(nullptr);
    Canvas cv(50, 50);
    empty->draw(cv.cr);
    EXPECT_EQ(GlyphRecorder::inkInRect(cv.surface, 0, 0, 49, 49), 0);
    delete empty;
    // An element outside any voice draws nothing and does not crash.
    KivChordOrRest* loose = new KivChordOrRest(nullptr, TYPE_REST, false, 3, 0, NOTE_4, NORMAL_NOTE, 0, 0ull);
    GlyphRecorder rec;
    loose->drawRest(cv.cr);
    loose->drawClefChange(cv.cr);
    loose->drawKeyChange(cv.cr);
    EXPECT_TRUE(rec.glyphs().empty());
    delete loose;
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// A picture to look at: rests of every length, dotted rests, grace notes and beamed groups.

TEST(RestBeamPicture, RestsGraceNotesAndBeamsOnAStaff)
{
    // This test does not use the fixture, so it has to load the font and set zoom and scroll for
    // itself.
    loadMusicFont();
    ASSERT_NE(KivResource::m_font_face, nullptr);
    const int level = KivResource::DEFAULT_ZOOM_LEVEL;
    KivResource::createScaledFont(level);
    const double zoom = KivResource::getZoomLevel(level) * 1.6;
    ScoreBuilder sb(1);
    KivMainWindow* w = sb.window();
    w->m_current_zoom = zoom;
    w->m_paint_to_file = false;
    KivStaff* st = sb.staff(0);
    KivPage* page = sb.page();
    KivSystem* system = sb.system();
    const double cx = page->getContentXpos();
    const double top = 1.2;   // room above the staff
    w->m_scroll_x = (cx - 0.2) * zoom;
    w->m_scroll_y = (system->m_ypos + st->getBottomPos() - 0.88 - top) * zoom;
    const double width = 32.0;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, (int)(width * zoom), (int)((top + 0.88 + 1.3) * zoom));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, 0.97 * zoom, 0.97 * zoom);
    cairo_set_font_face(cr, KivResource::m_font_face);
    cairo_set_font_matrix(cr, &m);

    auto vx = [&](double x) { return zoom * (cx + x) - w->getScrollX(); };
    auto vy = [&](double y) { return zoom * (system->m_ypos + st->getBottomPos() + y) - w->getScrollY(); };
    // Staff lines.
    cairo_set_line_width(cr, 0.02 * zoom);
    for (int i = 0; i < 5; i++) {
        cairo_move_to(cr, vx(0.0), vy(-0.22 * i));
        cairo_line_to(cr, vx(width - 0.6), vy(-0.22 * i));
    }
    cairo_stroke(cr);

    KivVoice* voice = st->m_voices[0];
    // drawn holds everything in the order it is to be painted. owned holds only elements that were
    // never linked into the score, and those alone are deleted at the end.
    std::vector<KivChordOrRest*> drawn;
    std::vector<KivChordOrRest*> owned;   // staff elements made here
    auto staffElement = [&](KivChordOrRest* e, double x) {
        e->m_xpos = x;
        owned.push_back(e);
        drawn.push_back(e);
    };
    staffElement(new KivChordOrRest(voice, TYPE_CLEF, (uint32_t)TREBLE_CLEF, 0, 0ull, 0), 0.1);
    staffElement(new KivChordOrRest(voice, TYPE_KEYSIG, (uint32_t)2, 0, 0ull), 1.1);

    double x = 1.8;
    // Works on sb.last(), so it must follow directly after the call that added the element. It
    // moves the shared x on; staffElement does not, so x is advanced by hand after each sign
    // placed at x.
    auto place = [&](double advance) {
        sb.last()->m_xpos = x;
        drawn.push_back(sb.last());
        x += advance;
    };
    // Rests from whole to 64th, then dotted and double-dotted ones and one with a fermata.
    for (unsigned int length : {WHOLE_NOTE, NOTE_2, NOTE_4, NOTE_8, NOTE_16, NOTE_32, NOTE_64}) {
        sb.rest(length);
        place(0.7);
    }
    sb.rest(NOTE_2, 1);
    place(0.8);
    sb.rest(NOTE_4, 1);
    place(0.7);
    sb.rest(NOTE_8, 2);
    place(0.8);
    sb.rest(NOTE_4, 0, STAT_FERMATA);
    place(0.8);
    // Grace notes: stroken, eighth, sixteenth with a ledger line, then a beamed pair.
    sb.grace(79, STROKEN_GRACE);
    place(0.5);
    sb.grace(74, GRACE_8);
    place(0.5);
    sb.grace(81, GRACE_16);
    place(0.6);
    GList* graces = nullptr;
    for (int pitch : {72, 74}) {
        sb.grace(pitch, GRACE_16);
        place(0.35);
        graces = g_list_append(graces, sb.last());
    }
    sb.chordOnLines({{4, 0}}, NOTE_4);
    place(0.9);
    // Only the flags are set now. Start point and slope follow further down, once the notes have
    // been positioned and the stem x is known.
    KivBeam* graceBeam = new KivBeam(graces);
    sb.currentVoice()->appendBeam(graceBeam);
    graceBeam->m_grace_lines = 2;
    graceBeam->m_up = true;

    // Beamed groups, stems up and down; the triplet carries its number.
    struct Group {
        std::vector<std::pair<int, std::pair<unsigned int, int>>> notes;   // line, length, dots
        bool up;
        int tuplet;
    } groups[] = {
        {{{2, {NOTE_16, 0}}, {3, {NOTE_16, 0}}, {4, {NOTE_16, 0}}, {5, {NOTE_16, 0}}}, true, 0},
        {{{4, {NOTE_8, 0}}, {5, {NOTE_16, 0}}, {6, {NOTE_16, 0}}, {4, {NOTE_8, 0}}}, true, 0},
        {{{6, {NOTE_8, 1}}, {5, {NOTE_16, 0}}}, true, 0},
        {{{3, {NOTE_8, 0}}, {4, {NOTE_8, 0}}, {5, {NOTE_8, 0}}}, true, 3},
        {{{9, {NOTE_16, 0}}, {8, {NOTE_8, 1}}}, false, 0},
        {{{10, {NOTE_32, 0}}, {9, {NOTE_32, 0}}, {8, {NOTE_16, 0}}, {7, {NOTE_8, 0}}}, false, 0},
        {{{8, {NOTE_64, 0}}, {7, {NOTE_64, 0}}, {6, {NOTE_8, 0}}}, false, 0},
    };
    std::vector<KivBeam*> beams;
    for (const Group& g : groups) {
        GList* chords = nullptr;
        for (const auto& n : g.notes) {
            sb.chordOnLines({{n.first, 0}}, n.second.first, n.second.second);
            place(0.6);
            chords = g_list_append(chords, sb.last());
        }
        x += 0.4;
        KivBeam* beam = new KivBeam(chords);
        sb.currentVoice()->appendBeam(beam);
        beam->m_up = g.up;
        // The stem direction is set just before, and the notes are positioned here before
        // getStemX() is read for the slope, the start point and the tuplet number.
        for (GList* l = beam->m_chords; l; l = l->next) ((KivChordOrRest*)l->data)->xPositNotes();
        KivChordOrRest* first = beam->getFirst();
        KivChordOrRest* last = beam->getLast();
        // A gentle slope after the outer heads; the beam clears every head by a stem length.
        double rise = -0.11 * (last->getFirstNote()->m_line - first->getFirstNote()->m_line);
        beam->m_xpos0 = first->getStemX();
        beam->m_slope = -0.5 * rise / std::max(0.1, last->getStemX() - first->getStemX());
        // Start values far outside the staff, so the first chord always replaces them.
        double y0 = g.up ? 100.0 : -100.0;
        for (GList* l = beam->m_chords; l; l = l->next) {
            KivChordOrRest* c = (KivChordOrRest*)l->data;
            // Carries each head back along the slope to the beam's start, where heads can be
            // compared. In the first group the last head, -0.55, becomes -0.55 + 1.8 * 0.092 =
            // -0.385 and asks for a start at -1.133; the first, at -0.22, asks for only -0.968.
            // The more distant value wins, so no stem is shorter than 0.748.
            double at = c->getFirstNote()->getYpos() + (c->getStemX() - beam->m_xpos0) * beam->m_slope;
            y0 = g.up ? std::min(y0, at - 0.748) : std::max(y0, at + 0.748);
        }
        beam->m_ypos0 = y0;
        if (g.tuplet) {
            beam->m_tuplet_val = g.tuplet;
            beam->m_tuplet_xpos = (first->getStemX() + last->getStemX()) / 2 - 0.05;
            // Read from the beam itself, so start point and slope have to be final by now.
            beam->m_tuplet_ypos = beam->getYPosAt(beam->m_tuplet_xpos);
        }
        beams.push_back(beam);
    }
    for (GList* l = graceBeam->m_chords; l; l = l->next) ((KivChordOrRest*)l->data)->xPositNotes();
    KivChordOrRest* first = graceBeam->getFirst();
    graceBeam->m_xpos0 = first->getStemX();
    // The same 0.5 above the head that an unbeamed grace stem reaches.
    graceBeam->m_ypos0 = first->getFirstNote()->m_ypos - 0.5;
    graceBeam->m_slope = 0.0;

    staffElement(new KivChordOrRest(voice, TYPE_STAFF_SIGN, SIGN_BREATH1, 0ull), x);
    x += 0.5;
    staffElement(new KivChordOrRest(voice, TYPE_CLEF, (uint32_t)BASS_CLEF, -12, 0ull, 0), x);
    x += 0.9;
    sb.rest(NOTE_4);
    place(0.7);

    // Chords in beams were positioned with their groups above; this covers the rest.
    for (KivChordOrRest* e : drawn)
        if (e->isChord() && !e->m_beam) e->xPositNotes();
    // x has moved past the last element by now, so this shows that everything fits before the end
    // of the staff lines.
    ASSERT_LE(x, width - 0.6);
    bool second = false;
    // Has to exist before the first draw, because the glyph counts below cover elements and beams
    // together.
    GlyphRecorder rec;
    for (KivChordOrRest* e : drawn) e->draw(cr, &second);
    for (KivBeam* beam : beams) beam->draw(cr);
    graceBeam->draw(cr);

    // Every rest glyph, the three grace glyphs, both clefs, the key and the triplet number.
    for (unsigned long g : {75ul, 76ul, 77ul, 78ul, 79ul, 80ul, 81ul, 84ul, 85ul, 86ul, 68ul, 69ul, 94ul, 65ul, 52ul, 111ul, 124ul})
        EXPECT_GT(rec.count(g), 0) << "glyph " << g;
    EXPECT_TRUE(GlyphRecorder::writePng(surface, KIVO_TEST_OUTPUT_DIR, "rests_grace_beams"));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // These were never linked into the score, so nothing there points to them. The beams were
    // appended to voices and are not deleted here.
    for (KivChordOrRest* e : owned) delete e;
}
