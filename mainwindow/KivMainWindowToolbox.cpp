// Toolbox coupling: the toolbox buttons' action codes applied to the selection as undo steps,
// and the toolbox buttons set from the selected chord or rest.

#include "mainwindow/KivMainWindow.h"

#include "commands/KivChangeChordOrRestStatusCommand.h"
#include "commands/KivChangeNoteHeadCommand.h"
#include "commands/KivChangeNoteStatusCommand.h"
#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivUnTieForwardCommand.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivPage.h"
#include "score/KivScoreConstants.h"

namespace {

// Carries the toolbox state over to the selected chord, rest or note, and the selection's state
// back to the toolbox. Each edit first checks that a suitable element is selected and that the
// mode allows editing, then wraps one command in a command list, executes it, hands it to the
// history and repaints. Length and dots take another way, through the pages.
// setToolboxFromSelection goes in the opposite direction and changes no score data.
constexpr unsigned int TOOLBOX_STATUS_BITS = 0x3e0ffff0u;
// The exact complement of the mask above, so in a combined status each bit comes from one source.
// An element status of 0x80000011 with a toolbox status of 0x20 gives 0x80000001 | 0x20 =
// 0x80000021.
constexpr unsigned int ELEMENT_STATUS_BITS = 0xc1f0000fu;

} // namespace

// In insert/erase mode the buttons only set the next insertion, unless Control is held.
static bool selectionEditable(KivMainWindow *w)
{
    bool insertMode = w->m_insert_mode_erease_action != nullptr &&
                      gtk_toggle_action_get_active(w->m_insert_mode_erease_action);
    // A window without the toggle action counts as not being in insert mode, so editing is
    // allowed.
    return !insertMode || w->m_control_pressed;
}

void KivMainWindow::setLengthFromToolbox()
{
    if (KivResource::m_playing || m_selected_chord_or_rest == nullptr || !m_selected_chord_or_rest->isChord())
        return;
    if (KivResource::getCurrentLength() <= STROKEN_GRACE || !selectionEditable(this)) return;
    // The pages are asked in turn until one reports that it changed the element.
    for (GList *l = m_pages; l != nullptr; l = l->next)
        if (((KivPage *) l->data)->changeLengthOfElement(m_selected_chord_or_rest)) break;
}

// Dots take the same path as a length change, so they obey the same conditions and rests are left
// alone.
void KivMainWindow::setDotsFromToolbox()
{
    setLengthFromToolbox();
}

void KivMainWindow::setChordStatusFromToolbox()
{
    KivChordOrRest *e = m_selected_chord_or_rest;
    if (e == nullptr || !(e->isChord() || e->isRest())) return;
    if (KivResource::getCurrentLength() <= STROKEN_GRACE || !selectionEditable(this)) return;
    KivCommandList *list = new KivCommandList(this, e->getSystem());
    // A rest keeps only its fermata, hidden and placed bits (the element's own setter).
    list->addCommand(new KivChangeChordOrRestStatusCommand(
        e, (e->m_status & ELEMENT_STATUS_BITS) | (KivResource::getStatus() & TOOLBOX_STATUS_BITS)));
    list->execute(false);
    m_command_history->addCommandList(list);
    repaint();
}

void KivMainWindow::setNoteStatusFromToolbox()
{
    if (m_selected_note == nullptr || m_selected_chord_or_rest == nullptr || !selectionEditable(this)) return;
    KivNote *note = m_selected_note;
    KivCommandList *list = new KivCommandList(this, note->getSystem());
    // Replaces just the accidental bits; the rest of the note's status is kept.
    list->addCommand(new KivChangeNoteStatusCommand(
        note, (note->m_status & ~ACCIDENTAL_MASK) | (KivResource::getStatus() & ACCIDENTAL_MASK)));
    m_command_history->addCommandList(list);
    list->execute(false);
    repaint();
}

void KivMainWindow::setNoteHeadFromToolbox()
{
    KivChordOrRest *e = m_selected_chord_or_rest;
    if (KivResource::m_playing || e == nullptr || !e->isChord()) return;
    if (KivResource::getCurrentLength() <= STROKEN_GRACE || !selectionEditable(this)) return;
    int head = KivResource::getNoteHead();
    // An unchanged head stops here, so that no undo step without effect is recorded.
    if (m_selected_note == nullptr || m_selected_note->m_note_head == head) return;
    KivCommandList *list = new KivCommandList(this, e->getSystem());
    list->addCommand(new KivChangeNoteHeadCommand(m_selected_note, head));
    list->execute(false);
    m_command_history->addCommandList(list);
    repaint();
}

// Acts when the tie button is off and the selected note still has a forward tie, that is, when the
// button was released on a tied note.
void KivMainWindow::untieFromToolbox()
{
    if (KivResource::getTiedMode() || m_selected_note == nullptr || m_selected_note->m_tied_forward == nullptr)
        return;
    KivSystem *system = m_selected_chord_or_rest != nullptr ? m_selected_chord_or_rest->getSystem()
                                                            : m_selected_note->getSystem();
    KivCommandList *list = new KivCommandList(this, system);
    list->addCommand(new KivUnTieForwardCommand(m_selected_note, m_selected_note->m_tied_forward));
    m_command_history->addCommandList(list);
    list->execute(false);
    repaint();
}

void KivMainWindow::setToolboxFromSelection()
{
    KivChordOrRest *e = m_selected_chord_or_rest;
    if (e == nullptr) return;
    bool rest = e->isRest();
    // For a rest, a note that is still selected is ignored, and the note values passed on are 0
    // and false. With nothing selected the buttons stay as they are.
    KivNote *note = rest ? nullptr : m_selected_note;
    KivResource::setButtons(e->m_length, e->m_dot_count, e->m_status, note != nullptr ? note->m_status : 0, rest,
                            note != nullptr && note->m_tied_forward != nullptr,
                            note != nullptr ? note->m_note_head : 0);
}

void KivMainWindow::resetToolbox()
{
    KivResource::resetButtons();
}

void KivMainWindow::clearToolbox()
{
    KivResource::resetSomeButtons();
}
