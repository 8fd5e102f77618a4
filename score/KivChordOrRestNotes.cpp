// The notes of one chord as a sorted set of heads, and ties that bind whole chords: a chord
// tied to the next one carries every note that both hold on the same line and pitch.

#include "score/KivChordOrRest.h"

#include "commands/KivCommandHistory.h"
#include "commands/KivCommandList.h"
#include "commands/KivDeleteChordCommand.h"
#include "commands/KivEreaseNoteCommand.h"
#include "commands/KivTieNotesCommand.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivNote.h"
#include "score/KivVoice.h"

static inline KivNote *noteOf(GList *node)
{
    return (KivNote *) node->data;
}

// The step is executed first, then handed to the window's history.
static void executeAndRecord(KivChordOrRest *element, KivCommandList *list)
{
    list->execute(false);
    KivMainWindow *window = element->getMainWindow();
    if (window && window->m_command_history) window->m_command_history->addCommandList(list);
    else delete list;
}

void KivChordOrRest::insertNote(KivNote *note, bool play)
{
    for (GList *l = m_notes; l; l = l->next) {
        KivNote *other = noteOf(l);
        if (other->m_line == note->m_line && other->isSamePitch(note)) return;
    }
    note->m_chord = this;
    if (play && m_voice) note->soundPreview(false);
    // After every note of an equal or lower line: a second note of a line follows the first,
    // as the file stores them.
    GList *l = m_notes;
    int position = 0;
    while (l && noteOf(l)->m_line <= note->m_line) {
        l = l->next;
        position++;
    }
    m_notes = g_list_insert(m_notes, note, position);
    if (m_voice) xPositNotes();
}

bool KivChordOrRest::removeNoteAt(int line)
{
    GList *l = m_notes;
    while (l && noteOf(l)->m_line != line) l = l->next;
    if (!l) KivResource::Abort("KivChordOrRest::removeNoteAt");
    m_notes = g_list_delete_link(m_notes, l);
    xPositNotes();
    return m_notes != nullptr;
}

void KivChordOrRest::ereaseNote(KivNote *note)
{
    if (m_type == TYPE_REST) return;
    if (!g_list_find(m_notes, note)) KivResource::Abort("KivChordOrRest::ereaseNote");
    KivCommandList *list = new KivCommandList(getMainWindow(), getSystem());
    if (m_notes->next) {
        note->removeTies(list, BOTH_TIES, false);
        list->addCommand(new KivEreaseNoteCommand(this, note));
    } else {
        removeAllTies(list, BOTH_TIES, false);
        list->addCommand(new KivDeleteChordCommand(this));
    }
    executeAndRecord(this, list);
}

bool KivChordOrRest::ereaseNoteAt(double x, double y, bool *hit)
{
    *hit = false;
    if (m_type == TYPE_REST || !m_notes) return false;
    if (!m_notes->next) {
        if (!noteOf(m_notes)->trySelect(x, y)) return false;
        *hit = true;
        return true;
    }
    for (GList *l = m_notes; l; l = l->next) {
        KivNote *note = noteOf(l);
        if (!note->trySelect(x, y)) continue;
        KivCommandList *list = new KivCommandList(getMainWindow(), getSystem());
        note->removeTies(list, BOTH_TIES, false);
        list->addCommand(new KivEreaseNoteCommand(this, note));
        executeAndRecord(this, list);
        *hit = true;
        return false;
    }
    return false;
}

bool KivChordOrRest::noConflict(int line)
{
    if (m_type == TYPE_REST) KivResource::Abort("KivChordOrRest::noConflict");
    KivNote *first = getFirstNote();
    if (first && (first->m_note_head == GUITAR_NOTE || first->m_note_head == GUITAR_NOTE_NO_STEM)) return false;
    for (GList *l = m_notes; l; l = l->next)
        if (noteOf(l)->m_line == line) return false;
    return true;
}

bool KivChordOrRest::removeAllTies(KivCommandList *commandList, int which, bool executeNow)
{
    bool added = false;
    for (GList *l = m_notes; l; l = l->next)
        if (noteOf(l)->removeTies(commandList, which, executeNow)) added = true;
    return added;
}

// Whether a partner note belongs to a chord of the group.
static bool inGroup(KivNote *partner, GList *group)
{
    KivChordOrRest *chord = partner->m_chord;
    return chord && chord->m_type == TYPE_CHORD && g_list_find(group, chord);
}

void KivChordOrRest::removeTiesOutsideGroup(KivCommandList *commandList, GList *group)
{
    for (GList *e = group; e; e = e->next) {
        KivChordOrRest *element = (KivChordOrRest *) e->data;
        if (element->m_type != TYPE_CHORD) continue;
        for (GList *l = element->m_notes; l; l = l->next) {
            KivNote *note = noteOf(l);
            if (note->m_tied_forward && !inGroup(note->m_tied_forward, group)) note->removeTies(commandList, TIE_FORWARD, true);
            if (note->m_tied_backward && !inGroup(note->m_tied_backward, group)) note->removeTies(commandList, TIE_BACKWARD, true);
        }
    }
}

// Of the other chord's notes on the note's line that no note took yet, the one with the same
// accidental, else (unless sameAccidentalOnly) the first; two notes on one line (C and C sharp)
// each keep their own partner.
static KivNote *partnerOnLine(KivNote *note, KivChordOrRest *other, GList *taken, bool samePitchOnly,
                              bool sameAccidentalOnly)
{
    KivNote *first = nullptr;
    for (GList *b = other->m_notes; b; b = b->next) {
        KivNote *candidate = noteOf(b);
        if (candidate->m_line != note->m_line || g_list_find(taken, candidate)) continue;
        if (samePitchOnly && !note->isSamePitch(candidate)) continue;
        if (candidate->getAccidental() == note->getAccidental()) return candidate;
        if (!first && !sameAccidentalOnly) first = candidate;
    }
    return first;
}

void KivChordOrRest::tieAllNotes(KivChordOrRest *other, bool samePitchOnly)
{
    if (!other || other == this) return;
    // Notes with the same accidental on their line first, then the others of the line in order.
    GList *tied = nullptr;   // notes of this chord given a tie in this step
    GList *taken = nullptr;  // and their partners
    for (bool sameAccidentalOnly : {true, false}) {
        for (GList *a = m_notes; a; a = a->next) {
            if (g_list_find(tied, a->data)) continue;
            KivNote *partner = partnerOnLine(noteOf(a), other, taken, samePitchOnly, sameAccidentalOnly);
            if (!partner) continue;
            noteOf(a)->setTieSimple(partner);
            tied = g_list_prepend(tied, a->data);
            taken = g_list_prepend(taken, partner);
        }
    }
    g_list_free(tied);
    g_list_free(taken);
}

void KivChordOrRest::tieCompleteTo(KivChordOrRest *next)
{
    if (!next || next == this) return;
    KivCommandList *list = nullptr;
    GList *taken = nullptr;   // notes of the next chord given a tie in this step
    for (GList *a = m_notes; a; a = a->next) {
        KivNote *note = noteOf(a);
        // A tie never replaces another one: that would leave the old partner pointing here.
        if (note->m_tied_forward) continue;
        for (GList *b = next->m_notes; b; b = b->next) {
            KivNote *nextNote = noteOf(b);
            if (nextNote->m_line != note->m_line || nextNote->m_tied_backward || g_list_find(taken, nextNote)) continue;
            if (!note->isSamePitch(nextNote)) continue;
            if (!list) list = new KivCommandList(getMainWindow(), getSystem());
            list->addCommand(new KivTieNotesCommand(note, nextNote));
            taken = g_list_prepend(taken, nextNote);
            break;
        }
    }
    g_list_free(taken);
    if (list) executeAndRecord(this, list);
}

void KivChordOrRest::tieToPrevious()
{
    KivChordOrRest *previous = getPreviousChordOrRest();
    if (previous && previous->m_type == TYPE_CHORD) previous->tieCompleteTo(this);
}

bool KivChordOrRest::tieBackward(KivChordOrRest *other, KivNote *note)
{
    if (!g_list_find(m_notes, note)) KivResource::Abort("KivChordOrRest::tieBackward");
    if (!other) return false;
    // Notes of the other chord already tied to another note of this one are taken.
    GList *taken = nullptr;
    for (GList *l = other->m_notes; l; l = l->next) {
        KivNote *otherNote = noteOf(l);
        if (otherNote->m_tied_forward && otherNote->m_tied_forward != note &&
            g_list_find(m_notes, otherNote->m_tied_forward))
            taken = g_list_prepend(taken, otherNote);
    }
    KivNote *partner = partnerOnLine(note, other, taken, false, false);
    g_list_free(taken);
    if (!partner) return false;
    partner->setTieSimple(note);
    return true;
}

void KivChordOrRest::correctTieBackwardLinks()
{
    for (GList *l = m_notes; l; l = l->next) noteOf(l)->correctTieBackward();
}

void KivChordOrRest::removeBackwardTies()
{
    if (m_type == TYPE_REST) return;
    for (GList *l = m_notes; l; l = l->next) noteOf(l)->removeBackwardTie();
}
