// Pointer editing of the score view: presses that insert, erase, select or tie, the drags of
// notes, chords, stems, beams, placeables and the view, the rubber band, and the releases
// that turn drags into undo steps.

#include "mainwindow/KivMainWindow.h"

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivFixIntermediateCommand.h"
#include "commands/KivFixMovedFreePlaceableCommand.h"
#include "commands/KivNoteMoveCommand.h"
#include "placeables/KivFreeReplaceable.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {


bool insertMode(KivMainWindow *w)
{
    return w->isInsertMode();
}

bool pageMode(KivMainWindow *w)
{
    return w->isPageMode();
}

bool rubberBandActive(const int *band)
{
    // The array holds left, top, width and height. Both sizes must exceed 2 pixels, so a slight
    // movement during a click does not count as a band.
    return band[2] > 2 && band[3] > 2;
}

// Asks the pages in order and stops at the first hit. Callers then read the result from the
// window's selection fields.
bool trySelectOnPages(KivMainWindow *w, double x, double y, bool placeablesOnly)
{
    for (GList *l = w->m_pages; l != nullptr; l = l->next)
        if (((KivPage *) l->data)->trySelect(x, y, placeablesOnly)) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Press

static void rightPress(KivMainWindow *w, double x, double y)
{
    // With a rubber band in place, a right press takes the elements of the pressed staff out of
    // the selection, on whatever system they lie, since only staff numbers are compared. A press
    // beside the staves changes nothing.
    if (w->m_selection_list != nullptr && rubberBandActive(w->m_rubber_band)) {
        KivStaff *staff = nullptr;
        for (GList *l = w->m_pages; l != nullptr && staff == nullptr; l = l->next)
            staff = ((KivPage *) l->data)->findStaffAndMeasure(x, y, nullptr);
        if (staff == nullptr) return;
        GList *kept = nullptr;
        for (GList *l = w->m_selection_list; l != nullptr; l = l->next) {
            KivChordOrRest *e = (KivChordOrRest *) l->data;
            KivStaff *own = e->getStaff();
            // Prepending and one reversal at the end keep the order without walking the list for
            // each element. Only list nodes are freed, as the elements belong to the score.
            if (own == nullptr || own->m_staff_number != staff->m_staff_number) kept = g_list_prepend(kept, e);
        }
        g_list_free(w->m_selection_list);
        w->m_selection_list = g_list_reverse(kept);
        w->repaint();
        return;
    }
    // Placeables are tried before staves, because one lying over a staff could otherwise not be
    // reached.
    for (GList *l = w->m_pages; l != nullptr; l = l->next) {
        if (((KivPage *) l->data)->trySelect(x, y, true) && w->m_selected_free_placeable != nullptr) {
            w->m_selected_free_placeable->startContextDialog(GTK_WIDGET(w->m_window));
            return;
        }
    }
    for (GList *l = w->m_pages; l != nullptr; l = l->next) {
        KivMeasure *measure = nullptr;
        KivStaff *staff = ((KivPage *) l->data)->findStaffAndMeasure(x, y, &measure);
        if (staff == nullptr) continue;
        // A staff without a measure means that the press met no bar line, so the settings of the
        // staff are opened instead.
        if (measure == nullptr) w->editStaffContext(staff->m_staff_number, staff->m_system);
        else w->editMeasureType(measure, staff->m_system);
        return;
    }
}

gboolean KivMainWindow::button_press(GtkWidget *widget, GdkEventButton *event, gpointer data)
{
    (void) widget;
    KivMainWindow *w = (KivMainWindow *) data;
    if (KivResource::m_playing) return FALSE;
    // The pointer's modifier state is what the user holds now, even when a Control release
    // went to another window.
    w->m_control_pressed = (event->state & GDK_CONTROL_MASK) != 0;
    double x = event->x, y = event->y;
    w->m_keyboard_cursor_staff = nullptr;
    w->m_pointer_y = y;
    // The right button is handled before the resets below, because rightPress still needs the
    // rubber band and the selection list.
    if (event->button == 3) {
        rightPress(w, x, y);
        return FALSE;
    }
    w->m_drag_x = x;
    w->m_drag_y = y;
    // The band starts at the press with no size, so an earlier band no longer counts as active.
    w->m_rubber_band[0] = (int) x;
    w->m_rubber_band[1] = (int) y;
    w->m_rubber_band[2] = 0;
    w->m_rubber_band[3] = 0;
    g_list_free(w->m_selection_list);
    w->m_selection_list = nullptr;

    KivChordOrRest *selected = w->m_selected_chord_or_rest;
    // Tested before the selection is cleared, since only the chord selected by an earlier press
    // offers its stem end. The release handler ends this drag.
    if (selected != nullptr && !insertMode(w) && selected->testStemEndHit(x, y)) {
        w->m_beam_drag_chord = selected;
        return FALSE;
    }
    if (KivResource::getTiedMode()) {
        // The note selected so far is kept, because the hit test may replace it. The first press
        // of a tie finds none here and only selects; the next one ties the two notes and clears
        // the selection.
        KivNote *first = w->m_selected_note;
        bool hit = trySelectOnPages(w, x, y, false);
        if (first != nullptr && w->m_selected_note != nullptr) {
            w->m_selected_note->tieWith(first);
            w->clearSelection();
        }
        if (!hit) KivResource::resetSomeButtons();
        w->repaint();
        return FALSE;
    }
    bool shift = (event->state & GDK_SHIFT_MASK) != 0;
    // In page mode or with Shift the press only stores the start point, and the motion handler
    // then drags the view. The selection stays.
    if (pageMode(w) || shift) return FALSE;

    w->clearSelection();
    w->m_selected_free_placeable = nullptr;
    // Lyrics mode and a held Control key both suspend inserting, so the press goes on to select.
    if (w->m_lyrics_verse < 0 && insertMode(w) && !w->m_control_pressed) {
        for (GList *l = w->m_pages; l != nullptr; l = l->next) {
            if (((KivPage *) l->data)->insertOrErase(x, y, 0, nullptr, nullptr, false)) {
                KivResource::resetSomeButtons();
                break;
            }
        }
        w->repaint();
        return FALSE;
    }
    if (trySelectOnPages(w, x, y, false)) {
        w->setToolboxFromSelection();
        w->repaint();
        return FALSE;
    }
    // Reached only when the pages had nothing to select. The loop has no break, so of several near
    // records the last one is selected.
    for (GList *l = w->m_special_measures; l != nullptr; l = l->next) {
        SpecialMeasure *record = (SpecialMeasure *) l->data;
        if (record->isNear(x, y)) w->m_selected_spec_measure = record;
    }
    KivResource::resetSomeButtons();
    w->repaint();
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Motion

// The rubber band from the press to (x, y); with more than 2 x 2 pixels it selects.
void KivMainWindow::spanRubberBand(double x, double y)
{
    int dx = (int) (x - m_drag_x), dy = (int) (y - m_drag_y);
    // Dragging left moves the corner so that the width is never negative: a press at 100 and a
    // pointer at 70 give left 70 and width 30. The height works the same way.
    if (dx <= 0) {
        m_rubber_band[2] = -dx;
        m_rubber_band[0] = (int) (m_drag_x + dx);
    } else {
        m_rubber_band[2] = dx;
    }
    if (dy <= 0) {
        m_rubber_band[3] = -dy;
        m_rubber_band[1] = (int) (m_drag_y + dy);
    } else {
        m_rubber_band[3] = dy;
    }
    if (!rubberBandActive(m_rubber_band)) return;
    // Turns window pixels into score coordinates: scale first, then scroll, then zoom. With scale
    // 100, zoom 1 and scroll 10, left 40 becomes 40 / 2 + 10 = 30 and width 60 becomes 30; sizes
    // take no scroll.
    double scale = m_current_scale / 50.0, zoom = m_current_zoom;
    cairo_rectangle_t rect;
    rect.x = (m_rubber_band[0] / scale + getScrollX()) / zoom;
    rect.y = (m_rubber_band[1] / scale + getScrollY()) / zoom;
    rect.width = m_rubber_band[2] / zoom / scale;
    rect.height = m_rubber_band[3] / zoom / scale;
    // The selection is built anew on each call, so elements that the shrinking band no longer
    // covers drop out.
    g_list_free(m_selection_list);
    m_selection_list = nullptr;
    KivResource::m_sel_first_staff = -1;
    KivResource::m_sel_last_staff = -1;
    KivSystem *firstSystem = nullptr, *lastSystem = nullptr;
    KivPage *firstPage = nullptr, *lastPage = nullptr;
    // Two passes are needed: the first finds the range of staves, systems and pages over the whole
    // score, and the second collects elements with that finished range.
    for (GList *l = m_pages; l != nullptr; l = l->next)
        ((KivPage *) l->data)->findStaffsInRectangle(&rect, &KivResource::m_sel_first_staff,
                                                     &KivResource::m_sel_last_staff, &firstSystem, &lastSystem,
                                                     &firstPage, &lastPage);
    GList *elements = nullptr;
    for (GList *l = m_pages; l != nullptr; l = l->next)
        ((KivPage *) l->data)->collectSelectionRectangleElements(&rect, &elements, firstSystem, lastSystem,
                                                                 firstPage, lastPage);
    m_selection_list = elements;
}

gboolean KivMainWindow::motion_notify(GtkWidget *widget, GdkEventMotion *event, gpointer data)
{
    (void) widget;
    KivMainWindow *w = (KivMainWindow *) data;
    if (KivResource::m_playing) return FALSE;
    w->m_control_pressed = (event->state & GDK_CONTROL_MASK) != 0;
    w->m_keyboard_cursor_staff = nullptr;
    double x = event->x, y = event->y;
    // Without the left button nothing is dragged; in insert mode the pointer position is kept and
    // the view redrawn.
    if ((event->state & GDK_BUTTON1_MASK) == 0) {
        if (insertMode(w) && !w->m_control_pressed && !pageMode(w)) {
            w->m_pointer_x = x;
            w->m_pointer_y = y;
            w->repaint();
        }
        return FALSE;
    }
    w->m_pointer_x = -1.0;
    // Dragging the view gives up the rubber band and its selection.
    if (pageMode(w) || (event->state & GDK_SHIFT_MASK)) {
        w->m_rubber_band[2] = 0;
        w->m_rubber_band[3] = 0;
        g_list_free(w->m_selection_list);
        w->m_selection_list = nullptr;
        w->dragView(x, y);
        w->repaint();
        return FALSE;
    }
    if (w->m_beam_drag_chord != nullptr && !insertMode(w)) {
        // Events that come too soon are dropped without moving m_pointer_y, so the next accepted
        // one covers the whole distance.
        if (!w->motionIntervalPassed()) return FALSE;
        // The reference height advances only when the move was taken, so refused small moves add
        // up.
        if (w->m_beam_drag_chord->moveStemOrBeam(y, w->m_pointer_y)) w->m_pointer_y = y;
        w->renewMotionTime();
        w->repaint();
        return FALSE;
    }
    if (KivResource::getTiedMode()) return FALSE;
    bool dragAllowed = !insertMode(w) || w->m_control_pressed;
    KivChordOrRest *e = w->m_selected_chord_or_rest;
    // A selected chord is shifted sideways and, with toNote set, the same event goes on to the
    // note, which may change its line. One drag can thus do both, while the placeable branch is
    // skipped.
    bool toNote = false;
    if (e != nullptr) {
        if (e->isStaffElement()) return FALSE;
        if (dragAllowed) {
            e->testXShift(x);
            w->repaint();
            toNote = true;
        }
    }
    if (!toNote && w->m_selected_free_placeable != nullptr && dragAllowed) {
        w->m_selected_free_placeable->shift(x, y, w->m_current_zoom, w->m_current_scale / 50.0, w->getScrollX(),
                                            w->getScrollY());
        w->repaint();
        return FALSE;
    }
    if (w->m_selected_note != nullptr && dragAllowed) {
        if (w->m_selected_note->testLineChange(y)) w->repaint();
        return FALSE;
    }
    // Limits how often the rubber band is computed, since that walks the pages twice; the chord,
    // placeable and note drags above follow each event.
    if (!w->motionIntervalPassed()) return FALSE;
    if (e == nullptr) {
        w->spanRubberBand(x, y);
        w->repaint();
    }
    w->renewMotionTime();
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Release

gboolean KivMainWindow::button_release(GtkWidget *widget, GdkEventButton *event, gpointer data)
{
    (void) widget;
    KivMainWindow *w = (KivMainWindow *) data;
    if (KivResource::m_playing) return FALSE;
    KivChordOrRest *beamChord = w->m_beam_drag_chord;
    // Comes before the test of the button, so whichever button is released ends a stem or beam
    // drag. The motion handler has already moved the stem; the command records the result as one
    // undo step.
    if (beamChord != nullptr) {
        KivCommandList *list = new KivCommandList(w, beamChord->getSystem());
        KivCommand *fix = new KivFixIntermediateCommand(beamChord);
        fix->execute(false);
        list->addCommand(fix);
        w->reposit(nullptr, beamChord->getPage(), beamChord->getSystem(), false);
        w->m_command_history->addCommandList(list);
    }
    w->m_beam_drag_chord = nullptr;
    if (w->m_customize_beam_button != nullptr && GTK_IS_TOOL_BUTTON(w->m_customize_beam_button))
        gtk_tool_button_set_stock_id(GTK_TOOL_BUTTON(w->m_customize_beam_button),
                                     rubberBandActive(w->m_rubber_band) ? "groupbeams-icon" : "isolate-icon");
    if (event->button != 1) return FALSE;

    if (pageMode(w)) {
        // Counts the pages that start at or left of the view's left edge. Pages at 0, 500 and 1000
        // with the edge at 600 give page 2.
        int pages = 0;
        double left = w->getScrollX() / w->m_current_zoom;
        for (GList *l = w->m_pages; l != nullptr; l = l->next)
            if (((KivPage *) l->data)->m_xpos <= left) pages++;
        w->setSpinPageQuietly(pages);
        return FALSE;
    }
    // The press has already inserted or erased, so the release has nothing to finish.
    if (insertMode(w) && !w->m_control_pressed) return FALSE;
    // There is no return here, because the same drag may also have moved the note to another line,
    // which is handled further down.
    if (w->m_selected_chord_or_rest != nullptr) {
        w->m_selected_chord_or_rest->applyXMove();
        w->repaint();
    }
    KivFreeReplaceable *placeable = w->m_selected_free_placeable;
    if (placeable != nullptr) {
        placeable->toRel();
        KivCommandList *list = new KivCommandList(w);
        // Released where it was: no step, and the score stays unchanged.
        if (KivFixMovedFreePlaceableCommand::addDragCommands(list, placeable) == 0) {
            delete list;
            w->repaint();
            return FALSE;
        }
        // Only kinds that take part in the layout need the systems placed again; the list goes to
        // reposit before the history receives it.
        if (placeable->getType() & FREE_PLACEABLE_LAYOUT_KINDS) {
            w->setSystemsUnpositioned();
            w->reposit(list, nullptr, nullptr, false);
        }
        w->m_command_history->addCommandList(list);
        w->repaint();
        return FALSE;
    }
    KivNote *note = w->m_selected_note;
    // During a drag the note keeps its real line in m_line and the shown one in m_drag_line, so
    // nothing has to be undone if the move is refused.
    if (note != nullptr && note->m_drag_line != NO_DRAG_LINE) {
        if (note->m_drag_line != note->m_line && note->noConflict()) {
            KivCommandList *list = new KivCommandList(w, note->getSystem());
            // A tie joins notes of equal pitch, so the ties go before the note moves. They share
            // one list with the move, and one undo brings back both.
            note->removeTies(list, BOTH_TIES, false);
            list->addCommand(new KivNoteMoveCommand(note, note->m_line, note->m_drag_line));
            list->execute(false);
            w->m_command_history->addCommandList(list);
        }
        // Done for refused moves too; otherwise the note would go on counting as dragged.
        note->m_drag_line = NO_DRAG_LINE;
        w->reposit(nullptr, note->getPage(), note->getSystem(), false);
        w->repaint();
    }
    return FALSE;
}

// Leaving the view ends no drag and changes no selection; FALSE lets GTK go on to its other
// handlers.
gboolean KivMainWindow::leave_notify(GtkWidget *widget, GdkEventCrossing *event, gpointer data)
{
    (void) widget;
    (void) event;
    (void) data;
    return FALSE;
}
