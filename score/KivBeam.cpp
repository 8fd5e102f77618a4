/*
 * Fits a straight beam over a group of chords and decides whether it runs above or below them.
 * computeBeam gathers the stem ends, tries the slope candidates for each permitted direction,
 * settles the direction and then lays the chords out again. The beam owns the cells of its list
 * but not the chords, which point back to it through m_beam. Y grows downwards, so a rising line
 * has a positive slope that is subtracted.
 */
#include "score/KivBeam.h"

#include <cmath>
#include <vector>

#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivVoice.h"

// Slope candidates, steepest falling to steepest rising; index 3 is flat.
const double KivBeam::m_slopes[KivBeam::SLOPE_COUNT] = {-0.5, -0.3420104, -0.1736431084, 0.0,
                                                        0.1736431084, 0.3420104, 0.5};

namespace {

KivChordOrRest *chordOf(GList *l) { return (KivChordOrRest *) l->data; }

// The user's slope offset can push a fitted index off the table: 5 + 3 = 8 becomes 6, the steepest
// rise.
int clampSlopeIndex(int index)
{
    if (index < 0) return 0;
    if (index >= KivBeam::SLOPE_COUNT) return KivBeam::SLOPE_COUNT - 1;
    return index;
}

// Where a chord's stem stands and ends when it points the fitted way.
struct StemEnd {
    double x;
    double end;
};

// The stems of a beam for one direction, taken once per fit: the stems stand where that
// direction puts them, whatever direction they had before, so that the fit depends on the
// notes alone.
class StemEnds {
public:
    // Counts first, because the heap array must have its full size before m_ends points into it.
    // Up to 32 chords stay in the local array.
    StemEnds(GList *chords, bool above)
    {
        int count = 0;
        for (GList *l = chords; l != nullptr; l = l->next) count++;
        if (count > LOCAL_COUNT) {
            m_heap.resize((size_t) count);
            m_ends = m_heap.data();
        }
        for (GList *l = chords; l != nullptr; l = l->next) {
            KivChordOrRest *c = chordOf(l);
            m_ends[m_count].x = c->getStemXFor(above);
            m_ends[m_count].end = above ? c->getStemTop() : c->getStemBottom();
            m_count++;
        }
    }
    // Not copyable: m_ends may point into the object's own m_local, and a copy would still point
    // into the source.
    StemEnds(const StemEnds &) = delete;
    StemEnds &operator=(const StemEnds &) = delete;
    const StemEnd *ends() const { return m_ends; }
    int count() const { return m_count; }

private:
    static constexpr int LOCAL_COUNT = 32;
    StemEnd m_local[LOCAL_COUNT];
    std::vector<StemEnd> m_heap;
    StemEnd *m_ends = m_local;
    int m_count = 0;
};

// Best straight line over the stem tops (above = true) or bottoms, measured from x0: the line
// is moved off every stem it would cross; the lowest squared distance wins, the lower index on
// a tie. Answers the index and the line's y at x0.
int fitLine(const StemEnds &stems, double x0, bool above, double *bestY)
{
    // Needs at least one stem, as ends[0] is read at once; the callers return early on an empty
    // beam.
    const StemEnd *ends = stems.ends();
    int count = stems.count();
    // Should no candidate cost less than this, the flat line at the first stem's end is the
    // answer.
    double best = 100000.0;
    int bestIndex = KivBeam::FLAT_SLOPE_INDEX;
    *bestY = ends[0].end;
    for (int i = 0; i < KivBeam::SLOPE_COUNT; i++) {
        double s = KivBeam::m_slopes[i];
        double y = ends[0].end;
        for (int k = 0; k < count; k++) {
            // Each correction moves the whole line the same way, so stems already passed stay
            // clear and one pass is enough. For upward ends 0.0 at x0 and -1.0 one unit to the
            // right, slope 0.5 starts at y 0.0, reaches -0.5 at the second stem and is moved up to
            // y -0.5.
            double ly = y - (ends[k].x - x0) * s;
            if (above) {
                if (ly > ends[k].end) y -= ly - ends[k].end;
            } else {
                if (ly < ends[k].end) y += ends[k].end - ly;
            }
        }
        // In that example slope 0.5 costs 0.5 * 0.5 = 0.25, while the flat line has to move to
        // -1.0 and costs 1.0, so the rising line wins.
        double cost = 0.0;
        for (int k = 0; k < count; k++) {
            double ly = y - (ends[k].x - x0) * s;
            double dist = above ? ends[k].end - ly : ly - ends[k].end;
            cost += dist * dist;
        }
        if (cost < best) {
            best = cost;
            *bestY = y;
            bestIndex = i;
        }
    }
    return bestIndex;
}

}   // namespace

// Takes over the list cells, which the destructor frees. The voice is taken from the first chord.
KivBeam::KivBeam(GList *chords) : m_chords(chords)
{
    KivChordOrRest *first = getFirst();
    if (first != nullptr) m_voice = first->m_voice;
    registerChords();
}

// The voice's list is searched first, so a beam it no longer holds isn't removed again. Chords
// that now belong to another beam are left alone; for the others m_beam is cleared before
// xPositNotes, so that they are laid out without this beam.
KivBeam::~KivBeam()
{
    if (m_voice != nullptr && g_list_find(m_voice->m_beam_list, this) != nullptr) m_voice->removeBeam(this);
    for (GList *l = m_chords; l != nullptr; l = l->next) {
        KivChordOrRest *chord = chordOf(l);
        if (chord->m_beam != this) continue;
        chord->m_beam = nullptr;
        chord->xPositNotes();
    }
    g_list_free(m_chords);
    m_chords = nullptr;
}

void KivBeam::registerChords()
{
    for (GList *l = m_chords; l != nullptr; l = l->next) chordOf(l)->m_beam = this;
}

// Clears the results of the fit and the tuplet number; the chord list, voice and back pointers
// stay.
void KivBeam::resetGeometry()
{
    m_slope = 0.0;
    m_xpos0 = 0.0;
    m_ypos0 = 10000.0;
    m_xpos1 = 0.0;
    m_ypos1 = 0.0;
    m_tuplet_xpos = 0.0;
    m_tuplet_ypos = 0.0;
    m_up = false;
    m_tuplet_val = 0;
    m_grace_lines = 0;
}

// The list itself stays, and no chord is laid out again. The destructor later skips these chords,
// since their m_beam no longer matches.
void KivBeam::releaseChords()
{
    for (GList *l = m_chords; l != nullptr; l = l->next)
        if (chordOf(l)->m_beam == this) chordOf(l)->m_beam = nullptr;
}

KivChordOrRest *KivBeam::getFirst() const { return m_chords != nullptr ? chordOf(m_chords) : nullptr; }

KivChordOrRest *KivBeam::getLast() const
{
    GList *last = g_list_last(m_chords);
    return last != nullptr ? chordOf(last) : nullptr;
}

// A negative position or one past the end appends. The geometry is not refitted here.
void KivBeam::insertChord(KivChordOrRest *chord, int position)
{
    m_chords = g_list_insert(m_chords, chord, position);
    chord->m_beam = this;
}

// Only the list cell goes; the chord and its m_beam stay as they are.
void KivBeam::removeChord(KivChordOrRest *chord)
{
    GList *node = g_list_find(m_chords, chord);
    if (node == nullptr) KivResource::Abort("KivBeam::removeChord");
    m_chords = g_list_delete_link(m_chords, node);
}

int KivBeam::getPosition(KivChordOrRest *chord) const
{
    int position = g_list_index(m_chords, chord);
    if (position < 0) KivResource::Abort("KivBeam::getPosition");
    return position;
}

uint32_t KivBeam::shapeOf(const KivChordOrRest *chord)
{
    // FNV-1a over the notes' lines and heads, the length, the beam and tremolo bits and the
    // user's stem and slope settings.
    uint32_t hash = 2166136261u;
    // Feeds a value in byte by byte, low byte first. The result depends on order, so the same
    // notes in another order give another hash.
    auto mix = [&hash](uint32_t value) {
        for (int i = 0; i < 4; i++) {
            hash ^= (value >> (8 * i)) & 0xffu;
            hash *= 16777619u;
        }
    };
    for (GList *l = chord->m_notes; l != nullptr; l = l->next) {
        const KivNote *note = (const KivNote *) l->data;
        mix((uint32_t) note->m_line);
        mix((uint32_t) note->m_note_head);
    }
    mix(chord->m_length);
    // Masked, so that changes to other status bits, such as the stem direction, don't void a saved
    // direction.
    mix(chord->m_status & (STAT_BREAK_BEAM | STAT_FORCE_BEAM | TREMOLO_MASK));
    // Rounded to thousandths to hash a whole number: 0.35 becomes 350.
    mix((uint32_t) std::lround(chord->m_stem_height * 1000.0));
    mix((uint32_t) chord->m_beam_slope_offs);
    return hash;
}

// Stores the direction with a hash of the chord as it is now, so call it once the notes and
// settings are complete.
void KivBeam::keepReadDirection(KivChordOrRest *chord, bool up)
{
    chord->m_saved_beam_up = up ? 1 : 0;
    chord->m_saved_beam_shape = shapeOf(chord);
}

// Answers 1 for up, 0 for down, -1 for none. Every chord must have a saved direction, an unchanged
// hash and the same direction as the others, so editing one note drops the saved direction for the
// whole beam.
int KivBeam::readDirection() const
{
    int direction = -1;
    for (GList *l = m_chords; l != nullptr; l = l->next) {
        const KivChordOrRest *chord = chordOf(l);
        if (chord->m_saved_beam_up < 0 || chord->m_saved_beam_shape != shapeOf(chord)) return -1;
        if (direction >= 0 && chord->m_saved_beam_up != direction) return -1;
        direction = chord->m_saved_beam_up;
    }
    return direction;
}

void KivBeam::computeBeam(int voiceIndex)
{
    KivChordOrRest *first = getFirst();
    KivChordOrRest *last = getLast();
    if (first == nullptr) return;

    bool fixed = false;
    bool fixedUp = false;
    // The first chord decides for the whole beam. The guitar head is tested after the user's stem
    // direction and therefore overrides it with down.
    if (first->m_status & STAT_USER_STEM_DIR) {
        fixed = true;
        fixedUp = (first->m_status & STAT_UP) != 0;
    }
    KivNote *firstNote = first->getFirstNote();
    if (firstNote != nullptr && firstNote->m_note_head == GUITAR_NOTE) {
        fixed = true;
        fixedUp = false;
    }

    // Grace beams leave here: they always point up and take no user offsets, voice direction or
    // tuplet position.
    if (first->m_type == TYPE_GRACE) {
        m_grace_lines = first->m_length == GRACE_16 ? 2 : 1;
        computeGraceBeam(first, last);
        return;
    }

    StemEnds upStems(m_chords, true);
    StemEnds downStems(m_chords, false);
    double firstStemX = upStems.ends()[0].x;
    double lastStemX = upStems.ends()[upStems.count() - 1].x;
    m_xpos0 = firstStemX - 0.02;
    m_xpos1 = lastStemX + 0.02;
    m_up = true;

    double upCost = 0.0;
    if (!fixed || fixedUp) {
        double y;
        int index = fitLine(upStems, m_xpos0, true, &y);
        m_ypos0 = y;
        // The last chord holds the user's slope offset: fitted index 4 with offset 1 gives
        // 0.3420104. The left end keeps the height found for the fitted slope, so the line turns
        // about that end.
        m_slope = m_slopes[clampSlopeIndex(index + last->m_beam_slope_offs)];
        m_ypos1 = m_ypos0 - (m_xpos1 - m_xpos0) * m_slope;
        // The cost is how far both ends lie from y -0.44, for example 0.6 + 0.4 = 1.0 for ends at
        // -1.04 and -0.84. The downward fit uses the same measure, so the two can be compared.
        upCost = std::fabs(m_ypos0 + 0.44) + std::fabs(m_ypos1 + 0.44);
    }

    double downY = 0.0, downY1 = 0.0, downSlope = 0.0, downCost = 0.0;
    double firstDownX = downStems.ends()[0].x;
    double lastDownX = downStems.ends()[downStems.count() - 1].x;
    if (!fixed || !fixedUp) {
        // Measured from 0.02 left of the first stem, as the upward fit.
        int index = fitLine(downStems, firstDownX - 0.02, false, &downY);
        downSlope = m_slopes[clampSlopeIndex(index + last->m_beam_slope_offs)];
        downY1 = downY - (lastDownX - firstDownX) * downSlope;
        downCost = std::fabs(downY + 0.44) + std::fabs(downY1 + 0.44);
    }

    bool up;
    if (fixed) {
        up = fixedUp;
    } else {
        // Without a fixed direction the voice's comes first, then the saved one, then the cheaper
        // fit. Equal costs go up; 1.4 up against 0.9 down goes down.
        int dir = first->getStemDirOfVoice(voiceIndex);
        if (dir == STEM_DIR_DOWN) up = false;
        else if (dir != STEM_DIR_NONE) up = true;
        else {
            const int read = readDirection();
            up = read >= 0 ? read != 0 : !(upCost > downCost);
        }
    }
    // The upward result is already in the members, so only a downward beam has to overwrite them.
    if (!up) {
        m_ypos0 = downY;
        m_ypos1 = downY1;
        m_slope = downSlope;
        m_xpos0 = firstDownX;
        m_xpos1 = lastDownX;
        m_up = false;
    }
    // Both ends move by the same amount, which keeps the slope.
    m_ypos0 += first->m_beam_y_offs;
    m_ypos1 += first->m_beam_y_offs;

    // Runs only after the direction and both ends are final, so that the chords are laid out
    // against the finished beam.
    for (GList *l = m_chords; l != nullptr; l = l->next) {
        chordOf(l)->xPositNotes();
        chordOf(l)->computeBbox();
    }
    // The middle of the beam less 0.35: ends at 1.0 and 3.0 give 1.65.
    m_tuplet_xpos = m_xpos0 + (m_xpos1 - m_xpos0) * 0.5 - 0.2 - 0.15;
    m_tuplet_ypos = m_ypos0 + (m_ypos1 - m_ypos0) * 0.5;
}

// Fits upwards only. The index needs no clamping, because fitLine answers a table index and no
// offset is added.
void KivBeam::computeGraceBeam(KivChordOrRest *first, KivChordOrRest *last)
{
    if (first == nullptr || last == nullptr || m_chords == nullptr) return;
    StemEnds stems(m_chords, true);
    m_xpos0 = first->getStemXFor(true) - 0.02;
    m_xpos1 = last->getStemXFor(true) + 0.02;
    m_up = true;
    double y;
    int index = fitLine(stems, m_xpos0, true, &y);
    m_ypos0 = y;
    m_slope = m_slopes[index];
    m_ypos1 = m_ypos0 - (m_xpos1 - m_xpos0) * m_slope;
    for (GList *l = m_chords; l != nullptr; l = l->next) {
        chordOf(l)->xPositNotes();
        chordOf(l)->computeBbox();
    }
}

// Call after computeBeam, which sets m_tuplet_ypos. The limits are only ever widened: with the
// middle at -1.0 and the beam up, y is -0.8, and a *top of -0.5 becomes -0.8. Either pointer may
// be null.
void KivBeam::setTupletNumber(int tupletValue, double *top, double *bottom)
{
    m_tuplet_val = tupletValue;
    double y = m_tuplet_ypos + (m_up ? 0.3 - 0.1 : 0.7);
    if (top != nullptr && y < *top) *top = y;
    if (bottom != nullptr && y > *bottom) *bottom = y;
}

// This and the next three getters ask the first chord and answer null for an empty beam.
KivStaff *KivBeam::getStaff()
{
    KivChordOrRest *first = getFirst();
    return first != nullptr ? first->getStaff() : nullptr;
}

KivSystem *KivBeam::getSystem()
{
    KivChordOrRest *first = getFirst();
    return first != nullptr ? first->getSystem() : nullptr;
}

KivPage *KivBeam::getPage()
{
    KivChordOrRest *first = getFirst();
    return first != nullptr ? first->getPage() : nullptr;
}

KivMainWindow *KivBeam::getMainWindow()
{
    KivChordOrRest *first = getFirst();
    return first != nullptr ? first->getMainWindow() : nullptr;
}

void KivBeam::print()
{
    for (GList *l = m_chords; l != nullptr; l = l->next) KivResource::debugMessage(1, "B: %p\n", l->data);
    KivResource::debugMessage(1, "############\n");
}
