// What the pointer does to one element: which element lies nearest to a point, what a click
// hits, the stem and beam drag, the sideways drag, and the small stem and rest edits that the
// window turns into commands.

#include "score/KivChordOrRest.h"

#include <cmath>

#include "commands/KivChangeChordOrRestStatusCommand.h"
#include "commands/KivCommandList.h"
#include "commands/KivFlipValuesCommand.h"
#include "commands/KivRemoveConstraintsCommand.h"
#include "commands/KivRemoveFreePlaceableCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivFreeReplaceable.h"
#include "placeables/KivLine.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// Larger than a squared distance of 9,999 units, yet finite, so a search for the minimum can
// compare it like any other result.
constexpr double NEVER_NEAREST = 1e8;
constexpr double STEM_HIT_DIST = 0.09;
constexpr double DEFAULT_STEM_HEIGHT = 0.748;
// With the default of 0.748 the limits come to 0.2992 and 2.244.
constexpr double MIN_STEM_HEIGHT = 0.4 * DEFAULT_STEM_HEIGHT;
constexpr double MAX_STEM_HEIGHT = 3.0 * DEFAULT_STEM_HEIGHT;
constexpr double BEAM_OFFS_NEAR = 0.2992;   // towards the notes
constexpr double BEAM_OFFS_FAR = 1.496;     // away from the notes
constexpr double SLOPE_STEP_FACTOR = 0.09;
constexpr int MAX_SLOPE_OFFS = 7;
constexpr double X_SHIFT_THRESHOLD = 0.1914;
// Lies far below any real stem height or beam offset, so the drag code can test for it with <= and
// needs no separate flag.
constexpr double UNSET_DRAG_VALUE = -10000.0;
constexpr int UNSET_SLOPE_OFFS = -1000;

// A missing window or a level outside the table falls back to the default, so the result can index
// the zoom tables directly.
int zoomLevelOf(KivMainWindow *window)
{
    int level = window != nullptr ? window->m_zoom_level : KivResource::DEFAULT_ZOOM_LEVEL;
    if (level < 0 || level >= KivResource::ZOOM_LEVEL_COUNT) level = KivResource::DEFAULT_ZOOM_LEVEL;
    return level;
}

// Glyph box in staff units at the window's zoom level; false while no font is loaded.
bool glyphBox(KivMainWindow *window, int glyph, double *xb, double *yb, double *w, double *h)
{
    if (KivResource::m_font_face == nullptr) return false;
    int level = zoomLevelOf(window);
    double zoom = KivResource::getZoomLevel(level);
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // the divisions below depend on it.
    if (!(zoom > 0.0)) return false;
    const cairo_text_extents_t *ext = KivResource::getGlyphExtents(level, glyph);
    if (ext == nullptr) return false;
    *xb = ext->x_bearing / zoom;
    *yb = ext->y_bearing / zoom;
    *w = ext->width / zoom;
    *h = ext->height / zoom;
    return true;
}

// Tests the ink box, offset from the glyph origin by its bearings, not a box around the origin.
// Points exactly on an edge miss, and without a loaded font nothing is hit.
bool insideGlyph(KivMainWindow *window, int glyph, double x, double y, double px, double py)
{
    double xb, yb, w, h;
    if (!glyphBox(window, glyph, &xb, &yb, &w, &h)) return false;
    return x + xb < px && px < x + xb + w && y + yb < py && py < y + yb + h;
}

// Any length not listed, the quarter included, gets glyph 77.
int restGlyph(unsigned int length)
{
    switch (length) {
    case WHOLE_NOTE: return 75;
    case NOTE_2: return 76;
    case NOTE_8: return 78;
    case NOTE_16: return 79;
    case NOTE_32: return 80;
    case NOTE_64: return 81;
    default: return 77;
    }
}

// Kinds 2 to 4 and negative values share glyph 67.
int clefGlyph(int kind)
{
    if (kind == 0) return 68;
    if (kind == 1) return 69;
    if (kind >= 5) return 93;
    return 67;
}

// During a sideways drag the pending position replaces the stored one, so hits follow the element
// where it is dragged. A negative m_pending_x means that no drag is pending. The shift is added in
// both cases.
double drawnX(const KivChordOrRest *e)
{
    return (e->m_pending_x >= 0.0 ? e->m_pending_x : e->m_xpos) + e->m_x_shift;
}

// Flattens staff and voice into one index with four voices per staff: staff 1, voice 2 gives 6. A
// missing staff or voice counts as 0.
int voiceIndexOf(KivChordOrRest *e)
{
    KivStaff *staff = e->getStaff();
    int staffNr = staff != nullptr ? staff->m_staff_number : 0;
    int voiceNr = e->m_voice != nullptr ? e->m_voice->m_voice_nr : 0;
    return staffNr * 4 + voiceNr;
}

// The status a flip gives: a user stem direction, turned over.
uint32_t flippedStatus(uint32_t status)
{
    // The OR comes first, so the user bit is set whatever it was, and the XOR then turns only the
    // direction. An automatic up stem becomes a user down stem; a second flip gives a user up
    // stem, not an automatic one.
    return (status | STAT_USER_STEM_DIR) ^ STAT_UP;
}

// The comparisons with the defaults are exact, so even the smallest deviation left by a drag
// counts as a constraint.
bool hasConstraints(const KivChordOrRest *e)
{
    return (e->m_status & STAT_USER_STEM_DIR) != 0 || e->m_stem_height != DEFAULT_STEM_HEIGHT ||
           e->m_beam_y_offs != 0.0 || e->m_beam_slope_offs != 0;
}

// Elements without constraints add no command, which keeps empty steps out of the list. The
// command has already run when it enters the list.
void addRemoveConstraints(KivCommandList *list, KivChordOrRest *e)
{
    if (e == nullptr || !hasConstraints(e)) return;
    KivCommand *command = new KivRemoveConstraintsCommand(e);
    command->execute(false);
    list->addCommand(command);
}

// Runs the command before storing it, so a caller that adds several in a row builds each one on
// the state the previous one left.
void addExecuted(KivCommandList *list, KivCommand *command)
{
    command->execute(false);
    list->addCommand(command);
}

} // namespace

// Returns a squared distance, which is enough for comparing and saves the root. The vertical part
// is measured to the middle of the staff, not to the element's own height. With yWeight 2, a
// vertical gap of 0.5 and a horizontal gap of 1, the result is 1 + 1 = 2.
double KivChordOrRest::computeDistFromPoint(double x, double y, double yWeight, double *dy)
{
    // This exit leaves *dy unwritten, so a caller must not read it after NEVER_NEAREST.
    if ((m_type & (TYPE_CLEF | TYPE_KEYSIG | TYPE_GRACE | TYPE_STAFF_SIGN)) != 0) return NEVER_NEAREST;
    KivStaff *staff = getStaff();
    KivSystem *system = getSystem();
    double mid = (system != nullptr ? system->m_ypos : 0.0) + (staff != nullptr ? staff->getMidPos() : 0.44);
    double d = mid - y;
    if (dy != nullptr) *dy = d;
    double dx = m_xpos - x;
    return (yWeight * d) * (yWeight * d) + dx * dx;
}

// Free placeables are asked first and win over the element they hang on. A hit on one returns
// before the window's chord and note selection is set at the end.
bool KivChordOrRest::trySelect(double x, double y, bool placeablesOnly)
{
    KivMainWindow *window = getMainWindow();
    KivStaff *staff = getStaff();
    if (window == nullptr || staff == nullptr) return false;
    double s = window->m_current_scale / 50.0;
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *p = (KivFreeReplaceable *) l->data;
        if (p != nullptr && p->trySelect(x, y, window->m_current_zoom, s, window->getScrollX(), window->getScrollY()))
            return true;
    }
    if (placeablesOnly) return false;

    // The boxes below are in staff coordinates, while the placeables above and the notes further
    // down take the raw pointer position.
    double px = 0.0, py = 0.0;
    staff->getRelativePosition(x, y, &px, &py);
    double ex = drawnX(this);
    bool hit = false;
    KivNote *note = nullptr;
    switch (m_type) {
    case TYPE_REST:
        hit = insideGlyph(window, restGlyph(m_length), ex, m_ypos, px, py);
        break;
    case TYPE_CLEF:
        hit = insideGlyph(window, clefGlyph((int) m_length), ex, m_ypos, px, py);
        break;
    case TYPE_KEYSIG:
        // m_ypos is the lower edge here: the box reaches upwards from it by its height.
        hit = ex < px && px < ex + m_bbox_width && m_ypos - m_bbox_height < py && py < m_ypos;
        break;
    case TYPE_GRACE:
        // The vertical box of a grace is already relative to the staff, so m_ypos is not added,
        // unlike for the staff sign below.
        hit = ex + m_bbox_xpos < px && px < ex + m_bbox_xpos + m_bbox_width && m_bbox_ypos < py &&
              py < m_bbox_ypos + m_bbox_height;
        note = getFirstNote();
        break;
    case TYPE_STAFF_SIGN:
        hit = ex + m_bbox_xpos < px && px < ex + m_bbox_xpos + m_bbox_width && m_ypos + m_bbox_ypos < py &&
              py < m_ypos + m_bbox_ypos + m_bbox_height;
        break;
    case TYPE_CHORD:
        // Stops at the first note that reports a hit, so list order decides between overlapping
        // notes.
        for (GList *l = m_notes; l != nullptr && !hit; l = l->next) {
            KivNote *n = (KivNote *) l->data;
            if (n != nullptr && n->trySelect(x, y)) {
                hit = true;
                note = n;
            }
        }
        break;
    default:
        break;
    }
    if (!hit) return false;
    window->m_selected_chord_or_rest = this;
    // For anything but a chord or grace this stores null, which clears a note selected earlier.
    window->m_selected_note = note;
    return true;
}

// The target is a square reaching 0.09 to each side of the stem end, not a circle.
bool KivChordOrRest::testStemEndHit(double x, double y)
{
    if (m_type != TYPE_CHORD && m_type != TYPE_GRACE) return false;
    // Only the outer chords of a beam offer a handle, matching moveStemOrBeam, which ignores the
    // inner ones.
    if (m_beam != nullptr && !m_beam->isFirstInBeam(this) && !m_beam->isLastInBeam(this)) return false;
    KivStaff *staff = getStaff();
    if (staff == nullptr) return false;
    double px = 0.0, py = 0.0;
    staff->getRelativePosition(x, y, &px, &py);
    return std::fabs(px - m_stem_x) < STEM_HIT_DIST && std::fabs(py - m_stem_end_y) < STEM_HIT_DIST;
}

// One drag step. An unbeamed stem changes its length, the first chord of a beam shifts the whole
// beam, and the last one changes its slope. Only the slope case can return true, and only it uses
// lastY: the distance is measured from there, so lastY has to stay put until a step is reported,
// or small movements would never add up to one.
bool KivChordOrRest::moveStemOrBeam(double y, double lastY)
{
    KivStaff *staff = getStaff();
    if (staff == nullptr) return false;
    // The status before the drag is taken once, while every drag value is still unset, so the
    // fix at the release sees what the drag changed.
    if (m_pre_drag_stem_height <= UNSET_DRAG_VALUE && m_pre_drag_beam_y_offs <= UNSET_DRAG_VALUE &&
        m_pre_drag_slope_offs == UNSET_SLOPE_OFFS)
        m_pre_drag_status = m_status;
    double px = 0.0, py = 0.0;
    staff->getRelativePosition(0.0, y, &px, &py);
    // NaN would slip through the range checks below, since every comparison with it is false, and
    // would stay in the stored values.
    if (!std::isfinite(py)) return false;

    if (m_beam == nullptr) {
        if (m_pre_drag_stem_height <= UNSET_DRAG_VALUE) m_pre_drag_stem_height = m_stem_height;
        double d = py - m_stem_end_y;
        double old = m_stem_height;
        // y grows downwards, so an up stem gets longer as the pointer moves to smaller y. With
        // height 0.748, stem end at -0.3 and pointer at -0.5, d is -0.2, the height becomes 0.948
        // and the end moves to -0.5.
        double h = (m_status & STAT_UP) ? m_stem_height - d : m_stem_height + d;
        if (h < MIN_STEM_HEIGHT) h = MIN_STEM_HEIGHT;
        if (h > MAX_STEM_HEIGHT) h = MAX_STEM_HEIGHT;
        m_stem_height = h;
        // The stem end follows at once, so that the next step measures from it.
        m_stem_end_y += (m_status & STAT_UP) ? old - h : h - old;
        return false;
    }
    bool first = m_beam->isFirstInBeam(this);
    bool last = m_beam->isLastInBeam(this);
    if (!first && !last) return false;
    // Pins the chord to the direction the beam has now, so the recomputation works with a user
    // direction that agrees with it.
    m_status |= STAT_USER_STEM_DIR;
    if (m_beam->m_up)
        m_status |= STAT_UP;
    else
        m_status &= ~STAT_UP;
    // A chord that is both first and last in its beam takes this branch and never reaches the
    // slope.
    if (first) {
        if (m_pre_drag_beam_y_offs <= UNSET_DRAG_VALUE) m_pre_drag_beam_y_offs = m_beam_y_offs;
        double v = m_beam_y_offs + py - m_stem_end_y;
        // The range is mirrored with the direction: for an upward beam negative offsets lead away
        // from the notes and get the wide limit.
        double lo = m_beam->m_up ? -BEAM_OFFS_FAR : -BEAM_OFFS_NEAR;
        double hi = m_beam->m_up ? BEAM_OFFS_NEAR : BEAM_OFFS_FAR;
        if (v < lo) v = lo;
        if (v > hi) v = hi;
        // Taken after the clamp, so the stem end moves only as far as the offset did. On an upward
        // beam with offset 0, stem end -0.5 and pointer at 0, v is cut from 0.5 to 0.2992 and the
        // end stops at -0.2008.
        double moved = v - m_beam_y_offs;
        m_beam_y_offs = v;
        m_stem_end_y += moved;
        m_beam->computeBeam(voiceIndexOf(this));
        return false;
    }
    if (m_pre_drag_slope_offs == UNSET_SLOPE_OFFS) m_pre_drag_slope_offs = m_beam_slope_offs;
    double lastPx = 0.0, lastPy = 0.0;
    staff->getRelativePosition(0.0, lastY, &lastPx, &lastPy);
    double dv = py - lastPy;
    // The distance for one step grows with the beam: a length of 2 needs a movement of more than
    // 0.18. However far the pointer went, one call changes the slope by one step at most.
    double t = SLOPE_STEP_FACTOR * m_beam->getXLength();
    bool stepped = false;
    // Down lowers the right end, up raises it.
    if (dv > t) {
        m_beam_slope_offs--;
        stepped = true;
    } else if (dv < -t) {
        m_beam_slope_offs++;
        stepped = true;
    }
    if (m_beam_slope_offs < -MAX_SLOPE_OFFS) m_beam_slope_offs = -MAX_SLOPE_OFFS;
    if (m_beam_slope_offs > MAX_SLOPE_OFFS) m_beam_slope_offs = MAX_SLOPE_OFFS;
    m_beam->computeBeam(voiceIndexOf(this));
    return stepped;
}

bool KivChordOrRest::testXShift(double x)
{
    KivStaff *staff = getStaff();
    if (staff == nullptr) return false;
    double px = 0.0, py = 0.0;
    staff->getRelativePosition(x, 0.0, &px, &py);
    if (!std::isfinite(px) || !(std::fabs(px - m_xpos) > X_SHIFT_THRESHOLD)) return false;
    m_pending_x = px;
    return true;
}

bool KivChordOrRest::applyXMove()
{
    if (m_pending_x < 0.0) return false;
    double x = m_pending_x;
    bool moved = m_voice != nullptr && m_voice->setNewXpos(this, x);
    // Cleared whether or not the voice accepted the move, and before the repositioning below, so
    // drawnX goes back to the stored position.
    m_pending_x = -1.0;
    if (!moved) {
        KivMainWindow *window = getMainWindow();
        if (window != nullptr) window->reposit(nullptr, getPage(), nullptr, false);
    }
    return moved;
}

void KivChordOrRest::hideRest(KivCommandList *commandList, bool unhide)
{
    // Rests hidden automatically are left alone, so the user's hidden bit is never changed on
    // them.
    if (commandList == nullptr || m_type != TYPE_REST || m_auto_hidden) return;
    uint32_t status = unhide ? (m_status & ~STAT_HIDDEN) : (m_status | STAT_HIDDEN);
    addExecuted(commandList, new KivChangeChordOrRestStatusCommand(this, status));
}

// For a beam the direction is stored on its first chord, even when the last one was picked. Inner
// chords do nothing.
void KivChordOrRest::flipStem(KivCommandList *commandList)
{
    if (commandList == nullptr) return;
    if (m_beam == nullptr) {
        addExecuted(commandList, new KivChangeChordOrRestStatusCommand(this, flippedStatus(m_status)));
        return;
    }
    bool first = m_beam->isFirstInBeam(this);
    bool last = m_beam->isLastInBeam(this);
    if (!first && !last) return;
    KivChordOrRest *statusChord = first ? this : m_beam->getFirst();
    KivChordOrRest *partner = first ? m_beam->getLast() : m_beam->getFirst();
    if (statusChord == nullptr || partner == nullptr) return;
    uint32_t status = flippedStatus(statusChord->m_status);
    addExecuted(commandList, new KivChangeChordOrRestStatusCommand(statusChord, status));
    // Compared after the status command has run. If the beam already points the new way, the
    // offsets at its ends fit and stay as they are.
    if (((status & STAT_UP) != 0) == m_beam->m_up) return;
    addExecuted(commandList, new KivFlipValuesCommand(this));
    // In a beam with a single chord the partner is the chord itself, and its values must not be
    // flipped twice.
    if (partner != this) addExecuted(commandList, new KivFlipValuesCommand(partner));
}

// From either end of a beam both ends are reset, since one holds the offset and the other the
// slope. For an inner chord the partner stays null and only its own constraints go.
void KivChordOrRest::removeConstraints(KivCommandList *commandList)
{
    if (commandList == nullptr) return;
    addRemoveConstraints(commandList, this);
    if (m_beam == nullptr) return;
    KivChordOrRest *partner = nullptr;
    if (m_beam->isFirstInBeam(this))
        partner = m_beam->getLast();
    else if (m_beam->isLastInBeam(this))
        partner = m_beam->getFirst();
    if (partner != this) addRemoveConstraints(commandList, partner);
}

// The caller keeps *handled across calls for several elements and owns the list. With execute
// false the commands are only collected and the score stays unchanged.
void KivChordOrRest::collectFreePlaceableRemoveCommands(KivCommandList *commandList, GList **handled,
                                                       bool execute)
{
    if (commandList == nullptr || handled == nullptr) return;
    // An executed removal detaches the placeable from this element's list: walk a copy.
    GList *placeables = g_list_copy(m_free_placeables);
    // The copy holds pointers only, and p is read even when an earlier group has already removed
    // it, so an executed removal must leave the object alive.
    for (GList *l = placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *p = (KivFreeReplaceable *) l->data;
        if (p == nullptr) continue;
        // A slur or line goes with all its points.
        KivFreeReplaceable *group[3] = {p, nullptr, nullptr};
        if (p->getType() == FREE_PLACEABLE_SLUR_POINT && ((KivSlurPoint *) p)->m_slur != nullptr) {
            KivSlur *slur = ((KivSlurPoint *) p)->m_slur;
            for (int i = 0; i < 3; i++) group[i] = slur->m_points[i];
        } else if (p->getType() == FREE_PLACEABLE_LINE_POINT && ((KivLinePoint *) p)->m_line != nullptr) {
            KivLine *line = ((KivLinePoint *) p)->m_line;
            group[0] = line->m_start;
            group[1] = line->m_end;
            group[2] = line->getMiddle();
        }
        for (KivFreeReplaceable *member : group) {
            // Points of one slur can hang on different elements. The first one visited adds
            // commands for all its points, and later visits find them in *handled and add nothing.
            // Unused places in the group are null and skipped.
            if (member == nullptr || g_list_find(*handled, member) != nullptr) continue;
            *handled = g_list_append(*handled, member);
            KivCommand *command = new KivRemoveFreePlaceableCommand(member);
            if (execute) command->execute(false);
            commandList->addCommand(command);
        }
    }
    // Frees the copied list nodes, not the placeables they point to.
    g_list_free(placeables);
}
