// The chord dialog: root and modifier lists, the search of the chord table, the strip of
// matching diagrams with its scale, the preview, and the display switches.

#include "dialogs/KivChordDialog.h"

#include <cstdio>

#include <libintl.h>

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivChordPainter.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"

// Display switches for the next new chord, shared by all chord dialogs while the program runs. The
// constructor takes them from the word of a chord being edited, and OnClose stores the check boxes
// whichever button was pressed.
bool remembered_diagram_flag = true;
bool remembered_text_flag = true;

namespace {

constexpr int LIST_WIDTH = 60;
constexpr int LIST_HEIGHT = 260;
constexpr int PREVIEW_WIDTH = 210;
constexpr int STRIP_WIDTH = 110;
// Distance in pixels that one wheel event moves the strip.
constexpr double SCROLL_STEP = 20.0;
// Key under which the constructor attaches the object to its GTK dialog, so that of() can find it
// again.
const char *const DIALOG_KEY = "kivo-chord-dialog";

// A list of names in one text column, with its own scrollbar beside it.
GtkWidget *newNameList(const char *title, const char *const *names, int count, const char *name, GtkWidget **bar)
{
    GtkListStore *store = gtk_list_store_new(1, G_TYPE_STRING);
    for (int i = 0; i < count; i++) {
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, 0, names[i], -1);
    }
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference to the store; dropping this one lets the store go away
    // together with the view.
    g_object_unref(store);
    gtk_widget_set_name(view, name);
    GtkCellRenderer *renderer = gtk_cell_renderer_text_new();
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, gettext(title), renderer, "text", 0,
                                                nullptr);
    gtk_widget_set_size_request(view, LIST_WIDTH, LIST_HEIGHT);
    // One adjustment is given to both the view and the scrollbar, which is what makes them scroll
    // together without a scrolled window.
    GtkObject *adjustment = gtk_adjustment_new(0.0, 0.0, count, 1.0, 10.0, 10.0);
    gtk_tree_view_set_vadjustment(GTK_TREE_VIEW(view), GTK_ADJUSTMENT(adjustment));
    *bar = gtk_vscrollbar_new(GTK_ADJUSTMENT(adjustment));
    return view;
}

GtkWidget *newArea(int width, int height, const char *name)
{
    GtkWidget *area = gtk_drawing_area_new();
    gtk_widget_set_name(area, name);
    gtk_widget_set_size_request(area, width, height);
    // The wheel over the drawings scrolls the strip through the dialog's handler.
    gtk_widget_add_events(area, GDK_SCROLL_MASK);
    GdkColor white = {0, 0xffff, 0xffff, 0xffff};
    gtk_widget_modify_bg(area, GTK_STATE_NORMAL, &white);
    return area;
}

GtkWidget *newCheck(const char *label, bool active)
{
    GtkWidget *check = gtk_check_button_new_with_label(gettext(label));
    // The untranslated label is used as the widget name, so the name is the same in every
    // language.
    gtk_widget_set_name(check, label);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), active);
    return check;
}

GtkWidget *framed(const char *title, GtkWidget *child)
{
    GtkWidget *frame = gtk_frame_new(gettext(title));
    gtk_container_add(GTK_CONTAINER(frame), child);
    return frame;
}

void redraw(GtkWidget *widget)
{
    // The widget pointers are null when there is no display and after the dialog is destroyed; the
    // test lets the callers change the selection in those states too.
    if (widget != nullptr) gtk_widget_queue_draw(widget);
}

} // namespace

// A null chord means a new one, and the chordWord passed in is then replaced. The names are set up
// before the display test, so they exist even without widgets, while the first search is made only
// with a display. The dialog is run as the last step, when the widgets, the handlers and the list
// of chords are complete.
KivChordDialog::KivChordDialog(GtkWindow *parent, KivMainWindow *mainWindow, const KivChordDiagram *chord,
                               int chordWord)
    : m_chord_word(chordWord), m_main_window(mainWindow), m_chosen(&chord_table[0])
{
    if (chord != nullptr) {
        remembered_diagram_flag = (chordWord & CHORD_SHOW_DIAGRAM) != 0;
        remembered_text_flag = (chordWord & CHORD_SHOW_TEXT) != 0;
    } else {
        // Only the two switches go into the word, so its root and modifier bits are zero and both
        // names come from index 0.
        m_chord_word = (remembered_diagram_flag ? CHORD_SHOW_DIAGRAM : 0) | (remembered_text_flag ? CHORD_SHOW_TEXT : 0);
    }
    // The names searched start from the word, so that changing only the root keeps the
    // modifier the word names (a new chord starts as "C" major).
    if (isValidChordWord(m_chord_word)) {
        m_root_name = chord_root_names[chordWordRoot(m_chord_word)];
        m_modifier_suffix = chord_modifier_suffixes[chordWordModifier(m_chord_word)];
        m_chord_name = m_root_name + m_modifier_suffix;
    }

    if (!KivDialogRunner::haveDisplay()) return;
    m_dialog = gtk_dialog_new_with_buttons(gettext("Chords"), parent,
                                           (GtkDialogFlags) (GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                           "gtk-ok", GTK_RESPONSE_OK, "gtk-cancel", GTK_RESPONSE_CANCEL, nullptr);
    g_object_set_data(G_OBJECT(m_dialog), DIALOG_KEY, this);
    g_signal_connect(m_dialog, "response", G_CALLBACK(OnClose), this);
    g_signal_connect(m_dialog, "destroy", G_CALLBACK(OnDestroyed), this);
    // The drawing areas have no scroll handler of their own, so their wheel events travel up the
    // widget tree to the dialog.
    g_signal_connect(m_dialog, "scroll-event", G_CALLBACK(OnScroll), this);

    m_preview = newArea(PREVIEW_WIDTH, LIST_HEIGHT, "preview");
    g_signal_connect(m_preview, "expose-event", G_CALLBACK(OnPreviewExpose), this);
    m_diagram_button = newCheck("diagram", (m_chord_word & CHORD_SHOW_DIAGRAM) != 0);
    m_text_button = newCheck("text", (m_chord_word & CHORD_SHOW_TEXT) != 0);
    GtkWidget *switches = gtk_vbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(switches), m_diagram_button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(switches), m_text_button, FALSE, FALSE, 0);
    GtkWidget *chordColumn = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(chordColumn), m_preview, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(chordColumn), framed("config", switches), FALSE, FALSE, 0);

    GtkWidget *rootBar = nullptr, *modifierBar = nullptr;
    m_root_view = newNameList("root", chord_root_names, CHORD_ROOT_COUNT, "roots", &rootBar);
    m_modifier_view = newNameList("mody", chord_modifier_names, CHORD_MODIFIER_COUNT, "modifiers", &modifierBar);
    g_signal_connect(m_root_view, "cursor-changed", G_CALLBACK(OnRootChange), this);
    g_signal_connect(m_modifier_view, "cursor-changed", G_CALLBACK(OnModiesChange), this);
    GtkWidget *lists = gtk_hbox_new(FALSE, 2);
    for (GtkWidget *w : {m_root_view, rootBar, m_modifier_view, modifierBar})
        gtk_box_pack_start(GTK_BOX(lists), w, FALSE, FALSE, 0);

    m_strip = newArea(STRIP_WIDTH, LIST_HEIGHT, "strip");
    gtk_widget_add_events(m_strip, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(m_strip, "expose-event", G_CALLBACK(OnStripExpose), this);
    g_signal_connect(m_strip, "size-allocate", G_CALLBACK(OnStripSizeAllocate), this);
    g_signal_connect(m_strip, "button-press-event", G_CALLBACK(OnStripClick), this);
    // The range of 0 to 100 is provisional: chordsChanged and OnStripSizeAllocate replace it with
    // one computed from the number of chords and the height of the strip.
    m_strip_scale = gtk_vscale_new_with_range(0.0, 100.0, 1.0);
    gtk_widget_set_name(m_strip_scale, "strip-scale");
    gtk_scale_set_draw_value(GTK_SCALE(m_strip_scale), FALSE);
    g_signal_connect(m_strip_scale, "value-changed", G_CALLBACK(OnStripScrolled), this);
    GtkWidget *stripRow = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(stripRow), m_strip, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(stripRow), m_strip_scale, FALSE, FALSE, 0);

    GtkWidget *row = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(row), framed("chord", chordColumn), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), framed("selection", lists), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), framed("chordselect", stripRow), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(m_dialog)->vbox), row, TRUE, TRUE, 0);

    gtk_widget_show_all(m_dialog);
    // Comes after the widgets are built and shown, because chordsChanged reads the strip's height
    // and sets the scale and the OK button. A null chord leads to a search for m_chord_name.
    selectChord(chord);
    KivDialogRunner::runModal(GTK_DIALOG(m_dialog));
}

KivChordDialog::~KivChordDialog()
{
    // Frees only the list nodes; the diagrams they point to are entries of the chord table.
    g_list_free(m_chords);
    // The pointer is null if the dialog is already gone, because OnDestroyed clears it. Otherwise
    // the destroy runs that handler now, while the object's members still exist.
    if (m_dialog != nullptr) gtk_widget_destroy(m_dialog);
}

void KivChordDialog::getValues(bool *accepted, const KivChordDiagram **chord, int *byAlternativeName,
                               int *chordWord) const
{
    // Acceptance needs OK, a non-empty list and at least one display switch; a word that shows
    // neither diagram nor text is refused. The other values are written in any case, so a caller
    // has to look at accepted before using them. Each out pointer may be null.
    if (accepted != nullptr)
        *accepted = m_state && m_chords != nullptr && (m_chord_word & (CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT)) != 0;
    if (chord != nullptr) *chord = m_chosen;
    if (byAlternativeName != nullptr) *byAlternativeName = m_by_alternative_name;
    if (chordWord != nullptr) *chordWord = m_chord_word;
}

KivChordDialog *KivChordDialog::of(GtkWidget *dialog)
{
    return dialog != nullptr ? (KivChordDialog *) g_object_get_data(G_OBJECT(dialog), DIALOG_KEY) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Searching the table

GList *KivChordDialog::findChords(const std::string &name, const KivChordDiagram **first, int *byAlternativeName)
{
    GList *chords = nullptr;
    *byAlternativeName = 0;
    // The table ends at the entry without a name. An entry matches by its main or its alternative
    // name, but the first match alone decides *first and *byAlternativeName, and the flag then
    // holds for the whole list. Without a match *first keeps the value the caller gave it, which
    // collectChords relies on.
    for (const KivChordDiagram *c = chord_table; c->m_name != nullptr; c++) {
        if (name == c->m_name) {
            if (chords == nullptr) *first = c;
            chords = g_list_prepend(chords, (gpointer) c);
        }
        if (c->m_alt_name != nullptr && name == c->m_alt_name) {
            if (chords == nullptr) {
                *first = c;
                *byAlternativeName = 1;
            }
            chords = g_list_prepend(chords, (gpointer) c);
        }
    }
    // Prepending and reversing once restores the table order without walking the growing list for
    // each match, as g_list_append would. The caller owns the returned list, but not the diagrams.
    return g_list_reverse(chords);
}

// Gives the largest scroll offset: the height of all rows less the visible height, plus a margin
// of 40. When everything fits, the result is raised to 1, because gtk_range_set_range needs a
// maximum above its minimum of 0. No chords in a height of 260 give 0 - 260 + 40 = -220, and so 1.
double KivChordDialog::stripRange(int count, int stripHeight)
{
    double upper = (double) STRIP_ROW_HEIGHT * count - stripHeight + 40;
    return upper <= 0.0 ? 1.0 : upper;
}

// Reverses the row position computed in drawStrip: the offset turns a position in the widget into
// one in the whole strip. Scrolled by exactly one row height, a click at y = STRIP_TOP gives index
// 1. Clicks above the first or below the last row are clamped to that row. The count must be at
// least 1, as 0 would give -1.
int KivChordDialog::stripIndexAt(double y, double offset, int count)
{
    int index = (int) ((y + offset - STRIP_TOP) / STRIP_ROW_HEIGHT);
    if (index < 0) index = 0;
    if (index > count - 1) index = count - 1;
    return index;
}

void KivChordDialog::collectChords(const std::string &name)
{
    g_list_free(m_chords);
    // The search starts from the current choice, so a name without matches keeps the old diagram
    // in the preview while the emptied list disables OK.
    const KivChordDiagram *first = m_chosen;
    m_chords = findChords(name, &first, &m_by_alternative_name);
    m_chosen = first;
    chordsChanged();
}

// Lists the table entries that share the main or the alternative name with the given chord, so
// that its other fingerings are offered beside it. Unlike findChords, it compares main names only
// with main names and alternative names only with alternative names.
void KivChordDialog::selectChord(const KivChordDiagram *chord)
{
    if (chord == nullptr) {
        collectChords(m_chord_name);
        return;
    }
    g_list_free(m_chords);
    // The loop prepends to m_chords, so it must not start from the nodes just freed.
    m_chords = nullptr;
    for (const KivChordDiagram *c = chord_table; c->m_name != nullptr; c++) {
        bool sameName = g_strcmp0(c->m_name, chord->m_name) == 0;
        // g_strcmp0 treats two nulls as equal; without the null tests all entries that lack an
        // alternative name would match each other.
        bool sameAlt = c->m_alt_name != nullptr && chord->m_alt_name != nullptr &&
                       g_strcmp0(c->m_alt_name, chord->m_alt_name) == 0;
        if (sameName || sameAlt) m_chords = g_list_prepend(m_chords, (gpointer) c);
    }
    m_chords = g_list_reverse(m_chords);
    // The choice is the caller's pointer, and drawStrip marks the chosen row by comparing
    // pointers, so the chord is highlighted only if it is itself an entry of the table.
    m_chosen = chord;
    m_by_alternative_name = 0;
    chordsChanged();
}

// The strip's range and offset, OK only while a chord is listed, and a redraw.
void KivChordDialog::chordsChanged()
{
    if (m_strip_scale != nullptr) {
        int height = m_strip != nullptr ? m_strip->allocation.height : LIST_HEIGHT;
        // A widget that has not been given its size yet reports a height of 1, so the requested
        // height is used until OnStripSizeAllocate sets the range again.
        if (height <= 1) height = LIST_HEIGHT;
        gtk_range_set_range(GTK_RANGE(m_strip_scale), 0.0, stripRange((int) g_list_length(m_chords), height));
        // If the scale stood elsewhere, this emits value-changed and OnStripScrolled sets
        // m_strip_offset back to 0.
        gtk_range_set_value(GTK_RANGE(m_strip_scale), 0.0);
    }
    // A name without fingerings leaves nothing to accept: the old fingering would carry
    // the new name.
    if (m_dialog != nullptr) gtk_dialog_set_response_sensitive(GTK_DIALOG(m_dialog), GTK_RESPONSE_OK, m_chords != nullptr);
    redraw(m_strip);
}

// Replaces only the root bits, so the modifier and the switches survive, and searches for the new
// root with the current suffix. An index outside the list changes nothing.
void KivChordDialog::rootChanged(int index)
{
    if (index < 0 || index >= CHORD_ROOT_COUNT) return;
    m_chord_word = (m_chord_word & ~CHORD_ROOT_MASK) | index;
    m_root_name = chord_root_names[index];
    m_chord_name = m_root_name + m_modifier_suffix;
    // The scale reports a change only if it exists and its value really moves, so the offset is
    // also cleared directly.
    m_strip_offset = 0.0;
    collectChords(m_chord_name);
    redraw(m_preview);
}

void KivChordDialog::modifierChanged(int index)
{
    if (index < 0 || index >= CHORD_MODIFIER_COUNT) return;
    // The root index fills the lowest bits unshifted, and the modifier index sits above it. Root 2
    // with modifier 3 gives 2 | (3 << CHORD_MODIFIER_SHIFT), plus the switch bits, which the mask
    // leaves alone.
    m_chord_word = (m_chord_word & ~CHORD_MODIFIER_MASK) | (index << CHORD_MODIFIER_SHIFT);
    m_modifier_suffix = chord_modifier_suffixes[index];
    m_chord_name = m_root_name + m_modifier_suffix;
    m_strip_offset = 0.0;
    collectChords(m_chord_name);
    redraw(m_preview);
}

void KivChordDialog::stripClicked(double y)
{
    int count = (int) g_list_length(m_chords);
    // With an empty list stripIndexAt would return -1, which as an unsigned number lies far past
    // the end, and m_chosen would become null.
    if (count == 0) return;
    m_chosen = (const KivChordDiagram *) g_list_nth_data(m_chords, (guint) stripIndexAt(y, m_strip_offset, count));
    redraw(m_preview);
    // The strip shows the choice in blue, so it has to be repainted along with the preview.
    redraw(m_strip);
}

// ---------------------------------------------------------------------------------------------
// Drawing

int KivChordDialog::zoomLevel() const
{
    return m_main_window != nullptr ? m_main_window->m_zoom_level : KivResource::DEFAULT_ZOOM_LEVEL;
}

void KivChordDialog::drawPreview(cairo_t *cr, int width, int height)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (m_chosen == nullptr) return;
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 20);
    cairo_move_to(cr, 10, 20);
    cairo_show_text(cr, m_chosen->m_name);
    if (m_chosen->m_alt_name != nullptr) {
        cairo_move_to(cr, 10, 40);
        cairo_show_text(cr, m_chosen->m_alt_name);
    }
    // Both show bits are forced on in the value passed here, while m_chord_word stays as it is.
    // The check boxes therefore do not affect the preview, only the word that getValues returns.
    KivChordPainter::drawChordDiagramPreview(cr, m_chosen, m_by_alternative_name,
                                             m_chord_word | CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT, false, 10, 80, 1.0,
                                             zoomLevel());
}

void KivChordDialog::drawStrip(cairo_t *cr, int width, int height)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    int i = 0;
    for (GList *l = m_chords; l != nullptr; l = l->next, i++) {
        const KivChordDiagram *c = (const KivChordDiagram *) l->data;
        // This must stay the counterpart of stripIndexAt: if the top, the row height or the sign
        // of the offset changes in one place only, clicks select another row than the one drawn
        // under the pointer.
        double y = STRIP_TOP + (double) STRIP_ROW_HEIGHT * i - m_strip_offset;
        // Rows more than one row height outside the area are skipped; the margin keeps those that
        // are partly visible. The index still advances, because continue runs the loop's step.
        if (y < -STRIP_ROW_HEIGHT || y > height + STRIP_ROW_HEIGHT) continue;
        if (c == m_chosen) cairo_set_source_rgb(cr, 0, 0, 1);
        else cairo_set_source_rgb(cr, 0, 0, 0);
        KivChordPainter::drawChordDiagramPreview(cr, c, m_by_alternative_name,
                                                 m_chord_word | CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT, false, 20, y, 0.4,
                                                 zoomLevel());
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Handlers

int KivChordDialog::selectedRow(GtkTreeView *view, bool *single)
{
    // Gives the row number if exactly one row is selected, -1 with *single false for none or
    // several, and -2 if the path cannot be read. The list has no nested rows, so the path text is
    // just the row number: "4" gives 4.
    GtkTreeSelection *selection = gtk_tree_view_get_selection(view);
    *single = gtk_tree_selection_count_selected_rows(selection) == 1;
    if (!*single) return -1;
    GList *rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
    gchar *path = gtk_tree_path_to_string((GtkTreePath *) rows->data);
    int index = -1;
    bool read = sscanf(path, "%d", &index) == 1;
    g_free(path);
    // The caller of gtk_tree_selection_get_selected_rows owns both the list and the paths in it,
    // so the path may be used only before this line.
    g_list_free_full(rows, (GDestroyNotify) gtk_tree_path_free);
    return read ? index : -2;
}

void KivChordDialog::OnRootChange(GtkTreeView *view, gpointer data)
{
    bool single = false;
    int index = selectedRow(view, &single);
    // A cursor change without exactly one selected row is a normal case and leaves the chord as it
    // is; only an unreadable path aborts.
    if (!single) {
        printf("nichts\n");
        fflush(stdout);
        return;
    }
    if (index == -2) KivResource::Abort("KivChordDialog::OnRootChange: error reading tree path");
    ((KivChordDialog *) data)->rootChanged(index);
}

void KivChordDialog::OnModiesChange(GtkTreeView *view, gpointer data)
{
    bool single = false;
    int index = selectedRow(view, &single);
    if (!single) {
        printf("KivChordDialog::OnModiesChange: nichts\n");
        fflush(stdout);
        return;
    }
    if (index == -2) KivResource::Abort("KivChordDialog::OnModiesChange: error reading tree path");
    ((KivChordDialog *) data)->modifierChanged(index);
}

gboolean KivChordDialog::OnPreviewExpose(GtkWidget *widget, GdkEventExpose *event, gpointer data)
{
    (void) event;
    cairo_t *cr = gdk_cairo_create(gtk_widget_get_window(widget));
    ((KivChordDialog *) data)->drawPreview(cr, widget->allocation.width, widget->allocation.height);
    cairo_destroy(cr);
    // TRUE stops further handling of the expose, as drawPreview has painted the whole area.
    return TRUE;
}

gboolean KivChordDialog::OnStripExpose(GtkWidget *widget, GdkEventExpose *event, gpointer data)
{
    (void) event;
    cairo_t *cr = gdk_cairo_create(gtk_widget_get_window(widget));
    ((KivChordDialog *) data)->drawStrip(cr, widget->allocation.width, widget->allocation.height);
    cairo_destroy(cr);
    return TRUE;
}

gboolean KivChordDialog::OnStripClick(GtkWidget *widget, GdkEventButton *event, gpointer data)
{
    (void) widget;
    ((KivChordDialog *) data)->stripClicked(event->y);
    return TRUE;
}

void KivChordDialog::OnStripScrolled(GtkRange *range, gpointer data)
{
    KivChordDialog *d = (KivChordDialog *) data;
    // The offset follows the scale here, whether the scale was moved by the user, by the wheel
    // through OnScroll or by chordsChanged.
    d->m_strip_offset = gtk_range_get_value(range);
    redraw(d->m_strip);
}

void KivChordDialog::OnStripSizeAllocate(GtkWidget *widget, GtkAllocation *allocation, gpointer data)
{
    (void) widget;
    KivChordDialog *d = (KivChordDialog *) data;
    // The constructor connects this handler before it creates the scale, and OnDestroyed clears
    // the pointer again.
    if (d->m_strip_scale == nullptr) return;
    // A taller strip has less to scroll. If the current value falls outside the new range, GTK
    // clamps it and OnStripScrolled takes over the corrected offset.
    gtk_range_set_range(GTK_RANGE(d->m_strip_scale), 0.0,
                        stripRange((int) g_list_length(d->m_chords), allocation->height));
}

gboolean KivChordDialog::OnScroll(GtkWidget *widget, GdkEventScroll *event, gpointer data)
{
    (void) widget;
    KivChordDialog *d = (KivChordDialog *) data;
    GtkRange *range = GTK_RANGE(d->m_strip_scale);
    // Moves the scale and not the offset, so that slider and drawing stay in step and the range
    // does the clamping. From 10, one step up asks for -10 and ends at 0.
    if (event->direction == GDK_SCROLL_UP) gtk_range_set_value(range, gtk_range_get_value(range) - SCROLL_STEP);
    else if (event->direction == GDK_SCROLL_DOWN) gtk_range_set_value(range, gtk_range_get_value(range) + SCROLL_STEP);
    return FALSE;
}

void KivChordDialog::OnClose(GtkDialog *dialog, gint response, gpointer data)
{
    KivChordDialog *d = (KivChordDialog *) data;
    // The check boxes must be read before the dialog is destroyed below. This happens for every
    // response, so the switches are remembered and written into the word even after Cancel; only
    // m_state depends on OK.
    bool diagram = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d->m_diagram_button));
    bool text = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d->m_text_button));
    d->m_chord_word = (d->m_chord_word & ~(CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT)) | (diagram ? CHORD_SHOW_DIAGRAM : 0) |
                      (text ? CHORD_SHOW_TEXT : 0);
    remembered_diagram_flag = diagram;
    remembered_text_flag = text;
    d->m_state = response == GTK_RESPONSE_OK && d->m_chords != nullptr;
    // Destroying the dialog runs OnDestroyed, so the widget pointers are null when this call
    // returns.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Closed by OnClose or destroyed with its parent: no widget is used again.
void KivChordDialog::OnDestroyed(GtkWidget *widget, gpointer data)
{
    (void) widget;
    KivChordDialog *d = (KivChordDialog *) data;
    // Keeps the destructor from destroying the dialog a second time. The list, the chosen diagram
    // and the word are left in place, because getValues reads them after the dialog has closed.
    d->m_dialog = nullptr;
    d->m_preview = d->m_strip = d->m_root_view = d->m_modifier_view = nullptr;
    d->m_strip_scale = d->m_text_button = d->m_diagram_button = nullptr;
}
