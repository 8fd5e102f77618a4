// Placing free elements: the Insert and Dynamics actions that arm a placing kind for the next
// insert-mode click, and the element edits that act at once on the selection (slurs over a
// block, tuplets, stem flipping, beam customisation).

#include "mainwindow/KivMainWindow.h"

#include <libintl.h>

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "dialogs/KivChordDialog.h"
#include "dialogs/KivChordNameDialog.h"
#include "dialogs/KivClefConfigDialog.h"
#include "dialogs/KivKeysigDialog.h"
#include "dialogs/KivLinesDialog.h"
#include "dialogs/KivSignsDialog.h"
#include "dialogs/KivTempoDialog.h"
#include "dialogs/KivTextDialog.h"
#include "dialogs/KivTupletDialog.h"
#include "placeables/KivFreeText.h"
#include "placeables/KivLine.h"
#include "placeables/KivVolumeSign.h"
#include "resources/KivDialogRunner.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

// ---------------------------------------------------------------------------------------------
// The placing state

void KivMainWindow::prepareInsertion()
{
    if (m_insert_mode_erease_action != nullptr) setToggleActive(m_insert_mode_erease_action, true);
    g_main_context_iteration(nullptr, FALSE);
    KivResource::resetTieButton();
}

void KivMainWindow::armPlacing(int kind, intptr_t param)
{
    clearPlacing();
    m_placing_kind = kind;
    m_placing_param = param;
}

void KivMainWindow::clearPlacing()
{
    if (m_placing_kind == INSERT_CHORD_NAME) {
        g_free((char *) m_placing_param);
        g_free((char *) m_placing_modifier);
        g_free((char *) m_placing_extension);
        m_placing_modifier = 0;
        m_placing_extension = 0;
    }
    m_placing_kind = -1;
    m_placing_param = 0;
}

void KivMainWindow::prepareChordNameInsertion(char *root, char *modifier, char *extension, double size,
                                              double position)
{
    armPlacing(INSERT_CHORD_NAME, (intptr_t) root);
    m_placing_modifier = (intptr_t) modifier;
    m_placing_extension = (intptr_t) extension;
    m_placing_size = size;
    m_placing_position = position;
    prepareInsertion();
}

int KivMainWindow::tempoPlacingParam(unsigned int beatLength, bool dotted, int tempo)
{
    unsigned int beat = dotted ? beatLength * 3 / 720720 : beatLength / 360360;
    return (int) beat | (tempo << PLACING_HIGH_SHIFT);
}

int KivMainWindow::clefPlacingParam(int clef, int octaveShift)
{
    return ((octaveShift + PLACING_OCTAVE_SHIFT_BIAS) << PLACING_HIGH_SHIFT) | clef;
}

// ---------------------------------------------------------------------------------------------
// Arming actions without dialog

static void armVolume(gpointer data, int kind)
{
    KivMainWindow *w = (KivMainWindow *) data;
    if (w == nullptr) return;
    w->armPlacing(INSERT_VOLUME_SIGN, kind);
    w->prepareInsertion();
}

void KivMainWindow::dyn_ppp(GtkAction *, gpointer data) { armVolume(data, VOL_PPP); }
void KivMainWindow::dyn_pp(GtkAction *, gpointer data) { armVolume(data, VOL_PP); }
void KivMainWindow::dyn_p(GtkAction *, gpointer data) { armVolume(data, VOL_P); }
void KivMainWindow::dyn_mf(GtkAction *, gpointer data) { armVolume(data, VOL_MF); }
void KivMainWindow::dyn_sf(GtkAction *, gpointer data) { armVolume(data, VOL_SF); }
void KivMainWindow::dyn_mp(GtkAction *, gpointer data) { armVolume(data, VOL_MP); }
void KivMainWindow::dyn_sp(GtkAction *, gpointer data) { armVolume(data, VOL_SP); }
void KivMainWindow::dyn_f(GtkAction *, gpointer data) { armVolume(data, VOL_F); }
void KivMainWindow::dyn_ff(GtkAction *, gpointer data) { armVolume(data, VOL_FF); }
void KivMainWindow::dyn_fff(GtkAction *, gpointer data) { armVolume(data, VOL_FFF); }

void KivMainWindow::insert_accelerato(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    w->armPlacing(INSERT_ACCELERATION, LINE_TYPE_ACCELERATO);
    w->prepareInsertion();
}

void KivMainWindow::insert_ritardando(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    w->armPlacing(INSERT_ACCELERATION, LINE_TYPE_RITARDANDO);
    w->prepareInsertion();
}

void KivMainWindow::insert_spacer(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    // Spacers are drawn only while hidden elements are shown.
    if (w->m_show_hidden_action != nullptr) w->setToggleActive(w->m_show_hidden_action, true);
    // The parameter means nothing to a spacer and stays, unless it is a chord name's text.
    intptr_t param = w->m_placing_kind == INSERT_CHORD_NAME ? 0 : w->m_placing_param;
    w->armPlacing(INSERT_SPACER, param);
    w->prepareInsertion();
}

// ---------------------------------------------------------------------------------------------
// Arming actions with a dialog

void KivMainWindow::insert_clef(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    KivClefConfigDialog *dialog = new KivClefConfigDialog(w->m_window, 0, 0);
    bool accepted = false, adjust = false;
    int clef = 0, shift = 0;
    dialog->getValues(&accepted, &clef, &shift, &adjust);
    delete dialog;
    if (!accepted) return;
    w->armPlacing(TYPE_CLEF | ((adjust ? 1 : 0) << PLACING_ADJUST_SHIFT), clefPlacingParam(clef, shift));
    w->prepareInsertion();
}

void KivMainWindow::insert_keysig(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    KivKeysigDialog *dialog = new KivKeysigDialog(w->m_window, 0);
    bool accepted = false, adjust = false;
    int key = 0;
    dialog->getValues(&accepted, &key, &adjust);
    delete dialog;
    if (!accepted) return;
    w->armPlacing(TYPE_KEYSIG | ((adjust ? 1 : 0) << PLACING_ADJUST_SHIFT), key);
    w->prepareInsertion();
}

void KivMainWindow::insert_tempo(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    KivTempoDialog *dialog = new KivTempoDialog(w->m_window, false, NOTE_4, false, 120);
    bool accepted = false, dotted = false;
    unsigned int length = NOTE_4;
    int tempo = 120;
    dialog->getValues(&accepted, &length, &dotted, &tempo);
    delete dialog;
    if (!accepted) return;
    w->armPlacing(INSERT_TEMPO_SIGN, tempoPlacingParam(length, dotted, tempo));
    w->prepareInsertion();
}

void KivMainWindow::insert_lines(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    KivLinesDialog *dialog = new KivLinesDialog(w->m_window);
    bool accepted = false;
    int type = 0;
    dialog->getValues(&accepted, &type);
    delete dialog;
    if (!accepted) return;
    w->prepareInsertion();
    switch (type) {
    case LINE_TYPE_CRESCENDO:
    case LINE_TYPE_DECRESCENDO:
    case LINE_TYPE_OCTAVATION_UP1:
    case LINE_TYPE_OCTAVATION_UP2:
    case LINE_TYPE_OCTAVATION_DOWN1:
    case LINE_TYPE_OCTAVATION_DOWN2:
        w->armPlacing(INSERT_LINE, type);
        break;
    default:
        break;
    }
}

void KivMainWindow::insert_signs(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    KivSignsDialog *dialog = new KivSignsDialog(w->m_window);
    bool accepted = false;
    int kind = 0;
    dialog->getValues(&accepted, &kind);
    delete dialog;
    if (!accepted) return;
    w->prepareInsertion();
    if (kind == 1 || kind == 2) w->armPlacing(INSERT_FREE_SIGN, kind);
    else if (kind == 3 || kind == 4) w->armPlacing(TYPE_STAFF_SIGN, kind);
}

void KivMainWindow::insert_text(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    KivFreeTextSettings settings;
    settings.m_anchor = TEXT_ANCHOR_MID;
    KivTextDialog *dialog = new KivTextDialog(GTK_WIDGET(w->m_window), nullptr, settings);
    std::string text;
    bool accepted = dialog->getValues(&text, &settings);
    delete dialog;
    if (!accepted) return;
    delete w->m_pending_free_placeable;
    w->m_pending_free_placeable = nullptr;
    if (w->m_placing_kind == INSERT_FREE_TEXT) w->clearPlacing();
    if (text.empty()) return;
    w->m_pending_free_placeable = new KivFreeText(text.c_str(), w->m_drawing_area, settings);
    w->armPlacing(INSERT_FREE_TEXT, 0);
    w->prepareInsertion();
}

void KivMainWindow::insert_chord(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    if (KivResource::m_playing) return;
    KivChordDialog *dialog =
        new KivChordDialog(w->m_window, w, nullptr, CHORD_SHOW_DIAGRAM | CHORD_SHOW_TEXT);
    bool accepted = false;
    const KivChordDiagram *chord = nullptr;
    int byAlternativeName = 0, chordWord = 0;
    dialog->getValues(&accepted, &chord, &byAlternativeName, &chordWord);
    delete dialog;
    if (!accepted || chord == nullptr) return;
    w->armPlacing(INSERT_FREE_CHORD, (intptr_t) chord);
    w->m_placing_modifier = byAlternativeName;
    w->m_placing_extension = chordWord;
    w->prepareInsertion();
}

void KivMainWindow::insert_chord_name(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    if (KivResource::m_playing || chord_name_dialog_open || w->m_lyrics_verse >= 0) return;
    if (!KivDialogRunner::haveDisplay()) return;
    // The dialog stays open on its own, arming each change, until it is cancelled.
    new KivChordNameDialog(w, w->m_window, nullptr, nullptr, nullptr, -1.0, -1.0, true);
}

// ---------------------------------------------------------------------------------------------
// Slurs over the block selection

GList *KivMainWindow::slurChordsOfSelection()
{
    // The chords of the first chord's staff and voice; the copy buffer is left alone.
    GList *chords = nullptr;
    KivChordOrRest *first = nullptr;
    for (GList *l = m_selection_list; l != nullptr; l = l->next) {
        KivChordOrRest *e = (KivChordOrRest *) l->data;
        if (!e->isChord()) continue;
        if (first == nullptr) first = e;
        if (e->getStaff()->m_staff_number != first->getStaff()->m_staff_number) continue;
        if (e->m_voice->m_voice_nr != first->m_voice->m_voice_nr) continue;
        chords = g_list_prepend(chords, e);
    }
    chords = g_list_reverse(chords);
    if (g_list_length(chords) < 2) {
        g_list_free(chords);
        return nullptr;
    }
    return g_list_sort(chords, KivChordOrRest::compareMidiTimes);
}

void KivMainWindow::insertSlurOverSelection()
{
    if (m_rubber_band[2] < 2 || m_rubber_band[3] < 2) {
        KivResource::Info("Please create a selection rectangle first");
        return;
    }
    KivPage *page = nullptr;
    for (GList *l = m_pages; l != nullptr && page == nullptr; l = l->next)
        if (((KivPage *) l->data)->isXOnPage(m_rubber_band[0])) page = (KivPage *) l->data;
    // A band that starts beside the pages holds nothing to slur.
    if (page == nullptr) {
        KivResource::Info("Please create a selection rectangle first");
        return;
    }
    GList *chords = slurChordsOfSelection();
    page->insertSlur(m_rubber_band[0], m_rubber_band[1], chords);
    g_list_free(chords);
    m_rubber_band[2] = 0;
    m_rubber_band[3] = 0;
    repaint();
}

void KivMainWindow::insert_slur(GtkAction *, gpointer data)
{
    ((KivMainWindow *) data)->insertSlurOverSelection();
}

// ---------------------------------------------------------------------------------------------
// Tuplets

void KivMainWindow::insert_tuplet(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    if (KivResource::m_playing) return;
    KivChordOrRest *e = w->m_selected_chord_or_rest;
    if (e == nullptr) {
        KivResource::Info(gettext("please select a note or rest first"));
        return;
    }
    if (e->m_dot_count != 0) {
        KivResource::Info(gettext("you cannot select an element with dot"));
        return;
    }
    KivTupletDialog *dialog = new KivTupletDialog(w->m_window);
    bool accepted = false;
    int value = 3, method2 = 0;
    dialog->getValues(&accepted, &value, &method2);
    delete dialog;
    if (!accepted || e->m_voice == nullptr) return;
    if (!e->m_voice->tryConvertToTuplet(method2 != 0, value, e))
        KivResource::Info(gettext("I'm not able to create a tuplet here"));
}

void KivMainWindow::remove_tuplet(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    if (KivResource::m_playing) return;
    KivChordOrRest *e = w->m_selected_chord_or_rest;
    if (e == nullptr) {
        KivResource::Info(gettext("please select a note or rest first"));
        return;
    }
    if ((e->m_tuplet_val & TUPLET_VAL_MASK) == 0 || e->m_tuplet == nullptr || e->m_voice == nullptr) {
        KivResource::Info(gettext("selected element is not inside a tuplet"));
        return;
    }
    // The tuplet's elements give way to rests; nothing selected may point at them.
    w->clearSelection();
    e->m_voice->removeTuplet(e, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Stems and beams

void KivMainWindow::flip_stem(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    if (KivResource::m_playing) return;
    KivChordOrRest *chord = w->m_selected_chord_or_rest;
    if (chord == nullptr || !chord->isChord()) return;
    KivNote *note = chord->getFirstNote();
    if (note != nullptr && (note->m_note_head == GUITAR_NOTE || note->m_note_head == GUITAR_NOTE_NO_STEM)) return;
    KivSystem *system = chord->getSystem();
    KivCommandList *list = new KivCommandList(w, system);
    chord->flipStem(list);
    // A chord inside a beam flips nothing: no empty undo step.
    if (list->getNumberOfCommands() > 0) w->m_command_history->addCommandList(list);
    else delete list;
    w->reposit(nullptr, chord->getPage(), system, false);
    w->repaint();
}

KivChordOrRest *KivMainWindow::setBeamFlagsOfSelection()
{
    int voice = getCurrentVoice();
    KivChordOrRest *first = nullptr;
    for (GList *l = m_selection_list; l != nullptr && first == nullptr; l = l->next) {
        KivChordOrRest *e = (KivChordOrRest *) l->data;
        if (e->isChord() && e->m_voice != nullptr && e->m_voice->m_voice_nr == voice) first = e;
    }
    if (first == nullptr) return nullptr;
    KivCommandList *list = new KivCommandList(this, first->getSystem());
    first->m_voice->setBeamFlagsOf(list, m_selection_list, first);
    if (list->getNumberOfCommands() > 0) m_command_history->addCommandList(list);
    else delete list;
    return first;
}

void KivMainWindow::customize_beam(GtkAction *, gpointer data)
{
    KivMainWindow *w = (KivMainWindow *) data;
    if (KivResource::m_playing) return;
    if (w->m_rubber_band[2] > 2 && w->m_rubber_band[3] > 2 && w->m_selection_list != nullptr) {
        KivChordOrRest *chord = w->setBeamFlagsOfSelection();
        if (chord == nullptr) return;
        w->reposit(nullptr, chord->getPage(), chord->getSystem(), false);
        w->repaint();
        return;
    }
    KivChordOrRest *chord = w->m_selected_chord_or_rest;
    if (chord == nullptr || !chord->isChord() || chord->m_voice == nullptr) return;
    KivSystem *system = chord->getSystem();
    KivCommandList *list = new KivCommandList(w, system);
    chord->m_voice->isolate(list, chord);
    if (list->getNumberOfCommands() > 0) w->m_command_history->addCommandList(list);
    else delete list;
    w->reposit(nullptr, chord->getPage(), system, false);
    w->repaint();
}
