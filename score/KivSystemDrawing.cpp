// Drawing of a system: its staves, the number of its first measure, the line joining the
// staves, braces and brackets of staff groups, the cover over hidden measures, and the
// group and staff names of the second pass.

#include "score/KivSystem.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"


namespace {

// Relative cubic segments (dx1, dy1, dx2, dy2, dx3, dy3) of the brace's outline.
const double brace_outline[16][6] = {
    {-42.322, 58.999, -48.185, 97.0849, -49.834, 163.292},
    {5.001, 78.333, 10.499, 145.924, 8.332, 204.748},
    {-1.69434, 45.9834, -16.75, 68.25, -33.0, 110.0},
    {25.002, 38.665, 37.3057, 62.0166, 39.0, 108.0},
    {2.16699, 58.8242, -9.333, 128.0, -14.334, 206.333},
    {1.649, 66.207, 7.512, 104.293, 49.834, 163.292},
    {-18.002, -32.335, -29.5178, -50.8487, -34.002, -87.001},
    {-6.15526, -49.6221, 1.66701, -77.167, 7.33401, -128.0},
    {5.45799, -48.962, 12.9874, -76.8682, 10.333, -126.167},
    {-1.95312, -36.2705, -9.621, -56.3516, -21.999, -90.501},
    {-7.03421, -19.4062, -16.6231, -27.6777, -27.251, -45.374},
    {10.6289, -18.3457, 20.1052, -27.0782, 27.253, -47.039},
    {12.246, -34.1964, 20.0461, -54.2305, 21.999, -90.501},
    {2.65425, -49.2989, -4.875, -77.2051, -10.333, -126.167},
    {-5.66701, -50.833, -13.489, -78.3779, -7.334, -128.0},
    {4.48433, -36.1524, 16.0, -54.666, 34.002, -87.001},
};

// Relative cubic segments of one hook of a bracket (the lower one; the upper is mirrored).
const double bracket_hook[5][6] = {
    {142.0, 6.0, 184.0, -8.0, 336.0, 106.0},
    {103.961, 77.9707, 132.98, 153.72, 218.0, 252.0},
    {-68.0, -104.0, -98.0664, -170.846, -184.0, -270.0},
    {-104.0, -120.0, -204.0, -158.0, -256.0, -178.0},
    {-35.9062, -13.8105, -92.0, -22.0, -115.0, -27.0},
};

// The result may be null when a group has no name of that kind, so callers test it before drawing.
KivPangoCairoText *groupName(const StaffContext &context, bool first)
{
    return first ? context.m_group_name : context.m_group_short_name;
}

}   // namespace

// The first of two passes: it also works out m_has_texts, which drawTexts() reads, so it has to
// run before that one. Page units become pixels as value * zoom - scroll: x = 2.0 at zoom 50 with
// scroll 30 lands at pixel 70. Staff positions count from the system's top, hence the m_ypos added
// to each of them.
void KivSystem::draw(cairo_t *cr, bool first, bool showMeasureNumbers, bool *hasTexts)
{
    KivMainWindow *window = getMainWindow();
    if (!cr || !window || !m_page) return;
    const double indent = first ? window->m_name_indents.m_first_system_indent
                                : window->m_name_indents.m_other_systems_indent;
    const double Z = window->m_current_zoom;
    const double SX = window->getScrollX(), SY = window->getScrollY();
    const double c = m_page->getContentXpos();
    // Cleared for each drawing; the staves and the named groups below set it again.
    m_has_texts = false;

    // Staves. An open connection reaches down to the next staff; the last staff ends any
    // connection still open.
    int count = 0;
    bool connected = false;
    for (GList *l = m_staffs; l; l = l->next, count++) {
        KivStaff *staff = static_cast<KivStaff *>(l->data);
        // Staves past MAX_STAFFS have no context to read. Their flags count as 0, which leaves the
        // connection as it was.
        int flags = count < MAX_STAFFS ? window->m_staff_contexts[count].m_flags : 0;
        // With the start on staff 0 and the end on staff 2, the bar lines of staves 0 and 1 reach
        // the bottom of staves 1 and 2, and staff 2 stops at its own. A staff that carries both
        // flags ends the connection.
        if ((flags & CON_BAR_START) && !(flags & CON_BAR_END)) connected = true;
        else if (flags & CON_BAR_END) connected = false;
        KivStaff *next = l->next ? static_cast<KivStaff *>(l->next->data) : nullptr;
        double barBottom = connected && next ? next->getBottomPos() : staff->getBottomPos();
        staff->draw(cr, barBottom, first, indent, &m_has_texts);
    }
    // The first and last staff are dereferenced below, so an empty system has to leave here.
    if (count == 0) return;
    KivStaff *firstStaff = static_cast<KivStaff *>(m_staffs->data);
    KivStaff *lastStaff = static_cast<KivStaff *>(g_list_last(m_staffs)->data);

    // Number of the first measure.
    if (showMeasureNumbers && !first) {
        cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 0.35 * Z);
        cairo_move_to(cr, (c + indent - 0.45) * Z - SX, (m_ypos + firstStaff->m_ypos - 0.45) * Z - SY);
        cairo_show_text(cr, m_measures[0].getMeasureNumberText());
        // The number changed both the face and the size in the shared cairo context; the music
        // font and its matrix are put back for whatever is drawn next.
        if (KivResource::m_font_face) cairo_set_font_face(cr, KivResource::m_font_face);
        cairo_set_font_matrix(cr, KivResource::getFontMatrix(window->m_zoom_level));
    }

    // Line joining the staves.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.03 * Z);
    // A single staff gets no joining line. The line runs 0.01 past the outer staves at both ends.
    if (count >= 2) {
        double x = (c + indent) * Z - SX;
        cairo_move_to(cr, x, (m_ypos + firstStaff->m_ypos - 0.01) * Z - SY);
        cairo_line_to(cr, x, (m_ypos + lastStaff->getBottomPos() + 0.01) * Z - SY);
        cairo_stroke(cr);
    }

    // Braces and brackets.
    double braceTop = -1.0, bracketTop = -1.0;
    // A negative top means that no group is open; 0.0 is a valid staff position, so the tests use
    // >= 0.0. inBracket moves a brace further left, clear of the bracket.
    bool inBracket = false;
    int n = 0;
    for (GList *l = m_staffs; l && n < MAX_STAFFS; l = l->next, n++) {
        KivStaff *staff = static_cast<KivStaff *>(l->data);
        const StaffContext &context = window->m_staff_contexts[n];
        bool named = (first ? context.m_group_name : context.m_group_short_name) != nullptr;
        if (context.m_flags & BRACE_START) braceTop = staff->m_ypos;
        // The brace is handled before this staff's bracket flags. A brace that ends on the staff
        // where a bracket ends still counts as inside it, and one that ends where a bracket starts
        // counts as outside. An end without a start draws nothing.
        if ((context.m_flags & BRACE_END) && braceTop >= 0.0) {
            drawBrace(cr, SX, inBracket ? indent - 0.36 : indent - 0.05, SY, Z,
                      staff->getBottomPos() - braceTop, braceTop);
            if (named) m_has_texts = true;
            braceTop = -1.0;
        }
        if (context.m_flags & BRACKET_START) {
            bracketTop = staff->m_ypos;
            inBracket = true;
        }
        if (context.m_flags & BRACKET_END) {
            inBracket = false;
            if (bracketTop >= 0.0) {
                // drawBracket() takes the top and bottom positions, whereas drawBrace() takes a
                // height followed by the top.
                drawBracket(cr, SX, indent, SY, Z, bracketTop, staff->getBottomPos());
                if (named) m_has_texts = true;
                bracketTop = -1.0;
            }
        }
    }

    // Only ever set to true here, so one flag can collect the answer over several systems; the
    // caller clears it.
    if (m_has_texts && hasTexts) *hasTexts = true;

    // Cover over the measures that a closing bar hides.
    if (m_flagged_measure) {
        // The cover comes after the staves because it paints white over them. The measuring points
        // m_flagged_measure at the last measure with the hide mark, leaving out the system's first
        // one.
        double start = m_flagged_measure->m_start_x;
        double top = firstStaff->m_ypos + firstStaff->m_top_y_border;
        // The 0.528 is twice the 0.264 by which the rectangle starts above top, so the cover
        // overlaps the staves' borders by 0.264 at both ends.
        double height = lastStaff->getBottomPos() + lastStaff->m_bottom_y_border - top + 0.528;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, (c + start + 0.044) * Z - SX, (m_ypos + top - 0.264) * Z - SY,
                        (m_system_width - start + 1.1) * Z, height * Z);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
}

void KivSystem::drawBrace(cairo_t *cr, double scrollX, double x, double scrollY, double zoom, double height,
                          double top)
{
    const double c = m_page ? m_page->getContentXpos() : KivPage::CONTENT_X;
    cairo_new_path(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, (x - 0.05 + c) * zoom - scrollX, (top + m_ypos - 0.03) * zoom - scrollY);
    // The width follows the zoom alone, while the height also follows the group. The outline
    // descends about 955.7 units, and 955.7 * 0.00106 is about 1.013, so a group 2.0 high gets a
    // brace about 2.03 high.
    const double sx = 0.004 * zoom, sy = 0.00106 * zoom * height;
    for (const auto &r : brace_outline)
        cairo_rel_curve_to(cr, r[0] * sx, r[1] * sy, r[2] * sx, r[3] * sy, r[4] * sx, r[5] * sy);
    cairo_fill(cr);
}

// Draws the lower hook, the upper hook and then the bar that joins them. The hooks keep their size
// whatever the distance between top and bottom; only the bar stretches.
void KivSystem::drawBracket(cairo_t *cr, double scrollX, double x, double scrollY, double zoom, double top,
                            double bottom)
{
    const double c = m_page ? m_page->getContentXpos() : KivPage::CONTENT_X;
    const double x0 = x - 0.2, k = 0.0008 * zoom;

    cairo_new_path(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, (x0 + c) * zoom - scrollX, (bottom + m_ypos + 0.1) * zoom - scrollY);
    // The tip lies 554 units right and 358 down from the start, which at 0.0008 is about 0.44 and
    // 0.29 page units. The segments end short of the start, and closing the path adds the last
    // edge.
    for (const auto &r : bracket_hook)
        cairo_rel_curve_to(cr, r[0] * k, r[1] * k, r[2] * k, r[3] * k, r[4] * k, r[5] * k);
    cairo_close_path(cr);
    cairo_fill(cr);

    cairo_new_path(cr);
    cairo_move_to(cr, (x0 + c) * zoom - scrollX, (top + m_ypos - 0.1) * zoom - scrollY);
    // The same segments with y negated, so that this hook curves upwards from the top end.
    for (const auto &r : bracket_hook)
        cairo_rel_curve_to(cr, r[0] * k, -r[1] * k, r[2] * k, -r[3] * k, r[4] * k, -r[5] * k);
    cairo_close_path(cr);
    cairo_fill(cr);

    cairo_new_path(cr);
    cairo_set_line_width(cr, 0.1 * zoom);
    // The bar is 0.1 wide and centred 0.05 left of x0, so its right edge meets the hooks: with x =
    // 1.0 they start at 0.8 and the bar covers 0.7 to 0.8.
    double bx = (x0 - 0.05 + c) * zoom - scrollX;
    cairo_move_to(cr, bx, (top + m_ypos - 0.1) * zoom - scrollY);
    cairo_line_to(cr, bx, (bottom + m_ypos + 0.1) * zoom - scrollY);
    cairo_stroke(cr);
}

// The second pass, which relies on m_has_texts from the latest draw(). The same value of first has
// to be given to both, since it selects the long or the short names. The scale s multiplies the
// pixel positions.
void KivSystem::drawTexts(cairo_t *cr, bool first, double s)
{
    if (!m_has_texts || !cr) return;
    KivMainWindow *window = getMainWindow();
    if (!window || !m_page) return;
    const double Z = window->m_current_zoom;
    const double SX = window->getScrollX(), SY = window->getScrollY();
    const double c = m_page->getContentXpos();
    const double W = first ? window->m_name_indents.m_long_names_width : window->m_name_indents.m_short_names_width;
    double braceTop = -1.0, bracketTop = -1.0;
    int n = 0;
    for (GList *l = m_staffs; l && n < MAX_STAFFS; l = l->next, n++) {
        KivStaff *staff = static_cast<KivStaff *>(l->data);
        const StaffContext &context = window->m_staff_contexts[n];
        KivPangoCairoText *name = groupName(context, first);
        // Belongs to one staff: a brace name drawn here suppresses the bracket name of the same
        // staff, as both would be the same text.
        bool braceNameDrawn = false;
        if (context.m_flags & BRACE_START) braceTop = staff->m_ypos;
        if ((context.m_flags & BRACE_END) && braceTop >= 0.0) {
            if (name) {
                // Halfway between the group's top and a point 0.66 below the last staff's top.
                // With braceTop 1.0 and the last staff at 4.0 this is 3.66 / 2 + 1.0 = 2.83, plus
                // the system's own position.
                double Y = (staff->m_ypos + 0.88 - braceTop - 0.22) / 2 + braceTop + m_ypos;
                // Subtracting the name's width aligns its right end: with W = 80 and a name 50
                // wide it starts at 30, before the page offset. Names of braces sit 5 pixels,
                // times s, further left than those of brackets.
                name->draw(cr, W - name->getDisplayWidth() + (c * Z - SX - 5) * s, (Y * Z - SY) * s, Z, s);
                braceNameDrawn = true;
            }
            braceTop = -1.0;
        }
        if (context.m_flags & BRACKET_START) bracketTop = staff->m_ypos;
        if ((context.m_flags & BRACKET_END) && !braceNameDrawn && bracketTop >= 0.0) {
            if (name) {
                double Y = (staff->m_ypos + 0.88 - bracketTop - 0.22) / 2 + bracketTop + m_ypos;
                name->draw(cr, W - name->getDisplayWidth() + (c * Z - SX) * s, (Y * Z - SY) * s, Z, s);
            }
            bracketTop = -1.0;
        }
        // Staves past MAX_STAFFS are drawn by draw() but get no names, because this loop ends at
        // the limit.
        staff->drawTexts(cr, first, s);
    }
}
