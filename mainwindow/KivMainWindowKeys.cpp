// The key map of the score view: lyrics keys, keyboard-insert cursor keys, the editing keys
// on the selection and the keys of the toolbox, note lengths and tuplets; the key release.

#include "mainwindow/KivMainWindow.h"

#include <gdk/gdkkeysyms.h>
#include <libintl.h>

#include <vector>

#include "commands/KivChangeMeasureSpreadCommand.h"
#include "commands/KivChangeTieCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteChordCommand.h"
#include "commands/KivEreaseChordOrRestCommand.h"
#include "commands/KivMoveNoteRelativeCommand.h"
#include "commands/KivRemoveFreePlaceableCommand.h"
#include "commands/KivRemoveStaffElemCommand.h"
#include "commands/KivRestMoveCommand.h"
#include "dialogs/KivScoreInfo.h"
#include "dialogs/KivToolbox.h"
#include "placeables/KivFreeReplaceable.h"
#include "placeables/KivLine.h"
#include "placeables/KivLinePoint.h"
#include "placeables/KivSlur.h"
#include "placeables/KivSlurPoint.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivPointer.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"

namespace {


// A missing action counts as mode off. key_press reads the answer once per key and uses that value
// to choose between the pointer-driven handling and the handling of the selection.
bool keyboardInsertMode(KivMainWindow *w)
{
    return w->m_keyboard_insert_action != nullptr && gtk_toggle_action_get_active(w->m_keyboard_insert_action);
}

// The whole text of the key must match, not just its start; an event without a string matches
// nothing. Comparing the text catches keys that type the same character under another keyval.
bool isText(const GdkEventKey *event, const char *text)
{
    return event->string != nullptr && strcmp(event->string, text) == 0;
}

// Note length of the digit keys 1..8; 0 for other keys.
unsigned int digitLength(guint keyval)
{
    switch (keyval) {
    case GDK_1: return WHOLE_NOTE;
    case GDK_2: return NOTE_2;
    // Falls through on purpose: 3 and 4 both give NOTE_4, so the lengths step on from there, with
    // 5 giving NOTE_8 and 8 giving NOTE_64.
    case GDK_3:
    case GDK_4: return NOTE_4;
    case GDK_5: return NOTE_8;
    case GDK_6: return NOTE_16;
    case GDK_7: return NOTE_32;
    case GDK_8: return NOTE_64;
    default: return 0;
    }
}

bool isKeypadDigit(guint keyval)
{
    // A range test is enough because the keypad keysyms are consecutive. Keypad 0 and 9 lie
    // outside it and go on to the toolbox slots in key_press.
    return keyval >= GDK_KP_1 && keyval <= GDK_KP_8;
}

} // namespace

// Without a window the answer is false, so GTK is not asked about a null widget.
bool KivMainWindow::hasFocus()
{
    return m_window != nullptr && gtk_widget_is_focus(GTK_WIDGET(m_window));
}

// Moves the staff line the keyboard cursor stands on and writes that line's y back through the
// pointer; x is left as it was. A key other than Up or Down, such as the 0 passed by
// insertFromKeyboard, only makes sure a staff is set and changes neither coordinate.
void KivMainWindow::moveKeyboardCursor(int key, int *x, int *y)
{
    // The pages are searched only while no staff is set; the first page that finds a line at the
    // point decides both staff and line. A staff that is already set is kept, even if the pointer
    // has moved elsewhere.
    if (m_keyboard_cursor_staff == nullptr) {
        for (GList *l = m_pages; l != nullptr; l = l->next) {
            KivStaff *staff = nullptr;
            int line = 0;
            if (((KivPage *) l->data)->findLineAt(*x, *y, &staff, &line)) {
                m_keyboard_cursor_staff = staff;
                m_keyboard_cursor_line = line;
                break;
            }
        }
        // With no staff under the pointer there is no line to count from, so the coordinates stay
        // unchanged and the caller warps the pointer to where it already is.
        if (m_keyboard_cursor_staff == nullptr) return;
    }
    if (key == GDK_Up) m_keyboard_cursor_line--;
    else if (key == GDK_Down) m_keyboard_cursor_line++;
    else return;
    *y = (int) m_keyboard_cursor_staff->getYposOfLine(m_keyboard_cursor_line);
}

// Asks the pages in order and stops at the first that knows a target. The coordinates are written
// only on success, so on false the caller still holds the old position and leaves the pointer
// alone.
bool KivMainWindow::findXposInOtherMeasure(int key, int *x, int *y)
{
    for (GList *l = m_pages; l != nullptr; l = l->next) {
        double newX = 0.0, newY = 0.0;
        if (((KivPage *) l->data)->findXposInOtherMeasure(key, *x, *y, &newX, &newY)) {
            *x = (int) newX;
            *y = (int) newY;
            return true;
        }
    }
    return false;
}

// Lyrics mode: the keys of verse v.
static gboolean lyricsKey(KivMainWindow *w, GdkEventKey *event, int v)
{
    // Tested before the selection, so Escape leaves lyrics mode even when no chord or rest is
    // selected.
    if (event->keyval == GDK_Escape) {
        w->leaveLyricsMode();
        w->repaint();
        return TRUE;
    }
    KivChordOrRest *e = w->m_selected_chord_or_rest;
    // Without a selection the key is still reported as handled, so nothing typed in lyrics mode
    // reaches the ordinary key map.
    if (e == nullptr) return TRUE;
    switch (event->keyval) {
    case GDK_Left:
        // A false return means the cursor could not move within this syllable, and the step goes
        // to the neighbouring chord instead. Going left enters the neighbour with 2, going right
        // with -2. The selection is read again afterwards because e still points to the old chord,
        // and it may now be empty.
        if (!e->setLyricsCursor(v, -1)) {
            e->selectPreviousChord(1, v != 0);
            if (w->m_selected_chord_or_rest != nullptr) w->m_selected_chord_or_rest->setLyricsCursor(v, 2);
        }
        w->repaint();
        return TRUE;
    case GDK_Right:
        if (!e->setLyricsCursor(v, 1)) {
            e->selectNextChord(1, v != 0);
            if (w->m_selected_chord_or_rest != nullptr) w->m_selected_chord_or_rest->setLyricsCursor(v, -2);
        }
        w->repaint();
        return TRUE;
    case GDK_BackSpace: {
        KivCommandList *list = new KivCommandList(w, e->getSystem());
        bool kept = e->deleteLyricsLetter(list, v);
        w->reposit(list, e->getPage(), e->getSystem(), false);
        w->repaint();
        // When the syllable was not kept, the cursor moves back to the previous chord, as with
        // Left. This comes after the reposit, which still uses the page and system of the chord
        // that was edited.
        if (!kept) {
            e->selectPreviousChord(v, true);
            if (w->m_selected_chord_or_rest != nullptr) w->m_selected_chord_or_rest->setLyricsCursor(v, 2);
        }
        // The removed syllable's command keeps its text alive: the step goes to the history.
        if (list->m_commands != nullptr) w->m_command_history->addCommandList(list);
        else delete list;
        return TRUE;
    }
    case GDK_Return:
    case GDK_KP_Enter:
    case GDK_space:
        break;
    default:
        // Ordinary typing goes to the input method, which can combine several keys into one
        // character before delivering it. A key whose text is a space leaves the switch and moves
        // to the next syllable, as Return, Enter and the space bar do.
        if (!isText(event, " ")) {
            if (w->m_im_context != nullptr) gtk_im_context_filter_keypress(w->m_im_context, event);
            return TRUE;
        }
    }
    e->selectNextChord(0, v != 0);
    if (w->m_selected_chord_or_rest != nullptr) w->m_selected_chord_or_rest->setLyricsCursor(v, -2);
    w->repaint();
    return TRUE;
}

static void warpPointer(KivMainWindow *w, int x, int y)
{
    if (w->m_drawing_area != nullptr) KivPointer::warp(w->m_drawing_area, x, y);
}

// Keyboard-insert mode, before the other keys: true when the key is done.
static bool keyboardInsertKey(KivMainWindow *w, GdkEventKey *event)
{
    // Both coordinates start at 0 and keep that value when there is no drawing area to ask.
    int x = 0, y = 0;
    if (w->m_drawing_area != nullptr) KivPointer::getPosition(w->m_drawing_area, &x, &y);
    switch (event->keyval) {
    case GDK_Up:
    case GDK_Down:
        w->moveKeyboardCursor((int) event->keyval, &x, &y);
        warpPointer(w, x, y);
        // The pointer has been moved, yet false is returned and key_press carries on. Its branches
        // for the selection are closed in this mode, so the arrow does not also move a selected
        // note.
        return false;
    case GDK_Left:
    case GDK_Right:
        if (w->findXposInOtherMeasure((int) event->keyval, &x, &y)) warpPointer(w, x, y);
        return false;
    case GDK_BackSpace: {
        // A reference, so the reset further down clears the window's own record and not a copy.
        // insertFromKeyboard fills this record, which makes BackSpace take back the chord it
        // inserted last.
        KeyboardInsertPos &pos = w->m_keyboard_insert_pos;
        KivChordOrRest *e = pos.m_chord;
        if (e == nullptr || pos.m_x < 0 || pos.m_y < 0) return false;
        // Page and system are fetched while the chord is still in place; the reposit after the
        // deletion needs them.
        KivPage *page = e->getPage();
        KivSystem *system = e->getSystem();
        KivCommandList *list = new KivCommandList(w, system);
        e->removeAllTies(list, BOTH_TIES, false);
        if (e->isGrace()) list->addCommand(new KivEreaseChordOrRestCommand(e));
        else list->addCommand(new KivDeleteChordCommand(e));
        list->execute(false);
        w->m_command_history->addCommandList(list);
        w->reposit(list, page, system, false);
        // The pointer returns to where it stood at the insertion, ready for another try. The warp
        // must precede the reset, which discards the stored position and the link to the removed
        // chord.
        warpPointer(w, pos.m_x, pos.m_y);
        pos = KeyboardInsertPos();
        w->repaint();
        return true;
    }
    default:
        return false;
    }
}

// Down/Up on the selection outside keyboard-insert mode; FALSE for a refused spread.
static gboolean upDownKey(KivMainWindow *w, GdkEventKey *event)
{
    // Up is 1 and Down is -1 for each kind of selection handled here. The cases are tried in
    // order: measure spread with Shift, then note, then chord or rest without a selected note,
    // then tie.
    int step = event->keyval == GDK_Up ? 1 : -1;
    KivChordOrRest *e = w->m_selected_chord_or_rest;
    KivNote *note = w->m_selected_note;
    if (note != nullptr && e != nullptr && (event->state & GDK_SHIFT_MASK)) {
        KivChordOrRest *chord = note->m_chord;
        // FALSE lets GTK offer the key to other handlers. The test comes before the list is
        // created, so a refusal leaves nothing to free and no step in the history.
        if (!chord->testMeasureSpread(step)) return FALSE;
        KivCommandList *list = new KivCommandList(w, chord->getSystem());
        KivCommand *spread = new KivChangeMeasureSpreadCommand(chord->m_measure, step);
        // The command is run by itself and then added, so the list must not be executed here as
        // well, or the spread would change twice. The other branches add first and execute the
        // list.
        spread->execute(false);
        list->addCommand(spread);
        // A spread affects more than one system's layout, so the positions are dropped and the
        // reposit names no page or system. The flag on the list records that this step needs the
        // full pass.
        w->setSystemsUnpositioned();
        w->reposit(list, nullptr, nullptr, false);
        list->m_full_reposit = true;
        w->m_command_history->addCommandList(list);
        w->repaint();
        return TRUE;
    }
    if (note != nullptr && e != nullptr) {
        // A refused move still consumes the key, and no empty step enters the history.
        if (!note->noConflict(step)) return TRUE;
        KivChordOrRest *chord = note->m_chord;
        KivCommandList *list = new KivCommandList(w, chord->getSystem());
        // A tie joins notes of the same pitch, so the ties on both sides are taken off in the same
        // list as the move and belong to the same history step.
        note->removeTies(list, BOTH_TIES, false);
        chord->removeConstraints(list);
        list->addCommand(new KivMoveNoteRelativeCommand(note, step));
        list->execute(false);
        w->reposit(list, chord->getPage(), chord->getSystem(), false);
        w->m_command_history->addCommandList(list);
        w->repaint();
        return TRUE;
    }
    if (e != nullptr) {
        KivCommandList *list = new KivCommandList(w, e->getSystem());
        // The command receives both the old and the new line. With m_line at 3, Up passes 3 and 4,
        // Down passes 3 and 2.
        list->addCommand(new KivRestMoveCommand(e, e->m_line, e->m_line + step));
        list->execute(false);
        w->reposit(list, e->getPage(), e->getSystem(), false);
        w->m_command_history->addCommandList(list);
        w->repaint();
        return TRUE;
    }
    KivNote *tie = w->m_selected_tie_note;
    if (tie != nullptr) {
        // The sign is opposite to step: Up changes the offset by -0.1, Down by 0.1. The same value
        // is tested first and then given to the command.
        double change = step > 0 ? -0.1 : 0.1;
        if (!tie->testTieOffset(change)) return TRUE;
        KivCommandList *list = new KivCommandList(w, tie->getSystem());
        list->addCommand(new KivChangeTieCommand(tie, change));
        list->execute(false);
        w->m_command_history->addCommandList(list);
        if (step > 0) w->reposit(nullptr, tie->getPage(), tie->getSystem(), false);
        w->repaint();
    }
    return TRUE;
}

// Works on the first thing found: the selected chord or rest, then the selected special measure,
// then the text cursor of a title that is not empty.
static void leftRightKey(KivMainWindow *w, GdkEventKey *event)
{
    bool left = event->keyval == GDK_Left;
    KivChordOrRest *e = w->m_selected_chord_or_rest;
    if (e != nullptr) {
        KivChordOrRest *next = left ? e->getPreviousChordOrRest() : e->getNextChordOrRest();
        // At either end of the chain the neighbour is null and the selection becomes empty.
        // Otherwise the first entry of a chord's note list becomes the selected note; a rest has
        // none. The toolbox is then updated to match.
        w->m_selected_chord_or_rest = next;
        w->m_selected_note = next != nullptr && next->isChord() && next->m_notes != nullptr
                                 ? (KivNote *) next->m_notes->data
                                 : nullptr;
        w->setToolboxFromSelection();
        w->repaint();
        return;
    }
    if (w->m_selected_spec_measure != nullptr) {
        w->move_spec_measure_to_left(w->m_selected_spec_measure, left ? -1 : 1);
        return;
    }
    KivPangoCairoText *title = w->m_score_info != nullptr ? w->m_score_info->m_title : nullptr;
    if (title != nullptr && title->getText() != nullptr && title->getText()[0] != '\0') {
        title->moveCursor(left ? -1 : 1);
        w->repaint();
    }
}

static void removeStaffElement(KivMainWindow *w, KivChordOrRest *e)
{
    bool adjust = false;
    // The question is asked for staff elements other than TYPE_STAFF_SIGN; for that type, adjust
    // stays false. Closing the dialog without Yes counts as No, but the element is removed either
    // way.
    if (e->m_type != TYPE_STAFF_SIGN) {
        GtkWidget *box = gtk_message_dialog_new(w->m_window, (GtkDialogFlags) (GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", gettext("Adjust notes ?"));
        adjust = KivDialogRunner::run(GTK_DIALOG(box), "question", gettext("Adjust notes ?")) == GTK_RESPONSE_YES;
        gtk_widget_destroy(box);
    }
    KivStaff *staff = e->getStaff();
    KivCommandList *list = new KivCommandList(w, e->getSystem());
    KivCommand *remove = new KivRemoveStaffElemCommand(w, staff != nullptr ? staff->m_staff_number : 0, e, adjust);
    remove->execute(false);
    list->addCommand(remove);
    list->m_full_reposit = true;
    w->setSystemsUnpositioned();
    w->reposit(list, nullptr, nullptr, false);
    w->m_command_history->addCommandList(list);
    // The selection must not keep pointing to an element that has just left the staff.
    w->m_selected_chord_or_rest = nullptr;
    w->m_selected_note = nullptr;
}

// Tries three targets in turn: a selected staff element, a selected free placeable, then a
// selected chord or grace note. A plain rest passes all three and stays.
static void backSpaceKey(KivMainWindow *w)
{
    if (w->m_selected_chord_or_rest != nullptr && w->m_selected_chord_or_rest->isStaffElement()) {
        removeStaffElement(w, w->m_selected_chord_or_rest);
        w->repaint();
        return;
    }
    KivFreeReplaceable *placeable = w->m_selected_free_placeable;
    if (placeable != nullptr) {
        w->m_selected_free_placeable = nullptr;
        // One whose insertion was undone hangs on no element's list: it is gone already.
        KivChordOrRest *anchor = placeable->m_element;
        if (anchor == nullptr || g_list_find(anchor->m_free_placeables, placeable) == nullptr) return;
        KivCommandList *list = new KivCommandList(w);
        // A slur or line goes with all its points.
        std::vector<KivFreeReplaceable *> parts;
        // The selected object is a single point, so the casts find out which slur or line it
        // belongs to. The parts are gathered first and removed afterwards, so the loop does not
        // walk the slur's own list while commands run.
        KivSlurPoint *slurPoint = dynamic_cast<KivSlurPoint *>(placeable);
        KivLinePoint *linePoint = dynamic_cast<KivLinePoint *>(placeable);
        if (slurPoint != nullptr && slurPoint->getSlur() != nullptr) {
            for (KivSlurPoint *p : slurPoint->getSlur()->m_points) parts.push_back(p);
        } else if (linePoint != nullptr && linePoint->m_line != nullptr) {
            KivLine *line = linePoint->m_line;
            int kind = line->getLineType();
            parts.push_back(line->m_start);
            // Only these two line types contribute a middle point. It is placed between start and
            // end, and a null one is skipped by the removal loop.
            if (kind == LINE_TYPE_ACCELERATO || kind == LINE_TYPE_RITARDANDO) parts.push_back(line->getMiddle());
            parts.push_back(line->m_end);
        } else {
            parts.push_back(placeable);
        }
        for (KivFreeReplaceable *part : parts) {
            if (part == nullptr || part->m_element == nullptr) continue;
            KivCommand *remove = new KivRemoveFreePlaceableCommand(part);
            remove->execute(false);
            list->addCommand(remove);
        }
        w->m_command_history->addCommandList(list);
        w->repaint();
        return;
    }
    KivChordOrRest *e = w->m_selected_chord_or_rest;
    if (e == nullptr || !(e->isChord() || e->isGrace())) return;
    KivCommandList *list = new KivCommandList(w, e->getSystem());
    e->removeAllTies(list, BOTH_TIES, false);
    // Collects what has been dealt with while the commands are gathered. Only the list cells are
    // freed, not the objects they point to.
    GList *handled = nullptr;
    e->collectFreePlaceableRemoveCommands(list, &handled, false);
    g_list_free(handled);
    if (e->isGrace()) list->addCommand(new KivEreaseChordOrRestCommand(e));
    else list->addCommand(new KivDeleteChordCommand(e));
    // Asked before the list is executed, while the chord still has its place among its neighbours.
    // The previous element becomes the selection and also supplies the page and system for the
    // reposit.
    KivChordOrRest *previous = e->getPreviousChordOrRest();
    w->m_selected_chord_or_rest = previous;
    w->m_selected_note = previous != nullptr && previous->isChord() && previous->m_notes != nullptr
                             ? (KivNote *) previous->m_notes->data
                             : nullptr;
    list->execute(false);
    w->m_command_history->addCommandList(list);
    w->m_selected_spec_measure = nullptr;
    if (previous != nullptr) w->reposit(list, previous->getPage(), previous->getSystem(), false);
    else w->reposit(list, nullptr, nullptr, false);
    w->repaint();
}

static void tupletKey(KivMainWindow *w, GdkEventKey *event, int value)
{
    KivChordOrRest *e = w->m_selected_chord_or_rest;
    if (e == nullptr) {
        KivResource::Info(gettext("please select a note or rest first"));
        return;
    }
    // Dotted elements are refused with a message before the voice is asked to change anything.
    if (e->m_dot_count != 0) {
        KivResource::Info(gettext("you cannot select an element with dot"));
        return;
    }
    // The Alt key is handed on as the first argument and the digit as the tuplet's value. A
    // missing voice is reported with the same message as a failed conversion.
    if (e->m_voice == nullptr || !e->m_voice->tryConvertToTuplet((event->state & GDK_MOD1_MASK) != 0, value, e))
        KivResource::Info(gettext("I'm not able to create a tuplet here"));
}

// The order of the tests sets the meaning of a key: playback ignores it, lyrics mode takes it
// whole, keyboard-insert mode sees it next, and only then come selection, page, tuplet, length and
// toolbox keys. Since the first match returns, moving a block can give a key another meaning.
gboolean KivMainWindow::key_press(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    (void) widget;
    KivMainWindow *w = (KivMainWindow *) data;
    if (KivResource::m_playing) return FALSE;
    if (w->m_lyrics_verse >= 0) return lyricsKey(w, event, w->m_lyrics_verse);

    bool keyboardInsert = keyboardInsertMode(w);
    if (keyboardInsert && keyboardInsertKey(w, event)) return TRUE;

    guint key = event->keyval;
    bool control = (event->state & GDK_CONTROL_MASK) != 0;
    if (key == GDK_Control_L || key == GDK_Control_R) {
        // The state set here is undone elsewhere: key_release and focus_out both clear
        // m_control_pressed, and the Shift cursor is replaced by setCursor on release.
        w->m_pointer_x = -1.0;
        w->m_control_pressed = true;
        w->repaint();
    } else if (key == GDK_Shift_L || key == GDK_Shift_R) {
        GdkWindow *window = w->m_drawing_area != nullptr ? gtk_widget_get_window(w->m_drawing_area) : nullptr;
        if (window != nullptr) gdk_window_set_cursor(window, w->m_hand_cursor);
    }

    if (!keyboardInsert) {
        switch (key) {
        case GDK_Up:
        case GDK_Down:
            return upDownKey(w, event);
        case GDK_Left:
        case GDK_Right:
            leftRightKey(w, event);
            return TRUE;
        case GDK_BackSpace:
            backSpaceKey(w);
            return TRUE;
        default:
            break;
        }
    }

    if (key == GDK_Page_Up || key == GDK_Page_Down) {
        if (w->m_page_spin != nullptr) {
            int page = (int) gtk_spin_button_get_value(GTK_SPIN_BUTTON(w->m_page_spin));
            // Page Up lowers the number: from page 3 it asks for 2, Page Down for 4. GTK keeps the
            // value within the spin button's range, so the first and last page need no test.
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(w->m_page_spin), page + (key == GDK_Page_Up ? -1 : 1));
        }
        return TRUE;
    }
    // Must stand before the note lengths, which use the same digits. Control+3 gives GDK_3 - GDK_0
    // = 3 as the value; Control+1 is not a tuplet and goes on to set WHOLE_NOTE.
    if (control && key >= GDK_2 && key <= GDK_9) {
        tupletKey(w, event, (int) (key - GDK_0));
        return TRUE;
    }
    unsigned int length = digitLength(key);
    if (length != 0 && (!control || key == GDK_1)) {
        KivResource::setNoteLengthButton(length);
        // The length button is set first, then the insertion runs, so one key press both chooses
        // the length and places the note. Outside keyboard-insert mode it only sets the button.
        if (keyboardInsert) w->insertFromKeyboard(event);
        return TRUE;
    }
    // Keypad 1 to 8 all select NOTE_4, whichever digit was pressed, and return before the toolbox
    // slots are looked up.
    if (isKeypadDigit(key)) {
        KivResource::setNoteLengthButton(NOTE_4);
        if (keyboardInsert) w->insertFromKeyboard(event);
        return TRUE;
    }
    int slot = KivToolbox::keypadSlot(key);
    if (slot > 0) {
        KivResource::toggleButton(slot);
        return TRUE;
    }
    switch (key) {
    case GDK_numbersign: KivResource::toggleSharp(); break;
    case GDK_minus: KivResource::toggleFlat(); break;
    case GDK_equal: KivResource::toggleNatural(); break;
    case GDK_period: KivResource::toggleDot(); break;
    case GDK_underscore: KivResource::toggleTie(); break;
    case GDK_r:
    case GDK_R: KivResource::toggleRest(); break;
    case GDK_comma: w->tieWithPrevious(); break;
    // Takes only the selected note out of its chord, whereas BackSpace removes the whole chord.
    case GDK_Delete:
        if (w->m_selected_chord_or_rest != nullptr && w->m_selected_note != nullptr)
            w->m_selected_chord_or_rest->ereaseNote(w->m_selected_note);
        break;
    default: break;
    }
    return TRUE;
}

// Releasing Control also clears the selection; focus_out resets just the flag and leaves the
// selection as it is.
gboolean KivMainWindow::key_release(GtkWidget *widget, GdkEventKey *event, gpointer data)
{
    (void) widget;
    KivMainWindow *w = (KivMainWindow *) data;
    if (event->keyval == GDK_Control_L || event->keyval == GDK_Control_R) {
        w->m_control_pressed = false;
        w->clearSelection();
        w->repaint();
    } else if (event->keyval == GDK_Shift_L || event->keyval == GDK_Shift_R) {
        w->setCursor();
    }
    return FALSE;
}

// A Control release that went to another window (a dialog opened by a Control shortcut)
// never reaches key_release.
gboolean KivMainWindow::focus_out(GtkWidget *widget, GdkEventFocus *event, gpointer data)
{
    (void) widget;
    (void) event;
    ((KivMainWindow *) data)->m_control_pressed = false;
    // FALSE lets GTK go on with its own handling of the focus change.
    return FALSE;
}

// Inserts at the pointer and then moves the pointer to the next element, so that repeated keys
// write one after another. The position before that move is stored for BackSpace in
// keyboardInsertKey.
void KivMainWindow::insertFromKeyboard(GdkEventKey *event)
{
    int x = 0, y = 0;
    if (m_drawing_area != nullptr) KivPointer::getPosition(m_drawing_area, &x, &y);
    m_keyboard_insert_pos.m_x = x;
    m_keyboard_insert_pos.m_y = y;
    int cursorX = x, cursorY = y;
    // Key 0 with copies of the coordinates: the call only picks staff and line if none are set,
    // and the insertion below still uses the real pointer position.
    moveKeyboardCursor(0, &cursorX, &cursorY);
    // Cleared before the attempt, so that after a failed insertion BackSpace does not delete the
    // chord of an earlier one.
    m_keyboard_insert_pos.m_chord = nullptr;
    KivChordOrRest *inserted = nullptr;
    bool rest = (event->state & GDK_MOD1_MASK) != 0;
    for (GList *l = m_pages; l != nullptr; l = l->next)
        if (((KivPage *) l->data)->insertOrErase(x, y, 0, nullptr, &inserted, rest)) break;
    if (inserted != nullptr) {
        m_keyboard_insert_pos.m_chord = inserted;
        KivChordOrRest *target = inserted->getNextChordOrRest();
        // At the end of a system the cursor continues with the first object of the next one. If
        // there is none either, the pointer stays where it is.
        if (target == nullptr) target = inserted->getFirstObjectInNextSystem();
        if (target != nullptr && target->getStaff() != nullptr && target->getPage() != nullptr) {
            m_keyboard_cursor_staff = target->getStaff();
            int targetX = (int) target->getPage()->getScreenXpos(target->m_xpos);
            // The line number is kept while the staff may change, so the cursor arrives at the
            // same line of the target's staff.
            int targetY = (int) m_keyboard_cursor_staff->getYposOfLine(m_keyboard_cursor_line);
            warpPointer(this, targetX, targetY);
        }
    }
    // Runs whether or not anything was inserted.
    KivResource::resetSomeButtons();
}
