// Lyrics mode (the Lyrics menu's verses, the typed text through the input method) and the
// window side of the lyrics editor: opening it, filling it and writing its verses back.

#include "mainwindow/KivMainWindow.h"

#include <cstring>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivChordNameDialog.h"
#include "dialogs/KivLyricsEditor.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"

namespace {

// Actions whose letter keys belong to the lyrics text while lyrics mode lasts.
const char *const LYRICS_MODE_ACTIONS[] = {"set_page_mode", "toggle_keyboard_insert_mode",
                                           "toggle_insert_erease_mode", "record_midi", "play"};

} // namespace

// Must run before m_lyrics_verse is set, since that field tells whether the accelerators are
// already off. GTK counts connects and disconnects, so switching from one verse to another must
// not disconnect a second time.
void KivMainWindow::enterLyricsMode()
{
    if (m_lyrics_verse >= 0) return;
    for (const char *name : LYRICS_MODE_ACTIONS) {
        GtkAction *action = findAction(name);
        // GTK can only connect or disconnect an accelerator for an action with an accel path;
        // leaveLyricsMode makes the same test, so the two stay balanced.
        if (action != nullptr && gtk_action_get_accel_path(action) != nullptr)
            gtk_action_disconnect_accelerator(action);
    }
}

void KivMainWindow::leaveLyricsMode()
{
    if (m_lyrics_verse < 0) return;
    for (const char *name : LYRICS_MODE_ACTIONS) {
        GtkAction *action = findAction(name);
        if (action != nullptr && gtk_action_get_accel_path(action) != nullptr)
            gtk_action_connect_accelerator(action);
    }
    // -1 means no lyrics mode. It is set before setCursor, which reads it to choose between pencil
    // and arrow.
    m_lyrics_verse = -1;
    setCursor();
}

// Verses count from 0, so the menu's first verse is 0. A call during lyrics mode just changes the
// verse, because enterLyricsMode then returns at once.
void KivMainWindow::startLyricsMode(int verse)
{
    if (chord_name_dialog_open) return;
    enterLyricsMode();
    m_lyrics_verse = verse;
    setCursor();
    repaint();
}

void KivMainWindow::lyrics_mode1(GtkAction *action, gpointer data)
{
    (void) action;
    ((KivMainWindow *) data)->startLyricsMode(0);
}

void KivMainWindow::lyrics_mode2(GtkAction *action, gpointer data)
{
    (void) action;
    ((KivMainWindow *) data)->startLyricsMode(1);
}

void KivMainWindow::lyrics_mode3(GtkAction *action, gpointer data)
{
    (void) action;
    ((KivMainWindow *) data)->startLyricsMode(2);
}

void KivMainWindow::lyrics_mode4(GtkAction *action, gpointer data)
{
    (void) action;
    ((KivMainWindow *) data)->startLyricsMode(3);
}

void KivMainWindow::lyrics_mode5(GtkAction *action, gpointer data)
{
    (void) action;
    ((KivMainWindow *) data)->startLyricsMode(4);
}

void KivMainWindow::lyrics_commit(GtkIMContext *context, gchar *text, gpointer data)
{
    (void) context;
    KivMainWindow *w = (KivMainWindow *) data;
    KivChordOrRest *e = w->m_selected_chord_or_rest;
    int verse = w->m_lyrics_verse;
    // An input method may commit late: without a selected element in lyrics mode it is dropped.
    if (e == nullptr || verse < 0 || text == nullptr) return;
    KivCommandList *list = new KivCommandList(w, e->getSystem());
    // A lone underscore is stored as a blank; other text goes to the element as typed.
    e->appendToLyrics(list, verse, strcmp(text, "_") == 0 ? " " : text);
    w->reposit(list, e->getPage(), e->getSystem(), false);
    // The hyphen has already been appended to this syllable. It also moves the selection on, so
    // that typing continues under the next chord, if there is one.
    if (strcmp(text, "-") == 0) {
        e->selectNextChord(0, verse != 0);
        if (w->m_selected_chord_or_rest != nullptr) w->m_selected_chord_or_rest->setLyricsCursor(verse, -2);
    }
    w->repaint();
    // The history takes over a list that holds commands; an empty one is deleted here, so that no
    // undo step without effect appears.
    if (list->m_commands != nullptr) w->m_command_history->addCommandList(list);
    else delete list;
}

void KivMainWindow::lyrics_editor(GtkAction *action, gpointer data)
{
    (void) action;
    ((KivMainWindow *) data)->openLyricsEditor();
}

void KivMainWindow::openLyricsEditor()
{
    if (KivResource::m_playing || m_lyrics_verse >= 0) return;
    KivChordOrRest *e = m_selected_chord_or_rest;
    // With several staves the selection tells which one to edit. A single staff needs no
    // selection, and staff 0 is taken.
    if (e == nullptr && m_staff_count > 1) {
        KivResource::Info("Please select a chord or rest");
        return;
    }
    int staff = 0;
    if (e != nullptr && e->getStaff() != nullptr) staff = e->getStaff()->m_staff_number;
    // The editor lives on its own until it closes.
    new KivLyricsEditor(m_window, this, staff);
}

void KivMainWindow::collectLyrics(KivLyricsEditor *editor, int staffNumber)
{
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->collectLyrics(editor, staffNumber);
}

// Gathers the changes of the pages in one list, so that a single undo takes back the whole edit.
// The systems are marked unpositioned before reposit, since new text can change the spacing
// anywhere in the score.
void KivMainWindow::setLyrics(KivLyricsEditor *editor, int staffNumber)
{
    KivCommandList *list = new KivCommandList(this);
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->setLyrics(list, editor, staffNumber);
    setSystemsUnpositioned();
    list->m_full_reposit = true;
    reposit(list, nullptr, nullptr, false);
    m_command_history->addCommandList(list);
    repaint();
}

void KivMainWindow::closeLyricsEditors()
{
    // Takes the head anew in each round, because detach changes the list and a saved next pointer
    // could be stale. Removing an editor that is already gone does nothing.
    while (m_lyrics_editors != nullptr) {
        KivLyricsEditor *editor = (KivLyricsEditor *) m_lyrics_editors->data;
        editor->detach();
        // detach takes it out of the list; never loop on one that stayed.
        m_lyrics_editors = g_list_remove(m_lyrics_editors, editor);
    }
}
