// The window's play, MIDI-input and record toggles, the hooks the replay engine and the
// MIDI keyboard call back, and the insertion of chords played on a MIDI keyboard.

#include "mainwindow/KivMainWindow.h"

#include "importers/KivMidiRecorder.h"
#include "resources/KivPointer.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"

namespace {

// A null action counts as switched off, so insertFromMidiKeyboard() can pass the window's action
// pointers without testing them first.
bool toggleState(GtkToggleAction *action)
{
    return action != nullptr && gtk_toggle_action_get_active(action);
}

}   // namespace

// GTK callback for the play toggle: data carries the window, and the toggle's new state decides
// whether toggleReplay() starts or stops.
void KivMainWindow::play(GtkAction *action, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr) return;
    if (KivResource::m_alsa_out_seq == nullptr) {
        KivResource::Info("Cannot replay because could not open ALSA sequencer");
        return;
    }
    window->toggleReplay(toggleState(GTK_TOGGLE_ACTION(action)));
}

// Starts or stops the replay for this window. m_playing is shared by all windows, so the branches
// first sort out whose replay is running, then which state is wanted.
void KivMainWindow::toggleReplay(bool on)
{
    m_last_shown_system = nullptr;
    // While another window owns the replay, this one can neither start nor stop it: switching on
    // makes the toggle spring back, switching off does nothing.
    if (KivResource::m_playing && KivResource::getMainWindow() != this) {
        if (on) setToggleActive(m_replay_action, false);
        return;
    }
    if (!on) {
        if (KivResource::m_playing) KivResource::stopReplay();
        return;
    }
    if (KivResource::m_playing) return;
    // Both MIDI toggles go off before the replay starts, because midi_input() and record_midi()
    // return at once while m_playing is set and could no longer stop their own work.
    setToggleActive(m_midi_record_action, false);
    setToggleActive(m_midi_input_action, false);
    // Replay highlights and follows the notes of the current window.
    KivResource::setMainWindow(this);
    prepareReplayTimeLine(false);
    KivResource::startReplay(m_selected_note, m_tempo_inverse);
}

// Brings the toggle in line with a replay that has ended. GTK emits "toggled" only if the state
// really changes, so a toggle that is already off causes no callback. The repaint redraws the
// score without the direct drawing of drawPlayingNotes().
void KivMainWindow::stopReplayToggle()
{
    if (m_replay_action != nullptr) gtk_toggle_action_set_active(m_replay_action, FALSE);
    repaint();
}

void KivMainWindow::resetActiveFlags()
{
    for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->resetActiveFlags();
}

// Draws the given notes straight onto the window, over what is already there, instead of
// repainting the score. Null entries in the array are skipped.
void KivMainWindow::drawPlayingNotes(KivNote **notes, int count)
{
    // The widget has no GDK window until it is realized, and a cairo context cannot be created
    // without one.
    if (m_drawing_area == nullptr || m_drawing_area->window == nullptr || count <= 0) return;
    cairo_t *cr = gdk_cairo_create(m_drawing_area->window);
    KivResource::setMusicFont(cr, m_zoom_level);
    // A scale of 50 draws at size 1.0, and a scale of 75 gives a factor of 1.5.
    const double s = m_current_scale / 50.0;
    cairo_scale(cr, s, s);
    for (int i = 0; i < count; i++) {
        KivNote *note = notes[i];
        if (note == nullptr) continue;
        // A grace note is drawn through its whole chord, other notes by themselves.
        if (note->m_chord != nullptr && note->m_chord->isGrace()) note->m_chord->draw(cr, nullptr);
        else note->draw(cr);
    }
    // The context from gdk_cairo_create() belongs to the caller and must be released on each call.
    cairo_destroy(cr);
}

// The window's tempo, changed by the tempo signs and tempo lines before the element.
double KivMainWindow::determineTempo(KivChordOrRest *element)
{
    // The pages are visited in order and each may alter this value. The walk ends once a page
    // reports the element as found, so tempo marks on later pages have no effect.
    double tempo = m_tempo_inverse;
    bool found = false;
    KivSystem *system = element != nullptr ? element->getSystem() : nullptr;
    for (GList *l = m_pages; l != nullptr && !found; l = l->next)
        ((KivPage *) l->data)->determineTempo(element, system, &tempo, &found);
    // An element that no page finds is treated as an internal error, not answered with a default
    // tempo.
    if (!found) KivResource::Abort("KivMainWindow::determineTempo");
    return tempo;
}

// ---------------------------------------------------------------------------------------------
// MIDI keyboard

void KivMainWindow::midi_input(GtkAction *action, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    if (!toggleState(GTK_TOGGLE_ACTION(action))) {
        KivResource::stopMidiInput();
        return;
    }
    // Recording and direct input exclude each other, so the record toggle goes off before input
    // starts; record_midi() does the same the other way round.
    window->setToggleActive(window->m_midi_record_action, false);
    KivResource::startMidiInput();
}

// Switches the input toggle off from code. If it was on, GTK emits "toggled", and a connected
// midi_input() then stops the input.
void KivMainWindow::resetMidiInput()
{
    if (m_midi_input_action != nullptr) gtk_toggle_action_set_active(m_midi_input_action, FALSE);
}

// Asks the pages in order and returns the first staff hit, or null if the point is on none. The
// line and the y values that findLine() also delivers are not needed here.
KivStaff *KivMainWindow::findStaffUnderPointer(int x, int y)
{
    for (GList *l = m_pages; l != nullptr; l = l->next) {
        double snappedY = 0.0, bottomY = 0.0;
        int line = 0;
        KivStaff *staff = nullptr;
        if (((KivPage *) l->data)->findLine(x, y, &snappedY, &line, &bottomY, &staff) && staff != nullptr)
            return staff;
    }
    return nullptr;
}

// Gives the MIDI channel of the staff under the pointer. Channel 0 is the fallback when there is
// no staff or its number lies outside the context table.
int KivMainWindow::getChannelUnderPointer()
{
    int x = 0, y = 0;
    KivPointer::getPosition(m_drawing_area, &x, &y);
    KivStaff *staff = findStaffUnderPointer(x, y);
    if (staff == nullptr || staff->m_staff_number < 0 || staff->m_staff_number >= MAX_STAFFS) return 0;
    return m_staff_contexts[staff->m_staff_number].m_midi_channel;
}

// Inserts the played pitches as one chord at the mouse pointer. The position and the keyboard
// cursor are updated before the toggles are tested, so they follow the pointer even when nothing
// is inserted.
void KivMainWindow::insertFromMidiKeyboard(int pitchCount, int *pitches)
{
    if (pitchCount <= 0) return;
    int x = 0, y = 0;
    KivPointer::getPosition(m_drawing_area, &x, &y);
    m_keyboard_insert_pos.m_x = x;
    m_keyboard_insert_pos.m_y = y;
    // moveKeyboardCursor() gets copies because it takes addresses; x and y must stay the raw
    // pointer position for the staff search and the insertion.
    int cursorX = x, cursorY = y;
    moveKeyboardCursor(0, &cursorX, &cursorY);
    if (findStaffUnderPointer(x, y) == nullptr) return;
    if (!toggleState(m_keyboard_insert_action) || !toggleState(m_insert_mode_erease_action)) return;
    // Cleared first, so that a failed insertion does not leave the chord of an earlier one behind.
    m_keyboard_insert_pos.m_chord = nullptr;
    for (GList *l = m_pages; l != nullptr; l = l->next) {
        KivChordOrRest *chord = nullptr;
        if (!((KivPage *) l->data)->insertOrErase(x, y, pitchCount, pitches, &chord, false)) continue;
        // A page can accept the insertion without handing back a chord. The pointer then stays
        // where it is, but the buttons are still reset and no further page is tried.
        if (chord != nullptr) {
            m_keyboard_insert_pos.m_chord = chord;
            moveKeyboardPointerAfter(chord);
        }
        KivResource::resetSomeButtons();
        break;
    }
}

// The pointer goes to the element after the chord (or the next system's first), on the
// keyboard cursor's line, so that the next chord played follows this one.
void KivMainWindow::moveKeyboardPointerAfter(KivChordOrRest *chord)
{
    KivChordOrRest *next = chord->getNextChordOrRest();
    if (next == nullptr) next = chord->getFirstObjectInNextSystem();
    // After the last element there is nowhere to go, and the pointer stays on the chord.
    if (next == nullptr) return;
    KivStaff *staff = next->getStaff();
    KivPage *page = next->getPage();
    if (staff == nullptr || page == nullptr) return;
    m_keyboard_cursor_staff = staff;
    const int x = (int) page->getScreenXpos(next->m_xpos);
    const int y = (int) staff->getYposOfLine(m_keyboard_cursor_line);
    KivPointer::warp(m_drawing_area, x, y);
}

// ---------------------------------------------------------------------------------------------
// Recording

void KivMainWindow::record_midi(GtkAction *action, gpointer data)
{
    KivMainWindow *window = (KivMainWindow *) data;
    if (window == nullptr || KivResource::m_playing) return;
    if (toggleState(GTK_TOGGLE_ACTION(action))) {
        window->setToggleActive(window->m_midi_input_action, false);
        window->setToggleActive(window->m_keyboard_insert_action, false);
        window->setToggleActive(window->m_insert_mode_erease_action, false);
        KivChordOrRest *element = window->m_selected_chord_or_rest;
        // A selected element presets the recorder: the meter comes from the window, key and
        // program from the element's staff, using its first voice. Tempo, volume and the other
        // settings keep their values, and without a selection nothing is preset.
        if (element != nullptr) {
            RecordSettings &settings = window->m_record_settings;
            settings.m_numerator = window->m_numerator;
            settings.m_denominator = window->m_denominator;
            KivStaff *staff = element->getStaff();
            if (staff != nullptr && staff->m_staff_number >= 0 && staff->m_staff_number < MAX_STAFFS) {
                const StaffContext &context = window->m_staff_contexts[staff->m_staff_number];
                settings.m_key = context.m_key_signature_number;
                settings.m_midi_program = context.m_voices[0].m_midi_program;
            }
        }
        window->startRecorder();
        return;
    }
    window->finishRecording();
}

// The take becomes a new window; a take that gives no score leaves none behind.
void KivMainWindow::finishRecording()
{
    // Without a recorder there is no take to finish, so switching the toggle off again does no
    // harm.
    if (m_midi_recorder == nullptr) return;
    stopRecorder();
    KivMainWindow *take = new KivMainWindow();
    take->createWindow(nullptr, m_docu_path);
    // The recorder must be stopped before the import and may be deleted only after it, since
    // do_import() reads the take from it.
    const bool imported = importRecording(take);
    deleteRecorder();
    if (!imported) {
        // Before the unused window is deleted it must be in the window list; anything else is
        // treated as an internal error.
        if (m_main_windows == nullptr) KivResource::Abort("KivMainWindow::toggle_record_midi(2)");
        if (g_list_find(m_main_windows, take) == nullptr) KivResource::Abort("KivMainWindow::toggle_record_midi(1)");
        delete take;
        return;
    }
    // Remembers the top staff of the take's first system, or null if the import left no page or
    // system.
    KivPage *page = take->m_pages != nullptr ? (KivPage *) take->m_pages->data : nullptr;
    KivSystem *system = page != nullptr ? page->getFirstSystem() : nullptr;
    KivResource::m_recorded_staff = system != nullptr ? system->getStaff(0) : nullptr;
}

// Replaces a recorder left from an earlier take, so that at most one exists, and starts a new one
// with the current settings.
void KivMainWindow::startRecorder()
{
    deleteRecorder();
    const RecordSettings &s = m_record_settings;
    m_midi_recorder = new KivMidiRecorder(s.m_numerator, s.m_denominator, s.m_key, s.m_midi_program, s.m_tempo,
                                          s.m_volume, s.m_triplet_recognition, s.m_force_piano, s.m_dont_split_tracks);
    m_midi_recorder->startRecording();
}

void KivMainWindow::stopRecorder()
{
    if (m_midi_recorder != nullptr) m_midi_recorder->stopRecording();
}

bool KivMainWindow::importRecording(KivMainWindow *take)
{
    if (m_midi_recorder == nullptr || take == nullptr) return false;
    return take->do_import(m_midi_recorder, nullptr, true);
}

// The pointer is cleared because the other recorder methods take null to mean that there is no
// recorder. Deleting null is harmless, so this may be called at any time.
void KivMainWindow::deleteRecorder()
{
    delete m_midi_recorder;
    m_midi_recorder = nullptr;
}
