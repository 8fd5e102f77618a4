// Chord names: the three text parts, their drawing and zoom, the hit test on the root and the
// change of texts that the chord-name dialog asks for.

#include "placeables/KivChordName.h"

#include <string>

#include "dialogs/KivChordNameDialog.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivPlaceableEdit.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"

namespace {

// An empty part gets no object, which is why the other methods test each text for null. The caller
// owns the result. It starts at the default zoom level, so setZoom has to follow before it matches
// a view at another zoom.
KivPangoCairoText *makeText(GtkWidget *drawingArea, const char *text, double size)
{
    if (text == nullptr || text[0] == '\0') return nullptr;
    return new KivPangoCairoText(drawingArea, text, "Sans", 0, 400, size,
                                 KivResource::m_zoom_factors[KivResource::DEFAULT_ZOOM_LEVEL], 1.0, false);
}

// The returned string belongs to the text object and must not be used after makeTexts has replaced
// that object.
const char *textOf(const KivPangoCairoText *t)
{
    return t != nullptr ? t->getText() : nullptr;
}

// Null and empty become the same value here, and makeText later turns both back into a null part.
std::string copyOf(const char *text)
{
    return text != nullptr ? text : "";
}

} // namespace

KivChordName::KivChordName(GtkWidget *drawingArea, const char *root, const char *up, const char *down, double size,
                           KivChordOrRest *element, double x, double y, bool relative)
    : KivFreeReplaceable(element, x, y, relative), m_size(size), m_drawing_area(drawingArea)
{
    makeTexts(root, up, down);
}

KivChordName::KivChordName(GtkWidget *drawingArea, const char *root, const char *up, const char *down, double size,
                           KivChordOrRest *element)
    : KivFreeReplaceable(element), m_size(size), m_drawing_area(drawingArea)
{
    makeTexts(root, up, down);
}

// Gives the base no anchor element. As long as m_element is null, draw and trySelect return at
// once.
KivChordName::KivChordName(GtkWidget *drawingArea, const char *root, const char *up, const char *down, double size)
    : m_size(size), m_drawing_area(drawingArea)
{
    makeTexts(root, up, down);
}

KivChordName::~KivChordName()
{
    delete m_root_text;
    delete m_up_text;
    delete m_down_text;
}

// Also serves the constructors, where the three members are still null and the deletes do nothing.
// It reads m_drawing_area and m_size, so both must be set before the call.
void KivChordName::makeTexts(const char *root, const char *up, const char *down)
{
    // Made before the old ones go: the new texts may be the old ones' own strings.
    KivPangoCairoText *r = makeText(m_drawing_area, root, m_size);
    // m_size is a double, so 4 / 5 is not cut to zero: a root of 0.5 gives parts of 0.4.
    KivPangoCairoText *u = makeText(m_drawing_area, up, m_size * 4 / 5);
    KivPangoCairoText *d = makeText(m_drawing_area, down, m_size * 4 / 5);
    delete m_root_text;
    delete m_up_text;
    delete m_down_text;
    m_root_text = r;
    m_up_text = u;
    m_down_text = d;
}

const char *KivChordName::getRootText() const { return textOf(m_root_text); }
const char *KivChordName::getUpText() const { return textOf(m_up_text); }
const char *KivChordName::getDownText() const { return textOf(m_down_text); }

void KivChordName::setZoom(double zoom, double scale)
{
    if (m_root_text != nullptr) m_root_text->setZoom(zoom, scale);
    if (m_up_text != nullptr) m_up_text->setZoom(zoom, scale);
    if (m_down_text != nullptr) m_down_text->setZoom(zoom, scale);
}

KivFreeReplaceable *KivChordName::clone(GList **, KivChordOrRest *newElement, GtkWidget *drawingArea,
                                        KivMainWindow *mainWindow)
{
    // The texts of the copy need a widget to measure on, so a missing one ends in Abort.
    if (drawingArea == nullptr) KivResource::Abort("KivChordName::clone(1)");
    // The copy builds texts of its own from the strings, so both objects can be deleted
    // independently. The constructor takes "relative", the opposite of m_absolute, hence the
    // negation.
    KivChordName *copy = new KivChordName(drawingArea, getRootText(), getUpText(), getDownText(), m_size, newElement,
                                          m_x, m_y, !m_absolute);
    // Brings the new texts from the default zoom to that of the window; a scale setting of 50
    // stands for the factor 1.0.
    if (mainWindow != nullptr) copy->setZoom(mainWindow->m_current_zoom, mainWindow->m_current_scale / 50.0);
    return copy;
}

void KivChordName::draw(cairo_t *cr, double leftX, double topY, double z, int, double c)
{
    if (m_element == nullptr) return;
    KivPage *page = m_element->getPage();
    double left = page != nullptr ? page->getContentXpos() : 0.0;
    double x = getAbsX(), y = getAbsY();
    // The height and display width are added outside the factor c below, so they must already be
    // in device units. Without a root both are 0, and the other parts start near the anchor
    // position.
    double h = m_root_text != nullptr ? m_root_text->getHeight() : 0.0;
    double w = m_root_text != nullptr ? m_root_text->getDisplayWidth() : 0.0;
    bool active = isActive();
    if (active) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    if (m_root_text != nullptr) m_root_text->draw(cr, c * (z * (left + x) - leftX), c * (z * y - topY) - h / 2, z, c);
    // The smaller parts share one left edge, just after the root. With m_size 0.5 the gap is 0.08
    // units, the upper part is raised by 0.12 and the lower one dropped by 0.16.
    double partX = c * (z * (left + x + 0.16 * m_size) - leftX) + w;
    if (m_up_text != nullptr) m_up_text->draw(cr, partX, c * (z * (y - 0.24 * m_size) - topY) - h / 2, z, c);
    if (m_down_text != nullptr) m_down_text->draw(cr, partX, c * (z * (y + 0.32 * m_size) - topY) - h / 2, z, c);
    // Black is restored before the connection line, so that line does not take the selection
    // colour.
    if (active) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    if (m_absolute) drawConnectionScaled(cr, x, y, c, leftX, topY, z);
}

bool KivChordName::trySelect(double x, double y, double zoom, double scale, double scrollX, double scrollY)
{
    // The hit area is that of the root text alone, so a name without a root cannot be picked here.
    if (m_element == nullptr || m_root_text == nullptr) return false;
    double px = pointerPageX(x, zoom, scale, scrollX), py = pointerPageY(y, zoom, scale, scrollY);
    double ax = getAbsX(), ay = getAbsY();
    // Dividing by the zoom turns the text size into page units, to match the pointer: a width of
    // 60 at zoom 30 covers 2 units.
    double w = m_root_text->getWidth() / zoom, h = m_root_text->getHeight() / zoom;
    if (px < ax || px > ax + w || py < ay - h || py > ay) return false;
    setActive();
    return true;
}

void KivChordName::setTexts(GtkWidget *drawingArea, const char *root, const char *up, const char *down, double size)
{
    // Area and size come first because makeTexts reads them. The new texts then need setZoom
    // again; without an anchor or a window they stay at the default zoom.
    m_drawing_area = drawingArea;
    m_size = size;
    makeTexts(root, up, down);
    KivMainWindow *window = m_element != nullptr ? m_element->getMainWindow() : nullptr;
    if (window != nullptr) setZoom(window->m_current_zoom, window->m_current_scale / 50.0);
}

void KivChordName::changeTexts(const char *root, const char *up, const char *down, double size,
                               GtkWidget *drawingArea)
{
    // The edit and its undo run from stored closures, so they hold string copies. The caller may
    // free its strings after this call, and the current texts are deleted as soon as the new ones
    // are made.
    std::string r = copyOf(root), u = copyOf(up), d = copyOf(down);
    std::string oldR = copyOf(getRootText()), oldU = copyOf(getUpText()), oldD = copyOf(getDownText());
    double oldSize = m_size;
    GtkWidget *oldArea = m_drawing_area, *area = drawingArea != nullptr ? drawingArea : m_drawing_area;
    // The change itself happens in the first closure, through setTexts. The second one also puts
    // back the old drawing area and size.
    KivPlaceableEdit::record(this, [this, area, r, u, d, size]() { setTexts(area, r.c_str(), u.c_str(), d.c_str(), size); },
                             [this, oldArea, oldR, oldU, oldD, oldSize]() {
                                 setTexts(oldArea, oldR.c_str(), oldU.c_str(), oldD.c_str(), oldSize);
                             });
}

void KivChordName::startContextDialog(GtkWidget *parent)
{
    // A parent that is null or no window leaves the dialog without a parent window.
    GtkWindow *window = parent != nullptr && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr;
    KivChordNameDialog dialog(nullptr, window, getRootText(), getUpText(), getDownText(), m_size, -1.5, false);
    bool accepted = false;
    char *root = nullptr, *up = nullptr, *down = nullptr;
    double size = m_size, position = 0.0;
    dialog.getValues(&accepted, &root, &up, &down, &size, &position);
    // The null area keeps the current one. The dialog's strings are freed after this because
    // changeTexts has copied them by then; g_free accepts those still null after a cancel.
    if (accepted) changeTexts(root, up, down, size, nullptr);
    g_free(root);
    g_free(up);
    g_free(down);
}
