// Beams: direction, slope, ends and stems of a beam group, grace-note beams, the tuplet number
// on a beam, and beams that lose their chords. Tuplets: times, the last-element flag, the
// bracket's side, height and ends, and its drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivMeasure.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"
#include "support/GlyphRecorder.h"
#include "support/LayoutDriver.h"
#include "support/ScoreDump.h"
#include "support/ScoreBuilder.h"

namespace {

constexpr double EPS = 1e-9;
constexpr unsigned int FIXED_UP = STAT_USER_STEM_DIR | STAT_UP;
constexpr unsigned int FIXED_DOWN = STAT_USER_STEM_DIR;

class BeamTuplet : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (KivResource::m_font_face == nullptr) KivResource::initFonts(KivResource::getFontPath().c_str());
    }

    // One chord per line in the current voice, one staff unit apart from x = 1.
    std::vector<KivChordOrRest *> chords(std::vector<int> lines, unsigned int length, unsigned int status = 0)
    {
        std::vector<KivChordOrRest *> result;
        for (int line : lines) {
            b.chordOnLines({{line, 0u}}, length, 0, status);
            KivChordOrRest *c = b.last();
            c->m_xpos = 1.0 + (double) result.size();
            c->reconfigure();
            c->xPositNotes();
            c->computeBbox();
            result.push_back(c);
        }
        return result;
    }

    KivBeam *beam(const std::vector<KivChordOrRest *> &members, bool compute = true)
    {
        GList *list = nullptr;
        for (KivChordOrRest *c : members) list = g_list_append(list, c);
        KivBeam *result = new KivBeam(list);
        b.currentVoice()->appendBeam(result);
        if (compute) result->computeBeam(0);
        return result;
    }

    static GList *listOf(const std::vector<KivChordOrRest *> &members)
    {
        GList *list = nullptr;
        for (KivChordOrRest *c : members) list = g_list_append(list, c);
        return list;
    }

    ScoreBuilder b{1};
};

}   // namespace

TEST_F(BeamTuplet, FlatBeamOverEqualStems)
{
    // Stem tops equal: the flat slope costs nothing; the up and down costs are equal on the
    // middle line and the stems go up, the beam overhanging both stems by 0.02.
    auto c = chords({4, 4}, NOTE_8);
    KivBeam *bm = beam(c);
    EXPECT_TRUE(bm->m_up);
    EXPECT_DOUBLE_EQ(0.0, bm->m_slope);
    EXPECT_NEAR(c[0]->getStemX() - 0.02, bm->m_xpos0, EPS);
    EXPECT_NEAR(c[1]->getStemX() + 0.02, bm->m_xpos1, EPS);
    EXPECT_NEAR(-0.44 - 0.748, bm->m_ypos0, EPS);
    EXPECT_NEAR(-0.44 - 0.748, bm->m_ypos1, EPS);
    EXPECT_EQ(c[0], bm->getFirst());
    EXPECT_EQ(c[1], bm->getLast());
    EXPECT_TRUE(bm->isFirstInBeam(c[0]));
    EXPECT_TRUE(bm->isLastInBeam(c[1]));
    EXPECT_EQ(2, bm->getChordCount());
    EXPECT_EQ(1, bm->getPosition(c[1]));
    // The stems end on the beam; the tuplet point is the middle of the beam, 0.35 to the left.
    for (KivChordOrRest *e : c) {
        EXPECT_TRUE(e->getStemDirection());
        EXPECT_EQ(bm, e->m_beam);
    }
    EXPECT_NEAR(bm->m_xpos0 + (bm->m_xpos1 - bm->m_xpos0) * 0.5 - 0.35, bm->m_tuplet_xpos, EPS);
    EXPECT_NEAR(bm->m_ypos0, bm->m_tuplet_ypos, EPS);
}

TEST_F(BeamTuplet, DirectionByCostVoiceAndUser)
{
    KivMeasure measure;
    measure.m_position_array.setLen(1);
    struct Case {
        int line;
        int entry;
        unsigned int firstStatus;
        int firstHead;
        bool up;
    } cases[] = {
        {2, STEM_DIR_NONE, 0, NORMAL_NOTE, true},            // low notes: stems up
        {6, STEM_DIR_NONE, 0, NORMAL_NOTE, false},           // high notes: stems down
        {2, STEM_DIR_DOWN, 0, NORMAL_NOTE, false},           // the voice's entry wins over the costs
        {6, STEM_DIR_UP, 0, NORMAL_NOTE, true},
        {6, 3, 0, NORMAL_NOTE, true},                        // any other entry is up
        {6, STEM_DIR_DOWN, FIXED_UP, NORMAL_NOTE, true},     // the user's direction wins over the voice
        {2, STEM_DIR_UP, FIXED_DOWN, NORMAL_NOTE, false},
        {2, STEM_DIR_UP, FIXED_UP, GUITAR_NOTE, false},      // a guitar head always has stems down
    };
    for (const Case &c : cases) {
        auto members = chords({c.line, c.line, c.line}, NOTE_8);
        if (c.firstStatus & STAT_USER_STEM_DIR) members[0]->m_status = (members[0]->m_status & ~STAT_UP) | c.firstStatus;
        members[0]->getFirstNote()->m_note_head = c.firstHead;
        measure.m_position_array.m_voice_entries.getPtr(0)->m_stem_dir = (uint8_t) c.entry;
        members[0]->m_measure = &measure;
        KivBeam *bm = beam(members);
        EXPECT_EQ(c.up, bm->m_up) << "line " << c.line << " entry " << c.entry;
        double x0 = members[0]->getStemX(), x1 = members[2]->getStemX();
        if (c.up) {
            EXPECT_NEAR(x0 - 0.02, bm->m_xpos0, 1e-6);
            EXPECT_NEAR(x1 + 0.02, bm->m_xpos1, 1e-6);
        } else {
            // Stems down: the beam starts and ends exactly at the stems.
            EXPECT_DOUBLE_EQ(x0, bm->m_xpos0);
            EXPECT_DOUBLE_EQ(x1, bm->m_xpos1);
        }
        for (KivChordOrRest *e : members) EXPECT_EQ(c.up, e->getStemDirection());
        members[0]->m_measure = nullptr;
    }
}

TEST_F(BeamTuplet, SlopeFitAndUserCorrections)
{
    // Rising notes: the fit takes the slope that leaves the smallest squared distances and
    // lifts the line off every stem it would cross.
    auto c = chords({0, 2}, NOTE_8, FIXED_UP);
    KivBeam *bm = beam(c);
    EXPECT_DOUBLE_EQ(KivBeam::m_slopes[4], bm->m_slope);
    EXPECT_NEAR(-0.968, bm->getYPosAt(c[1]->getStemX()), EPS);   // touches the second stem top
    EXPECT_LE(bm->getYPosAt(c[0]->getStemX()), c[0]->getStemTop() + EPS);
    EXPECT_NEAR(bm->m_ypos0 - (bm->m_xpos1 - bm->m_xpos0) * bm->m_slope, bm->m_ypos1, EPS);
    EXPECT_DOUBLE_EQ(bm->getTopY(), bm->m_ypos1);
    EXPECT_DOUBLE_EQ(bm->getBottomY(), bm->m_ypos0);

    // The user's slope offset comes from the last chord and is clamped to the table; the y
    // offset from the first chord. The offsets of the other ends are not read.
    struct Case {
        int slopeOffset;
        int index;
    } cases[] = {{5, 6}, {-7, 0}, {-1, 2}, {0, 3}};
    for (const Case &k : cases) {
        auto e = chords({4, 4}, NOTE_8, FIXED_UP);
        e[1]->m_beam_slope_offs = k.slopeOffset;
        e[0]->m_beam_slope_offs = 7;
        e[0]->m_beam_y_offs = 0.3;
        e[1]->m_beam_y_offs = 5.0;
        KivBeam *sloped = beam(e);
        EXPECT_DOUBLE_EQ(KivBeam::m_slopes[k.index], sloped->m_slope) << k.slopeOffset;
        // The start keeps the y found for the best (flat) slope.
        EXPECT_NEAR(-1.188 + 0.3, sloped->m_ypos0, EPS);
        EXPECT_NEAR(-1.188 - sloped->getXLength() * sloped->m_slope + 0.3, sloped->m_ypos1, EPS);
    }
}

TEST_F(BeamTuplet, GraceBeamsAreAlwaysAbove)
{
    for (unsigned int length : {GRACE_16, GRACE_8}) {
        std::vector<KivChordOrRest *> graces;
        for (int i = 0; i < 3; i++) {
            b.grace(79, length);   // high notes would take stems down on chords
            b.last()->m_xpos = 1.0 + 0.3 * i;
            graces.push_back(b.last());
        }
        graces[2]->m_beam_slope_offs = 3;   // not read for grace notes
        graces[0]->m_beam_y_offs = 1.0;
        KivBeam *bm = beam(graces);
        EXPECT_EQ(length == GRACE_16 ? 2 : 1, bm->m_grace_lines);
        EXPECT_TRUE(bm->m_up);
        EXPECT_DOUBLE_EQ(0.0, bm->m_slope);
        EXPECT_NEAR(graces[0]->getStemTop(), bm->m_ypos0, EPS);
        EXPECT_NEAR(1.06 - 0.02, bm->m_xpos0, EPS);
        EXPECT_NEAR(1.66 + 0.02, bm->m_xpos1, EPS);
    }
}

TEST_F(BeamTuplet, TupletNumberOnTheBeam)
{
    auto c = chords({4, 4, 4}, NOTE_8);
    for (KivChordOrRest *e : c) e->m_tuplet_val = 3;
    KivBeam *bm = beam(c);
    double top = 0.0, bottom = 0.0;
    KivTuplet tuplet(3, listOf(c), &top, &bottom);
    EXPECT_FALSE(tuplet.m_bracket_needed);
    EXPECT_EQ(3, bm->m_tuplet_val);
    EXPECT_DOUBLE_EQ(std::fmin(0.0, bm->m_tuplet_ypos + (0.3 - 0.1)), top);
    EXPECT_DOUBLE_EQ(0.0, bottom);
    for (KivChordOrRest *e : c) EXPECT_EQ(&tuplet, e->m_tuplet);
    // Stems down: the number stands 0.7 below the beam's middle.
    double t2 = 0.0, b2 = -5.0;
    bm->m_up = false;
    bm->setTupletNumber(12, &t2, &b2);
    EXPECT_EQ(12, bm->m_tuplet_val);
    EXPECT_DOUBLE_EQ(bm->m_tuplet_ypos + 0.7, b2);
}

// Lengthening the notes of a beam takes them out of it; a beam left with fewer than two
// chords goes at once and its remaining chord no longer points to it.
TEST_F(BeamTuplet, LengthenedNotesLeaveTheirBeam)
{
    KivVoice *voice = b.currentVoice();
    auto pair = chords({4, 4}, NOTE_8);
    beam(pair);
    auto triple = chords({2, 2, 2}, NOTE_16);
    KivBeam *three = beam(triple);
    ASSERT_EQ(2, voice->getBeamCount());

    pair[0]->m_length = NOTE_4;
    pair[0]->reconfigure();
    EXPECT_EQ(nullptr, pair[0]->m_beam);
    EXPECT_EQ(nullptr, pair[1]->m_beam);
    EXPECT_EQ(1, voice->getBeamCount());
    pair[1]->m_length = NOTE_2;
    pair[1]->reconfigure();
    EXPECT_EQ(nullptr, pair[1]->m_beam);

    // Three chords: one leaves, the other two keep a recomputed beam.
    triple[0]->m_length = NOTE_4;
    triple[0]->reconfigure();
    EXPECT_EQ(nullptr, triple[0]->m_beam);
    ASSERT_EQ(three, triple[1]->m_beam);
    EXPECT_EQ(2, three->getChordCount());
    EXPECT_EQ(triple[1], three->getFirst());
    EXPECT_NEAR(triple[1]->getStemX() - 0.02, three->m_xpos0, EPS);
    EXPECT_EQ(1, voice->getBeamCount());
    triple[2]->m_length = NOTE_4;
    triple[2]->reconfigure();
    EXPECT_EQ(0, voice->getBeamCount());
    EXPECT_EQ(nullptr, triple[1]->m_beam);

    // A beam emptied directly and deleted still leaves its voice.
    auto last = chords({3, 3}, NOTE_8);
    KivBeam *emptied = beam(last);
    emptied->removeChord(last[0]);
    emptied->removeChord(last[1]);
    last[0]->m_beam = last[1]->m_beam = nullptr;
    delete emptied;
    EXPECT_EQ(0, voice->getBeamCount());

    // A shorter chord recomputes its beam instead.
    auto shorter = chords({4, 4}, NOTE_8);
    KivBeam *kept = beam(shorter);
    shorter[1]->m_length = NOTE_16;
    shorter[1]->reconfigure();
    EXPECT_EQ(kept, shorter[1]->m_beam);
    EXPECT_EQ(2, kept->getChordCount());
}

TEST_F(BeamTuplet, BeamListOperations)
{
    auto c = chords({4, 4, 4}, NOTE_8);
    KivBeam *bm = beam({c[0], c[2]});
    bm->insertChord(c[1], 1);
    EXPECT_EQ(bm, c[1]->m_beam);
    EXPECT_EQ(1, bm->getPosition(c[1]));
    bm->releaseChords();
    for (KivChordOrRest *e : c) EXPECT_EQ(nullptr, e->m_beam);
    bm->registerChords();
    EXPECT_EQ(bm->getStaff(), b.staff(0));
    EXPECT_EQ(bm->getMainWindow(), b.window());
    delete bm;
    for (KivChordOrRest *e : c) EXPECT_EQ(nullptr, e->m_beam);
}

TEST(BeamTupletDeathTest, ChordsOutsideTheBeamAreInternalErrors)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScoreBuilder b(1);
    b.chordOnLines({{4, 0u}}, NOTE_8).chordOnLines({{4, 0u}}, NOTE_8).chordOnLines({{4, 0u}}, NOTE_8);
    GList *elements = b.currentVoice()->m_chord_or_rests;
    KivChordOrRest *a = (KivChordOrRest *) elements->data;
    KivChordOrRest *c = (KivChordOrRest *) elements->next->next->data;
    KivBeam *bm = new KivBeam(g_list_append(g_list_append(nullptr, a), elements->next->data));
    b.currentVoice()->appendBeam(bm);
    // The fatal exit prints on standard output; the death test reads standard error.
    auto fatal = [](KivBeam *beam, KivChordOrRest *chord, bool remove) {
        fflush(stdout);
        dup2(2, 1);
        KivScriptedResponder responder;
        KivDialogRunner::setResponder(&responder);
        if (remove) beam->removeChord(chord);
        else beam->getPosition(chord);
    };
    EXPECT_EXIT(fatal(bm, c, true), ::testing::ExitedWithCode(10), "KivBeam::removeChord");
    EXPECT_EXIT(fatal(bm, c, false), ::testing::ExitedWithCode(10), "KivBeam::getPosition");
}

TEST_F(BeamTuplet, TupletTimesAndLastElementFlag)
{
    b.beginTuplet(3);
    b.chordOnLines({{4, 0u}}, NOTE_8).rest(NOTE_8).chordOnLines({{2, 0u}}, NOTE_8);
    b.endTuplet();
    GList *elements = g_list_copy(b.currentVoice()->m_chord_or_rests);
    KivChordOrRest *first = (KivChordOrRest *) elements->data;
    KivChordOrRest *middle = (KivChordOrRest *) elements->next->data;
    KivChordOrRest *last = (KivChordOrRest *) elements->next->next->data;
    double top = 0.0, bottom = 0.0;
    KivTuplet tuplet(3, elements, &top, &bottom);
    EXPECT_EQ(0ull, tuplet.getMidiStartTime());
    EXPECT_EQ((unsigned long long) NOTE_4, tuplet.getEndTime());
    EXPECT_EQ(NOTE_4, tuplet.getDuration());
    EXPECT_EQ(first, tuplet.getFirstElement());
    EXPECT_EQ(last, tuplet.getLastElement());

    // The last element moves to the front of the voice: it now starts first, and the flag
    // goes to the element that starts latest.
    KivVoice *voice = b.currentVoice();
    voice->m_chord_or_rests = g_list_remove(voice->m_chord_or_rests, last);
    voice->m_chord_or_rests = g_list_prepend(voice->m_chord_or_rests, last);
    tuplet.setLastElementFlag();
    EXPECT_EQ(0ull, last->m_midi_time);
    EXPECT_FALSE(last->isLastInTuplet());
    EXPECT_FALSE(first->isLastInTuplet());
    EXPECT_TRUE(middle->isLastInTuplet());
    EXPECT_EQ(3, middle->getTupletValue());
}

TEST_F(BeamTuplet, BracketSideHeightAndEnds)
{
    struct Case {
        std::vector<unsigned int> statuses;   // one quarter-note chord each, line 2 up or line 6 down
        bool above;
    } cases[] = {
        {{FIXED_UP, FIXED_UP, FIXED_DOWN}, true},     // 3 / 2 = 1 < 2 up
        {{FIXED_UP, FIXED_DOWN}, false},              // 2 / 2 = 1 is not less than 1
        {{FIXED_UP, FIXED_UP}, true},
        {{FIXED_DOWN, FIXED_DOWN, FIXED_DOWN}, false},
    };
    for (const Case &c : cases) {
        std::vector<KivChordOrRest *> members;
        for (unsigned int status : c.statuses) {
            auto one = chords({status & STAT_UP ? 2 : 6}, NOTE_4, status);
            one[0]->m_xpos = 1.0 + members.size();
            members.push_back(one[0]);
        }
        double top = 0.0, bottom = 0.0;
        KivTuplet tuplet(3, listOf(members), &top, &bottom);
        EXPECT_EQ(c.above, tuplet.m_bracket_above);
        EXPECT_TRUE(tuplet.m_bracket_needed);   // unbeamed chords
        KivChordOrRest *f = members.front(), *e = members.back();
        double shift = c.above ? 0.15 : 0.0;
        EXPECT_NEAR(f->m_xpos + f->m_bbox_xpos - 0.1 + shift, tuplet.m_xpos0, EPS);
        EXPECT_NEAR(e->m_xpos + e->m_bbox_xpos + e->m_bbox_width + shift, tuplet.m_xpos1, EPS);
        if (c.above) {
            // Over the highest stem end (line 2 up: -0.22 - 0.748).
            EXPECT_NEAR(-0.968, tuplet.m_ypos0, EPS);
            EXPECT_DOUBLE_EQ(-0.968 - 0.2 - 0.1 + 0.3 + 0.88 - 0.7, top);
            EXPECT_DOUBLE_EQ(0.0, bottom);
        } else {
            // Under the lowest stem end; up-stem chords answer their lowest head + 0.1.
            double lowest = 0.0;
            for (KivChordOrRest *m : members) lowest = std::fmax(lowest, m->getBottomY());
            EXPECT_DOUBLE_EQ(lowest, tuplet.m_ypos0);
            EXPECT_DOUBLE_EQ(tuplet.m_ypos0, tuplet.m_ypos1);
            EXPECT_DOUBLE_EQ(lowest + 0.8 + 0.3 + 0.1 - 0.3 + 0.7, bottom);
            EXPECT_DOUBLE_EQ(0.0, top);
        }
    }

    // Dots of the last element belong to the bracket; a rest always needs one.
    auto beamed = chords({4, 4}, NOTE_8);
    beam(beamed);
    b.rest(NOTE_8, 1);
    KivChordOrRest *dotted = b.last();
    dotted->m_xpos = 4.0;
    double top = 0.0, bottom = 0.0;
    KivTuplet withRest(3, listOf({beamed[0], beamed[1], dotted}), &top, &bottom);
    EXPECT_TRUE(withRest.m_bracket_needed);
    EXPECT_EQ(0, beamed[0]->m_beam->m_tuplet_val);
    EXPECT_NEAR(4.0 + dotted->m_bbox_xpos + dotted->m_bbox_width + 0.0319 + (withRest.m_bracket_above ? 0.15 : 0.0),
                withRest.m_xpos1, EPS);
}

TEST_F(BeamTuplet, BracketDrawing)
{
    KivMainWindow *w = b.window();
    w->m_current_zoom = 20.0;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
    cairo_t *cr = cairo_create(surface);
    KivResource::setMusicFont(cr, w->m_zoom_level);
    struct Case {
        int value;
        std::vector<unsigned long> glyphs;
    } cases[] = {{3, {52}}, {9, {58}}, {11, {50, 50}}, {13, {50, 52}}};
    for (const Case &c : cases) {
        auto members = chords({2, 2}, NOTE_4, FIXED_UP);
        double top = 0.0, bottom = 0.0;
        KivTuplet tuplet(c.value, listOf(members), &top, &bottom);
        ASSERT_TRUE(tuplet.m_bracket_above);
        GlyphRecorder rec;
        tuplet.draw(cr);
        ASSERT_EQ(c.glyphs.size(), rec.glyphs().size()) << rec.describe();
        double left = b.page()->getContentXpos();
        double base = b.system()->m_ypos + b.staff(0)->getBottomPos();
        double x = tuplet.m_xpos0 + (tuplet.m_xpos1 - tuplet.m_xpos0) * 0.5 - 0.15;
        for (size_t i = 0; i < c.glyphs.size(); i++) {
            double gx = c.glyphs.size() == 2 && i == 0 ? x - 0.2 : x;
            EXPECT_EQ(c.glyphs[i], rec.glyphs()[i].index) << c.value;
            EXPECT_NEAR((left + gx) * 20.0 - w->getScrollX(), rec.glyphs()[i].x, 1e-6);
            EXPECT_NEAR((tuplet.m_ypos0 - 0.2 + base) * 20.0 - w->getScrollY(), rec.glyphs()[i].y, 1e-6);
        }
    }
    // A beamed tuplet draws nothing itself.
    auto beamed = chords({4, 4, 4}, NOTE_8);
    beam(beamed);
    double top = 0.0, bottom = 0.0;
    KivTuplet onBeam(3, listOf(beamed), &top, &bottom);
    GlyphRecorder rec;
    onBeam.draw(cr);
    EXPECT_TRUE(rec.glyphs().empty());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

namespace {

// Every beam of a score with its ends, slope and the stems it sets, one line each.
std::string beamPicture(KivMainWindow *w)
{
    std::string out;
    char buf[320];
    for (GList *p = w->m_pages; p; p = p->next) {
        for (GList *s = ((KivPage *) p->data)->m_systems; s; s = s->next) {
            KivSystem *sys = (KivSystem *) s->data;
            for (GList *t = sys->m_staffs; t; t = t->next) {
                KivStaff *staff = (KivStaff *) t->data;
                snprintf(buf, sizeof buf, "STAFF top=%.6f bottom=%.6f\n", staff->m_top_y_border, staff->m_bottom_y_border);
                out += buf;
                for (KivVoice *v : staff->m_voices) {
                    if (v == nullptr) continue;
                    for (GList *l = v->m_beam_list; l; l = l->next) {
                        KivBeam *bm = (KivBeam *) l->data;
                        snprintf(buf, sizeof buf, "BEAM up=%d x0=%.6f y0=%.6f x1=%.6f y1=%.6f slope=%.6f tuplet=%.6f,%.6f\n",
                                 bm->m_up ? 1 : 0, bm->m_xpos0, bm->m_ypos0, bm->m_xpos1, bm->m_ypos1, bm->m_slope,
                                 bm->m_tuplet_xpos, bm->m_tuplet_ypos);
                        out += buf;
                        for (GList *c = bm->m_chords; c; c = c->next) {
                            KivChordOrRest *e = (KivChordOrRest *) c->data;
                            snprintf(buf, sizeof buf, "  stem x=%.6f left=%d box=%.6f,%.6f,%.6f,%.6f\n", e->getStemX(),
                                     e->m_stem_left ? 1 : 0, e->m_bbox_xpos, e->m_bbox_ypos, e->m_bbox_width,
                                     e->m_bbox_height);
                            out += buf;
                        }
                    }
                }
            }
        }
    }
    return out;
}

std::string fullPicture(KivMainWindow *w)
{
    ScoreDumpOptions options;
    options.geometry = true;
    return ScoreDump::dump(w, options) + beamPicture(w);
}

}   // namespace

TEST_F(BeamTuplet, FittedOnceOrAgainGivesTheSameBeam)
{
    // Pairs whose notes alone would point their stems different ways, in both directions and
    // with a second in a chord: the fit must not depend on the stems of an earlier direction.
    struct Case {
        std::vector<int> lines;
        std::vector<int> second;   // line of a second added to the chord of that index, -1 none
    } cases[] = {
        {{1, 7}, {-1, -1}}, {{7, 1}, {-1, -1}}, {{3, 9}, {-1, -1}}, {{9, 0, 5}, {-1, -1, -1}},
        {{2, 8}, {-1, 9}},  {{8, 2}, {3, -1}},  {{4, 4}, {-1, -1}},
    };
    for (const Case &k : cases) {
        std::vector<KivChordOrRest *> members;
        for (size_t i = 0; i < k.lines.size(); i++) {
            if (k.second[i] >= 0) b.chordOnLines({{k.lines[i], 0u}, {k.second[i], 0u}}, NOTE_8);
            else b.chordOnLines({{k.lines[i], 0u}}, NOTE_8);
            KivChordOrRest *c = b.last();
            c->m_xpos = 1.0 + 0.9 * (double) i;
            c->reconfigure();
            c->xPositNotes();
            c->computeBbox();
            members.push_back(c);
        }
        KivBeam *bm = beam(members);
        double once[] = {bm->m_xpos0, bm->m_ypos0, bm->m_xpos1, bm->m_ypos1, bm->m_slope};
        std::vector<double> stems;
        for (KivChordOrRest *c : members) stems.push_back(c->getStemX());
        bm->computeBeam(0);
        double again[] = {bm->m_xpos0, bm->m_ypos0, bm->m_xpos1, bm->m_ypos1, bm->m_slope};
        for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(once[i], again[i]) << "lines " << k.lines[0] << " field " << i;
        for (size_t i = 0; i < members.size(); i++) EXPECT_DOUBLE_EQ(stems[i], members[i]->getStemX());
        // The beam runs from the first to the last stem as it stands after the fit, and no
        // stem crosses the line it was fitted to.
        double over = bm->m_up ? 0.02 : 0.0;
        EXPECT_NEAR(members.front()->getStemX() - over, bm->m_xpos0, EPS);
        EXPECT_NEAR(members.back()->getStemX() + over, bm->m_xpos1, EPS);
    }
}

TEST_F(BeamTuplet, LaidOutScoreKeepsItsBeamsOnAnotherPass)
{
    // A score of eighth pairs over the whole range: after a full layout, one more beam and
    // extent pass over every page changes nothing.
    ScoreBuilder s(2);
    const int pitches[][2] = {{60, 79}, {79, 60}, {65, 72}, {84, 62}, {57, 64}, {71, 71}, {62, 81}, {76, 67}};
    for (int m = 0; m < 24; m++) {
        for (int staff = 0; staff < 2; staff++) {
            s.voice(staff, 0);
            int shift = staff ? -24 : 0;
            for (int q = 0; q < 4; q++) {
                const int *pair = pitches[(m + q + staff) % 8];
                s.chord({pair[0] + shift}, NOTE_8).chord({pair[1] + shift}, NOTE_8);
            }
        }
    }
    s.layout();
    KivMainWindow *w = s.window();
    LayoutDriver::layout(w, nullptr);
    KivCommandList *step = new KivCommandList(w);
    LayoutDriver::layout(w, step);
    w->m_command_history->addCommandList(step);
    ASSERT_GT(g_list_length(((KivPage *) w->m_pages->data)->m_systems), 1u);
    int beams = 0;
    for (GList *p = w->m_pages; p; p = p->next)
        for (GList *sl = ((KivPage *) p->data)->m_systems; sl; sl = sl->next)
            for (GList *t = ((KivSystem *) sl->data)->m_staffs; t; t = t->next)
                beams += (int) g_list_length(((KivStaff *) t->data)->m_voices[0]->m_beam_list);
    ASSERT_GE(beams, 24 * 2);
    std::string before = fullPicture(w);
    for (GList *p = w->m_pages; p; p = p->next) ((KivPage *) p->data)->computeBeamsAndExtents();
    std::string after = fullPicture(w);
    // The first line that differs, not the whole score.
    size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at]) at++;
    size_t from = before.rfind('\n', at == 0 ? 0 : at - 1);
    from = from == std::string::npos ? 0 : from + 1;
    EXPECT_TRUE(before == after) << "before: " << before.substr(from, before.find('\n', at) - from)
                                 << "\nafter:  " << after.substr(from, after.find('\n', at) - from);
}
