/*
 * Lays out a text with backslash escapes, draws it with cairo and keeps an editing cursor in it.
 * The edit layout holds the text as typed and places the cursor; the shown layout holds the text
 * with its escapes replaced and is what gets drawn. The cursor counts characters of the typed
 * text. Edits build a new string and pass it to setText, which parses it again, refills both
 * layouts and measures them. Sizes and positions stay in Pango units until drawing divides them by
 * pangoScale().
 */
#include "resources/KivPangoCairoText.h"

#include <cmath>
#include <cstring>

#include "resources/KivResource.h"

namespace {

struct Escape {
    const char *key;
    const char *utf8;
};

// Tried in this order; "..." before ".".
const Escape ESCAPES[] = {
    {"...", "\u2026"}, {".", "\u00a0"}, {"c", "\u00a9"}, {"r", "\u00ae"}, {"p", "\u2117"},
    {"b", "\u266d"},   {"n", "\u266e"}, {"#", "\u266f"}, {"--", "\u2014"},
};

// The symbol is drawn separately over blank space in the text; the factors shift it by fractions
// of the zoom.
struct Overlay {
    char key;
    const char *symbol;
    double xFactor, yFactor;
};

const Overlay OVERLAYS[] = {
    {'S', "q", 0.2, 0.3},
    {'o', "x", 0.12, 0.29},
    {'O', "p", 0.05, 0.31},
};

constexpr double CLONE_ZOOM = 42.5;   // zoom factor of level 10

// A valid UTF-8 copy of any text (null reads as empty).
char *validCopy(const char *text) {
    // The result is newly allocated in every case, null included, so callers can free it with
    // g_free without asking. The g_utf8 functions used on it later need valid UTF-8.
    if (text == nullptr) return g_strdup("");
    if (g_utf8_validate(text, -1, nullptr)) return g_strdup(text);
    return g_utf8_make_valid(text, -1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Escapes

int KivPangoCairoText::handle_spec_utf8_chars(const char *rest, GString *out) {
    // rest begins just after the backslash, and the count returned leaves the backslash out: for
    // "--x" a dash is appended and 2 returned, so callers advance by 3.
    if (rest == nullptr || *rest == '\0') return 0;
    for (const Escape &e : ESCAPES) {
        size_t len = strlen(e.key);
        if (strncmp(rest, e.key, len) == 0) {
            g_string_append(out, e.utf8);
            return (int) len;
        }
    }
    // Nothing was appended, so the caller copies the backslash as ordinary text.
    return 0;
}

// A backslash and its key are never UTF-8 continuation bytes, so a byte scan finds the same
// escapes as a character scan and copes with damaged UTF-8 as well.
char *KivPangoCairoText::replaceAllEscapes(const char *text) {
    GString *out = g_string_new(nullptr);
    for (const char *p = text != nullptr ? text : ""; *p != '\0';) {
        if (*p == '\\' && p[1] != '\0') {
            int used = handle_spec_utf8_chars(p + 1, out);
            if (used > 0) {
                p += 1 + used;
                continue;
            }
        }
        g_string_append_c(out, *p);
        p++;
    }
    // Hands the buffer over to the caller, who releases it with g_free.
    return g_string_free(out, FALSE);
}

char *KivPangoCairoText::parseOverlaySymbols(const char *text, GList **symbols) {
    GString *out = g_string_new(nullptr);
    for (const char *p = text != nullptr ? text : ""; *p != '\0';) {
        if (*p == '\\' && p[1] != '\0') {
            const Overlay *overlay = nullptr;
            for (const Overlay &o : OVERLAYS)
                if (p[1] == o.key) overlay = &o;
            if (overlay != nullptr) {
                KivOverlaySymbol *symbol = new KivOverlaySymbol;
                symbol->m_symbol = overlay->symbol;
                // An offset into the output, not the input, so it is taken before the blanks go
                // in: "a\Sb" gives "a  b" with the symbol at 1.
                symbol->m_byte_offset = (int) out->len;
                symbol->m_x_factor = overlay->xFactor;
                symbol->m_y_factor = overlay->yFactor;
                *symbols = g_list_append(*symbols, symbol);
                // Makes room for the symbol, which draw paints on top.
                g_string_append(out, "  ");
                p += 2;
                continue;
            }
            int used = handle_spec_utf8_chars(p + 1, out);
            if (used > 0) {
                p += 1 + used;
                continue;
            }
        }
        g_string_append_c(out, *p);
        p++;
    }
    return g_string_free(out, FALSE);
}

char *KivPangoCairoText::makeLilyString(const char *text) {
    // Escapes have to be replaced before quoting. The other way round, the backslash of "\c" would
    // be doubled first and the sign would never appear.
    char *replaced = replaceAllEscapes(text);
    GString *out = g_string_new("\"");
    for (const char *p = replaced; *p != '\0'; p++) {
        if (*p == '\\' || *p == '"') g_string_append_c(out, '\\');
        g_string_append_c(out, *p);
    }
    g_string_append_c(out, '"');
    g_free(replaced);
    return g_string_free(out, FALSE);
}

// Splits the text into quoted strings and glyph commands with a space between them: "Go \S now"
// becomes "Go ", the segno command and " now".
char *KivPangoCairoText::makeLilyMarkup(const char *text) {
    GString *out = g_string_new(nullptr);
    GString *run = g_string_new(nullptr);
    auto flush = [&]() {
        // Two signs in a row, or one at the very start, thus leave no empty string in the output.
        if (run->len == 0) return;
        char *lily = makeLilyString(run->str);
        if (out->len != 0) g_string_append_c(out, ' ');
        g_string_append(out, lily);
        g_free(lily);
        g_string_truncate(run, 0);
    };
    for (const char *p = text != nullptr ? text : ""; *p != '\0'; p++) {
        if (*p == '\\' && (p[1] == 'S' || p[1] == 'O')) {
            flush();
            if (out->len != 0) g_string_append_c(out, ' ');
            g_string_append(out, p[1] == 'S' ? "\\musicglyph #\"scripts.segno\"" : "\\musicglyph #\"scripts.coda\"");
            p++;
            continue;
        }
        g_string_append_c(run, *p);
        // An escape's key stays with its backslash.
        if (*p == '\\' && p[1] != '\0') g_string_append_c(run, *++p);
    }
    flush();
    g_string_free(run, TRUE);
    // An empty text still gives a quoted empty string, so the markup always has an argument.
    if (out->len == 0) g_string_append(out, "\"\"");
    return g_string_free(out, FALSE);
}

// ---------------------------------------------------------------------------------------------
// Construction

KivPangoCairoText::KivPangoCairoText(GtkWidget *drawable, const char *text, const char *family, int style,
                                     int weight, double size, double zoom, double scale, bool lyricsMode)
    : m_drawable(drawable), m_family(family), m_style(style), m_weight(weight), m_size(size * pangoScale()),
      m_lyrics_mode(lyricsMode) {
    if (text == nullptr || *text == '\0') KivResource::Abort("KivPangoCairoText::KivPangoCairoText");
    // The order matters: the layouts are filled from the parsed strings, and the cursor position
    // is read from the layouts.
    parseText(text);
    createLayouts(zoom, scale);
    m_cursor = typedLength();
    computeCursorPos();
}

// The drawable and the family string are only borrowed, so they are not released here and must
// outlive the object.
KivPangoCairoText::~KivPangoCairoText() {
    if (m_shown_layout != nullptr) g_object_unref(m_shown_layout);
    if (m_edit_layout != nullptr) g_object_unref(m_edit_layout);
    freeTexts();
}

KivPangoCairoText *KivPangoCairoText::clone() const {
    // The constructor refuses an empty text; an emptied object is copied through setText.
    bool empty = m_text == nullptr || *m_text == '\0';
    // The constructor multiplies the size by pangoScale(), so it is divided out first. The copy
    // does not take over the current zoom or cursor: it is laid out at CLONE_ZOOM and scale 1.
    KivPangoCairoText *copy = new KivPangoCairoText(m_drawable, empty ? " " : m_text, m_family, m_style, m_weight,
                                                    m_size / pangoScale(), CLONE_ZOOM, 1.0, m_lyrics_mode);
    if (empty) copy->setText("", m_lyrics_mode);
    return copy;
}

// Everything is reset to null, so a second call does no harm and the next parse starts with an
// empty symbol list.
void KivPangoCairoText::freeTexts() {
    g_free(m_display_text);
    m_display_text = nullptr;
    g_free(m_text);
    m_text = nullptr;
    for (GList *l = m_overlay_symbols; l != nullptr; l = l->next) delete (KivOverlaySymbol *) l->data;
    g_list_free(m_overlay_symbols);
    m_overlay_symbols = nullptr;
}

// Overwrites the string pointers without freeing them and only ever sets m_hyphen to true, so
// setText has to clear both beforehand.
void KivPangoCairoText::parseText(const char *text) {
    m_text = validCopy(text);
    m_display_text = parseOverlaySymbols(m_text, &m_overlay_symbols);
    size_t len = strlen(m_display_text);
    // Only the shown text loses the hyphen: "glo-" is shown as "glo", while m_text and the edit
    // layout keep all four characters.
    if (m_lyrics_mode && len > 0 && m_display_text[len - 1] == '-') {
        m_hyphen = true;
        m_display_text[len - 1] = '\0';
    }
}

// The caller destroys the context. Without a realized window a 1x1 image is enough, because the
// context is used for measuring and not for drawing.
cairo_t *KivPangoCairoText::createMeasuringContext() {
    GdkWindow *window = m_drawable != nullptr ? gtk_widget_get_window(m_drawable) : nullptr;
    if (window != nullptr) return gdk_cairo_create(window);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t *cr = cairo_create(surface);
    // The context holds its own reference to the surface.
    cairo_surface_destroy(surface);
    return cr;
}

void KivPangoCairoText::createLayouts(double zoom, double scale) {
    if (m_shown_layout != nullptr) g_object_unref(m_shown_layout);
    if (m_edit_layout != nullptr) g_object_unref(m_edit_layout);
    cairo_t *cr = createMeasuringContext();
    m_shown_layout = pango_cairo_create_layout(cr);
    m_edit_layout = pango_cairo_create_layout(cr);
    setLayoutTexts();
    applyFont(zoom, scale);
    pango_cairo_update_layout(cr, m_shown_layout);
    pango_cairo_update_layout(cr, m_edit_layout);
    // The layouts do not need this context any more; they keep a PangoContext of their own.
    cairo_destroy(cr);
    readSizes();
}

void KivPangoCairoText::setLayoutTexts() {
    // An empty text is laid out as a single space, so a layout's text can be longer than the
    // string stored for it.
    pango_layout_set_text(m_shown_layout, *m_display_text != '\0' ? m_display_text : " ", -1);
    pango_layout_set_text(m_edit_layout, *m_text != '\0' ? m_text : " ", -1);
}

void KivPangoCairoText::applyFont(double zoom, double scale) {
    PangoFontDescription *desc = pango_font_description_new();
    pango_font_description_set_family(desc, m_family != nullptr ? m_family : "Sans");
    pango_font_description_set_style(desc, (PangoStyle) m_style);
    pango_font_description_set_weight(desc, (PangoWeight) m_weight);
    // m_size already includes pangoScale(), so this is in whole Pango units: zoom 42.5 with m_size
    // 10 and scale 1 gives 425. A product of 0.4 would be cut to 0 and is raised to 1.
    double size = (double) (int) trunc(zoom * m_size * scale);
    if (size < 1.0) size = 1.0;
    pango_font_description_set_absolute_size(desc, size);
    pango_layout_set_font_description(m_shown_layout, desc);
    pango_layout_set_font_description(m_edit_layout, desc);
    pango_font_description_free(desc);
}

// Has to follow each change of text or font, because the cursor code takes m_edit_width as the
// right end of the text.
void KivPangoCairoText::readSizes() {
    pango_layout_get_size(m_edit_layout, &m_edit_width, &m_edit_height);
    pango_layout_get_size(m_shown_layout, &m_shown_width, &m_shown_height);
}

void KivPangoCairoText::setZoom(double zoom, double scale) {
    applyFont(zoom, scale);
    // Makes the layouts discard what they computed before, so the sizes and the cursor are read
    // afterwards.
    pango_layout_context_changed(m_shown_layout);
    pango_layout_context_changed(m_edit_layout);
    readSizes();
    computeCursorPos();
}

void KivPangoCairoText::setText(const char *text, bool lyricsMode) {
    m_lyrics_mode = lyricsMode;
    // The old strings go before the new one is copied, so text must not point into this object's
    // own text.
    freeTexts();
    m_hyphen = false;
    parseText(text);
    setLayoutTexts();
    readSizes();
    int n = typedLength();
    // The cursor keeps its character position and moves only when the new text is too short for
    // it.
    if (m_cursor > n) m_cursor = n;
    if (m_cursor < 0) m_cursor = 0;
    computeCursorPos();
}

// Empty input is compared with the shown text, other input with the typed text. So "\b" and a flat
// sign count as different although they look the same.
bool KivPangoCairoText::textDiffers(const char *text) const {
    if (text == nullptr || *text == '\0') return *m_display_text != '\0';
    if (*m_text == '\0') return true;
    return strcmp(text, m_text) != 0;
}

// ---------------------------------------------------------------------------------------------
// Cursor

int KivPangoCairoText::typedLength() const {
    return (int) g_utf8_strlen(m_text, -1);
}

// Pango wants bytes where m_cursor counts characters: behind a leading "é" the cursor is 1 and the
// index 2. Positions out of range are clamped.
int KivPangoCairoText::cursorByteIndex() const {
    int n = typedLength();
    int pos = m_cursor < 0 ? 0 : (m_cursor > n ? n : m_cursor);
    return (int) (g_utf8_offset_to_pointer(m_text, pos) - m_text);
}

bool KivPangoCairoText::isRightToLeft() const {
    PangoLayoutLine *line = pango_layout_get_line_readonly(m_shown_layout, 0);
    return line != nullptr && line->resolved_dir == PANGO_DIRECTION_RTL;
}

// The cursor is measured in the edit layout, but the symbols in the shown one, since their offsets
// refer to that text.
void KivPangoCairoText::computeCursorPos() {
    pango_layout_get_cursor_pos(m_edit_layout, cursorByteIndex(), &m_cursor_rect, nullptr);
    int shownLength = (int) strlen(pango_layout_get_text(m_shown_layout));
    for (GList *l = m_overlay_symbols; l != nullptr; l = l->next) {
        KivOverlaySymbol *symbol = (KivOverlaySymbol *) l->data;
        int offset = symbol->m_byte_offset <= shownLength ? symbol->m_byte_offset : shownLength;
        pango_layout_get_cursor_pos(m_shown_layout, offset, &symbol->m_pos, nullptr);
    }
}

void KivPangoCairoText::setCursorToFirstPos() {
    if (*m_display_text == '\0') return;
    // First means the left edge, which in right-to-left text is the end of the string.
    m_cursor = isRightToLeft() ? typedLength() : 0;
    computeCursorPos();
}

void KivPangoCairoText::setCursorToLastPos() {
    if (isRightToLeft()) {
        m_cursor = 0;
        computeCursorPos();
        return;
    }
    m_cursor = typedLength();
    computeCursorPos();
    // Has to come after computeCursorPos, which would overwrite it.
    m_cursor_rect.x = m_edit_width;
}

// A negative direction goes left and a positive one right, as in Pango. False means that the
// cursor stayed where it was.
bool KivPangoCairoText::moveCursor(int direction) {
    int n = typedLength();
    bool rtl = isRightToLeft();
    // From the end the step is made by hand, one character back: in "abc" a move left takes the
    // cursor from 3 to 2.
    if (m_cursor >= n) {
        bool towardsText = rtl ? direction > 0 : direction < 0;
        if (!towardsText || n == 0) return false;
        m_cursor = n - 1;
        computeCursorPos();
        return true;
    }
    int newIndex = 0, newTrailing = 0;
    pango_layout_move_cursor_visually(m_edit_layout, TRUE, cursorByteIndex(), 0, direction, &newIndex, &newTrailing);
    // Pango reports a move off the beginning as -1 and one off the end as G_MAXINT, neither of
    // which may be used as an index.
    if (newIndex < 0) return false;
    if (newIndex == G_MAXINT) {
        m_cursor = n;
        computeCursorPos();
        m_cursor_rect.x = rtl ? 0 : m_edit_width;
        return true;
    }
    int textLength = (int) strlen(m_text);
    if (newIndex > textLength) newIndex = textLength;
    // The index is in bytes, while the trailing value counts characters to add: index 0 with
    // trailing 1 is position 1.
    int pos = (int) g_utf8_pointer_to_offset(m_text, m_text + newIndex) + newTrailing;
    m_cursor = pos > n ? n : pos;
    computeCursorPos();
    // At the end of the text the cursor stands at the outer edge: left for right-to-left text,
    // otherwise right.
    if (m_cursor == n) m_cursor_rect.x = rtl ? 0 : m_edit_width;
    return true;
}

// The cursor ends after the inserted text, whatever the position or direction.
void KivPangoCairoText::insertAtCursor(const char *text) {
    if (text == nullptr || *text == '\0') return;
    char *insert = validCopy(text);
    int at = cursorByteIndex();
    int pos = (int) g_utf8_pointer_to_offset(m_text, m_text + at);
    GString *edited = g_string_new_len(m_text, at);
    g_string_append(edited, insert);
    g_string_append(edited, m_text + at);
    int added = (int) g_utf8_strlen(insert, -1);
    g_free(insert);
    setText(edited->str, m_lyrics_mode);
    g_string_free(edited, TRUE);
    // setText only clamps the old cursor, so the new one is set afterwards: "xy" inserted at 1
    // into "ab" gives "axyb" and cursor 3.
    m_cursor = pos + added;
    computeCursorPos();
    if (m_cursor == typedLength()) m_cursor_rect.x = isRightToLeft() ? 0 : m_edit_width;
}

bool KivPangoCairoText::removeCharAtCursor() {
    int n = typedLength();
    // The last remaining character is never removed, so the typed text cannot become empty this
    // way.
    if (m_cursor <= 0 || n < 2) return false;
    int old = m_cursor > n ? n : m_cursor;
    // Works as a backspace: the cursor takes one visual step and whatever it passed over is cut
    // out. In "abc" with the cursor at 3 it goes to 2 and "ab" remains.
    if (!moveCursor(isRightToLeft() ? 1 : -1)) return false;
    // A visual step may run either way through the string and may cover several characters, such
    // as a letter with its combining accent, so the range is put in order first.
    int from = m_cursor < old ? m_cursor : old;
    int to = m_cursor < old ? old : m_cursor;
    if (from == to) return false;
    const char *fromPtr = g_utf8_offset_to_pointer(m_text, from);
    const char *toPtr = g_utf8_offset_to_pointer(m_text, to);
    GString *edited = g_string_new_len(m_text, fromPtr - m_text);
    g_string_append(edited, toPtr);
    setText(edited->str, m_lyrics_mode);
    g_string_free(edited, TRUE);
    m_cursor = from;
    computeCursorPos();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void KivPangoCairoText::draw(cairo_t *cr, double x, double y, double zoom, double scale) {
    // Drops a path left by the caller, which the stroke at the end would otherwise draw.
    cairo_new_path(cr);
    // The symbols below use the same lift of 0.2 zoom; change both together or they drift off
    // their blanks.
    cairo_move_to(cr, x, y - 0.2 * zoom);
    pango_cairo_show_layout(cr, m_shown_layout);
    if (m_overlay_symbols != nullptr) {
        double r = m_size / 600.0 * scale;
        // A zero scale would make the matrix impossible to invert and put cairo into an error
        // state.
        if (r > 0.0) {
            cairo_matrix_t matrix;
            cairo_get_matrix(cr, &matrix);
            cairo_scale(cr, r, r);
            // Fetched after scaling, because a scaled font includes the matrix in force when it is
            // asked for. The face is whichever one the caller has selected in the context.
            cairo_scaled_font_t *font = cairo_get_scaled_font(cr);
            for (GList *l = m_overlay_symbols; l != nullptr; l = l->next) {
                KivOverlaySymbol *symbol = (KivOverlaySymbol *) l->data;
                // Dividing by r cancels the scaling for the position, so that it affects only the
                // glyph's size: with r = 2 a target of 30 is passed as 15 and lands on 30.
                double sx = (symbol->m_pos.x / pangoScale() + x + zoom * symbol->m_x_factor) / r;
                double sy = (symbol->m_pos.y / pangoScale() + y + zoom * (symbol->m_y_factor - 0.2)) / r;
                cairo_glyph_t *glyphs = nullptr;
                int count = 0;
                if (cairo_scaled_font_text_to_glyphs(font, sx, sy, symbol->m_symbol, -1, &glyphs, &count, nullptr,
                                                     nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
                    KivResource::showGlyphs(cr, glyphs, count);
                    // glyphs went in as null, so cairo allocated the array and it has to be
                    // released this way.
                    cairo_glyph_free(glyphs);
                }
            }
            cairo_set_matrix(cr, &matrix);
        }
    }
    cairo_stroke(cr);
}

void KivPangoCairoText::drawCursor(cairo_t *cr, double x, double y, double zoom) {
    cairo_new_path(cr);
    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    // The bar scales with the zoom and not with the font size: at zoom 42.5 it is 1.7 wide and
    // 12.75 high.
    cairo_rectangle(cr, x + m_cursor_rect.x / pangoScale(), y + m_cursor_rect.y / pangoScale(), 0.04 * zoom,
                    0.3 * zoom);
    cairo_fill(cr);
    // Leaves the context black, whatever colour the caller had set before.
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
}
