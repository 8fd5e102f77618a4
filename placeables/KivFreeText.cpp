// Free texts: the text object and its settings, hit test, drawing, the LilyPond text and
// the context edit through the text dialog.

#include "placeables/KivFreeText.h"

#include <cstring>

#include "commands/KivRemoveFreePlaceableCommand.h"
#include "dialogs/KivTextDialog.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivPlaceableEdit.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"

KivFreeText::KivFreeText(const char *text, GtkWidget *drawingArea, const KivFreeTextSettings &settings,
                         KivChordOrRest *element, double x, double y, bool relative)
    : KivFreeReplaceable(element, x, y, relative), m_drawing_area(drawingArea) {
    // The settings go first in all three constructors, because makeText reads the font family,
    // size, slant and weight from the fields.
    applySettings(settings);
    makeText(text);
}

KivFreeText::KivFreeText(const char *text, GtkWidget *drawingArea, const KivFreeTextSettings &settings,
                         KivChordOrRest *element)
    : KivFreeReplaceable(element), m_drawing_area(drawingArea) {
    applySettings(settings);
    makeText(text);
}

KivFreeText::KivFreeText(const char *text, GtkWidget *drawingArea, const KivFreeTextSettings &settings)
    : m_drawing_area(drawingArea) {
    applySettings(settings);
    makeText(text);
}

KivFreeText::~KivFreeText() { delete m_text; }

// Copies the fields alone. An existing text object keeps its old font until makeText builds a new
// one, so the callers here run the two in this order.
void KivFreeText::applySettings(const KivFreeTextSettings &s) {
    m_anchor = s.m_anchor;
    m_tempo = s.m_tempo;
    m_enable_tempo = s.m_enable_tempo;
    m_volume = s.m_volume;
    m_enable_volume = s.m_enable_volume;
    m_segno = s.m_segno;
    m_program = s.m_program;
    m_channel = s.m_channel;
    m_enable_channel = s.m_enable_channel;
    m_font_family = s.m_font_family;
    m_font_size = s.m_font_size;
    m_slant = s.m_slant;
    m_weight = s.m_weight;
}

// The counterpart of applySettings, and the two lists must stay in step: clone and the undo of a
// dialog edit both pass through this struct, so a field missing from either list would be lost
// there.
KivFreeTextSettings KivFreeText::getSettings() const {
    KivFreeTextSettings s;
    s.m_anchor = m_anchor;
    s.m_tempo = m_tempo;
    s.m_enable_tempo = m_enable_tempo;
    s.m_volume = m_volume;
    s.m_enable_volume = m_enable_volume;
    s.m_segno = m_segno;
    s.m_program = m_program;
    s.m_channel = m_channel;
    s.m_enable_channel = m_enable_channel;
    s.m_font_family = m_font_family;
    s.m_font_size = m_font_size;
    s.m_slant = m_slant;
    s.m_weight = m_weight;
    return s;
}

// Replaces the text object. The old one is deleted before text is read, so text must not point
// into it. A null or empty text leaves m_text null, which draw, trySelect and setZoom take as
// nothing to work on.
void KivFreeText::makeText(const char *text) {
    delete m_text;
    m_text = nullptr;
    if (text == nullptr || text[0] == '\0') return;
    // The object starts at a fixed entry of the zoom table, so setTextAndSettings and clone call
    // setZoom afterwards to match the window.
    m_text = new KivPangoCairoText(m_drawing_area, text, m_font_family.c_str(), m_slant, m_weight, m_font_size,
                                   KivResource::m_zoom_factors[10], 1.0, false);
}

void KivFreeText::setTextAndSettings(const char *text, const KivFreeTextSettings &settings) {
    applySettings(settings);
    makeText(text);
    // The window is reached through the element, so a text that hangs on none keeps the starting
    // zoom. The window's scale is divided by 50: a value of 50 gives 1.0, and 100 gives 2.0.
    KivMainWindow *window = m_element != nullptr ? m_element->getMainWindow() : nullptr;
    if (window != nullptr) setZoom(window->m_current_zoom, window->m_current_scale / 50.0);
}

const char *KivFreeText::getText() const { return m_text != nullptr ? m_text->getText() : nullptr; }

void KivFreeText::setZoom(double zoom, double scale) {
    if (m_text != nullptr) m_text->setZoom(zoom, scale);
}

KivFreeReplaceable *KivFreeText::clone(GList **, KivChordOrRest *newElement, GtkWidget *drawingArea,
                                       KivMainWindow *mainWindow) {
    // The constructor wants a relative flag while the field says absolute, hence the negation. A
    // null drawing area falls back to this text's own, and a text without content is cloned with
    // null, which makeText accepts.
    KivFreeText *copy = new KivFreeText(getText(), drawingArea != nullptr ? drawingArea : m_drawing_area,
                                        getSettings(), newElement, m_x, m_y, !m_absolute);
    if (mainWindow != nullptr) copy->setZoom(mainWindow->m_current_zoom, mainWindow->m_current_scale / 50.0);
    return copy;
}

bool KivFreeText::trySelect(double x, double y, double zoom, double scale, double scrollX, double scrollY) {
    if (m_element == nullptr || m_text == nullptr) return false;
    double ax = getAbsX(), ay = getAbsY();
    // The text object measures in zoomed units, so dividing by zoom brings the size to the page
    // units of getAbsX and getAbsY.
    double w = m_text->getWidth() / zoom, h = m_text->getHeight() / zoom;
    double left = ax;
    // The anchor says which part of the text sits at ax. With ax 5 and w 2 the text runs from 5 to
    // 7 for left, 4 to 6 for middle and 3 to 5 for right. The drawing code shifts X by the same
    // rule, and the two must agree for clicks to land on the text.
    if (m_anchor == TEXT_ANCHOR_MID) left = ax - w / 2;
    else if (m_anchor == TEXT_ANCHOR_RIGHT) left = ax - w;
    double px = pointerPageX(x, zoom, scale, scrollX), py = pointerPageY(y, zoom, scale, scrollY);
    if (px < left || px > left + w || py < ay - h || py > ay) return false;
    setActive();
    return true;
}

void KivFreeText::draw(cairo_t *cr, double leftX, double topY, double zoom, int, double scale) {
    if (m_element == nullptr || m_text == nullptr) return;
    KivPage *page = m_element->getPage();
    double left = page != nullptr ? page->getContentXpos() : 0.0;
    double x = getAbsX(), y = getAbsY();
    bool active = isActive();
    double w = m_text->getWidth(), h = m_text->getHeight();
    cairo_new_path(cr);
    if (active) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    // The position is scaled here, but the width and height are subtracted as they come. With
    // scale 2, zoom 10, left 1, x 4 and leftX 5, X is 2 * (50 - 5) = 90, and a middle anchored
    // text 30 wide then starts at 75.
    double X = scale * (zoom * (left + x) - leftX), Y = scale * (zoom * y - topY) - h / 2;
    if (m_anchor == TEXT_ANCHOR_MID) X -= w / 2;
    else if (m_anchor == TEXT_ANCHOR_RIGHT) X -= w;
    m_text->draw(cr, X, Y, zoom, scale);
    if (active) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    if (m_absolute) drawConnectionScaled(cr, x, y, scale, leftX, topY, zoom);
}

// Builds the result piece by piece, where a piece is one byte, one two-character escape or one
// whole glyph command. Typed \S and \O become the segno and coda glyphs. A single backslash at the
// very end is copied as a plain character.
void KivFreeText::getLilyText(char *buffer) const {
    static const char segno[] = "\\musicglyph #\"scripts.segno\"";
    static const char coda[] = "\\musicglyph #\"scripts.coda\"";
    std::string out;
    const char *text = getText();
    for (const char *p = text != nullptr ? text : ""; *p != '\0'; p++) {
        std::string piece;
        if (p[0] == '\\' && p[1] == 'S') {
            piece = segno;
            // Steps over the letter of the escape; the loop's own p++ then leaves only the next
            // character to read.
            p++;
        } else if (p[0] == '\\' && p[1] == 'O') {
            piece = coda;
            p++;
        } else if (p[0] == '\\' && p[1] != '\0') {
            piece = std::string(p, 2);   // an escape is copied as it stands
            p++;
        } else {
            piece = std::string(1, *p);
        }
        // The 1 is room for the closing zero. A piece that does not fit ends the text, so no
        // command or escape is cut in the middle: with 1000 bytes written, the 28 of the segno
        // command would need 1029 of 1024, and the result stops at 1000.
        if (out.size() + piece.size() + 1 > (size_t) LILY_BUFFER_SIZE) break;
        out += piece;
    }
    memcpy(buffer, out.c_str(), out.size() + 1);
}

void KivFreeText::startContextDialog(GtkWidget *parent) {
    KivFreeTextSettings old = getSettings();
    // A copy is needed, because the edit deletes the text object that getText reads from, and undo
    // needs the old words later.
    std::string oldText = getText() != nullptr ? getText() : "";
    KivTextDialog dialog(parent, oldText.c_str(), old);
    KivFreeTextSettings now = old;
    std::string text;
    // A cancelled dialog returns before anything is recorded, so it leaves no undo step.
    if (!dialog.getValues(&text, &now)) return;
    // For a text that hangs on no element, an empty answer changes nothing.
    if (text.empty()) {
        // An empty text leaves nothing to show or save: the text goes.
        if (m_element != nullptr) KivPlaceableEdit::recordCommand(this, new KivRemoveFreePlaceableCommand(this));
        return;
    }
    // Both functions hold their own copies of the strings and settings, as they can run long after
    // this method has returned. They also hold this, so the text has to outlive the recorded step.
    KivPlaceableEdit::record(this, [this, text, now]() { setTextAndSettings(text.c_str(), now); },
                             [this, oldText, old]() { setTextAndSettings(oldText.c_str(), old); });
}
