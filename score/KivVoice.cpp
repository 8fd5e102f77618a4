/*
 * Keeps the chords, rests and other elements of one voice in a time-ordered list that it owns,
 * with the beams and tuplets built over them. Times are not set independently: assignMidiTimes()
 * adds up the durations along the list, and the measure, range and accidental methods then rely on
 * ascending times. After a change of the list the times therefore have to be assigned again before
 * those methods run. Two further pointers, m_first_imported and m_last_appended, refer to links of
 * the same list and must be cleared when their link goes away.
 */
#include "score/KivVoice.h"

#include "commands/KivClipBoard.h"
#include "commands/KivClipBoardElement.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivPage.h"
#include "score/KivStaff.h"
#include "score/KivSystem.h"
#include "score/KivTuplet.h"

static inline KivChordOrRest *elementOf(GList *node)
{
    return (KivChordOrRest *) node->data;
}

// An index outside the lyrics lines counts as no text, so callers need not check it. The test is
// for a pointer, not for the length of the text.
static bool hasLyricsText(KivChordOrRest *element, int lyricsLine)
{
    if (lyricsLine < 0 || lyricsLine >= LYRICS_LINE_COUNT) return false;
    return element->m_lyrics[lyricsLine] != nullptr;
}

KivVoice::KivVoice(KivStaff *staff, int voiceNr) : m_voice_nr(voiceNr), m_staff(staff)
{
}

KivVoice::~KivVoice()
{
    deleteAllElements();
}

// Beams and tuplets point at the elements; they go first and are rebuilt by the next layout.
void KivVoice::deleteGroups()
{
    // A tuplet releases its elements when deleted.
    for (GList *l = m_tuplet_list; l; l = l->next) delete (KivTuplet *) l->data;
    // The elements must still exist up to here, since a tuplet's destructor writes to their tuplet
    // pointers.
    g_list_free(m_tuplet_list);
    m_tuplet_list = nullptr;
    // A beam leaves m_beam_list itself when deleted.
    while (m_beam_list) {
        KivBeam *beam = (KivBeam *) m_beam_list->data;
        delete beam;
        // If the beam is still at the head, its link is dropped here, otherwise the loop would
        // meet the deleted beam again. The pointer is compared but not followed.
        if (m_beam_list && m_beam_list->data == beam)
            m_beam_list = g_list_delete_link(m_beam_list, m_beam_list);
    }
}

// Groups go first because they refer to the elements. The two link pointers are reset as well,
// since they point into the list that is freed here.
void KivVoice::deleteAllElements()
{
    deleteGroups();
    for (GList *l = m_chord_or_rests; l; l = l->next) delete elementOf(l);
    g_list_free(m_chord_or_rests);
    m_chord_or_rests = nullptr;
    m_first_imported = nullptr;
    m_last_appended = nullptr;
}

// Copies the elements into a new voice of newStaff; beams and tuplets are not copied. References
// between notes are put right later by adjustPointers(), which needs the same two lists.
// Prepending and reversing once at the end avoids walking the list for each append.
KivVoice *KivVoice::clone(KivStaff *newStaff, GList **noteAddressList, GList **slurCloneList)
{
    KivVoice *copy = new KivVoice(newStaff, m_voice_nr);
    GList *elements = nullptr;
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l)->clone(noteAddressList, slurCloneList, copy);
        // The copy keeps its tuplet word; its tuplet object comes with the next layout.
        e->m_tuplet = nullptr;
        elements = g_list_prepend(elements, e);
    }
    copy->m_chord_or_rests = g_list_reverse(elements);
    return copy;
}

void KivVoice::adjustPointers(GList *noteAddressList, GList *slurCloneList)
{
    for (GList *l = m_chord_or_rests; l; l = l->next) elementOf(l)->adjustPointers(noteAddressList, slurCloneList);
}

void KivVoice::checkTiesAcrossVoices()
{
    for (GList *l = m_chord_or_rests; l; l = l->next) elementOf(l)->checkTiesAcrossVoices();
}

// The way up from voice to staff, system, page and window gives null as soon as one step is
// missing, so a voice outside a score can still be asked.
KivSystem *KivVoice::getSystem()
{
    return m_staff ? m_staff->m_system : nullptr;
}

KivPage *KivVoice::getPage()
{
    KivSystem *system = getSystem();
    return system ? system->m_page : nullptr;
}

KivMainWindow *KivVoice::getMainWindow()
{
    KivPage *page = getPage();
    return page ? page->m_main_window : nullptr;
}

// ---- List operations ----

static void takeIntoVoice(KivChordOrRest *element, KivVoice *voice)
{
    // The whole beam goes, also for elements that stay behind, because it would otherwise span two
    // voices. This happens before m_voice changes, while the element still names its old voice.
    if (element->m_beam) delete element->m_beam;
    element->m_voice = voice;
}

// Takes the elements but not the list: new links are made, and the caller keeps and frees its own.
// The elements must already be out of their former voice's list, or two voices would own them.
void KivVoice::appendElements(GList *elements)
{
    GList *added = nullptr;
    for (GList *l = elements; l; l = l->next) {
        takeIntoVoice(elementOf(l), this);
        added = g_list_prepend(added, l->data);
    }
    m_chord_or_rests = g_list_concat(m_chord_or_rests, g_list_reverse(added));
}

// The group keeps its order in front: C D put before A B gives C D A B. As in appendElements(),
// the caller's list stays its own.
void KivVoice::prependElements(GList *elements)
{
    GList *added = nullptr;
    for (GList *l = elements; l; l = l->next) {
        takeIntoVoice(elementOf(l), this);
        added = g_list_prepend(added, l->data);
    }
    m_chord_or_rests = g_list_concat(g_list_reverse(added), m_chord_or_rests);
}

// Takes the elements out of the voice without deleting them; whoever calls this is then
// responsible for them. An element that is not in the voice leads to Abort.
void KivVoice::deleteNoteGroup(GList *elements)
{
    // A group mostly stands in the voice in its own order: the link after the last one taken
    // is tried first.
    GList *after = nullptr;
    for (GList *l = elements; l; l = l->next) {
        // For a group B C in the voice A B C D, B is searched for, and C is then found directly as
        // the link after it. The full search is needed just where the order is broken.
        GList *node = after && after->data == l->data ? after : g_list_find(m_chord_or_rests, l->data);
        if (!node) KivResource::Abort("KivVoice::deleteNoteGroup");
        // Must come before the link is freed, or the pointers would refer to released memory.
        if (node == m_first_imported) m_first_imported = nullptr;
        if (node == m_last_appended) m_last_appended = nullptr;
        after = node->next;
        m_chord_or_rests = g_list_delete_link(m_chord_or_rests, node);
    }
}

// Moves elements to the start or end of another voice, reusing their links where possible. The
// list passed in stays with the caller in both ways, and times are not updated in either voice.
void KivVoice::moveElementsTo(GList *elements, KivVoice *destination, bool toFront)
{
    if (!elements) return;
    // Elements that stand one after another in this voice, in their order, move with their
    // links; any other group goes element by element.
    GList *first = g_list_find(m_chord_or_rests, elements->data);
    // Walks the voice and the group side by side. In A B C D, the group B C ends with last at C
    // and e null, so it moves as one piece. The group B D stops at C with e still set and takes
    // the slower way.
    GList *last = nullptr, *node = first, *e = elements;
    for (; node && e && node->data == e->data; node = node->next, e = e->next) last = node;
    // A move within the same voice goes this way too, as does a group whose first element is
    // missing, which then ends in the Abort of deleteNoteGroup().
    if (!first || e || destination == this) {
        deleteNoteGroup(elements);
        if (toFront) destination->prependElements(elements);
        else destination->appendElements(elements);
        return;
    }
    // The links live on in the destination, so pointers of this voice to them must be dropped even
    // though nothing is freed.
    for (GList *n = first;; n = n->next) {
        if (n == m_first_imported) m_first_imported = nullptr;
        if (n == m_last_appended) m_last_appended = nullptr;
        if (n == last) break;
    }
    // Closes the gap around the run. Without a link before it the run was at the head, so the
    // voice now begins with what followed, or is empty.
    GList *before = first->prev, *after = last->next;
    if (before) before->next = after;
    else m_chord_or_rests = after;
    if (after) after->prev = before;
    first->prev = nullptr;
    last->next = nullptr;
    // Ends at the last moved element because its next pointer has just been cut.
    for (GList *n = first; n; n = n->next) takeIntoVoice(elementOf(n), destination);
    if (toFront) {
        last->next = destination->m_chord_or_rests;
        if (destination->m_chord_or_rests) destination->m_chord_or_rests->prev = last;
        destination->m_chord_or_rests = first;
    } else {
        destination->m_chord_or_rests = g_list_concat(destination->m_chord_or_rests, first);
    }
}

// Removes the link; the beam itself is not deleted. A beam that is not listed leads to Abort.
void KivVoice::removeBeam(KivBeam *beam)
{
    GList *node = g_list_find(m_beam_list, beam);
    if (!node) KivResource::Abort("KivVoice::removeBeam");
    m_beam_list = g_list_delete_link(m_beam_list, node);
}

// Binds this voice as the target of the clipboard's current group and moves on to the next one.
// Voices must therefore be visited in the same order as when copyElementsToClipboard() added their
// groups, or music would land in the wrong voice.
void KivVoice::collectDestinationVoices(KivClipBoard *clipboard)
{
    KivClipBoardElement *group = clipboard->getGroupToBind();
    if (!group) KivResource::Abort("KivVoice::collectDestinationVoices(1)");
    if (!group->from_voice) KivResource::Abort("KivVoice::collectDestinationVoices(2)");
    group->to_voice = this;
    clipboard->advanceBinding();
}

// Collects the elements that start within start up to, but not including, end. A group is added
// even if nothing was found, so the clipboard has one per call and the later binding by order
// still fits.
void KivVoice::copyElementsToClipboard(KivClipBoard *clipboard, unsigned long long start, unsigned long long end)
{
    KivClipBoardElement *group = new KivClipBoardElement;
    group->from_voice = this;
    // A push takes the voice's end, a pull its start: the walk begins at that end (times ascend).
    GList *taken = nullptr;
    // With times 0, 10, 20 and 30, the range 0 to 20 is walked from the front and stops at 20. The
    // range 20 to 40 is walked from the back, takes 30 and 20 and stops at 10. Both ways give
    // ascending order.
    if (m_chord_or_rests && start <= elementOf(m_chord_or_rests)->m_midi_time) {
        for (GList *l = m_chord_or_rests; l && elementOf(l)->m_midi_time < end; l = l->next)
            taken = g_list_prepend(taken, l->data);
        taken = g_list_reverse(taken);
    } else {
        for (GList *l = g_list_last(m_chord_or_rests); l; l = l->prev) {
            unsigned long long t = elementOf(l)->m_midi_time;
            if (t < start) break;
            if (t < end) taken = g_list_prepend(taken, l->data);
        }
    }
    group->elements = taken;
    clipboard->addGroup(group);
}

// Appends every element of the voice, in order, to a list of score elements for the copy buffer.
void KivVoice::copyDataOfWholeStaff(GList **elements)
{
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (e->isChord() || e->isRest() || e->isGrace()) *elements = g_list_append(*elements, e);
    }
}

// ---- Navigation ----

KivChordOrRest *KivVoice::getPreviousChordOrRest(KivChordOrRest *element)
{
    // Null means either that the element is the first or that it is not in this voice.
    GList *node = g_list_find(m_chord_or_rests, element);
    return (node && node->prev) ? elementOf(node->prev) : nullptr;
}

KivChordOrRest *KivVoice::getNextChordOrRest(KivChordOrRest *element)
{
    GList *node = g_list_find(m_chord_or_rests, element);
    return (node && node->next) ? elementOf(node->next) : nullptr;
}

// Unlike the two getters above, this treats an element that is not in the voice as a program
// error.
bool KivVoice::isFirst(KivChordOrRest *element)
{
    GList *node = g_list_find(m_chord_or_rests, element);
    if (!node) KivResource::Abort("KivVoice::isFirst");
    return node->prev == nullptr;
}

bool KivVoice::isLast(KivChordOrRest *element)
{
    GList *node = g_list_find(m_chord_or_rests, element);
    if (!node) KivResource::Abort("KivVoice::isLast");
    return node->next == nullptr;
}

// Zero-based place in the list, or -1 if the element is not in this voice.
int KivVoice::getPosition(KivChordOrRest *element)
{
    return g_list_index(m_chord_or_rests, element);
}

// Tells whether two elements are neighbours: 2 if b directly follows a, 1 if a directly follows b,
// and 0 if others stand between them. Both must be in the voice and differ from one another.
int KivVoice::getSorting(KivChordOrRest *a, KivChordOrRest *b)
{
    GList *na = g_list_find(m_chord_or_rests, a);
    if (!na) KivResource::Abort("KivVoice::getSorting 1");
    GList *nb = g_list_find(m_chord_or_rests, b);
    if (!nb) KivResource::Abort("KivVoice::getSorting 2");
    if (na == nb) KivResource::Abort("KivVoice::getSorting 3");
    if (na->next == nb) return 2;
    if (nb->next == na) return 1;
    return 0;
}

// With lyricsOnly a rest is refused even when chordsOnly is false, since a text is looked for on
// chords alone.
static bool isCandidate(KivChordOrRest *element, int lyricsLine, bool lyricsOnly, bool chordsOnly)
{
    bool candidate = chordsOnly ? element->isChord() : (element->isChord() || element->isRest());
    if (!candidate) return false;
    if (!lyricsOnly) return true;
    return element->isChord() && hasLyricsText(element, lyricsLine);
}

// The result is a link of the voice's own list: the caller may walk on from it but must not free
// it.
GList *KivVoice::getFirstChordOrRest(int lyricsLine, bool lyricsOnly, bool chordsOnly)
{
    for (GList *l = m_chord_or_rests; l; l = l->next)
        if (isCandidate(elementOf(l), lyricsLine, lyricsOnly, chordsOnly)) return l;
    return nullptr;
}

GList *KivVoice::getLastChordOrRest(int lyricsLine, bool lyricsOnly, bool chordsOnly)
{
    for (GList *l = g_list_last(m_chord_or_rests); l; l = l->prev)
        if (isCandidate(elementOf(l), lyricsLine, lyricsOnly, chordsOnly)) return l;
    return nullptr;
}

// Returns null and leaves the selection as it is when the window or the chord is missing.
static KivNote *selectChord(KivMainWindow *window, KivChordOrRest *chord)
{
    if (!window || !chord) return nullptr;
    window->m_selected_chord_or_rest = chord;
    window->m_selected_note = chord->getFirstNote();
    return window->m_selected_note;
}

// Steps back to the nearest fitting chord, passing over rests and other elements. The old
// selection is cleared first, so nothing stays selected when no chord is found. The element itself
// must be in this voice.
KivNote *KivVoice::selectPreviousChord(KivChordOrRest *element, int lyricsLine, bool lyricsOnly)
{
    KivMainWindow *window = getMainWindow();
    if (window) {
        window->m_selected_chord_or_rest = nullptr;
        window->m_selected_note = nullptr;
    }
    GList *node = g_list_find(m_chord_or_rests, element);
    if (!node) KivResource::Abort("KivVoice::selectPreviousChord");
    for (GList *l = node->prev; l; l = l->prev) {
        KivChordOrRest *e = elementOf(l);
        if (!e->isChord()) continue;
        if (lyricsOnly && !hasLyricsText(e, lyricsLine)) continue;
        return selectChord(window, e);
    }
    // The start of the voice is reached: the search goes on in the previous system, from its end,
    // in the same staff and voice number.
    KivPage *page = getPage();
    KivSystem *previous = page ? page->getPreviousSystem(getSystem()) : nullptr;
    if (!previous) return nullptr;
    GList *found = previous->getLastChordOrRest(m_staff->m_staff_number, m_voice_nr, lyricsLine, lyricsOnly, true);
    return found ? selectChord(window, elementOf(found)) : nullptr;
}

KivNote *KivVoice::selectNextChord(KivChordOrRest *element, int lyricsLine, bool lyricsOnly)
{
    KivMainWindow *window = getMainWindow();
    if (window) {
        window->m_selected_chord_or_rest = nullptr;
        window->m_selected_note = nullptr;
    }
    GList *node = g_list_find(m_chord_or_rests, element);
    if (!node) KivResource::Abort("KivVoice::selectNextChord");
    for (GList *l = node->next; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (!e->isChord()) continue;
        bool hasText = hasLyricsText(e, lyricsLine);
        // While stepping through notes, a chord with notes tied back to earlier ones is skipped
        // unless it has text on this line, because it continues a sound. When stepping through
        // lyrics, the text alone decides.
        if (lyricsOnly ? !hasText : (e->hasTiedBackwardNotes() && !hasText)) continue;
        return selectChord(window, e);
    }
    KivPage *page = getPage();
    KivSystem *next = page ? page->getNextSystem(getSystem(), nullptr) : nullptr;
    if (!next) return nullptr;
    GList *found = next->getFirstChordOrRest(m_staff->m_staff_number, m_voice_nr, lyricsLine, lyricsOnly, true);
    return found ? selectChord(window, elementOf(found)) : nullptr;
}

// ---- Position queries ----

bool KivVoice::findFirstElementAfterX(double x, KivChordOrRest **element)
{
    // Takes the first match, so it gives the nearest element as long as positions ascend along the
    // list. An element exactly at x does not count; *element is left alone on failure.
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        if (elementOf(l)->m_xpos > x) {
            *element = elementOf(l);
            return true;
        }
    }
    return false;
}

bool KivVoice::findLastElementBeforeX(double x, KivChordOrRest **element)
{
    for (GList *l = g_list_last(m_chord_or_rests); l; l = l->prev) {
        if (elementOf(l)->m_xpos < x) {
            *element = elementOf(l);
            return true;
        }
    }
    return false;
}

void KivVoice::collectSelectionRectangleElements(double x, const cairo_rectangle_t *rect, GList **elements,
                                                 bool fromX, bool withinWidth)
{
    // The rectangle supplies just its width; the left edge is x. Without one the width is 0, so
    // withinWidth then keeps nothing to the right of x. Both edges are inclusive, and matches are
    // added to what the list already holds.
    double width = rect ? rect->width : 0.0;
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (fromX && e->m_xpos < x) continue;
        if (withinWidth && e->m_xpos > x + width) continue;
        *elements = g_list_append(*elements, e);
    }
}

// ---- Times, measures and state ----

namespace {
void assignTimes(KivVoice *voice, bool resetRests)
{
    // Times count from the start of the system, so they begin at 0. The exception is the first
    // system of the first page, which starts late by the silent part of an upbeat measure: with 72
    // there and durations 24 and 48, the elements start at 72 and 96.
    unsigned long long time = 0;
    KivSystem *system = voice->getSystem();
    KivPage *page = voice->getPage();
    KivMainWindow *window = voice->getMainWindow();
    if (window && page && system && page->m_page_number == 0 && system->m_system_number == 0)
        time = window->m_upbeat_inverse;
    for (GList *l = voice->m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (resetRests) e->setMidiTimeAndResetRestY(time);
        else e->setMidiTime(time);
        time += e->getDuration(-1);
    }
}
} // namespace

void KivVoice::assignMidiTimes()
{
    assignTimes(this, true);
}

// For callers that need new times but want to keep the vertical places of rests, which
// assignMidiTimes() resets.
void KivVoice::assignMidiTimesKeepingRests()
{
    assignTimes(this, false);
}

// Voices 1 to 3: a first measure that holds only rests while later music follows gets its rests
// marked as automatic fillers (an upbeat measure filled up for the other voices).
static void markFirstMeasureFillers(GList *elements, unsigned long long firstEnd)
{
    // Nothing to mark if the voice is empty or has no element in the first measure.
    if (!elements || elementOf(elements)->m_midi_time >= firstEnd) return;
    bool laterMusic = false;
    for (GList *l = elements; l; l = l->next) {
        if (elementOf(l)->m_midi_time >= firstEnd) {
            laterMusic = true;
            break;
        }
        // A single non-rest in the first measure ends the check before anything has been marked.
        if (!elementOf(l)->isRest()) return;
    }
    if (!laterMusic) return;
    for (GList *l = elements; l && elementOf(l)->m_midi_time < firstEnd; l = l->next)
        elementOf(l)->m_auto_hidden = true;
}

// Files the elements into the measures by start time and returns the index of the last measure
// reached, 0 for an empty voice. It needs current times and measures with their end times set. The
// index just moves forward, so one pass is enough.
int KivVoice::assignElementsToMeasures(KivMeasure *measures, int measureLimit, int voiceIndex, bool markFillers)
{
    if (!measures || measureLimit <= 0) return 0;
    if (markFillers && m_voice_nr > 0) markFirstMeasureFillers(m_chord_or_rests, measures[0].m_midi_end);
    int index = 0;
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        // A key signature gets no place in a measure's position array, and its measure pointer is
        // left unchanged.
        if (e->m_type == TYPE_KEYSIG) continue;
        // Music beyond the last record stays in the last one; the layout pushes it on.
        while (e->m_midi_time >= measures[index].m_midi_end && index + 1 < measureLimit) index++;
        KivMeasure *measure = &measures[index];
        // Array entry and back pointer are set together; detectVoices() later reads the measure
        // through the element.
        measure->m_position_array.insertVoiceElement(e, (unsigned int) voiceIndex);
        e->m_measure = measure;
    }
    return index;
}

// Adds this voice to the mask and raises *latestEnd to the end of its last measure with music.
// Both are shared by successive calls, so the caller must initialise them. A visible rest sets the
// bit but does not count as music: voice 2 with one such rest adds 4 to the mask and returns
// false.
bool KivVoice::detectVoices(unsigned int *voiceMask, unsigned long long *latestEnd)
{
    bool hasMusic = false;
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        bool visibleRest = e->isRest() && !e->m_auto_hidden && !(e->m_status & STAT_HIDDEN);
        bool music = e->isChord() || e->isGrace();
        if (!visibleRest && !music) continue;
        *voiceMask |= 1u << m_voice_nr;
        if (!music) continue;
        hasMusic = true;
        // The measure pointer comes from assignElementsToMeasures(), which should have run before;
        // elements without a measure do not affect the end.
        if (e->m_measure && e->m_measure->m_midi_end > *latestEnd) *latestEnd = e->m_measure->m_midi_end;
    }
    return hasMusic;
}

// An empty voice also gives true.
bool KivVoice::containsOnlyRests()
{
    // A rest carrying texts, dynamics or signs is content: trimming it would lose them.
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (!e->isRest() || e->hasFreePlaceables()) return false;
    }
    return true;
}

void KivVoice::computeTies()
{
    for (GList *l = m_chord_or_rests; l; l = l->next) elementOf(l)->computeTies();
}

void KivVoice::computeBeamsAndExtents(int *lyricsLines, double *top, double *bottom, int columnIndex,
                                      bool withBeams)
{
    if (withBeams)
        for (GList *l = m_beam_list; l; l = l->next) ((KivBeam *) l->data)->computeBeam(columnIndex);
    // The voice's extents start at 0 and are carried from element to element. The caller's values
    // are then widened but not narrowed: a *top of -0.5 meets a voice top of -1.2 and becomes
    // -1.2, while one of -0.3 leaves it as it is. Either pointer may be null.
    double voiceTop = 0.0, voiceBottom = 0.0;
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (e->m_type == TYPE_KEYSIG) continue;
        e->computeTopAndBottom(lyricsLines, &voiceTop, &voiceBottom);
        if (top && voiceTop < *top) *top = voiceTop;
        if (bottom && voiceBottom > *bottom) *bottom = voiceBottom;
    }
}

// ---- Operations handed on to the elements ----

void KivVoice::setLyrics(KivCommandList *commandList, KivLyricsEditor *editor)
{
    for (GList *l = m_chord_or_rests; l; l = l->next) elementOf(l)->setLyrics(commandList, editor);
}

void KivVoice::collectLyrics(KivLyricsEditor *editor)
{
    for (GList *l = m_chord_or_rests; l; l = l->next) elementOf(l)->collectLyrics(editor);
}

// From the latest element back to the measure start; an element fills only bytes that are
// still empty, so the latest accidental on a line wins.
void KivVoice::collectAccidentals(signed char *accidentals, KivMeasure *measure, unsigned long long time,
                                  bool includeTime)
{
    if (!accidentals || !measure) return;
    // Ascending times allow the walk to stop at the first element before the measure, since
    // accidentals are collected within one measure.
    for (GList *l = g_list_last(m_chord_or_rests); l; l = l->prev) {
        KivChordOrRest *e = elementOf(l);
        if (e->m_midi_time < measure->m_midi_start) break;
        // Elements at the very time asked for count just with includeTime. For time 48, one at 24
        // is taken and one at 72 is passed over.
        if (e->m_midi_time < time || (includeTime && e->m_midi_time == time)) e->collectAccidentals(accidentals);
    }
}

namespace {
// The elements an operation takes: all of the voice, or those of a given list.
class ElementFilter {
public:
    // A null list leaves the set unmade, and takes() then accepts everything. An empty GList is
    // null as well, so a caller with nothing selected must not call the filtered operations, or
    // the whole voice is changed.
    explicit ElementFilter(GList *elements)
    {
        if (!elements) return;
        // A hash set keeps the test quick for long selections; elements are compared by address.
        m_set = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (GList *l = elements; l; l = l->next) g_hash_table_add(m_set, l->data);
    }
    ~ElementFilter()
    {
        if (m_set) g_hash_table_destroy(m_set);
    }
    ElementFilter(const ElementFilter &) = delete;
    ElementFilter &operator=(const ElementFilter &) = delete;
    bool takes(KivChordOrRest *element) const { return !m_set || g_hash_table_contains(m_set, element); }

private:
    GHashTable *m_set = nullptr;
};
}

void KivVoice::removeUnneededAccidentals(GList *chords)
{
    ElementFilter filter(chords);
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (!e->isChord() || !filter.takes(e)) continue;
        // Clef and key can change within the voice, so they are looked up at the time of the
        // chord. Without a staff, treble clef and key 0 are used.
        int clef = TREBLE_CLEF, key = 0;
        if (m_staff) m_staff->getCurrentClefAndKeysig(e->m_midi_time, &clef, &key, nullptr);
        e->removeUnneededAccidentals(clef, key);
    }
}

// Moves notes that start at or after start and, with useEnd, before end. Without useEnd the value
// of end is ignored and the shift runs to the end of the voice.
void KivVoice::shiftNotes(unsigned long long start, int lineDist, unsigned long long end, bool useEnd)
{
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (useEnd && e->m_midi_time >= end) break;
        if (e->isRest() || e->m_midi_time < start) continue;
        e->shiftNotes(lineDist);
    }
}

void KivVoice::hideRests(KivCommandList *commandList, bool unhide)
{
    for (GList *l = m_chord_or_rests; l; l = l->next) elementOf(l)->hideRest(commandList, unhide);
}

// Rests have no pitch to respell and are left out even if they are in the list. A null list means
// the whole voice, as in the two methods that follow.
void KivVoice::setHalfsTo(KivCommandList *commandList, int sharpOrFlat, GList *elements)
{
    ElementFilter filter(elements);
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (!e->isRest() && filter.takes(e)) e->setHalfsTo(commandList, sharpOrFlat);
    }
}

void KivVoice::adjustAccidentalsOf(GList *elements)
{
    ElementFilter filter(elements);
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (!e->isRest() && filter.takes(e)) e->adjustAccidentals();
    }
}

void KivVoice::computePitchesOf(int semitones, GList *elements)
{
    ElementFilter filter(elements);
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (!e->isRest() && filter.takes(e)) e->computePitches(semitones);
    }
}

void KivVoice::recomputeFreeReplaceables()
{
    for (GList *l = m_chord_or_rests; l; l = l->next) elementOf(l)->recomputeFreeReplaceables();
}

void KivVoice::zoomFreeReplaceables(double zoom, double scale)
{
    for (GList *l = m_chord_or_rests; l; l = l->next) elementOf(l)->zoomFreeReplaceables(zoom, scale);
}

void KivVoice::resetActiveFlags()
{
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (e->isChord() || e->isGrace()) e->resetActiveFlags();
    }
}

// ---- Derived groups and imports ----

void KivVoice::handleStaffElements()
{
    if (!m_staff) return;
    // Times are brought up to date first, so that the elements reach the staff with their present
    // places in time.
    assignMidiTimes();
    GList *moved = nullptr;
    for (GList *l = m_chord_or_rests; l; l = l->next) {
        KivChordOrRest *e = elementOf(l);
        if (!e->isStaffElement()) continue;
        m_staff->insertStaffElement(e, false);
        // Removal waits for a second pass, because deleting links here would break the walk over
        // the list.
        moved = g_list_prepend(moved, e);
    }
    // Just the links go: the elements live on in the staff, which received them above.
    for (GList *l = moved; l; l = l->next) {
        GList *node = g_list_find(m_chord_or_rests, l->data);
        if (!node) KivResource::Abort("KivVoice::handleStaffElements");
        // These pointers are cleared before their link is freed, as in deleteNoteGroup().
        if (node == m_first_imported) m_first_imported = nullptr;
        if (node == m_last_appended) m_last_appended = nullptr;
        m_chord_or_rests = g_list_delete_link(m_chord_or_rests, node);
    }
    // Frees the helper list, not the elements it names.
    g_list_free(moved);
}
