// Score-wide edits: transposition, hiding rests, respelling black-key notes, the upbeat and
// the brace, bracket and connected-bar-line marks.
#include "mainwindow/KivMainWindow.h"

#include <vector>

#include "commands/KivChangeUpbeadCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivNoteSpellings.h"
#include "commands/KivRespellCommand.h"
#include "commands/KivTransposeCommand.h"
#include "dialogs/KivSelectorDialog.h"
#include "resources/KivDialogRunner.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

// A block counts only if the rubber band's last two values both exceed 2 and elements are
// selected: values of 2 and 40 are no block, 3 and 40 are.
bool KivMainWindow::hasBlockSelection() {
    return m_rubber_band[2] > 2 && m_rubber_band[3] > 2 && m_selection_list != nullptr;
}

// A score-wide step: everything laid out anew, undo and redo likewise.
static void finishWideStep(KivMainWindow *window, KivCommandList *list) {
    list->m_full_reposit = true;
    // The systems are marked as unpositioned before reposit(), so that it lays them all out again
    // and not just part of the score.
    window->setSystemsUnpositioned();
    window->reposit(list, nullptr, nullptr, false);
    // From here the history holds the list; the callers do not touch it after this function.
    window->m_command_history->addCommandList(list);
    window->repaint();
}

// Asks for the interval and the staffs, then transposes as one undoable step. Each way out before
// the list is created leaves score and history unchanged.
void KivMainWindow::transpose(GtkAction *action, gpointer data) {
    (void) action;
    KivMainWindow *window = (KivMainWindow *) data;
    // One byte per staff, set through the dialog. The extra byte keeps the buffer from being empty
    // when the score has no staffs.
    std::vector<unsigned char> flags((size_t) window->m_staff_count + 1, 0);
    bool offered = window->hasBlockSelection();
    KivSelectorDialog dialog(window->m_window, true, flags.data(), offered, window->m_staff_contexts,
                             window->m_staff_count);
    bool accepted = false, useSelection = false;
    int semitones = 0;
    dialog.getValues(&accepted, &semitones, &useSelection);
    if (!accepted || semitones == 0) return;
    bool anyStaff = false;
    for (int i = 0; i < window->m_staff_count; i++) anyStaff = anyStaff || flags[(size_t) i];
    if (!anyStaff) return;
    // The answer counts only if a block was there to be offered when the dialog opened.
    useSelection = useSelection && offered;
    KivCommandList *list = new KivCommandList(window);
    if (window->m_selection_list != nullptr) KivChordOrRest::removeTiesOutsideGroup(list, window->m_selection_list);
    KivTransposeCommand *command =
        new KivTransposeCommand(window, semitones, window->m_staff_count, (const char *) flags.data(),
                                useSelection ? window->m_selection_list : nullptr);
    // The command changes the score here and joins the list afterwards, so the list records work
    // already done.
    command->execute(false);
    list->addCommand(command);
    finishWideStep(window, list);
}

// Hides or shows rests as one step. With a block selection it goes through the selected elements,
// in the current voice or in all voices; otherwise the current voice is handled page by page.
void KivMainWindow::hideRestsOf(bool unhide, bool allVoices) {
    if (KivResource::m_playing) return;
    KivCommandList *list = new KivCommandList(this);
    int voice = getCurrentVoice();
    if (hasBlockSelection()) {
        for (GList *l = m_selection_list; l != nullptr; l = l->next) {
            KivChordOrRest *element = (KivChordOrRest *) l->data;
            // An element without a voice is skipped unless all voices are wanted, because it has
            // no voice number to compare.
            if (allVoices || (element->m_voice != nullptr && element->m_voice->m_voice_nr == voice))
                element->hideRest(list, unhide);
        }
    } else if (!allVoices) {
        // Stays -1 unless the selected element has a staff; the pages receive it together with the
        // voice.
        int staff = -1;
        if (m_selected_chord_or_rest != nullptr && m_selected_chord_or_rest->getStaff() != nullptr)
            staff = m_selected_chord_or_rest->getStaff()->m_staff_number;
        for (GList *l = m_pages; l != nullptr; l = l->next) ((KivPage *) l->data)->hideRests(list, unhide, staff, voice);
    }
    finishWideStep(this, list);
}

void KivMainWindow::hide_rests(GtkAction *, gpointer data) { ((KivMainWindow *) data)->hideRestsOf(false, false); }

void KivMainWindow::unhide_rests(GtkAction *, gpointer data) { ((KivMainWindow *) data)->hideRestsOf(true, false); }

void KivMainWindow::hide_rests_of_all_voices(GtkAction *, gpointer data) {
    ((KivMainWindow *) data)->hideRestsOf(false, true);
}

void KivMainWindow::unhide_rests_of_all_voices(GtkAction *, gpointer data) {
    ((KivMainWindow *) data)->hideRestsOf(true, true);
}

// Respells black-key notes on the chosen staffs, as sharps for 1 and as flats for -1. The dialog
// is opened without transposition, so no semitone value is fetched from it.
void KivMainWindow::setHalfsOfSelection(int sharpsOrFlats) {
    if (KivResource::m_playing) return;
    std::vector<unsigned char> flags((size_t) m_staff_count + 1, 0);
    bool offered = hasBlockSelection();
    KivSelectorDialog dialog(m_window, false, flags.data(), offered, m_staff_contexts, m_staff_count);
    bool accepted = false, useSelection = false;
    dialog.getValues(&accepted, nullptr, &useSelection);
    if (!accepted) return;
    // Null means that no block limits the change; the staff flags are passed in both cases.
    GList *elements = useSelection && offered ? m_selection_list : nullptr;
    KivCommandList *list = new KivCommandList(this);
    // The accidentals that key and measure imply go without commands: the step keeps them.
    KivNoteSpellings *spellings = new KivNoteSpellings();
    // The spellings must be taken before the pages change anything and compared afterwards. Taken
    // later, they would already hold the new state, and undo would have nothing to return to.
    spellings->take(this, (const char *) flags.data(), m_staff_count, elements);
    for (GList *l = m_pages; l != nullptr; l = l->next)
        ((KivPage *) l->data)->setHalfsTo(list, sharpsOrFlats, (const char *) flags.data(), elements);
    spellings->recordChanges(true);
    list->addCommand(new KivRespellCommand(spellings));
    finishWideStep(this, list);
}

void KivMainWindow::set_all_halfs_to_sharp(GtkAction *, gpointer data) {
    ((KivMainWindow *) data)->setHalfsOfSelection(1);
}

void KivMainWindow::set_all_halfs_to_flat(GtkAction *, gpointer data) {
    ((KivMainWindow *) data)->setHalfsOfSelection(-1);
}

// Makes an upbeat from the selected element in one of two ways. With giveStart false the element
// becomes the start of the first full measure; with giveStart true the music before it is removed
// and the score begins with it.
void KivMainWindow::setUpbeatAt(bool giveStart) {
    if (KivResource::m_playing || m_selected_chord_or_rest == nullptr) return;
    KivPage *page = m_pages != nullptr ? (KivPage *) m_pages->data : nullptr;
    KivSystem *first = page != nullptr ? page->getFirstSystem() : nullptr;
    // MIDI times restart in every system: only the first system holds the first measure.
    if (first == nullptr || m_selected_chord_or_rest->getSystem() != first) return;
    unsigned long long measure = (unsigned long long) getPlainMeasureDuration();
    unsigned long long t = m_selected_chord_or_rest->m_midi_time;
    // The element must lie inside the first measure. This also keeps measure - t above zero and
    // rules out a modulo by zero.
    if (measure == 0 || t >= measure) return;
    if (!giveStart) {
        // The element starts the first full measure; at the first beat nothing changes.
        unsigned int upbeat = (unsigned int) ((measure - t) % measure);
        if (upbeat == 0) return;
        KivCommandList *list = new KivCommandList(this);
        KivChangeUpbeadCommand *command = new KivChangeUpbeadCommand(this, upbeat);
        command->execute(false);
        list->addCommand(command);
        computeIndents();
        computeMeasureTimes(list);
        m_command_history->addCommandList(list);
        list->m_full_reposit = true;
        computeSystemIndent();
        setSystemsUnpositioned();
        reposit(list, nullptr, nullptr, false);
        repaint();
        return;
    }
    // The voices already start at the old upbeat: only the ticks up to the element go.
    if (t <= m_upbeat_inverse) return;
    KivCommandList *list = new KivCommandList(this);
    // On failure the list is thrown away before it is executed or reaches the history, and the
    // user is told why.
    if (!first->removeUpbeatStart(list, t - m_upbeat_inverse)) {
        delete list;
        KivDialogRunner::runMessage(GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                    "Upbeat not possible here because note structures must be destroyed", m_window);
        return;
    }
    // The removal runs first and the MIDI times are assigned anew. The upbeat command joins the
    // list only after this call, having been executed on its own, so it does not run twice.
    list->execute(false);
    first->assignMidiTimes();
    KivChangeUpbeadCommand *command = new KivChangeUpbeadCommand(this, (unsigned int) t);
    command->execute(false);
    list->addCommand(command);
    computeIndents();
    // The times are assigned a second time because the upbeat has changed since the first.
    first->assignMidiTimes();
    m_command_history->addCommandList(list);
    list->m_full_reposit = true;
    computeSystemIndent();
    setSystemsUnpositioned();
    reposit(list, nullptr, nullptr, false);
    repaint();
}

void KivMainWindow::set_upbeat_measure(GtkAction *, gpointer data) { ((KivMainWindow *) data)->setUpbeatAt(false); }

void KivMainWindow::set_upbeat_start(GtkAction *, gpointer data) { ((KivMainWindow *) data)->setUpbeatAt(true); }

// Clears the marks of groups that touch the selected staff range, for the kinds given by the two
// masks. It returns false if a group encloses the range.
bool KivMainWindow::removeGroupMarks(int startBits, int endBits) {
    int f = KivResource::m_sel_first_staff, l = KivResource::m_sel_last_staff;
    int n = m_staff_count;
    // Finds the next staff below i that carries at least one of the bits, or gives -1. Staff i
    // itself is not looked at.
    auto firstAfter = [&](int i, int bits) {
        for (int k = i + 1; k < n; k++)
            if (m_staff_contexts[k].m_flags & bits) return k;
        return -1;
    };
    // A group that starts before the range and ends after it encloses the range.
    for (int i = 0; i < f && i < n; i++) {
        if (!(m_staff_contexts[i].m_flags & startBits)) continue;
        int k = firstAfter(i, endBits);
        // With staffs 2 to 3 selected, a group from 1 to 5 encloses them and the call fails. This
        // test comes before any flag is cleared, so a refusal leaves the marks as they were.
        if (k >= 0 && k > l) return false;
    }
    for (int j = f; j <= l && j < n; j++) {
        if (j < 0) continue;
        // A group that starts in the range loses its end mark too, even beyond the range: with 2
        // to 3 selected, a group from 3 to 6 loses its start at 3 and its end at 6.
        if (m_staff_contexts[j].m_flags & startBits) {
            int k = firstAfter(j, endBits);
            if (k >= 0) m_staff_contexts[k].m_flags &= ~endBits;
            m_staff_contexts[j].m_flags &= ~startBits;
        }
        if (m_staff_contexts[j].m_flags & endBits) {
            for (int k = j - 1; k >= 0; k--) {
                if (m_staff_contexts[k].m_flags & startBits) {
                    m_staff_contexts[k].m_flags &= ~startBits;
                    break;
                }
            }
        }
    }
    return true;
}

// Connected bar lines have their own bits, so braces and brackets stay as they are.
bool KivMainWindow::removeConnectionMarks() { return removeGroupMarks(CON_BAR_START, CON_BAR_END); }

// 0 bracket, 1 brace, 2 connected bar lines, 3 remove the group.
void KivMainWindow::setGroupMark(int kind) {
    int f = KivResource::m_sel_first_staff, l = KivResource::m_sel_last_staff;
    // Both ends of the range are used as indexes into the staff contexts below, so each must be an
    // existing staff.
    if (KivResource::m_playing || f < 0 || l < 0 || f >= m_staff_count || l >= m_staff_count) return;
    switch (kind) {
    case 0:
        // A bracket replaces braces as well as brackets in the range. If a group encloses the
        // range, nothing is changed.
        if (!removeGroupMarks(BRACE_START | BRACKET_START, BRACE_END | BRACKET_END)) return;
        m_staff_contexts[f].m_flags |= BRACKET_START;
        m_staff_contexts[l].m_flags |= BRACKET_END;
        break;
    case 1:
        removeGroupMarks(BRACE_START, BRACE_END);
        m_staff_contexts[f].m_flags |= BRACE_START;
        m_staff_contexts[l].m_flags |= BRACE_END;
        break;
    case 2:
        // Connecting bar lines takes at least two staffs, so a range of one staff is refused
        // before any old mark is removed.
        if (l <= f || !removeConnectionMarks()) return;
        m_staff_contexts[f].m_flags |= CON_BAR_START;
        m_staff_contexts[l].m_flags |= CON_BAR_END;
        // This kind only needs a repaint; the other kinds go on to compute the indents and lay out
        // the score again.
        repaint();
        return;
    default:
        removeGroupMarks(BRACE_START | BRACKET_START, BRACE_END | BRACKET_END);
        removeConnectionMarks();
        break;
    }
    computeIndents();
    reposit(nullptr, nullptr, nullptr, false);
    repaint();
}

void KivMainWindow::set_bracket(GtkAction *, gpointer data) { ((KivMainWindow *) data)->setGroupMark(0); }

void KivMainWindow::set_brace(GtkAction *, gpointer data) { ((KivMainWindow *) data)->setGroupMark(1); }

void KivMainWindow::set_connected(GtkAction *, gpointer data) { ((KivMainWindow *) data)->setGroupMark(2); }

void KivMainWindow::remove_element(GtkAction *, gpointer data) { ((KivMainWindow *) data)->setGroupMark(3); }
