// Geometry of an element: stem direction and stem ends, the sides of the note heads, the
// stacking of articulation, ornament and pedal signs, the box used by the spacing and the hit
// tests, the vertical extent used by the staff layout and the shifts between voices.

#include <cmath>
#include <cstring>

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// Note positions count in steps of 0.11, half a staff space, so position p lies at -p * 0.11: the
// bottom line at 0, the top line (8) at -0.88. Negative y is up.
constexpr double LINE_DIST = 0.11;
constexpr double STEM_LEFT_SHIFT = 0.264;
constexpr double REST_Y = -0.33;
constexpr double EXTENSION_32 = 0.1914;
constexpr double EXTENSION_64 = 0.3828;

// Stem extension of the tremolo length: 32nds and 64ths need room for their flags.
double stemExtension(unsigned int tremoloLength)
{
    if (tremoloLength == NOTE_64) return EXTENSION_64;
    if (tremoloLength == NOTE_32) return EXTENSION_32;
    return 0.0;
}

int zoomLevelOf(KivMainWindow *window)
{
    int level = window != nullptr ? window->m_zoom_level : KivResource::DEFAULT_ZOOM_LEVEL;
    if (level < 0 || level >= KivResource::ZOOM_LEVEL_COUNT) level = KivResource::DEFAULT_ZOOM_LEVEL;
    return level;
}

// Extents of a music-font glyph in font units of a zoom level; all zero while no font is loaded.
cairo_text_extents_t glyphExtents(int level, int glyph)
{
    cairo_text_extents_t extents = {};
    if (KivResource::m_font_face == nullptr) return extents;
    extents = *KivResource::getGlyphExtents(level, glyph);
    return extents;
}

int restGlyph(unsigned int length)
{
    switch (length) {
    case WHOLE_NOTE: return 75;
    case NOTE_2: return 76;
    case NOTE_4: return 77;
    case NOTE_8: return 78;
    case NOTE_16: return 79;
    case NOTE_32: return 80;
    case NOTE_64: return 81;
    default: return 77;   // no other rest length exists; a damaged value gets the quarter's box
    }
}

struct SignBit {
    unsigned int bit;
    int sign;
};

const SignBit near_head_signs[] = {
    {STAT_STACC, STACK_STACC},       {STAT_STACCATISSIMO, STACK_STACCATISSIMO},
    {STAT_TENUTO, STACK_TENUTO},     {STAT_SFORZANDO, STACK_SFORZANDO},
    {STAT_SFORZATO, STACK_SFORZATO},
};

// step is the room the sign takes, added to the heap before the next sign is placed.
struct FarSign {
    unsigned int bit;
    int sign;
    double step;
};

// The far signs in stacking order; STAT_OPEN's place may go to the hi-hat sign.
const FarSign far_signs[] = {
    {STAT_BOW_UP, STACK_BOW_UP, 0.55}, {STAT_BOW_DOWN, STACK_BOW_DOWN, 0.55}, {STAT_TRILL, STACK_TRILL, 0.44},
    {STAT_OPEN, STACK_OPEN, 0.44},     {STAT_PRALL, STACK_PRALL, 0.44},       {STAT_MORDENT, STACK_MORDENT, 0.44},
    {STAT_TURN, STACK_TURN, 0.44},     {STAT_REVTURN, STACK_REVTURN, 0.44},   {STAT_FERMATA, STACK_FERMATA, 0.616},
};

const SignBit pedal_signs[] = {{STAT_PED_ON, STACK_PED_ON}, {STAT_PED_OFF, STACK_PED_OFF}};

double lowestNoteY(KivChordOrRest *element)
{
    // Relies on the list being sorted from low to high; an element without notes answers with its
    // own m_ypos.
    KivNote *note = element->getFirstNote();
    return note != nullptr ? note->getYpos() : element->m_ypos;
}

double highestNoteY(KivChordOrRest *element)
{
    GList *last = g_list_last(element->m_notes);
    return last != nullptr ? ((KivNote *) last->data)->getYpos() : element->m_ypos;
}

KivNote *lastNote(KivChordOrRest *element)
{
    GList *last = g_list_last(element->m_notes);
    return last != nullptr ? (KivNote *) last->data : nullptr;
}

int voiceIndexOf(KivChordOrRest *element)
{
    if (element->m_voice == nullptr || element->m_voice->m_staff == nullptr) return -1;
    return element->m_voice->m_staff->m_staff_number * VOICES_PER_STAFF + element->m_voice->m_voice_nr;
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Stem queries

bool KivChordOrRest::getStemDirection()
{
    if (m_beam != nullptr) return m_beam->m_up;
    return (m_status & STAT_UP) != 0;
}

double KivChordOrRest::getStemX()
{
    double x = m_xpos + m_x_shift;
    if (m_type == TYPE_GRACE) x += 0.06;
    if (m_stem_left) x -= STEM_LEFT_SHIFT;
    return x;
}

double KivChordOrRest::getStemXFor(bool up)
{
    // Answers for a direction the chord need not have, so it works from the note positions and not
    // from m_stem_left.
    double x = m_xpos + m_x_shift;
    if (m_type == TYPE_GRACE) x += 0.06;
    if (up || m_notes == nullptr) return x;
    // Stem down: the stem moves left unless a second puts a head on the left side
    // (as xPositNotes places the heads).
    int previous = 100;
    for (GList *l = g_list_last(m_notes); l != nullptr; l = l->prev) {
        int line = ((KivNote *) l->data)->m_line;
        // Positions 6, 4, 2 keep gaps of 2 and the stem moves left; 5 and 4 form a second, so x
        // stays. Equal positions count like a second. The start value 100 keeps the top note from
        // matching.
        if (previous - line <= 1) return x;
        previous = line;
    }
    return x - STEM_LEFT_SHIFT;
}

unsigned int KivChordOrRest::getTremoloLength()
{
    // Longer notes have larger values, so the smaller of the two is the one with more flags: a
    // quarter with STAT_TREMOLO2 counts as NOTE_16, while a 32nd with STAT_TREMOLO1 stays a 32nd.
    // Whole notes and longer have no stem and pass unchanged.
    if (m_length >= WHOLE_NOTE) return m_length;
    unsigned int limit;
    switch (m_status & TREMOLO_MASK) {
    case STAT_TREMOLO1: limit = NOTE_8; break;
    case STAT_TREMOLO2: limit = NOTE_16; break;
    case STAT_TREMOLO3: limit = NOTE_32; break;
    case STAT_TREMOLO4: limit = NOTE_64; break;
    default: return m_length;
    }
    return m_length < limit ? m_length : limit;
}

double KivChordOrRest::getStemBottom()
{
    return lowestNoteY(this) + m_stem_height + stemExtension(getTremoloLength());
}

double KivChordOrRest::getStemTop()
{
    if (m_type == TYPE_GRACE) return highestNoteY(this) - 0.5;
    return highestNoteY(this) - m_stem_height - stemExtension(getTremoloLength());
}

double KivChordOrRest::getBottomY()
{
    if (m_type == TYPE_REST) return REST_Y;
    // With the stem up the low end is the head, with 0.1 added for its lower half; otherwise the
    // beam or the free stem end is the low end. getTopY is the mirror image.
    if (getStemDirection()) return lowestNoteY(this) + 0.1;
    if (m_beam != nullptr) return m_beam->getBottomY();
    return getStemBottom();
}

double KivChordOrRest::getTopY()
{
    if (m_type == TYPE_REST) return REST_Y;
    if (!getStemDirection()) return highestNoteY(this) - 0.1;
    if (m_beam != nullptr) return m_beam->getTopY();
    return highestNoteY(this) - m_stem_height - stemExtension(getTremoloLength());
}

double KivChordOrRest::getStemStartY() { return getStemDirection() ? lowestNoteY(this) : highestNoteY(this); }

int KivChordOrRest::getOuterLine()
{
    // The outer line is that of the head at the far end from the stem tip, where the near-head
    // signs go. 0 is also a valid position, so callers cannot tell an empty chord by it.
    if (m_type != TYPE_CHORD || m_notes == nullptr) return 0;
    KivNote *note = getStemDirection() ? getFirstNote() : lastNote(this);
    return note->m_line;
}

int KivChordOrRest::getFlagCount(unsigned int length)
{
    switch (length) {
    case NOTE_64: return 4;
    case NOTE_32: return 3;
    case NOTE_16: return 2;
    case NOTE_8: return 1;
    default: return 0;
    }
}

int KivChordOrRest::getTremoloStrokeCount() const
{
    switch (m_status & TREMOLO_MASK) {
    case STAT_TREMOLO1: return 1;
    case STAT_TREMOLO2: return 2;
    case STAT_TREMOLO3: return 3;
    case STAT_TREMOLO4: return 4;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Head sides and stacked signs

void KivChordOrRest::sortNotes() { m_notes = g_list_sort(m_notes, KivNote::compareLines); }

bool KivChordOrRest::getSignYpos(int sign, double *y) const
{
    // An entry counts from 1 and its sign tells the side: 2 is the second row above, -2 the second
    // row below, 0 no place. The counts are checked too, and y is left alone on false.
    if (sign < 0 || sign >= STACK_SIGN_COUNT) return false;
    int entry = m_sign_entry[sign];
    if (entry > 0) {
        if (entry - 1 >= m_sign_count_above || entry - 1 >= MAX_SIGNS) return false;
        *y = m_sign_ypos_above[entry - 1];
        return true;
    }
    if (entry < 0) {
        if (-entry - 1 >= m_sign_count_below || -entry - 1 >= MAX_SIGNS) return false;
        *y = m_sign_ypos_below[-entry - 1];
        return true;
    }
    return false;
}

namespace {

// Enters a sign into one side's array and records its entry; a full side takes no more.
bool stackSign(KivChordOrRest *element, bool below, int sign, double y)
{
    int &count = below ? element->m_sign_count_below : element->m_sign_count_above;
    KivSignRow &array = below ? element->m_sign_ypos_below : element->m_sign_ypos_above;
    if (count < 0 || count >= MAX_SIGNS) return false;
    array[count] = y;
    count++;
    // count was raised already, so the first row is stored as 1 or -1, which keeps 0 free for no
    // place. A sign of -1 takes a row without an entry; the caller enters it by hand.
    if (sign >= 0 && sign < STACK_SIGN_COUNT) element->m_sign_entry[sign] = (signed char) (below ? -count : count);
    return true;
}

}   // namespace

// Places the heads beside the stem, then stacks the signs. Notes must be sorted and the beam, if
// there is one, computed, since both the direction and the stem end are read from it. The rows are
// rebuilt from nothing, so the call may be repeated.
void KivChordOrRest::xPositNotes()
{
    m_sign_count_above = 0;
    m_sign_count_below = 0;
    memset(m_sign_entry, 0, sizeof(m_sign_entry));
    if (m_notes == nullptr) {
        m_stem_left = false;
        return;
    }
    bool up = m_beam != nullptr ? m_beam->m_up : (m_status & STAT_UP) != 0;
    m_has_open_hihat = false;
    m_has_closed_hihat = false;
    KivNote *headEnd;
    KivNote *stemEnd;
    int d;
    if (!up) {
        // Starts from a chord without seconds, where the stem moves left and the heads keep the
        // left side; the first second met sends the stem back and splits the heads over both
        // sides.
        m_stem_left = true;
        int previous = 100;
        bool cluster = false;
        for (GList *l = g_list_last(m_notes); l != nullptr; l = l->prev) {
            KivNote *note = (KivNote *) l->data;
            if (note->m_note_head == OPEN_HIGH_HAT) m_has_open_hihat = true;
            if (note->m_note_head == CLOSED_HIGH_HAT) m_has_closed_hihat = true;
            // Heads in a run of seconds alternate, because cluster is cleared after the head that
            // follows a displaced one. Positions 6, 5, 4 go right, left, right.
            if (cluster || previous - note->m_line > 1) {
                note->setHeadSide(true);
                cluster = false;
            } else {
                // A second below a head on the right side goes to the left.
                note->setHeadSide(false);
                cluster = true;
                m_stem_left = false;
            }
            previous = note->m_line;
        }
        if (m_stem_left)
            for (GList *l = m_notes; l != nullptr; l = l->next) ((KivNote *) l->data)->setHeadSide(false);
        headEnd = lastNote(this);
        stemEnd = getFirstNote();
        d = 1;
    } else {
        int previous = -100;
        bool cluster = false;
        for (GList *l = m_notes; l != nullptr; l = l->next) {
            KivNote *note = (KivNote *) l->data;
            if (note->m_note_head == OPEN_HIGH_HAT) m_has_open_hihat = true;
            if (note->m_note_head == CLOSED_HIGH_HAT) m_has_closed_hihat = true;
            if (cluster || note->m_line - previous > 1) {
                note->setHeadSide(false);
                cluster = false;
                m_stem_left = false;
            } else {
                note->setHeadSide(true);
                cluster = true;
            }
            previous = note->m_line;
        }
        headEnd = getFirstNote();
        stemEnd = lastNote(this);
        d = -1;
    }

    double c;
    // c is the y of the stem end: on the beam, at the outermost head for notes without a stem, or
    // m_stem_height beyond it.
    if (m_beam != nullptr) c = m_beam->getYPosAt(m_xpos + m_x_shift);
    else if (m_length >= WHOLE_NOTE) c = stemEnd->getYpos();
    else c = stemEnd->getYpos() + d * m_stem_height;

    double a = 0.0;
    double b = 0.0;
    int headLine = headEnd->m_line;
    for (const SignBit &s : near_head_signs) {
        if ((m_status & s.bit) == 0) continue;
        // Signs start two positions beyond the head at the end without the stem. With the stem
        // down and the top head at 4, e is 6, a staff line, so it becomes 7 and y is -0.77; a
        // second sign lands at -0.99. With a head at 7, e is 9, outside the staff, and stays.
        int e = 2 * d + headLine;
        if (e >= 0 && e <= 8 && e % 2 == 0) e += d;   // off the staff line into the space
        if (d == 1) {
            stackSign(this, false, s.sign, -e * LINE_DIST - a);
            a += 0.22;
        } else {
            stackSign(this, true, s.sign, -e * LINE_DIST + b);
            b += 0.22;
        }
    }

    // Far signs stand above the stem end or two positions above the top head, but not lower than
    // -1.1, one space above the staff. Stem down, head at 4 and one staccato: low is -1.1 and a is
    // 0.22, so a trill goes to -1.32 and a fermata to -1.76.
    double base = up ? c - 0.22 : -(2 + headLine) * LINE_DIST;
    double low = base < -1.1 ? base : -1.1;
    bool hihat = m_has_open_hihat || m_has_closed_hihat;
    for (const FarSign &s : far_signs) {
        if (s.bit == STAT_OPEN && hihat) {
            // Both hi-hat signs share the place.
            if (!stackSign(this, false, -1, low)) continue;
            if (m_has_open_hihat) m_sign_entry[STACK_OPEN_HIHAT] = (signed char) m_sign_count_above;
            if (m_has_closed_hihat) m_sign_entry[STACK_CLOSED_HIHAT] = (signed char) m_sign_count_above;
            continue;
        }
        if ((m_status & s.bit) == 0) continue;
        stackSign(this, false, s.sign, low - a);
        a += s.step;
    }

    // Pedal signs mirror this below: 0.22 under the stem end or the lowest head, at least 0.22
    // under the bottom line, then b further for near signs already there. A lowest head at -2
    // gives 0.44.
    base = up ? (2 - headLine) * LINE_DIST : c + 0.22;
    double high = base > 0.22 ? base : 0.22;
    for (const SignBit &s : pedal_signs) {
        if ((m_status & s.bit) == 0) continue;
        stackSign(this, true, s.sign, high + b);
        b += 0.44;
    }
}

// ---------------------------------------------------------------------------------------------
// Boxes

void KivChordOrRest::computeBbox()
{
    // x in the box counts from the element's own position, y from the bottom staff line. Glyph
    // extents are in font units and are divided by the zoom to get staff units.
    // m_bbox_spacing_width, which computeSecondShift reads, differs from m_bbox_width only under
    // wide lyrics.
    KivMainWindow *window = getMainWindow();
    int level = zoomLevelOf(window);
    double zoom = KivResource::getZoomLevel(level);
    switch (m_type) {
    case TYPE_REST: {
        cairo_text_extents_t ext = glyphExtents(level, restGlyph(m_length));
        double xBearing = ext.x_bearing;
        double width = ext.width;
        if (m_length == NOTE_2) {
            xBearing -= 3.2;
            width += 6.4;
        }
        m_bbox_xpos = xBearing / zoom;
        m_bbox_ypos = ext.y_bearing / zoom + m_ypos;
        m_bbox_width = m_bbox_spacing_width = width / zoom;
        m_bbox_height = ext.height / zoom;
        double d0 = m_length == WHOLE_NOTE ? -0.04774 : (m_length == NOTE_2 ? 0.044 : 0.0);
        double dots = 0.0;
        if (m_dot_count == 1) dots = d0 + 0.2959;
        else if (m_dot_count == 2) dots = d0 + 0.6952;
        m_bbox_width += dots;
        m_bbox_spacing_width += dots;
        return;
    }
    case TYPE_CHORD: {
        if (m_notes == nullptr) {
            m_bbox_xpos = 0.0;
            m_bbox_ypos = m_ypos;
            m_bbox_width = m_bbox_spacing_width = 0.0;
            m_bbox_height = 0.0;
            return;
        }
        double minx = 10000.0, miny = 10000.0, maxx = -10000.0, maxy = -10000.0;
        for (GList *l = m_notes; l != nullptr; l = l->next)
            ((KivNote *) l->data)->computeBbox(m_length, &minx, &miny, &maxx, &maxy);
        bool up = getStemDirection();
        // setStemDirection compares this with m_beam to see that a chord has left its beam since
        // its box was made.
        m_bbox_beamed = m_beam != nullptr;
        if (m_length < WHOLE_NOTE) {
            int d = up ? -1 : 1;
            int k = 0;
            // Only free stems are lengthened for 32nds and 64ths, by one or two steps of 0.1914; a
            // beamed chord uses the plain stem height as its extent.
            if (m_beam == nullptr) k = m_length == NOTE_64 ? 2 : (m_length == NOTE_32 ? 1 : 0);
            double stemEndY = (up ? highestNoteY(this) : lowestNoteY(this)) + d * (k * 0.1914 + m_stem_height);
            if (stemEndY < miny) miny = stemEndY;
            if (stemEndY > maxy) maxy = stemEndY;
            if (m_beam == nullptr && m_length < NOTE_4 && up && maxx < KivResource::m_stem_up_right_edge)
                maxx = KivResource::m_stem_up_right_edge;
        }
        if (m_status & STAT_ARPEGGIO) minx -= 0.3;
        // Tremolo strokes cross the stem and may be wider than the heads, so the box is widened to
        // at least 0.22 on both sides, or 0.44 to the left with the stem down.
        if ((m_status & TREMOLO_MASK) != 0 && m_length < WHOLE_NOTE) {
            if (up) {
                if (maxx < 0.22) maxx = 0.22;
                if (minx > -0.22) minx = -0.22;
            } else if (minx > -0.44) {
                minx = -0.44;
            }
        }
        m_bbox_xpos = minx;
        m_bbox_ypos = miny;
        m_bbox_width = m_bbox_spacing_width = maxx - minx;
        m_bbox_height = maxy - miny;

        double widest = 0.0;
        double textZoom = window != nullptr && window->m_current_zoom > 0.0 ? window->m_current_zoom : zoom;
        double scale = window != nullptr && window->m_current_scale > 0 ? window->m_current_scale / 50.0 : 1.0;
        for (int i = 0; i < LYRICS_LINE_COUNT; i++) {
            if (m_lyrics[i] == nullptr) continue;
            // Zoom and scale are divided out to bring the text width to staff units; the guards
            // above keep a missing window or a zero setting out of the division.
            double w = m_lyrics[i]->getWidth() / textZoom / scale;
            if (w > widest) widest = w;
        }
        if (widest > 0.0) {
            widest += 0.2;
            // Lyrics wider than the chord set a box centred on its position. A text of 1.2 becomes
            // 1.4 with the gap: x is -0.7, the width 1.4, and the spacing width grows by 0.5.
            if (m_bbox_width < widest) {
                m_bbox_width = widest;
                m_bbox_xpos = -widest / 2.0;
                m_bbox_spacing_width += widest / 2.0 - 0.2;
            }
        }
        return;
    }
    case TYPE_CLEF: {
        cairo_text_extents_t ext = glyphExtents(level, 69);
        m_bbox_xpos = ext.x_bearing / zoom;
        m_bbox_ypos = ext.y_bearing / zoom + m_ypos - 0.33;
        m_bbox_width = m_bbox_spacing_width = ext.width / zoom;
        m_bbox_height = ext.height / zoom;
        return;
    }
    case TYPE_KEYSIG: {
        // A key change keeps the new key in m_length and the old one in m_dot_count; the cast
        // brings back the sign of a negative key.
        int newKey = (int) m_length;
        int oldKey = m_dot_count;
        m_bbox_xpos = 0.0;
        m_bbox_ypos = -1.32;
        m_bbox_height = 1.54;
        int firstCancelled = 0;
        const int cancelledEnd = KivStaff::getCancelledAccidentals(oldKey, newKey, &firstCancelled);
        // Each accidental, new or cancelled, takes 0.1914. Key 2 with nothing to cancel is 0.3828
        // wide, plus 0.11 for a positive key, so 0.4928.
        m_bbox_width = (std::abs(newKey) + cancelledEnd - firstCancelled) * 0.1914;
        if (newKey > 0) m_bbox_width += 0.11;
        m_bbox_spacing_width = m_bbox_width;
        return;
    }
    case TYPE_GRACE: {
        cairo_text_extents_t ext = glyphExtents(level, 84);
        KivNote *first = getFirstNote();
        int line = first != nullptr ? first->m_line : 0;
        m_bbox_xpos = ext.x_bearing / zoom;
        m_bbox_ypos = ext.y_bearing / zoom - line * LINE_DIST;
        m_bbox_width = m_bbox_spacing_width = ext.width / zoom;
        m_bbox_height = ext.height / zoom;
        return;
    }
    case TYPE_STAFF_SIGN:
        m_bbox_xpos = -0.2;
        m_bbox_ypos = -1.32;
        m_bbox_width = m_bbox_spacing_width = 0.4;
        m_bbox_height = 0.44;
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Stem direction

GArray *KivChordOrRest::s_pending_beams = nullptr;

namespace {

// Kept between measures, so that collecting costs no allocation.
GArray *spare_pending_beams = nullptr;

struct PendingBeam {
    KivBeam *beam;
    int voiceIndex;
};

void computeOrDeferBeam(KivBeam *beam, int voiceIndex)
{
    GArray *pending = KivChordOrRest::s_pending_beams;
    if (pending == nullptr) {
        beam->computeBeam(voiceIndex);
        return;
    }
    // A beam is queued once however many of its chords ask; the voice index of the first request
    // stays.
    for (guint i = 0; i < pending->len; i++)
        if (g_array_index(pending, PendingBeam, i).beam == beam) return;
    PendingBeam entry = {beam, voiceIndex};
    g_array_append_val(pending, entry);
}

// Has to run before a beam is deleted, or computePendingBeams would follow a dead pointer.
void forgetPendingBeam(KivBeam *beam)
{
    GArray *pending = KivChordOrRest::s_pending_beams;
    if (pending == nullptr) return;
    for (guint i = 0; i < pending->len; i++)
        if (g_array_index(pending, PendingBeam, i).beam == beam) {
            g_array_remove_index(pending, i);
            return;
        }
}

} // namespace

void KivChordOrRest::computePendingBeams()
{
    GArray *pending = s_pending_beams;
    if (pending == nullptr) return;
    // The list is closed before the loop, so a request made while a beam is being computed is
    // served at once and does not grow the array being walked.
    s_pending_beams = nullptr;
    for (guint i = 0; i < pending->len; i++) {
        PendingBeam &entry = g_array_index(pending, PendingBeam, i);
        entry.beam->computeBeam(entry.voiceIndex);
        entry.beam->m_measured_up = entry.beam->m_up ? 1 : 0;
    }
    g_array_set_size(pending, 0);
    spare_pending_beams = pending;
}

void KivChordOrRest::deferBeams()
{
    // While a list is open a second call changes nothing, so queued beams are not lost.
    // computePendingBeams has to follow, or the queued beams stay uncomputed.
    if (s_pending_beams != nullptr) return;
    s_pending_beams = spare_pending_beams != nullptr ? spare_pending_beams
                                                    : g_array_new(FALSE, FALSE, sizeof(PendingBeam));
    spare_pending_beams = nullptr;
}

void KivChordOrRest::reconfigure()
{
    if (m_type == TYPE_REST) {
        if (getStemDirOfMeasure() == STEM_DIR_NONE && !(m_status & STAT_USER_PLACED_REST) && m_ypos != REST_Y) {
            m_ypos = REST_Y;
            computeBbox();
        }
        return;
    }
    if (m_notes == nullptr) return;
    sortNotes();
    long long sum = 0;
    long long count = 0;
    for (GList *l = m_notes; l != nullptr; l = l->next) {
        sum += ((KivNote *) l->data)->m_line;
        count++;
    }
    if (!(m_status & STAT_USER_STEM_DIR)) {
        int dir = getStemDirOfMeasure();
        // Compares the mean position with the middle line, 4, without dividing: positions 2 and 5
        // give 7 < 8, stem up; 3 and 5 give 8 < 8, which fails, stem down. Whole notes count as
        // up. A direction set by the measure comes first.
        bool up = dir == STEM_DIR_UP || (dir != STEM_DIR_DOWN && (sum < 4 * count || m_length == WHOLE_NOTE));
        uint32_t old = m_status;
        if (up) m_status |= STAT_UP;
        else m_status &= ~STAT_UP;
        if (old != m_status) {
            xPositNotes();
            computeBbox();
        }
    }
    if (m_beam == nullptr) return;
    if (m_length >= NOTE_4) {
        // Too long for a beam: leave it; a beam of fewer than two chords goes at once.
        KivBeam *beam = m_beam;
        beam->removeChord(this);
        // The chord must be out of the beam before the head placing below, which would otherwise
        // take its direction and stem end from it.
        m_beam = nullptr;
        if (beam->getChordCount() < 2) {
            forgetPendingBeam(beam);
            delete beam;
        } else {
            computeOrDeferBeam(beam, voiceIndexOf(this));
        }
        xPositNotes();
        computeBbox();
    } else {
        computeOrDeferBeam(m_beam, voiceIndexOf(this));
    }
}

void KivChordOrRest::reconfigureKeepingStem(uint32_t status)
{
    reconfigure();
    // reconfigure may have chosen another direction; only STAT_UP is taken back from status, and
    // head sides, signs and box are redone since they depend on it.
    m_status = (m_status & ~STAT_UP) | (status & STAT_UP);
    xPositNotes();
    computeBbox();
}

void KivChordOrRest::refreshBeam(bool show)
{
    if (m_beam) {
        KivStaff *staff = getStaff();
        int voiceIndex = (staff ? staff->m_staff_number : 0) * 4 + (m_voice ? m_voice->m_voice_nr : 0);
        // Computes at once, even while beams are being deferred. The chord is placed afterwards,
        // since the beam may have turned its stem or moved its end.
        m_beam->computeBeam(voiceIndex);
        xPositNotes();
        computeBbox();
    }
    if (!show) return;
    KivMainWindow *window = getMainWindow();
    if (window) window->showChord(this);
}

void KivChordOrRest::setStemDirection(int direction)
{
    if (m_type == TYPE_REST) {
        if (m_length == WHOLE_NOTE || !m_auto_hidden) return;
        // Only the rest that fills an upbeat keeps its filler mark.
        bool keep = false;
        KivMainWindow *window = getMainWindow();
        KivSystem *system = getSystem();
        if (window != nullptr && system != nullptr && window->m_upbeat_inverse != 0 &&
            system->isFirstSystemOfScore() && window->m_denominator > 0 && window->m_numerator > 0) {
            // In 3/4 with an upbeat of one quarter, the rest that begins at one quarter and lasts
            // a half is kept. measure > upbeat guards the unsigned subtraction.
            unsigned long long measure =
                (unsigned long long) window->m_numerator * WHOLE_NOTE / (unsigned long long) window->m_denominator;
            unsigned long long upbeat = window->m_upbeat_inverse;
            keep = measure > upbeat && m_midi_time == upbeat && getDuration(-1) == measure - upbeat;
        }
        if (!keep) m_auto_hidden = false;
        return;
    }
    // A chord that left its beam (a search, a move or a copy) gets its flag back.
    if (m_beam == nullptr && m_bbox_beamed) {
        xPositNotes();
        computeBbox();
    }
    // A beamed chord takes its direction from its beam, which a spacing pass computes anew
    // once (its group may be new, or its geometry reset by the search).
    const bool beamDue = m_beam != nullptr && s_pending_beams != nullptr;
    if (m_status & STAT_USER_STEM_DIR) {
        if (beamDue) computeOrDeferBeam(m_beam, voiceIndexOf(this));
        return;
    }
    if (direction == STEM_DIR_UP || direction == STEM_DIR_DOWN) {
        uint32_t old = m_status;
        if (direction == STEM_DIR_UP) m_status |= STAT_UP;
        else m_status &= ~STAT_UP;
        // STAT_UP is set before the beam is queued; head placing is left to the beam computation.
        if (beamDue) {
            computeOrDeferBeam(m_beam, voiceIndexOf(this));
            return;
        }
        if (old == m_status) return;
    } else {
        reconfigure();
        // The pending beam computation places the notes of its chords.
        if (m_beam != nullptr && s_pending_beams != nullptr) return;
    }
    xPositNotes();
    computeBbox();
}

// ---------------------------------------------------------------------------------------------
// Vertical extent and voice shifts

void KivChordOrRest::computeTopAndBottom(int *lyricsLines, double *top, double *bottom)
{
    if (m_type == TYPE_CHORD)
        for (int i = LYRICS_LINE_COUNT - 1; i >= 0; i--)
            if (m_lyrics[i] != nullptr) {
                // Counts up to the last line in use, so a text in line index 2 alone asks for 3
                // lines. The value only grows, letting a caller gather it over many elements.
                if (*lyricsLines < i + 1) *lyricsLines = i + 1;
                break;
            }

    if (m_type == TYPE_REST) {
        if (m_auto_hidden) {
            *top = 0.33;
            *bottom = 0.33;
        } else {
            *top = m_bbox_ypos + 0.88;
            *bottom = m_bbox_ypos + m_bbox_height + 0.88;
        }
    } else if ((m_type == TYPE_CHORD || m_type == TYPE_GRACE) && m_notes != nullptr) {
        bool up = getStemDirection();
        double headY = up ? lowestNoteY(this) : highestNoteY(this);
        double stemEndY = up ? highestNoteY(this) : lowestNoteY(this);
        // From here y counts from the top staff line, hence + 0.88. Stem down with the highest
        // head at -0.44: the head side is -0.44 - 0.28776 + 0.88 = 0.15224.
        double headSide = (up ? headY + 0.28776 : headY - 0.28776) + 0.88;
        double stemSide;
        if (m_length >= WHOLE_NOTE) {
            stemSide = stemEndY + 0.88;
        } else if (m_beam != nullptr) {
            stemSide = m_beam->getYPosAt(m_xpos + m_x_shift) + 0.88;
        } else {
            unsigned int t = getTremoloLength();
            double e = 0.0;
            if (t == NOTE_2 || t == NOTE_4 || t == NOTE_8 || t == NOTE_16) e = m_stem_height;
            else if (t == NOTE_64) e = m_stem_height + EXTENSION_64;
            else if (t == NOTE_32) e = m_stem_height + EXTENSION_32;
            stemSide = up ? stemEndY + 0.88 - e : stemEndY + 0.88 + e;
        }
        if (up) {
            *bottom = headSide;
            *top = stemSide;
        } else {
            *top = headSide;
            *bottom = stemSide;
        }
        // The last row entered stands for the whole stack. 0.66 is the 0.88 of the changed origin
        // less 0.22 for the sign itself: a sign at -1.32 puts the top at -0.66.
        if (m_sign_count_above > 0 && m_sign_count_above <= MAX_SIGNS) {
            double y = m_sign_ypos_above[m_sign_count_above - 1] + 0.66;
            if (y < *top) *top = y;
        }
        if (m_sign_count_below > 0 && m_sign_count_below <= MAX_SIGNS) {
            double y = m_sign_ypos_below[m_sign_count_below - 1] + 1.1;
            if (y > *bottom) *bottom = y;
        }
    }

    // The first chord diagram, spacer or chord name adds its own reach to the element's.
    for (GList *l = m_free_placeables; l != nullptr; l = l->next) {
        KivFreeReplaceable *placeable = (KivFreeReplaceable *) l->data;
        int type = placeable->getType();
        if (type != FREE_PLACEABLE_CHORD && type != FREE_PLACEABLE_SPACER && type != FREE_PLACEABLE_CHORD_NAME)
            continue;
        double y = placeable->getTopY();
        if (y < *top) *top = y;
        if (type != FREE_PLACEABLE_CHORD && y + 0.88 > *bottom) *bottom = y + 0.88;
        break;
    }
}

double KivChordOrRest::computeSecondShift(KivChordOrRest *other)
{
    other->m_x_shift = m_x_shift;
    bool second = false;
    for (GList *l = other->m_notes; l != nullptr && !second; l = l->next) {
        int line = ((KivNote *) l->data)->m_line;
        for (GList *k = m_notes; k != nullptr; k = k->next) {
            int diff = line - ((KivNote *) k->data)->m_line;
            // Only neighbouring positions collide this way; two heads at the same position do not
            // count.
            if (diff == 1 || diff == -1) {
                second = true;
                break;
            }
        }
    }
    if (second) {
        // Puts the other's left edge on this one's right edge: with no shift, this box from -0.1
        // with width 0.3 and the other starting at -0.1, the shift is 0.3.
        double candidate = m_x_shift + m_bbox_xpos + m_bbox_spacing_width - other->m_bbox_xpos;
        if (candidate > other->m_x_shift) other->m_x_shift = candidate;
    }
    return other->m_x_shift;
}

double KivChordOrRest::computeCollisionShift(KivChordOrRest *other, int mode)
{
    double thisTop = m_bbox_ypos;
    double thisBottom = m_bbox_ypos + m_bbox_height;
    double otherTop = other->m_bbox_ypos;
    double otherBottom = other->m_bbox_ypos + other->m_bbox_height;
    // -1.0 means no collision and cannot be confused with a result, as overlaps give zero or more.
    // Up and down, a gap under 0.1 counts as a hit; side by side, touching boxes are still clear.
    if (otherTop > thisBottom + 0.1 || thisTop > otherBottom + 0.1) return -1.0;
    double thisLeft = m_xpos + m_bbox_xpos;
    double otherLeft = other->m_xpos + other->m_bbox_xpos;
    if (thisLeft + m_bbox_width <= otherLeft || otherLeft + other->m_bbox_width <= thisLeft) return -1.0;
    // Mode 2 measures with this element above the other, the other modes with it below. A bottom
    // at 0.2 and a top at -0.1 give 0.4, which leaves a gap of 0.1.
    if (mode == 2) return thisBottom - otherTop + 0.1;
    return otherBottom - thisTop + 0.1;
}

double KivChordOrRest::beamDistance(bool first1, KivChordOrRest *other, bool first2)
{
    if (m_type == TYPE_REST || other->m_type == TYPE_REST) return 0.0;
    if (m_notes == nullptr || other->m_notes == nullptr) return 0.0;
    double f1 = first1 ? 1.0 : -1.0;
    double f2 = first2 ? 1.0 : -1.0;
    double yp = first1 ? lowestNoteY(this) : highestNoteY(this);
    double yq = first2 ? lowestNoteY(other) : highestNoteY(other);
    // Adds the distances from each stem end to the other chord's outer note; a true flag means
    // stem down from the lowest note. With stems of 0.77, this one down from -0.44 and the other
    // up from -0.22, both terms are 0.55 and the sum is 1.1. This chord's stem height serves for
    // both.
    return std::fabs(m_stem_height * f1 + yp - yq) + std::fabs(yq + f2 * m_stem_height - yp);
}

void KivChordOrRest::collectNotesWithAccidentals(int *count, KivNote **notes)
{
    // count is handed on from note to note and not reset here, so the caller must set it before
    // the first call.
    for (GList *l = m_notes; l != nullptr; l = l->next) ((KivNote *) l->data)->collectIfAccidental(count, notes);
}
