// Drawing of beams: the main beam, the secondary beams of 16ths, 32nds and 64ths as full
// segments or half-length stubs, and a tuplet number standing on the beam.

#include <vector>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivDrawFrame.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

constexpr double LEVEL_DISTANCE = 0.1914;




// Counts the beams a chord adds to the main one, which collectSegments draws separately; hence an
// eighth answers 0 and a 64th 3.
int levelsOf(const KivChordOrRest *chord) {
    switch (chord->m_length) {
    case NOTE_16: return 1;
    case NOTE_32: return 2;
    case NOTE_64: return 3;
    default: return 0;
    }
}

// One straight piece of a beam, in staff units, already offset to its level.
struct Segment {
    double xa, ya, xb, yb;
};

// The main beam first, then the secondary segments of every neighbouring pair.
void collectSegments(KivBeam *beam, std::vector<Segment> *out) {
    // Each gap between two stems is split at its middle: the left half belongs to the earlier
    // chord, the right half to the later. Where both chords have a level the halves meet as a full
    // segment; where only one has it, its half may remain as a stub.
    std::vector<KivChordOrRest *> chords;
    for (GList *l = beam->m_chords; l != nullptr; l = l->next) chords.push_back((KivChordOrRest *) l->data);
    size_t n = chords.size();
    if (n == 0) return;
    double x0 = chords[0]->getStemX() - 0.02;
    double x1 = chords[n - 1]->getStemX() + 0.02;
    out->push_back({x0, beam->getYPosAt(x0), x1, beam->getYPosAt(x1)});
    // y grows downward, so a beam above the notes stacks its further levels at larger y and one
    // below them at smaller y: in both cases towards the heads.
    double d = beam->m_up ? 1.0 : -1.0;
    double px = x0, py = beam->getYPosAt(x0);
    for (size_t i = 1; i < n; i++) {
        KivChordOrRest *prev = chords[i - 1];
        KivChordOrRest *cur = chords[i];
        if (i > 1) {
            px = prev->getStemX();
            py = beam->getYPosAt(px);
        }
        double cx = cur->getStemX();
        double cy = beam->getYPosAt(cx);
        double mx = (px + cx) / 2.0, my = (py + cy) / 2.0;
        // Tells whether the earlier chord may point a stub to the right. In eighth, 16th, eighth
        // the 16th does so, as the length before it differs; after a dotted eighth it does not,
        // having got its stub on the left in the previous round.
        bool prevStarts = true;
        if (i > 1) {
            KivChordOrRest *before = chords[i - 2];
            bool dottedBefore = before->m_dot_count == 1 && before->m_length == 2 * prev->m_length;
            prevStarts = before->m_length != prev->m_length && !dottedBefore;
        }
        // Lets the later chord point a stub to the left: the last chord has no gap on its right,
        // and a 16th after a dotted eighth completes that eighth's beat.
        bool curEnds = i == n - 1 || (prev->m_dot_count == 1 && prev->m_length == 2 * cur->m_length);
        int prevLevels = levelsOf(prev);
        int curLevels = levelsOf(cur);
        for (int k = prevLevels; k >= 1; k--) {
            if (!prevStarts && curLevels < k) continue;
            double off = k * d * LEVEL_DISTANCE;
            out->push_back({px, py + off, mx, my + off});
        }
        for (int k = curLevels; k >= 1; k--) {
            if (!curEnds && prevLevels < k) continue;
            double off = k * d * LEVEL_DISTANCE;
            out->push_back({mx, my + off, cx, cy + off});
        }
    }
}

void drawTupletNumber(cairo_t *cr, const KivBeam *beam, const KivDrawFrame &f) {
    int value = beam->m_tuplet_val;
    if (value <= 0 || value > 19) return;
    cairo_new_path(cr);
    double y = beam->m_tuplet_ypos + (beam->m_up ? -0.1 : 0.7);
    if (value > 9) {
        // Glyph 49 + n draws the digit n, so 50 is the leading one: 13 puts glyph 50 on the left
        // and, with 3 left over, glyph 52 at the tuplet position.
        KivResource::showGlyph(cr, 50, f.vx(beam->m_tuplet_xpos - 0.2), f.vy(y));
        value -= 10;
    }
    KivResource::showGlyph(cr, (unsigned long) (49 + value), f.vx(beam->m_tuplet_xpos), f.vy(y));
    cairo_stroke(cr);
}

} // namespace

void KivBeam::draw(cairo_t *cr) {
    KivDrawFrame f;
    if (!f.init(getFirst())) return;
    if (m_grace_lines > 0) {
        drawGraceBeam(cr);
        return;
    }
    if (f.window->m_paint_to_file) {
        drawBeams(cr);
        return;
    }
    std::vector<Segment> segments;
    collectSegments(this, &segments);
    cairo_new_path(cr);
    cairo_set_line_width(cr, 0.1 * f.zoom);
    for (const Segment &s : segments) {
        cairo_move_to(cr, f.vx(s.xa), f.vy(s.ya));
        cairo_line_to(cr, f.vx(s.xb), f.vy(s.yb));
    }
    cairo_stroke(cr);
    drawTupletNumber(cr, this, f);
}

void KivBeam::drawBeams(cairo_t *cr) {
    KivDrawFrame f;
    if (!f.init(getFirst())) return;
    std::vector<Segment> segments;
    collectSegments(this, &segments);
    cairo_set_line_width(cr, 0.1);
    for (const Segment &s : segments) {
        cairo_new_path(cr);
        // Half of the 0.1 thickness lies on either side of the beam's line; both edges share their
        // x, which keeps the ends vertical on a sloping beam.
        cairo_move_to(cr, f.vx(s.xa), f.vy(s.ya - 0.05));
        cairo_line_to(cr, f.vx(s.xb), f.vy(s.yb - 0.05));
        cairo_line_to(cr, f.vx(s.xb), f.vy(s.yb + 0.05));
        cairo_line_to(cr, f.vx(s.xa), f.vy(s.ya + 0.05));
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    drawTupletNumber(cr, this, f);
}

void KivBeam::drawGraceBeam(cairo_t *cr) {
    KivDrawFrame f;
    if (!f.init(getFirst())) return;
    KivChordOrRest *first = getFirst();
    KivChordOrRest *last = getLast();
    // Overshoots the outer stems by 0.02, as collectSegments does for a main beam; y is taken at
    // the widened x, so the slope is kept.
    double x0 = first->getStemX() - 0.02;
    double x1 = last->getStemX() + 0.02;
    cairo_new_path(cr);
    cairo_set_line_width(cr, 0.06 * f.zoom);
    cairo_move_to(cr, f.vx(x0), f.vy(getYPosAt(x0)));
    cairo_line_to(cr, f.vx(x1), f.vy(getYPosAt(x1)));
    if (m_grace_lines > 1) {
        cairo_move_to(cr, f.vx(x0), f.vy(getYPosAt(x0) + 0.1));
        cairo_line_to(cr, f.vx(x1), f.vy(getYPosAt(x1) + 0.1));
    }
    cairo_stroke(cr);
}
