// Filling a voice from an importer's part record one measure at a time, taking the last
// measure back, and marking where imported tuplets end.

#include <vector>

#include "importers/KivImporterPart.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivNote.h"
#include "score/KivScoreConstants.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"

namespace {

// Moves elements from a part's list into the voice by pointer, so both lists refer to the same
// objects, and m_import_taken on an element tells that the voice holds it.
// appendElementsOfMeasureLength goes on behind the part's m_last_taken, cuts elements that cross
// the bar line and pads with rests where the part runs short. It marks what it inserted with
// m_first_imported and m_last_appended, from which the next append and removeLastImported work.
// setTupletEnds uses none of this state; it walks the whole voice and flags group ends from summed
// durations.
KivChordOrRest *elementAt(GList *node) { return (KivChordOrRest *) node->data; }

// Note values that add up to a duration, longest first where the duration allows.
std::vector<std::pair<unsigned int, int>> splitDuration(unsigned long long duration)
{
    std::vector<std::pair<unsigned int, int>> parts;
    // Each pass offers at most WHOLE_NOTE, so the narrowing cast only sees small values. Two and a
    // half whole notes are offered as whole, whole, half when each chunk is used up.
    while (duration > 0) {
        unsigned int chunk = duration > WHOLE_NOTE ? WHOLE_NOTE : (unsigned int) duration;
        unsigned int remaining = chunk;
        int dots = 0;
        unsigned int length = KivResource::getPartLength(&remaining, &dots);
        if (length == 0) break;   // below the smallest note value: the rest is dropped
        parts.emplace_back(length, dots);
        // Only the part that the value covered is subtracted; what getPartLength left in remaining
        // comes up again in the next pass.
        duration -= chunk - remaining;
    }
    return parts;
}

// A chord of the given value with the same notes and accidentals, no articulations.
KivChordOrRest *continuationOf(KivChordOrRest *chord, unsigned int length, int dots)
{
    KivNote *first = chord->getFirstNote();
    const int line = first ? first->m_line : 3;
    const int head = first ? first->m_note_head : NORMAL_NOTE;
    const unsigned int accidental = first ? first->getAccidental() : 0;
    KivChordOrRest *copy = new KivChordOrRest(nullptr, TYPE_CHORD, false, line, dots, length, head, accidental, 0);
    // The constructor was given the first note's data, so copying starts at the second. Appending
    // keeps the source order, which splitAtBarLine needs to pair notes by position.
    for (GList *l = chord->m_notes ? chord->m_notes->next : nullptr; l; l = l->next) {
        KivNote *note = (KivNote *) l->data;
        copy->m_notes = g_list_append(copy->m_notes,
                                      new KivNote(copy, note->m_line, note->m_note_head, note->getAccidental()));
    }
    return copy;
}

// Splits an element that is longer than what is left of its measure: the element keeps the
// first value, the pieces after it follow in the part's list, chords tied through.
void splitAtBarLine(GList **list, GList *node, unsigned long long left)
{
    KivChordOrRest *element = elementAt(node);
    // Read before the element is shortened at the end, since both splits are made from the full
    // duration.
    const unsigned long long duration = element->getDuration();
    // The time before and after the bar line is split separately, so that no piece spans it. A
    // whole-note chord with a quarter left gives a quarter here and three quarters' worth in the
    // second list.
    std::vector<std::pair<unsigned int, int>> pieces = splitDuration(left);
    std::vector<std::pair<unsigned int, int>> after = splitDuration(duration - left);
    pieces.insert(pieces.end(), after.begin(), after.end());
    if (pieces.size() < 2) return;

    const bool chord = element->m_type == TYPE_CHORD;
    std::vector<KivNote *> outgoing;   // ties that left the whole element now leave its last piece
    if (chord) {
        for (GList *l = element->m_notes; l; l = l->next) {
            KivNote *note = (KivNote *) l->data;
            outgoing.push_back(note->m_tied_forward);
            note->m_tied_forward = nullptr;
        }
    }
    KivChordOrRest *previous = element;
    GList *insertAfter = node;
    for (size_t i = 1; i < pieces.size(); i++) {
        KivChordOrRest *piece = chord ? continuationOf(element, pieces[i].first, pieces[i].second)
                                      : new KivChordOrRest(nullptr, TYPE_REST, false, 3, pieces[i].second,
                                                           pieces[i].first, NORMAL_NOTE,
                                                           element->m_status & STAT_HIDDEN, 0);
        if (chord) {
            // Notes are paired by position, each note of one piece tied to its counterpart in the
            // next.
            GList *a = previous->m_notes;
            for (GList *b = piece->m_notes; a && b; a = a->next, b = b->next)
                ((KivNote *) a->data)->setTieSimple((KivNote *) b->data);
        }
        *list = g_list_insert_before(*list, insertAfter->next, piece);
        // The piece now sits directly behind insertAfter, also at the list's end, where a null
        // sibling makes GLib append. Stepping onto it keeps the pieces in time order.
        insertAfter = insertAfter->next;
        previous = piece;
    }
    if (chord) {
        size_t i = 0;
        for (GList *l = previous->m_notes; l && i < outgoing.size(); l = l->next, i++)
            if (outgoing[i]) ((KivNote *) l->data)->setTieSimple(outgoing[i]);
    }
    // From here the element counts only its first value, which is what the caller adds to its sum.
    // Further pieces before the bar line are reached through node->next in the same loop; those
    // behind it wait for the next call.
    element->m_length = pieces[0].first;
    element->m_dot_count = pieces[0].second;
}

}   // namespace

void KivVoice::appendElementsOfMeasureLength(KivImporterPart *part, unsigned long long length, bool wholeMeasure)
{
    const int v = m_voice_nr;
    GList *first = nullptr;
    if (!part->m_finished[v]) {
        // No measure start means that nothing was taken yet, so reading begins at the head of the
        // list. Once no element follows, m_finished stays set and later calls produce only rests.
        if (part->m_measure_start[v] == nullptr) first = part->m_voices[v];
        else if (part->m_last_taken[v] != nullptr) first = part->m_last_taken[v]->next;
        if (first == nullptr) part->m_finished[v] = true;
    }
    int position = 0;
    if (m_first_imported != nullptr) {
        // The insertion index is counted afresh from the mark on each call; a mark that is no
        // longer in the list aborts.
        position = g_list_position(m_chord_or_rests, m_last_appended);
        if (position < 0) KivResource::Abort("KivVoice::appendElementsOfMeasureLength(1)");
        position++;
    }
    if (part->m_finished[v]) {
        // A whole-measure rest, or rests of a shortened first measure; fillers but in voice 1.
        GList *firstNode = nullptr;
        GList *lastNode = nullptr;
        unsigned int remaining = wholeMeasure ? WHOLE_NOTE : (unsigned int) length;
        int dots = 0;
        unsigned int value;
        while ((value = wholeMeasure ? remaining : KivResource::getPartLength(&remaining, &dots)) != 0) {
            // Clearing remaining ends the loop after a single rest of WHOLE_NOTE, whatever length
            // was passed.
            if (wholeMeasure) remaining = 0;
            KivChordOrRest *rest = new KivChordOrRest(this, TYPE_REST, false, 3, wholeMeasure ? 0 : dots, value,
                                                      NORMAL_NOTE, 0, 0);
            if (v > 0) rest->m_auto_hidden = true;
            m_chord_or_rests = g_list_insert(m_chord_or_rests, rest, position);
            lastNode = g_list_nth(m_chord_or_rests, (guint) position++);
            if (firstNode == nullptr) firstNode = lastNode;
        }
        // When no rest was made, the marks keep pointing at the previous import.
        if (firstNode != nullptr) {
            m_first_imported = firstNode;
            m_last_appended = lastNode;
        }
        return;
    }
    // A measure of no length (all of it taken by the upbeat) takes nothing.
    if (length == 0) return;

    // Only chords and rests add to the sum. Other types are taken along while the measure still
    // has room; one that follows the filling element stays for the next call.
    unsigned long long sum = 0;
    bool firstTaken = true;
    GList *lastInserted = nullptr;
    for (GList *node = first; node != nullptr && sum < length; node = node->next) {
        KivChordOrRest *element = elementAt(node);
        const unsigned long long left = length - sum;
        // Tuplet members and whole rests are never cut, even when they exceed what is left.
        if (element->getTupletValue() == 0 && (element->m_type == TYPE_CHORD || element->m_type == TYPE_REST) &&
            element->getDuration((long long) length) > left &&
            !(element->m_type == TYPE_REST && element->m_length == WHOLE_NOTE))
            splitAtBarLine(&part->m_voices[v], node, left);
        m_chord_or_rests = g_list_insert(m_chord_or_rests, element, position);
        GList *inserted = g_list_nth(m_chord_or_rests, (guint) position);
        // g_list_insert appends when the position lies beyond the end, and the lookup then finds
        // nothing there, so this catches a wrong index.
        if (inserted == nullptr || inserted->data != element)
            KivResource::Abort("KivVoice::appendElementsOfMeasureLength(4)");
        position++;
        if (firstTaken) {
            m_first_imported = inserted;
            part->m_measure_start[v] = node;
            firstTaken = false;
        }
        lastInserted = inserted;
        part->m_last_taken[v] = node;
        element->m_import_taken = true;   // the score holds it from now on
        element->m_beam = nullptr;   // importers make no beams
        // Pieces made by splitAtBarLine have a null voice until this point.
        element->m_voice = this;
        if (element->m_type == TYPE_CHORD || element->m_type == TYPE_GRACE) element->xPositNotes();
        element->computeBbox();
        if (element->m_type == TYPE_CHORD || element->m_type == TYPE_REST)
            sum += element->getDuration((long long) length);
        element->reconfigure();
    }
    // An uncut element can push the sum past the length; it stays in this measure and nothing is
    // carried over.
    if (sum > length) KivResource::debugMessage(2, "Overflow\n");
    // The part ran out inside the measure. With three of four quarters taken, one quarter remains
    // to be filled with rests, which do not get m_import_taken and are therefore deleted by
    // removeLastImported.
    if (sum < length) {
        unsigned int remaining = (unsigned int) (length - sum);
        int dots = 0;
        unsigned int value;
        while ((value = KivResource::getPartLength(&remaining, &dots)) != 0) {
            KivChordOrRest *rest = new KivChordOrRest(this, TYPE_REST, false, 3, dots, value, NORMAL_NOTE, 0, 0);
            m_chord_or_rests = g_list_insert(m_chord_or_rests, rest, position);
            lastInserted = g_list_nth(m_chord_or_rests, (guint) position);
            if (m_first_imported == nullptr || firstTaken) {
                m_first_imported = lastInserted;
                firstTaken = false;
            }
            position++;
        }
    }
    if (lastInserted == nullptr) KivResource::Abort("KivVoice::appendElementsOfMeasureLength(5)");
    m_last_appended = lastInserted;
}

// Undoes one append: it cuts the voice at m_first_imported and drops everything from there to the
// end. The marks are cleared afterwards, so a second call without a new import aborts.
void KivVoice::removeLastImported()
{
    KivResource::debugMessage(1, "removeLastImported\n");
    if (m_first_imported == nullptr) {
        KivResource::debugMessage(2, "staff = %d, voi = %d\n", m_staff ? m_staff->m_staff_number : -1, m_voice_nr);
        KivResource::Abort("KivVoice::removeLastImported");
    }
    GList *previous = m_first_imported->prev;
    GList *tail = m_first_imported;
    if (previous) previous->next = nullptr;
    else m_chord_or_rests = nullptr;
    // Severing both directions makes the tail a list of its own, with its first node as the head
    // that g_list_free expects.
    tail->prev = nullptr;
    // Taken elements go back to the part's list; the rests made here to fill the measure go.
    for (GList *l = tail; l; l = l->next) {
        KivChordOrRest *element = elementAt(l);
        if (element->m_import_taken) element->m_import_taken = false;
        else delete element;
    }
    // Frees the nodes only; taken elements live on in the part's list, which has its own nodes.
    g_list_free(tail);
    m_first_imported = nullptr;
    m_last_appended = nullptr;
}

// Adds up neighbouring elements of one tuplet value and closes a group as soon as its sum is a
// multiple of NOTE_64. Three elements of 16/3 NOTE_64 each reach 16/3, 32/3 and 16, so the third
// is flagged. On false, flags set earlier in the walk remain.
bool KivVoice::setTupletEnds()
{
    int runValue = 0;
    unsigned long long runSum = 0;
    KivChordOrRest *runLast = nullptr;
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *element = elementAt(l);
        // Other types neither add time nor interrupt a run.
        if (element->m_type != TYPE_CHORD && element->m_type != TYPE_REST) continue;
        const int value = element->getTupletValue();
        if (value != 0) {
            // The tuplet value may change only between closed groups, not inside an open one.
            if (runValue != 0 && runValue != value) return false;
            runSum += element->getDuration();
            runLast = element;
            if (runSum % NOTE_64 == 0) {
                element->m_tuplet_val |= LAST_TUPLET_FLAG;
                runValue = 0;
                runSum = 0;
                runLast = nullptr;
            } else {
                // A nonzero runValue marks an open run, whose sum is still off the grid.
                runValue = value;
            }
        } else if (runValue != 0) {
            if (runSum % NOTE_64 != 0) {
                KivResource::debugMessage(1, "tuplet run does not end on the grid\n");
                return false;
            }
            runLast->m_tuplet_val |= LAST_TUPLET_FLAG;
            runValue = 0;
            runSum = 0;
            runLast = nullptr;
        }
    }
    // No run is open at the end, which also holds for an empty voice.
    if (runValue == 0) return true;
    if (runSum % NOTE_64 != 0) {
        KivResource::debugMessage(1, "tuplet run does not end on the grid\n");
        return false;
    }
    runLast->m_tuplet_val |= LAST_TUPLET_FLAG;
    return true;
}
