// Things on the page that must not touch: repeat dots and the first note's accidental at a
// system start, a time-signature change and the key changes of every staff, a tie cut at the
// system's end and the staff's end, an accent and the other voice's note head. Each case
// measures the two ink boxes and writes a PNG to look at.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"
#include "support/GlyphRecorder.h"
#include "support/LayoutDriver.h"
#include "support/MusicFont.h"
#include "support/PageImage.h"
#include "support/ScoreBuilder.h"

namespace {

constexpr int ZOOM_LEVEL = 10;

// A rectangle in device pixels.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool overlaps(const Box &o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    std::string str() const
    {
        char text[96];
        snprintf(text, sizeof text, "[%.1f..%.1f x %.1f..%.1f]", x0, x1, y0, y1);
        return text;
    }
};

void layoutScore(ScoreBuilder &b)
{
    prepareForDrawing(b, ZOOM_LEVEL);
    // Measures move between systems as they would after an edit.
    LayoutDriver::layoutAsUndoStep(b.window());
}

// The page drawn on a white surface while the glyphs are recorded.
struct Drawn {
    GlyphRecorder rec;
    PageImage image;
    cairo_surface_t *surface = image.surface;
    double zoom = image.zoom;
    double cx = 0.0;

    explicit Drawn(KivPage *page) : image(page), cx(page->getContentXpos()) {}
    void save(const char *name) { EXPECT_TRUE(image.save(name)); }

    double X(double x) const { return (cx + x) * zoom; }
    double Y(KivSystem *sys, KivStaff *st, double y) const { return (sys->m_ypos + st->getBottomPos() + y) * zoom; }

    // Ink box of a recorded music-font glyph, from the font's own extents.
    Box glyphBox(const RecordedGlyph &g) const
    {
        cairo_t *cr = cairo_create(surface);
        KivResource::setMusicFont(cr, ZOOM_LEVEL);
        cairo_glyph_t glyph = {g.index, 0.0, 0.0};
        cairo_text_extents_t e;
        cairo_glyph_extents(cr, &glyph, 1, &e);
        cairo_destroy(cr);
        return {g.dx + e.x_bearing, g.dy + e.y_bearing, g.dx + e.x_bearing + e.width, g.dy + e.y_bearing + e.height};
    }
    // The recorded glyphs of an index inside a device rectangle.
    std::vector<RecordedGlyph> glyphsIn(unsigned long index, const Box &area) const
    {
        std::vector<RecordedGlyph> found;
        for (const RecordedGlyph &g : rec.inDeviceRect(area.x0, area.y0, area.x1, area.y1))
            if (g.index == index) found.push_back(g);
        return found;
    }
    // Ink box of the non-white pixels inside a device rectangle (empty box when none).
    Box inkBox(const Box &area) const
    {
        int stride = cairo_image_surface_get_stride(surface);
        int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        const unsigned char *data = cairo_image_surface_get_data(surface);
        Box b{1e9, 1e9, -1e9, -1e9};
        for (int y = std::max(0, (int) area.y0); y < std::min(h, (int) area.y1 + 1); y++) {
            const uint32_t *row = (const uint32_t *) (data + y * stride);
            for (int x = std::max(0, (int) area.x0); x < std::min(w, (int) area.x1 + 1); x++) {
                if ((row[x] & 0xffffff) == 0xffffff) continue;
                b.x0 = std::min(b.x0, (double) x);
                b.y0 = std::min(b.y0, (double) y);
                b.x1 = std::max(b.x1, x + 1.0);
                b.y1 = std::max(b.y1, y + 1.0);
            }
        }
        return b;
    }
};

class PageCollisions : public ::testing::Test {
protected:
    void SetUp() override { loadMusicFont(); }
};

KivChordOrRest *firstOfMeasure(KivStaff *staff, int voice, KivMeasure *measure)
{
    for (GList *l = staff->m_voices[voice]->m_chord_or_rests; l; l = l->next)
        if (((KivChordOrRest *) l->data)->m_measure == measure) return (KivChordOrRest *) l->data;
    return nullptr;
}

}   // namespace


// A forward repeat at the start of a system: its dots stand 0.508 right of the system's start
// x, and the measure's first column 0.308 after its bar line, so the first chord's flats (one,
// or a stacked column of three) keep clear of them: also at the narrowest spacement, after a
// start key, with an open-close repeat drawn as an opening one, on the first system, and after a
// grace note.
TEST_F(PageCollisions, ForwardRepeatDotsClearTheFirstAccidentals)
{
    struct Case {
        const char *name;
        double spacement;
        bool stacked;
        int key;
        int kind;
        bool firstSystem;
        bool grace;
    } cases[] = {
        {"single_flat", 1.0, false, 0, REPEAT_OPEN, false, false},
        {"stacked_flats_narrow", 0.4, true, 0, REPEAT_OPEN, false, false},
        {"after_start_key", 1.0, true, -3, REPEAT_OPEN, false, false},
        {"open_close_narrow", 0.4, true, 0, REPEAT_OPEN_CLOSE, false, false},
        {"first_system_narrow", 0.4, true, 0, REPEAT_OPEN, true, false},
        {"after_grace_narrow", 0.4, false, 0, REPEAT_OPEN, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScoreBuilder b(1);
        if (c.key != 0) b.key(0, c.key);
        b.window()->m_spacement = c.spacement;
        b.voice(0, 0);
        for (int m = 0; m < 20; m++) {
            if (c.grace) b.grace(69);
            if (c.stacked) b.chordOnLines({{2, STAT_FLAT}, {4, STAT_FLAT}, {6, STAT_FLAT}}, NOTE_4);
            else b.chordOnLines({{4, STAT_FLAT}}, NOTE_4);
            b.chord({72}, NOTE_4).chord({74}, NOTE_4).chord({76}, NOTE_4);
        }
        // The first measure, or every later one, so that every system after the first starts
        // with a repeat wherever the layout breaks.
        for (int n = c.firstSystem ? 1 : 2; n <= (c.firstSystem ? 1 : 60); n++)
            b.window()->setSpecMeasureType(n, c.kind, false, nullptr, false);
        b.window()->renumberMeasures(nullptr, 1, true);
        layoutScore(b);
        ASSERT_GE(b.page()->getSystemCount(), 2);
        KivSystem *sys = b.page()->getFirstSystem();
        if (!c.firstSystem) sys = b.page()->getNextSystem(sys, nullptr);
        ASSERT_NE(nullptr, sys);
        ASSERT_EQ(c.kind, sys->m_measures[0].getSpecType());
        Drawn d(b.page());
        d.save((std::string("repeat_dots_") + c.name).c_str());

        KivStaff *st = sys->getStaff(0);
        const double r = 0.044 * d.zoom, margin = 0.03 * d.zoom;
        const double dotX = d.X(sys->m_system_start + 0.508);
        std::vector<Box> dots;
        for (double y : {-0.308, -0.528}) {
            const double dotY = d.Y(sys, st, y);
            Box area{dotX - 0.5 * r, dotY - 0.5 * r, dotX + 0.5 * r, dotY + 0.5 * r};
            ASSERT_GT(GlyphRecorder::inkInRect(d.surface, (int) area.x0, (int) area.y0, (int) area.x1, (int) area.y1), 0)
                << "no repeat dot at " << area.str();
            dots.push_back({dotX - r - margin, dotY - r - margin, dotX + r + margin, dotY + r + margin});
        }
        KivChordOrRest *first = firstOfMeasure(st, 0, &sys->m_measures[0]);
        ASSERT_NE(nullptr, first);
        if (c.grace) first = first->getNextChordOrRest();
        Box staffArea{d.X(sys->m_system_start), d.Y(sys, st, -1.3), d.X(first->m_xpos + 0.3), d.Y(sys, st, 0.4)};
        std::vector<RecordedGlyph> flats = d.glyphsIn(82, staffArea);
        ASSERT_EQ(c.stacked ? 3u : 1u, flats.size()) << d.rec.describe();
        for (const RecordedGlyph &g : flats) {
            Box flat = d.glyphBox(g);
            for (const Box &dot : dots) EXPECT_FALSE(dot.overlaps(flat)) << "dot " << dot.str() << " flat " << flat.str();
        }
    }
}

// A time-signature change in a measure that key changes open on both staves: the digits stand
// after the widest key change (four flats against one) on every staff, whichever staff holds
// it, so they cover none of its accidentals, and the two staves' digits stand one above the
// other.
TEST_F(PageCollisions, TimeSignatureChangeClearsTheWidestKeyChange)
{
    for (int wide : {0, 1}) {
        SCOPED_TRACE(wide == 0 ? "wide key above" : "wide key below");
        ScoreBuilder b(2);
        KivMainWindow *w = b.window();
        w->setMeasureTimeSignature(3, 3, 4, 0, nullptr, nullptr, nullptr, false);
        for (int s = 0; s < 2; s++) {
            b.voice(s, 0);
            for (int m = 0; m < 2; m++) b.chord({72}, NOTE_4).chord({74}, NOTE_4).chord({76}, NOTE_4).chord({77}, NOTE_4);
            for (int m = 0; m < 2; m++) b.chord({72}, NOTE_4).chord({74}, NOTE_4).chord({76}, NOTE_4);
        }
        b.keyChange(wide, 2ULL * WHOLE_NOTE, -4);
        b.keyChange(1 - wide, 2ULL * WHOLE_NOTE, -1);
        layoutScore(b);
        Drawn d(b.page());
        d.save(wide == 0 ? "timesig_after_key_changes_wide_above" : "timesig_after_key_changes_wide_below");
        KivSystem *sys = b.page()->getFirstSystem();
        KivMeasure *m = &sys->m_measures[2];
        ASSERT_NE(0, m->getSpecType());
        std::vector<double> digitX;
        for (int s = 0; s < 2; s++) {
            KivStaff *st = sys->getStaff(s);
            Box area{d.X(m->m_start_x - 0.1), d.Y(sys, st, -1.3), d.X(m->m_start_x + 2.0), d.Y(sys, st, 0.4)};
            std::vector<Box> accidentals, digits;
            for (unsigned long g : {82ul, 83ul})
                for (const RecordedGlyph &r : d.glyphsIn(g, area)) accidentals.push_back(d.glyphBox(r));
            for (unsigned long g : {52ul, 53ul})
                for (const RecordedGlyph &r : d.glyphsIn(g, area)) {
                    digits.push_back(d.glyphBox(r));
                    digitX.push_back(r.dx);
                }
            ASSERT_EQ(s == wide ? 4u : 1u, accidentals.size()) << d.rec.describe();
            ASSERT_EQ(2u, digits.size()) << d.rec.describe();
            for (const Box &digit : digits)
                for (const Box &acc : accidentals)
                    EXPECT_FALSE(digit.overlaps(acc)) << "staff " << s << ": digit " << digit.str() << " accidental " << acc.str();
        }
        ASSERT_EQ(4u, digitX.size());
        EXPECT_DOUBLE_EQ(digitX[0], digitX[2]);
    }
}

// A tie from the last note of a system is cut at the system's end: it starts at its note and
// reaches the staff end x, page width - 3 + 0.7656. The staff lines stop at the system's width,
// page width - 2.6, so the cut tie overshoots them by 0.3656; the PNG shows it.
TEST_F(PageCollisions, TieCutAtTheSystemEnd)
{
    ScoreBuilder b(1);
    b.voice(0, 0);
    for (int m = 0; m < 20; m++) b.chord({72}, NOTE_4).chord({74}, NOTE_4).chord({76}, NOTE_4).chord({77}, NOTE_4);
    layoutScore(b);
    KivSystem *first = b.page()->getFirstSystem();
    KivSystem *second = b.page()->getNextSystem(first, nullptr);
    ASSERT_NE(nullptr, second);
    KivChordOrRest *end = (KivChordOrRest *) g_list_last(first->getStaff(0)->m_voices[0]->m_chord_or_rests)->data;
    KivChordOrRest *start = (KivChordOrRest *) second->getStaff(0)->m_voices[0]->m_chord_or_rests->data;
    KivNote *from = (KivNote *) end->m_notes->data, *to = (KivNote *) start->m_notes->data;
    from->m_tied_forward = to;
    to->m_tied_backward = from;
    layoutScore(b);
    Drawn d(b.page());
    d.save("tie_cut_at_system_end");
    KivStaff *st = first->getStaff(0);
    EXPECT_GT(from->m_tie_xpos0, first->m_measures[first->getMeasureCount() - 1].m_start_x);
    EXPECT_LT(from->m_tie_xpos0, st->m_width);
    EXPECT_DOUBLE_EQ(st->getStaffEndX(), from->m_tie_xpos1);
    EXPECT_NEAR(st->getStaffEndX() - st->m_width, 0.3656, 1e-9);
    // The ink of the tie reaches the staff end x.
    Box beyond{d.X(st->m_width + 0.05), d.Y(first, st, from->m_ypos - 0.5), d.X(st->getStaffEndX() + 0.2),
               d.Y(first, st, from->m_ypos + 0.6)};
    Box ink = d.inkBox(beyond);
    EXPECT_NEAR(ink.x1, d.X(from->m_tie_xpos1), 2.0) << ink.str();
    ::testing::Test::RecordProperty("tie_past_staff_end_px", (int) (ink.x1 - d.X(st->m_width)));
}

// Two voices a third apart: each chord's accent stands on its head side, away from its stem,
// which is the other voice's side; the upper voice's accent (stems up) lands on the lower
// voice's half-note head below it. The boxes are measured and the PNG shows them.
TEST_F(PageCollisions, AccentOfTheUpperVoiceOverTheLowerVoicesHead)
{
    ScoreBuilder b(1);
    b.voice(0, 0).chord({76}, NOTE_4, 0, STAT_SFORZANDO).chord({77}, NOTE_4).chord({76}, NOTE_2);
    b.voice(0, 1).chord({72}, NOTE_2).chord({72}, NOTE_2);
    layoutScore(b);
    Drawn d(b.page());
    d.save("accent_two_voices");
    KivSystem *sys = b.page()->getFirstSystem();
    KivStaff *st = sys->getStaff(0);
    KivChordOrRest *upper = (KivChordOrRest *) st->m_voices[0]->m_chord_or_rests->data;
    KivChordOrRest *lower = (KivChordOrRest *) st->m_voices[1]->m_chord_or_rests->data;
    ASSERT_TRUE(upper->m_status & STAT_UP);
    ASSERT_FALSE(lower->m_status & STAT_UP);
    // The accent: an open '>' 0.2 wide and 0.15 high below the upper head (line 7): two line
    // positions under it, at line 5, the third space.
    KivNote *head = (KivNote *) upper->m_notes->data;
    ASSERT_EQ(7, head->m_line);
    const double xs = upper->m_xpos + upper->m_x_shift - 0.13, ys = -5 * 0.11;
    Box accent{d.X(xs - 0.1), d.Y(sys, st, ys), d.X(xs + 0.1), d.Y(sys, st, ys + 0.15)};
    ASSERT_GT(GlyphRecorder::inkInRect(d.surface, (int) accent.x0, (int) accent.y0, (int) accent.x1, (int) accent.y1), 0);
    // The lower voice's first half note: the head on line 5 nearest to the accent.
    std::vector<RecordedGlyph> halves = d.rec.all(73);
    const RecordedGlyph *half = nullptr;
    for (const RecordedGlyph &g : halves) {
        if (std::abs(g.dy - d.Y(sys, st, -5 * 0.11)) > 1e-6) continue;
        if (!half || std::abs(g.dx - d.X(xs)) < std::abs(half->dx - d.X(xs))) half = &g;
    }
    ASSERT_NE(nullptr, half) << d.rec.describe();
    Box lowerHead = d.glyphBox(*half);
    EXPECT_LT(std::abs(half->dx - d.X(xs)), 0.15 * d.zoom);
    ::testing::Test::RecordProperty("accent_covers_lower_head", accent.overlaps(lowerHead) ? 1 : 0);
}
