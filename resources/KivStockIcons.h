#ifndef KIV_STOCK_ICONS_H
#define KIV_STOCK_ICONS_H

// The built-in images of the editor: note values, accidentals, articulations, note heads,
// toolbox backgrounds and chooser sheets, compiled in as inline pixdata and registered as
// GTK stock icons (a toolbar button asks for "quarternote-icon" and shows a quarter note).

#include <gtk/gtk.h>

// One built-in image: its stock name, its size in pixels and its inline pixdata stream.
struct KivStockIconEntry {
    const char* m_name;
    int m_width;
    int m_height;
    const guint8* m_data;
};

class KivStockIcons {
public:
    KivStockIcons() = delete;

    // Positions in the image table (registration order).
    enum {
        ICON_KIVO = 0,
        ICON_NORMAL_NOTE = 30,
        ICON_DRUM1 = 31,             // drum1-icon .. drum12-icon: 31 .. 42
        ICON_GUITAR_NOTE = 43,
        ICON_GUITAR_NOTE_NO_STEM = 44,
        ICON_NORMAL_NOTE_SMALL = 45,
        ICON_DRUM1_SMALL = 46,       // drum1-icon-small .. drum12-icon-small: 46 .. 57
        ICON_LINES = 91,
        ICON_SIGNS = 92,
        ICON_BACKGROUNDS = 93,       // eight toolbox backgrounds: 93 .. 100
        ICON_MY_ARROW_UP = 101,
        ICON_MY_ARROW_DOWN = 102,
        ICON_COUNT = 108
    };

    // The eight toolbox backgrounds, in table order: released and pressed pairs.
    enum {
        BACKGROUND_NORMAL = 0,        // "background1", 35 x 35 after loading
        BACKGROUND_SMALL = 1,         // "mini-background1", 25 x 25
        BACKGROUND_NORMAL_PRESSED = 2, // second "background1"
        BACKGROUND_SMALL_PRESSED = 3, // "mini-background2"
        BACKGROUND_VERTICAL = 4,      // "backgroundv1", 35 x 70
        BACKGROUND_VERTICAL_PRESSED = 5,
        BACKGROUND_HORIZONTAL = 6,    // "backgroundh1", 70 x 35
        BACKGROUND_HORIZONTAL_PRESSED = 7,
        BACKGROUND_COUNT = 8
    };

    static int getCount() { return ICON_COUNT; }
    // Table entry at index 0 .. 107, null outside.
    static const KivStockIconEntry* getEntry(int index);

    // Builds a pixbuf over an inline pixdata stream without copying its pixels. Gives false and
    // a message for a stream that is not an 8-bit raw RGB/RGBA pixdata image of a sane size.
    static bool decodePixdata(const guint8* data, GdkPixbuf** pixbuf, GError** error);

    // Loads one image; when stockName is given, registers an icon set of it in the factory.
    // A broken image prints a trace and ends the process with status 1.
    static void loadPixmap(const guint8* data, GdkPixbuf** pixbuf, const char* stockName,
                           GtkIconFactory* factory, int* width, int* height);

    // Start-up of the images: loads all 108 in table order into the factory, rescales the
    // toolbox backgrounds and adds the four stock items. The caller creates the factory and
    // adds it as a default factory afterwards. Calling it again first releases the old pixbufs.
    static void registerAll(GtkIconFactory* factory);
    // Drops the pixbufs kept for direct drawing.
    static void release();

    // Pixbuf of table entry index (backgrounds already rescaled); null before registerAll.
    static GdkPixbuf* getPixbuf(int index);
    static GdkPixbuf* getKivoIcon() { return getPixbuf(ICON_KIVO); }
    // Head images of the drum-map dialog: 0 "normal-note-icon", 1 .. 12 "drum1-icon" .. "drum12-icon".
    static GdkPixbuf* getHeadPixbuf(int i);
    // The same order for the small images ("normal-note-icon-small", "drumN-icon-small").
    static GdkPixbuf* getSmallHeadPixbuf(int i);
    static GdkPixbuf* getLinesPixbuf() { return getPixbuf(ICON_LINES); }
    static GdkPixbuf* getSignsPixbuf() { return getPixbuf(ICON_SIGNS); }
    // Toolbox background 0 .. 7 (BACKGROUND_...).
    static GdkPixbuf* getBackground(int i);
    // Size of the head icons (that of "drum1-icon"), pixels.
    static int getHeadIconWidth() { return m_head_icon_width; }
    static int getHeadIconHeight() { return m_head_icon_height; }

private:
    static void addStockItems();
    static void rescaleBackgrounds();

    static GdkPixbuf* m_pixbufs[ICON_COUNT];
    static int m_head_icon_width;
    static int m_head_icon_height;
};

#endif
