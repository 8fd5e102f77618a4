// Drawing of chords and notes: stems with flags and tremolo strokes, the stem-end handle,
// arpeggios, stacked signs, note heads, accidentals, ledger lines, dots and ties. Glyphs are
// checked through the glyph hook, lines and paths by where they leave ink on an image surface.

#include <gtest/gtest.h>

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "placeables/KivFreeReplaceable.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "support/ColorRecorder.h"
#include "support/GlyphRecorder.h"
#include "support/ScoreBuilder.h"

namespace {

// At this zoom one pixel is 0.01 staff unit, so a tolerance of 1.5 pixels in the ink checks below
// allows an error of 0.015 units.
constexpr double kZoom = 100.0;   // pixels per staff unit (scale 50)

// A white image with black as the source colour and the music font set, which is the state the
// drawing code is handed in these tests. Because the ground is pure white, every other pixel value
// counts as ink. The struct owns the surface and the context and releases both at the end of its
// scope, so most cases make a new one to start without old ink.
struct Canvas {
    cairo_surface_t *surface = nullptr;
    cairo_t *cr = nullptr;

    Canvas(int w = 500, int h = 500)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_font_face(cr, KivResource::m_font_face);
        cairo_set_font_size(cr, 0.97 * kZoom);
    }
    ~Canvas()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Reads one pixel as 0xRRGGBB. Coordinates outside the image read as white, so a search
    // rectangle or column may hang over the edge and simply finds no ink there.
    uint32_t pixel(int x, int y) const
    {
        // Cairo requires a flush before the pixel memory is read directly; without it, drawing
        // that is still pending could be missed.
        cairo_surface_flush(surface);
        int w = cairo_image_surface_get_width(surface);
        int h = cairo_image_surface_get_height(surface);
        if (x < 0 || y < 0 || x >= w || y >= h) return 0xffffff;
        const unsigned char *d = cairo_image_surface_get_data(surface);
        // Rows are stride bytes apart, which may be more than 4 * width. The top byte of an RGB24
        // pixel is unused and undefined, so it is masked off before comparing.
        return *(const uint32_t *) (d + (size_t) y * cairo_image_surface_get_stride(surface) + 4 * x) & 0xffffff;
    }
    // Partly covered, antialiased edge pixels count as ink too, so checks for empty places keep
    // some distance from the shape.
    bool ink(int x, int y) const { return pixel(x, y) != 0xffffff; }
    // Centres of the ink runs down the pixel column x.
    std::vector<double> runs(int x, int y0, int y1) const
    {
        std::vector<double> out;
        int start = -1;
        // The loop goes one row past y1, where "on" is forced to false, so that a run still open
        // at y1 is closed and reported.
        for (int y = y0; y <= y1 + 1; y++) {
            bool on = y <= y1 && ink(x, y);
            if (on && start < 0) start = y;
            if (!on && start >= 0) {
                // The row y is the first one without ink, so the run ends at y - 1. Ink in rows 10
                // to 12 gives start = 10 and y = 13, hence the centre 11.
                out.push_back((start + y - 1) / 2.0);
                start = -1;
            }
        }
        return out;
    }
    // Pixels of one pure colour (0xRRGGBB) in a rectangle.
    int countColor(uint32_t rgb, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (pixel(x, y) == rgb) n++;
        return n;
    }
};

// A placeable of a given kind that only counts its drawings.
class FakePlaceable : public KivFreeReplaceable {
public:
    explicit FakePlaceable(int type) : m_type(type) {}
    KivFreeReplaceable *clone(GList **, KivChordOrRest *, GtkWidget *, KivMainWindow *) override { return nullptr; }
    void adjust_pointers(GList *) override {}
    // Leaves no ink and records no glyph; the counter alone tells whether the chord drew this
    // placeable or put it off.
    void draw(cairo_t *, double, double, double, int, double) override { m_draws++; }
    void startContextDialog(GtkWidget *) override {}
    int getType() override { return m_type; }
    int m_type;
    int m_draws = 0;
};

// Fixes the view so that staff positions map to known pixels, and offers helpers that build a
// chord, give it its geometry and compare what was drawn with staff coordinates. Google Test makes
// a new fixture for each test, so window state set in one case does not reach the next.
class ChordDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadMusicFont();
        ASSERT_NE(KivResource::m_font_face, nullptr);
        KivMainWindow *w = b.window();
        w->m_current_zoom = kZoom;
        // Content x 0.5 at pixel 0; the bottom staff line at pixel 300.
        w->m_scroll_x = (b.page()->getContentXpos() - 0.5) * kZoom;
        w->m_scroll_y = (b.system()->m_ypos + b.staff(0)->getBottomPos() - 3.0) * kZoom;
    }
    // Turns an x in the chord's own coordinates into a pixel. With the scroll from SetUp x = 0
    // lands on pixel 50 and x = 2.0, where chord() puts its chords, on pixel 250.
    double vx(double x) { return kZoom * (b.page()->getContentXpos() + x) - b.window()->getScrollX(); }
    // The same for y, measured from the bottom staff line and growing downward: y = 0 is pixel 300
    // and y = -0.44 is pixel 256. Heights above the bottom line are therefore negative throughout
    // these tests.
    double vy(double y) { return kZoom * (b.system()->m_ypos + b.staff(0)->getBottomPos() + y) - b.window()->getScrollY(); }
    int px(double x) { return (int) std::lround(vx(x)); }
    int py(double y) { return (int) std::lround(vy(y)); }

    // A chord on lines at x = 2, its geometry computed as the layout does.
    KivChordOrRest *chord(std::initializer_list<std::pair<int, unsigned int>> lines, unsigned int length,
                          unsigned int status, int dots = 0)
    {
        // Each pair is a staff line and the accidental bits of the note on it. The status goes to
        // the builder for the signs and strokes, and once more to placeAs for the stem direction.
        b.chordOnLines(lines, length, dots, status);
        KivChordOrRest *c = b.last();
        // The position is set before the geometry is computed. Tests that need another x, shift or
        // stem height write it after this helper returns, so that the computation here cannot
        // overwrite it.
        c->m_xpos = 2.0;
        placeAs(c, status);
        return c;
    }
    // The builder's chord chose its own stem direction; give it the one the case asks for.
    static void placeAs(KivChordOrRest *c, unsigned int status)
    {
        // Replaces just the direction bit and keeps all other status bits. This has to come before
        // the two calls below, so that heads and bounding box are computed for the final stem
        // direction.
        c->m_status = (c->m_status & ~STAT_UP) | (status & STAT_UP);
        c->xPositNotes();
        c->computeBbox();
    }
    // Compares unrounded glyph coordinates, so the tolerance can be far below a pixel; ink checks,
    // which go through px and py, need a wider one.
    void expectAt(const RecordedGlyph &g, double x, double y, const std::string &what)
    {
        EXPECT_NEAR(g.x, vx(x), 1e-6) << what;
        EXPECT_NEAR(g.y, vy(y), 1e-6) << what;
    }
    // Filters the recording by glyph index and keeps the drawing order, which lets a test compare
    // flags and strokes slot by slot while heads and signs are left out.
    static std::vector<RecordedGlyph> only(const GlyphRecorder &rec, std::vector<unsigned long> indices)
    {
        std::vector<RecordedGlyph> out;
        for (const RecordedGlyph &g : rec.glyphs())
            if (std::find(indices.begin(), indices.end(), g.index) != indices.end()) out.push_back(g);
        return out;
    }

    void setInsertMode(bool on)
    {
        KivMainWindow *w = b.window();
        // The window of the builder may have no such action, so one is created on first use. The
        // fixture holds the reference and gives it back in TearDown.
        if (!w->m_insert_mode_erease_action)
            w->m_insert_mode_erease_action = gtk_toggle_action_new("insert-mode", "Insert", nullptr, nullptr);
        gtk_toggle_action_set_active(w->m_insert_mode_erease_action, on);
    }
    // Runs even when a test stops at a failed ASSERT. The pointer is cleared as well as released,
    // because the builder and its window outlive this call and must not keep a pointer to a freed
    // action.
    void TearDown() override
    {
        KivMainWindow *w = b.window();
        if (w->m_insert_mode_erease_action) {
            g_object_unref(w->m_insert_mode_erease_action);
            w->m_insert_mode_erease_action = nullptr;
        }
    }

    ScoreBuilder b{1};
};

double yOfLine(int line) { return -0.11 * line; }

// Offset from the note's y of one edge of a tie crescent at x: the Bezier curve from (x0, 0)
// with control points (x0, 0) and (mid, h) to (x1, 0).
double tieEdgeAt(double x0, double x1, double h, double x)
{
    // The second control point lies at half the width. With x0 < x1 the control points do not go
    // backwards in x, so bx rises steadily with t and the bisection below finds the single t that
    // belongs to x.
    double mid = x0 + (x1 - x0) * 0.5;
    auto bx = [&](double t) {
        double u = 1 - t;
        return u * u * u * x0 + 3 * u * u * t * x0 + 3 * u * t * t * mid + t * t * t * x1;
    };
    double lo = 0, hi = 1;
    // Sixty halvings narrow t down to the precision of a double, so the search adds no error that
    // matters against the pixel tolerance.
    for (int i = 0; i < 60; i++) {
        double m = (lo + hi) / 2;
        if (bx(m) < x) lo = m;
        else hi = m;
    }
    double t = (lo + hi) / 2;
    // Of the four control heights 0, 0, h and 0 just the third contributes. For x0 = 2.1, x1 = 2.9
    // and x = 2.5, t is about 0.653 and the result about 0.444 * h, so h = -0.3828 puts this edge
    // about 0.17 above the note.
    return 3 * (1 - t) * t * t * h;
}

// ---------------------------------------------------------------------------------------------
// Stems, flags and tremolo strokes of unbeamed chords

TEST_F(ChordDrawing, UnbeamedStemsFlagsAndStrokes)
{
    // One expected flag or stroke, in drawing order. The offset is added to the plain stem height
    // 0.748, so a positive one lies beyond the plain stem end and a negative one lies back towards
    // the heads.
    struct Slot {
        unsigned long glyph;
        double offset;   // from yF, in the stem direction
    };
    struct Case {
        const char *what;
        unsigned int length;
        unsigned int status;
        double stemExtra;   // added to the stem height
        std::vector<Slot> slots;
    };
    const double F = 0.1914, I = 0.264;
    // Flags beyond the second lengthen the stem by F each, and the first flag sits at the new end.
    // Strokes are drawn only as far as flags do not stand for them: an eighth with three strokes
    // shows one flag and two strokes, while a 16th with one stroke shows its two flags and no
    // stroke. The eighth with three strokes also gets a stem longer by F.
    const std::vector<Case> cases = {
        {"eighth up", NOTE_8, STAT_UP, 0, {{71, 0}}},
        {"eighth down", NOTE_8, 0, 0, {{74, 0}}},
        {"quarter up", NOTE_4, STAT_UP, 0, {}},
        {"64th down", NOTE_64, 0, 2 * F, {{74, 2 * F}, {74, F}, {74, 0}, {74, -F}}},
        {"32nd up", NOTE_32, STAT_UP, F, {{71, F}, {71, 0}, {71, -F}}},
        {"half with one stroke", NOTE_2, STAT_UP | STAT_TREMOLO1, 0, {{129, -I}}},
        {"quarter with two strokes", NOTE_4, STAT_TREMOLO2, 0, {{129, -I}, {129, -F - I}}},
        {"eighth with three strokes", NOTE_8, STAT_UP | STAT_TREMOLO3, F, {{71, F}, {129, -I}, {129, -F - I}}},
        {"16th with eighth strokes keeps its flags", NOTE_16, STAT_UP | STAT_TREMOLO1, 0, {{71, 0}, {71, -F}}},
    };
    for (const Case &c : cases) {
        KivChordOrRest *ch = chord({{3, 0u}, {5, 0u}}, c.length, c.status);
        // Set after the chord's geometry has been computed, so that the numbers in the table hold
        // whatever height the builder or the layout chose.
        ch->m_stem_height = 0.748;
        bool up = (c.status & STAT_UP) != 0;
        // y grows downward, so an up stem runs in the negative direction. Multiplying by s lets
        // one formula serve both directions.
        double s = up ? -1.0 : 1.0;
        double X = ch->m_xpos - (ch->m_stem_left && !up ? 0.264 : 0.0);
        double yN = yOfLine(up ? 3 : 5);
        double yF = yOfLine(up ? 5 : 3);
        double P = 0.748 + c.stemExtra;
        Canvas cv;
        GlyphRecorder rec;
        ch->draw(cv.cr, nullptr);
        std::vector<RecordedGlyph> got = only(rec, {71, 74, 129});
        // The sizes must agree before the loop below indexes both lists with the same j.
        ASSERT_EQ(got.size(), c.slots.size()) << c.what << ": " << rec.describe();
        for (size_t j = 0; j < got.size(); j++) {
            EXPECT_EQ(got[j].index, c.slots[j].glyph) << c.what << " slot " << j;
            expectAt(got[j], X, yF + s * (0.748 + c.slots[j].offset), std::string(c.what) + " slot " + std::to_string(j));
        }
        // Drawing also stores the stem's position in the chord, and the handle tests below rely on
        // these fields.
        EXPECT_DOUBLE_EQ(ch->m_stem_x, X) << c.what;
        EXPECT_NEAR(ch->m_stem_end_y, yF + s * P, 1e-12) << c.what;
        // The stem runs from the near head to the stem end.
        double a = std::min(yN, yF + s * P), z = std::max(yN, yF + s * P);
        EXPECT_TRUE(cv.ink(px(X), py(a + 0.05))) << c.what;
        EXPECT_TRUE(cv.ink(px(X), py(z - 0.05))) << c.what;
        // The upper end of an up stem is free, so there must be no ink just above it. With the
        // stem down the upper end lies at a head, whose ink would spoil the check.
        if (up) {
            EXPECT_FALSE(cv.ink(px(X), py(a - 0.08))) << c.what;
        }
    }
}

TEST_F(ChordDrawing, WholeNoteShowsItsHandleWhereTheStemWouldEndStemlessHeadsShowNone)
{
    KivChordOrRest *whole = chord({{4, 0u}}, WHOLE_NOTE, STAT_UP | STAT_TREMOLO2);
    // Impossible old values, so that the checks below can tell a recomputed stem end from one that
    // was left in place.
    whole->m_stem_x = 7.0;
    whole->m_stem_end_y = -3.0;
    // The handle is drawn for the selected chord, so the selection is needed although no stem is
    // expected.
    b.window()->m_selected_chord_or_rest = whole;
    Canvas cv;
    {
        GlyphRecorder rec;
        whole->draw(cv.cr, nullptr);
        // The two strokes asked for in the status are not drawn either, since a whole note has no
        // stem to carry them.
        EXPECT_TRUE(only(rec, {71, 74, 129}).empty()) << rec.describe();
        EXPECT_EQ(rec.count(72), 1);
    }
    // No stem, but the selected chord's handle stands where an up stem would end, not at
    // the old stem end.
    EXPECT_NE(whole->m_stem_x, 7.0);
    EXPECT_LT(whole->m_stem_end_y, 0.0);   // above the head
    EXPECT_NE(whole->m_stem_end_y, -3.0);
    EXPECT_GT(cv.countColor(0x0000ff, 0, 0, 499, 499), 0);

    // A stemless guitar head: no stem and no handle, but arpeggio and signs.
    b.chordOnLines({{2, 0u}, {6, 0u}}, NOTE_8, 0, STAT_UP | STAT_ARPEGGIO | STAT_FERMATA);
    KivChordOrRest *g = b.last();
    // The heads are changed before placeAs, so that positions and bounding box are computed for
    // stemless heads. This is why the chord is built here by hand and not with chord().
    for (GList *l = g->m_notes; l; l = l->next) ((KivNote *) l->data)->m_note_head = GUITAR_NOTE_NO_STEM;
    g->m_xpos = 2.0;
    placeAs(g, STAT_UP);
    // Must come after placeAs. Drawing a stemless chord is expected to leave the stored stem
    // position alone, in contrast to the whole note above.
    g->m_stem_x = 9.0;
    b.window()->m_selected_chord_or_rest = g;
    Canvas cv2;
    GlyphRecorder rec;
    g->draw(cv2.cr, nullptr);
    EXPECT_EQ(g->m_stem_x, 9.0);
    EXPECT_TRUE(only(rec, {71, 74, 129}).empty());
    EXPECT_EQ(rec.count(119), 2);
    EXPECT_GE(rec.count(112), 1);
    EXPECT_EQ(rec.count(111), 1);
    EXPECT_EQ(cv2.countColor(0x0000ff, 0, 0, 499, 499), 0);
    b.window()->m_selected_chord_or_rest = nullptr;
}

TEST_F(ChordDrawing, StemLeftMovesStemAndSignsOfStemDownChordsOnly)
{
    KivChordOrRest *down = chord({{6, 0u}}, NOTE_4, STAT_FERMATA);
    // The numbers below assume a stem moved to the left, so the test stops here if the layout did
    // not choose that.
    ASSERT_TRUE(down->m_stem_left);
    down->m_x_shift = 0.1;
    Canvas cv;
    GlyphRecorder rec;
    down->draw(cv.cr, nullptr);
    // The chord's shift and the stem-left move add up: 2.0 + 0.1 - 0.264 = 1.836. The fermata then
    // stands 0.13 to the right of that, at 1.966.
    double X = 2.0 + 0.1 - 0.264;
    EXPECT_DOUBLE_EQ(down->m_stem_x, X);
    double y;
    ASSERT_TRUE(down->getSignYpos(STACK_FERMATA, &y));
    ASSERT_NE(rec.first(111), nullptr);
    expectAt(*rec.first(111), X + 0.13, y, "fermata of a stem-down chord");
    // Heads ignore the stem-left move.
    expectAt(*rec.first(70), 2.1 + ((KivNote *) down->m_notes->data)->m_xpos, yOfLine(6), "head");

    KivChordOrRest *up = chord({{2, 0u}}, NOTE_4, STAT_UP | STAT_FERMATA);
    up->m_stem_left = true;   // never applies with the stem up
    // Clearing the recorder makes first() find the glyphs of the second chord and not those left
    // from the first.
    rec.clear();
    up->draw(cv.cr, nullptr);
    EXPECT_DOUBLE_EQ(up->m_stem_x, 2.0);
    ASSERT_TRUE(up->getSignYpos(STACK_FERMATA, &y));
    // The offset of 0.13 changes sign with the stem direction, from right of a down stem to left
    // of an up stem, and the stem-left move plays no part here.
    expectAt(*rec.first(111), 2.0 - 0.13, y, "fermata of a stem-up chord");
}

// ---------------------------------------------------------------------------------------------
// Beamed chords

TEST_F(ChordDrawing, BeamedStemsStrokesAndHandles)
{
    KivChordOrRest *c1 = chord({{2, 0u}}, NOTE_16, STAT_TREMOLO3);
    KivChordOrRest *c2 = chord({{3, 0u}}, NOTE_16, 0);
    KivChordOrRest *c3 = chord({{4, 0u}}, NOTE_16, 0);
    // All three chords were built at x = 2, so the later ones are moved to the places the beam
    // spans.
    c2->m_xpos = 3.0;
    c3->m_xpos = 4.0;
    KivBeam *beam = new KivBeam(g_list_append(g_list_append(g_list_append(nullptr, c1), c2), c3));
    // The chords themselves carry no STAT_UP. The stem x of 2.0 and the stem end above the heads,
    // expected below, follow from the direction of the beam.
    beam->m_up = true;
    beam->m_slope = 0.0;
    beam->m_xpos0 = 2.0;
    beam->m_ypos0 = -1.3;
    beam->m_xpos1 = 4.0;
    beam->m_ypos1 = -1.3;
    // The head positions were computed before the beam existed and are computed again now that it
    // sets the stem direction.
    for (KivChordOrRest *c : {c1, c2, c3}) c->xPositNotes();

    KivMainWindow *w = b.window();
    w->m_selected_chord_or_rest = c1;
    Canvas cv;
    c1->draw(cv.cr, nullptr);
    EXPECT_DOUBLE_EQ(c1->m_stem_end_y, -1.3);
    EXPECT_DOUBLE_EQ(c1->m_stem_x, 2.0);
    // Three strokes on a 16th: only the third (i = 2) is not covered by the beams.
    std::vector<double> r = cv.runs(px(2.0 + 0.14), py(-1.6), py(yOfLine(2)));
    ASSERT_EQ(r.size(), 1u);
    // The third stroke stands two steps of 0.1914 inside the beam: -1.3 + 0.088 + 0.3828 =
    // -0.8292, about pixel 217.
    EXPECT_NEAR(r[0], vy(-1.3 + 0.08800000000000001 + 0.3828), 1.5);
    // The first chord of the beam shows the blue handle around its stem end.
    EXPECT_GT(cv.countColor(0x0000ff, px(1.88), py(-1.42), px(2.12), py(-1.18)), 10);

    // The handle belongs to the first and last chord of a beam, since those ends set its slope and
    // height. It turns red while its stem end is dragged and is absent in insert mode.
    struct Case {
        KivChordOrRest *chord;
        int modes;
        bool dragged;
        uint32_t color;
        bool handle;
        const char *what;
    } cases[] = {
        {c2, 0, false, 0x0000ff, false, "middle of the beam"},
        {c3, 0, false, 0x0000ff, true, "last of the beam"},
        {c3, 0, true, 0xff0000, true, "stem end being dragged"},
        {c3, 2, false, 0x0000ff, false, "insert mode"},
    };
    for (const Case &c : cases) {
        w->m_selected_chord_or_rest = c.chord;
        w->m_stem_drag_chord = c.dragged ? c.chord : nullptr;
        setInsertMode(c.modes == 2);
        // Makes sure the toggle really reached the window's mode before the handle is judged;
        // otherwise a missing handle could have another cause.
        ASSERT_EQ(w->getModes(), c.modes);
        Canvas cv2;
        c.chord->draw(cv2.cr, nullptr);
        double x = c.chord->m_xpos;
        int n = cv2.countColor(c.color, px(x - 0.12), py(-1.42), px(x + 0.12), py(-1.18));
        if (c.handle)
            EXPECT_GT(n, 10) << c.what;
        else
            EXPECT_EQ(n, 0) << c.what;
        // The handle sets black again.
        double rr, gg, bb, aa;
        cairo_pattern_get_rgba(cairo_get_source(cv2.cr), &rr, &gg, &bb, &aa);
        // Colour components are not negative, so a sum of zero means black. A colour left behind
        // would tint whatever is drawn next with the same context.
        EXPECT_EQ(rr + gg + bb, 0.0) << c.what;
    }
    // The window's pointers and the beam are given up here, while the fixture's builder and its
    // chords still exist.
    w->m_selected_chord_or_rest = nullptr;
    w->m_stem_drag_chord = nullptr;
    setInsertMode(false);
    delete beam;
}

// ---------------------------------------------------------------------------------------------
// Arpeggio and stacked signs

TEST_F(ChordDrawing, ArpeggioRunsFromTheNearNoteAtTheStoredX)
{
    KivChordOrRest *c = chord({{0, 0u}, {4, 0u}, {9, 0u}}, NOTE_4, STAT_UP | STAT_ARPEGGIO);
    // Both values would move the arpeggio if it followed a drag or the chord's shift. The expected
    // x below contains neither.
    c->m_pending_x = 5.0;
    c->m_x_shift = 0.3;
    Canvas cv;
    GlyphRecorder rec;
    c->draw(cv.cr, nullptr);
    std::vector<RecordedGlyph> a = rec.all(112);
    // (0.99 + 0.2) / 0.2 = 5.95: five segments upward from the lowest note.
    ASSERT_EQ(a.size(), 5u);
    for (size_t k = 0; k < a.size(); k++)
        expectAt(a[k], 2.0 + c->m_bbox_xpos + 0.15, yOfLine(0) - 0.2 * k, "segment " + std::to_string(k));
}

TEST_F(ChordDrawing, NearHeadSignsAndFermataStandAtTheirStackedPlaces)
{
    // Stem up: staccato and tenuto below the lowest head (below entries 0 and 1), the fermata
    // above the stem end (above entry 0).
    KivChordOrRest *c = chord({{4, 0u}}, NOTE_4, STAT_UP | STAT_STACC | STAT_TENUTO | STAT_FERMATA);
    // An entry holds the side in its sign and the place, counted from one, in its size: 1 means
    // m_sign_ypos_above[0], -1 means m_sign_ypos_below[0] and -2 means m_sign_ypos_below[1].
    EXPECT_EQ(c->m_sign_entry[STACK_STACC], -1);
    EXPECT_EQ(c->m_sign_entry[STACK_TENUTO], -2);
    EXPECT_EQ(c->m_sign_entry[STACK_FERMATA], 1);
    Canvas cv;
    GlyphRecorder rec;
    c->draw(cv.cr, nullptr);
    double xs = 2.0 - 0.13;
    expectAt(*rec.first(111), xs, c->m_sign_ypos_above[0], "fermata");
    double yStacc = c->m_sign_ypos_below[0], yTen = c->m_sign_ypos_below[1];
    // Staccato: a dot of radius 0.05; tenuto: a line 0.2 wide.
    EXPECT_TRUE(cv.ink(px(xs), py(yStacc)));
    EXPECT_FALSE(cv.ink(px(xs + 0.08), py(yStacc)));
    EXPECT_TRUE(cv.ink(px(xs + 0.08), py(yTen)));
    EXPECT_FALSE(cv.ink(px(xs + 0.13), py(yTen)));
}

TEST_F(ChordDrawing, SignsAreLookedUpBySignNotByDrawingOrder)
{
    // The open sign takes a place in the stacking but draws nothing; the signs after it keep
    // their own places.
    KivChordOrRest *c = chord({{4, 0u}}, NOTE_4, STAT_UP | STAT_TRILL | STAT_OPEN | STAT_PRALL | STAT_FERMATA);
    Canvas cv;
    GlyphRecorder rec;
    c->draw(cv.cr, nullptr);
    // The counts are asserted first because first() returns a null pointer when the glyph was not
    // drawn.
    ASSERT_EQ(rec.count(99), 1);
    ASSERT_EQ(rec.count(101), 1);
    ASSERT_EQ(rec.count(111), 1);
    double trill = rec.first(99)->y, prall = rec.first(101)->y, fermata = rec.first(111)->y;
    // Each place in the stack is 0.44 units, or 44 pixels, high. The prall therefore stands 88
    // pixels above the trill, and the fermata 44 pixels above the prall.
    EXPECT_NEAR(prall, trill - 2 * 0.44 * kZoom, 1e-6) << "the open sign's place lies between";
    EXPECT_NEAR(fermata, prall - 0.44 * kZoom, 1e-6);

    // A drum chord with both hi-hat heads: both signs share the one place stacked for them,
    // and the prall after them reads its own entry, not the one after the second hi-hat.
    b.chordOnLines({{9, 0u}, {10, 0u}}, NOTE_4, 0, STAT_UP | STAT_PRALL);
    KivChordOrRest *d = b.last();
    ((KivNote *) d->m_notes->data)->m_note_head = OPEN_HIGH_HAT;
    ((KivNote *) d->m_notes->next->data)->m_note_head = CLOSED_HIGH_HAT;
    d->m_xpos = 2.0;
    // The stacking depends on the hi-hat heads, so the geometry has to be computed after the heads
    // have been changed.
    placeAs(d, STAT_UP);
    rec.clear();
    d->draw(cv.cr, nullptr);
    ASSERT_EQ(rec.count(100), 1);
    ASSERT_EQ(rec.count(126), 1);
    ASSERT_EQ(rec.count(101), 1);
    double shared, prallY;
    ASSERT_TRUE(d->getSignYpos(STACK_OPEN_HIHAT, &shared));
    ASSERT_TRUE(d->getSignYpos(STACK_PRALL, &prallY));
    expectAt(*rec.first(100), 2.0 - 0.13, shared, "open hi-hat");
    expectAt(*rec.first(126), 2.0 - 0.13, shared, "closed hi-hat");
    expectAt(*rec.first(101), 2.0 - 0.13, prallY, "prall after the hi-hats");

    // Every sign bit set (a damaged status word), stem down: each glyph sign that is drawn
    // stands at the place recorded for it, and nothing is read past the arrays.
    KivChordOrRest *all = chord({{4, 0u}}, NOTE_4, 0x07ffffff & ~(STAT_UP | ACCIDENTAL_MASK));
    rec.clear();
    all->draw(cv.cr, nullptr);
    struct {
        int sign;
        unsigned long glyph;
    } glyphSigns[] = {{STACK_TRILL, 99},   {STACK_PRALL, 101},  {STACK_MORDENT, 102},   {STACK_TURN, 127},
                      {STACK_REVTURN, 128}, {STACK_FERMATA, 111}, {STACK_PED_ON, 97}, {STACK_PED_OFF, 98}};
    double X = all->m_stem_left ? 2.0 - 0.264 : 2.0;
    for (const auto &g : glyphSigns) {
        double y;
        // Each sign must have a recorded place before its glyph is compared with it; y would
        // otherwise be used without a value.
        ASSERT_TRUE(all->getSignYpos(g.sign, &y)) << g.glyph;
        ASSERT_EQ(rec.count(g.glyph), 1) << g.glyph;
        expectAt(*rec.first(g.glyph), X + 0.13, y, "glyph " + std::to_string(g.glyph));
    }
}

// ---------------------------------------------------------------------------------------------
// Second-pass flag

TEST_F(ChordDrawing, DeferredTextsAndLyricsSetTheSecondPassFlag)
{
    KivChordOrRest *c = chord({{4, 0u}}, NOTE_4, STAT_UP);
    FakePlaceable *text = new FakePlaceable(FREE_PLACEABLE_TEXT);
    FakePlaceable *other = new FakePlaceable(FREE_PLACEABLE_CHORD);
    // One placeable of each sort shows that the text is held back for the second pass while the
    // other is drawn at once in the same call.
    c->m_free_placeables = g_list_append(g_list_append(nullptr, text), other);
    Canvas cv;
    bool second = false;
    c->draw(cv.cr, &second);
    EXPECT_TRUE(second);
    EXPECT_TRUE(c->m_deferred_texts);
    EXPECT_EQ(text->m_draws, 0);
    EXPECT_EQ(other->m_draws, 1);
    // g_list_free releases the list cells and not the placeables, which the test deletes itself.
    // The pointer is cleared so that the next draw and the chord's end find an empty list.
    g_list_free(c->m_free_placeables);
    c->m_free_placeables = nullptr;
    delete text;
    delete other;

    // The flag is set, never cleared; the element's own flags are cleared each time.
    c->draw(cv.cr, &second);
    EXPECT_TRUE(second);
    EXPECT_FALSE(c->m_deferred_texts);
    // Set back by hand, since drawing would not do it, to show that a chord with nothing left to
    // defer does not raise the flag.
    second = false;
    c->draw(cv.cr, &second);
    EXPECT_FALSE(second);

    // The text sits at index 2 to show that lyrics are noticed at a place other than the first. It
    // stays with the chord, and the test does not delete it.
    c->m_lyrics[2] = new KivPangoCairoText(nullptr, "la", "Sans", 0, 400, 0.4, kZoom, 1.0, true);
    c->draw(cv.cr, &second);
    EXPECT_TRUE(second);
    EXPECT_TRUE(c->m_has_lyrics);
}

// ---------------------------------------------------------------------------------------------
// Notes

TEST_F(ChordDrawing, HeadAndAccidentalGlyphs)
{
    struct Case {
        int head;
        unsigned int length;
        unsigned long glyph;
    } heads[] = {{NORMAL_NOTE, WHOLE_NOTE, 72}, {NORMAL_NOTE, NOTE_2, 73},   {NORMAL_NOTE, NOTE_4, 70},
                 {NORMAL_NOTE, NOTE_64, 70},    {CROSS_NOTE1, NOTE_4, 87},   {CROSS_NOTE2, NOTE_4, 88},
                 {RECT_NOTE1, NOTE_4, 89},      {RECT_NOTE2, NOTE_4, 90},    {TRIAG_NOTE1, NOTE_4, 91},
                 {TRIAG_NOTE2, NOTE_4, 92},     {CROSS_NOTE3, NOTE_4, 115},  {CROSS_NOTE4, NOTE_4, 116},
                 {TRIAG_NOTE3, NOTE_4, 117},    {QUAD_NOTE2, NOTE_4, 118},   {GUITAR_NOTE, NOTE_2, 120},
                 {GUITAR_NOTE, NOTE_4, 119},    {GUITAR_NOTE_NO_STEM, NOTE_2, 119},
                 {OPEN_HIGH_HAT, NOTE_4, 115},  {CLOSED_HIGH_HAT, NOTE_4, 115}};
    Canvas cv;
    for (const Case &c : heads) {
        KivChordOrRest *ch = chord({{4, 0u}}, c.length, STAT_UP);
        KivNote *n = ch->getFirstNote();
        n->m_note_head = c.head;
        GlyphRecorder rec;
        // Drawing the note alone, without its chord, leaves out stem, flags and signs, so exactly
        // one glyph is expected.
        n->draw(cv.cr);
        ASSERT_EQ(rec.glyphs().size(), 1u) << c.head << " " << rec.describe();
        EXPECT_EQ(rec.glyphs()[0].index, c.glyph) << "head " << c.head << " length " << c.length;
        expectAt(rec.glyphs()[0], 2.0 + n->m_xpos, yOfLine(4), "head");
    }

    struct Acc {
        unsigned int bits;
        unsigned long glyph;
    } accs[] = {{STAT_SHARP, 65}, {STAT_FLAT, 82}, {STAT_NATURAL, 83}, {STAT_DSHARP, 96}, {STAT_DFLAT, 95}};
    for (const Acc &a : accs) {
        KivChordOrRest *ch = chord({{3, a.bits}}, NOTE_4, STAT_UP);
        KivNote *n = ch->getFirstNote();
        // Replaces the distance the layout found, so the accidental's place is known: 2.0 - 0.45 =
        // 1.55.
        n->m_acc_dist = 0.45;
        // A sideways drag moves the head but not the accidental.
        ch->m_pending_x = 4.0;
        GlyphRecorder rec;
        n->draw(cv.cr);
        ASSERT_EQ(rec.count(a.glyph), 1) << rec.describe();
        expectAt(*rec.first(a.glyph), 2.0 - 0.45, yOfLine(3), "accidental");
        expectAt(*rec.first(70), 4.0 + n->m_xpos, yOfLine(3), "dragged head");
    }
}

TEST_F(ChordDrawing, LedgerLines)
{
    struct Case {
        int line;
        std::vector<int> ledgers;
    } cases[] = {{12, {10, 12}}, {13, {10, 12}}, {10, {10}}, {11, {10}}, {9, {}},
                 {-1, {}},       {-2, {-2}},     {-3, {-2}}, {-4, {-4, -2}}, {-5, {-4, -2}}};
    for (const Case &c : cases) {
        KivChordOrRest *ch = chord({{c.line, 0u}}, NOTE_4, STAT_UP);
        KivNote *n = ch->getFirstNote();
        Canvas cv(500, 700);
        n->draw(cv.cr);
        // A column right of the head (and of a stem-up stem) but within the ledger lines.
        int x = px(2.0 + n->m_xpos + 0.2);
        std::vector<double> r = cv.runs(x, 0, 699);
        ASSERT_EQ(r.size(), c.ledgers.size()) << "line " << c.line;
        std::vector<int> sorted = c.ledgers;
        // A higher staff line has a smaller pixel y, so descending line numbers match the order in
        // which runs() reports them.
        std::sort(sorted.begin(), sorted.end(), std::greater<int>());   // top of the image first
        for (size_t i = 0; i < r.size(); i++) EXPECT_NEAR(r[i], vy(yOfLine(sorted[i])), 1.0) << "line " << c.line;
        // A ledger line reaches past 0.2 to the right but ends before 0.24. A note without ledger
        // lines is checked at the bottom line instead, which stays empty because notes do not draw
        // the staff.
        EXPECT_FALSE(cv.ink(px(2.0 + n->m_xpos + 0.24), py(yOfLine(c.ledgers.empty() ? 0 : c.ledgers[0]))));
    }
}

TEST_F(ChordDrawing, DotsMoveOffStaffLines)
{
    struct Case {
        int line;
        double y;
    } cases[] = {{4, -0.55}, {3, -0.33}, {10, -1.1}, {0, -0.11}, {-2, 0.22}};
    for (const Case &c : cases) {
        KivChordOrRest *ch = chord({{c.line, 0u}}, NOTE_4, STAT_UP, 2);
        ch->m_pending_x = 3.5;   // dots stay with the stored x
        KivNote *n = ch->getFirstNote();
        // The dots are measured from the right edge of the bounding box, so dx is the last one and
        // the other stands 0.1353 to its left. The check at 0.0677 looks halfway between them.
        double dx = 2.0 + ch->m_bbox_xpos + ch->m_bbox_spacing_width - 0.1;
        Canvas cv;
        n->draw(cv.cr);
        EXPECT_TRUE(cv.ink(px(dx), py(c.y))) << c.line;
        EXPECT_TRUE(cv.ink(px(dx - 0.13530000000000003), py(c.y))) << c.line;
        EXPECT_FALSE(cv.ink(px(dx - 0.0677), py(c.y))) << "dots run together, line " << c.line;
        EXPECT_FALSE(cv.ink(px(dx), py(c.y + 0.08))) << c.line;
    }
}

TEST_F(ChordDrawing, NoteColoursAndSoundingNotes)
{
    KivMainWindow *w = b.window();
    // Puts the chord built next into voice 2, whose colour the table below expects.
    b.voice(0, 2);
    KivChordOrRest *ch = chord({{5, STAT_SHARP}}, NOTE_4, STAT_UP, 1);
    KivNote *n = ch->getFirstNote();
    n->m_acc_dist = 0.45;
    struct Case {
        bool selected, colorNotes;
        int active;
        size_t glyphs;
        double r, g, b;
        const char *what;
    } cases[] = {
        {false, false, 0, 2, 0, 0, 0, "plain"},
        {true, false, 0, 2, 1, 0, 0, "selected: red"},
        {false, true, 0, 2, 0.1328125, 0.34375, 0.875, "voice 2 colour"},
        {true, true, 0, 2, 0.0796875, 0.20625, 0.525, "selected, darker voice colour"},
        {false, false, 1, 1, 1, 0, 0, "sounding: red head only"},
        {false, true, 1, 1, 0.0796875, 0.20625, 0.525, "sounding with colour notes"},
        {false, false, 2, 1, 0, 0, 0, "stopped: plain head once"},
    };
    for (const Case &c : cases) {
        w->m_selected_note = c.selected ? n : nullptr;
        w->m_color_notes = c.colorNotes;
        n->m_active = (unsigned char) c.active;
        Canvas cv;
        ColorRecorder colors;
        n->draw(cv.cr);
        ASSERT_EQ(colors.entries.size(), c.glyphs) << c.what;
        EXPECT_EQ(colors.entries[0].index, 70u) << c.what;
        for (const auto &e : colors.entries) {
            EXPECT_NEAR(e.r, c.r, 1e-9) << c.what;
            EXPECT_NEAR(e.g, c.g, 1e-9) << c.what;
            EXPECT_NEAR(e.b, c.b, 1e-9) << c.what;
        }
        // State 2 lasts for one drawing: the note is drawn once in its plain colour and falls back
        // to 0, after which it is drawn in full again. State 1 stays until something else changes
        // it.
        EXPECT_EQ(n->m_active, c.active == 2 ? 0 : c.active) << c.what;
        double rr, gg, bb, aa;
        cairo_pattern_get_rgba(cairo_get_source(cv.cr), &rr, &gg, &bb, &aa);
        EXPECT_EQ(rr + gg + bb, 0.0) << c.what << ": black afterwards";
        // The sounding head shows no dot.
        double dx = 2.0 + ch->m_bbox_xpos + ch->m_bbox_spacing_width - 0.1;
        EXPECT_EQ(cv.ink(px(dx), py(yOfLine(5))), c.active == 0) << c.what;
    }
    w->m_selected_note = nullptr;
    w->m_color_notes = false;

    // The chord's stem and flag keep the context's colour while the heads take the voice's.
    w->m_color_notes = true;
    // Built while voice 2 is still current, so its head is expected in that voice's colour
    // although nothing is selected or sounding.
    KivChordOrRest *e = chord({{4, 0u}}, NOTE_8, STAT_UP);
    Canvas cv;
    ColorRecorder colors;
    e->draw(cv.cr, nullptr);
    for (const auto &en : colors.entries) {
        if (en.index == 71) {
            EXPECT_EQ(en.r + en.g + en.b, 0.0);
        }
        if (en.index == 70) {
            EXPECT_NEAR(en.b, 0.875, 1e-9);
        }
    }
    EXPECT_EQ(cv.pixel(px(2.0), py(yOfLine(4) - 0.4)), 0x000000u) << "black stem";
    w->m_color_notes = false;
}

TEST_F(ChordDrawing, TiesWithinTheSystemAndAcrossItsEnd)
{
    KivChordOrRest *c1 = chord({{4, 0u}}, NOTE_4, STAT_UP);
    KivChordOrRest *c2 = chord({{4, 0u}}, NOTE_4, STAT_UP);
    c2->m_xpos = 3.0;
    KivNote *a = c1->getFirstNote(), *z = c2->getFirstNote();
    // A tie is linked from both notes. The x range and the two heights, one for each edge of the
    // crescent, are stored in the note where it starts.
    a->m_tied_forward = z;
    z->m_tied_backward = a;
    a->m_tie_xpos0 = 2.1;
    a->m_tie_xpos1 = 2.9;
    a->m_tie_y0 = -0.3828;   // above
    a->m_tie_y1 = -0.47828;
    double y = yOfLine(4);
    double mid = 2.5;
    KivMainWindow *w = b.window();
    {
        Canvas cv;
        a->draw(cv.cr);
        z->draw(cv.cr);   // a backward tie in the same voice is its partner's
        std::vector<double> r = cv.runs(px(mid), py(y - 0.6), py(y + 0.6));
        // A single run shows that the tie was drawn once although both notes were drawn.
        ASSERT_EQ(r.size(), 1u);
        // The run's centre is the mean of both edges. They lie about 0.170 and 0.212 above the
        // note, so the ink is expected near y - 0.19, at about pixel 237.
        EXPECT_NEAR(r[0], vy(y + (tieEdgeAt(2.1, 2.9, -0.3828, mid) + tieEdgeAt(2.1, 2.9, -0.47828, mid)) / 2), 1.5);
        EXPECT_EQ(cv.countColor(0xff0000, 0, 0, 499, 499), 0);
    }
    {
        w->m_selected_tie_note = a;
        Canvas cv;
        a->draw(cv.cr);
        // The rectangle covers the middle of the crescent and stays clear of the heads, so the red
        // found there comes from the tie.
        EXPECT_GT(cv.countColor(0xff0000, px(2.3), py(y - 0.3), px(2.7), py(y - 0.05)), 20);
        double rr, gg, bb, aa;
        cairo_pattern_get_rgba(cairo_get_source(cv.cr), &rr, &gg, &bb, &aa);
        EXPECT_EQ(rr + gg + bb, 0.0);
        w->m_selected_tie_note = nullptr;
    }

    // The partner in the next system: fixed heights, bending downward, never red.
    ScoreBuilder other(1);
    other.chordOnLines({{4, 0u}}, NOTE_4);
    KivNote *p = other.last()->getFirstNote();
    a->m_tied_forward = p;
    // Selected on purpose, although no red is expected: the selection colour must not appear on a
    // tie that leaves the system.
    w->m_selected_tie_note = a;
    {
        Canvas cv;
        a->draw(cv.cr);
        std::vector<double> r = cv.runs(px(mid), py(y - 0.6), py(y + 0.6));
        ASSERT_EQ(r.size(), 1u);
        // The negative heights stored in the note still point upward, yet the positive ones used
        // here are expected.
        EXPECT_NEAR(r[0], vy(y + (tieEdgeAt(2.1, 2.9, 0.3828, mid) + tieEdgeAt(2.1, 2.9, 0.47828, mid)) / 2), 1.5);
        EXPECT_EQ(cv.countColor(0xff0000, 0, 0, 499, 499), 0);
    }
    w->m_selected_tie_note = nullptr;
    // The partner belongs to the local builder, which is destroyed at the end of this test and
    // before the fixture. The links to it are cut so that no note of the fixture keeps a dangling
    // pointer.
    a->m_tied_forward = nullptr;

    // The half before the note of a tie from the previous system, also bending downward.
    z->m_tied_backward = p;
    z->m_tie_back_xpos0 = 1.0;
    z->m_tie_back_xpos1 = 2.9;
    Canvas cv;
    z->draw(cv.cr);
    // The column 1.95 is halfway between 1.0 and 2.9, the range stored for the backward half.
    std::vector<double> r = cv.runs(px(1.95), py(y - 0.6), py(y + 0.6));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0], vy(y + (tieEdgeAt(1.0, 2.9, 0.3828, 1.95) + tieEdgeAt(1.0, 2.9, 0.47828, 1.95)) / 2), 1.5);
    z->m_tied_backward = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// A picture to look at: a row of chords on a treble staff.

namespace {

void placeAccidentals(KivChordOrRest *c)
{
    KivNote *notes[MAX_COLLECTED_ACCIDENTALS];
    int count = 0;
    c->collectNotesWithAccidentals(&count, notes);
    // The elements are pointers, so the comparison receives pointers to pointers. The order
    // matters because the notes are placed one after another against the same columns.
    qsort(notes, (size_t) count, sizeof(KivNote *), KivNote::compareLinesOfPointers);
    int columns[ACC_COLUMN_COUNT];
    // A value far below any staff line marks a column as empty, so that the first accidental finds
    // nothing in its way.
    for (int &column : columns) column = -10000;
    for (int i = 0; i < count; i++) notes[i]->placeAccidental(columns, 0);
}

} // namespace

TEST(ChordDrawingPicture, ChordsOnAStaff)
{
    loadMusicFont();
    ASSERT_NE(KivResource::m_font_face, nullptr);
    const double Z = 100.0;
    ScoreBuilder b(1);
    KivMainWindow *w = b.window();
    w->m_current_zoom = Z;
    // Content x 0 is at pixel 0 and the bottom line at pixel 260. The staff drawn by hand below
    // uses the same 2.6 units, so the two must be changed together.
    w->m_scroll_x = b.page()->getContentXpos() * Z;
    w->m_scroll_y = (b.system()->m_ypos + b.staff(0)->getBottomPos() - 2.6) * Z;

    struct Placed {
        double x;
        std::vector<std::pair<int, unsigned int>> lines;
        unsigned int length;
        int dots;
        unsigned int status;
    };
    // Later code picks entries by index: 2 and 3 are tied, 8 and 9 are beamed. A new chord is best
    // added at the end, and the glyph counts at the end of the test have to follow.
    const std::vector<Placed> placed = {
        {1.6, {{-2, 0u}, {0, 0u}, {2, 0u}}, NOTE_4, 0, STAT_UP | STAT_STACC},
        {2.6, {{7, 0u}, {9, 0u}}, NOTE_8, 0, STAT_SFORZANDO},
        {3.8, {{3, STAT_SHARP}}, NOTE_2, 1, STAT_UP | STAT_TENUTO},
        {5.4, {{3, 0u}}, NOTE_4, 0, STAT_UP},
        {6.4, {{6, 0u}}, NOTE_4, 0, STAT_TREMOLO2 | STAT_FERMATA},
        {7.4, {{12, 0u}}, NOTE_64, 0, 0},
        {8.6, {{-4, STAT_FLAT}}, WHOLE_NOTE, 0, STAT_UP},
        {10.0, {{1, STAT_FLAT}, {3, 0u}, {5, STAT_NATURAL}, {8, 0u}}, NOTE_4, 0, STAT_UP | STAT_ARPEGGIO | STAT_TRILL},
        {11.2, {{4, 0u}}, NOTE_8, 0, STAT_UP},
        {12.2, {{6, 0u}}, NOTE_8, 0, STAT_UP},
        {13.4, {{4, 0u}, {5, 0u}}, NOTE_16, 0, STAT_PED_ON | STAT_STACCATISSIMO},
    };
    std::vector<KivChordOrRest *> chords;
    for (const Placed &s : placed) {
        KivChordOrRest *c = nullptr;
        // The builder takes a braced list, which cannot be made from a vector at run time, so each
        // size is written out. The last branch reads four heads, so an entry needs between one and
        // four.
        switch (s.lines.size()) {
        case 1: b.chordOnLines({s.lines[0]}, s.length, s.dots, s.status); break;
        case 2: b.chordOnLines({s.lines[0], s.lines[1]}, s.length, s.dots, s.status); break;
        case 3: b.chordOnLines({s.lines[0], s.lines[1], s.lines[2]}, s.length, s.dots, s.status); break;
        default: b.chordOnLines({s.lines[0], s.lines[1], s.lines[2], s.lines[3]}, s.length, s.dots, s.status); break;
        }
        c = b.last();
        c->m_xpos = s.x;
        c->m_status = (c->m_status & ~STAT_UP) | (s.status & STAT_UP);
        c->xPositNotes();
        // The accidentals are placed after the heads and before the bounding box is computed, so
        // that the box can take in both.
        placeAccidentals(c);
        c->computeBbox();
        chords.push_back(c);
    }
    // Two eighths under one beam.
    KivBeam *beam = new KivBeam(g_list_append(g_list_append(nullptr, chords[8]), chords[9]));
    beam->m_up = true;
    beam->m_xpos0 = 11.2;
    beam->m_ypos0 = -1.25;
    beam->m_xpos1 = 12.2;
    beam->m_ypos1 = -1.36;
    // A positive slope means rising to the right, where y falls: from -1.25 to -1.36 over one unit
    // of x is 0.11. Ends and slope have to agree.
    beam->m_slope = 0.11;
    for (KivChordOrRest *c : {chords[8], chords[9]}) c->xPositNotes();
    // The dotted half tied to the quarter after it, bending downward.
    KivNote *t0 = chords[2]->getFirstNote(), *t1 = chords[3]->getFirstNote();
    t0->m_tied_forward = t1;
    t1->m_tied_backward = t0;
    t0->m_tie_xpos0 = 3.8 + t0->m_xpos + 0.10032 + 0.16720000000000002;
    // The tie ends 0.10032 short of the second head's x and starts 0.26752 to the right of the
    // first one's. Positive heights bend it downward.
    t0->m_tie_xpos1 = 5.4 + t1->m_xpos - 0.10032;
    t0->m_tie_y0 = 0.3828;
    t0->m_tie_y1 = 0.47828;

    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, (int) (14.4 * Z), (int) (4.4 * Z));
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    KivResource::setMusicFont(cr, KivResource::DEFAULT_ZOOM_LEVEL);
    // Set after the font, so that 97 pixels is the size in force whatever the call before it
    // chose.
    cairo_set_font_size(cr, 0.97 * Z);
    // Staff lines and a treble clef.
    double bottom = 2.6 * Z;
    cairo_set_line_width(cr, 0.02 * Z);
    for (int l = 0; l <= 8; l += 2) {
        cairo_move_to(cr, 0.2 * Z, bottom - 0.11 * l * Z);
        cairo_line_to(cr, 14.2 * Z, bottom - 0.11 * l * Z);
    }
    cairo_stroke(cr);
    KivResource::showGlyph(cr, 68, 0.3 * Z, bottom - 0.22 * Z);

    GlyphRecorder rec;
    bool second = false;
    for (KivChordOrRest *c : chords) c->draw(cr, &second);
    beam->draw(cr);
    cairo_destroy(cr);
    // No chord here has lyrics or a deferred text, so a second pass is not asked for.
    EXPECT_FALSE(second);
    // Flags: one on the eighth, four on the 64th, two on the 16th; none under the beam.
    EXPECT_EQ(rec.count(74), 1 + 4 + 2);
    EXPECT_EQ(rec.count(129), 2);
    EXPECT_EQ(rec.count(72), 1);
    EXPECT_EQ(rec.count(65), 1);
    EXPECT_EQ(rec.count(82), 2);
    EXPECT_EQ(rec.count(83), 1);
    // The context is gone by now, but the surface has its own reference and stays valid until it
    // is destroyed below.
    EXPECT_TRUE(GlyphRecorder::writePng(surface, KIVO_TEST_OUTPUT_DIR, "chords_on_staff"));
    cairo_surface_destroy(surface);
    t0->m_tied_forward = nullptr;
    t1->m_tied_backward = nullptr;
    delete beam;
}
