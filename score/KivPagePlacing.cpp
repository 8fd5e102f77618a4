// Clicks in insert mode on a page: a note or rest for the staff under the pointer, or the free
// placeable the window is placing, hung on the nearest chord or rest as one undo step.

#include "score/KivPage.h"

#include <cmath>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivInsertFreePlaceableCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "placeables/KivFreeReplaceable.h"
#include "placeables/KivAcceleration.h"
#include "placeables/KivChordName.h"
#include "placeables/KivCrescendo.h"
#include "placeables/KivFreeChord.h"
#include "placeables/KivFreeSign.h"
#include "placeables/KivFreeSpacer.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivOctavation.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "placeables/KivTempoSign.h"
#include "placeables/KivVolumeSign.h"
#include "score/KivChordOrRest.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

namespace {

// The placing kinds built here; the others go to the staff under the pointer.
bool placesFreeElement(int kind)
{
    // insertOrErase asks this before it uses the window, and sends each kind that ends in the
    // default to the nearest system. A kind added here also needs a case in addPlacingCommands;
    // without one the command list stays empty and the click places nothing.
    switch (kind) {
    case INSERT_VOLUME_SIGN:
    case INSERT_TEMPO_SIGN:
    case INSERT_LINE:
    case INSERT_ACCELERATION:
    case INSERT_FREE_TEXT:
    case INSERT_FREE_SIGN:
    case INSERT_FREE_CHORD:
    case INSERT_SPACER:
    case INSERT_CHORD_NAME:
        return true;
    default:
        return false;
    }
}

// Start value for the best distance that findNearestElement gets by pointer, far larger than the
// distances expected on a page.
constexpr double START_DISTANCE = 10000000.0;

// The element of the staff nearest to a page point.
KivChordOrRest *nearestOnStaff(KivStaff *staff, double x, double y)
{
    // A null result is allowed: the callers then hang the point on an element they already have.
    if (staff == nullptr) return nullptr;
    double best = START_DISTANCE, horizontal = 0.0;
    return staff->findNearestElement(x, y, false, &best, &horizontal);
}

// Gives the values for turning a window position into a page position as (scroll + window / s) /
// zoom. With zoom 2, scale 100 and scroll 50, s is 2 and window 300 becomes (50 + 150) / 2 = 100.
// A missing window or a value that is not positive gives 1.0, so the callers never divide by zero.
void viewOf(KivMainWindow *window, double *zoom, double *s, double *scrollX, double *scrollY)
{
    *zoom = window != nullptr && window->m_current_zoom > 0.0 ? window->m_current_zoom : 1.0;
    *s = window != nullptr && window->m_current_scale > 0 ? window->m_current_scale / 50.0 : 1.0;
    *scrollX = window != nullptr ? window->getScrollX() : 0.0;
    *scrollY = window != nullptr ? window->getScrollY() : 0.0;
}

// The commands that place the armed kind at (xc, yc) next to the anchor; the points of a line
// or an accelerando go into linePoints. *fullLayout: the element takes room in the layout.
void addPlacingCommands(KivMainWindow *window, int kind, KivChordOrRest *anchor, double xc, double yc, double zoom,
                        double s, KivCommandList *list, KivLinePoint **linePoints, bool *fullLayout)
{
    // The meaning of the parameter depends on the kind: a plain number, two packed numbers or a
    // pointer, which is why it is held as intptr_t.
    intptr_t param = window->m_placing_param;
    switch (kind) {
    case INSERT_VOLUME_SIGN:
        list->addCommand(new KivInsertFreePlaceableCommand(new KivVolumeSign((int) param), anchor, xc, yc));
        break;
    case INSERT_TEMPO_SIGN: {
        // Two numbers are packed here: the low field is multiplied up to the beat, the field above
        // PLACING_HIGH_SHIFT goes on as the second argument. An invalid beat adds no command, and
        // insertOrErase then leaves the kind armed.
        unsigned int beat = (unsigned int) (param & PLACING_LOW_MASK) * 360360u;
        if (KivTempoSign::isValidBeat(beat)) {
            KivTempoSign *sign = new KivTempoSign(beat, (unsigned int) ((param >> PLACING_HIGH_SHIFT) & PLACING_LOW_MASK));
            list->addCommand(new KivInsertFreePlaceableCommand(sign, anchor, xc, yc));
        }
        break;
    }
    case INSERT_LINE:
    case INSERT_ACCELERATION: {
        // A line gets two points and an accelerando three, each 2.0 to the right of the one
        // before: a click at 10 gives 10 and 12, or 10, 12 and 14.
        int count = kind == INSERT_LINE ? 2 : 3;
        KivChordOrRest *previous = anchor;
        for (int i = 0; i < count; i++) {
            double x = xc + 2.0 * i;
            // Later points look for their own nearest element, but only on the staff of the
            // previous anchor, so the line cannot jump to another staff. If none is found, the
            // point shares the previous anchor.
            KivChordOrRest *at = i == 0 ? anchor : nearestOnStaff(previous->getStaff(), x, yc);
            if (at == nullptr) at = previous;
            linePoints[i] = new KivLinePoint(nullptr, i == 0 ? 0 : 1);
            list->addCommand(new KivInsertFreePlaceableCommand(linePoints[i], at, x, yc));
            previous = kind == INSERT_LINE ? anchor : at;
        }
        break;
    }
    case INSERT_FREE_SIGN:
        list->addCommand(new KivInsertFreePlaceableCommand(new KivFreeSign((int) param), anchor, xc, yc));
        break;
    case INSERT_FREE_TEXT:
        // The waiting text goes over to the command, and the window's pointer is cleared so that a
        // second click cannot place the same object again.
        if (window->m_pending_free_placeable != nullptr) {
            window->m_pending_free_placeable->setZoom(zoom, s);
            list->addCommand(new KivInsertFreePlaceableCommand(window->m_pending_free_placeable, anchor, xc, yc));
            window->m_pending_free_placeable = nullptr;
        }
        break;
    case INSERT_FREE_CHORD:
        // Over the staff's top line, left of the element.
        if (param != 0) {
            // The modifier and extension fields hold numbers for this kind, while
            // INSERT_CHORD_NAME reads the same fields as text pointers.
            KivFreeChord *chord = new KivFreeChord((const KivChordDiagram *) param, (int) window->m_placing_modifier,
                                                   (int) window->m_placing_extension, window);
            // The click only chose the anchor; the position comes from the anchor and its staff. Y
            // grows downward, so subtracting moves up.
            double y = anchor->getSystem()->m_ypos + anchor->getStaff()->m_ypos - 0.4;
            list->addCommand(new KivInsertFreePlaceableCommand(chord, anchor, anchor->m_xpos - 0.4, y));
            *fullLayout = true;
        }
        break;
    case INSERT_SPACER:
        list->addCommand(new KivInsertFreePlaceableCommand(new KivFreeSpacer(window), anchor, xc, yc));
        *fullLayout = true;
        break;
    case INSERT_CHORD_NAME:
        if (param != 0) {
            KivChordName *name = new KivChordName(window->m_drawing_area, (const char *) param,
                                                  (const char *) window->m_placing_modifier,
                                                  (const char *) window->m_placing_extension, window->m_placing_size);
            name->setZoom(zoom, s);
            // The height above the staff comes from the window here, instead of the fixed 0.4 of a
            // free chord.
            double y = anchor->getSystem()->m_ypos + anchor->getStaff()->m_ypos - window->m_placing_position;
            list->addCommand(new KivInsertFreePlaceableCommand(name, anchor, anchor->m_xpos - 0.4, y));
            *fullLayout = true;
        }
        break;
    default:
        break;
    }
}

// After the points are placed: the line of the armed kind joining them, selected.
void joinLinePoints(KivMainWindow *window, int kind, KivLinePoint **linePoints)
{
    intptr_t param = window->m_placing_param;
    // The first entry is set only for lines and accelerandos, so other kinds leave the selection
    // as it was.
    if (linePoints[0] != nullptr) {
        // The parameter picks the shape: for an accelerando, 256 sets the last argument; for a
        // line, 1 and 2 give a KivCrescendo, with 2 setting its flag, and 8, 16, 32 or 64 give a
        // KivOctavation that receives the number itself.
        if (kind == INSERT_ACCELERATION) {
            new KivAcceleration(linePoints[0], linePoints[1], linePoints[2], param == 256);
        } else if (param == 1 || param == 2) {
            new KivCrescendo(linePoints[0], linePoints[1], param == 2);
        } else if (param == 8 || param == 16 || param == 32 || param == 64) {
            new KivOctavation(linePoints[0], linePoints[1], (int) param);
        }
        window->m_selected_free_placeable = linePoints[0];
    }
}


} // namespace

// The staff only adds the choice of voice: the window's current one, or voice 0 when there is no
// window. The range test has to come before the array is read.
bool KivStaff::insertAtPosition(double windowX, double windowY, int pitchCount, int *pitches,
                                KivChordOrRest **newElement, bool restWanted)
{
    KivMainWindow *window = m_system != nullptr ? m_system->getMainWindow() : nullptr;
    int voice = window != nullptr ? window->getCurrentVoice() : 0;
    if (voice < 0 || voice >= VOICE_COUNT || m_voices[voice] == nullptr) return false;
    return m_voices[voice]->insertAtPosition(windowX, windowY, pitchCount, pitches, newElement, restWanted);
}

bool KivSystem::insertAtPosition(double windowX, double windowY, int pitchCount, int *pitches,
                                 KivChordOrRest **newElement, bool restWanted)
{
    KivStaff *nearest = nearestStaff(windowY);
    if (nearest == nullptr) return false;
    return nearest->insertAtPosition(windowX, windowY, pitchCount, pitches, newElement, restWanted);
}

// The result tells whether the click found a target, not whether something was placed: a free kind
// with nothing to build still returns true. newElement is nulled first, so the early returns and
// the free placeables leave it null.
bool KivPage::insertOrErase(double windowX, double windowY, int pitchCount, int *pitches,
                            KivChordOrRest **newElement, bool restWanted)
{
    if (newElement != nullptr) *newElement = nullptr;
    if (!isXOnPage(windowX)) return false;
    KivMainWindow *window = m_main_window;
    double zoom, s, scrollX, scrollY;
    viewOf(window, &zoom, &s, &scrollX, &scrollY);
    double xc = (scrollX + windowX / s) / zoom - getContentXpos();
    double yc = (scrollY + windowY / s) / zoom;
    int kind = window != nullptr ? window->m_placing_kind : -1;

    // Given pitches win over an armed free kind. This branch passes on the raw window position,
    // not xc and yc.
    if ((pitches != nullptr && pitchCount > 0) || !placesFreeElement(kind)) {
        KivSystem *nearest = nearestSystem(windowY);
        if (nearest == nullptr) return false;
        return nearest->insertAtPosition(windowX, windowY, pitchCount, pitches, newElement, restWanted);
    }

    // A line starts 2.0 left of a click in the right half of the page.
    if (kind == INSERT_LINE && xc > m_width / 2) xc -= 2.0;
    // The anchor is looked up before anything is created, so a failed search can return without
    // cleanup and the kind stays armed.
    KivChordOrRest *anchor = findNearestElement(-1, xc, yc, nullptr, nullptr);
    if (anchor == nullptr) return false;
    KivLinePoint *linePoints[3] = {nullptr, nullptr, nullptr};
    KivCommandList *list = new KivCommandList(window);
    bool fullLayout = false;
    addPlacingCommands(window, kind, anchor, xc, yc, zoom, s, list, linePoints, &fullLayout);
    // Happens with an invalid beat, no waiting text or a zero parameter. The list is dropped
    // before it reaches the history, so no empty undo step appears.
    if (list->getNumberOfCommands() == 0) {
        delete list;
        return true;
    }
    list->execute(false);
    joinLinePoints(window, kind, linePoints);
    // Free chords, spacers and chord names change the spacing, so the systems are laid out again,
    // and the list goes through reposit before it enters the history. Other kinds need only the
    // repaint.
    if (fullLayout) {
        list->m_full_reposit = true;
        window->setSystemsUnpositioned();
        window->reposit(list, nullptr, nullptr, false);
    }
    window->m_command_history->addCommandList(list);
    // Chord names stay armed while their dialog is open: the next click places another.
    if (kind != INSERT_CHORD_NAME) {
        window->m_placing_kind = -1;
        window->m_placing_param = 0;
    }
    window->repaint();
    return true;
}

// Without chords the slur starts at the click; with them it runs from the first to the last, so
// the list must be in score order. Points 0 and 2 are the ends and point 1 shapes the middle.
void KivPage::insertSlur(double windowX, double windowY, GList *chords)
{
    KivMainWindow *window = m_main_window;
    if (window == nullptr) return;
    double zoom, s, scrollX, scrollY;
    viewOf(window, &zoom, &s, &scrollX, &scrollY);
    KivSlurPoint *points[3] = {new KivSlurPoint(nullptr, 0), new KivSlurPoint(nullptr, 1), new KivSlurPoint(nullptr, 2)};
    KivChordOrRest *anchors[3] = {nullptr, nullptr, nullptr};
    double xs[3] = {}, ys[3] = {};
    KivSlurPoint *active = nullptr;
    if (chords == nullptr) {
        double xc = (scrollX + windowX / s) / zoom - getContentXpos();
        double yc = (scrollY + windowY / s) / zoom;
        // Moves a click in the right half back to leave room for the points: on a page 20 wide at
        // zoom 1, a click at 15 becomes 12 and the points stand at 12, 13 and 14.
        if (xc > m_width / 2) xc -= 3.0 / zoom;
        KivChordOrRest *a = findNearestElement(-1, xc, yc, nullptr, nullptr);
        if (a == nullptr) {
            // No command holds the points yet, so they have to be deleted here.
            for (KivSlurPoint *p : points) delete p;
            return;
        }
        // The height comes from the middle of the anchor's staff; the click's y only helps to find
        // the anchor.
        double y0 = a->getSystem()->m_ypos + a->getStaff()->getMidPos();
        const double dx[3] = {0.0, 1.0, 2.0}, dy[3] = {0.0, -0.44, -0.22};
        for (int i = 0; i < 3; i++) {
            xs[i] = xc + dx[i];
            ys[i] = y0 + dy[i];
            anchors[i] = i == 0 ? a : nearestOnStaff(a->getStaff(), xs[i], ys[i]);
            if (anchors[i] == nullptr) anchors[i] = a;
        }
        // The active point ends up selected: the right end after a click, the left end for given
        // chords.
        active = points[2];
    } else {
        guint n = g_list_length(chords);
        if (n < 2) KivResource::Abort("l > 2");
        KivChordOrRest *f = (KivChordOrRest *) chords->data;
        KivChordOrRest *l = (KivChordOrRest *) g_list_last(chords)->data;
        // Five chords give index 2, the true middle; two give index 1, so the middle anchor is
        // then the last chord.
        KivChordOrRest *m = (KivChordOrRest *) g_list_nth_data(chords, n / 2);
        int sum = 0;
        // Three votes of plus or minus one can never add up to zero, so there is always a
        // majority. With two chords the last one votes twice and decides.
        for (KivChordOrRest *e : {f, l, m}) sum += e->getStemDirection() ? 1 : -1;
        double d = sum > 0 ? 0.44 : -0.22, direction = sum > 0 ? 1.0 : -1.0;
        auto yOf = [](KivChordOrRest *e) { return e->getStemBottom() + e->getStaff()->m_ypos + e->getSystem()->m_ypos; };
        xs[2] = l->m_xpos + l->m_bbox_xpos + l->m_bbox_spacing_width + 0.11;
        ys[2] = yOf(l) + d;
        xs[0] = f->m_xpos + f->m_bbox_xpos - 0.11;
        ys[0] = yOf(f) + d;
        double ddx = xs[2] - xs[0], ddy = ys[2] - ys[0], len = std::sqrt(ddx * ddx + ddy * ddy);
        // Ends that coincide would divide by zero; a horizontal direction stands in for them.
        double ux = len > 1e-9 ? ddx / len : 1.0, uy = len > 1e-9 ? ddy / len : 0.0;
        // The middle point lies 0.396 off the midpoint, at right angles to the line between the
        // ends. From (0, 0) to (3, 4) with direction 1 the unit vector is (0.6, 0.8) and the point
        // is (1.1832, 2.2376).
        xs[1] = xs[0] + ddx / 2 - direction * uy * 0.396;
        ys[1] = ys[0] + ddy / 2 + direction * ux * 0.396;
        anchors[0] = f;
        anchors[1] = m;
        anchors[2] = l;
        active = points[0];
    }
    KivCommandList *list = new KivCommandList(window);
    for (int i = 0; i < 3; i++) list->addCommand(new KivInsertFreePlaceableCommand(points[i], anchors[i], xs[i], ys[i]));
    list->execute(false);
    new KivSlur(points);
    window->m_command_history->addCommandList(list);
    window->clearPlacing();
    window->m_selected_free_placeable = active;
    window->repaint();
}
