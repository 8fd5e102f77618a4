// Piano-roll drags of an instrument's notes: the hit test, the press that picks the note and
// the kind of drag, and the release that records the change as an undoable step.

#include "importers/KivIdiotsInstrument.h"

#include "importers/KivChangeIdNoteCommand.h"
#include "importers/KivIdiotsCommandHistory.h"
#include "importers/KivIdiotsCommandList.h"
#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsNote.h"
#include "importers/KivPianoRoll.h"

// A press and its release work as a pair that share m_dragged_note and the editor's m_drag_mode.
// startDrag tests the valid notes of the first voice and stores the pick and the kind of drag;
// finishDrag turns the editor's drag distance into new times and pitch and puts them into a
// command. The press therefore has to come first, and a release without a picked note changes
// nothing.
bool KivIdiotsNote::hitTest(double x, double y, double zoom, double scrollX, double scrollY) const
{
    return KivPianoRoll::hitTest(m_start, m_end, m_pitch, x, y, zoom, scrollX, scrollY);
}

// The last note hit in list order is taken.
void KivIdiotsInstrument::startDrag(double x, double y, double zoom, double scrollX, double scrollY)
{
    m_dragged_note = nullptr;
    for (GList *l = m_voices[0]; l != nullptr; l = l->next) {
        KivIdiotsNote *note = (KivIdiotsNote *) l->data;
        if (note->m_valid && note->hitTest(x, y, zoom, scrollX, scrollY)) m_dragged_note = note;
    }
    if (m_editor == nullptr) return;
    m_editor->m_drag_mode =
        m_dragged_note == nullptr
            ? KivPianoRoll::DRAG_NONE
            : KivPianoRoll::dragModeAt(m_dragged_note->m_start, m_dragged_note->m_end, x, zoom, scrollX);
}

void KivIdiotsInstrument::finishDrag(double zoom, double scrollX, double scrollY)
{
    (void) scrollX;
    (void) scrollY;
    KivIdiotsNote *note = m_dragged_note;
    m_dragged_note = nullptr;
    // The list may have changed since the press, so the pointer is looked up in the voice before
    // anything is read through it.
    if (note == nullptr || m_editor == nullptr || g_list_find(m_voices[0], note) == nullptr) return;
    const int mode = m_editor->m_drag_mode;
    if (mode == KivPianoRoll::DRAG_NONE) return;
    unsigned long long start = note->m_start, end = note->m_end;
    KivPianoRoll::draggedTimes(mode, note->m_start, note->m_end, m_editor->m_drag_dx, zoom, m_editor->m_grid_divisor,
                               &start, &end);
    int pitch = note->m_pitch;
    // Dragging one end of a note leaves its pitch alone, even when the mouse also moved
    // vertically.
    if (mode == KivPianoRoll::DRAG_MOVE) pitch = KivPianoRoll::draggedPitch(pitch, m_editor->m_drag_dy);
    KivChangeIdNoteCommand *command = new KivChangeIdNoteCommand(note, start, end, pitch);
    command->execute(false);
    KivIdiotsCommandList *list = new KivIdiotsCommandList(m_editor);
    list->append(command);
    // The command has already run, so the history receives a finished change; without a history
    // the list is deleted here.
    if (m_editor->m_history != nullptr) m_editor->m_history->addCommandList(list);
    else delete list;
}
