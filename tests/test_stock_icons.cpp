// The built-in images: every inline image decodes at its table size, broken streams are refused,
// and registration fills the default icon factory and the stock items.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/KivStockIcons.h"

namespace {

// name is a borrowed pointer: string literals satisfy that, and composed names need storage that
// outlives the table.
struct Expected {
    const char* name;
    int width;
    int height;
};

// Registration order and sizes of the 108 images.
std::vector<Expected> expectedTable()
{
    // Position is part of the contract: entry i is compared with KivStockIcons::getEntry(i), and
    // other tests use fixed positions such as 8 and 9. These 31 entries take indices 0 to 30, so
    // an insertion shifts everything after it.
    std::vector<Expected> t = {
        {"the-kivo-icon", 48, 48}, {"32ndnote-icon", 32, 32}, {"64thnote-icon", 32, 32},
        {"eighthnote-icon", 32, 32}, {"eighthnote-dot-icon", 32, 32}, {"fullnote_icon", 32, 32},
        {"halfnote-icon", 32, 32}, {"halfnote-dot-icon", 32, 32}, {"quarternote-icon", 32, 32},
        {"quarternote-dot-icon", 32, 32}, {"sixteenthnote-icon", 32, 32}, {"sixteenthnote-dot-icon", 32, 32},
        {"stroken-grace-icon", 32, 32}, {"grace-eighth-icon", 32, 32}, {"grace-sixth-icon", 32, 32},
        {"rest-icon", 32, 32}, {"shift-mode-icon", 30, 32}, {"insert-mode-icon", 32, 32},
        {"dot-icon", 16, 16}, {"ddot-icon", 32, 32}, {"cross-icon", 32, 32}, {"flat-icon", 32, 32},
        {"natural-icon", 32, 32}, {"tied-icon", 32, 32}, {"delete-staff", 32, 32}, {"delete-system", 32, 31},
        {"color-notes", 32, 31}, {"lyrics-icon", 32, 32}, {"key-icon", 32, 32}, {"tool-icon", 32, 32},
        {"normal-note-icon", 32, 32}};
    static const char* drums[12] = {"drum1", "drum2", "drum3", "drum4", "drum5", "drum6",
                                    "drum7", "drum8", "drum9", "drum10", "drum11", "drum12"};
    // Static because the table keeps c_str() pointers into these strings after the function
    // returns; with local strings the names would dangle.
    static std::string big[12], small[12];
    // Both arrays are filled before a c_str() is taken, since a later assignment to a string could
    // invalidate its pointer.
    for (int i = 0; i < 12; ++i) {
        big[i] = std::string(drums[i]) + "-icon";
        small[i] = std::string(drums[i]) + "-icon-small";
    }
    // The large drums take indices 31 to 42, the next three entries 43 to 45, and the small drums
    // 46 to 57. The loops cannot be merged without breaking that order.
    for (int i = 0; i < 12; ++i) t.push_back({big[i].c_str(), 32, 32});
    t.push_back({"guitar-note-icon", 32, 32});
    t.push_back({"guitar-note-no-stem-icon", 32, 32});
    t.push_back({"normal-note-icon-small", 16, 16});
    for (int i = 0; i < 12; ++i) {
        // Three small drums are not 16 x 16: i = 2 (drum3) is 16 x 17, i = 10 (drum11) is 16 x 18
        // and i = 11 (drum12) is 15 x 20.
        int w = i == 11 ? 15 : 16;
        int h = i == 2 ? 17 : i == 10 ? 18 : i == 11 ? 20 : 16;
        t.push_back({small[i].c_str(), w, h});
    }
    // The last 50 entries, indices 58 to 107. Names may repeat here: background1 stands at 93 and
    // 95, backgroundv1 at 97 and 98, backgroundh1 at 99 and 100. A name therefore does not
    // identify an image, but an index does.
    std::vector<Expected> rest = {
        {"dcross-icon", 32, 32}, {"dflat-icon", 32, 32}, {"stacc-icon", 32, 32}, {"staccatissimo-icon", 32, 32},
        {"str-pizz-icon", 32, 32}, {"tenuto-icon", 32, 32}, {"sforzato-icon", 32, 32},
        {"sforzando-icon", 32, 32}, {"bow-up-icon", 32, 32}, {"bow-down-icon", 32, 32},
        {"groupbeams-icon", 32, 32}, {"isolate-icon", 32, 32}, {"flipstem-icon", 32, 32},
        {"tremolo-icon1", 32, 32}, {"tremolo-icon2", 32, 32}, {"tremolo-icon3", 32, 32},
        {"tremolo-icon4", 32, 32}, {"brace-icon", 32, 32}, {"bracket-icon", 32, 32}, {"ped-on-icon", 32, 32},
        {"ped-off-icon", 32, 32}, {"trill-icon", 32, 32}, {"prall-icon", 24, 24}, {"open-icon", 32, 32},
        {"mordent-icon", 32, 32}, {"turn-icon", 32, 32}, {"revturn-icon", 32, 32}, {"fermata-icon", 32, 32},
        {"arpeggio-icon", 32, 32}, {"comm-icon", 32, 32}, {"cut-icon", 32, 32},
        {"midikeyboard-icon", 32, 32}, {"record-icon", 32, 32}, {"lines", 202, 126}, {"signs", 162, 42},
        {"background1", 32, 32}, {"mini-background1", 32, 32}, {"background1", 32, 32},
        {"mini-background2", 32, 32}, {"backgroundv1", 128, 256}, {"backgroundv1", 128, 256},
        {"backgroundh1", 256, 128}, {"backgroundh1", 256, 128}, {"my-arrow-up-icon", 32, 32},
        {"my-arrow-down-icon", 32, 32}, {"arrow-left-icon", 26, 26}, {"arrow-right-icon", 26, 26},
        {"treble-clef-icon", 32, 32}, {"bass-clef-icon", 32, 32}, {"alto-clef-icon", 32, 32}};
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

// Decodes one table entry and hands the caller a reference to unref. The index must be valid,
// because the entry is dereferenced unchecked. A failure is recorded with EXPECT, as ASSERT cannot
// be used in a function that returns a value, so callers that need to stop check the result for
// null.
GdkPixbuf* decode(int index)
{
    GdkPixbuf* p = nullptr;
    GError* error = nullptr;
    bool ok = KivStockIcons::decodePixdata(KivStockIcons::getEntry(index)->m_data, &p, &error);
    EXPECT_TRUE(ok) << KivStockIcons::getEntry(index)->m_name << ": " << (error ? error->message : "");
    if (error) g_error_free(error);
    return p;
}

// Alpha is the fourth byte of a four-channel pixel; the row offset uses the rowstride because rows
// may be padded. In the tiny stream below, pixel (1, 0) is at 0 * 8 + 1 * 4 + 3 = 7, the byte 128.
// Coordinates are not range-checked.
int alphaAt(GdkPixbuf* p, int x, int y)
{
    const guchar* px = gdk_pixbuf_get_pixels(p);
    int n = gdk_pixbuf_get_n_channels(p);
    return n == 4 ? px[y * gdk_pixbuf_get_rowstride(p) + x * n + 3] : 255;
}

// Counts pixels that are more than half opaque. Alpha 128 itself does not count, and an image
// without alpha counts in full, since alphaAt gives 255 there.
int inkedPixels(GdkPixbuf* p)
{
    int count = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(p); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(p); ++x)
            if (alphaAt(p, x, y) > 128) ++count;
    return count;
}

// Pixel by pixel, RGB plus alpha (255 for images without alpha).
bool samePixels(GdkPixbuf* a, GdkPixbuf* b)
{
    // Sizes must match first, because the loops below use a's width and height to index both
    // images.
    int w = gdk_pixbuf_get_width(a), h = gdk_pixbuf_get_height(a);
    if (w != gdk_pixbuf_get_width(b) || h != gdk_pixbuf_get_height(b)) return false;
    // Each image keeps its own channel count and rowstride, so an RGB image can equal an RGBA one
    // that is fully opaque. Comparing whole rows would fail on such a pair or on padding.
    int na = gdk_pixbuf_get_n_channels(a), nb = gdk_pixbuf_get_n_channels(b);
    for (int y = 0; y < h; ++y) {
        const guchar* ra = gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a);
        const guchar* rb = gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b);
        for (int x = 0; x < w; ++x) {
            // Colour is compared even where alpha is 0, so two images that look alike on screen
            // can still count as different.
            if (memcmp(ra + x * na, rb + x * nb, 3) != 0) return false;
            if (alphaAt(a, x, y) != alphaAt(b, x, y)) return false;
        }
    }
    return true;
}

// A valid 2 x 1 RGBA stream to damage.
std::vector<guint8> tinyStream()
{
    // Six big-endian words form the 24-byte header: magic, total length 32 (24 + 8 pixel bytes),
    // pixel type 0x01010002, rowstride 8 (2 pixels * 4 bytes), width 2 and height 1. Then come an
    // opaque red pixel and a half-transparent blue one.
    std::vector<guint8> v = {'G', 'd', 'k', 'P', 0, 0, 0, 32, 1, 1, 0, 2, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 1,
                             255, 0, 0, 255, 0, 0, 255, 128};
    return v;
}

// Overwrites a header word in big-endian order, the byte order of the stream: 0x47646b51 becomes
// 'G', 'd', 'k', 'Q'. The vector must hold at least offset + 4 bytes.
void setWord(std::vector<guint8>& v, int offset, guint32 x)
{
    v[offset] = x >> 24;
    v[offset + 1] = (x >> 16) & 0xff;
    v[offset + 2] = (x >> 8) & 0xff;
    v[offset + 3] = x & 0xff;
}

} // namespace

TEST(StockIcons, TableHasTheImagesInOrderWithTheirSizes)
{
    std::vector<Expected> expected = expectedTable();
    // Both counts are asserted before the loop, which indexes expected and dereferences entries up
    // to 107.
    ASSERT_EQ(108u, expected.size());
    ASSERT_EQ(108, KivStockIcons::getCount());
    for (int i = 0; i < 108; ++i) {
        const KivStockIconEntry* e = KivStockIcons::getEntry(i);
        ASSERT_NE(nullptr, e);
        EXPECT_STREQ(expected[i].name, e->m_name) << "index " << i;
        EXPECT_EQ(expected[i].width, e->m_width) << e->m_name;
        EXPECT_EQ(expected[i].height, e->m_height) << e->m_name;
    }
    // An index just outside either end gives null instead of an entry.
    EXPECT_EQ(nullptr, KivStockIcons::getEntry(-1));
    EXPECT_EQ(nullptr, KivStockIcons::getEntry(108));
    // The named constants must move with the table. Code that adds an offset to one, such as
    // ICON_DRUM1 + 11 for drum12-icon, depends on its block staying contiguous.
    EXPECT_STREQ("normal-note-icon", KivStockIcons::getEntry(KivStockIcons::ICON_NORMAL_NOTE)->m_name);
    EXPECT_STREQ("drum1-icon", KivStockIcons::getEntry(KivStockIcons::ICON_DRUM1)->m_name);
    EXPECT_STREQ("normal-note-icon-small", KivStockIcons::getEntry(KivStockIcons::ICON_NORMAL_NOTE_SMALL)->m_name);
    EXPECT_STREQ("drum1-icon-small", KivStockIcons::getEntry(KivStockIcons::ICON_DRUM1_SMALL)->m_name);
    EXPECT_STREQ("lines", KivStockIcons::getEntry(KivStockIcons::ICON_LINES)->m_name);
    EXPECT_STREQ("signs", KivStockIcons::getEntry(KivStockIcons::ICON_SIGNS)->m_name);
    EXPECT_STREQ("background1", KivStockIcons::getEntry(KivStockIcons::ICON_BACKGROUNDS)->m_name);
    EXPECT_STREQ("my-arrow-up-icon", KivStockIcons::getEntry(KivStockIcons::ICON_MY_ARROW_UP)->m_name);
}

TEST(StockIcons, EveryImageDecodesAtItsSizeAndShowsSomething)
{
    // The pixbufs stay alive until the end because each pair is compared afterwards: 108 * 107 / 2
    // = 5778 comparisons. Pairs of unequal size return at once.
    std::vector<GdkPixbuf*> all;
    for (int i = 0; i < 108; ++i) {
        const KivStockIconEntry* e = KivStockIcons::getEntry(i);
        GdkPixbuf* p = decode(i);
        ASSERT_NE(nullptr, p) << e->m_name;
        EXPECT_EQ(e->m_width, gdk_pixbuf_get_width(p)) << e->m_name;
        EXPECT_EQ(e->m_height, gdk_pixbuf_get_height(p)) << e->m_name;
        EXPECT_TRUE(gdk_pixbuf_get_has_alpha(p)) << e->m_name;
        // The pixels are the inline data itself, not a copy.
        EXPECT_EQ(e->m_data + 24, gdk_pixbuf_get_pixels(p)) << e->m_name;
        EXPECT_GT(inkedPixels(p), 8) << e->m_name << " is empty";
        all.push_back(p);
    }
    // Images of different names differ; the pressed backgrounds differ from the released ones.
    for (int i = 0; i < 108; ++i)
        for (int j = i + 1; j < 108; ++j)
            EXPECT_FALSE(samePixels(all[i], all[j]))
                << KivStockIcons::getEntry(i)->m_name << " equals " << KivStockIcons::getEntry(j)->m_name;
    for (GdkPixbuf* p : all) g_object_unref(p);
}

TEST(StockIcons, CompiledImagesEqualTheirPictures)
{
    // data/icons holds the same images as PNG files for people to look at.
    for (int i = 0; i < 108; ++i) {
        // The index prefix keeps repeated names apart: the two background1 images become
        // 093-background1.png and 095-background1.png. It also means that a table reorder requires
        // renaming the PNG files.
        char prefix[16];
        snprintf(prefix, sizeof prefix, "%03d-", i);
        std::string file = std::string(prefix) + KivStockIcons::getEntry(i)->m_name + ".png";
        // The null ends the variable argument list, and the returned path is freed with g_free
        // below.
        gchar* path = g_build_filename(KIVO_SOURCE_DATA_DIR, "icons", file.c_str(), nullptr);
        GError* error = nullptr;
        GdkPixbuf* png = gdk_pixbuf_new_from_file(path, &error);
        ASSERT_NE(nullptr, png) << path << ": " << (error ? error->message : "");
        GdkPixbuf* compiled = decode(i);
        // This ties the two forms of each image together: changing a PNG without its inline data,
        // or the reverse, fails here.
        EXPECT_TRUE(samePixels(png, compiled)) << path;
        g_object_unref(png);
        g_object_unref(compiled);
        g_free(path);
    }
}

TEST(StockIcons, NoteIconsShowTheirHeads)
{
    // Filled heads are opaque in the middle, hollow heads are open there (head centre at 12, 25).
    struct Case {
        const char* name;
        int x, y;
        bool inked;
    } cases[] = {
        {"quarternote-icon", 12, 25, true}, {"eighthnote-icon", 12, 25, true}, {"halfnote-icon", 12, 25, false},
        {"fullnote_icon", 16, 16, false},   {"dot-icon", 8, 8, true},          {"ddot-icon", 16, 16, false},
        {"ddot-icon", 10, 16, true},        {"ddot-icon", 22, 16, true},
    };
    // The limits 200 and 60 leave a gap on purpose wide enough that a half-transparent pixel, say
    // alpha 128, fails either expectation. The ddot-icon cases probe both dots at x = 10 and x =
    // 22 and the open space between them at x = 16.
    for (const Case& c : cases) {
        // Looking up by name keeps the cases independent of table order. The -1 survives if
        // nothing matches and stops the test before decode would dereference a null entry.
        int index = -1;
        for (int i = 0; i < 108; ++i)
            if (strcmp(KivStockIcons::getEntry(i)->m_name, c.name) == 0) index = i;
        ASSERT_GE(index, 0) << c.name;
        GdkPixbuf* p = decode(index);
        ASSERT_NE(nullptr, p);
        if (c.inked)
            EXPECT_GT(alphaAt(p, c.x, c.y), 200) << c.name << " at " << c.x << "," << c.y;
        else
            EXPECT_LT(alphaAt(p, c.x, c.y), 60) << c.name << " at " << c.x << "," << c.y;
        g_object_unref(p);
    }
    // A dotted note has more ink than the plain one, right of the head.
    GdkPixbuf* plain = decode(8);
    // Indices 8 and 9 are quarternote-icon and quarternote-dot-icon. The area examined is the 14 x
    // 14 corner from (18, 18) to (31, 31), where the plain note must have no ink at all.
    GdkPixbuf* dotted = decode(9);
    int plainRight = 0, dottedRight = 0;
    for (int y = 18; y < 32; ++y)
        for (int x = 18; x < 32; ++x) {
            plainRight += alphaAt(plain, x, y) > 128;
            dottedRight += alphaAt(dotted, x, y) > 128;
        }
    EXPECT_EQ(0, plainRight);
    EXPECT_GT(dottedRight, 4);
    g_object_unref(plain);
    g_object_unref(dotted);
}

TEST(StockIcons, BrokenStreamsAreRefused)
{
    GdkPixbuf* p = nullptr;
    GError* error = nullptr;
    std::vector<guint8> good = tinyStream();
    // The undamaged stream must decode first; otherwise the refusals below would prove nothing
    // about the individual damage. The vector good has to outlive p, whose pixels may lie inside
    // it.
    ASSERT_TRUE(KivStockIcons::decodePixdata(good.data(), &p, &error));
    EXPECT_EQ(2, gdk_pixbuf_get_width(p));
    g_object_unref(p);

    // Each case replaces one header word and leaves the rest valid. A width of 100000 would need a
    // rowstride of 400000 instead of 8, a rowstride of 4 is below the 8 bytes of a row, length 31
    // is one byte short of 24 + 8, and length 10 does not even cover the header.
    struct Damage {
        const char* what;
        int offset;
        guint32 value;
    } damages[] = {
        {"magic", 0, 0x47646b51},      {"colour type", 8, 0x01010003}, {"sample width", 8, 0x01020002},
        {"rle encoding", 8, 0x02010002}, {"zero width", 16, 0},         {"zero height", 20, 0},
        {"huge width", 16, 100000},    {"short rowstride", 12, 4},     {"length short of the pixels", 4, 31},
        {"length below the header", 4, 10},
    };
    for (const Damage& d : damages) {
        std::vector<guint8> v = tinyStream();
        setWord(v, d.offset, d.value);
        // A non-null marker shows that a refusal itself resets the output to null. It is not a
        // real object and must not be dereferenced or unreferenced.
        p = reinterpret_cast<GdkPixbuf*>(1);
        error = nullptr;
        EXPECT_FALSE(KivStockIcons::decodePixdata(v.data(), &p, &error)) << d.what;
        EXPECT_EQ(nullptr, p) << d.what;
        ASSERT_NE(nullptr, error) << d.what;
        EXPECT_EQ(GDK_PIXBUF_ERROR, error->domain) << d.what;
        g_error_free(error);
    }
    // Null input must also be refused, but here the test leaves open whether an error is set,
    // hence the check before freeing.
    error = nullptr;
    EXPECT_FALSE(KivStockIcons::decodePixdata(nullptr, &p, &error));
    if (error) g_error_free(error);
}

// Runs in the child process of the death test below. Unlike decodePixdata, which reports a bad
// stream to its caller, loadPixmap is expected to end the process.
void loadBrokenImage()
{
    std::vector<guint8> v = tinyStream();
    v[0] = 'X';
    GdkPixbuf* p = nullptr;
    int w = 0, h = 0;
    KivStockIcons::loadPixmap(v.data(), &p, "broken", nullptr, &w, &h);
}

TEST(StockIconsDeathTest, BrokenImageEndsWithStatusOne)
{
    // The threadsafe style starts the test binary anew for the child instead of continuing from a
    // plain fork, which is unreliable once libraries have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process must exit normally with code 1; an abort or another signal does not satisfy
    // this.
    EXPECT_EXIT(loadBrokenImage(), ::testing::ExitedWithCode(1), "");
}

TEST(StockIcons, RegistrationFillsTheDefaultFactoryAndStockItems)
{
    // The test holds its own reference besides the one taken by the default list, so the factory
    // can be queried directly until the final unref.
    GtkIconFactory* factory = gtk_icon_factory_new();
    KivStockIcons::registerAll(factory);
    gtk_icon_factory_add_default(factory);

    for (int i = 0; i < 108; ++i) {
        const char* name = KivStockIcons::getEntry(i)->m_name;
        EXPECT_NE(nullptr, gtk_icon_factory_lookup(factory, name)) << name;
        EXPECT_NE(nullptr, gtk_icon_factory_lookup_default(name)) << name;
        // Pixbufs from getPixbuf and getBackground are borrowed and not unreferenced here, in
        // contrast to those from decode.
        ASSERT_NE(nullptr, KivStockIcons::getPixbuf(i)) << name;
    }
    EXPECT_EQ(nullptr, gtk_icon_factory_lookup_default("no-such-kivo-icon"));

    // Kept pixbufs: table sizes, backgrounds rescaled for the toolbox.
    for (int i = 0; i < KivStockIcons::ICON_BACKGROUNDS; ++i) {
        EXPECT_EQ(KivStockIcons::getEntry(i)->m_width, gdk_pixbuf_get_width(KivStockIcons::getPixbuf(i)));
        EXPECT_EQ(KivStockIcons::getEntry(i)->m_height, gdk_pixbuf_get_height(KivStockIcons::getPixbuf(i)));
    }
    // Square backgrounds go from 32 x 32 to 35 or 25, and the long ones keep their 1:2 shape: 128
    // x 256 becomes 35 x 70 and 256 x 128 becomes 70 x 35. A larger BACKGROUND_COUNT needs more
    // rows here.
    const int sizes[8][2] = {{35, 35}, {25, 25}, {35, 35}, {25, 25}, {35, 70}, {35, 70}, {70, 35}, {70, 35}};
    for (int b = 0; b < KivStockIcons::BACKGROUND_COUNT; ++b) {
        GdkPixbuf* p = KivStockIcons::getBackground(b);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(sizes[b][0], gdk_pixbuf_get_width(p)) << "background " << b;
        EXPECT_EQ(sizes[b][1], gdk_pixbuf_get_height(p)) << "background " << b;
    }
    EXPECT_EQ(nullptr, KivStockIcons::getBackground(8));
    EXPECT_FALSE(samePixels(KivStockIcons::getBackground(KivStockIcons::BACKGROUND_NORMAL),
                            KivStockIcons::getBackground(KivStockIcons::BACKGROUND_NORMAL_PRESSED)));
    EXPECT_EQ(32, KivStockIcons::getHeadIconWidth());
    EXPECT_EQ(32, KivStockIcons::getHeadIconHeight());
    // Head 0 is the normal note and heads 1 to 12 are the drums, so head n maps to ICON_DRUM1 + n
    // - 1: head 12 gives offset 11, small head 3 gives offset 2. The comparison is by pointer, so
    // the same object must come back rather than a copy.
    EXPECT_EQ(KivStockIcons::getPixbuf(KivStockIcons::ICON_NORMAL_NOTE), KivStockIcons::getHeadPixbuf(0));
    EXPECT_EQ(KivStockIcons::getPixbuf(KivStockIcons::ICON_DRUM1 + 11), KivStockIcons::getHeadPixbuf(12));
    EXPECT_EQ(KivStockIcons::getPixbuf(KivStockIcons::ICON_DRUM1_SMALL + 2), KivStockIcons::getSmallHeadPixbuf(3));
    EXPECT_EQ(nullptr, KivStockIcons::getHeadPixbuf(13));
    EXPECT_EQ(nullptr, KivStockIcons::getSmallHeadPixbuf(-1));
    EXPECT_EQ(202, gdk_pixbuf_get_width(KivStockIcons::getLinesPixbuf()));
    EXPECT_EQ(42, gdk_pixbuf_get_height(KivStockIcons::getSignsPixbuf()));
    EXPECT_EQ(48, gdk_pixbuf_get_width(KivStockIcons::getKivoIcon()));

    // Stock items: the two arrows without label, the two deletions with theirs.
    struct Item {
        const char* id;
        const char* label;
    } items[] = {{"my-arrow-up-icon", nullptr},
                 {"my-arrow-down-icon", nullptr},
                 {"delete-staff", "Delete Staff"},
                 {"delete-system", "Delete System"}};
    for (const Item& it : items) {
        GtkStockItem item;
        ASSERT_TRUE(gtk_stock_lookup(it.id, &item)) << it.id;
        if (it.label)
            EXPECT_STREQ(it.label, item.label) << it.id;
        else
            EXPECT_EQ(nullptr, item.label) << it.id;
        EXPECT_EQ(0u, unsigned(item.modifier)) << it.id;
        EXPECT_EQ(guint(-1), item.keyval) << it.id;
        EXPECT_EQ(nullptr, item.translation_domain) << it.id;
    }

    // A name registered twice shows the later image: the pressed background.
    if (gdk_display_get_default() != nullptr) {
        // Offsets 2, 5 and 7 are the second entries of the three repeated names, indices 95, 98
        // and 100.
        const int dupes[3] = {KivStockIcons::ICON_BACKGROUNDS + 2, KivStockIcons::ICON_BACKGROUNDS + 5,
                              KivStockIcons::ICON_BACKGROUNDS + 7};
        for (int i : dupes) {
            const char* name = KivStockIcons::getEntry(i)->m_name;
            GtkIconSet* set = gtk_icon_factory_lookup_default(name);
            ASSERT_NE(nullptr, set);
            // Size -1 asks GTK for the source size without scaling, which allows an exact pixel
            // comparison. The result is a new reference, whereas the looked-up icon set is
            // borrowed.
            GdkPixbuf* shown = gtk_icon_set_render_icon(set, gtk_widget_get_default_style(), GTK_TEXT_DIR_LTR, GTK_STATE_NORMAL,
                                                        GtkIconSize(-1), nullptr, nullptr);
            ASSERT_NE(nullptr, shown) << name;
            GdkPixbuf* later = decode(i);
            // Finds the first image of the same name. It is usually one back (98 to 97, 100 to
            // 99), but 95 goes back two to 93 because mini-background1 lies between them.
            GdkPixbuf* earlier = decode(i - 1 - (i == KivStockIcons::ICON_BACKGROUNDS + 2 ? 1 : 0));
            EXPECT_TRUE(samePixels(later, shown)) << name;
            EXPECT_FALSE(samePixels(earlier, shown)) << name;
            g_object_unref(shown);
            g_object_unref(later);
            g_object_unref(earlier);
        }
        // A stock image through a widget, as toolbar buttons use it.
        GtkWidget* image = gtk_image_new_from_stock("quarternote-icon", GTK_ICON_SIZE_LARGE_TOOLBAR);
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), image);
        GdkPixbuf* rendered = gtk_widget_render_icon(image, "quarternote-icon", GTK_ICON_SIZE_LARGE_TOOLBAR, nullptr);
        EXPECT_NE(nullptr, rendered);
        if (rendered) g_object_unref(rendered);
        // Destroying the window also destroys the image it contains, so the image needs no cleanup
        // of its own.
        gtk_widget_destroy(window);
    }

    // Registering again (a second start-up) keeps everything valid.
    KivStockIcons::registerAll(factory);
    EXPECT_EQ(35, gdk_pixbuf_get_width(KivStockIcons::getBackground(0)));
    // The default list gives up the factory before the test drops its own reference. release comes
    // last because getPixbuf returns null from then on.
    gtk_icon_factory_remove_default(factory);
    g_object_unref(factory);
    KivStockIcons::release();
    EXPECT_EQ(nullptr, KivStockIcons::getPixbuf(0));
}
