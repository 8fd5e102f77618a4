/*
 * Draws a keypad-like palette with GTK 2 and Xlib and keeps the user's choices in the pressed
 * flags of its buttons. A constant table describes every page slot, and createButtons turns it
 * into button objects held in arrays and groups that belong to the process, not to one window
 * object. The input handlers and the toggle, set and reset methods change flags or the current
 * page and then queue a redraw. The expose handler paints the current page into a pixmap and
 * copies that to the window. Queries read the flags, including those of pages not on display. The
 * first expose creates the buttons, because they draw on the pixmap it allocates.
 */
#include "dialogs/KivToolbox.h"

#include <cstring>

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <libintl.h>
#include <X11/Xutil.h>

#include "dialogs/X11button.h"
#include "dialogs/X11buttonGroup.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "resources/KivStockIcons.h"
#include "score/KivScoreConstants.h"

#define _(s) dgettext("kivo", s)

X11buttonGroup KivToolbox::accidental_group(true);
X11buttonGroup KivToolbox::length_group(false);
X11buttonGroup KivToolbox::head_group(false);
X11buttonGroup KivToolbox::dot_group(true);
X11buttonGroup KivToolbox::tremolo_group(true);
int KivToolbox::button_width = 35;
int KivToolbox::button_height = 35;
int KivToolbox::small_button_width = 25;
int KivToolbox::small_button_height = 25;
int KivToolbox::button_gap = 8;

namespace {

// One flat array, page after page: page 1, slot 6 is at 1 * 17 + 6 = 23. createButtons fills every
// entry and deleteButtons clears every entry, so either all are null or none is.
X11button *toolbox_buttons[TOOLBOX_PAGES * TOOLBOX_SLOTS] = {};
X11button *toolbox_small_buttons[TOOLBOX_SMALL_BUTTONS] = {};

// The table stores these codes instead of group addresses; groupOf translates them when the
// buttons are made.
enum { NO_GROUP, ACC, LEN, HEAD, DOT, TREM };
constexpr int E = X11button::KIND_EMPTY, P = X11button::KIND_PUSH, T = X11button::KIND_TOGGLE;
constexpr int NONE = X11button::ACTION_NONE, LENGTH = X11button::ACTION_LENGTH,
              CHORD_STATUS = X11button::ACTION_CHORD_STATUS, NOTE_STATUS = X11button::ACTION_NOTE_STATUS,
              NOTE_HEAD = X11button::ACTION_NOTE_HEAD, DOTS = X11button::ACTION_DOTS, UNTIE = X11button::ACTION_UNTIE;

// One table row per button. m_value means something only together with m_action or m_group: a
// length for LEN, a status bit pattern for the status actions, a count for DOT and a head kind for
// HEAD.
struct ButtonDescription {
    const char *m_icon;
    int m_kind;
    int m_action;
    bool m_pressed;
    int m_group;
    unsigned int m_value;             // length, status bits, dot count or head kind
};

constexpr ButtonDescription EMPTY = {nullptr, E, NONE, false, NO_GROUP, 0};
constexpr ButtonDescription LEFT = {"arrow-left-icon", P, NONE, false, NO_GROUP, 0};
constexpr ButtonDescription RIGHT = {"arrow-right-icon", P, NONE, false, NO_GROUP, 0};

constexpr ButtonDescription status(const char *icon, unsigned int bits)
{
    return {icon, T, CHORD_STATUS, false, NO_GROUP, bits};
}

constexpr ButtonDescription head(const char *icon, int kind, bool pressed = false)
{
    return {icon, T, NOTE_HEAD, pressed, HEAD, (unsigned int) kind};
}

// Indexed by page and keypad slot. Other code relies on positions here: the slot constants below
// name fixed cells, and the arrows must stand where switchPage has a target. On page 1, for
// example, LEFT is in slot 1 and RIGHT in slot 3, matching {-1, 0, -1, 2}. Move a button and those
// places must follow.
const ButtonDescription toolbox_button_table[TOOLBOX_PAGES][TOOLBOX_SLOTS] = {
    {EMPTY, EMPTY, {"64thnote-icon", T, LENGTH, false, LEN, NOTE_64}, RIGHT,
     {"natural-icon", T, NOTE_STATUS, false, ACC, STAT_NATURAL}, {"cross-icon", T, NOTE_STATUS, false, ACC, STAT_SHARP},
     {"flat-icon", T, NOTE_STATUS, false, ACC, STAT_FLAT}, status("fermata-icon", STAT_FERMATA),
     {"fullnote_icon", T, LENGTH, false, LEN, WHOLE_NOTE}, {"halfnote-icon", T, LENGTH, false, LEN, NOTE_2},
     {"quarternote-icon", T, LENGTH, true, LEN, NOTE_4}, {"eighthnote-icon", T, LENGTH, false, LEN, NOTE_8},
     {"sixteenthnote-icon", T, LENGTH, false, LEN, NOTE_16}, {"32ndnote-icon", T, LENGTH, false, LEN, NOTE_32},
     {"tied-icon", T, UNTIE, false, NO_GROUP, 0}, {"rest-icon", T, NONE, false, NO_GROUP, 0},
     {"dot-icon", T, DOTS, false, DOT, 1}},
    {EMPTY, LEFT, EMPTY, RIGHT, {"dflat-icon", T, NOTE_STATUS, false, ACC, STAT_DFLAT},
     {"dcross-icon", T, NOTE_STATUS, false, ACC, STAT_DSHARP}, {"ddot-icon", T, DOTS, false, DOT, 2}, EMPTY,
     {"stroken-grace-icon", T, LENGTH, false, LEN, STROKEN_GRACE}, {"grace-eighth-icon", T, LENGTH, false, LEN, GRACE_8},
     {"grace-sixth-icon", T, LENGTH, false, LEN, GRACE_16}, status("sforzando-icon", STAT_SFORZANDO),
     status("stacc-icon", STAT_STACC), status("staccatissimo-icon", STAT_STACCATISSIMO), EMPTY,
     status("sforzato-icon", STAT_SFORZATO), status("tenuto-icon", STAT_TENUTO)},
    {EMPTY, LEFT, status("turn-icon", STAT_TURN), RIGHT, status("bow-up-icon", STAT_BOW_UP),
     status("bow-down-icon", STAT_BOW_DOWN), status("ped-on-icon", STAT_PED_ON), EMPTY,
     status("ped-off-icon", STAT_PED_OFF), status("trill-icon", STAT_TRILL), status("prall-icon", STAT_PRALL),
     status("open-icon", STAT_OPEN), status("mordent-icon", STAT_MORDENT), status("arpeggio-icon", STAT_ARPEGGIO),
     EMPTY, EMPTY, status("revturn-icon", STAT_REVTURN)},
    {LEFT, head("drum11-icon", OPEN_HIGH_HAT), head("drum12-icon", CLOSED_HIGH_HAT), RIGHT,
     head("normal-note-icon", NORMAL_NOTE, true), head("drum1-icon", 1), head("drum2-icon", 2),
     head("drum3-icon", 3), head("drum4-icon", 4), head("drum5-icon", 5), head("drum6-icon", 6),
     head("drum7-icon", 7), head("drum8-icon", 8), head("drum9-icon", 9), head("drum10-icon", 10),
     head("guitar-note-icon", GUITAR_NOTE), head("guitar-note-no-stem-icon", GUITAR_NOTE_NO_STEM)},
    {EMPTY, LEFT, EMPTY, EMPTY, {"tremolo-icon1", T, CHORD_STATUS, false, TREM, STAT_TREMOLO1},
     {"tremolo-icon2", T, CHORD_STATUS, false, TREM, STAT_TREMOLO2}, {"tremolo-icon3", T, CHORD_STATUS, false, TREM, STAT_TREMOLO3},
     EMPTY, {"tremolo-icon4", T, CHORD_STATUS, false, TREM, STAT_TREMOLO4}, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY,
     EMPTY, EMPTY},
};

// The index is also the page that the button opens. The null entries become empty buttons that
// fill up the second row.
const char *const toolbox_small_button_icons[TOOLBOX_SMALL_BUTTONS] = {
    "quarternote-icon", "cross-icon", "bow-down-icon", "drum7-icon", "tremolo-icon2", nullptr, nullptr, nullptr};

// Keypad row and column of each slot; the keys with NumLock off.
const int slot_rows[TOOLBOX_SLOTS] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4};
// Row 2 has no column 3 because the button of slot 7 reaches down into it. Row 4 has no column 1
// because slot 15 is two columns wide, and no column 3 because slot 14 reaches down into it.
const int slot_columns[TOOLBOX_SLOTS] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 0, 1, 2, 3, 0, 2};
// Slot 0 has no key, hence the 0. With NumLock on, the digit keys send other key values and match
// nothing here.
const guint slot_keys[TOOLBOX_SLOTS] = {0, GDK_KP_Divide, GDK_KP_Multiply, GDK_KP_Subtract, GDK_KP_Home,
                                        GDK_KP_Up, GDK_KP_Page_Up, GDK_KP_Add, GDK_KP_Left, GDK_KP_Begin,
                                        GDK_KP_Right, GDK_KP_End, GDK_KP_Down, GDK_KP_Page_Down,
                                        GDK_KP_Enter, GDK_KP_Insert, GDK_KP_Delete};

// Null stands for a button outside any group, which can be pressed along with all others.
X11buttonGroup *groupOf(int group)
{
    switch (group) {
    case ACC: return &KivToolbox::accidental_group;
    case LEN: return &KivToolbox::length_group;
    case HEAD: return &KivToolbox::head_group;
    case DOT: return &KivToolbox::dot_group;
    case TREM: return &KivToolbox::tremolo_group;
    default: return nullptr;
    }
}

// Does no range check and returns null before createButtons has run, so callers test buttonsExist
// first and pass valid indices. getButton is the checked variant for outside callers.
X11button *button(int page, int slot)
{
    return toolbox_buttons[page * TOOLBOX_SLOTS + slot];
}

// Page 0 slots of the single buttons.
constexpr int NATURAL_SLOT = 4, SHARP_SLOT = 5, FLAT_SLOT = 6, FERMATA_SLOT = 7, QUARTER_SLOT = 10,
              TIE_SLOT = 14, REST_SLOT = 15, DOT_SLOT = 16;
// The double dot is on another page than the single dot, yet both are handled together in
// toggleDot, setButtons and getDotCount.
constexpr int DOUBLE_DOT_SLOT = 6;  // page 1
constexpr int NORMAL_HEAD_SLOT = 4; // page 3

// The comparison is exact, so a table name must be spelled just as the stock entry is. An unknown
// name gives null, and the button is then rendered without an icon. The caller does not release
// the result.
GdkPixbuf *findIcon(const char *name)
{
    for (int i = 0; i < KivStockIcons::getCount(); i++) {
        const KivStockIconEntry *entry = KivStockIcons::getEntry(i);
        if (entry != nullptr && strcmp(entry->m_name, name) == 0) return KivStockIcons::getPixbuf(i);
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Window

KivToolbox::KivToolbox()
{
    m_current_page = 0;
    // The background pictures dictate the button sizes; the static defaults of 35 and 25 pixels
    // stay when a picture is not available. This must come before the size request below, which is
    // computed from them.
    GdkPixbuf *normal = KivStockIcons::getBackground(KivStockIcons::BACKGROUND_NORMAL_PRESSED);
    GdkPixbuf *small = KivStockIcons::getBackground(KivStockIcons::BACKGROUND_SMALL_PRESSED);
    if (normal != nullptr) {
        button_width = gdk_pixbuf_get_width(normal);
        button_height = gdk_pixbuf_get_height(normal);
    }
    if (small != nullptr) {
        small_button_width = gdk_pixbuf_get_width(small);
        small_button_height = gdk_pixbuf_get_height(small);
    }
    // Chosen so that four small buttons and five gaps are as wide as four normal buttons: (35 -
    // 25) * 4 / 5 = 8, and 4 * 25 + 5 * 8 = 140 = 4 * 35. The integer division can leave a few
    // pixels over for other sizes.
    button_gap = (button_width - small_button_width) * 4 / 5;
    // Without a display the toolbox keeps its state and shows nothing.
    if (gdk_display_get_default() == nullptr) return;

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), _("Toolbox"));
    // Handlers run in the order they are connected. The position has to be stored first, because
    // toolbox_delete clears m_window and deletes the object.
    g_signal_connect(m_window, "delete-event", G_CALLBACK(toolbox_store_position), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(toolbox_delete), this);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(toolbox_key_press), this);

    m_frame = gtk_frame_new(_("Toolbox"));
    m_drawing_area = gtk_drawing_area_new();
    GdkColor background = {0, 0, 0x5555, 0xCCCC};
    gtk_widget_modify_bg(m_drawing_area, GTK_STATE_NORMAL, &background);
    // The expose handler composes the picture in its own pixmap, so GTK's buffering would only add
    // a second copy.
    gtk_widget_set_double_buffered(m_drawing_area, FALSE);
    // With the default sizes this is 140 by 3 * 8 + 2 * 25 + 5 * 35 = 249 pixels: two rows of
    // small buttons with gaps around them, then five keypad rows.
    gtk_widget_set_size_request(m_drawing_area, 4 * button_width,
                                3 * button_gap + 2 * small_button_height + 5 * button_height);
    g_signal_connect(m_drawing_area, "expose-event", G_CALLBACK(toolbox_expose), this);
    // A drawing area does not receive mouse buttons unless they are asked for here. Keys are
    // handled by the window's own handler.
    gtk_widget_add_events(m_drawing_area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(m_drawing_area, "button-press-event", G_CALLBACK(toolbox_button_press), this);
    g_signal_connect(m_drawing_area, "button-release-event", G_CALLBACK(toolbox_button_release), this);
    gtk_container_add(GTK_CONTAINER(m_frame), m_drawing_area);
    gtk_container_add(GTK_CONTAINER(m_window), m_frame);
    // The pixmap is allocated once, at the size of the first expose, and the button positions are
    // fixed, so the window must keep its size.
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    placeBeside(KivResource::getMainWindow());
    gtk_widget_show_all(m_window);
}

KivToolbox::~KivToolbox()
{
    // The buttons are static, so destroying a toolbox also discards the pressed state; a later
    // toolbox starts again from the table.
    deleteButtons();
    if (m_pixmap_gc != nullptr) g_object_unref(m_pixmap_gc);
    if (m_window_gc != nullptr) g_object_unref(m_window_gc);
    if (m_pixmap != nullptr) g_object_unref(m_pixmap);
    // m_window is already null when toolbox_delete started the destruction, since GTK then
    // destroys the window itself.
    if (m_window != nullptr) gtk_widget_destroy(m_window);
}

void KivToolbox::deleteButtons()
{
    // The groups are emptied before the buttons go, so that no member list is left with pointers
    // to deleted buttons.
    for (X11buttonGroup *group : {&accidental_group, &length_group, &head_group, &dot_group, &tremolo_group})
        group->clear();
    // Taken by reference so that the array entry itself becomes null. buttonsExist then answers
    // false and the queries return to their defaults.
    for (X11button *&b : toolbox_buttons) {
        delete b;
        b = nullptr;
    }
    for (X11button *&b : toolbox_small_buttons) {
        delete b;
        b = nullptr;
    }
}

void KivToolbox::show()
{
    if (m_window != nullptr) gtk_widget_show_all(m_window);
}

void KivToolbox::attach(KivMainWindow *mainWindow)
{
    if (m_window == nullptr || mainWindow == nullptr || mainWindow->m_window == nullptr) return;
    // A transient window is kept above its parent by the window manager, so the toolbox does not
    // vanish behind the score.
    gtk_window_set_transient_for(GTK_WINDOW(m_window), mainWindow->m_window);
    placeBeside(mainWindow);
}

// Example with the window at x = 100, y = 50, a frame 800 wide and a toolbox 150 wide. On a
// monitor 1280 wide, 100 + 800 + 8 + 150 = 1058 fits, so the offset is (808, 0). On one 1024 wide
// it does not; with a view at (105, 120) and 790 wide the offset is 105 + 790 - 150 - 8 - 100 =
// 637 across and 120 + 8 - 50 = 78 down.
void KivToolbox::firstOffset(int x, int y, const GdkRectangle &frame, const GdkRectangle &view,
                             const GdkRectangle &monitor, int width, int *dx, int *dy)
{
    const int gap = 8;   // pixels, also room for the toolbox's own frame
    if (frame.x + frame.width + gap + width <= monitor.x + monitor.width) {
        *dx = frame.x + frame.width + gap - x;
        *dy = frame.y - y;
        return;
    }
    *dx = view.x + view.width - width - gap - x;
    *dy = view.y + gap - y;
}

void KivToolbox::placeBeside(KivMainWindow *mainWindow)
{
    if (m_window == nullptr || mainWindow == nullptr || mainWindow->m_window == nullptr) return;
    GdkWindow *gdkWindow = gtk_widget_get_window(GTK_WIDGET(mainWindow->m_window));
    // The main window has no GDK window before it is realized, and so no position to measure from.
    if (gdkWindow == nullptr) return;
    int x = 0, y = 0;
    gdk_window_get_root_origin(gdkWindow, &x, &y);
    // An offset is chosen only once. Afterwards the stored one is used, so the place the user gave
    // the toolbox is kept.
    if (!KivResource::m_toolbox_offset_known && mainWindow->m_drawing_area != nullptr) {
        GdkRectangle frame, view, monitor;
        gdk_window_get_frame_extents(gdkWindow, &frame);
        int ox = 0, oy = 0;
        // This is the origin of the window's contents, without the title bar and border that the
        // root origin above includes. The drawing area's allocation is relative to it, so the sum
        // gives root coordinates.
        gdk_window_get_origin(gdkWindow, &ox, &oy);
        GtkAllocation area;
        gtk_widget_get_allocation(mainWindow->m_drawing_area, &area);
        view.x = ox + area.x;
        view.y = oy + area.y;
        view.width = area.width;
        view.height = area.height;
        GdkScreen *screen = gtk_window_get_screen(mainWindow->m_window);
        gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_window(screen, gdkWindow), &monitor);
        GtkRequisition size;
        gtk_widget_size_request(m_window, &size);
        firstOffset(x, y, frame, view, monitor, size.width, &KivResource::m_toolboxX, &KivResource::m_toolboxY);
        KivResource::m_toolbox_offset_known = true;
    }
    // gtk_window_move places the outer frame's corner, which is why the offset is measured between
    // root origins here and in computeRelativePosition.
    gtk_window_move(GTK_WINDOW(m_window), x + KivResource::m_toolboxX, y + KivResource::m_toolboxY);
}

// The inverse of placeBeside. A toolbox at (908, 50) beside a main window at (100, 50) stores
// (808, 0); with the main window at (300, 200) it is later placed at (1108, 200). If either window
// is not realized the old offset stays.
void KivToolbox::computeRelativePosition()
{
    KivMainWindow *current = KivResource::getMainWindow();
    if (current == nullptr || current->m_window == nullptr || m_window == nullptr) return;
    GdkWindow *own = gtk_widget_get_window(m_window);
    GdkWindow *other = gtk_widget_get_window(GTK_WIDGET(current->m_window));
    if (own == nullptr || other == nullptr) return;
    int x = 0, y = 0, ox = 0, oy = 0;
    gdk_window_get_root_origin(own, &x, &y);
    gdk_window_get_root_origin(other, &ox, &oy);
    KivResource::m_toolboxX = x - ox;
    KivResource::m_toolboxY = y - oy;
    KivResource::m_toolbox_offset_known = true;
}

void KivToolbox::redraw()
{
    // Only queues an expose, so several changes in a row are painted once. The null test lets the
    // state methods work without a display.
    if (m_drawing_area != nullptr) gtk_widget_queue_draw(m_drawing_area);
}

// ---------------------------------------------------------------------------------------------
// Buttons

bool KivToolbox::buttonsExist()
{
    // The first entry stands for all, as they are created and deleted together.
    return toolbox_buttons[0] != nullptr;
}

X11button *KivToolbox::getButton(int page, int slot)
{
    if (page < 0 || page >= TOOLBOX_PAGES || slot < 0 || slot >= TOOLBOX_SLOTS) return nullptr;
    return button(page, slot);
}

X11button *KivToolbox::getSmallButton(int index)
{
    return index >= 0 && index < TOOLBOX_SMALL_BUTTONS ? toolbox_small_buttons[index] : nullptr;
}

// Starts at 1 because slot 0 has no key. A result is therefore never 0, and toolbox_key_press can
// test for a positive slot.
int KivToolbox::keypadSlot(guint keyval)
{
    for (int slot = 1; slot < TOOLBOX_SLOTS; slot++)
        if (slot_keys[slot] == keyval) return slot;
    return -1;
}

// Fills m_images[0] with the released look and m_images[1] with the pressed one: the background
// stretched to the button's size, with the icon on top.
void KivToolbox::renderImages(X11button *b, int background, const char *icon, int iconSize)
{
    GdkWindow *root = gdk_get_default_root_window();
    GdkGC *gc = m_drawing_area->style->white_gc;
    GdkPixbuf *iconPixbuf = nullptr;
    if (icon != nullptr) {
        GdkPixbuf *source = findIcon(icon);
        // The scaled icon is a new object, used for both passes and released at the end; the stock
        // pixbuf itself is left alone.
        if (source != nullptr) iconPixbuf = gdk_pixbuf_scale_simple(source, iconSize, iconSize, GDK_INTERP_HYPER);
    }
    for (int pressed = 0; pressed < 2; pressed++) {
        GdkPixmap *pixmap = gdk_pixmap_new(root, b->m_width, b->m_height, -1);
        // Pressed variants follow their released one: two on for normal and small, one for the others.
        int step = background == KivStockIcons::BACKGROUND_NORMAL || background == KivStockIcons::BACKGROUND_SMALL ? 2 : 1;
        GdkPixbuf *bg = KivStockIcons::getBackground(background + pressed * step);
        if (bg != nullptr) {
            GdkPixbuf *scaled = gdk_pixbuf_scale_simple(bg, b->m_width, b->m_height, GDK_INTERP_BILINEAR);
            gdk_draw_pixbuf(pixmap, gc, scaled, 0, 0, 0, 0, b->m_width, b->m_height, GDK_RGB_DITHER_NONE, 0, 0);
            g_object_unref(scaled);
        }
        if (iconPixbuf != nullptr) {
            int iw = gdk_pixbuf_get_width(iconPixbuf), ih = gdk_pixbuf_get_height(iconPixbuf);
            // A double-width button has its middle at button_width: 35 - 25 / 2 = 23 for a 25
            // pixel icon. A single one gets (35 - 25) / 2 = 5. The vertical position works the
            // same way.
            int x = b->m_width == 2 * button_width ? button_width - iw / 2 : (b->m_width - iw) / 2;
            int y = b->m_height == 2 * button_height ? button_height - ih / 2 : (b->m_height - ih) / 2;
            gdk_draw_pixbuf(pixmap, gc, iconPixbuf, 0, 0, x, y, iw, ih, GDK_RGB_DITHER_NONE, 0, 0);
        }
        // Copies the pixels from the X server into client memory, so the image outlives the pixmap
        // released next.
        b->m_images[pressed] = XGetImage(GDK_PIXMAP_XDISPLAY(pixmap), GDK_PIXMAP_XID(pixmap), 0, 0,
                                         (unsigned) b->m_width, (unsigned) b->m_height, AllPlanes, ZPixmap);
        g_object_unref(pixmap);
    }
    if (iconPixbuf != nullptr) g_object_unref(iconPixbuf);
}

void KivToolbox::createButtons(bool render)
{
    // A second run would overwrite the pointers and add twice as many buttons to the groups. It
    // also means that buttons made without images do not get them from a later call with render
    // set.
    if (buttonsExist()) return;
    Display *display = nullptr;
    Drawable drawable = 0;
    GC gc = nullptr;
    int screen = 0;
    // Without the pixmap there is nothing to draw on. The buttons are then created with null X
    // handles and hold state only.
    render = render && m_pixmap != nullptr;
    if (render) {
        display = GDK_PIXMAP_XDISPLAY(m_pixmap);
        drawable = GDK_PIXMAP_XID(m_pixmap);
        screen = DefaultScreen(display);
        gc = DefaultGC(display, screen);
    }
    // The keypad starts below both rows of small buttons: 3 * 8 + 2 * 25 = 74 pixels with the
    // default sizes.
    int top = 3 * button_gap + 2 * small_button_height;
    for (int page = 0; page < TOOLBOX_PAGES; page++) {
        for (int slot = 0; slot < TOOLBOX_SLOTS; slot++) {
            const ButtonDescription &d = toolbox_button_table[page][slot];
            int row = slot_rows[slot], column = slot_columns[slot];
            int width = button_width, height = button_height;
            int background = KivStockIcons::BACKGROUND_NORMAL;
            // Slots 7 and 14, the tall plus and Enter keys of a keypad, cover the cell below them
            // as well. Slot 15, the wide zero key, covers the cell to its right.
            if (column == 3 && (row == 1 || row == 3)) {
                height = 2 * button_height;
                background = KivStockIcons::BACKGROUND_VERTICAL;
            } else if (row == 4 && column == 0) {
                width = 2 * button_width;
                background = KivStockIcons::BACKGROUND_HORIZONTAL;
            }
            X11button *b = new X11button(display, drawable, gc, screen, nullptr, nullptr, column * button_width,
                                         top + row * button_height, width, height, column, row, page, d.m_kind,
                                         d.m_action, d.m_kind != E, d.m_pressed);
            b->m_value = d.m_value;
            if (render) renderImages(b, background, d.m_icon, 25);
            X11buttonGroup *group = groupOf(d.m_group);
            // Groups extend over pages: the accidentals of pages 0 and 1 share one group, and so
            // do the lengths and the dots.
            if (group != nullptr) group->addX11button(b);
            toolbox_buttons[page * TOOLBOX_SLOTS + slot] = b;
        }
    }
    for (int i = 0; i < TOOLBOX_SMALL_BUTTONS; i++) {
        // With the default sizes the columns start at 8, 41, 74 and 107 and the rows at 8 and 41,
        // so button 4 is at (8, 41).
        int x = button_gap + (i % 4) * (small_button_width + button_gap);
        int y = i < 4 ? button_gap : 2 * button_gap + small_button_height;
        const char *icon = toolbox_small_button_icons[i];
        int kind = icon != nullptr ? P : E;
        X11button *b = new X11button(display, drawable, gc, screen, nullptr, nullptr, x, y, small_button_width,
                                     small_button_height, i, 0, 0, kind, 0, kind != E, false);
        if (render) renderImages(b, KivStockIcons::BACKGROUND_SMALL, icon, 20);
        toolbox_small_buttons[i] = b;
    }
}

// May be called with whichever button was hit. Only the top row holds arrows, so others are
// ignored, as are top-row buttons with -1 in the table. Each row is the current page and each
// column the button's column: on page 3, column 0 leads to page 2 and column 3 to page 4.
void KivToolbox::switchPage(X11button *b)
{
    if (b == nullptr || b->m_row != 0) return;
    static const int next[TOOLBOX_PAGES][4] = {
        {-1, -1, -1, 1}, {-1, 0, -1, 2}, {-1, 1, -1, 3}, {2, -1, -1, 4}, {-1, 3, -1, -1}};
    int page = next[m_current_page][b->m_column];
    if (page >= 0) m_current_page = page;
}

void KivToolbox::pressAt(double x, double y)
{
    if (!buttonsExist()) return;
    // Only the current page is offered the press, because the same slot has the same place on
    // every page.
    for (int slot = 0; slot < TOOLBOX_SLOTS; slot++) button(m_current_page, slot)->testPress(x, y);
    for (int i = 0; i < 5; i++) toolbox_small_buttons[i]->testPress(x, y);
    redraw();
}

void KivToolbox::releaseAt(double x, double y)
{
    if (!buttonsExist()) return;
    // switchPage can change m_current_page inside this loop, and the remaining slots are then
    // taken from the new page. They lie at other coordinates than the arrow just released, as a
    // slot has the same rectangle on all pages.
    for (int slot = 0; slot < TOOLBOX_SLOTS; slot++) {
        X11button *b = button(m_current_page, slot);
        if (b->testRelease(x, y)) switchPage(b);
    }
    // The index of a small button is the number of its page. The limit of 5 leaves out the three
    // empty ones.
    for (int i = 0; i < 5; i++)
        if (toolbox_small_buttons[i]->testRelease(x, y)) m_current_page = i;
    redraw();
}

// ---------------------------------------------------------------------------------------------
// State changes

void KivToolbox::toggleAccidental(int page, int slot)
{
    if (!buttonsExist()) return;
    X11button *b = button(page, slot);
    b->m_pressed = !b->m_pressed;
    // Also releases the double sharp and double flat of page 1, since they are in the same group.
    // This runs even when the button was just switched off, and then no accidental remains.
    accidental_group.releaseOthers(b);
    redraw();
}

void KivToolbox::toggleFlat() { toggleAccidental(0, FLAT_SLOT); }

void KivToolbox::toggleNatural() { toggleAccidental(0, NATURAL_SLOT); }

void KivToolbox::toggleSharp() { toggleAccidental(0, SHARP_SLOT); }

void KivToolbox::toggleDot()
{
    if (!buttonsExist()) return;
    X11button *b = button(0, DOT_SLOT);
    b->m_pressed = !b->m_pressed;
    // Pressing the single dot releases the double one. Nothing needs doing when the dot is
    // released.
    if (b->m_pressed) button(1, DOUBLE_DOT_SLOT)->m_pressed = false;
    redraw();
}

void KivToolbox::toggleTie()
{
    if (!buttonsExist()) return;
    button(0, TIE_SLOT)->m_pressed = !button(0, TIE_SLOT)->m_pressed;
    redraw();
}

void KivToolbox::toggleRest()
{
    if (!buttonsExist()) return;
    button(0, REST_SLOT)->m_pressed = !button(0, REST_SLOT)->m_pressed;
    redraw();
}

void KivToolbox::toggleButton(int n)
{
    if (!buttonsExist() || n < 0 || n >= TOOLBOX_SLOTS) return;
    X11button *b = button(m_current_page, n);
    // Acts on the page shown, so the same key has a different effect on each page. The minus key
    // is slot 3: on page 0 that is the right arrow, and switchPage then moves on to page 1.
    b->toggle();
    switchPage(b);
    redraw();
}

void KivToolbox::resetButtons()
{
    if (!buttonsExist()) return;
    // The table marks only the quarter note and the normal head as initially pressed. The page on
    // display does not change.
    for (X11button *b : toolbox_buttons) b->m_pressed = b->m_initially_pressed;
    redraw();
}

void KivToolbox::resetTieButton()
{
    if (!buttonsExist()) return;
    button(0, TIE_SLOT)->m_pressed = false;
    redraw();
}

void KivToolbox::resetSomeButtons()
{
    if (!buttonsExist()) return;
    // Releases accidentals, dots, articulations, tremolo, tie and rest. Length and head are kept
    // because one button of each is expected to stay pressed, and because they carry over to the
    // next note.
    for (X11button *b : toolbox_buttons)
        if (b->m_kind == T && b->m_group != &length_group && b->m_group != &head_group) b->m_pressed = false;
    redraw();
}

void KivToolbox::setNoteLengthButton(unsigned int length)
{
    if (!buttonsExist()) return;
    // The fallback for a length that has no button. STROKEN_GRACE and anything not above it also
    // end here, because of the second condition in the loop.
    X11button *chosen = button(0, QUARTER_SLOT);
    for (GList *l = length_group.m_members; l != nullptr; l = l->next) {
        X11button *b = (X11button *) l->data;
        b->m_pressed = false;
        if (b->m_value == length && length > STROKEN_GRACE) chosen = b;
    }
    // Set after the loop has released every member, so exactly one length is pressed at the end.
    chosen->m_pressed = true;
    redraw();
}

// Makes the buttons show an existing note or rest. All flags are cleared first, so whatever the
// arguments do not mention ends up released; a dot count other than 1 or 2 shows no dot.
void KivToolbox::setButtons(unsigned int length, int dotCount, unsigned int status, unsigned int accidental,
                            bool rest, bool tie, int noteHead)
{
    if (!buttonsExist()) return;
    for (X11button *b : toolbox_buttons) b->m_pressed = false;
    button(0, REST_SLOT)->m_pressed = rest;
    if (dotCount == 1) button(0, DOT_SLOT)->m_pressed = true;
    else if (dotCount == 2) button(1, DOUBLE_DOT_SLOT)->m_pressed = true;
    // Quarter and normal head are used unless the loop finds a match, so that both groups end with
    // one pressed button.
    X11button *lengthButton = button(0, QUARTER_SLOT), *headButton = button(3, NORMAL_HEAD_SLOT);
    for (X11button *b : toolbox_buttons) {
        if (b->m_group == &accidental_group) {
            // The accidental is compared as a whole field, so only the button with exactly that
            // value lights up. A rest shows none.
            if (!rest && (accidental & ACCIDENTAL_MASK) == b->m_value) b->m_pressed = true;
        } else if (b->m_group == &tremolo_group) {
            // Tremolo is one value within the status word, so it is compared under its mask. Its
            // buttons also have the CHORD_STATUS action, so this branch must come before the bit
            // test below, which could light several of them if their values share bits.
            if ((status & TREMOLO_MASK) == b->m_value) b->m_pressed = true;
        } else if (b->m_action == CHORD_STATUS) {
            // Articulations are independent bits, and several can be lit together: a status with
            // STAT_STACC and STAT_TENUTO presses both buttons.
            if ((status & b->m_value) != 0) b->m_pressed = true;
        } else if (b->m_group == &length_group) {
            if (b->m_value == length) lengthButton = b;
        } else if (b->m_group == &head_group) {
            if ((int) b->m_value == noteHead && noteHead != NORMAL_NOTE) headButton = b;
        }
    }
    lengthButton->m_pressed = true;
    headButton->m_pressed = true;
    button(0, TIE_SLOT)->m_pressed = tie;
    redraw();
}

// ---------------------------------------------------------------------------------------------
// Queries

unsigned int KivToolbox::getCurrentLength()
{
    if (!buttonsExist()) return NOTE_4;
    // Their order (whole first, grace lengths last) is that of falling lengths.
    unsigned int length = 0;
    for (GList *l = length_group.m_members; l != nullptr; l = l->next) {
        X11button *b = (X11button *) l->data;
        // Takes the largest pressed value, whatever the order of the list. Zero remains if none is
        // pressed and then turns into a quarter.
        if (b->m_pressed && b->m_value > length) length = b->m_value;
    }
    return length != 0 ? length : NOTE_4;
}

int KivToolbox::getNoteHead()
{
    if (!buttonsExist()) return NORMAL_NOTE;
    // All heads are on page 3. The group test skips the two arrows in slots 0 and 3.
    for (int slot = 0; slot < TOOLBOX_SLOTS; slot++) {
        X11button *b = button(3, slot);
        if (b->m_group == &head_group && b->m_pressed) return (int) b->m_value;
    }
    return NORMAL_NOTE;
}

unsigned int KivToolbox::getStatus()
{
    if (!buttonsExist()) return 0;
    unsigned int status = 0;
    // Combines the bits from all pages: a flat on page 0 and a staccato on page 1 give STAT_FLAT |
    // STAT_STACC. Lengths, heads, dots, tie and rest have other actions and their own queries, so
    // their values never get into the result.
    for (X11button *b : toolbox_buttons)
        if (b->m_pressed && (b->m_action == CHORD_STATUS || b->m_action == NOTE_STATUS)) status |= b->m_value;
    return status;
}

bool KivToolbox::getRestMode()
{
    return buttonsExist() && button(0, REST_SLOT)->m_pressed;
}

int KivToolbox::getDotCount()
{
    if (!buttonsExist()) return 0;
    // The single dot is looked at first and wins if both flags should be set.
    if (button(0, DOT_SLOT)->m_pressed) return 1;
    return button(1, DOUBLE_DOT_SLOT)->m_pressed ? 2 : 0;
}

bool KivToolbox::getTiedMode()
{
    return buttonsExist() && button(0, TIE_SLOT)->m_pressed;
}

// ---------------------------------------------------------------------------------------------
// Signal handlers

gboolean KivToolbox::toolbox_store_position(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    (void) widget;
    (void) event;
    ((KivToolbox *) data)->computeRelativePosition();
    // FALSE lets the emission go on to toolbox_delete; TRUE would end it here and the window would
    // stay open.
    return FALSE;
}

gboolean KivToolbox::toolbox_delete(GtkWidget *widget, GdkEvent *event, gpointer data)
{
    (void) widget;
    (void) event;
    KivToolbox *toolbox = (KivToolbox *) data;
    // GTK's default handling destroys the window.
    toolbox->m_window = nullptr;
    // m_window has to be null by now, or the destructor would destroy the window in the middle of
    // its own delete event. After this the object must not be touched.
    if (KivResource::m_toolbox == toolbox) KivResource::deleteToolbox();
    else delete toolbox;
    return FALSE;
}

gboolean KivToolbox::toolbox_key_press(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    (void) widget;
    int slot = keypadSlot(event->keyval);
    if (slot > 0) ((KivToolbox *) data)->toggleButton(slot);
    // FALSE even for a key that was used, so GTK's own key handling still sees it.
    return FALSE;
}

gboolean KivToolbox::toolbox_expose(GtkWidget *widget, GdkEventExpose *event, gpointer data)
{
    (void) event;
    KivToolbox *toolbox = (KivToolbox *) data;
    GdkWindow *window = gtk_widget_get_window(widget);
    if (window == nullptr) return TRUE;
    int width = widget->allocation.width, height = widget->allocation.height;
    // Created here and not in the constructor because the pixmap and the graphics contexts take
    // their depth from a realized window.
    if (toolbox->m_pixmap == nullptr) {
        toolbox->m_pixmap = gdk_pixmap_new(window, width, height, -1);
        toolbox->m_window_gc = gdk_gc_new(window);
        toolbox->m_pixmap_gc = gdk_gc_new(toolbox->m_pixmap);
        GdkColor background = {0, 0, 0x5555, 0xCCCC};
        // The same colour as the widget background set in the constructor; change both together.
        gdk_gc_set_rgb_fg_color(toolbox->m_pixmap_gc, &background);
    }
    // Comes after the pixmap, because the buttons are given its X drawable and renderImages is
    // skipped without it.
    if (!buttonsExist()) toolbox->createButtons(true);
    // Wipes the previous picture, so nothing of another page shows through.
    gdk_draw_rectangle(toolbox->m_pixmap, toolbox->m_pixmap_gc, TRUE, 0, 0, width, height);
    for (int slot = 0; slot < TOOLBOX_SLOTS; slot++) button(toolbox->m_current_page, slot)->draw();
    for (X11button *b : toolbox_small_buttons) b->draw();
    // The finished picture is copied in one step, which avoids flicker. The -1 values mean the
    // full size of the pixmap.
    gdk_draw_drawable(window, toolbox->m_window_gc, toolbox->m_pixmap, 0, 0, 0, 0, -1, -1);
    return TRUE;
}

gboolean KivToolbox::toolbox_button_press(GtkWidget *widget, GdkEventButton *event, gpointer data)
{
    (void) widget;
    ((KivToolbox *) data)->pressAt(event->x, event->y);
    return FALSE;
}

gboolean KivToolbox::toolbox_button_release(GtkWidget *widget, GdkEventButton *event, gpointer data)
{
    (void) widget;
    ((KivToolbox *) data)->releaseAt(event->x, event->y);
    return FALSE;
}
