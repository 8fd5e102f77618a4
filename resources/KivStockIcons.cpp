/*
 * Turns the compiled-in image table into GdkPixbufs, registers them with a GTK icon factory and
 * keeps one reference to each for direct drawing. registerAll drives the work: it decodes each
 * table entry through loadPixmap, then swaps the backgrounds for scaled copies and adds the stock
 * items. All state is static, so the getters answer null until registerAll has run and again after
 * release.
 */
#include "resources/KivStockIcons.h"

#include <cstdlib>
#include <cstring>

#include "resources/KivResource.h"
#include "resources/KivStockIconData.h"

namespace {

// The size is fixed at ICON_COUNT, so a short entry list would compile and leave null data at the
// end, which loadPixmap answers by ending the process.
const KivStockIconEntry icon_table[KivStockIcons::ICON_COUNT] = {KIV_STOCK_ICON_DATA_ENTRIES};

// Pixdata stream header: six big-endian words.
const guint32 PIXDATA_MAGIC = 0x47646b50; // "GdkP"
// Six words of 4 bytes. The pixels follow directly, and the stream's length word counts these 24
// bytes too.
const guint32 PIXDATA_HEADER_LENGTH = 24;
// The type word packs three fields: colour in the low byte, sample width from bit 16, encoding
// from bit 24. Raw 8-bit RGBA is 0x01010002.
const guint32 COLOR_TYPE_RGB = 0x01, COLOR_TYPE_RGBA = 0x02, COLOR_TYPE_MASK = 0xff;
const guint32 SAMPLE_WIDTH_8 = 0x01 << 16, SAMPLE_WIDTH_MASK = 0x0f << 16;
const guint32 ENCODING_RAW = 0x01 << 24, ENCODING_MASK = 0x0f << 24;
const guint32 MAX_SIDE = 4096;

// Reads byte by byte, so host byte order and alignment don't matter. The cast comes before the
// shift because a plain guint8 would be promoted to signed int.
guint32 word(const guint8* p)
{
    return (guint32(p[0]) << 24) | (guint32(p[1]) << 16) | (guint32(p[2]) << 8) | guint32(p[3]);
}

// Background sizes after loading, by background number.
const int background_sizes[KivStockIcons::BACKGROUND_COUNT][2] = {
    {35, 35}, {25, 25}, {35, 35}, {25, 25}, {35, 70}, {35, 70}, {70, 35}, {70, 35}};

} // namespace

// Each non-null slot owns one reference.
GdkPixbuf* KivStockIcons::m_pixbufs[ICON_COUNT] = {};
int KivStockIcons::m_head_icon_width = 0;
int KivStockIcons::m_head_icon_height = 0;

const KivStockIconEntry* KivStockIcons::getEntry(int index)
{
    if (index < 0 || index >= ICON_COUNT) return nullptr;
    return &icon_table[index];
}

// On success the caller owns the new reference, and the data must outlive the pixbuf. At least the
// 24 header bytes must be readable.
bool KivStockIcons::decodePixdata(const guint8* data, GdkPixbuf** pixbuf, GError** error)
{
    *pixbuf = nullptr;
    if (data == nullptr || word(data) != PIXDATA_MAGIC) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "image header corrupt");
        return false;
    }
    guint32 length = word(data + 4), type = word(data + 8), rowstride = word(data + 12);
    guint32 width = word(data + 16), height = word(data + 20);
    guint32 colour = type & COLOR_TYPE_MASK;
    if ((colour != COLOR_TYPE_RGB && colour != COLOR_TYPE_RGBA) || (type & SAMPLE_WIDTH_MASK) != SAMPLE_WIDTH_8 ||
        (type & ENCODING_MASK) != ENCODING_RAW) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "image format unknown");
        return false;
    }
    guint32 channels = colour == COLOR_TYPE_RGBA ? 4 : 3;
    // The length is compared with the header size before the subtraction, which would otherwise
    // wrap. A 35 x 35 RGBA image needs a rowstride of at least 140 and, with that, a length of at
    // least 24 + 140 * 35 = 4924.
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE || rowstride < width * channels ||
        rowstride > MAX_SIDE * 4 || length < PIXDATA_HEADER_LENGTH ||
        guint64(length) - PIXDATA_HEADER_LENGTH < guint64(rowstride) * height) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "image size corrupt");
        return false;
    }
    // The pixels stay in the inline data; the pixbuf never writes them.
    *pixbuf = gdk_pixbuf_new_from_data(data + PIXDATA_HEADER_LENGTH, GDK_COLORSPACE_RGB, channels == 4, 8,
                                       int(width), int(height), int(rowstride), nullptr, nullptr);
    if (*pixbuf == nullptr) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "cannot create the image");
        return false;
    }
    return true;
}

void KivStockIcons::loadPixmap(const guint8* data, GdkPixbuf** pixbuf, const char* stockName,
                               GtkIconFactory* factory, int* width, int* height)
{
    GError* error = nullptr;
    if (!decodePixdata(data, pixbuf, &error)) {
        KivResource::debugMessage(2, "KivResource::loadPixmap: Fehler %d beim Laden einer Pixmap: %s\n",
                                  error ? error->code : 0, error ? error->message : "");
        if (error) g_error_free(error);
        exit(1);
    }
    *width = gdk_pixbuf_get_width(*pixbuf);
    *height = gdk_pixbuf_get_height(*pixbuf);
    if (stockName != nullptr && factory != nullptr) {
        // The set and the factory hold references of their own, so only the local one on the set
        // is dropped and *pixbuf stays with the caller.
        GtkIconSet* set = gtk_icon_set_new_from_pixbuf(*pixbuf);
        gtk_icon_factory_add(factory, stockName, set);
        gtk_icon_set_unref(set);
    }
}

// Icon sets already in a factory keep their images. Cleared slots make a second call harmless.
void KivStockIcons::release()
{
    for (GdkPixbuf*& p : m_pixbufs) {
        if (p != nullptr) g_object_unref(p);
        p = nullptr;
    }
    m_head_icon_width = m_head_icon_height = 0;
}

// Backgrounds enter the factory before rescaling, so their stock icons keep the original size
// while getBackground gives the scaled one.
void KivStockIcons::registerAll(GtkIconFactory* factory)
{
    release();
    for (int i = 0; i < ICON_COUNT; ++i) {
        int w = 0, h = 0;
        loadPixmap(icon_table[i].m_data, &m_pixbufs[i], icon_table[i].m_name, factory, &w, &h);
        if (i == ICON_DRUM1) {
            m_head_icon_width = w;
            m_head_icon_height = h;
        }
    }
    rescaleBackgrounds();
    addStockItems();
}

// Needs filled slots. The scaled copy has its own pixels, and the old pixbuf is dropped only once
// the copy exists.
void KivStockIcons::rescaleBackgrounds()
{
    for (int b = 0; b < BACKGROUND_COUNT; ++b) {
        GdkPixbuf*& p = m_pixbufs[ICON_BACKGROUNDS + b];
        GdkPixbuf* scaled =
            gdk_pixbuf_scale_simple(p, background_sizes[b][0], background_sizes[b][1], GDK_INTERP_HYPER);
        if (scaled == nullptr) KivResource::Abort("KivStockIcons::rescaleBackgrounds");
        g_object_unref(p);
        p = scaled;
    }
}

void KivStockIcons::addStockItems()
{
    // No modifier, key value -1, no translation domain.
    static GtkStockItem items[] = {
        {const_cast<gchar*>("my-arrow-up-icon"), nullptr, GdkModifierType(0), guint(-1), nullptr},
        {const_cast<gchar*>("my-arrow-down-icon"), nullptr, GdkModifierType(0), guint(-1), nullptr},
        {const_cast<gchar*>("delete-staff"), const_cast<gchar*>("Delete Staff"), GdkModifierType(0), guint(-1),
         nullptr},
        {const_cast<gchar*>("delete-system"), const_cast<gchar*>("Delete System"), GdkModifierType(0), guint(-1),
         nullptr},
    };
    // GTK copies the items and replaces those with the same id, so repeated registration is fine.
    gtk_stock_add(items, G_N_ELEMENTS(items));
}

// The pointer is borrowed and lasts until the next release or registerAll.
GdkPixbuf* KivStockIcons::getPixbuf(int index)
{
    if (index < 0 || index >= ICON_COUNT) return nullptr;
    return m_pixbufs[index];
}

GdkPixbuf* KivStockIcons::getHeadPixbuf(int i)
{
    // Head 12 maps to 31 + 12 - 1 = 42; without the range check 13 would reach the guitar note at
    // 43.
    if (i == 0) return getPixbuf(ICON_NORMAL_NOTE);
    if (i < 1 || i > 12) return nullptr;
    return getPixbuf(ICON_DRUM1 + i - 1);
}

GdkPixbuf* KivStockIcons::getSmallHeadPixbuf(int i)
{
    if (i == 0) return getPixbuf(ICON_NORMAL_NOTE_SMALL);
    if (i < 1 || i > 12) return nullptr;
    return getPixbuf(ICON_DRUM1_SMALL + i - 1);
}

GdkPixbuf* KivStockIcons::getBackground(int i)
{
    // Needs its own check, since 93 + 8 = 101 is still a valid table index, that of an arrow.
    if (i < 0 || i >= BACKGROUND_COUNT) return nullptr;
    return getPixbuf(ICON_BACKGROUNDS + i);
}
