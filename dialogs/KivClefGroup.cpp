/*
 * Builds a framed group of controls for picking a clef, with a drawn preview, and hands the choice
 * back. build() creates the widgets from a starting clef and shift; arrow presses and spin changes
 * then update the stored choice and invalidate the preview, which the expose handler redraws from
 * it. The owner calls read() while the widgets still exist, since the shift and the check button
 * are taken from them. The handlers hold the group's own address, so it must not move or die
 * before its widgets.
 */
#include "dialogs/KivClefGroup.h"

#include "resources/KivResource.h"

namespace {

// One row per clef kind: the glyph, its y in preview pixels, and the offsets of the octave mark
// from the clef's own position.
struct ClefPreview {
    unsigned long m_glyph;
    double m_y;
    double m_down_dx, m_down_dy;   // octave mark for -12
    double m_up_dx, m_up_dy;       // octave mark for 12
};

// Indexed by clef kind. The alto, soprano and tenor rows share a glyph and differ in height by
// whole staff gaps of 9.6: 70.0 + 2 * 9.6 = 89.2 for soprano, 70.0 - 9.6 = 60.4 for tenor.
const ClefPreview clef_previews[KivClefGroup::CLEF_KIND_COUNT] = {
    {68, 70.0, 0.0, 35.2, 0.0, -46.2},    // treble
    {69, 70.0, 0.0, 11.0, 0.0, -30.8},    // bass
    {67, 70.0, 6.6, 22.0, 6.6, -30.8},    // alto
    {67, 89.2, 6.6, 22.0, 6.6, -30.8},    // soprano
    {67, 60.4, 6.6, 22.0, 6.6, -30.8},    // tenor
    {93, 70.0, 0.0, 0.0, 0.0, 0.0},       // neutral 1..3
    {93, 70.0, 0.0, 0.0, 0.0, 0.0},
    {93, 70.0, 0.0, 0.0, 0.0, 0.0},
};

constexpr int PREVIEW_ZOOM_LEVEL = 9;

// The spin button shows 8 for an octave that is stored as 12. A typed number between the steps,
// such as 5, counts as no shift.
int shiftOfSpin(int shown)
{
    if (shown == -8) return -12;
    if (shown == 8) return 12;
    return 0;
}

}   // namespace

GtkWidget* KivClefGroup::build(int clef, int octave_shift, int preview_height)
{
    // Input out of range falls back to clef 0 and no shift, which keeps the index valid for the
    // preview table; a shift of 7, for instance, becomes 0.
    m_clef = (clef >= 0 && clef < CLEF_KIND_COUNT) ? clef : 0;
    m_octave_shift = (octave_shift == -12 || octave_shift == 12) ? octave_shift : 0;

    GtkWidget* frame = gtk_frame_new(g_dgettext("kivo", "clef"));
    GtkWidget* hbox = gtk_hbox_new(FALSE, 2);
    gtk_container_add(GTK_CONTAINER(frame), hbox);

    m_drawing_area = gtk_drawing_area_new();
    gtk_widget_set_name(m_drawing_area, "clef-preview");
    gtk_widget_set_size_request(m_drawing_area, PREVIEW_WIDTH, preview_height);
    GdkColor white = {0, 0xffff, 0xffff, 0xffff};
    gtk_widget_modify_bg(m_drawing_area, GTK_STATE_NORMAL, &white);
    g_signal_connect(m_drawing_area, "expose-event", G_CALLBACK(OnClefExpose), this);
    gtk_box_pack_start(GTK_BOX(hbox), m_drawing_area, FALSE, FALSE, 0);

    GtkWidget* arrows = gtk_vbox_new(FALSE, 2);
    m_up_button = gtk_button_new_from_stock("my-arrow-up-icon");
    gtk_widget_set_name(m_up_button, "clef-up");
    m_down_button = gtk_button_new_from_stock("my-arrow-down-icon");
    gtk_widget_set_name(m_down_button, "clef-down");
    // The handlers are named after the index, not the arrow: the up arrow lowers m_clef towards 0
    // and the down arrow raises it.
    g_signal_connect(m_up_button, "pressed", G_CALLBACK(OnClefDown), this);
    g_signal_connect(m_down_button, "pressed", G_CALLBACK(OnClefUp), this);
    gtk_box_pack_start(GTK_BOX(arrows), m_up_button, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(arrows), m_down_button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), arrows, FALSE, FALSE, 0);

    GtkWidget* shift_box = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(shift_box), gtk_label_new(g_dgettext("kivo", "Octave shift:")), FALSE, FALSE, 0);
    m_octave_spin = gtk_spin_button_new_with_range(-8.0, 8.0, 8.0);
    gtk_widget_set_name(m_octave_spin, "octave-shift");
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(m_octave_spin), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_octave_spin),
                              m_octave_shift == -12 ? -8.0 : (m_octave_shift == 12 ? 8.0 : 0.0));
    // Connected after the starting value is set, so that building the group does not trigger the
    // handler.
    g_signal_connect(m_octave_spin, "value-changed", G_CALLBACK(OnOctaveShiftChanged), this);
    gtk_box_pack_start(GTK_BOX(shift_box), m_octave_spin, FALSE, FALSE, 0);
    m_adjust_check = gtk_check_button_new_with_label(g_dgettext("kivo", "adjust notes"));
    gtk_widget_set_name(m_adjust_check, "adjust-notes");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_adjust_check), TRUE);
    gtk_box_pack_start(GTK_BOX(shift_box), m_adjust_check, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), shift_box, FALSE, FALSE, 0);

    updateArrows();
    return frame;
}

// Without a spin button the stored shift is returned, and without a check button adjust_notes is
// false.
void KivClefGroup::read(int* clef, int* octave_shift, bool* adjust_notes) const
{
    if (clef) *clef = m_clef;
    if (octave_shift)
        *octave_shift = m_octave_spin ? shiftOfSpin(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(m_octave_spin)))
                                      : m_octave_shift;
    if (adjust_notes)
        *adjust_notes = m_adjust_check && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_adjust_check));
}

void KivClefGroup::updateArrows()
{
    gtk_widget_set_sensitive(m_up_button, m_clef > 0);
    gtk_widget_set_sensitive(m_down_button, m_clef < CLEF_KIND_COUNT - 1);
}

void KivClefGroup::redraw()
{
    if (m_drawing_area == nullptr) return;
    GdkWindow* window = gtk_widget_get_window(m_drawing_area);
    // The area has no window until it is realized; its first expose draws the current choice
    // anyway.
    if (window == nullptr) return;
    GtkAllocation allocation;
    gtk_widget_get_allocation(m_drawing_area, &allocation);
    GdkRectangle rect = {0, 0, allocation.width, allocation.height};
    gdk_window_invalidate_rect(window, &rect, FALSE);
}

void KivClefGroup::OnClefDown(GtkWidget*, gpointer data)
{
    KivClefGroup* group = static_cast<KivClefGroup*>(data);
    if (group->m_clef <= 0) return;
    group->m_clef--;
    group->updateArrows();
    group->redraw();
}

void KivClefGroup::OnClefUp(GtkWidget*, gpointer data)
{
    KivClefGroup* group = static_cast<KivClefGroup*>(data);
    if (group->m_clef >= CLEF_KIND_COUNT - 1) return;
    group->m_clef++;
    group->updateArrows();
    group->redraw();
}

void KivClefGroup::OnOctaveShiftChanged(GtkSpinButton* spin, gpointer data)
{
    KivClefGroup* group = static_cast<KivClefGroup*>(data);
    group->m_octave_shift = shiftOfSpin(gtk_spin_button_get_value_as_int(spin));
    group->redraw();
}

void KivClefGroup::drawPreview(cairo_t* cr, int clef, int octave_shift)
{
    if (clef < 0 || clef >= CLEF_KIND_COUNT) clef = 0;
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_set_line_width(cr, 1.4);
    // The staff lines lie at y 46.0, 55.6, 65.2, 74.8 and 84.4.
    for (int i = 0; i < 5; i++) {
        cairo_move_to(cr, 10.0, 46.0 + 9.6 * i);
        cairo_line_to(cr, 80.0, 46.0 + 9.6 * i);
    }
    cairo_stroke(cr);
    if (KivResource::getScaledFont(PREVIEW_ZOOM_LEVEL) == nullptr) return;   // no music font
    KivResource::setMusicFont(cr, PREVIEW_ZOOM_LEVEL);
    const ClefPreview& preview = clef_previews[clef];
    KivResource::showGlyph(cr, preview.m_glyph, 50.0, preview.m_y);
    // Kinds 5 to 7 share one clef glyph, so a second glyph, 50 to 52, tells them apart; they
    // ignore the octave shift.
    if (clef >= 5) {
        KivResource::showGlyph(cr, 50 + (clef - 5), 60.0, 120.0);
    } else if (octave_shift == -12) {
        // For a treble clef the mark lands at x 50.0 and y 70.0 + 35.2 = 105.2, below the lowest
        // staff line at 84.4.
        KivResource::showGlyph(cr, 94, 50.0 + preview.m_down_dx, preview.m_y + preview.m_down_dy);
    } else if (octave_shift == 12) {
        KivResource::showGlyph(cr, 94, 50.0 + preview.m_up_dx, preview.m_y + preview.m_up_dy);
    }
}

gboolean KivClefGroup::OnClefExpose(GtkWidget* area, GdkEventExpose*, gpointer data)
{
    KivClefGroup* group = static_cast<KivClefGroup*>(data);
    GdkWindow* window = gtk_widget_get_window(area);
    if (window == nullptr) return FALSE;
    cairo_t* cr = gdk_cairo_create(window);
    drawPreview(cr, group->m_clef, group->m_octave_shift);
    cairo_destroy(cr);
    return FALSE;
}
