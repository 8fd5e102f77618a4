// Drawing of a voice: the first pass draws every element, each beam once and the tuplets;
// the second pass draws the lyrics, last element first, only when the first pass asked for
// it. Also the geometry of a tie between two chords of one system.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"
#include "score/KivVoice.h"
#include "support/GlyphRecorder.h"
#include "support/MusicFont.h"
#include "support/ScoreBuilder.h"

namespace {

constexpr int ZOOM_LEVEL = KivResource::DEFAULT_ZOOM_LEVEL;
constexpr unsigned long BLACK_HEAD = 70;
constexpr unsigned long DIGIT_ZERO = 49;

// Horizontal placing of a system as the system layout does it: measures from the start x,
// extra room spread, then beams, extents, tuplets and ties.
void placeSystem(KivSystem *sys, bool first)
{
    KivMainWindow *w = sys->getMainWindow();
    double indent = first ? w->m_name_indents.m_first_system_indent : w->m_name_indents.m_other_systems_indent;
    sys->m_system_start = 0.9 + (first ? 0.37 : 0.0) + indent;
    sys->placeMeasures(first);
    if (sys->m_measures[0].m_end_x <= 0.0) {
        int n = sys->m_measure_count < 1 ? 1 : sys->m_measure_count;
        double x = sys->m_system_start - sys->m_measures[0].getSpaceAfter();
        int columns = 0;
        double overflow = 0.0;
        bool noColumn = true;
        for (int i = 0; i < n; i++) {
            x = sys->m_measures[i].placeElements(x, &columns, &overflow, &noColumn);
            if (i > 0) sys->m_measures[i - 1].m_end_x = sys->m_measures[i].m_start_x;
        }
        columns += n;
        double share = (sys->m_system_width - x - sys->m_measures[n].getSpaceBefore() - 0.03828) / (columns + 2);
        if (share > 0) {
            double shift = 0.0;
            for (int i = 0; i <= n; i++) {
                shift = sys->m_measures[i].spread(share, shift);
                if (i > 0) sys->m_measures[i - 1].m_end_x = sys->m_measures[i].m_start_x;
            }
        }
        sys->m_measures[n].m_start_x = sys->m_system_width - 0.03828;
        sys->m_measures[n - 1].m_end_x = sys->m_system_width - 0.03828;
    }
    for (GList *l = sys->m_staffs; l; l = l->next) {
        KivStaff *st = (KivStaff *) l->data;
        st->searchForBeamGroups(first ? w->m_upbeat_inverse : 0);
        st->computeBeamsAndExtents();
        st->computeTuplets(false);
        st->computeTies();
    }
}

void layoutScore(ScoreBuilder &b)
{
    KivMainWindow *w = b.window();
    w->m_current_zoom = KivResource::getZoomLevel(ZOOM_LEVEL);
    w->m_zoom_level = ZOOM_LEVEL;
    w->m_paint_to_file = true;   // scale 50: one view unit per device pixel
    b.layout();
    for (GList *s = b.page()->m_systems; s; s = s->next) {
        KivSystem *sys = (KivSystem *) s->data;
        placeSystem(sys, sys->isFirstSystemOfScore());
    }
    b.page()->placeSystems(0.0);
}

KivPangoCairoText *lyric(const char *text)
{
    return new KivPangoCairoText(nullptr, text, "Serif", PANGO_STYLE_NORMAL, PANGO_WEIGHT_NORMAL, 0.4,
                                 KivResource::getZoomLevel(ZOOM_LEVEL), 1.0, true);
}

// A white image surface the size of the page.
struct Canvas {
    cairo_surface_t *surface = nullptr;
    cairo_t *cr = nullptr;
    explicit Canvas(KivPage *page)
    {
        double zoom = page->m_main_window->m_current_zoom;
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, (int) ((page->m_width + 0.4) * zoom) + 1,
                                             (int) ((page->m_height + 0.4) * zoom) + 1);
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    // The first pass's context: the page's scale (1 here) and the music font.
    void musicContext(KivMainWindow *w)
    {
        cairo_identity_matrix(cr);
        KivResource::setMusicFont(cr, w->m_zoom_level);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    // Darkness (sum of 255 - red) inside a device rectangle: partly covered pixels darken
    // again when a path is filled twice.
    long darkness(int x0, int y0, int x1, int y1)
    {
        cairo_surface_flush(surface);
        int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        int stride = cairo_image_surface_get_stride(surface);
        unsigned char *data = cairo_image_surface_get_data(surface);
        long sum = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); y++)
            for (int x = std::max(0, x0); x < std::min(w, x1); x++) {
                uint32_t px = *(uint32_t *) (data + y * stride + x * 4);
                sum += 255 - (int) ((px >> 16) & 0xff);
            }
        return sum;
    }
    ~Canvas()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

class VoiceDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadMusicFont();
        // Measure 1: a two-note chord and a quarter with lyrics "Ma-" "ry", two beamed eighths,
        // a beamed triplet. Measure 2: a half tied to a half.
        b.voice(0, 0).chord({60, 64}, NOTE_4).chord({62}, NOTE_4).chord({65}, NOTE_8).chord({67}, NOTE_8);
        b.beginTuplet(3);
        b.chord({69}, NOTE_8).chord({71}, NOTE_8).chord({72}, NOTE_8);
        b.endTuplet();
        b.chord({67}, NOTE_2).chord({67}, NOTE_2).tieToPrevious();
        voice = b.currentVoice();
        first = (KivChordOrRest *) g_list_nth_data(voice->m_chord_or_rests, 0);
        second = (KivChordOrRest *) g_list_nth_data(voice->m_chord_or_rests, 1);
        first->m_lyrics[0] = lyric("Ma-");
        second->m_lyrics[0] = lyric("ry");
        layoutScore(b);
    }

    double devX(double x) { return (b.page()->getContentXpos() + x) * b.window()->m_current_zoom; }
    double devY(double y)
    {
        return (b.system()->m_ypos + b.staff(0)->getBottomPos() + y) * b.window()->m_current_zoom;
    }

    ScoreBuilder b{1};
    KivVoice *voice = nullptr;
    KivChordOrRest *first = nullptr;
    KivChordOrRest *second = nullptr;
};

TEST_F(VoiceDrawing, FirstPassDrawsEveryElementBeamAndTupletOnce)
{
    ASSERT_EQ(voice->getElementCount(), 9);
    ASSERT_EQ(voice->getBeamCount(), 2);
    Canvas c(b.page());
    c.musicContext(b.window());
    GlyphRecorder rec;
    bool secondPass = false;
    voice->draw(c.cr, &secondPass);

    // One head per note, at its chord's x (half notes use another head glyph).
    int heads = 0;
    for (GList *l = voice->m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = (KivChordOrRest *) l->data;
        if (e->m_length != NOTE_4 && e->m_length != NOTE_8) continue;
        for (GList *n = e->m_notes; n; n = n->next) {
            KivNote *note = (KivNote *) n->data;
            bool found = false;
            for (const RecordedGlyph &g : rec.all(BLACK_HEAD))
                if (std::fabs(g.dx - devX(e->m_xpos + e->m_x_shift + note->m_xpos)) < 0.5 &&
                    std::fabs(g.dy - devY(note->m_ypos)) < 0.5)
                    found = true;
            EXPECT_TRUE(found) << "head of line " << note->m_line << "\n" << rec.describe();
            heads++;
        }
    }
    EXPECT_EQ(heads, 8);
    EXPECT_EQ(rec.count(BLACK_HEAD), heads) << rec.describe();
    EXPECT_GE((int) rec.glyphs().size(), 9 + 1);   // the halves' heads and the triplet's 3
    // The beamed triplet shows its number once, on its beam.
    EXPECT_EQ(rec.count(DIGIT_ZERO + 3), 1) << rec.describe();
    EXPECT_TRUE(secondPass);
    EXPECT_TRUE(voice->m_has_texts);

    // Each beam is filled once: drawing the elements and each beam once by hand darkens the
    // beams' area exactly as much as the voice did.
    KivBeam *beam = (KivBeam *) voice->m_beam_list->data;
    int x0 = (int) devX(beam->getFirst()->getStemX()) - 3, x1 = (int) devX(beam->getLast()->getStemX()) + 3;
    int y0 = (int) devY(std::min(beam->getYPosAt(beam->getFirst()->getStemX()),
                                 beam->getYPosAt(beam->getLast()->getStemX()))) - 6;
    int y1 = (int) devY(std::max(beam->getYPosAt(beam->getFirst()->getStemX()),
                                 beam->getYPosAt(beam->getLast()->getStemX()))) + 6;
    long viaVoice = c.darkness(x0, y0, x1, y1);
    EXPECT_GT(viaVoice, 0);
    Canvas once(b.page());
    once.musicContext(b.window());
    for (GList *l = voice->m_chord_or_rests; l; l = l->next) ((KivChordOrRest *) l->data)->draw(once.cr, nullptr);
    for (GList *l = voice->m_beam_list; l; l = l->next) ((KivBeam *) l->data)->draw(once.cr);
    for (GList *l = voice->m_tuplet_list; l; l = l->next) ((KivTuplet *) l->data)->draw(once.cr);
    EXPECT_EQ(viaVoice, once.darkness(x0, y0, x1, y1));

}

TEST_F(VoiceDrawing, PageDrawsTheVoiceInBothPasses)
{
    // Through the page: the staff draws its voices, then the second pass their lyrics.
    Canvas c(b.page());
    c.musicContext(b.window());
    GlyphRecorder rec;
    b.page()->draw(c.cr, true, cairo_image_surface_get_width(c.surface));
    EXPECT_EQ(rec.count(BLACK_HEAD), 8);
    EXPECT_EQ(rec.count(DIGIT_ZERO + 3), 1);
    const double bottom = b.staff(0)->m_bottom_y_border - 0.44;
    EXPECT_GT(c.darkness((int) devX(first->m_xpos - 0.5), (int) devY(bottom - 0.4), (int) devX(second->m_xpos + 1.0),
                         (int) devY(bottom + 0.15)),
              0);
    GlyphRecorder::writePng(c.surface, KIVO_TEST_OUTPUT_DIR, "voice_drawing");
}

TEST_F(VoiceDrawing, SecondPassDrawsLyricsOnlyWhenFlagged)
{
    KivStaff *staff = b.staff(0);
    const double bottom = staff->m_bottom_y_border - 0.44;   // lyrics baseline of line 1
    int lyricsTop = (int) devY(bottom - 0.4), lyricsBottom = (int) devY(bottom + 0.15);
    int left = (int) devX(first->m_xpos - 0.5), right = (int) devX(second->m_xpos + 1.0);

    {
        // Flagged by the first pass: both syllables and the hyphen between them.
        Canvas c(b.page());
        c.musicContext(b.window());
        bool secondPass = false;
        voice->draw(c.cr, &secondPass);
        ASSERT_TRUE(secondPass);
        Canvas texts(b.page());
        voice->drawTexts(texts.cr, 1.0);
        EXPECT_GT(texts.darkness(left, lyricsTop, right, lyricsBottom), 0);
        double boxRight = first->m_xpos + first->m_bbox_xpos + first->m_bbox_width - 0.30000000000000004;
        double nextX = second->m_xpos + second->m_bbox_xpos;
        double hyphenX = nextX - std::max(0.0, (nextX - boxRight) * 0.5) - 0.05;
        double hyphenY = staff->m_bottom_y_border - 0.42;
        EXPECT_GT(texts.darkness((int) devX(hyphenX), (int) devY(hyphenY) - 1, (int) devX(hyphenX + 0.1) + 1,
                                 (int) devY(hyphenY + 0.03) + 2),
                  0)
            << "hyphen placed from the next element's box";
    }
    {
        // Not flagged: nothing is drawn.
        voice->m_has_texts = false;
        Canvas texts(b.page());
        voice->drawTexts(texts.cr, 1.0);
        EXPECT_EQ(texts.darkness(0, 0, 100000, 100000), 0);
    }
    {
        // Without lyrics the first pass leaves the flags alone (never clears the staff's).
        delete first->m_lyrics[0];
        delete second->m_lyrics[0];
        first->m_lyrics[0] = nullptr;
        second->m_lyrics[0] = nullptr;
        Canvas c(b.page());
        c.musicContext(b.window());
        bool secondPass = false;
        voice->draw(c.cr, &secondPass);
        EXPECT_FALSE(secondPass);
        EXPECT_FALSE(voice->m_has_texts);
        secondPass = true;
        voice->draw(c.cr, &secondPass);
        EXPECT_TRUE(secondPass);
        Canvas texts(b.page());
        voice->drawTexts(texts.cr, 1.0);
        EXPECT_EQ(texts.darkness(0, 0, 100000, 100000), 0);
    }
}

TEST_F(VoiceDrawing, NullContextDrawsNothing)
{
    bool secondPass = false;
    GlyphRecorder rec;
    voice->draw(nullptr, &secondPass);
    voice->drawTexts(nullptr, 1.0);
    EXPECT_FALSE(secondPass);
    EXPECT_EQ(rec.glyphs().size(), 0u);
}

// ---- Tie geometry within a system ----

TEST_F(VoiceDrawing, TieEndsAtTheTwoHeads)
{
    KivChordOrRest *a = (KivChordOrRest *) g_list_nth_data(voice->m_chord_or_rests, 7);
    KivChordOrRest *c = (KivChordOrRest *) g_list_nth_data(voice->m_chord_or_rests, 8);
    KivNote *n = (KivNote *) a->m_notes->data;
    KivNote *m = (KivNote *) c->m_notes->data;
    ASSERT_EQ(n->m_tied_forward, m);
    // As laid out: the ends lie just inside the two heads.
    double head0 = a->m_xpos + a->m_x_shift + n->m_xpos, head1 = c->m_xpos + c->m_x_shift + m->m_xpos;
    ASSERT_GT(head1 - head0, 1.2 + 2 * 0.10032);
    EXPECT_DOUBLE_EQ(n->m_tie_xpos0, head0 + 0.10032 + 0.132);
    EXPECT_DOUBLE_EQ(n->m_tie_xpos1, head1 - 0.10032 - 0.132);

    struct Case {
        double distance;
        int dots;
        bool up0, up1;
        double offset;
        double x0, x1;   // from the first head
        double y0, y1;
    } cases[] = {
        {1.0, 1, false, false, 0.0, 0.10032 + 0.16720000000000002, 1.0 - 0.10032, -0.3828, -0.47828},
        {1.0, 0, true, false, 0.0, 0.10032, 1.0 - 0.10032, 0.3828, 0.47828},
        {1.0, 0, false, true, 0.5, 0.10032, 1.0 - 0.10032, 0.5 + 0.3828, 0.5 + 0.47828},
        {2.0, 1, false, false, -0.2, 0.10032 + 0.132, 2.0 - 0.10032 - 0.132, -0.2 - 0.3828, -0.2 - 0.47828},
    };
    a->m_measure = nullptr;   // no stem direction from the measure: the stems decide
    for (const Case &k : cases) {
        a->m_xpos = 10.0;
        a->m_x_shift = 0.0;
        c->m_xpos = 10.0 + k.distance;
        c->m_x_shift = 0.0;
        a->m_pending_x = c->m_pending_x = -1.0;
        n->m_xpos = m->m_xpos = 0.0;
        a->m_dot_count = k.dots;
        a->m_status = k.up0 ? (a->m_status | STAT_UP) : (a->m_status & ~STAT_UP);
        c->m_status = k.up1 ? (c->m_status | STAT_UP) : (c->m_status & ~STAT_UP);
        n->m_tie_offset = k.offset;
        n->computeTieGeometry();
        SCOPED_TRACE(k.distance);
        EXPECT_NEAR(n->m_tie_xpos0 - 10.0, k.x0, 1e-12);
        EXPECT_NEAR(n->m_tie_xpos1 - 10.0, k.x1, 1e-12);
        EXPECT_DOUBLE_EQ(n->m_tie_y0, k.y0);
        EXPECT_DOUBLE_EQ(n->m_tie_y1, k.y1);
    }
    // A chord being dragged sideways takes its tie along.
    a->m_pending_x = 12.0;
    a->m_dot_count = 0;
    n->computeTieGeometry();
    EXPECT_DOUBLE_EQ(n->m_tie_xpos0, 12.0 + 0.10032);
}

TEST(VoiceTies, MeasureStemDirectionPutsTheTieAbove)
{
    loadMusicFont();
    // Two voices on the staff: the measure gives voice 1 stems up, so its ties go above even
    // when the chords' own stems point up.
    ScoreBuilder b(1);
    b.voice(0, 0).chord({67}, NOTE_2).chord({67}, NOTE_2).tieToPrevious();
    b.voice(0, 1).chord({55}, NOTE_2).chord({55}, NOTE_2);
    layoutScore(b);
    KivVoice *voice = b.staff(0)->m_voices[0];
    KivChordOrRest *a = (KivChordOrRest *) voice->m_chord_or_rests->data;
    KivNote *n = (KivNote *) a->m_notes->data;
    ASSERT_NE(n->m_tied_forward, nullptr);
    ASSERT_EQ(a->getStemDirOfMeasure(), STEM_DIR_UP);
    a->m_status |= STAT_UP;
    n->computeTieGeometry();
    EXPECT_DOUBLE_EQ(n->m_tie_y0, -0.3828);
    EXPECT_DOUBLE_EQ(n->m_tie_y1, -0.47828);

    Canvas c(b.page());
    c.musicContext(b.window());
    bool secondPass = false;
    for (KivVoice *v : b.staff(0)->m_voices) v->draw(c.cr, &secondPass);
    EXPECT_FALSE(secondPass);
    c.musicContext(b.window());
    b.page()->draw(c.cr, true, cairo_image_surface_get_width(c.surface));
    GlyphRecorder::writePng(c.surface, KIVO_TEST_OUTPUT_DIR, "voice_ties_two_voices");
}

}   // namespace
