// Chord diagrams: the shown name, the box, drawing through the chord painter, the hit test and
// the change of fingering that the chord dialog asks for.

#include "placeables/KivFreeChord.h"

#include <cstdio>

#include "dialogs/KivChordDialog.h"
#include "mainwindow/KivMainWindow.h"
#include "placeables/KivChordPainter.h"
#include "placeables/KivPlaceableEdit.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"

namespace {

// Called from the initialiser lists, so a null diagram, including a failed code lookup, is caught
// before buildNameText and computeBbox run.
const KivChordDiagram *diagramOrAbort(const KivChordDiagram *diagram)
{
    if (diagram == nullptr) KivResource::Abort("KivFreeChord::KivFreeChord");
    return diagram;
}

} // namespace

KivFreeChord::KivFreeChord(const KivChordDiagram *diagram, int nameVariant, int chordWord, KivMainWindow *mainWindow,
                           KivChordOrRest *element, double x, double y, bool relative)
    : KivFreeReplaceable(element, x, y, relative), m_diagram(diagramOrAbort(diagram)), m_main_window(mainWindow),
      m_name_variant(nameVariant), m_chord_word(chordWord)
{
    buildNameText();
    // Virtual calls made while the base is being constructed do not reach this class, so the box
    // has to be computed here.
    computeBbox();
}

KivFreeChord::KivFreeChord(const KivChordDiagram *diagram, int nameVariant, int chordWord, KivMainWindow *mainWindow,
                           KivChordOrRest *element)
    : KivFreeReplaceable(element), m_diagram(diagramOrAbort(diagram)), m_main_window(mainWindow),
      m_name_variant(nameVariant), m_chord_word(chordWord)
{
    buildNameText();
    computeBbox();
}

KivFreeChord::KivFreeChord(const KivChordDiagram *diagram, int nameVariant, int chordWord, KivMainWindow *mainWindow)
    : m_diagram(diagramOrAbort(diagram)), m_main_window(mainWindow), m_name_variant(nameVariant),
      m_chord_word(chordWord)
{
    buildNameText();
    computeBbox();
}

KivFreeChord::KivFreeChord(const char *chordCode, int nameVariant, int chordWord, KivMainWindow *mainWindow,
                           KivChordOrRest *element, double x, double y, bool relative)
    : KivFreeReplaceable(element, x, y, relative),
      m_diagram(diagramOrAbort(KivChordPainter::findChordByCode(chordCode))), m_main_window(mainWindow),
      m_name_variant(nameVariant), m_chord_word(chordWord)
{
    buildNameText();
    computeBbox();
}

void KivFreeChord::buildNameText()
{
    // The word must be valid before its root and modifier are used as indexes into the name
    // tables. An invalid word gives an empty name.
    if (!isValidChordWord(m_chord_word)) {
        m_name_text[0] = '\0';
        return;
    }
    // A name longer than 127 characters is cut, and the text still ends in a null.
    snprintf(m_name_text, sizeof(m_name_text), "%s%s", chord_root_names[chordWordRoot(m_chord_word)],
             chord_modifier_suffixes[chordWordModifier(m_chord_word)]);
}

// The height depends on the CHORD_SHOW_DIAGRAM bit, so this must run again after each change of
// m_chord_word, as setChord does.
void KivFreeChord::computeBbox()
{
    m_width = 0.88;
    m_height = (m_chord_word & CHORD_SHOW_DIAGRAM) ? 1.2 : 0.6;
}

KivFreeReplaceable *KivFreeChord::clone(GList **, KivChordOrRest *newElement, GtkWidget *, KivMainWindow *mainWindow)
{
    if (mainWindow == nullptr) KivResource::Abort("KivFreeChord::clone main_window == NULL");
    // Passing !m_absolute tells the constructor how to read m_x and m_y: an offset is kept as it
    // is for the new anchor, while an absolute position is turned into an offset from it.
    return new KivFreeChord(m_diagram, m_name_variant, m_chord_word, mainWindow, newElement, m_x, m_y, !m_absolute);
}

void KivFreeChord::draw(cairo_t *cr, double leftX, double topY, double zoom, int, double)
{
    if (m_element == nullptr) return;
    KivPage *page = m_element->getPage();
    double left = page != nullptr ? page->getContentXpos() : 0.0;
    double x = getAbsX(), y = getAbsY();
    bool active = isActive();
    if (active) cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    // With the grid, drawing starts half the height above the position (1.2 gives 0.6 up), which
    // centres the box on it. The name alone starts 0.8 * 0.6 = 0.48 below.
    double offset = (m_chord_word & CHORD_SHOW_DIAGRAM) ? -0.5 * m_height : 0.8 * m_height;
    int level = m_main_window != nullptr ? m_main_window->m_zoom_level : KivResource::DEFAULT_ZOOM_LEVEL;
    KivChordPainter::drawChordDiagram(cr, m_diagram, m_name_text, m_chord_word, true,
                                      zoom * (left + x - 0.5 * m_width) - leftX, zoom * (y + offset) - topY,
                                      0.008 * zoom, level);
    // The colour stays set in the context, so black is restored for whatever is drawn next.
    if (active) cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    if (m_absolute) drawConnection(cr, x, y, leftX, topY, zoom);
}

bool KivFreeChord::trySelect(double x, double y, double zoom, double scale, double scrollX, double scrollY)
{
    if (m_element == nullptr) return false;
    double px = pointerPageX(x, zoom, scale, scrollX), py = pointerPageY(y, zoom, scale, scrollY);
    double ax = getAbsX(), ay = getAbsY();
    // The box is centred on the absolute position: 0.44 to either side, and 0.6 up and down with
    // the grid or 0.3 without. A pointer exactly on the edge counts as a hit.
    if (px < ax - m_width / 2 || px > ax + m_width / 2 || py < ay - m_height / 2 || py > ay + m_height / 2)
        return false;
    setActive();
    return true;
}

void KivFreeChord::setChord(const KivChordDiagram *diagram, int nameVariant, int chordWord)
{
    // Ignoring null keeps the rule that m_diagram is never null, which getChordCode relies on.
    if (diagram == nullptr) return;
    m_diagram = diagram;
    m_name_variant = nameVariant;
    m_chord_word = chordWord;
    buildNameText();
    computeBbox();
}

void KivFreeChord::changeChord(const KivChordDiagram *diagram, int nameVariant, int chordWord)
{
    if (diagram == nullptr) return;
    const KivChordDiagram *oldDiagram = m_diagram;
    int oldVariant = m_name_variant, oldWord = m_chord_word;
    // Both directions go through setChord, so name and box are rebuilt on undo as well as on redo.
    // The lambdas hold copies of the values but the bare this pointer, so the chord must outlive
    // the recorded step.
    KivPlaceableEdit::record(this, [this, diagram, nameVariant, chordWord]() { setChord(diagram, nameVariant, chordWord); },
                             [this, oldDiagram, oldVariant, oldWord]() { setChord(oldDiagram, oldVariant, oldWord); });
}

void KivFreeChord::startContextDialog(GtkWidget *parent)
{
    GtkWindow *window = parent != nullptr && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr;
    KivChordDialog dialog(window, m_main_window, m_diagram, m_chord_word);
    bool accepted = false;
    const KivChordDiagram *diagram = nullptr;
    int variant = 0, word = 0;
    dialog.getValues(&accepted, &diagram, &variant, &word);
    // The outputs start as "not accepted" with a null diagram, so a dialog that leaves them
    // untouched changes nothing.
    if (accepted) changeChord(diagram, variant, word);
}
