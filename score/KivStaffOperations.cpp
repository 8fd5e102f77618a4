// Staff operations that reach the voices by a rule of their own, and the range moves of the
// re-layout clipboard.

#include "score/KivStaff.h"

#include "commands/KivClipBoard.h"
#include "commands/KivClipBoardElement.h"
#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivMeasure.h"
#include "score/KivSystem.h"
#include "score/KivVoice.h"

static inline KivChordOrRest *staffElementOf(GList *node)
{
    return (KivChordOrRest *)node->data;
}

// The index is tested before the slot is read. Callers use the result without a null test, so a
// missing voice has to end in Abort here.
static KivVoice *voiceOrAbort(KivVoice *const *voices, int index, const char *abortText)
{
    if (index < 0 || index >= VOICE_COUNT || !voices[index]) KivResource::Abort(abortText);
    return voices[index];
}

// ---- Range moves of the re-layout clipboard ----

void KivStaff::copyElementsToClipboard(KivClipBoard *clipboard, unsigned long long from, unsigned long long to)
{
    // The staff's group is added before those of its voices; collectDestinationVoices() binds in
    // the same order, staff first, then voice by voice.
    KivClipBoardElement *group = new KivClipBoardElement;
    group->from_staff = this;
    GList *taken = nullptr;
    // An element at exactly `from` closes the measure before the range and stays; at a system's
    // start (from 0) there is no measure before, so it goes with the range.
    for (GList *l = m_staff_elements; l; l = l->next) {
        unsigned long long t = staffElementOf(l)->m_midi_time;
        // Stopping here relies on the list being in time order.
        if (t > to) break;
        // With from 100 and to 200 an element at 100 stays and one at 200 goes; with from 0 one at
        // 0 goes too. The group gets the element pointers themselves, and the staff's list still
        // holds them.
        if (t > from || (from == 0 && t == 0)) taken = g_list_prepend(taken, l->data);
    }
    group->elements = g_list_reverse(taken);
    clipboard->addGroup(group);
    for (KivVoice *voice : m_voices)
        if (voice) voice->copyElementsToClipboard(clipboard, from, to);
}

// Pairs this staff with the next unbound group, so the destination staves have to come in the
// order in which copyElementsToClipboard() added the groups. A group without from_staff shows that
// the two walks no longer match.
void KivStaff::collectDestinationVoices(KivClipBoard *clipboard)
{
    KivClipBoardElement *group = clipboard->getGroupToBind();
    if (!group) KivResource::Abort("KivStaff::collectDestinationVoices(1)");
    if (!group->from_staff) KivResource::Abort("KivStaff::collectDestinationVoices(2)");
    group->to_staff = this;
    clipboard->advanceBinding();
    for (KivVoice *voice : m_voices)
        if (voice) voice->collectDestinationVoices(clipboard);
}

// Incoming times are relative to startTime: an element at 200 with startTime 300 lands at 500.
// Nothing is sorted, so the result has to lie behind the elements present. New list nodes are
// built, and the nodes of the passed list are left as they were.
void KivStaff::appendStaffElements(GList *elements, unsigned long long startTime)
{
    GList *added = nullptr;
    for (GList *l = elements; l; l = l->next) {
        KivChordOrRest *element = staffElementOf(l);
        element->setMidiTime(element->m_midi_time + startTime);
        element->m_voice = m_voices[0];
        added = g_list_prepend(added, element);
    }
    m_staff_elements = g_list_concat(m_staff_elements, g_list_reverse(added));
}

void KivStaff::prependStaffElements(GList *elements, unsigned long long shift)
{
    // Only the elements already present move, so they are shifted before the new ones, whose times
    // stay as they are, are put in front.
    for (GList *l = m_staff_elements; l; l = l->next) {
        KivChordOrRest *element = staffElementOf(l);
        element->setMidiTime(element->m_midi_time + shift);
    }
    GList *added = nullptr;
    for (GList *l = elements; l; l = l->next) {
        staffElementOf(l)->m_voice = m_voices[0];
        added = g_list_prepend(added, l->data);
    }
    m_staff_elements = g_list_concat(g_list_reverse(added), m_staff_elements);
}

// Takes the elements off the list without freeing them. With shiftRemaining false only the removed
// elements have their times lowered, by removedShift; with true they keep theirs and everything
// left in the list is lowered by remainingShift.
void KivStaff::deleteStaffElements(bool shiftRemaining, GList *elements, unsigned long long removedShift,
                                   unsigned long long remainingShift)
{
    for (GList *l = elements; l; l = l->next) {
        GList *node = g_list_find(m_staff_elements, l->data);
        if (!node) KivResource::Abort("KivStaff::deleteStaffElements");
        m_staff_elements = g_list_delete_link(m_staff_elements, node);
        if (!shiftRemaining) staffElementOf(l)->decrMidiTime(removedShift);
    }
    if (!shiftRemaining) return;
    for (GList *l = m_staff_elements; l; l = l->next) staffElementOf(l)->decrMidiTime(remainingShift);
}

// ---- Operations with rules of their own ----

bool KivStaff::shiftNotes(unsigned long long startTime, int lineShift)
{
    // The shift ends at the next clef change strictly after the start.
    unsigned long long end = 0;
    // The value of end has a meaning only together with this flag.
    bool hasEnd = false;
    for (GList *l = m_staff_elements; l; l = l->next) {
        KivChordOrRest *element = staffElementOf(l);
        if (element->m_type == TYPE_CLEF && element->m_midi_time > startTime) {
            end = element->m_midi_time;
            hasEnd = true;
            break;
        }
    }
    for (KivVoice *voice : m_voices)
        if (voice) voice->shiftNotes(startTime, lineShift, end, hasEnd);
    // True tells the caller that no clef change stopped the shift within this staff.
    return !hasEnd;
}

// All voices have their new pitches before any accidental is adjusted to them; only then are the
// superfluous accidentals dropped.
bool KivStaff::transpose(int semitones, GList *elements)
{
    for (KivVoice *voice : m_voices)
        if (voice) voice->computePitchesOf(semitones, elements);
    for (KivVoice *voice : m_voices)
        if (voice) voice->adjustAccidentalsOf(elements);
    return removeUnneededAccidentals(elements);
}

void KivStaff::setHalfsTo(KivCommandList *commandList, int sharpsOrFlats, GList *elements)
{
    // Zero semitones: the pitches are computed afresh without a transposition before the
    // accidentals are set.
    for (KivVoice *voice : m_voices)
        if (voice) voice->computePitchesOf(0, elements);
    for (KivVoice *voice : m_voices)
        if (voice) voice->setHalfsTo(commandList, sharpsOrFlats, elements);
    removeUnneededAccidentals(elements);
}

void KivStaff::moveEmptyVoicesToEnd()
{
    // A slot without a voice stays false here and is passed over below, so it keeps its place.
    bool restsOnly[VOICE_COUNT] = {};
    for (int v = 0; v < VOICE_COUNT; v++) {
        if (!m_voices[v]) continue;
        restsOnly[v] = m_voices[v]->containsOnlyRests();
        if (restsOnly[v]) m_voices[v]->deleteAllElements();
    }
    // Each rest-only slot takes the nearest later voice with music, which keeps those voices in
    // order: rests, A, rests, B becomes A, rests, rests, B and then A, B, rests, rests.
    for (int p = 0; p < VOICE_COUNT - 1; p++) {
        if (!restsOnly[p]) continue;
        for (int q = p + 1; q < VOICE_COUNT; q++) {
            if (restsOnly[q] || !m_voices[q]) continue;
            KivVoice *voice = m_voices[p];
            m_voices[p] = m_voices[q];
            m_voices[q] = voice;
            restsOnly[p] = false;
            restsOnly[q] = true;
            break;
        }
    }
    // The voices have changed slots, and the number has to match the slot again before the refill.
    for (int v = 0; v < VOICE_COUNT; v++)
        if (m_voices[v]) m_voices[v]->m_voice_nr = v;
    // Refilled in their new places: the whole rests of voices 2 to 4 are their filler rests.
    const int measures = m_system ? m_system->m_measure_count : 0;
    for (int v = 0; v < VOICE_COUNT; v++) {
        if (!restsOnly[v] || !m_voices[v]) continue;
        for (int m = 0; m < measures; m++) {
            // The first measure of a score with an upbeat is shorter than a whole measure.
            KivMainWindow *window = m_system->getMainWindow();
            if (m == 0 && window != nullptr && window->m_upbeat_inverse != 0 && m_system->isFirstSystemOfScore()) {
                const KivMeasure *first = m_system->getMeasureRecord(0);
                const unsigned long long length = first->m_midi_end - first->m_midi_start;
                // m_upbeat_inverse is the part taken off the measure: length 400 with 300 leaves a
                // rest of 100. The test also keeps the unsigned difference from wrapping; if it
                // fails, a whole rest is used.
                if (length > window->m_upbeat_inverse) {
                    m_voices[v]->appendRestsOfDuration((unsigned int) (length - window->m_upbeat_inverse));
                    continue;
                }
            }
            m_voices[v]->appendWholeRest(nullptr);
        }
    }
}

void KivStaff::collectSelectionRectangleElements(double x, double y, const cairo_rectangle_t *rect,
                                                 GList **elements, bool firstStaff, bool lastStaff)
{
    if (!rect) return;
    // A rectangle beginning below the bottom line (0.88 is four gaps of 0.22) misses the first
    // staff, and one ending above the last staff's top border misses that one. Staves between them
    // get no such test.
    if (firstStaff && y > m_ypos + 0.88) return;
    if (lastStaff && m_ypos + m_top_y_border > y + rect->height) return;
    for (KivVoice *voice : m_voices)
        if (voice) voice->collectSelectionRectangleElements(x, rect, elements, firstStaff, lastStaff);
}

// ---- Forwarding ----

void KivStaff::appendWholeRest(KivCommandList *commandList)
{
    for (KivVoice *voice : m_voices)
        if (voice) voice->appendWholeRest(commandList);
}

void KivStaff::appendWholeRests(int measureCount)
{
    for (KivVoice *voice : m_voices) {
        if (!voice) continue;
        for (int m = 0; m < measureCount; m++) voice->appendWholeRest(nullptr);
    }
}

void KivStaff::checkForElementsToSplit(KivCommandList *commandList)
{
    for (KivVoice *voice : m_voices)
        if (voice) voice->checkForElementsToSplit(commandList);
}

void KivStaff::setLyrics(KivCommandList *commandList, KivLyricsEditor *editor)
{
    // Lyrics are handled through the first voice alone.
    if (m_voices[0]) m_voices[0]->setLyrics(commandList, editor);
}

void KivStaff::collectLyrics(KivLyricsEditor *editor)
{
    if (m_voices[0]) m_voices[0]->collectLyrics(editor);
}

void KivStaff::hideRests(KivCommandList *commandList, bool hide, int voice)
{
    voiceOrAbort(m_voices, voice, "KivStaff::hideRests")->hideRests(commandList, hide);
}

void KivStaff::copyDataOfWholeStaff(GList **elements)
{
    for (KivVoice *voice : m_voices)
        if (voice) voice->copyDataOfWholeStaff(elements);
}

void KivStaff::untieFirstElements(KivCommandList *commandList)
{
    for (KivVoice *voice : m_voices)
        if (voice) voice->untieFirstElement(commandList);
}

bool KivStaff::removeUpbeatStart(KivCommandList *commandList, unsigned long long duration)
{
    // The first voice that answers false ends the loop, and the voices after it are not asked.
    for (KivVoice *voice : m_voices)
        if (voice && !voice->removeUpbeatStart(commandList, duration)) return false;
    return true;
}

void KivStaff::appendRestsOfDuration(unsigned int duration)
{
    for (KivVoice *voice : m_voices)
        if (voice) voice->appendRestsOfDuration(duration);
}
