// The text object (escapes, overlay symbols, lyrics hyphen, cursor in left-to-right and
// right-to-left text, LilyPond strings) and the second drawing pass of lyrics under a staff.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

#include "mainwindow/KivMainWindow.h"
#include "placeables/KivFreeReplaceable.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "support/GlyphRecorder.h"
#include "support/ScoreBuilder.h"

namespace {

// The clone test depends on this value: clone() lays its copy out at 42.5, and the width
// comparison there takes ZOOM to be the same number.
constexpr double ZOOM = 42.5;

// The caller owns the result and deletes it. The fixed arguments after the family are style 0,
// weight 400, size 0.4, the zoom and a scale of 1.0.
KivPangoCairoText *makeText(const char *text, bool lyrics = false) {
    return new KivPangoCairoText(nullptr, text, "Sans", 0, 400, 0.4, ZOOM, 1.0, lyrics);
}

// Loads the font once per process. The ASSERT leaves only this function, which must return void
// for it to compile; after a failure the flag stays false, the calling test runs on, and the next
// call tries again.
void loadMusicFont() {
    static bool loaded = false;
    if (loaded) return;
    const std::string path = KivResource::getFontPath();
    ASSERT_EQ(access(path.c_str(), R_OK), 0) << "music font missing: " << path;
    KivResource::initFonts(path.c_str());
    loaded = true;
}

// Each letter takes two bytes in UTF-8, so the string is 8 bytes long while cursor positions run
// from 0 to 4.
const char *HEBREW = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";  // four letters

// ---------------------------------------------------------------------------------------------
// Escapes

TEST(TextObject, EscapesAndOverlaySymbols) {
    struct Case {
        const char *typed;
        const char *shown;
        const char *symbol;   // first overlay symbol, null when none
        int offset;           // its byte offset in the display text
        double xFactor, yFactor;
    };
    // An overlay escape shows as two blanks, and its symbol is drawn over them. The offset is that
    // of the first blank: in the last row the two accented letters take 2 bytes each and the t
    // takes 1, which gives 5 although only 3 characters stand before it.
    const Case cases[] = {
        {"\\c", "\u00a9", nullptr, 0, 0, 0},
        {"\\r", "\u00ae", nullptr, 0, 0, 0},
        {"\\p", "\u2117", nullptr, 0, 0, 0},
        {"B\\b", "B\u266d", nullptr, 0, 0, 0},
        {"\\n", "\u266e", nullptr, 0, 0, 0},
        {"F\\#", "F\u266f", nullptr, 0, 0, 0},
        {"a\\--b", "a\u2014b", nullptr, 0, 0, 0},
        {"a\\...", "a\u2026", nullptr, 0, 0, 0},
        {"\\.x", "\u00a0x", nullptr, 0, 0, 0},
        {"\\..", "\u00a0.", nullptr, 0, 0, 0},
        {"\\z", "\\z", nullptr, 0, 0, 0},          // no key: kept
        {"\\-", "\\-", nullptr, 0, 0, 0},          // a single dash is no key
        {"a\\", "a\\", nullptr, 0, 0, 0},          // trailing backslash
        {"\\\\c", "\\\u00a9", nullptr, 0, 0, 0},   // the first backslash has no key
        {"\\S", "  ", "q", 0, 0.2, 0.3},
        {"x\\oy", "x  y", "x", 1, 0.12, 0.29},
        {"\\c\\O", "\u00a9  ", "p", 2, 0.05, 0.31},  // offsets count bytes of the display text
        {"\u00e9t\u00e9\\S", "\u00e9t\u00e9  ", "q", 5, 0.2, 0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        KivPangoCairoText *t = makeText(c.typed);
        // The typed text must survive unchanged next to the display text, because editing and the
        // cursor work on what was typed.
        EXPECT_STREQ(t->getText(), c.typed);
        EXPECT_STREQ(t->getDisplayText(), c.shown);
        // A null GList is the empty list, so "no symbols" is compared with nullptr rather than by
        // length.
        GList *symbols = t->getOverlaySymbols();
        if (c.symbol == nullptr) {
            EXPECT_EQ(symbols, nullptr);
        } else {
            // ASSERT rather than EXPECT: the next line reads through the pointer, so the test has
            // to stop here when the list is empty.
            ASSERT_NE(symbols, nullptr);
            const KivOverlaySymbol *s = (const KivOverlaySymbol *) symbols->data;
            EXPECT_STREQ(s->m_symbol, c.symbol);
            EXPECT_EQ(s->m_byte_offset, c.offset);
            EXPECT_DOUBLE_EQ(s->m_x_factor, c.xFactor);
            EXPECT_DOUBLE_EQ(s->m_y_factor, c.yFactor);
        }
        delete t;
    }
}

TEST(TextObject, ReplaceAllEscapesLeavesOverlayEscapes) {
    // Only escapes that turn into characters are replaced. \S stays because it stands for a drawn
    // symbol, and \z stays because it has no key. The returned string belongs to the caller, who
    // releases it with g_free.
    char *s = KivPangoCairoText::replaceAllEscapes("Ped\\S \\c\\z");
    EXPECT_STREQ(s, "Ped\\S \u00a9\\z");
    g_free(s);
}

TEST(TextObject, LilyStrings) {
    struct Case {
        const char *text;
        const char *lily;
    };
    const Case cases[] = {
        {"la", "\"la\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\\z", "\"\\\\z\""},
        {"\\c 2026", "\"\u00a9 2026\""},
        {"", "\"\""},
        {nullptr, "\"\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        char *lily = KivPangoCairoText::makeLilyString(c.text);
        EXPECT_STREQ(lily, c.lily);
        g_free(lily);
    }
}

// Escapes that grow (2 typed bytes, 3 shown) and quoting that doubles must never overrun.
TEST(TextObject, GrowingEscapesAndQuotingNeedNoBound) {
    std::string typed, shown;
    // 4000 typed bytes become 6000 shown bytes, so a buffer sized by the typed text would be too
    // small.
    for (int i = 0; i < 2000; i++) {
        typed += "\\p";
        shown += "\u2117";
    }
    KivPangoCairoText *t = makeText(typed.c_str());
    EXPECT_EQ(std::string(t->getDisplayText()), shown);
    EXPECT_EQ(t->getCursor(), 4000);   // typed characters
    delete t;

    std::string quotes, expected = "\"";
    for (int i = 0; i < 3000; i++) {
        // Each round adds a backslash and a quote, and both need a backslash in front: 2 bytes
        // become 4. With the outer quotes, 6000 bytes grow to 12002.
        quotes += "\\\"";
        expected += "\\\\\\\"";
    }
    expected += "\"";
    char *lily = KivPangoCairoText::makeLilyString(quotes.c_str());
    EXPECT_EQ(std::string(lily), expected);
    g_free(lily);
}

TEST(TextObject, DamagedUtf8IsRepairedNotTrusted) {
    // 0xe2 announces a three-byte sequence, but only one continuation byte follows before the
    // terminator.
    const char damaged[] = {'a', '\xe2', '\x99', '\0'};   // a sequence cut short
    KivPangoCairoText *t = makeText(damaged);
    EXPECT_TRUE(g_utf8_validate(t->getText(), -1, nullptr));
    EXPECT_TRUE(g_utf8_validate(t->getDisplayText(), -1, nullptr));
    // The repaired text must still have a character in front of the cursor to step over. The
    // insertion that follows then takes place at a position before the end, with the same damaged
    // bytes.
    EXPECT_TRUE(t->moveCursor(-1));
    t->insertAtCursor(damaged);
    EXPECT_TRUE(g_utf8_validate(t->getText(), -1, nullptr));
    delete t;
}

TEST(TextObject, LyricsHyphen) {
    struct Case {
        const char *typed;
        bool lyrics;
        const char *shown;
        bool hyphen;
    };
    // Only a dash that ends a lyrics text and is not part of an escape counts as the hyphen. "\--"
    // also ends in a dash, yet it is an em dash, so looking at the last typed byte alone would
    // give the wrong answer. A lone "-" leaves an empty display text with the hyphen set.
    const Case cases[] = {
        {"la-", true, "la", true},
        {"la-", false, "la-", false},
        {"\\--", true, "\u2014", false},
        {"-", true, "", true},
        {"a-b", true, "a-b", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        KivPangoCairoText *t = makeText(c.typed, c.lyrics);
        EXPECT_STREQ(t->getText(), c.typed);
        EXPECT_STREQ(t->getDisplayText(), c.shown);
        EXPECT_EQ(t->hasHyphen(), c.hyphen);
        delete t;
    }
}

TEST(TextObject, SizesFollowZoomAndScale) {
    KivPangoCairoText *t = makeText("Allegro");
    double w = t->getWidth();
    EXPECT_GT(w, 0.0);
    // Without escapes or a hyphen, the typed and the displayed text are the same string, so the
    // edit layout and the display layout must agree in width.
    EXPECT_NEAR(t->getDisplayWidth(), w, 0.01);
    t->setZoom(ZOOM * 2, 1.0);
    // Font metrics may be rounded to whole pixels, so widths follow the zoom only roughly; hence
    // the wide tolerances here and below.
    EXPECT_NEAR(t->getWidth() / w, 2.0, 0.15);
    t->setZoom(ZOOM, 0.5);
    EXPECT_NEAR(t->getWidth() / w, 0.5, 0.1);
    delete t;
}

TEST(TextObject, CloneIsIndependentAtDefaultZoom) {
    // The source is laid out at three times the default zoom, so that a clone which took over the
    // source's zoom would fail the width check. The text holds both an overlay escape and a
    // hyphen, which the clone has to work out as well.
    KivPangoCairoText *t = new KivPangoCairoText(nullptr, "la\\S-", "Serif", 1, 700, 0.4, 3 * ZOOM, 1.0, true);
    KivPangoCairoText *c = t->clone();
    EXPECT_STREQ(c->getText(), "la\\S-");
    EXPECT_TRUE(c->hasHyphen());
    EXPECT_STREQ(c->getFamily(), "Serif");
    EXPECT_EQ(c->getStyle(), 1);
    EXPECT_EQ(c->getWeight(), 700);
    EXPECT_DOUBLE_EQ(c->getSize(), t->getSize());
    EXPECT_NEAR(c->getWidth() * 3, t->getWidth(), 2.0);   // laid out at zoom 42.5
    // Changing the source afterwards shows that the clone holds its own text. The source is also
    // deleted first, so the clone must not depend on it.
    t->setText("other", true);
    EXPECT_STREQ(c->getText(), "la\\S-");
    delete t;
    delete c;
}

// ---------------------------------------------------------------------------------------------
// Empty text

TEST(TextObject, EmptyTextKeepsAnEmptyStringAndABlankLayout) {
    // Reference for the widths below: an empty text must measure the same as a single blank.
    KivPangoCairoText *blank = makeText(" ");
    // Starts with an escape, a hyphen and a cursor at 5, so that setText("") has something to
    // clear.
    KivPangoCairoText *t = makeText("\\cab-", true);
    t->setText("", true);
    ASSERT_NE(t->getText(), nullptr);
    EXPECT_STREQ(t->getText(), "");
    EXPECT_STREQ(t->getDisplayText(), "");
    EXPECT_FALSE(t->hasHyphen());
    EXPECT_EQ(t->getOverlaySymbols(), nullptr);
    EXPECT_EQ(t->getCursor(), 0);
    EXPECT_DOUBLE_EQ(t->getWidth(), blank->getWidth());          // edit layout: one blank
    EXPECT_DOUBLE_EQ(t->getDisplayWidth(), blank->getDisplayWidth());
    EXPECT_EQ(t->getCursorRect().x, 0);
    // Null and "" both mean no text here, so neither differs from an empty object.
    EXPECT_FALSE(t->textDiffers(""));
    EXPECT_FALSE(t->textDiffers(nullptr));
    EXPECT_TRUE(t->textDiffers("a"));
    EXPECT_FALSE(t->moveCursor(-1));
    EXPECT_FALSE(t->moveCursor(1));
    EXPECT_FALSE(t->removeCharAtCursor());
    char *lily = KivPangoCairoText::makeLilyString(t->getText());
    EXPECT_STREQ(lily, "\"\"");
    g_free(lily);
    KivPangoCairoText *c = t->clone();
    EXPECT_STREQ(c->getText(), "");
    delete c;
    // The blank of the empty layout is not part of the text: the result is "o", not a blank
    // followed by "o".
    t->insertAtCursor("o");
    EXPECT_STREQ(t->getText(), "o");
    EXPECT_EQ(t->getCursor(), 1);
    delete t;
    delete blank;
}

TEST(TextObject, TextDiffers) {
    KivPangoCairoText *t = makeText("la");
    EXPECT_FALSE(t->textDiffers("la"));
    EXPECT_TRUE(t->textDiffers("lo"));
    EXPECT_TRUE(t->textDiffers(""));
    // Null is compared as an empty text, so it differs from "la" just as "" does in the line
    // above.
    EXPECT_TRUE(t->textDiffers(nullptr));
    delete t;
}

// ---------------------------------------------------------------------------------------------
// Cursor

TEST(TextObject, CursorMovesInLeftToRightText) {
    KivPangoCairoText *t = makeText("abc");
    EXPECT_FALSE(t->isRightToLeft());
    EXPECT_EQ(t->getCursor(), 3);
    // The argument of moveCursor is a direction on the screen, -1 for left and 1 for right. A
    // refused move returns false and leaves the cursor where it was.
    EXPECT_FALSE(t->moveCursor(1));
    int lastX = t->getCursorRect().x;
    for (int expected = 2; expected >= 0; expected--) {
        EXPECT_TRUE(t->moveCursor(-1));
        EXPECT_EQ(t->getCursor(), expected);
        // Each step must move the cursor strictly to the left on the screen, so the index and the
        // drawn position are checked together.
        EXPECT_LT(t->getCursorRect().x, lastX);
        lastX = t->getCursorRect().x;
    }
    EXPECT_EQ(lastX, 0);
    EXPECT_FALSE(t->moveCursor(-1));
    for (int expected = 1; expected <= 3; expected++) {
        EXPECT_TRUE(t->moveCursor(1));
        EXPECT_EQ(t->getCursor(), expected);
    }
    // The cursor rectangle is in Pango units, 1024 to the pixel, while getWidth() is in pixels. At
    // the end of the text the cursor stands exactly one text width from the left.
    EXPECT_EQ(t->getCursorRect().x, (int) lround(t->getWidth() * 1024));
    t->setCursorToFirstPos();
    EXPECT_EQ(t->getCursor(), 0);
    t->setCursorToLastPos();
    EXPECT_EQ(t->getCursor(), 3);
    delete t;
}

// The logical end of a right-to-left text lies on the left, its start on the right.
TEST(TextObject, CursorMovesInRightToLeftText) {
    KivPangoCairoText *t = makeText(HEBREW);
    ASSERT_TRUE(t->isRightToLeft());
    int width = (int) lround(t->getWidth() * 1024);
    EXPECT_EQ(t->getCursor(), 4);
    // With four letters, a quarter of the width is roughly one letter, so this places the cursor
    // at the left end without relying on exact glyph widths.
    EXPECT_LT(t->getCursorRect().x, width / 4);
    EXPECT_FALSE(t->moveCursor(-1));    // away from the text
    int lastX = t->getCursorRect().x;
    for (int expected = 3; expected >= 0; expected--) {
        // Moving right on the screen goes back in the string, so the index falls from 4 to 0 while
        // x grows.
        EXPECT_TRUE(t->moveCursor(1));
        EXPECT_EQ(t->getCursor(), expected);
        EXPECT_GT(t->getCursorRect().x, lastX);
        lastX = t->getCursorRect().x;
    }
    EXPECT_GT(lastX, width * 3 / 4);
    EXPECT_FALSE(t->moveCursor(1));
    for (int expected = 1; expected <= 4; expected++) {
        EXPECT_TRUE(t->moveCursor(-1));
        EXPECT_EQ(t->getCursor(), expected);
    }
    EXPECT_EQ(t->getCursorRect().x, 0);
    t->setCursorToFirstPos();    // visual start: the left end
    EXPECT_EQ(t->getCursor(), 4);
    t->setCursorToLastPos();     // visual end: the right end
    EXPECT_EQ(t->getCursor(), 0);
    EXPECT_GT(t->getCursorRect().x, width * 3 / 4);
    delete t;
}

TEST(TextObject, EditingRightToLeftText) {
    KivPangoCairoText *t = makeText(HEBREW);
    t->setCursorToLastPos();                 // logical start
    // One letter of two bytes. The cursor advances by 1, because it counts characters.
    t->insertAtCursor("\xd7\x90");
    EXPECT_EQ(std::string(t->getText()), std::string("\xd7\x90") + HEBREW);
    EXPECT_EQ(t->getCursor(), 1);
    EXPECT_TRUE(t->removeCharAtCursor());    // backspace removes the letter just typed
    EXPECT_STREQ(t->getText(), HEBREW);
    EXPECT_EQ(t->getCursor(), 0);
    // Four letters are left, so this refusal comes from the cursor standing at index 0 and not
    // from the rule that keeps the last character.
    EXPECT_FALSE(t->removeCharAtCursor());
    delete t;
}

// Every cursor position counts characters of the text as typed, escapes and hyphen included.
TEST(TextObject, CursorCountsTheTypedText) {
    KivPangoCairoText *t = makeText("\\cab");    // shows 3 characters, 4 typed
    EXPECT_EQ(t->getCursor(), 4);
    t->insertAtCursor("x");
    EXPECT_STREQ(t->getText(), "\\cabx");
    t->setCursorToLastPos();
    EXPECT_EQ(t->getCursor(), 5);
    // Two steps take the cursor from 5 to 3. The typed characters are backslash, c, a, b, x, so
    // "y" lands between a and b. Counting in the display text would put it one place further on.
    EXPECT_TRUE(t->moveCursor(-1));
    EXPECT_TRUE(t->moveCursor(-1));
    t->insertAtCursor("y");
    EXPECT_STREQ(t->getText(), "\\caybx");
    EXPECT_EQ(t->getCursor(), 4);
    EXPECT_TRUE(t->removeCharAtCursor());
    EXPECT_STREQ(t->getText(), "\\cabx");
    EXPECT_STREQ(t->getDisplayText(), "\u00a9abx");
    delete t;

    KivPangoCairoText *l = makeText("la-", true);
    // The display text is "la", but the hyphen is still a typed character, so the end is at 3.
    EXPECT_EQ(l->getCursor(), 3);
    l->setCursorToLastPos();
    EXPECT_EQ(l->getCursor(), 3);
    // The insertion goes behind the dash, which then stands inside the word and no longer counts
    // as a hyphen.
    l->insertAtCursor("la");
    EXPECT_STREQ(l->getText(), "la-la");
    EXPECT_FALSE(l->hasHyphen());
    delete l;
}

// The same row type serves insertions and removals; the removal rows leave the insert field null.
TEST(TextObject, InsertAndRemoveAtCursor) {
    struct Case {
        const char *text;
        int moveLeft;         // cursor moves from the end
        const char *insert;
        const char *after;
        int cursor;
    };
    const Case inserts[] = {
        {"bc", 2, "a", "abc", 1},     // in front: the cursor follows the new letter
        {"ac", 1, "b", "abc", 2},
        {"ab", 0, "c", "abc", 3},
        {"ad", 1, "bc", "abcd", 3},
        {"ab", 0, "", "ab", 2},
    };
    for (const Case &c : inserts) {
        SCOPED_TRACE(c.after);
        KivPangoCairoText *t = makeText(c.text);
        for (int i = 0; i < c.moveLeft; i++) t->moveCursor(-1);
        t->insertAtCursor(c.insert);
        EXPECT_STREQ(t->getText(), c.after);
        EXPECT_EQ(t->getCursor(), c.cursor);
        delete t;
    }
    // Removal is refused in two cases: at the start, and when only one character is left, so
    // backspace does not empty a text. In the last row the hyphen is removed like any other typed
    // character.
    const Case removes[] = {
        {"abc", 0, nullptr, "ab", 2},
        {"abc", 2, nullptr, "bc", 0},
        {"abc", 3, nullptr, "abc", 0},   // at the start: refused
        {"a", 0, nullptr, "a", 1},       // one character: refused, kept
        {"la-", 0, nullptr, "la", 2},
    };
    for (const Case &c : removes) {
        SCOPED_TRACE(std::string(c.text) + " -> " + c.after);
        KivPangoCairoText *t = makeText(c.text, true);
        for (int i = 0; i < c.moveLeft; i++) t->moveCursor(-1);
        // A row whose text stays the same is one where removal is refused, so the expected return
        // value follows from the two strings.
        bool changed = strcmp(c.text, c.after) != 0;
        EXPECT_EQ(t->removeCharAtCursor(), changed);
        EXPECT_STREQ(t->getText(), c.after);
        EXPECT_EQ(t->getCursor(), c.cursor);
        delete t;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing of the text object

TEST(TextObject, OverlaySymbolsAreDrawnWithTheMusicFont) {
    loadMusicFont();
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 100);
    cairo_t *cr = cairo_create(surface);
    KivResource::setMusicFont(cr, KivResource::DEFAULT_ZOOM_LEVEL);
    KivPangoCairoText *t = makeText("x\\Sy\\o");
    // Created before draw() so that it sees the glyphs shown there. It reports the two overlay
    // symbols only; the letters x and y of the text itself do not add to the count.
    GlyphRecorder rec;
    t->draw(cr, 10.0, 60.0, ZOOM, 1.0);
    ASSERT_EQ(rec.glyphs().size(), 2u) << rec.describe();
    // In both pairs the glyph index is the character code plus one: "q" is 113 and gives 114, "x"
    // is 120 and gives 121.
    EXPECT_EQ(rec.glyphs()[0].index, 114u);   // "q"
    EXPECT_EQ(rec.glyphs()[1].index, 121u);   // "x"
    // The symbols are drawn under a matrix scaled by this ratio, and the recorder reports
    // coordinates from before that scaling. The expected pixel positions are therefore divided by
    // it.
    double r = t->getSize() / 600.0;
    const KivOverlaySymbol *s = (const KivOverlaySymbol *) t->getOverlaySymbols()->data;
    // The symbol's position in Pango units is turned into pixels and added to the drawing origin.
    // The factor 0.2 of \S then adds 42.5 x 0.2 = 8.5 pixels.
    EXPECT_NEAR(rec.glyphs()[0].x, (s->m_pos.x / 1024.0 + 10.0 + ZOOM * 0.2) / r, 1e-6);
    // Vertically the symbol moves by its factor less 0.2, so \S stands 42.5 x 0.1 = 4.25 pixels
    // below the position kept in m_pos.
    EXPECT_NEAR(rec.glyphs()[0].y, (s->m_pos.y / 1024.0 + 60.0 + ZOOM * (0.3 - 0.2)) / r, 1e-6);
    EXPECT_GT(s->m_pos.x, 0);   // after the "x"
    EXPECT_GT(GlyphRecorder::inkInRect(surface, 0, 0, 400, 100), 0);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    EXPECT_DOUBLE_EQ(m.xx, 1.0);   // the matrix is restored
    delete t;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// ---------------------------------------------------------------------------------------------
// Lyrics drawing

class FakeFreeText : public KivFreeReplaceable {
public:
    explicit FakeFreeText(int type) : m_type(type) {}
    // An element that holds one of these must not be cloned in a test, since its copy would
    // receive null.
    KivFreeReplaceable *clone(GList **, KivChordOrRest *, GtkWidget *, KivMainWindow *) override { return nullptr; }
    void adjust_pointers(GList *) override {}
    void draw(cairo_t *, double leftX, double topY, double zoom, int level, double scale) override {
        m_draws++;
        m_args[0] = leftX;
        m_args[1] = topY;
        m_args[2] = zoom;
        m_args[3] = level;
        m_args[4] = scale;
    }
    void startContextDialog(GtkWidget *) override {}
    int getType() override { return m_type; }
    int m_type;
    int m_draws = 0;
    // Holds x, y, zoom, zoom level and scale in that order. The level is an int stored as a
    // double, which is why it is compared like the others.
    double m_args[5] = {};
};

// Bounding box of the ink, both ends inclusive. The start values describe an empty box, so maxX ==
// -1 means that nothing was drawn.
struct Ink {
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1, red = 0;
};

Ink inkOf(cairo_surface_t *surface) {
    // Cairo requires a flush before the pixel memory is read directly; without it, pending drawing
    // could be absent from the data.
    cairo_surface_flush(surface);
    Ink ink;
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    // Rows are stepped in bytes by the stride, which may be larger than four times the width.
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < h; y++) {
        const uint32_t *row = (const uint32_t *) (data + y * stride);
        for (int x = 0; x < w; x++) {
            // ARGB32 pixels are 32-bit values in native byte order with alpha in the top byte, so
            // the shifts hold on every machine.
            uint32_t p = row[x];
            // A new image surface is fully transparent, so any alpha at all counts as ink,
            // smoothed edges included.
            if ((p >> 24) == 0) continue;
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
            unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Colours are premultiplied by alpha, so faint edge pixels of a red shape stay below
            // 150 and are not counted. Black text has no red at all.
            if (r > 150 && g < 60 && b < 60) ink.red++;
        }
    }
    return ink;
}

// One staff with chords; view coordinates of staff points at scale s.
class LyricsDrawing : public ::testing::Test {
protected:
    // At this zoom 0.01 staff units are one pixel, which makes the one-pixel tolerances in the
    // tests easy to read.
    static constexpr double Z = 100.0;
    void SetUp() override {
        loadMusicFont();
        KivMainWindow *w = b.window();
        w->m_current_zoom = Z;
        w->m_zoom_level = KivResource::DEFAULT_ZOOM_LEVEL;
        w->m_paint_to_file = true;   // no scroll offsets
        b.voice(0, 0).chord({60}, NOTE_4).chord({62}, NOTE_4).chord({64}, NOTE_4).chord({65}, NOTE_4);
        b.layout();
        // The positions are set after layout(), which would otherwise decide them. The expected
        // coordinates in the tests rest on these fixed numbers and not on the spacing rules.
        b.system()->m_ypos = 0.5;
        b.staff(0)->m_ypos = 0.0;
        b.staff(0)->m_bottom_y_border = 0.88;
        int i = 0;
        for (GList *l = b.staff(0)->m_voices[0]->m_chord_or_rests; l != nullptr; l = l->next, i++) {
            KivChordOrRest *e = (KivChordOrRest *) l->data;
            // The four elements stand at 2, 5, 8 and 11. The box position is relative to the
            // element, so the first box runs from 1.5 to 2.5 and the second from 4.5 to 5.5.
            e->m_xpos = 2.0 + 3.0 * i;
            e->m_bbox_xpos = -0.5;
            e->m_bbox_width = 1.0;
            // These are borrowed pointers: the elements stay in the voice's list, and the tests do
            // not delete them.
            chords.push_back(e);
        }
    }
    // Turns staff units into pixels: the offset of the page content is added first, then zoom and
    // scale multiply the sum.
    double vx(double x, double s = 1.0) { return s * Z * (b.page()->getContentXpos() + x); }
    // Here y counts from the bottom of the staff and grows downwards.
    double vy(double y, double s = 1.0) { return s * Z * (b.system()->m_ypos + b.staff(0)->getBottomPos() + y); }
    cairo_surface_t *surface() { return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1600, 500); }
    cairo_t *context(cairo_surface_t *s) {
        cairo_t *cr = cairo_create(s);
        KivResource::setMusicFont(cr, KivResource::DEFAULT_ZOOM_LEVEL);
        return cr;
    }
    void setLyric(KivChordOrRest *e, int line, const char *text) {
        // The element owns its texts, so the old one is deleted before the slot is overwritten;
        // for an empty slot the delete does nothing. The slot is written directly, so the flag has
        // to be set by hand as well.
        delete e->m_lyrics[line];
        e->m_lyrics[line] = new KivPangoCairoText(nullptr, text, "Sans", 0, 400, 0.4, Z, 1.0, true);
        e->m_has_lyrics = true;
    }
    ScoreBuilder b{1};
    std::vector<KivChordOrRest *> chords;
};

// A syllable "-" shows nothing but its hyphen, so the ink is the hyphen alone.
TEST_F(LyricsDrawing, HyphenPlaces) {
    ASSERT_EQ(chords.size(), 4u);
    KivChordOrRest *e = chords[0];
    double right = e->m_xpos + e->m_bbox_xpos + e->m_bbox_width;   // 2.5
    // The constant is what 0.1 + 0.2 gives in doubles. The gap for the hyphen is thus measured
    // from 2.2, a little inside the box, and not from its end at 2.5.
    double r = right - 0.30000000000000004;
    struct Case {
        double nextX;
        bool last;
        double left;   // staff units; NAN: no hyphen
        const char *what;
    };
    // The hyphen is 0.1 wide, so taking off 0.05 centres it. In the first row the middle of 2.2
    // and 4.5 is 3.35, and the hyphen starts at 3.30. A next position of -1.0 means there is no
    // next element.
    const Case cases[] = {
        {4.5, false, (4.5 + r) / 2 - 0.05, "midway between the box end and the next box"},
        {1.9, false, 1.9 - 0.05, "next box begins left of the box end"},
        {-1.0, true, right, "last element: at its own box's right edge"},
        {-1.0, false, NAN, "no next element and not last: none"},
    };
    setLyric(e, 1, "-");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh surface, since ink from an earlier hyphen would spoil the
        // measured box.
        cairo_surface_t *s = surface();
        cairo_t *cr = context(s);
        e->drawLyrics(cr, 1.0, c.nextX, c.last);
        Ink ink = inkOf(s);
        // NAN compares unequal to everything, itself included, so it has to be tested with isnan.
        if (std::isnan(c.left)) {
            EXPECT_EQ(ink.maxX, -1);
        } else {
            EXPECT_NEAR(ink.minX, vx(c.left), 1.0);
            // maxX is the last pixel with ink, so one is added to get the right edge.
            EXPECT_NEAR(ink.maxX + 1, vx(c.left + 0.1), 1.0);
            EXPECT_NEAR(ink.minY, vy(0.88 - 0.42 + 0.35), 1.0);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
}

TEST_F(LyricsDrawing, LinesStandAtTheirBaselinesAndScaleMultiplies) {
    KivChordOrRest *e = chords[1];
    setLyric(e, 0, "X");
    setLyric(e, 2, "X");
    for (double s : {1.0, 0.6}) {
        SCOPED_TRACE(s);
        // Each text carries its own layout size, so it must be given the same scale that
        // drawLyrics() gets for the positions.
        for (KivPangoCairoText *t : {e->m_lyrics[0], e->m_lyrics[2]}) t->setZoom(Z, s);
        cairo_surface_t *surf = surface();
        cairo_t *cr = context(surf);
        e->drawLyrics(cr, s, -1.0, false);
        cairo_surface_flush(surf);
        // Rows with ink form two bands, one per line, 0.35 x 2 apart.
        std::vector<int> bandTops;
        int h = cairo_image_surface_get_height(surf), stride = cairo_image_surface_get_stride(surf);
        const unsigned char *data = cairo_image_surface_get_data(surf);
        bool inBand = false;
        for (int y = 0; y < h; y++) {
            bool any = false;
            const uint32_t *row = (const uint32_t *) (data + y * stride);
            for (int x = 0; x < 1600 && !any; x++) any = (row[x] >> 24) != 0;
            // A band starts at a row with ink that follows a row without. This needs a letter
            // without a horizontal gap, such as "X"; an "i" would count as two bands.
            if (any && !inBand) bandTops.push_back(y);
            inBand = any;
        }
        ASSERT_EQ(bandTops.size(), 2u);
        // Two line steps make 0.7 staff units: 70 pixels at scale 1.0 and 42 at 0.6.
        EXPECT_NEAR(bandTops[1] - bandTops[0], 0.7 * Z * s, 1.5);
        Ink ink = inkOf(surf);
        EXPECT_NEAR(ink.minX, vx(e->m_xpos + e->m_bbox_xpos, s), 0.1 * Z * s);   // text starts at the box
        EXPECT_GE(bandTops[0], vy(0.88 - 0.44, s) - 0.2 * Z - 1);
        cairo_destroy(cr);
        cairo_surface_destroy(surf);
    }
}

TEST_F(LyricsDrawing, CursorOnlyOnTheTypedLineOfTheSelectedChord) {
    KivMainWindow *w = b.window();
    KivChordOrRest *e = chords[0];
    setLyric(e, 0, "la");
    struct Case {
        bool toFile;
        int verse;
        bool selected;
        bool cursor;
        const char *what;
    };
    // The cursor needs all conditions at once: painting to the screen, a text on the line being
    // typed, and this chord selected. Each later row breaks exactly one of them.
    const Case cases[] = {
        {false, 0, true, true, "typing line 0 of the selected chord"},
        {true, 0, true, false, "painting into a file"},
        {false, 2, true, false, "line 2 has no text"},
        {false, -1, true, false, "not in lyrics mode"},
        {false, 0, false, false, "another chord is selected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w->m_paint_to_file = c.toFile;
        w->m_lyrics_verse = c.verse;
        w->m_selected_chord_or_rest = c.selected ? e : chords[1];
        cairo_surface_t *s = surface();
        cairo_t *cr = context(s);
        e->drawLyrics(cr, 1.0, -1.0, false);
        Ink ink = inkOf(s);
        // The lyrics are black, so red pixels can only come from the cursor.
        EXPECT_EQ(ink.red > 0, c.cursor);
        double r, g, bl;
        // Reads the colour left behind in the context. If the cursor's red stayed set, whatever is
        // drawn next would be red too.
        cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &bl, nullptr);
        EXPECT_EQ(r + g + bl, 0.0);   // black again
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    w->m_selected_chord_or_rest = nullptr;
}

// Accidentals widen a box to the left: the cursor still stands in the text, which starts at
// the box's left edge.
TEST_F(LyricsDrawing, CursorFollowsTheTextInAnOffCentreBox) {
    KivMainWindow *w = b.window();
    KivChordOrRest *e = chords[0];
    // The box now runs from 0.8 to 2.3 while the note stays at 2.0, so positions taken from the
    // note and from the box's left edge are clearly apart.
    e->m_bbox_xpos = -1.2;
    e->m_bbox_width = 1.5;
    setLyric(e, 0, "la");
    w->m_paint_to_file = false;
    w->m_lyrics_verse = 0;
    w->m_selected_chord_or_rest = e;
    for (bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd);
        if (atEnd) e->m_lyrics[0]->setCursorToLastPos();
        else e->m_lyrics[0]->setCursorToFirstPos();
        cairo_surface_t *s = surface();
        cairo_t *cr = context(s);
        e->drawLyrics(cr, 1.0, -1.0, false);
        cairo_surface_flush(s);
        // minRed keeps its huge start value when no red is found, so a missing cursor also fails
        // the comparison below.
        int stride = cairo_image_surface_get_stride(s), minRed = 1 << 30;
        const unsigned char *data = cairo_image_surface_get_data(s);
        for (int y = 0; y < 500; y++)
            for (int x = 0; x < 1600; x++) {
                uint32_t p = ((const uint32_t *) (data + y * stride))[x];
                if (((p >> 16) & 0xff) > 150 && ((p >> 8) & 0xff) < 60) minRed = std::min(minRed, x);
            }
        // The cursor's offset within the text is already at the current zoom; it only has to go
        // from Pango units to pixels before it is added to the text's left edge.
        double expected = vx(e->m_xpos + e->m_bbox_xpos) + e->m_lyrics[0]->getCursorRect().x / 1024.0;
        EXPECT_NEAR(minRed, expected, 1.0);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    w->m_selected_chord_or_rest = nullptr;
}

TEST_F(LyricsDrawing, DeferredTextsOfARest) {
    KivMainWindow *w = b.window();
    // Differs on purpose from the 1.2 handed to drawLyrics(), so the check on the last argument
    // shows that the texts receive the value passed in.
    w->m_current_scale = 60;
    KivChordOrRest *e = chords[2];
    e->m_type = TYPE_REST;
    FakeFreeText *text = new FakeFreeText(FREE_PLACEABLE_TEXT);
    FakeFreeText *name = new FakeFreeText(FREE_PLACEABLE_CHORD_NAME);
    // Flipping the low 16 bits gives a type that shares none of those bits with the mask, so this
    // object must be passed over.
    FakeFreeText *other = new FakeFreeText(FREE_PLACEABLE_TEXT_KINDS ^ 0xffff);
    for (FakeFreeText *f : {text, name, other}) e->m_free_placeables = g_list_append(e->m_free_placeables, f);
    e->m_lyrics[0] = new KivPangoCairoText(nullptr, "no", "Sans", 0, 400, 0.4, Z, 1.0, true);
    e->m_has_lyrics = true;
    e->m_deferred_texts = true;
    cairo_surface_t *s = surface();
    cairo_t *cr = context(s);
    e->drawLyrics(cr, 1.2, -1.0, true);
    EXPECT_EQ(text->m_draws, 1);
    EXPECT_EQ(name->m_draws, 1);
    EXPECT_EQ(other->m_draws, 0);
    EXPECT_DOUBLE_EQ(text->m_args[2], Z);
    EXPECT_DOUBLE_EQ(text->m_args[3], KivResource::DEFAULT_ZOOM_LEVEL);
    EXPECT_DOUBLE_EQ(text->m_args[4], 1.2);
    EXPECT_EQ(inkOf(s).maxX, -1);   // a rest draws no lyrics
    // Only this flag changes before the second call, so the missing draw is due to it alone.
    e->m_deferred_texts = false;
    text->m_draws = 0;
    e->drawLyrics(cr, 1.2, -1.0, true);
    EXPECT_EQ(text->m_draws, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

TEST_F(LyricsDrawing, ElementCopiesZoomsAndFreesItsLyrics) {
    KivChordOrRest *e = chords[0];
    setLyric(e, 0, "la-");
    // Slots 1 to 3 stay empty, so copying has to cope with gaps between the lines.
    setLyric(e, 4, "\\S");
    // clone() fills this list, which the copy does not keep: it is released separately with
    // freeNoteAddressList().
    GList *addresses = nullptr;
    KivChordOrRest *copy = e->clone(&addresses, false);
    KivChordOrRest::freeNoteAddressList(addresses);
    ASSERT_NE(copy->m_lyrics[0], nullptr);
    EXPECT_NE(copy->m_lyrics[0], e->m_lyrics[0]);
    EXPECT_STREQ(copy->m_lyrics[0]->getText(), "la-");
    EXPECT_TRUE(copy->m_lyrics[0]->hasHyphen());
    EXPECT_STREQ(copy->m_lyrics[4]->getText(), "\\S");
    EXPECT_EQ(copy->m_lyrics[1], nullptr);
    delete copy;   // frees its own texts only (ASan checks)
    EXPECT_STREQ(e->m_lyrics[0]->getText(), "la-");

    double width = e->m_lyrics[0]->getWidth();
    // The lyrics are zoomed together with the free objects. They were laid out at Z and scale 1.0,
    // so the width should about double.
    e->zoomFreeReplaceables(2 * Z, 1.0);
    EXPECT_NEAR(e->m_lyrics[0]->getWidth() / width, 2.0, 0.15);
}

// A picture for people: two verses under a staff, hyphens between syllables.
TEST_F(LyricsDrawing, PngOfLyricsUnderAStaff) {
    // vx() and vy() are tied to Z, so this test works out its own coordinates and also sets the
    // window to the smaller zoom.
    const double zoom = ZOOM;
    KivMainWindow *w = b.window();
    w->m_current_zoom = zoom;
    b.staff(0)->m_bottom_y_border = 1.2;   // the low C with its ledger line reaches below the staff
    const char *verse1[] = {"Twin-", "kle,", "twin-", "kle"};
    const char *verse2[] = {"Up", "a-", "bove", "\\S"};
    cairo_surface_t *surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 200);
    cairo_t *cr = cairo_create(surf);
    // The white ground makes every pixel opaque, so inkOf(), which goes by alpha, could not be
    // used on this surface.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    KivResource::setMusicFont(cr, KivResource::DEFAULT_ZOOM_LEVEL);
    double cx = b.page()->getContentXpos();
    double yb = b.system()->m_ypos + b.staff(0)->getBottomPos();
    // Staff lines and quarter notes (C D E F above middle C, treble clef lines).
    cairo_set_line_width(cr, 0.02 * zoom);
    // Positions count half steps of 0.11 staff units from the bottom line, so the even numbers 0
    // to 8 give the five lines.
    for (int line = 0; line <= 8; line += 2) {
        cairo_move_to(cr, zoom * (cx + 0.5), zoom * (yb - 0.11 * line));
        cairo_line_to(cr, zoom * (cx + 13.0), zoom * (yb - 0.11 * line));
    }
    cairo_stroke(cr);
    KivResource::showGlyph(cr, 68, zoom * (cx + 0.8), zoom * (yb - 0.22));   // treble clef
    // Positions in the same half steps: -2 lies 0.22 below the bottom line, where a ledger line is
    // needed, and 1 lies in the first space.
    const int lines[] = {-2, -1, 0, 1};
    for (size_t i = 0; i < chords.size(); i++) {
        KivChordOrRest *e = chords[i];
        setLyric(e, 0, verse1[i]);
        setLyric(e, 1, verse2[i]);
        // setLyric() lays texts out at Z. Without this the syllables would come out more than
        // twice too large, and the box widths computed from them as well.
        for (int v = 0; v < 2; v++) e->m_lyrics[v]->setZoom(zoom, 1.0);
        // The box widens to the widest syllable, as the chord geometry does.
        double widest = std::max(e->m_lyrics[0]->getWidth(), e->m_lyrics[1]->getWidth()) / zoom + 0.2;
        e->m_bbox_width = std::max(widest, 0.3);
        // Centres the box on the note, so wide syllables extend equally to both sides.
        e->m_bbox_xpos = -e->m_bbox_width / 2;
        double y = yb - 0.11 * lines[i];
        KivResource::showGlyph(cr, 70, zoom * (cx + e->m_xpos), zoom * y);
        if (lines[i] == -2) {
            cairo_move_to(cr, zoom * (cx + e->m_xpos - 0.25), zoom * (yb + 0.22));
            cairo_line_to(cr, zoom * (cx + e->m_xpos + 0.25), zoom * (yb + 0.22));
        }
        cairo_move_to(cr, zoom * (cx + e->m_xpos + 0.13), zoom * y);
        cairo_line_to(cr, zoom * (cx + e->m_xpos + 0.13), zoom * (y - 0.77));
        cairo_stroke(cr);
    }
    // Second pass, last element first.
    for (int i = (int) chords.size() - 1; i >= 0; i--) {
        KivChordOrRest *e = chords[i];
        // Reads the left edge of the next element's box, which is why all boxes are set in the
        // loop above before any lyrics are drawn.
        double nextX = i + 1 < (int) chords.size() ? chords[i + 1]->m_xpos + chords[i + 1]->m_bbox_xpos : -1.0;
        e->drawLyrics(cr, 1.0, nextX, i + 1 == (int) chords.size());
    }
    // The area starts 0.2 below the staff's bottom line, so the staff lines themselves do not
    // count as ink.
    EXPECT_GT(GlyphRecorder::inkInRect(surf, 0, (int) (zoom * (yb + 0.2)), 640, 200), 100);
    EXPECT_TRUE(GlyphRecorder::writePng(surf, KIVO_TEST_OUTPUT_DIR, "lyrics_under_staff"));
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
}

}  // namespace
