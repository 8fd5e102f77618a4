// The editing modes: insert/erase, page and keyboard-insert toggles, the view cursor and
// tying to the previous chord, which the pointer and keys share.

#include "mainwindow/KivMainWindow.h"

#include "dialogs/KivChordNameDialog.h"

#include "score/KivChordOrRest.h"
#include "score/KivNote.h"

// Page mode wins over lyrics mode, and the arrow is left for the rest. The drawing area has no
// GdkWindow until it is realized, so an early call does nothing; callers change the mode first and
// then call this.
void KivMainWindow::setCursor()
{
    if (m_drawing_area == nullptr) return;
    GdkWindow *window = gtk_widget_get_window(m_drawing_area);
    if (window == nullptr) return;
    GdkCursor *cursor = m_lyrics_verse >= 0 ? m_pencil_cursor : m_arrow_cursor;
    if (isPageMode()) cursor = m_hand_cursor;
    gdk_window_set_cursor(window, cursor);
}

void KivMainWindow::tieWithPrevious()
{
    // In keyboard insert mode the chord at the insert position is meant, and a selection is
    // ignored even when that position has no chord.
    if (m_keyboard_insert_action != nullptr && gtk_toggle_action_get_active(m_keyboard_insert_action)) {
        if (m_keyboard_insert_pos.m_chord != nullptr) m_keyboard_insert_pos.m_chord->tieToPrevious();
        return;
    }
    if (m_selected_chord_or_rest != nullptr && m_selected_note != nullptr) m_selected_note->tieChordToPrevious();
}

void KivMainWindow::toggle_insert_erease_mode(GtkAction *action, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    if (w->m_avoid_feedback) return;
    if (gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(action))) {
        // gtk_toggle_action_set_active runs the toggled handler of the other action at once. The
        // flag makes such handlers that test it return early, and it must be cleared again or
        // later clicks would be ignored.
        w->m_avoid_feedback = true;
        if (w->m_shift_action != nullptr) gtk_toggle_action_set_active(w->m_shift_action, FALSE);
        if (w->m_midi_record_action != nullptr) gtk_toggle_action_set_active(w->m_midi_record_action, FALSE);
        w->m_avoid_feedback = false;
        KivResource::resetSomeButtons();
        KivResource::resetTieButton();
        w->clearSelection();
    }
    w->setCursor();
    w->repaint();
}

void KivMainWindow::set_page_mode(GtkAction *action, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    if (w->m_avoid_feedback) return;
    // Page mode and insert mode exclude each other. With the flag set, the insert handler skips
    // its own work, so setCursor below has to update the cursor for both.
    if (gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(action)) && w->m_insert_mode_erease_action != nullptr) {
        w->m_avoid_feedback = true;
        gtk_toggle_action_set_active(w->m_insert_mode_erease_action, FALSE);
        w->m_avoid_feedback = false;
    }
    w->setCursor();
}

void KivMainWindow::toggle_keyboard_insert_mode(GtkAction *action, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    // Only switching on does something; switching off leaves the insert position as it was.
    if (KivResource::m_playing || !gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(action))) return;
    if (chord_name_dialog_open) return;
    if (w->m_midi_record_action != nullptr) gtk_toggle_action_set_active(w->m_midi_record_action, FALSE);
    // Coordinates of -1 and a null chord stand for no position yet, so tieWithPrevious finds
    // nothing to tie until a chord has been set.
    w->m_keyboard_insert_pos.m_x = -1;
    w->m_keyboard_insert_pos.m_y = -1;
    w->m_keyboard_insert_pos.m_chord = nullptr;
}
