// The MIDI-to-notes editor's piano-roll window: widgets, actions, scroll ranges, the Xlib
// drawing into a pixmap, and the drags with their undo history.

#include "importers/KivIdiotsEditor.h"

#include <libintl.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "importers/KivIdiotsCommandHistory.h"
#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "importers/KivIdiotsTimedEvent.h"
#include "importers/KivMidiImporter.h"
#include "importers/KivPianoRoll.h"
#include "resources/KivResource.h"

namespace {

// Declared ahead because the signal handlers and menu actions call helpers that are defined
// further down.
void closeEditor(KivIdiotsEditor *editor);
void replacePixmap(KivIdiotsEditor *editor);
void pressAt(KivIdiotsEditor *editor, double x, double y);
void dragTo(KivIdiotsEditor *editor, double x, double y);
void releaseDrag(KivIdiotsEditor *editor);
void forgetWidgets(KivIdiotsEditor *editor);
GtkWidget *addInstrumentButton(KivIdiotsEditor *editor, GtkWidget *groupMember, const char *label, int index);

// X font patterns, tried from the top: they go from the most exact to one that fixes nothing but
// the 13 pixel height.
const char *const FONT_NAMES[] = {
    "-misc-*-bold-r-normal--13-*-*-*-*-*-*-*", "-*-*-bold-r-normal--13-*-*-*-*-*-*-*",
    "-*-*-bold-*-normal--13-*-*-*-*-*-*-*",    "-*-*-bold-*-*--13-*-*-*-*-*-*-*",
    "-*-*-*-*-*--13-*-*-*-*-*-*-*",
};

// The ruler's font, loaded once for the process and kept.
Font rollFont(Display *display)
{
    static Font font = 0;
    static bool tried = false;
    // A failed search is remembered as well, so it is neither repeated nor reported again. The
    // font id belongs to the display of the first call.
    if (tried) return font;
    tried = true;
    const char *name = nullptr;
    for (const char *candidate : FONT_NAMES) {
        name = candidate;
        XFontStruct *info = XLoadQueryFont(display, candidate);
        if (info == nullptr) continue;
        font = info->fid;
        // Frees the description but leaves the font loaded, so its id stays usable; XFreeFont
        // would unload it too.
        XFreeFontInfo(nullptr, info, 1);
        return font;
    }
    // The name printed is the last pattern tried.
    fprintf(stderr, "XLoadQueryFont: failed loading font '%s'\n", name);
    return 0;
}

// The action names here have to match those in ACTION_ENTRIES, and createWindow fetches the menu
// bar and the toolbar by the paths /IdMainMenu and /IdToolBar.
const char *const UI_DESCRIPTION =
    "<ui>"
    "  <menubar name='IdMainMenu'>"
    "    <menu action='IdFileMenu'>"
    "      <menuitem action='IdNew'/>"
    "      <menuitem action='IdOpen'/>"
    "      <separator/>"
    "      <menuitem action='IdExit'/>"
    "    </menu>"
    "    <menu action='IdEditMenu'>"
    "      <menuitem action='Idundo'/>"
    "      <menuitem action='Idredo'/>"
    "    </menu>"
    "    <menu action='IdViewMenu'>"
    "      <menuitem action='IdzoomIn'/>"
    "      <menuitem action='IdzoomOut'/>"
    "    </menu>"
    "  </menubar>"
    "  <toolbar name='IdToolBar'>"
    "    <toolitem action='IdzoomIn'/>"
    "    <toolitem action='IdzoomOut'/>"
    "    <toolitem action='Idundo'/>"
    "    <toolitem action='Idredo'/>"
    "  </toolbar>"
    "  <accelerator action='IdzoomIn'/>"
    "  <accelerator action='IdzoomOut'/>"
    "  <accelerator action='Idundo'/>"
    "  <accelerator action='Idredo'/>"
    "</ui>";

void idNothing(GtkAction *, gpointer) {}

void idExit(GtkAction *, gpointer data)
{
    // The editor is deleted in this call, so nothing may use data afterwards.
    closeEditor((KivIdiotsEditor *) data);
}

void idZoomIn(GtkAction *, gpointer data)
{
    KivIdiotsEditor *editor = (KivIdiotsEditor *) data;
    editor->m_zoom = KivPianoRoll::zoomIn(editor->m_zoom);
    // The length of the scroll range depends on the zoom, so it is renewed before the repaint.
    editor->updateHorizontalRange();
    editor->repaint();
}

void idZoomOut(GtkAction *, gpointer data)
{
    KivIdiotsEditor *editor = (KivIdiotsEditor *) data;
    editor->m_zoom = KivPianoRoll::zoomOut(editor->m_zoom);
    editor->updateHorizontalRange();
    editor->repaint();
}

void idUndo(GtkAction *, gpointer data)
{
    KivIdiotsEditor *editor = (KivIdiotsEditor *) data;
    // The history exists only between createWindow and destroyWindow.
    if (editor->m_history != nullptr) editor->m_history->undo();
    editor->repaint();
}

void idRedo(GtkAction *, gpointer data)
{
    KivIdiotsEditor *editor = (KivIdiotsEditor *) data;
    if (editor->m_history != nullptr) editor->m_history->redo();
    editor->repaint();
}

// Columns are name, stock icon, label, shortcut, tooltip and callback. The table is not const
// because translateActionLabels replaces labels and tooltips in place.
GtkActionEntry ACTION_ENTRIES[] = {
    {"IdFileMenu", nullptr, "_File", nullptr, nullptr, nullptr},
    {"IdViewMenu", nullptr, "_View", nullptr, nullptr, nullptr},
    {"IdEditMenu", nullptr, "_Edit", nullptr, nullptr, nullptr},
    {"IdNew", "gtk-new", "New", nullptr, "New File", G_CALLBACK(idNothing)},
    {"IdOpen", "gtk-open", "Open  ...", "<control>O", "Open a file", G_CALLBACK(idNothing)},
    {"IdExit", "gtk-quit", "E_xit", "<control>Q", "Exit the program", G_CALLBACK(idExit)},
    {"IdzoomIn", "gtk-zoom-in", "in", "<control>plus", "Zoom in Ctrl + +", G_CALLBACK(idZoomIn)},
    {"IdzoomOut", "gtk-zoom-out", "out", "<control>minus", "Zoom out Ctrl + -", G_CALLBACK(idZoomOut)},
    {"Idundo", "gtk-undo", "undo", "<control>z", "Undo Ctrl + z", G_CALLBACK(idUndo)},
    {"Idredo", "gtk-redo", "redo", "<control>y", "Redo Ctrl + y", G_CALLBACK(idRedo)},
};

bool translateActionLabels()
{
    for (GtkActionEntry &e : ACTION_ENTRIES) {
        // gettext returns either the translation or the string it was given, so the pointer can be
        // stored without a copy.
        if (e.label != nullptr) e.label = gettext(e.label);
        if (e.tooltip != nullptr) e.tooltip = gettext(e.tooltip);
    }
    return true;
}

// The initialiser runs the translation exactly once; a second run would look up strings that are
// already translated.
const bool ACTION_LABELS_TRANSLATED = translateActionLabels();

// Without an adjustment, before the window is built or after it is gone, the view counts as
// unscrolled.
double scrollX(const KivIdiotsEditor *editor)
{
    return editor->m_hadjustment != nullptr ? gtk_adjustment_get_value(editor->m_hadjustment) : 0.0;
}

double scrollY(const KivIdiotsEditor *editor)
{
    return editor->m_vadjustment != nullptr ? gtk_adjustment_get_value(editor->m_vadjustment) : 0.0;
}

// Null when there are no instruments or the chosen index is past the end, for example when the
// list has become shorter; callers have to test it.
KivIdiotsInstrument *shownInstrument(const KivIdiotsEditor *editor)
{
    GList *node = g_list_nth(editor->m_instruments, (guint) editor->m_current_instrument);
    return node != nullptr ? (KivIdiotsInstrument *) node->data : nullptr;
}

// ---- Signal handlers ----

gboolean onExpose(GtkWidget *, GdkEventExpose *, gpointer data)
{
    ((KivIdiotsEditor *) data)->draw();
    // TRUE ends the signal's handling here, since draw has painted the whole area.
    return TRUE;
}

void onScrolled(GtkAdjustment *, gpointer data)
{
    ((KivIdiotsEditor *) data)->repaint();
}

void onSizeAllocate(GtkWidget *, GtkAllocation *, gpointer data)
{
    KivIdiotsEditor *editor = (KivIdiotsEditor *) data;
    // Before the first draw there is no display and no pixmap to replace; handle_map_event then
    // creates one in the current size.
    if (editor->m_display != nullptr) replacePixmap(editor);
    // The page sizes of both scroll bars come from the new allocation.
    editor->updateHorizontalRange();
    editor->updateVerticalRange();
}

gboolean onButtonPress(GtkWidget *, GdkEventButton *event, gpointer data)
{
    // Other buttons start no drag.
    if (event->button == 1) pressAt((KivIdiotsEditor *) data, event->x, event->y);
    return TRUE;
}

gboolean onMotion(GtkWidget *, GdkEventMotion *event, gpointer data)
{
    // Motion is reported with and without a button held; only movement with the left one can
    // belong to a drag.
    if (event->state & GDK_BUTTON1_MASK) dragTo((KivIdiotsEditor *) data, event->x, event->y);
    return TRUE;
}

gboolean onButtonRelease(GtkWidget *, GdkEventButton *, gpointer data)
{
    // The button is not tested, so releasing another one also ends a running drag.
    releaseDrag((KivIdiotsEditor *) data);
    return TRUE;
}

// The window manager's close button does what Exit does.
gboolean onDeleteEvent(GtkWidget *, GdkEvent *, gpointer data)
{
    closeEditor((KivIdiotsEditor *) data);
    // TRUE keeps GTK from destroying the window on its own after closeEditor has already deleted
    // the editor.
    return TRUE;
}

// Destroyed from outside (the program quitting): the editor forgets its widgets.
void onDestroy(GtkWidget *, gpointer data)
{
    forgetWidgets((KivIdiotsEditor *) data);
}

void instrument_pressed(GtkButton *button, gpointer data)
{
    KivIdiotsEditor *editor = (KivIdiotsEditor *) data;
    // The index was attached to the button by addInstrumentButton and is the position in
    // m_instruments that shownInstrument looks up.
    editor->m_current_instrument = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "instrument"));
    editor->repaint();
}

// ---- Helpers of the members below ----

// The scroll adjustments belong to the scroll bars and go with them.
void forgetWidgets(KivIdiotsEditor *editor)
{
    // Just the pointers are cleared. The X resources, cursors, menu objects and history stay for
    // destroyWindow, and a null m_window makes repaint and the range updates return at once.
    editor->m_hadjustment = nullptr;
    editor->m_vadjustment = nullptr;
    editor->m_window = nullptr;
    editor->m_drawing_area = nullptr;
    editor->m_instrument_toolbar = nullptr;
    editor->m_first_instrument_button = nullptr;
}

// Exit and the window manager's close: the editor goes, and with it the importer that made
// it for the piano roll, which forgets it first.
void closeEditor(KivIdiotsEditor *editor)
{
    if (editor == nullptr) return;
    KivMidiImporter *importer = editor->m_importer;
    // Cleared before the importer is deleted, so the editor does not keep a pointer to a dead
    // object.
    editor->m_importer = nullptr;
    if (importer != nullptr) {
        // The importer must let go of this editor before it is deleted itself; the editor is then
        // deleted once, at the end.
        if (importer->getEditor() == editor) importer->forgetEditor();
        delete importer;
    }
    delete editor;
}

// Starts a drag on the shown instrument. The pointer position is stored as the origin from which
// dragTo measures, and the drag mode is read after startDrag to choose the cursor.
void pressAt(KivIdiotsEditor *editor, double x, double y)
{
    KivIdiotsInstrument *instrument = shownInstrument(editor);
    if (instrument == nullptr) return;
    editor->m_press_x = x;
    editor->m_press_y = y;
    KivIdiotsNote *before = instrument->m_dragged_note;
    instrument->startDrag(x, y, editor->m_zoom, scrollX(editor), scrollY(editor));
    GtkWidget *area = editor->m_drawing_area;
    // The GDK window is missing until the widget is realised, and a cursor can only be set on an
    // existing one.
    if (area != nullptr && area->window != nullptr && editor->m_drag_mode != KivPianoRoll::DRAG_NONE) {
        const bool move = editor->m_drag_mode == KivPianoRoll::DRAG_MOVE;
        // Moving a whole note shows the four-way cursor, changing its start or end the horizontal
        // double arrow.
        gdk_window_set_cursor(area->window, move ? editor->m_move_cursor : editor->m_double_arrow_cursor);
    }
    // A press that leaves the same note selected changes nothing on screen.
    if (instrument->m_dragged_note != before) editor->repaint();
}

// Stores the total distance from the press, not the step since the last event. drawNotes adds it
// to the note's unchanged position, so rounding errors do not pile up during a drag.
void dragTo(KivIdiotsEditor *editor, double x, double y)
{
    if (editor->m_drag_mode == KivPianoRoll::DRAG_NONE) return;
    editor->m_drag_dx = x - editor->m_press_x;
    editor->m_drag_dy = y - editor->m_press_y;
    editor->repaint();
}

// Ends a drag: the instrument finishes it first, and only then are the mode and distances reset,
// because finishDrag is handed no pointer position. The cursor goes back to normal even if no drag
// was running.
void releaseDrag(KivIdiotsEditor *editor)
{
    if (editor->m_drawing_area != nullptr && editor->m_drawing_area->window != nullptr)
        gdk_window_set_cursor(editor->m_drawing_area->window, editor->m_normal_cursor);
    KivIdiotsInstrument *instrument = shownInstrument(editor);
    if (instrument != nullptr) instrument->finishDrag(editor->m_zoom, scrollX(editor), scrollY(editor));
    editor->m_drag_mode = KivPianoRoll::DRAG_NONE;
    editor->m_drag_dx = editor->m_drag_dy = 0.0;
    editor->repaint();
}

// Called from draw rather than by a signal: it sets up the Xlib side on the first draw that finds
// a realised window. It returns false while there is none, and draw then does nothing.
bool handle_map_event(KivIdiotsEditor *editor)
{
    // A stored display means that the setup is done.
    if (editor->m_display != nullptr) return true;
    if (editor->m_drawing_area == nullptr || editor->m_drawing_area->window == nullptr) return false;
    Display *display = GDK_WINDOW_XDISPLAY(editor->m_drawing_area->window);
    editor->m_display = display;
    editor->m_xwindow = GDK_WINDOW_XID(editor->m_drawing_area->window);
    editor->m_screen = DefaultScreen(display);
    GC gc = XCreateGC(display, editor->m_xwindow, 0, nullptr);
    editor->m_gc = gc;
    // A second graphics context holds the outline's colour and line style, so drawNotes can
    // alternate fills and outlines without switching settings for each note.
    editor->m_outline_gc = XCreateGC(display, editor->m_xwindow, 0, nullptr);
    const Font font = rollFont(display);
    // Without a font the context keeps the X server's default one.
    if (font != 0) XSetFont(display, gc, font);
    // Has to come after m_display and m_xwindow are set, since the pixmap is made from them.
    replacePixmap(editor);
    return true;
}

// Swaps the off-screen pixmap for one in the size of the drawing area. The new contents are
// undefined until draw fills it.
void replacePixmap(KivIdiotsEditor *editor)
{
    Display *display = (Display *) editor->m_display;
    GtkWidget *area = editor->m_drawing_area;
    if (display == nullptr || area == nullptr || area->window == nullptr) return;
    if (editor->m_pixmap != 0) XFreePixmap(display, editor->m_pixmap);
    // X rejects a pixmap with a width or height of 0, so at least one pixel is used.
    editor->m_pixmap_width = area->allocation.width > 0 ? area->allocation.width : 1;
    editor->m_pixmap_height = area->allocation.height > 0 ? area->allocation.height : 1;
    // The depth is taken from the window because XCopyArea in draw needs both to have the same
    // one.
    editor->m_pixmap = XCreatePixmap(display, editor->m_xwindow, (unsigned) editor->m_pixmap_width,
                                     (unsigned) editor->m_pixmap_height,
                                     (unsigned) gdk_drawable_get_depth(area->window));
}

// Finds the pixel value for a colour in the drawing area's colormap; the area has to be realised,
// as it is during draw.
unsigned long pixelOf(KivIdiotsEditor *editor, int red, int green, int blue)
{
    GdkColor color;
    color.pixel = 0;
    // GDK's channels have 16 bits: 255 × 257 = 65535, so the range 0 to 255 is spread over the
    // full scale.
    color.red = (guint16) (red * 257);
    color.green = (guint16) (green * 257);
    color.blue = (guint16) (blue * 257);
    gdk_rgb_find_color(gdk_drawable_get_colormap(editor->m_drawing_area->window), &color);
    return color.pixel;
}

void drawRows(KivIdiotsEditor *editor, int width, int height, double sy)
{
    Display *display = (Display *) editor->m_display;
    GC gc = (GC) editor->m_gc;
    // The width is unsigned in X, so a window narrower than the ruler must give 0 and not a
    // wrapped negative.
    const unsigned rowWidth = (unsigned) (width > KivPianoRoll::RULER_WIDTH ? width - KivPianoRoll::RULER_WIDTH : 0);
    for (int i = 0; i < KivPianoRoll::ROWS; i++) {
        const int top = (int) KivPianoRoll::rowTop(i, sy);
        // Rows run downwards from the highest pitch, so row i stands for TOP_PITCH - i.
        if (KivPianoRoll::isBlackKey(KivPianoRoll::TOP_PITCH - i)) {
            XSetForeground(display, gc, pixelOf(editor, 153, 153, 153));
            XFillRectangle(display, editor->m_pixmap, gc, KivPianoRoll::RULER_WIDTH, top, rowWidth,
                           KivPianoRoll::ROW_HEIGHT);
        }
        // Rows above or below the view get no separator line.
        if (top + KivPianoRoll::ROW_HEIGHT < 0 || top > height) continue;
        XSetForeground(display, gc, pixelOf(editor, 0, 0, 0));
        XSetLineAttributes(display, gc, 2, LineSolid, CapButt, JoinMiter);
        XDrawLine(display, editor->m_pixmap, gc, KivPianoRoll::RULER_WIDTH, top, width, top);
    }
}

// The first measure drawn: the one before the measure holding t, under the last time
// signature that starts at least one of its measures before t; before any, 4/4 from 0
// (the measures left of it would only be drawn out of sight).
unsigned long long firstGridMeasure(const KivIdiotsEditor *editor, unsigned long long t)
{
    unsigned long long origin = 0;
    unsigned long long length = KivIdiotsEditor::measureLength(4, 4);
    for (GList *l = editor->m_specials; l != nullptr; l = l->next) {
        const KivIdiotsTimedEvent *s = (const KivIdiotsTimedEvent *) l->data;
        if (s->m_kind != KivIdiotsTimedEvent::TIME_SIGNATURE) continue;
        const unsigned long long sigLength = KivIdiotsEditor::measureLength(s->m_value, s->m_extra);
        // A signature whose first measure has not ended by t is too late to start from. Thanks to
        // this test t - origin cannot wrap.
        if (s->m_time + sigLength > t) break;
        origin = s->m_time;
        length = sigLength;
    }
    // For a measure length L and t = 2.5 L after the origin, two measures have passed and the
    // result is origin + L. Within the first two measures it is the origin itself.
    const unsigned long long measures = (t - origin) / length;
    return origin + (measures > 0 ? measures - 1 : 0) * length;
}

// Draws the vertical lines measure by measure: subdivisions first, then beats, then the measure
// line, so that the more important line covers a finer one at the same place. It also leaves the
// finest subdivision drawn in m_grid_divisor.
void drawGrid(KivIdiotsEditor *editor, int width, int height, double sx)
{
    // Ordered from fine to coarse. Both the early break and the choice of m_grid_divisor in the
    // loop below depend on this order.
    static const struct { int m_level; int m_red, m_green, m_blue; } LEVELS[] = {
        {64, 127, 127, 51}, {32, 0, 102, 77}, {16, 127, 77, 102}, {8, 0, 51, 127}, {4, 0, 26, 153}, {2, 0, 0, 204},
    };
    Display *display = (Display *) editor->m_display;
    GC gc = (GC) editor->m_gc;
    const int top = KivPianoRoll::MARGIN;
    const int bottom = height - KivPianoRoll::MARGIN;
    const double zoom = editor->m_zoom;
    // Turns the scroll offset from pixels into roll units through the zoom, and from these into
    // ticks.
    const unsigned long long leftTime = (unsigned long long) (sx * (double) KivIdiotsEditor::ROLL_UNIT / zoom);
    // Stays 1 if no subdivision has room at this zoom.
    editor->m_grid_divisor = 1;
    // Takes a position in roll units from the start of the piece and draws a line over the height
    // between the margins.
    auto lineAt = [&](double units) {
        const int x = (int) (KivPianoRoll::RULER_WIDTH + units * editor->m_zoom - sx);
        XDrawLine(display, editor->m_pixmap, gc, x, top, x, bottom);
    };
    unsigned long long start = firstGridMeasure(editor, leftTime);
    // The loop normally ends at the right edge of the view; the guard bounds it if the measure
    // starts do not get there.
    for (int guard = 0; guard < 100000; guard++) {
        if (KivPianoRoll::timeToX(start, editor->m_zoom) >= sx + width) break;
        int n = 4, d = 4;
        editor->getTimeSigAt(start, &n, &d);
        // Both numbers are divisors below, so a zero must not get through.
        if (n < 1 || d < 1) break;
        const double origin = (double) (start / KivIdiotsEditor::ROLL_UNIT);
        // A whole note has 128 roll units: 3/4 gives 3 × 128 / 4 = 96, and 6/8 also gives 96.
        const int units = n * 128 / d;
        for (const auto &level : LEVELS) {
            // Levels at or below the denominator are not finer than a beat, and the beat lines
            // below cover those.
            if (level.m_level <= d) break;
            const int spacing = KivPianoRoll::gridSpacing(level.m_level);
            // Lines that would stand too close at this zoom are left out, which lets finer levels
            // appear as the user zooms in.
            if (spacing * editor->m_zoom <= KivPianoRoll::GRID_MIN_PIXELS) continue;
            // The first level with room is the finest, and later levels and measures do not
            // replace it.
            if (editor->m_grid_divisor == 1) editor->m_grid_divisor = level.m_level;
            XSetForeground(display, gc, pixelOf(editor, level.m_red, level.m_green, level.m_blue));
            XSetLineAttributes(display, gc, 2, LineSolid, CapButt, JoinMiter);
            for (int u = 0; u < units; u += spacing) lineAt(origin + u);
        }
        XSetForeground(display, gc, pixelOf(editor, 0, 0, 204));
        XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
        // In 3/4 it is 96 / 3 = 32 units. A denominator above 128 makes it 0, and the loop
        // condition then prevents an endless loop.
        const int beat = units / n;
        for (int u = 0; beat > 0 && u < units; u += beat) lineAt(origin + u);
        XSetForeground(display, gc, pixelOf(editor, 0, 0, 0));
        XSetLineAttributes(display, gc, 3, LineSolid, CapButt, JoinMiter);
        lineAt(origin);
        start += KivIdiotsEditor::measureLength(n, d);
    }
}

// Draws the valid notes of the shown instrument's first voice list. A note being dragged is shown
// in green at its preview position; its stored times and pitch are not changed here.
void drawNotes(KivIdiotsEditor *editor, double sx, double sy)
{
    KivIdiotsInstrument *instrument = shownInstrument(editor);
    if (instrument == nullptr) return;
    Display *display = (Display *) editor->m_display;
    GC gc = (GC) editor->m_gc;
    GC outline = (GC) editor->m_outline_gc;
    XSetForeground(display, outline, pixelOf(editor, 0, 0, 0));
    XSetLineAttributes(display, outline, 4, LineSolid, CapRound, JoinRound);
    const unsigned long red = pixelOf(editor, 255, 0, 0);
    const unsigned long green = pixelOf(editor, 0, 255, 0);
    const int width = editor->m_pixmap_width;
    for (GList *l = instrument->m_voices[0]; l != nullptr; l = l->next) {
        const KivIdiotsNote *note = (const KivIdiotsNote *) l->data;
        if (!note->m_valid) continue;
        KivRollRect r = KivPianoRoll::noteRect(note->m_start, note->m_end, note->m_pitch, editor->m_zoom, sx, sy);
        const bool dragged = note == instrument->m_dragged_note && editor->m_drag_mode != KivPianoRoll::DRAG_NONE;
        if (dragged) {
            if (editor->m_drag_mode == KivPianoRoll::DRAG_MOVE) {
                r.m_x += editor->m_drag_dx;
                r.m_y += editor->m_drag_dy;
            } else if (editor->m_drag_mode == KivPianoRoll::DRAG_START) {
                r.m_x += editor->m_drag_dx;
                r.m_width -= editor->m_drag_dx;
            } else {
                // Dragging the end leaves x alone and changes only the width.
                r.m_width += editor->m_drag_dx;
            }
        }
        // Skips notes left or right of the view. The width test also catches a note dragged to
        // nothing or beyond, whose negative width must not reach the unsigned casts.
        if (r.m_x + r.m_width < 0 || r.m_x > width || r.m_width < 1) continue;
        XSetForeground(display, gc, dragged ? green : red);
        XFillRectangle(display, editor->m_pixmap, gc, (int) r.m_x, (int) r.m_y, (unsigned) r.m_width,
                       (unsigned) r.m_height);
        // The outline is 4 pixels wide and centred on its path, so a path 2 pixels further right
        // makes its outer left edge meet the note's left edge.
        if (r.m_width > 2)
            XDrawRectangle(display, editor->m_pixmap, outline, (int) r.m_x + 2, (int) r.m_y,
                           (unsigned) (r.m_width - 2), (unsigned) r.m_height);
    }
}

// Appends a radio button for one instrument to the instrument toolbar. Without a group member it
// starts a new group; with one it joins that group, so one instrument is chosen at a time.
GtkWidget *addInstrumentButton(KivIdiotsEditor *editor, GtkWidget *groupMember, const char *label, int index)
{
    GtkWidget *button = groupMember != nullptr
                            ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(groupMember), label)
                            : gtk_radio_button_new_with_label(nullptr, label);
    // Without the indicator the radio button looks like a button that stays pressed.
    gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(button), FALSE);
    g_object_set_data(G_OBJECT(button), "instrument", GINT_TO_POINTER(index));
    g_signal_connect(button, "pressed", G_CALLBACK(instrument_pressed), editor);
    GtkToolItem *item = gtk_tool_item_new();
    gtk_container_add(GTK_CONTAINER(item), button);
    gtk_toolbar_insert(GTK_TOOLBAR(editor->m_instrument_toolbar), item, -1);
    // Buttons may be added while the toolbar is already on screen, so they have to be shown
    // explicitly.
    gtk_widget_show_all(GTK_WIDGET(item));
    return button;
}

}   // namespace

// Builds the window from top to bottom: menu, toolbar, instrument buttons, then the roll with its
// scroll bars. What it creates is released by destroyWindow, which has to run before it is called
// again, as the pointers are overwritten.
void KivIdiotsEditor::createWindow()
{
    (void) ACTION_LABELS_TRANSLATED;
    if (m_history == nullptr) m_history = new KivIdiotsCommandHistory(this);
    m_double_arrow_cursor = gdk_cursor_new(GDK_SB_H_DOUBLE_ARROW);
    m_normal_cursor = gdk_cursor_new(GDK_LEFT_PTR);
    m_move_cursor = gdk_cursor_new(GDK_FLEUR);

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), gettext("Idiot's editor"));
    gtk_window_set_default_size(GTK_WINDOW(m_window), 600, 400);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(onDeleteEvent), this);
    // Runs if something else destroys the window, so that no widget pointer is left dangling;
    // destroyWindow disconnects it before its own destroy.
    g_signal_connect(m_window, "destroy", G_CALLBACK(onDestroy), this);

    m_action_group = gtk_action_group_new("IdMenuActions");
    gtk_action_group_add_actions(m_action_group, ACTION_ENTRIES, G_N_ELEMENTS(ACTION_ENTRIES), this);
    m_ui_manager = gtk_ui_manager_new();
    gtk_ui_manager_insert_action_group(m_ui_manager, m_action_group, 0);
    // Without the accelerator group the shortcuts in the action table would not work in this
    // window.
    gtk_window_add_accel_group(GTK_WINDOW(m_window), gtk_ui_manager_get_accel_group(m_ui_manager));
    GError *error = nullptr;
    if (!gtk_ui_manager_add_ui_from_string(m_ui_manager, UI_DESCRIPTION, -1, &error)) {
        g_message("building menus failed: %s", error != nullptr ? error->message : "");
        if (error != nullptr) g_error_free(error);
        // The menu bar and toolbar fetched below would be missing without the description, so a
        // failure here is final.
        KivResource::Abort("error");
    }

    GtkWidget *box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), box);
    gtk_box_pack_start(GTK_BOX(box), gtk_ui_manager_get_widget(m_ui_manager, "/IdMainMenu"), FALSE, FALSE, 0);
    GtkWidget *toolbar = gtk_ui_manager_get_widget(m_ui_manager, "/IdToolBar");
    gtk_toolbar_set_style(GTK_TOOLBAR(toolbar), GTK_TOOLBAR_ICONS);
    gtk_box_pack_start(GTK_BOX(box), toolbar, FALSE, FALSE, 0);

    m_instrument_toolbar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(m_instrument_toolbar), GTK_TOOLBAR_TEXT);
    gtk_box_pack_start(GTK_BOX(box), m_instrument_toolbar, FALSE, FALSE, 0);
    // This button leads the radio group and lives as long as the window; showLastTime relabels it
    // and builds the others around it.
    m_first_instrument_button = addInstrumentButton(this, nullptr, "Inst 1", 0);

    // Starting values; updateHorizontalRange and updateVerticalRange replace the upper bounds and
    // page sizes once the area has a size.
    m_hadjustment = GTK_ADJUSTMENT(gtk_adjustment_new(0.0, 0.0, 100.0, 1.0, 100.0, 1000.0));
    m_vadjustment = GTK_ADJUSTMENT(gtk_adjustment_new(0.0, 0.0, 2340.0, 1.0, 10.0, 800.0));
    g_signal_connect(m_hadjustment, "value-changed", G_CALLBACK(onScrolled), this);
    g_signal_connect(m_vadjustment, "value-changed", G_CALLBACK(onScrolled), this);

    m_drawing_area = gtk_drawing_area_new();
    // draw writes to the X window directly through Xlib. With GTK's double buffering its buffer
    // would be copied over that drawing after the expose.
    gtk_widget_set_double_buffered(m_drawing_area, FALSE);
    gtk_widget_set_size_request(m_drawing_area, 1000, 800);
    GdkColor white = {0, 0xffff, 0xffff, 0xffff};
    gtk_widget_modify_bg(m_drawing_area, GTK_STATE_NORMAL, &white);
    // A drawing area does not receive pointer motion or button events unless they are asked for.
    gtk_widget_add_events(m_drawing_area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(m_drawing_area, "expose-event", G_CALLBACK(onExpose), this);
    g_signal_connect(m_drawing_area, "size-allocate", G_CALLBACK(onSizeAllocate), this);
    g_signal_connect(m_drawing_area, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(m_drawing_area, "motion-notify-event", G_CALLBACK(onMotion), this);
    g_signal_connect(m_drawing_area, "button-release-event", G_CALLBACK(onButtonRelease), this);

    GtkWidget *row = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), m_drawing_area, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), gtk_vscrollbar_new(m_vadjustment), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_hscrollbar_new(m_hadjustment), FALSE, FALSE, 0);

    gtk_widget_show_all(m_window);
    // Read after the window is shown, because sizing it may already have changed the range. The
    // view starts a third of the way down: a range from 0 to 2340 gives 780.
    const double lower = gtk_adjustment_get_lower(m_vadjustment);
    const double upper = gtk_adjustment_get_upper(m_vadjustment);
    gtk_adjustment_set_value(m_vadjustment, lower + (upper - lower) / 3.0);
}

// The buttons of every instrument after the first are made anew.
void KivIdiotsEditor::showLastTime()
{
    // May be called without a window; there is then nothing to bring up to date.
    if (m_window == nullptr) return;
    // Integer division: the part of a roll unit is dropped before the conversion to double.
    m_last_roll_time = (double) (m_last_time / ROLL_UNIT);
    updateHorizontalRange();
    const int count = getNumberOfInstruments();
    GList *items = gtk_container_get_children(GTK_CONTAINER(m_instrument_toolbar));
    // GTK returns a list of its own, so destroying toolbar items does not disturb the walk. The
    // first button is spared because the new ones join its group.
    for (GList *l = items; l != nullptr; l = l->next)
        if (gtk_bin_get_child(GTK_BIN(l->data)) != m_first_instrument_button) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(items);
    if (count > 0) gtk_button_set_label(GTK_BUTTON(m_first_instrument_button), getInstrumentName(0));
    // Starts at 1 since instrument 0 has the permanent button; i is the index that
    // instrument_pressed will store.
    for (int i = 1; i < count; i++) addInstrumentButton(this, m_first_instrument_button, getInstrumentName(i), i);
    gtk_widget_hide(m_window);
    gtk_widget_show(m_window);
}

// Releases what createWindow and handle_map_event made. Pointers are cleared on the way, so a
// second call finds nothing to free, and after onDestroy has run the steps for the widgets are
// skipped while the rest is still released.
void KivIdiotsEditor::destroyWindow()
{
    Display *display = (Display *) m_display;
    if (display != nullptr) {
        if (m_pixmap != 0) XFreePixmap(display, m_pixmap);
        if (m_gc != nullptr) XFreeGC(display, (GC) m_gc);
        if (m_outline_gc != nullptr) XFreeGC(display, (GC) m_outline_gc);
    }
    m_display = nullptr;
    m_pixmap = 0;
    m_gc = m_outline_gc = nullptr;
    if (m_window != nullptr) {
        // Handlers are disconnected before the window is destroyed, so that its teardown does not
        // call back into the editor. The adjustments have to be handled here too, as they go with
        // their scroll bars.
        g_signal_handlers_disconnect_by_data(m_window, this);
        if (m_drawing_area != nullptr) g_signal_handlers_disconnect_by_data(m_drawing_area, this);
        if (m_hadjustment != nullptr) g_signal_handlers_disconnect_by_data(m_hadjustment, this);
        if (m_vadjustment != nullptr) g_signal_handlers_disconnect_by_data(m_vadjustment, this);
        gtk_widget_destroy(m_window);
    }
    forgetWidgets(this);
    // Gives back the references that createWindow got when it created the two objects.
    if (m_ui_manager != nullptr) g_object_unref(m_ui_manager);
    if (m_action_group != nullptr) g_object_unref(m_action_group);
    m_ui_manager = nullptr;
    m_action_group = nullptr;
    // Loops over the addresses of the members so that they can be cleared as well as released.
    for (GdkCursor **cursor : {&m_double_arrow_cursor, &m_normal_cursor, &m_move_cursor}) {
        if (*cursor != nullptr) gdk_cursor_unref(*cursor);
        *cursor = nullptr;
    }
    delete m_history;
    m_history = nullptr;
}

// Fits the horizontal scroll bar to the last time, the zoom and the width of the area, so it has
// to run after a change to one of them. The scroll position itself is not set.
void KivIdiotsEditor::updateHorizontalRange()
{
    if (m_window == nullptr || m_hadjustment == nullptr || m_drawing_area == nullptr) return;
    const double page = KivPianoRoll::horizontalPage(m_drawing_area->allocation.width);
    gtk_adjustment_set_upper(m_hadjustment, KivPianoRoll::horizontalUpper(m_last_time, m_zoom));
    gtk_adjustment_set_page_size(m_hadjustment, page);
    gtk_adjustment_set_page_increment(m_hadjustment, page / 10.0);
}

// The upper bound is fixed, since the number of rows does not change; only the page follows the
// height of the area.
void KivIdiotsEditor::updateVerticalRange()
{
    if (m_window == nullptr || m_vadjustment == nullptr || m_drawing_area == nullptr) return;
    const double page = m_drawing_area->allocation.height;
    gtk_adjustment_set_upper(m_vadjustment, KivPianoRoll::VERTICAL_UPPER);
    gtk_adjustment_set_page_size(m_vadjustment, page);
    gtk_adjustment_set_page_increment(m_vadjustment, page / 10.0);
}

// Only asks GTK for a redraw. The painting happens later, when the expose event reaches draw, so
// several requests in a row may end in one.
void KivIdiotsEditor::repaint()
{
    if (m_window == nullptr) return;
    gtk_widget_queue_draw(m_window);
    if (m_drawing_area != nullptr) gtk_widget_queue_draw(m_drawing_area);
}

// Paints the whole view into the pixmap and then copies it to the window, so half-finished states
// are not seen. Later layers cover earlier ones: background, rows, grid, notes, ruler, margins.
void KivIdiotsEditor::draw()
{
    if (m_drawing_area == nullptr || !handle_map_event(this) || m_pixmap == 0) return;
    Display *display = (Display *) m_display;
    GC gc = (GC) m_gc;
    const int width = m_pixmap_width;
    const int height = m_pixmap_height;
    const double sx = scrollX(this);
    const double sy = scrollY(this);

    XSetForeground(display, gc, pixelOf(this, 238, 238, 238));
    XFillRectangle(display, m_pixmap, gc, 0, 0, (unsigned) width, (unsigned) height);
    drawRows(this, width, height, sy);
    drawGrid(this, width, height, sx);
    drawNotes(this, sx, sy);

    XSetForeground(display, gc, pixelOf(this, 255, 255, 255));
    // The ruler is painted after the notes, so it hides those that have scrolled under the left
    // edge.
    XFillRectangle(display, m_pixmap, gc, 0, 0, KivPianoRoll::RULER_WIDTH, (unsigned) height);
    XSetForeground(display, gc, pixelOf(this, 0, 0, 0));
    for (int i = 0; i < KivPianoRoll::ROWS; i++) {
        const double top = KivPianoRoll::rowTop(i, sy);
        if (top + KivPianoRoll::ROW_HEIGHT < 0 || top > height) continue;
        // X takes the baseline of the text as its y, hence the 10 pixels below the top of the row.
        XDrawString(display, m_pixmap, gc, 10, (int) (top + 10), "ABC", 3);
    }
    XSetForeground(display, gc, pixelOf(this, 255, 255, 255));
    // The two margins come last and cut off rows and labels that reach into them.
    XFillRectangle(display, m_pixmap, gc, 0, 0, (unsigned) width, KivPianoRoll::MARGIN);
    XFillRectangle(display, m_pixmap, gc, 0, height - KivPianoRoll::MARGIN, (unsigned) width, KivPianoRoll::MARGIN);
    XCopyArea(display, m_pixmap, m_xwindow, gc, 0, 0, (unsigned) width, (unsigned) height, 0, 0);
    // Xlib collects requests in a buffer; the flush sends them to the server now.
    XFlush(display);
}
