// Drawing of one staff of a system: lines, start clef, key and time signature, voices, bar
// lines and staff elements; the names and voice texts in the second pass.

#include "score/KivStaff.h"

#include <algorithm>
#include <cstdlib>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"


namespace {

constexpr int KEYSIG_ROWS = 8;          // clef kinds TREBLE_CLEF..NEUTRAL_CLEF3
constexpr int KEYSIG_LENGTH = 7;
constexpr double KEYSIG_STEP = 0.1914;
constexpr double LINE_DISTANCE = 0.11;

const int sharp_lines[KEYSIG_ROWS][KEYSIG_LENGTH] = {
    {8, 5, 9, 6, 3, 7, 4},   // treble
    {6, 3, 7, 4, 1, 5, 2},   // bass
    {7, 4, 8, 5, 2, 6, 3},   // alto
    {3, 0, 4, 1, 5, 2, 6},   // soprano
    {9, 6, 3, 7, 4, 8, 5},   // tenor
    {8, 5, 9, 6, 3, 7, 4},   // neutral 1: as treble
    {6, 3, 7, 4, 1, 5, 2},   // neutral 2: as bass
    {8, 5, 9, 6, 3, 7, 4},   // drum staff: as treble
};

const int flat_lines[KEYSIG_ROWS][KEYSIG_LENGTH] = {
    {4, 7, 3, 6, 2, 5, 1},
    {2, 5, 1, 4, 0, 3, -1},
    {3, 6, 2, 5, 1, 4, 0},
    {6, 2, 5, 1, 4, 0, 3},
    {5, 8, 4, 7, 3, 6, 2},
    {4, 7, 3, 6, 2, 5, 1},
    {2, 5, 1, 4, 0, 3, -1},
    {4, 7, 3, 6, 2, 5, 1},
};

constexpr int GLYPH_TREBLE = 68;
constexpr int GLYPH_BASS = 69;
constexpr int GLYPH_C_CLEF = 67;
constexpr int GLYPH_NEUTRAL = 93;
constexpr int GLYPH_OCTAVE_MARK = 94;
constexpr int GLYPH_SHARP = 65;
constexpr int GLYPH_FLAT = 82;
constexpr int GLYPH_COMMON_TIME = 122;
constexpr int GLYPH_CUT_TIME = 123;
constexpr int GLYPH_DIGIT_0 = 49;

bool isNeutral(int kind) { return kind >= NEUTRAL_CLEF1 && kind <= NEUTRAL_CLEF3; }

// The view frame of one staff: staff-unit points to view points.
struct StaffFrame {
    cairo_t *cr;
    double cx, zoom, scroll_x, scroll_y, system_y;

    // Offsets are added in staff units, then zoomed, and the scroll comes off last because it is
    // in view units: cx 1, x 2, zoom 50 and scroll 30 give 3 * 50 - 30 = 120.
    double X(double x) const { return (cx + x) * zoom - scroll_x; }
    double Y(double y) const { return (system_y + y) * zoom - scroll_y; }
    void glyph(int index, double x, double y) const { KivResource::showGlyph(cr, (unsigned long) index, X(x), Y(y)); }
    // A number of one or two digits centred at x (tens at x - 0.088, units at x + 0.088).
    void number(int value, double x, double y) const
    {
        // Keeps the glyph index within the ten digits: a negative value shows 0, and of a larger
        // one the last two digits remain, so 112 is drawn as 12.
        if (value < 0) value = 0;
        value %= 100;
        if (value < 10) {
            glyph(GLYPH_DIGIT_0 + value, x, y);
        } else {
            glyph(GLYPH_DIGIT_0 + value / 10, x - 0.088, y);
            glyph(GLYPH_DIGIT_0 + value % 10, x + 0.088, y);
        }
    }
};

}   // namespace

int KivStaff::getKeysigLine(int clefKind, bool flats, int index)
{
    // -1000 marks a bad index, since -1 is a valid line in the flat table.
    if (index < 0 || index >= KEYSIG_LENGTH) return -1000;
    if (clefKind < 0 || clefKind >= KEYSIG_ROWS) clefKind = TREBLE_CLEF;
    return flats ? flat_lines[clefKind][index] : sharp_lines[clefKind][index];
}

// Describes the old key's accidentals to cancel as the index range from *first up to, but not
// including, the returned count. From 4 sharps to 2 it gives 2 and 4, so indices 2 and 3 go; from
// 3 sharps to 2 flats it gives 0 and 3, so all three go.
int KivStaff::getCancelledAccidentals(int oldKey, int newKey, int *first)
{
    // Keys of the same sign share their leading accidentals, because sharps and flats each join in
    // a fixed order; a change of sign or a new key of 0 keeps nothing.
    const bool kept = (oldKey > 0 && newKey > 0) || (oldKey < 0 && newKey < 0);
    const int count = std::abs(oldKey);
    *first = kept ? std::min(std::abs(newKey), count) : 0;
    return count;
}

int KivStaff::getClefGlyph(int clefKind)
{
    switch (clefKind) {
    case TREBLE_CLEF: return GLYPH_TREBLE;
    case ALTO_CLEF:
    case SOPRAN_CLEF:
    case TENOR_CLEF: return GLYPH_C_CLEF;
    case NEUTRAL_CLEF1:
    case NEUTRAL_CLEF2:
    case NEUTRAL_CLEF3: return GLYPH_NEUTRAL;
    default: return GLYPH_BASS;
    }
}

double KivStaff::getClefOffset(int clefKind)
{
    // The three C clefs share one glyph, which needs no offset for the alto clef. y grows
    // downwards, so 0.44 lowers it by two staff lines and -0.22 raises it by one.
    if (clefKind == SOPRAN_CLEF) return 0.44;
    if (clefKind == TENOR_CLEF) return -0.22;
    return 0.0;
}

// On false dx and dy stay unwritten, so they may be read only after a true result, as draw() does.
// Either pointer may be null.
bool KivStaff::getOctaveMarkOffsets(int clefKind, int octaveShift, double *dx, double *dy)
{
    if (octaveShift != 12 && octaveShift != -12) return false;
    if (isNeutral(clefKind)) return false;
    bool down = octaveShift == -12;
    double x, y;
    switch (clefKind) {
    case TREBLE_CLEF:
        x = 0.0;
        y = down ? 0.8 : -1.05;
        break;
    case ALTO_CLEF:
    case SOPRAN_CLEF:
    case TENOR_CLEF:
        x = 0.15;
        y = down ? 0.5 : -0.7;
        break;
    default:   // bass, and any kind above the table
        x = 0.0;
        y = down ? 0.25 : -0.7;
        break;
    }
    if (dx) *dx = x;
    if (dy) *dy = y;
    return true;
}

// Works in staff units and converts through StaffFrame. The voices and the staff names decide
// whether drawTexts() has work. *secondPass is raised but never cleared here, so one flag can
// gather the answer of several staves.
void KivStaff::draw(cairo_t *cr, double barBottom, bool timeSig, double leftX, bool *secondPass)
{
    KivMainWindow *window = getMainWindow();
    KivPage *page = getPage();
    if (!cr || !window || !page || !m_system) return;
    const StaffFrame f = {cr, page->getContentXpos(), window->m_current_zoom, window->getScrollX(),
                          window->getScrollY(), m_system->m_ypos};
    const double Z = f.zoom;
    const double B = getBottomPos();

    // Lines.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.02 * Z);
    for (int i = 0; i < 5; i++) {
        double y = m_ypos + 0.22 * i;
        cairo_move_to(cr, f.X(leftX), f.Y(y));
        cairo_line_to(cr, f.X(m_width), f.Y(y));
    }
    cairo_stroke(cr);

    // Start clef.
    const double clefX = leftX + 0.5;
    const double clefY = B + getClefOffset(m_clef_type) - 0.33;
    f.glyph(getClefGlyph(m_clef_type), clefX, clefY);
    double dx, dy;
    if (getOctaveMarkOffsets(m_clef_type, m_clef_octave_shift, &dx, &dy))
        f.glyph(GLYPH_OCTAVE_MARK, clefX + dx, clefY + dy);

    // Start key.
    double x = leftX + 0.9;
    int count = m_keysig < 0 ? -m_keysig : m_keysig;
    if (count > KEYSIG_LENGTH) count = KEYSIG_LENGTH;
    for (int i = 0; i < count; i++) {
        int line = getKeysigLine(m_clef_type, m_keysig < 0, i);
        f.glyph(m_keysig < 0 ? GLYPH_FLAT : GLYPH_SHARP, x, B - line * LINE_DISTANCE);
        // After the loop x is where the time signature goes: leftX + 0.9 without a key, leftX +
        // 1.4742 with three accidentals.
        x += KEYSIG_STEP;
    }

    // Time signature.
    const int first = m_system->getNumberOfFirstMeasure();
    if (timeSig || window->isTimesigOnlyMeasure(first)) {
        int symbol = window->getTimesigSymbolAt(first);
        if (symbol == TIMESIG_COMMON) {
            f.glyph(GLYPH_COMMON_TIME, x, B - 0.33);
        } else if (symbol == TIMESIG_CUT) {
            f.glyph(GLYPH_CUT_TIME, x, B - 0.33);
        } else {
            f.number(window->getNumeratorAt(first), x, B - 0.352);
            f.number(window->getDenominatorAt(first), x, B + 0.088);
        }
    }

    // Voices.
    m_has_second_pass = false;
    for (KivVoice *voice : m_voices)
        if (voice) voice->draw(cr, &m_has_second_pass);

    // Bar lines of every measure of the system.
    const int last = m_system->clampMeasureIndex(m_system->m_measure_count + m_system->m_extra_measures);
    const bool courtesy = m_system->m_extra_measures != 0;
    // The upper bound is included: with four measures and no courtesy measure, records 0 to 4 are
    // visited, the last being the closing record.
    for (int i = 0; i <= last; i++) {
        KivMeasure *measure = m_system->getMeasureRecord(i);
        int position = i == 0 ? 1 : (i == last ? 2 : 0);
        // For the first record leftX goes into the origin and comes off the bar position, so their
        // sum, cx + m_system_start + 0.132, does not depend on it.
        double xorigin = i == 0 ? f.cx + leftX : f.cx;
        double barPos = i == 0 ? m_system->m_system_start + 0.132 - leftX : m_width;
        bool alternativeOpen = (window->getAlternativeState(measure->m_measure_number) & 0xff) != 0;
        measure->draw(cr, position, barPos, xorigin, f.system_y, m_ypos - 0.01, barBottom + 0.01, B,
                      f.scroll_x, f.scroll_y, m_top_y_border, Z, window->m_zoom_level, alternativeOpen, courtesy);
    }

    // Staff elements; a clef at the system's start is the start clef drawn above.
    bool elementTexts = false;
    for (GList *l = m_staff_elements; l; l = l->next) {
        KivChordOrRest *element = static_cast<KivChordOrRest *>(l->data);
        if (element->m_type == TYPE_CLEF && element->m_midi_time == 0) continue;
        element->draw(cr, &elementTexts);
    }

    // The number indexes a fixed array of contexts, hence the range test. A staff with either name
    // needs the second pass even when no voice asks for it.
    if (m_staff_number >= 0 && m_staff_number < MAX_STAFFS) {
        const StaffContext &context = window->m_staff_contexts[m_staff_number];
        if (context.m_staff_name || context.m_staff_short_name) m_has_second_pass = true;
    }
    if (m_has_second_pass && secondPass) *secondPass = true;
}

// Has to follow draw(), which sets m_has_second_pass; without that flag nothing is done.
void KivStaff::drawTexts(cairo_t *cr, bool firstSystem, double scale)
{
    if (!m_has_second_pass) return;
    KivMainWindow *window = getMainWindow();
    KivPage *page = getPage();
    if (!cr || !window || !page || !m_system) return;
    if (m_staff_number >= 0 && m_staff_number < MAX_STAFFS) {
        const StaffContext &context = window->m_staff_contexts[m_staff_number];
        KivPangoCairoText *name = firstSystem ? context.m_staff_name : context.m_staff_short_name;
        if (name) {
            const double Z = window->m_current_zoom;
            double width = firstSystem ? window->m_name_indents.m_long_names_width
                                       : window->m_name_indents.m_short_names_width;
            // Names are right-aligned: with a column of 120 and a name 80 wide the text starts at
            // 40, before the scaled page offset is added.
            double x = width - name->getDisplayWidth() + scale * (page->getContentXpos() * Z - window->getScrollX());
            double y = scale * ((m_system->m_ypos + m_ypos + 0.44) * Z - window->getScrollY());
            name->draw(cr, x, y, Z, scale);
        }
    }
    for (KivVoice *voice : m_voices)
        if (voice) voice->drawTexts(cr, scale);
}
