// The measure-type dialog: bar kind with preview, alternatives, hide-following, time signature.
#include "dialogs/KivMeasureConfigDialog.h"

#include <cmath>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivDialogRunner.h"

namespace {

// The y range 30.0 to 65.2 is exactly the height of the staff in drawPreview (30.0 + 4 * 8.8 =
// 65.2), so both places must change together. The stroke also clears the path, leaving nothing
// behind for the next shape.
void line(cairo_t* cr, double x, double width)
{
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x, 30.0);
    cairo_line_to(cr, x, 65.2);
    cairo_stroke(cr);
}

// The two circles fall in the second and third staff spaces: 42.32 lies between the staff lines at
// 38.8 and 47.6, and 51.12 between those at 47.6 and 56.4.
void dots(cairo_t* cr, double x)
{
    cairo_new_path(cr);
    cairo_arc(cr, x, 42.32, 1.76, 0.0, 2.0 * M_PI);
    cairo_close_path(cr);
    // An arc is joined to the current point by a straight segment if there is one; the new
    // sub-path keeps the second circle separate from the first.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, 51.12, 1.76, 0.0, 2.0 * M_PI);
    cairo_close_path(cr);
    cairo_fill(cr);
}

constexpr double THICK = 4.0;
constexpr double THIN = 1.2;

}   // namespace

// Needs no dialog or widget state. Coordinates are fixed for a 100 x 100 area and are not scaled,
// and the cases add their parts to a bar line at x = 50.0.
void KivMeasureConfigDialog::drawPreview(cairo_t* cr, int bar_kind)
{
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    switch (bar_kind) {
    case REPEAT_OPEN:
        line(cr, 55.28, THICK);
        dots(cr, 62.32);
        break;
    case REPEAT_CLOSE:
        line(cr, 55.28, THICK);
        dots(cr, 44.368);
        break;
    case REPEAT_OPEN_CLOSE:
        // This kind is symmetric about x = 50.0: the thin lines are 5.28 away on either side and
        // the dots 12.32 away.
        line(cr, 50.0, THICK);
        line(cr, 55.28, THIN);
        line(cr, 44.72, THIN);
        dots(cr, 37.68);
        dots(cr, 62.32);
        break;
    case DOUBLE_BAR: line(cr, 46.48, THIN); break;
    case END_BAR: line(cr, 55.28, THICK); break;
    default: break;
    }
    // The other kinds share this thin line, so a kind handled by the default case is just a single
    // bar. The combined repeat already has its thick line at this place.
    if (bar_kind != REPEAT_OPEN_CLOSE) line(cr, 50.0, THIN);
    cairo_set_line_width(cr, 0.8);
    for (int i = 0; i < 5; i++) {
        cairo_move_to(cr, 20.0, 30.0 + 8.8 * i);
        cairo_line_to(cr, 80.0, 30.0 + 8.8 * i);
    }
    cairo_stroke(cr);
}

// The kind is read at drawing time, so a change of m_bar_kind needs only a redraw to show up.
// FALSE lets further expose handlers run.
gboolean KivMeasureConfigDialog::drawMeasureType(GtkWidget* area, GdkEventExpose*, gpointer data)
{
    KivMeasureConfigDialog* self = static_cast<KivMeasureConfigDialog*>(data);
    cairo_t* cr = gdk_cairo_create(gtk_widget_get_window(area));
    drawPreview(cr, self->m_bar_kind);
    cairo_destroy(cr);
    return FALSE;
}

// An out-of-range kind becomes 0. The other inputs are stored first, so that getValues has
// something to return even if no dialog can be shown; m_accepted then stays false.
KivMeasureConfigDialog::KivMeasureConfigDialog(GtkWindow* parent, int bar_kind, bool alternative1, bool alternative2,
                                               bool alternatives_allowed, bool hide_following, int numerator,
                                               int denominator, int symbol)
    : m_bar_kind(bar_kind < 0 || bar_kind >= BAR_KIND_COUNT ? 0 : bar_kind), m_numerator(numerator),
      m_denominator(denominator), m_symbol(symbol), m_alternative1_result(alternative1),
      m_alternative2_result(alternative2), m_hide_following(hide_following),
      m_alternatives_allowed(alternatives_allowed)
{
    // Taken after the range check, so kindChanged compares against a valid kind when it decides
    // whether to restore the caller's hide-following value.
    m_initial_kind = m_bar_kind;
    if (!KivDialogRunner::haveDisplay()) return;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        g_dgettext("kivo", "Measure type"), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
    // The handlers receive this object as a raw pointer, so it must stay alive and in place as
    // long as the dialog exists.
    g_signal_connect(dialog, "response", G_CALLBACK(OnClose), this);

    GtkWidget* type_box = gtk_vbox_new(FALSE, 2);
    GtkWidget* preview_row = gtk_hbox_new(FALSE, 5);
    m_drawing_area = gtk_drawing_area_new();
    gtk_widget_set_name(m_drawing_area, "measure-preview");
    // Matches the fixed coordinates of drawPreview; a smaller area would cut the picture off.
    gtk_widget_set_size_request(m_drawing_area, 100, 100);
    GdkColor white = {0, 0xffff, 0xffff, 0xffff};
    gtk_widget_modify_bg(m_drawing_area, GTK_STATE_NORMAL, &white);
    g_signal_connect(m_drawing_area, "expose-event", G_CALLBACK(drawMeasureType), this);
    gtk_box_pack_start(GTK_BOX(preview_row), m_drawing_area, FALSE, FALSE, 0);
    GtkWidget* arrows = gtk_vbox_new(FALSE, 2);
    m_up_button = gtk_button_new_from_stock("my-arrow-up-icon");
    gtk_widget_set_name(m_up_button, "type-up");
    m_down_button = gtk_button_new_from_stock("my-arrow-down-icon");
    gtk_widget_set_name(m_down_button, "type-down");
    gtk_box_pack_start(GTK_BOX(arrows), m_up_button, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(arrows), m_down_button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(preview_row), arrows, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(type_box), preview_row, FALSE, FALSE, 0);
    GtkWidget* checks = gtk_vbox_new(FALSE, 5);
    m_alternative1 = gtk_check_button_new_with_label(g_dgettext("kivo", "alternative 1"));
    gtk_widget_set_name(m_alternative1, "alternative1");
    m_alternative2 = gtk_check_button_new_with_label(g_dgettext("kivo", "alternative 2"));
    gtk_widget_set_name(m_alternative2, "alternative2");
    m_hide_following_check = gtk_check_button_new_with_label(g_dgettext("kivo", "hide following"));
    gtk_widget_set_name(m_hide_following_check, "hide-following");
    gtk_box_pack_start(GTK_BOX(checks), m_alternative1, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(checks), m_alternative2, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(checks), m_hide_following_check, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(type_box), checks, FALSE, FALSE, 0);
    GtkWidget* type_frame = gtk_frame_new(g_dgettext("kivo", "measure type"));
    gtk_container_add(GTK_CONTAINER(type_frame), type_box);

    GtkWidget* time_frame = m_time_group.build(numerator, denominator, symbol);
    // The time group returns a frame whose single child is a box; the two check buttons go into
    // that box, since a frame cannot hold a second child.
    GtkWidget* time_box = gtk_bin_get_child(GTK_BIN(time_frame));
    m_enable_timesig = gtk_check_button_new_with_label(g_dgettext("kivo", "enable timesig"));
    gtk_widget_set_name(m_enable_timesig, "enable-timesig");
    m_delete_timesig = gtk_check_button_new_with_label(g_dgettext("kivo", "delete timesig"));
    gtk_widget_set_name(m_delete_timesig, "delete-timesig");
    gtk_box_pack_start(GTK_BOX(time_box), m_enable_timesig, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(time_box), m_delete_timesig, FALSE, FALSE, 0);

    // Initial state.
    bool close = m_bar_kind == REPEAT_CLOSE;
    // The kinds form a list from 0 to BAR_KIND_COUNT - 1, and up leads towards 0. With 6 kinds, up
    // is disabled at 0 and down at 5.
    gtk_widget_set_sensitive(m_up_button, m_bar_kind > 0);
    gtk_widget_set_sensitive(m_down_button, m_bar_kind < BAR_KIND_COUNT - 1);
    // The ticks are set even when the kind is not REPEAT_CLOSE: the boxes are then merely
    // insensitive, and getValues masks the result. Browsing to REPEAT_CLOSE brings the ticks back
    // into effect.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_alternative1), alternative1 && alternatives_allowed);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_alternative2), alternative2 && alternatives_allowed);
    gtk_widget_set_sensitive(m_alternative1, alternatives_allowed && close);
    gtk_widget_set_sensitive(m_alternative2, alternatives_allowed && close && alternative1);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_hide_following_check), hide_following);
    gtk_widget_set_sensitive(m_hide_following_check, close || m_bar_kind == END_BAR);
    // The time signature stays locked until "enable timesig" is ticked, which is the only time
    // control left usable here.
    for (GtkWidget* w : {m_time_group.getNumeratorSpin(), m_time_group.getDenominatorCombo(),
                         m_time_group.getCommonToggle(), m_time_group.getCutToggle(), m_delete_timesig})
        gtk_widget_set_sensitive(w, FALSE);

    // Connected only after the initial state is set, so that setup does not run the handlers. The
    // up arrow calls OnTypeDown because moving up the list lowers the kind number.
    g_signal_connect(m_up_button, "pressed", G_CALLBACK(OnTypeDown), this);
    g_signal_connect(m_down_button, "pressed", G_CALLBACK(OnTypeUp), this);
    g_signal_connect(m_alternative1, "toggled", G_CALLBACK(OnAlternative1Toggled), this);
    g_signal_connect(m_enable_timesig, "toggled", G_CALLBACK(OnEnableTimesigToggled), this);
    g_signal_connect(m_delete_timesig, "toggled", G_CALLBACK(OnDeleteTimesigToggled), this);

    GtkWidget* hbox = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(hbox), type_frame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), time_frame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), hbox, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    KivDialogRunner::runModal(GTK_DIALOG(dialog));
}

// Brings the check boxes and the preview in line with m_bar_kind. Both arrow handlers call it
// after changing the kind.
void KivMeasureConfigDialog::kindChanged()
{
    bool close = m_bar_kind == REPEAT_CLOSE;
    if (m_alternatives_allowed && close) {
        gtk_widget_set_sensitive(m_alternative1, TRUE);
        // The second alternative is usable only together with the first, the same rule that
        // OnAlternative1Toggled applies.
        gtk_widget_set_sensitive(m_alternative2,
                                 gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_alternative1)));
    } else {
        gtk_widget_set_sensitive(m_alternative1, FALSE);
        gtk_widget_set_sensitive(m_alternative2, FALSE);
    }
    if (close || m_bar_kind == END_BAR) {
        gtk_widget_set_sensitive(m_hide_following_check, TRUE);
        // Returning to the initial kind restores the caller's value, which m_hide_following holds
        // until OnClose. Otherwise END_BAR starts ticked and REPEAT_CLOSE unticked. A tick made by
        // hand is therefore lost when the kind changes.
        bool active = m_bar_kind == m_initial_kind ? m_hide_following : m_bar_kind == END_BAR;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_hide_following_check), active);
    } else {
        // OnClose reads this box whatever its sensitivity, so the tick must be removed as well as
        // the box disabled.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_hide_following_check), FALSE);
        gtk_widget_set_sensitive(m_hide_following_check, FALSE);
    }
    GdkWindow* window = gtk_widget_get_window(m_drawing_area);
    // There is no window before the widget is realized, and then the first expose draws the
    // current kind anyway.
    if (window != nullptr) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(m_drawing_area, &allocation);
        // The rectangle starts at 0, 0 because a drawing area has its own window; the allocation's
        // x and y are relative to the parent's. Invalidating only queues the expose event.
        GdkRectangle rect = {0, 0, allocation.width, allocation.height};
        gdk_window_invalidate_rect(window, &rect, FALSE);
    }
}

void KivMeasureConfigDialog::OnTypeDown(GtkWidget*, gpointer data)
{
    KivMeasureConfigDialog* self = static_cast<KivMeasureConfigDialog*>(data);
    if (self->m_bar_kind <= 0) return;
    self->m_bar_kind--;
    // After a step towards 0 there is a higher kind again, so the opposite arrow is usable without
    // a check.
    gtk_widget_set_sensitive(self->m_down_button, TRUE);
    gtk_widget_set_sensitive(self->m_up_button, self->m_bar_kind > 0);
    self->kindChanged();
}

void KivMeasureConfigDialog::OnTypeUp(GtkWidget*, gpointer data)
{
    KivMeasureConfigDialog* self = static_cast<KivMeasureConfigDialog*>(data);
    if (self->m_bar_kind >= BAR_KIND_COUNT - 1) return;
    self->m_bar_kind++;
    gtk_widget_set_sensitive(self->m_up_button, TRUE);
    // For example, a step from 4 to 5 reaches the last of the 6 kinds and disables the down arrow.
    gtk_widget_set_sensitive(self->m_down_button, self->m_bar_kind < BAR_KIND_COUNT - 1);
    self->kindChanged();
}

void KivMeasureConfigDialog::OnAlternative1Toggled(GtkToggleButton* button, gpointer data)
{
    KivMeasureConfigDialog* self = static_cast<KivMeasureConfigDialog*>(data);
    if (gtk_toggle_button_get_active(button)) {
        gtk_widget_set_sensitive(self->m_alternative2, TRUE);
    } else {
        // Disabling alone would leave the tick in place, and OnClose would still read it as set.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->m_alternative2), FALSE);
        gtk_widget_set_sensitive(self->m_alternative2, FALSE);
    }
}

void KivMeasureConfigDialog::OnEnableTimesigToggled(GtkToggleButton* button, gpointer data)
{
    KivMeasureConfigDialog* self = static_cast<KivMeasureConfigDialog*>(data);
    GtkWidget* common = self->m_time_group.getCommonToggle();
    GtkWidget* cut = self->m_time_group.getCutToggle();
    GtkWidget* spin = self->m_time_group.getNumeratorSpin();
    GtkWidget* combo = self->m_time_group.getDenominatorCombo();
    if (gtk_toggle_button_get_active(button)) {
        gtk_widget_set_sensitive(common, TRUE);
        gtk_widget_set_sensitive(cut, TRUE);
        // If both symbols were active, common time would win. The number fields open only when
        // neither is active, because a symbol stands in for the numbers.
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(common))) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cut), FALSE);
        } else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(cut))) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(common), FALSE);
        } else {
            gtk_widget_set_sensitive(spin, TRUE);
            gtk_widget_set_sensitive(combo, TRUE);
        }
        // Deleting is offered only while the time signature is enabled; the other branch takes
        // both the tick and the access away again.
        gtk_widget_set_sensitive(self->m_delete_timesig, TRUE);
        return;
    }
    // The toggles are released first: their handlers make spin and combo sensitive again.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->m_delete_timesig), FALSE);
    gtk_widget_set_sensitive(self->m_delete_timesig, FALSE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cut), FALSE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(common), FALSE);
    // Must follow the release of the toggles above, or the number fields would end up usable while
    // the group is switched off. Ticking the box again then starts with the numbers, not with a
    // symbol.
    gtk_widget_set_sensitive(cut, FALSE);
    gtk_widget_set_sensitive(common, FALSE);
    gtk_widget_set_sensitive(spin, FALSE);
    gtk_widget_set_sensitive(combo, FALSE);
    self->m_delete_timesig_flag = false;
}

// The flag is kept up to date here because OnClose does not read this box. It also survives a
// cancel, so callers have to look at accepted first.
void KivMeasureConfigDialog::OnDeleteTimesigToggled(GtkToggleButton* button, gpointer data)
{
    static_cast<KivMeasureConfigDialog*>(data)->m_delete_timesig_flag = gtk_toggle_button_get_active(button);
}

// Runs for every response, including cancel and closing the window. The values are collected in
// each case, and m_accepted tells whether they count.
void KivMeasureConfigDialog::OnClose(GtkDialog* dialog, gint response, gpointer data)
{
    KivMeasureConfigDialog* self = static_cast<KivMeasureConfigDialog*>(data);
    self->m_alternative1_result = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_alternative1));
    self->m_alternative2_result = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_alternative2));
    self->m_hide_following = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_hide_following_check));
    self->m_accepted = response == GTK_RESPONSE_OK;
    // Unlike the other results, this one is forced to false unless the dialog ended with OK.
    self->m_timesig_enabled =
        self->m_accepted && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->m_enable_timesig));
    self->m_time_group.read(&self->m_numerator, &self->m_denominator, &self->m_symbol);
    // Has to come last: the reads above need living widgets, and getValues later works from the
    // members alone.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Any output pointer may be null and is then skipped. After a cancel, the kind is still the one
// last browsed to, not the one passed in.
void KivMeasureConfigDialog::getValues(bool* accepted, int* bar_kind, bool* alternative1, bool* alternative2,
                                       bool* hide_following, bool* timesig_enabled, bool* delete_timesig,
                                       int* numerator, int* denominator, int* symbol) const
{
    bool close = m_bar_kind == REPEAT_CLOSE;
    if (accepted) *accepted = m_accepted;
    if (bar_kind) *bar_kind = m_bar_kind;
    // The alternatives count only on a closing repeat. If the first one was ticked and the user
    // then moved on to END_BAR, the box keeps its tick but false is returned.
    if (alternative1) *alternative1 = m_alternative1_result && close && m_alternatives_allowed;
    if (alternative2) *alternative2 = m_alternative2_result && close && m_alternatives_allowed;
    if (hide_following) *hide_following = m_hide_following;
    if (timesig_enabled) *timesig_enabled = m_timesig_enabled;
    if (delete_timesig) *delete_timesig = m_delete_timesig_flag;
    if (numerator) *numerator = m_numerator;
    if (denominator) *denominator = m_denominator;
    if (symbol) *symbol = m_symbol;
}
