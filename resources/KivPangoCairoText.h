#ifndef KIV_PANGO_CAIRO_TEXT_H
#define KIV_PANGO_CAIRO_TEXT_H

// An editable, zoomable text of the score: a lyrics syllable, a free text, a chord name, a staff
// name or a title. It is kept as typed ("Ped.\\S" with backslash escapes, as files store it) and
// as shown ("Ped.  " with a music symbol drawn over the two blanks); "\\c" shows as U+00A9. In
// lyrics mode a trailing "-" ("la-") is not shown but remembered: a hyphen follows the syllable.

#include <cairo.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

// A music symbol drawn with the music font over two blanks of the display text.
struct KivOverlaySymbol {
    const char *m_symbol = nullptr;      // one character of the music font, static
    int m_byte_offset = 0;               // of its escape in the display text
    double m_x_factor = 0.0;             // multiples of the drawing zoom
    double m_y_factor = 0.0;
    PangoRectangle m_pos = {0, 0, 0, 0}; // in the shown layout, pango units
};

class KivPangoCairoText {
public:
    // drawable: the score view whose window measures the layouts; may be null or not yet
    // realised (an offscreen context measures then). size is the font size (0.4 for lyrics).
    KivPangoCairoText(GtkWidget *drawable, const char *text, const char *family, int style, int weight,
                      double size, double zoom, double scale, bool lyricsMode);
    ~KivPangoCairoText();
    KivPangoCairoText(const KivPangoCairoText &) = delete;
    KivPangoCairoText &operator=(const KivPangoCairoText &) = delete;

    static double pangoScale() { return 1024.0; }

    // The text as typed, never null ("" after setText of an empty text).
    const char *getText() const { return m_text; }
    const char *getDisplayText() const { return m_display_text; }
    double getWidth() const { return m_edit_width / pangoScale(); }
    double getHeight() const { return m_edit_height / pangoScale(); }
    double getDisplayWidth() const { return m_shown_width / pangoScale(); }
    double getDisplayHeight() const { return m_shown_height / pangoScale(); }
    bool hasHyphen() const { return m_hyphen; }
    bool isLyricsMode() const { return m_lyrics_mode; }
    double getSize() const { return m_size; }     // font size x 1024
    const char *getFamily() const { return m_family; }
    int getStyle() const { return m_style; }
    int getWeight() const { return m_weight; }
    GtkWidget *getDrawable() const { return m_drawable; }
    // The view that measures the text from now on (a copy moved to another window).
    void setDrawable(GtkWidget *drawable) { m_drawable = drawable; }
    int getCursor() const { return m_cursor; }   // character position in the text as typed
    const PangoRectangle &getCursorRect() const { return m_cursor_rect; }
    GList *getOverlaySymbols() const { return m_overlay_symbols; }   // KivOverlaySymbol*
    bool isRightToLeft() const;

    void setText(const char *text, bool lyricsMode);
    void setZoom(double zoom, double scale);
    KivPangoCairoText *clone() const;
    bool textDiffers(const char *text) const;

    void draw(cairo_t *cr, double x, double y, double zoom, double scale);
    void drawCursor(cairo_t *cr, double x, double y, double zoom);

    // Cursor.
    void setCursorToFirstPos();
    void setCursorToLastPos();
    bool moveCursor(int direction);              // -1 left, +1 right; whether it moved
    void insertAtCursor(const char *text);
    bool removeCharAtCursor();

    // Escapes. Each answers a new string (g_free).
    static char *replaceAllEscapes(const char *text);
    // The display text; appends the overlay symbols (KivOverlaySymbol*, delete each) to *symbols.
    static char *parseOverlaySymbols(const char *text, GList **symbols);
    // "text" for LilyPond: escapes replaced, each backslash and double quote preceded by a
    // backslash, in double quotes. A new string (g_free).
    static char *makeLilyString(const char *text);
    // The items of a markup for LilyPond: the text's runs as strings, its segno and coda
    // symbols as glyphs: A \S gives "A " \musicglyph #"scripts.segno". A new string (g_free).
    static char *makeLilyMarkup(const char *text);
    // One escape at rest (the bytes after a backslash): appends its character to out and
    // answers the number of bytes of the key, 0 when no key matches.
    static int handle_spec_utf8_chars(const char *rest, GString *out);

private:
    void parseText(const char *text);
    void freeTexts();
    void createLayouts(double zoom, double scale);
    void setLayoutTexts();
    void applyFont(double zoom, double scale);
    void readSizes();
    void computeCursorPos();
    int typedLength() const;                      // characters of the text as typed
    int cursorByteIndex() const;
    cairo_t *createMeasuringContext();

    PangoLayout *m_shown_layout = nullptr;
    PangoLayout *m_edit_layout = nullptr;
    GtkWidget *m_drawable = nullptr;
    bool m_hyphen = false;
    char *m_display_text = nullptr;   // owned
    char *m_text = nullptr;           // owned, as typed
    const char *m_family = nullptr;   // not owned
    int m_style = 0;                  // PangoStyle
    int m_weight = 400;               // PangoWeight
    double m_size = 0.0;              // font size x 1024
    int m_edit_width = 0;             // pango units
    int m_edit_height = 0;
    int m_shown_width = 0;
    int m_shown_height = 0;
    bool m_lyrics_mode = false;
    int m_cursor = 0;                 // characters of the text as typed
    PangoRectangle m_cursor_rect = {0, 0, 0, 0};
    GList *m_overlay_symbols = nullptr;
};

#endif
