// The copy buffer of chords and rests: deep clones owned by the buffer, the tuplet checks of a
// copied list, the clones a paste inserts and the splitting of an element into tied parts.

#include "resources/KivResource.h"

#include <vector>

#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivNote.h"
#include "score/KivNoteAddress.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"
#include "score/KivVoice.h"

// Keeps a buffer of cloned chords and rests apart from the score, and makes the clones and tied
// parts that editing needs. setClipboard empties the buffer, judges the tuplets on the originals,
// then clones in two passes: the first makes the clones and gathers note addresses, the second
// lets the clones adjust their pointers with them. clone_chords_and_rests runs the same two passes
// on a list from its caller. Measure rests and split_element both cut a length into parts through
// the shared m_remaining_length, which has to be set before getPartLength is called.
GList* KivResource::m_clipboard = nullptr;
bool KivResource::m_clipboard_incomplete_tuplets = false;
int KivResource::m_sel_first_staff = -1;
int KivResource::m_sel_last_staff = -1;

namespace {

KivChordOrRest* elementOf(GList* l) { return (KivChordOrRest*) l->data; }

// Staves outside any score whose voices hold the buffer's clones, one per staff number, so that
// a clone still tells the staff and voice it was copied from.
GList* holderStaves = nullptr;   // KivStaff*

// Finds the holder staff by its number or creates it on first use. The staves stay listed between
// copies, because the clones point to their voices. A voice number out of range falls back to
// voice 0.
KivVoice* holderVoice(int staffNumber, int voiceNumber)
{
    KivStaff* staff = nullptr;
    for (GList* l = holderStaves; l != nullptr && staff == nullptr; l = l->next)
        if (((KivStaff*) l->data)->m_staff_number == staffNumber) staff = (KivStaff*) l->data;
    if (staff == nullptr) {
        staff = new KivStaff(nullptr, 0.0, 0.0, staffNumber, true);
        holderStaves = g_list_prepend(holderStaves, staff);
    }
    if (voiceNumber < 0 || voiceNumber >= VOICE_COUNT) voiceNumber = 0;
    return staff->m_voices[voiceNumber];
}

// A chord does not count here even with STAT_HIDDEN set, so one chord is enough to keep its voice
// in clone_chords_and_rests.
bool isFillerOrHidden(KivChordOrRest* e)
{
    return e->isRest() && (e->m_auto_hidden || (e->m_status & STAT_HIDDEN) != 0);
}

// The clone of a copied element: no links into the score it came from.
KivChordOrRest* detachedClone(KivChordOrRest* e, GList** addresses)
{
    // One address list has to serve a whole run of clones, since adjustPointers works from it
    // afterwards. The voice is not reset here; setClipboard puts the holder voice in itself.
    KivChordOrRest* copy = e->clone(addresses, false);
    copy->m_tuplet = nullptr;
    copy->m_measure = nullptr;
    copy->m_beam = nullptr;
    return copy;
}

// A whole-measure rest lasts its measure; in the buffer it becomes rests of that length, so
// that it keeps its length wherever it is pasted.
void appendMeasureRests(GList** list, KivChordOrRest* rest, unsigned long long duration, KivVoice* holder)
{
    // Capped, since a plain cast would wrap: 0x100000001 would become a length of 1.
    KivResource::m_remaining_length = duration > 0xffffffffull ? 0xffffffffu : (unsigned int) duration;
    int dots = 0;
    // Each call gives one length with its dots and 0 ends the loop, so one measure rest may become
    // several rests.
    for (unsigned int length; (length = KivResource::getPartLength(&dots)) != 0;) {
        KivChordOrRest* piece = new KivChordOrRest(holder, TYPE_REST, rest->m_auto_hidden, 3, dots, length,
                                                   NORMAL_NOTE, rest->m_status, 0);
        piece->m_auto_hidden = rest->m_auto_hidden;
        *list = g_list_append(*list, piece);
    }
}

}   // namespace

void KivResource::clearClipboard()
{
    freeClones(m_clipboard);
    m_clipboard = nullptr;
    m_clipboard_incomplete_tuplets = false;
}

// The list stays with the caller. It must not be the buffer's own list, because that one is freed
// before the elements are read.
void KivResource::setClipboard(GList* elements)
{
    clearClipboard();
    // Has to look at the originals: detachedClone clears m_tuplet, so the clones could no longer
    // tell.
    m_clipboard_incomplete_tuplets = test_for_incomplete_tuplets(elements);
    GList* addresses = nullptr;
    GList* clones = nullptr;
    for (GList* l = elements; l != nullptr; l = l->next) {
        KivChordOrRest* e = elementOf(l);
        KivStaff* staff = e->getStaff();
        KivVoice* holder = holderVoice(staff != nullptr ? staff->m_staff_number : 0,
                                       e->m_voice != nullptr ? e->m_voice->m_voice_nr : 0);
        unsigned long long duration = e->getDuration(-1);
        // A rest written as a whole note but lasting another time is a measure rest: in a 3/4
        // measure it lasts three quarters and is replaced by rests of that total. In a 4/4 measure
        // both lengths agree and it is cloned like other elements.
        if (e->isRest() && e->m_length == WHOLE_NOTE && duration != WHOLE_NOTE) {
            appendMeasureRests(&clones, e, duration, holder);
            continue;
        }
        KivChordOrRest* copy = detachedClone(e, &addresses);
        copy->m_voice = holder;
        clones = g_list_append(clones, copy);
    }
    // Waits until the last clone exists, since a pointer may lead to a note of a later element.
    for (GList* l = clones; l != nullptr; l = l->next) elementOf(l)->adjustPointers(addresses, nullptr);
    KivChordOrRest::freeNoteAddressList(addresses);
    m_clipboard = clones;
}

// Deletes the elements as well as the list nodes, so it may only be given clones, not elements a
// score still holds. An empty list is fine.
void KivResource::freeClones(GList* clones)
{
    for (GList* l = clones; l != nullptr; l = l->next) delete elementOf(l);
    g_list_free(clones);
}

// Puts the listed pointers in a set and stops at the first tuplet member absent from it. With two
// notes of a triplet listed, the third is not found and the result is true; an empty list gives
// false. A tuplet value without a tuplet aborts, so this is for elements of the score and not for
// detached clones.
bool KivResource::test_for_incomplete_tuplets(GList* list)
{
    GHashTable* listed = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (GList* l = list; l != nullptr; l = l->next) g_hash_table_add(listed, l->data);
    bool incomplete = false;
    for (GList* l = list; l != nullptr && !incomplete; l = l->next) {
        KivChordOrRest* e = elementOf(l);
        if (e->getTupletValue() == 0) continue;
        if (e->m_tuplet == nullptr) {
            g_hash_table_destroy(listed);
            Abort("KivResource::test_for_incomplete_tuplets");
        }
        for (GList* m = e->m_tuplet->m_elements; m != nullptr && !incomplete; m = m->next)
            if (!g_hash_table_contains(listed, m->data)) incomplete = true;
    }
    g_hash_table_destroy(listed);
    return incomplete;
}

// Goes by the m_tuplet pointer alone, so an element without a tuplet is passed over whatever its
// tuplet value says, where test_for_incomplete_tuplets would abort.
bool KivResource::hasIncompleteTuplets(GList* list)
{
    GHashTable* listed = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (GList* l = list; l != nullptr; l = l->next) g_hash_table_add(listed, l->data);
    bool incomplete = false;
    for (GList* l = list; l != nullptr && !incomplete; l = l->next) {
        KivTuplet* tuplet = elementOf(l)->m_tuplet;
        if (tuplet == nullptr) continue;
        for (GList* m = tuplet->m_elements; m != nullptr && !incomplete; m = m->next)
            if (!g_hash_table_contains(listed, m->data)) incomplete = true;
    }
    g_hash_table_destroy(listed);
    return incomplete;
}

// The caller owns the returned list and its clones. The result is null when the list is empty or
// skipRestVoices drops every voice in it.
GList* KivResource::clone_chords_and_rests(GList* list, bool skipRestVoices)
{
    // Per voice: true while every listed element of it is a filler or hidden rest.
    GHashTable* restOnly = nullptr;
    if (skipRestVoices) {
        restOnly = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (GList* l = list; l != nullptr; l = l->next) {
            KivChordOrRest* e = elementOf(l);
            // The mark is set to 1 only for a voice not yet in the table, so a 0 left by an
            // earlier chord stays. For hidden rest, chord, hidden rest it goes 1, 0, 0, and all
            // three are cloned.
            if (!g_hash_table_contains(restOnly, e->m_voice))
                g_hash_table_insert(restOnly, e->m_voice, GINT_TO_POINTER(1));
            if (!isFillerOrHidden(e)) g_hash_table_insert(restOnly, e->m_voice, GINT_TO_POINTER(0));
        }
    }
    GList* addresses = nullptr;
    GList* clones = nullptr;
    GList* tail = nullptr;
    for (GList* l = list; l != nullptr; l = l->next) {
        KivChordOrRest* e = elementOf(l);
        if (restOnly != nullptr) {
            gpointer flag = nullptr;
            // A stored 0 reads as a null pointer, so a plain lookup could not tell it from a voice
            // missing in the table.
            if (!g_hash_table_lookup_extended(restOnly, e->m_voice, nullptr, &flag)) {
                g_hash_table_destroy(restOnly);
                Abort("KivResource::clone_chords_and_rests");
            }
            if (GPOINTER_TO_INT(flag) != 0) continue;
        }
        KivChordOrRest* copy = detachedClone(e, &addresses);
        // tail stays on the last node, so an append does not walk the whole list again.
        tail = g_list_append(tail, copy);
        if (clones == nullptr) clones = tail;
        tail = g_list_last(tail);
    }
    if (restOnly != nullptr) g_hash_table_destroy(restOnly);
    for (GList* l = clones; l != nullptr; l = l->next) elementOf(l)->adjustPointers(addresses, nullptr);
    KivChordOrRest::freeNoteAddressList(addresses);
    return clones;
}

// Shortens the element at position, counted from 0, and inserts the tied parts right behind it in
// the same list. A negative position or one past the end aborts.
void KivResource::split_element(GList** list, int position, unsigned long long first, unsigned long long second)
{
    GList* node = position >= 0 ? g_list_nth(*list, (guint) position) : nullptr;
    if (node == nullptr) Abort("KivResource::split_element");
    KivChordOrRest* e = elementOf(node);
    int tupletValue = e->getTupletValue();
    e->setDuration(first, tupletValue);
    // Whatever setDuration could not cover of first is made up by parts before second is begun:
    // with first 5 and taken 4, appendParts gets 1.
    unsigned long long taken = e->getDuration(WHOLE_NOTE);
    KivChordOrRest* previous = e;
    GList* after = node;
    // Captures by reference, so the second call goes on behind the last part of the first one,
    // through previous and after.
    auto appendParts = [&](unsigned long long remaining) {
        m_remaining_length = remaining > 0xffffffffull ? 0xffffffffu : (unsigned int) remaining;
        int dots = 0;
        for (unsigned int length; (length = getPartLength(&dots)) != 0;) {
            KivChordOrRest* part = e->cloneWithDifferentLength(length, dots);
            for (GList* a = e->m_notes, *b = part->m_notes; a != nullptr && b != nullptr; a = a->next, b = b->next)
                ((KivNote*) b->data)->m_status = ((KivNote*) a->data)->m_status;
            part->m_auto_hidden = e->m_auto_hidden;
            previous->tieAllNotes(part, false);
            *list = g_list_insert_before(*list, after->next, part);
            // Moves on to the node just inserted, which keeps the parts in order; at the end of
            // the list after->next is null and the insert appends.
            after = after->next;
            previous = part;
        }
    };
    appendParts(first > taken ? first - taken : 0);
    appendParts(second);
    // previous is now the last part, or the element itself when no part was added.
    previous->correctTieBackwardLinks();
}
