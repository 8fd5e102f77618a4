/*
 * Lays out and draws a measure together with the bar line, repeat, alternative bracket and time
 * signature at its start. setMeasureNumber links the measure to its special record, and the
 * spacing, hit test and drawing depend on that link. placeElements then turns the end of the
 * preceding music into m_start_x and m_end_x, which spread, the hit tests and draw use, so
 * numbering and placing have to come first. Lengths are in staff units and become pixels in
 * BarFrame.
 */
#include "score/KivMeasure.h"

#include <cmath>
#include <cstdio>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

const double NEAR_BAR = 0.4;
const double PLAIN_SPACE = 0.1628;

// One integer packs four things: the bar kind under its mask, the alternative that starts from bit
// 8, the one that ends from bit 16, and the time signature flag in the top byte.
int barKind(int type) { return type & SPEC_MEASURE_BAR_MASK; }
bool hasTimeSignature(int type) { return ((unsigned int)type >> 24) == 1; }
int alternativeStart(int type) { return (type & SPEC_MEASURE_START_MASK) >> 8; }
int alternativeEnd(int type) { return (type & SPEC_MEASURE_END_MASK) >> 16; }

// View coordinates of one staff's bar line area.
struct BarFrame {
    cairo_t *cr;
    double xorigin, system_y, scroll_x, scroll_y, zoom;
    double top, bottom; // bar top and bottom, staff units

    double X(double u) const { return (xorigin + u) * zoom - scroll_x; }
    double Y(double v) const { return (system_y + v) * zoom - scroll_y; }

    void line(double x1, double y1, double x2, double y2, double width) const
    {
        cairo_set_line_width(cr, width * zoom);
        cairo_move_to(cr, X(x1), Y(y1));
        cairo_line_to(cr, X(x2), Y(y2));
        cairo_stroke(cr);
    }
    void bar(double x, double width) const { line(x, top, x, bottom, width); }
    void thin(double x) const { bar(x, 0.03); }
    void thick(double x) const { bar(x, 0.1); }
    void dots(double x, double staff_bottom) const
    {
        const double ys[2] = {staff_bottom - 0.308, staff_bottom - 0.528};
        for (double y : ys) {
            // Drops the current point, since cairo_arc would otherwise join it to the dot with a
            // line.
            cairo_new_sub_path(cr);
            cairo_arc(cr, X(x), Y(y), 0.044 * zoom, 0.0, 2.0 * M_PI);
            cairo_fill(cr);
        }
    }
    void glyph(int index, double x, double y) const
    {
        KivResource::showGlyph(cr, (unsigned long)index, X(x), Y(y));
    }
    // A number of one or two digits centred at x.
    void number(int value, double x, double y) const
    {
        if (value < 0) value = 0;
        // Digit glyphs follow each other from index 49, so 12 shows glyphs 50 and 51, each 0.088
        // off the centre. Hundreds are dropped.
        if (value < 10) {
            glyph(49 + value, x, y);
        } else {
            glyph(49 + (value / 10) % 10, x - 0.088, y);
            glyph(49 + value % 10, x + 0.088, y);
        }
    }
};

} // namespace

int KivMeasure::getSpecType() const
{
    return m_special_measure ? m_special_measure->m_type : 0;
}

// The stored flag can be left over from an earlier number, because setMeasureNumber does not clear
// it when no record matches. It therefore counts only with a record whose bar closes a repeat or
// ends the piece.
bool KivMeasure::getHideFollowing() const
{
    if (!m_special_measure) return false;
    int kind = barKind(m_special_measure->m_type);
    return (kind == REPEAT_CLOSE || kind == END_BAR) && m_hide_following;
}

bool KivMeasure::isNearStart(double x) const { return fabs(x - m_start_x) < NEAR_BAR; }

bool KivMeasure::isNearEnd(double x) const { return fabs(x - m_end_x) < NEAR_BAR; }

// Room between the bar line and the first column, as placeElements uses it. A time signature
// decides the width whatever the bar kind.
double KivMeasure::getSpaceBefore() const
{
    if (!m_special_measure) return PLAIN_SPACE;
    int type = m_special_measure->m_type;
    if (hasTimeSignature(type)) return 0.37;
    switch (barKind(type)) {
    case REPEAT_OPEN:
    case REPEAT_CLOSE:
        return 0.308;
    case REPEAT_OPEN_CLOSE:
        return 0.528;
    case DOUBLE_BAR:
        return 0.088;
    case END_BAR:
        return 0.352;
    default:
        return PLAIN_SPACE;
    }
}

// Room between the end of the preceding music and this measure's bar line.
double KivMeasure::getSpaceAfter() const
{
    if (!m_special_measure) return PLAIN_SPACE;
    switch (barKind(m_special_measure->m_type)) {
    case REPEAT_OPEN:
    case REPEAT_CLOSE:
    case REPEAT_OPEN_CLOSE:
        return 0.528;
    case DOUBLE_BAR:
        return 0.264;
    case END_BAR:
        return 0.352;
    default:
        return PLAIN_SPACE;
    }
}

// "%d" without the cost of printf.
static void writeNumber(char *out, size_t size, int number)
{
    // Seven digits and the terminator just fill the eight bytes checked for here; other input
    // takes the slower route.
    if (number < 0 || number > 9999999 || size < 8) {
        snprintf(out, size, "%d", number);
        return;
    }
    char digits[8];
    int n = 0;
    do {
        digits[n++] = (char)('0' + number % 10);
        number /= 10;
    } while (number > 0);
    // The digits were produced lowest first, 120 as 0, 2, 1, and are turned round here. The loop
    // above runs at least once, so 0 gives "0".
    for (int i = 0; i < n; i++) out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

// An unchanged number returns early, so pass force when the list itself has changed. If several
// records carry the number, the last one wins.
void KivMeasure::setMeasureNumber(int number, GList *special_measures, bool force)
{
    if (number == m_measure_number && !force) return;
    m_measure_number = number;
    m_special_measure = nullptr;
    for (GList *l = special_measures; l; l = l->next) {
        SpecialMeasure *record = static_cast<SpecialMeasure *>(l->data);
        if (!record || record->m_measure_number != number) continue;
        m_special_measure = record;
        record->m_measure = this;
        m_hide_following = record->m_hide_following;
    }
}

const char *KivMeasure::getMeasureNumberText()
{
    // The text is rebuilt only after the number changes. The returned pointer refers to the
    // measure's own buffer, which a later rebuild overwrites.
    if (m_text_number != m_measure_number) {
        writeNumber(m_measure_number_str, sizeof(m_measure_number_str), m_measure_number);
        m_text_number = m_measure_number;
    }
    return m_measure_number_str;
}

// Returns the measure's end, from which the next can be placed. With plain spacing and x = 10, the
// bar line lies at 10.1628 and the first column starts from 10.3256.
double KivMeasure::placeElements(double x, int *column_counter, double *accidental_overflow, bool *no_column)
{
    m_start_x = x + getSpaceAfter();
    double first_x = m_start_x + getSpaceBefore();
    double start_offset = ((unsigned int)getSpecType() >> 24) != 0 ? 0.5 : 0.0;
    double end_x = m_position_array.computePositions(first_x, column_counter, accidental_overflow, no_column,
                                                     start_offset, m_measure_number, m_spread);
    m_no_chord_columns = *no_column;
    m_end_x = end_x;
    return end_x;
}

double KivMeasure::spread(double share, double shift)
{
    m_start_x += shift;
    return share + m_position_array.spread(share, shift);
}

// Tests each staff in turn until the system has no more. The height aimed at is that of the
// alternative's label in draw, so its offsets 0.1 and 0.4 must change together with those there.
bool KivMeasure::hitsBarLine(double device_x, double device_y) const
{
    if (!m_system) return false;
    for (int n = 0;; n++) {
        KivStaff *staff = m_system->getStaff(n);
        if (!staff) return false;
        double x, y;
        staff->getRelativePosition(device_x, device_y, &x, &y);
        if (fabs(x - m_start_x) > NEAR_BAR) continue;
        double label_y = fmin(staff->m_top_y_border, -0.3) + 0.1 + 0.4 - 0.88;
        if (fabs(y - label_y) <= NEAR_BAR) return true;
    }
}

void KivMeasure::draw(cairo_t *cr, int position, double bar_pos, double xorigin, double system_y, double bar_top,
                      double bar_bottom, double staff_bottom, double scroll_x, double scroll_y,
                      double staff_top_extent, double zoom, int zoom_level, bool alternative_open, bool courtesy)
{
    const BarFrame f = {cr, xorigin, system_y, scroll_x, scroll_y, zoom, bar_top, bar_bottom};
    const double A = bar_pos, J = m_start_x, C = bar_top, E = staff_bottom;
    // Offset of the alternative's bracket from the bar top, negative because y grows downwards: a
    // top extent of -0.5 gives -0.4, and the bracket stays at least 0.2 above the bar.
    const double V = fmin(staff_top_extent, -0.3) + 0.1;

    cairo_set_source_rgb(cr, 0, 0, 0);
    if (alternative_open && position != 2) f.line(position == 1 ? A : J, C + V, m_end_x, C + V, 0.03);

    SpecialMeasure *record = m_special_measure;
    double P, N = bar_bottom;
    if (!record) {
        // Position 1 draws no plain bar line, and position 2 places it at bar_pos with double
        // width.
        if (position == 1) return;
        if (position == 2 && courtesy) return;
        P = position == 2 ? A : J;
        f.line(P, C, P, N, position == 2 ? 0.06 : 0.03);
        return;
    }

    const int type = record->m_type;
    const int L = type & ~(SPEC_MEASURE_START_MASK | SPEC_MEASURE_END_MASK);
    const bool timesig = hasTimeSignature(L);
    int kind = barKind(L);
    P = position == 2 ? A : J;
    // A combined repeat is split between the two positions: position 2 shows the closing half and
    // position 1 the opening half.
    if (kind == REPEAT_OPEN_CLOSE && position == 1) kind = REPEAT_OPEN;
    if (kind == REPEAT_OPEN_CLOSE && position == 2) kind = REPEAT_CLOSE;

    // Alternative start: hook and label.
    int start = alternativeStart(type);
    if (position != 2 && (start == 1 || start == 2)) {
        double q = position == 1 ? A : J;
        f.line(q, C, q, C + V, 0.03);
        KivMainWindow *window = m_system ? m_system->getMainWindow() : nullptr;
        bool selected = window && window->m_selected_spec_measure == record;
        cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 0.3 * zoom);
        if (selected) cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_move_to(cr, f.X(q + 0.09), f.Y(C + V + 0.4));
        cairo_show_text(cr, start == 1 ? "1." : "2.");
        cairo_set_source_rgb(cr, 0, 0, 0);
        // The label replaced both font face and size, so the music font must be restored before
        // the time signature glyphs are drawn.
        if (KivResource::m_font_face) cairo_set_font_face(cr, KivResource::m_font_face);
        if (cairo_matrix_t *matrix = KivResource::getFontMatrix(zoom_level)) cairo_set_font_matrix(cr, matrix);
        // The bar line then stops at this staff's bottom instead of running on to bar_bottom.
        if (start == 1) N = E;
    }

    // Alternative end.
    int end = alternativeEnd(type);
    if (end == 2) N = E;
    if (end == 1 && position != 1) f.line(J, C, J, C + V, 0.03);
    if (position == 1 && ((kind == REPEAT_NONE && !timesig) || kind == REPEAT_CLOSE)) return;

    const bool courtesy_end = position == 2 && courtesy;
    const double x0 = position == 2 ? A : J;
    bool plain = true;
    // S is where the time signature may begin. Repeat dots push it right: with m_start_x at 20, an
    // opening repeat gives 20.176, to which the key signature's room is added.
    double S = J;
    switch (kind) {
    case REPEAT_OPEN:
        if (position != 2) {
            double x = position == 1 ? A + 0.2 : J;
            // Moves the thin line drawn at the end of the method along with the shifted repeat
            // sign.
            if (position == 1) P = x;
            f.thick(x - 0.132);
            f.dots(x + 0.176, E);
        }
        S = position == 2 ? J : J + 0.176;
        break;
    case REPEAT_CLOSE:
        if (!courtesy_end) {
            f.thick(x0);
            f.thin(x0 - 0.132);
            f.dots(x0 - 0.308, E);
        }
        // This sign has drawn its own thin line, so the common one at the end is left out.
        plain = false;
        break;
    case REPEAT_OPEN_CLOSE:
        if (!courtesy_end) {
            f.thick(J);
            f.thin(J + 0.132);
            f.thin(J - 0.132);
            f.dots(J + 0.308, E);
            f.dots(J - 0.308, E);
        }
        S = J + 0.352;
        break;
    case DOUBLE_BAR:
        if (position == 1) return;
        if (!courtesy_end) f.thin(x0 - 0.088);
        break;
    case END_BAR:
        if (position == 1) return;
        if (!courtesy_end) {
            f.thick(x0);
            f.thin(x0 - 0.132);
        }
        plain = false;
        break;
    default:
        break;
    }

    // A courtesy end leaves out the bar line and time signature, but the alternative's end hook
    // has already been drawn.
    if (courtesy_end) return;
    if (timesig && position == 1 && kind == REPEAT_NONE) return;
    if (timesig && position != 1) {
        double x = S + m_keysig_room;
        if (record->m_symbol == 1 || record->m_symbol == 2) {
            f.glyph(record->m_symbol == 1 ? 122 : 123, x, C + 0.55);
        } else {
            f.number(record->m_numerator, x, C + 0.528);
            f.number(record->m_denominator, x, C + 0.968);
        }
    }
    if (plain) f.line(P, C, P, N, position == 2 ? 0.06 : 0.03);
}
