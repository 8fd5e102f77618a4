// The replay time line: its events and slots, the collectors and placement.

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>
#include <new>

#include "resources/KivMidiTimeSlot.h"
#include "resources/KivResource.h"
#include "score/KivMeasure.h"

// Builds and edits the replay time line: m_midi_events is a list of slots in time order, holding
// the events of one moment each. After prepareMidiEventList the add methods make events and hand
// them to placeMidiEvent, which finds the slot through an index by time. Repeats and cuts then
// copy, shift or delete stretches of slots. Shifts are lazy: later slots owe an offset, tracked by
// s_owed and s_settled, until a walk reaches them or settleAll runs. A change must keep the slot
// index and the measure look-up right or mark them invalid.
GList *KivResource::m_midi_events = nullptr;
GList *KivResource::m_fermata_list = nullptr;
unsigned long long KivResource::m_system_start_time = 0;
// Milliseconds for NOTE_4 ticks. addTempoChange moves it on while events are collected,
// startReplay and playNext while they are played.
double KivResource::m_tempo = 500.0;
double KivResource::m_start_tempo = 500.0;
bool KivResource::m_ds_al_coda_seen = false;
bool KivResource::m_ds_al_fine_seen = false;
bool KivResource::m_dc_al_coda_seen = false;
bool KivResource::m_dc_al_fine_seen = false;
int KivResource::m_channel_volumes[16][4] = {};
// -1 stands for no staff; note, controller and key events copy the value into m_staff.
int KivResource::m_collecting_staff = -1;

namespace {

// Non-empty slots by time, so that placing an event costs a look-up instead of a walk from
// the first slot. Rebuilt after anything but placement changed the slots.
std::map<unsigned long long, GList *> s_slot_index;
// The last slot, empty or not, so that appending needs no walk. It can be relied on only while
// s_index_valid is true.
GList *s_tail = nullptr;
bool s_index_valid = false;

// The first slot holding a measure entry of each number, built at the first look-up.
std::unordered_map<int, GList *> s_measure_nodes;
bool s_measures_valid = false;

// Every slot after s_settled still owes s_owed ticks (left by the repeat pass).
GList *s_settled = nullptr;
// 0 means that all event times are up to date.
unsigned long long s_owed = 0;

void rebuildIndex()
{
    s_slot_index.clear();
    s_tail = nullptr;
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        // Empty slots have no event to give them a time and are left out. Of two slots with the
        // same time, emplace keeps the earlier one.
        if (!slot->isEmpty()) s_slot_index.emplace(slot->getTime(), l);
        s_tail = l;
    }
    s_index_valid = true;
}

KivMidiEvent *newEvent(const char *failure)
{
    // With nothrow a failed allocation gives null, which goes to Abort with the caller's text.
    KivMidiEvent *event = new (std::nothrow) KivMidiEvent();
    if (event == nullptr) KivResource::Abort(failure);
    return event;
}

KivMidiTimeSlot *newSlot(KivMidiEvent *event, const char *failure)
{
    KivMidiTimeSlot *slot = new (std::nothrow) KivMidiTimeSlot();
    if (slot == nullptr) KivResource::Abort(failure);
    slot->m_events.push_back(event);
    return slot;
}

KivMidiTimeSlot *slotOf(GList *node) { return (KivMidiTimeSlot *) node->data; }

GList *findSlotNode(KivMidiTimeSlot *slot) { return g_list_find(KivResource::m_midi_events, slot); }

int positionOf(GList *node) { return g_list_position(KivResource::m_midi_events, node); }

bool isMeasureEntry(const KivMidiEvent *event) { return event->m_type == PSEUDO_EVENT_MEASURE; }

// Events that belong to the measure starting at their time: they move with its measure entry.
bool movesWithMeasure(const KivMidiEvent *event)
{
    // Note-offs, controllers and tempo events are not in this group: they stay at the old time
    // when a repeat is opened up.
    return event->isNoteOn() || event->m_type == PSEUDO_EVENT_MEASURE || event->m_type == PSEUDO_EVENT_KEYSIG ||
           event->m_type == PSEUDO_EVENT_TIMESIG;
}

KivMidiEvent *copyEvent(const KivMidiEvent *event, unsigned long long offset, const char *failure)
{
    KivMidiEvent *copy = new (std::nothrow) KivMidiEvent(*event);
    if (copy == nullptr) KivResource::Abort(failure);
    copy->m_time += offset;
    copy->m_copy = 1;
    return copy;
}

// A new slot after node (appended when node is null).
GList *insertSlotAfter(GList *node, KivMidiTimeSlot *slot)
{
    if (node == nullptr) {
        KivResource::m_midi_events = g_list_append(KivResource::m_midi_events, slot);
        return g_list_last(KivResource::m_midi_events);
    }
    // Linking by hand avoids a walk. Neither s_tail nor the index is updated, so callers must mark
    // the index invalid.
    GList *link = g_list_alloc();
    link->data = slot;
    link->prev = node;
    link->next = node->next;
    if (node->next != nullptr) node->next->prev = link;
    node->next = link;
    return link;
}

void owe(GList *node)
{
    // This may run only once per slot for one debt, as a second run would add the offset again.
    // s_settled records how far it has got.
    for (KivMidiEvent *event : slotOf(node)->m_events) event->m_time += s_owed;
}

// Settles the slots up to node (to the end when node is not after the settled ones).
void settleThrough(GList *node)
{
    if (s_owed == 0 || node == s_settled) return;
    // A node in front of s_settled is not met on this walk, which then runs to the end and clears
    // the whole debt. The node's times are right either way.
    for (GList *l = s_settled->next; l != nullptr; l = l->next) {
        owe(l);
        s_settled = l;
        // The debt stays open for the slots behind node.
        if (l == node) return;
    }
    s_settled = nullptr;
    s_owed = 0;
}

void settleAll()
{
    settleThrough(nullptr);
}

// Settles the slot after a settled node.
void settleNext(GList *node)
{
    // One step of settling for placeAfter, which needs the true time of the next slot only. It
    // does nothing if that slot is settled already.
    if (s_owed == 0 || node != s_settled || node->next == nullptr) return;
    owe(node->next);
    s_settled = node->next;
}

GList *findMeasureNode(int measureNumber, KivMeasure **measure)
{
    if (!s_measures_valid) {
        s_measure_nodes.clear();
        for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next) {
            for (KivMidiEvent *event : slotOf(l)->m_events) {
                if (isMeasureEntry(event) && event->m_measure != nullptr)
                    s_measure_nodes.emplace(event->m_measure->m_measure_number, l);
            }
        }
        // The table holds list nodes, so whoever deletes slots or moves measure entries must clear
        // this flag or correct the nodes.
        s_measures_valid = true;
    }
    auto found = s_measure_nodes.find(measureNumber);
    // An unknown number gives the last slot and leaves *measure untouched. On an empty time line
    // the result is null.
    if (found == s_measure_nodes.end()) {
        settleAll();
        return g_list_last(KivResource::m_midi_events);
    }
    // Only the slots up to the found one get their true times here; later ones may still owe.
    settleThrough(found->second);
    if (measure != nullptr) {
        for (KivMidiEvent *event : slotOf(found->second)->m_events) {
            if (isMeasureEntry(event) && event->m_measure != nullptr &&
                event->m_measure->m_measure_number == measureNumber) {
                *measure = event->m_measure;
                break;
            }
        }
    }
    return found->second;
}

} // namespace

void KivResource::timeLineChanged()
{
    // Settling walks on from s_settled, so code that deletes slots has to settle before the
    // deletion. This call then finds nothing left to do.
    settleAll();
    s_index_valid = false;
    s_measures_valid = false;
}

void KivResource::freeMidiEventList()
{
    for (GList *l = m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        for (KivMidiEvent *event : slot->m_events) delete event;
        delete slot;
    }
    g_list_free(m_midi_events);
    m_midi_events = nullptr;
    for (GList *l = m_fermata_list; l != nullptr; l = l->next) delete (KivFermataInfo *) l->data;
    g_list_free(m_fermata_list);
    m_fermata_list = nullptr;
    s_slot_index.clear();
    s_tail = nullptr;
    // An empty index is right for an empty list, so no rebuild is due.
    s_index_valid = true;
    s_measure_nodes.clear();
    s_measures_valid = false;
    // The debt is dropped unpaid, because the events that owed it are gone.
    s_settled = nullptr;
    s_owed = 0;
}

// For event lists outside the time line, such as clones not yet placed. A list given to
// placeMidiEventsAfter must not come here as well, since its events then belong to the time line.
void KivResource::freeMidiEvents(GList *events)
{
    for (GList *l = events; l != nullptr; l = l->next) delete (KivMidiEvent *) l->data;
    g_list_free(events);
}

void KivResource::prepareMidiEventList(double tempo)
{
    // Old slots must go before the start values are set, otherwise new events would mix with those
    // of the last run.
    freeMidiEventList();
    m_system_start_time = 0;
    m_ds_al_coda_seen = m_ds_al_fine_seen = m_dc_al_coda_seen = m_dc_al_fine_seen = false;
    m_tempo = tempo;
    m_start_tempo = tempo;
    m_collecting_staff = -1;
}

void KivResource::setChannelVolume(int channel, int voice, int volume)
{
    // A channel or voice out of range is ignored, which protects the 16 by 4 table.
    if (channel < 0 || channel > 15 || voice < 0 || voice > 3) return;
    m_channel_volumes[channel][voice] = volume & 0xff;
}

unsigned long long KivResource::increaseSystemStartTime(unsigned long long duration)
{
    // The add methods that take a relative time add this sum. After a first system of 1920 ticks,
    // time 0 of the next one lands at 1920.
    m_system_start_time += duration;
    return m_system_start_time;
}

// Takes ownership of the event and puts it into the slot of its time, making that slot if needed.
// The event's time must be final, since the index is keyed by it.
void KivResource::placeMidiEvent(KivMidiEvent *event)
{
    // The index needs true times, so every debt is paid before the look-up.
    settleAll();
    if (isMeasureEntry(event)) s_measures_valid = false;
    if (!s_index_valid) rebuildIndex();
    unsigned long long time = event->m_time;
    // This finds the first slot not earlier than the event. With slots at 0 and 480, time 480
    // joins the second, 240 gets a new slot before it, and 960 finds none and goes behind the
    // tail.
    auto found = s_slot_index.lower_bound(time);
    if (found != s_slot_index.end() && found->first == time) {
        ((KivMidiTimeSlot *) found->second->data)->m_events.push_back(event);
        return;
    }
    if (m_midi_events == nullptr) {
        m_midi_events = g_list_append(nullptr, newSlot(event, "KivResource::placeMidiEvent:alloc failed(1)"));
        s_tail = m_midi_events;
        s_slot_index.emplace(time, m_midi_events);
        return;
    }
    if (found != s_slot_index.end()) {
        GList *later = found->second;
        m_midi_events = g_list_insert_before(m_midi_events, later,
                                             newSlot(event, "KivResource::placeMidiEvent:alloc failed(2)"));
        // The new slot sits directly before later, so its node is read from there without a
        // search.
        s_slot_index.emplace_hint(found, time, later->prev);
        return;
    }
    GList *node = g_list_alloc();
    node->data = newSlot(event, "KivResource::placeMidiEvent:alloc failed(3)");
    // s_tail is set here, because the list is not empty and the index was rebuilt if it was
    // invalid.
    node->prev = s_tail;
    s_tail->next = node;
    s_tail = node;
    s_slot_index.emplace_hint(found, time, s_tail);
}

void KivResource::addMidiNoteEvent(int channel, int voice, unsigned long long time, int type, int pitch,
                                   int program, unsigned int segnoFlags, KivNote *note)
{
    KivMidiEvent *event = newEvent("KivResource::addMidiNoteEvent: allocation failed \n");
    event->m_channel = (uint16_t) (channel & 0x0f);
    event->m_voice = (unsigned char) (voice & 3);
    event->m_time = time + m_system_start_time;
    event->m_type = type;
    event->m_value = pitch;
    event->m_program = (unsigned char) (program & 0x7f);
    event->m_segno_flags = (uint16_t) segnoFlags;
    // Note-ons start at a middle velocity, other types carry 0.
    event->m_velocity = type == MIDI_EVENT_NOTEON ? 64 : 0;
    event->m_note = note;
    event->m_staff = m_collecting_staff;
    // These flags are only ever raised while collecting and stay so until prepareMidiEventList
    // clears them.
    if (segnoFlags & SEGNO_DS_AL_CODA) m_ds_al_coda_seen = true;
    if (segnoFlags & SEGNO_DS_AL_FINE) m_ds_al_fine_seen = true;
    if (segnoFlags & SEGNO_DC_AL_CODA) m_dc_al_coda_seen = true;
    if (segnoFlags & SEGNO_DC_AL_FINE) m_dc_al_fine_seen = true;
    placeMidiEvent(event);
}

void KivResource::addMidiCtrlEvent(int channel, unsigned long long time, int controller, int value)
{
    KivMidiEvent *event = newEvent("KivResource::addMidiCtrlEvent: allocation failed");
    event->m_channel = (uint16_t) (channel & 0x0f);
    event->m_time = time + m_system_start_time;
    event->m_type = MIDI_EVENT_CONTROLLER;
    event->m_value = controller;
    // The controller's value travels in m_velocity and its number in m_value, which is how replay
    // passes them to sendController.
    event->m_velocity = (unsigned char) (value < 0 ? 0 : value > 127 ? 127 : value);
    event->m_staff = m_collecting_staff;
    placeMidiEvent(event);
}

void KivResource::addPseudoEvent2(unsigned long long time, int type, int channel, int value)
{
    KivMidiEvent *event = newEvent("KivResource::addPseudoEvent2: allocation failed");
    event->m_channel = (uint16_t) (channel & 0x0f);
    event->m_time = time + m_system_start_time;
    event->m_type = type;
    event->m_value = value;
    placeMidiEvent(event);
}

void KivResource::addTempoChange(unsigned long long time, double tempo)
{
    KivMidiEvent *event = newEvent("KivResource::addTempoChange: allocation failed");
    event->m_time = time + m_system_start_time;
    event->m_type = PSEUDO_EVENT_TEMPO;
    event->m_tempo = tempo;
    // Later fermatas record this tempo, so tempo changes and fermatas must be added in the order
    // of the music.
    m_tempo = tempo;
    placeMidiEvent(event);
}

void KivResource::addTempoChangeAbs(unsigned long long absTime, double tempo)
{
    KivMidiEvent *event = newEvent("KivResource::addTempoChangeAbs: allocation failed");
    // The time is already absolute, so no system start is added, and m_tempo stays as it is.
    event->m_time = absTime;
    event->m_type = PSEUDO_EVENT_TEMPO;
    event->m_tempo = tempo;
    placeMidiEvent(event);
}

void KivResource::addKeysigEntry(unsigned long long time, int channel, int key)
{
    unsigned long long absTime = time + m_system_start_time;
    // A key at the very start of the time line makes no event.
    if (absTime == 0) return;
    KivMidiEvent *event = newEvent("KivResource::addKeysigEntry: allocation failed");
    event->m_channel = (uint16_t) (channel & 0x0f);
    event->m_time = absTime;
    event->m_type = PSEUDO_EVENT_KEYSIG;
    event->m_value = key;
    event->m_staff = m_collecting_staff;
    placeMidiEvent(event);
}

void KivResource::addTimesigEntry(unsigned long long absTime, int numerator, int denominator)
{
    KivMidiEvent *event = newEvent("KivResource::addTimesigEntry: allocation failed");
    event->m_time = absTime;
    event->m_type = PSEUDO_EVENT_TIMESIG;
    event->m_value = numerator;
    // The denominator shares the one-byte velocity field, hence the clamp to 0 to 255.
    event->m_velocity = (unsigned char) (denominator < 0 ? 0 : denominator > 255 ? 255 : denominator);
    placeMidiEvent(event);
}

void KivResource::addMeasureEntry(KivMeasure *measure)
{
    KivMidiEvent *event = newEvent("KivResource::addMeasureEntry: allocation failed");
    event->m_time = measure->m_midi_start + m_system_start_time;
    event->m_type = PSEUDO_EVENT_MEASURE;
    // Only the pointer is kept and the measure's number is read through it at look-up, so the
    // measure must outlive this entry.
    event->m_measure = measure;
    placeMidiEvent(event);
}

void KivResource::addFermata(unsigned long long time)
{
    KivFermataInfo *info = new (std::nothrow) KivFermataInfo();
    if (info == nullptr) Abort("KivResource::addFermata: allocation failed");
    info->m_time = time + m_system_start_time;
    info->m_tempo = m_tempo;
    info->m_restore_pending = 1;
    m_fermata_list = g_list_append(m_fermata_list, info);
}

KivMidiTimeSlot *KivResource::findTimeSlotOfMeasure(int measureNumber, KivMeasure **measure)
{
    // Later slots may still owe their offsets after this. Call settleTimes before reading times
    // beyond the slot returned.
    GList *node = findMeasureNode(measureNumber, measure);
    return node != nullptr ? slotOf(node) : nullptr;
}

void KivResource::collectTempoEvents(GList **list)
{
    settleAll();
    GList *found = nullptr;
    for (GList *l = m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        // A slot tempo of -1.0 stands for no tempo change.
        if (slot->isEmpty() || slot->m_tempo == -1.0) continue;
        KivMidiEvent *event = newEvent("KivResource::addTempoChange: allocation failed");
        event->m_time = slot->getTime();
        event->m_type = PSEUDO_EVENT_TEMPO;
        event->m_tempo = slot->m_tempo;
        // Prepending and one reverse at the end avoid a walk to the list's end for each event. The
        // new events belong to the caller.
        found = g_list_prepend(found, event);
    }
    *list = g_list_concat(*list, g_list_reverse(found));
}

void KivResource::removeMeasureAndVolumeEvents()
{
    // Settling must come first, as the loop may delete the very slot that s_settled points to.
    settleAll();
    GList *l = m_midi_events;
    while (l != nullptr) {
        GList *next = l->next;
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        // The predicate runs once per event, so each marked event is deleted once. The dead
        // pointers left at the end of the vector are cut off by the erase without being used.
        auto removed = std::remove_if(slot->m_events.begin(), slot->m_events.end(), [](KivMidiEvent *event) {
            if (!(event->m_type & PSEUDO_EVENT_REMOVED_BIT)) return false;
            delete event;
            return true;
        });
        slot->m_events.erase(removed, slot->m_events.end());
        if (slot->isEmpty()) {
            delete slot;
            m_midi_events = g_list_delete_link(m_midi_events, l);
        }
        l = next;
    }
    timeLineChanged();
}

// ---------------------------------------------------------------------------------------------
// Time-line operations

namespace {

// Copies of the events of the slots from first to last (settled, first before last), with
// the offset added.
GList *cloneBetween(GList *firstNode, GList *lastNode, unsigned long long offset)
{
    bool reached = false;
    // Without this check a last slot that lies before the first would make the copy loop run to
    // the end of the list. The same node for both also fails it.
    for (GList *l = firstNode != lastNode ? firstNode->next : nullptr; l != nullptr && !reached; l = l->next)
        reached = l == lastNode;
    if (!reached) {
        KivResource::debugMessage(1, "start_pos = %d, end_pos = %d\n", positionOf(firstNode), positionOf(lastNode));
        KivResource::Abort("cloneAllMidiEventsBetween(3)");
    }
    GList *copies = nullptr;
    for (GList *l = firstNode; l != nullptr; l = l->next) {
        for (KivMidiEvent *event : slotOf(l)->m_events) {
            // Measure entries are not copied, so a measure number keeps leading to the original
            // music when later repeats look it up.
            if (isMeasureEntry(event)) continue;
            // Note-offs in the first slot end notes from before the stretch, and note-ons in the
            // last begin music after it. Copying measures 1 to 3 thus keeps the note-offs that
            // close measure 2 but not the first notes of measure 3.
            if (l == firstNode && event->isNoteOff()) continue;
            if (l == lastNode && event->isNoteOn()) continue;
            copies = g_list_prepend(copies, copyEvent(event, offset,
                                                      l == lastNode ? "cloneAllMidiEventsBetween: allocation error"
                                                                    : "cloneAllMidiEventsBetween: allocation failed"));
        }
        if (l == lastNode) break;
    }
    return g_list_reverse(copies);
}

// The slot's note-ons and measure-bound entries and every later slot move by the offset; the
// later slots only owe it until they are settled. The slot itself is settled.
void addOffsetAfter(GList *node, unsigned long long offset)
{
    if (offset == 0) return;
    KivMidiTimeSlot *slot = slotOf(node);
    KivMidiTimeSlot *moved = nullptr;
    std::vector<KivMidiEvent *> kept;
    // The slot is split: events bound to the measure go to a new slot at the later time, the rest
    // stays. If nothing stays, the empty slot remains in the list, which is why other code tests
    // isEmpty before getTime.
    for (KivMidiEvent *event : slot->m_events) {
        if (movesWithMeasure(event)) {
            event->m_time += offset;
            if (moved == nullptr) moved = new (std::nothrow) KivMidiTimeSlot();
            if (moved == nullptr) KivResource::Abort("KivResource::placeMidiEvent:alloc failed(2)");
            moved->m_events.push_back(event);
        } else {
            kept.push_back(event);
        }
    }
    slot->m_events.swap(kept);
    // This holds only if node was the last settled slot or nothing was owed. Otherwise slots
    // between the two would get a wrong sum.
    s_settled = node;
    s_owed += offset;
    s_index_valid = false;
    // Every later slot moves by the same offset, so the moved events come first after the slot.
    if (moved == nullptr) return;
    GList *movedNode = insertSlotAfter(node, moved);
    // The moved slot already has the offset, so the debt must begin behind it.
    s_settled = movedNode;
    if (s_measures_valid) {
        for (auto &entry : s_measure_nodes) {
            // Every measure entry of the split slot has moved, so the table can be corrected in
            // place and need not be rebuilt for the next repeat.
            if (entry.second == node) entry.second = movedNode;
        }
    }
}

// Places time-sorted events walking on from a settled node.
void placeAfter(GList *cursor, GList *events)
{
    for (GList *l = events; l != nullptr; l = l->next) {
        KivMidiEvent *event = (KivMidiEvent *) l->data;
        // An event earlier than the cursor cannot be reached by walking on, so it goes through the
        // general look-up.
        if (cursor == nullptr || (!slotOf(cursor)->isEmpty() && slotOf(cursor)->getTime() > event->m_time)) {
            KivResource::placeMidiEvent(event);
            continue;
        }
        while (cursor->next != nullptr) {
            // The next slot must have its true time before it is compared with the event's.
            settleNext(cursor);
            KivMidiTimeSlot *next = slotOf(cursor->next);
            if (!next->isEmpty() && next->getTime() > event->m_time) break;
            cursor = cursor->next;
        }
        if (isMeasureEntry(event)) s_measures_valid = false;
        KivMidiTimeSlot *at = slotOf(cursor);
        if (!at->isEmpty() && at->getTime() == event->m_time) {
            at->m_events.push_back(event);
            continue;
        }
        KivMidiTimeSlot *created = new (std::nothrow) KivMidiTimeSlot();
        if (created == nullptr) KivResource::Abort("KivResource::placeMidiEvent:alloc failed(2)");
        created->m_events.push_back(event);
        GList *createdNode = insertSlotAfter(cursor, created);
        // This happens when the new slot goes in at the end of the list. Its event has its final
        // time, so it has to count as settled or it would be shifted again.
        if (s_owed != 0 && s_settled == cursor) s_settled = createdNode;
        cursor = createdNode;
        s_index_valid = false;
    }
    // Only the links are freed; the events now belong to the time line.
    g_list_free(events);
}

GList *nodeOrAbort(KivMidiTimeSlot *slot, const char *failure)
{
    GList *node = findSlotNode(slot);
    if (node == nullptr) KivResource::Abort(failure);
    return node;
}

} // namespace

void KivResource::settleTimes()
{
    settleAll();
}

GList *KivResource::cloneAllMidiEventsBetween(KivMidiTimeSlot *first, KivMidiTimeSlot *last,
                                               unsigned long long offset)
{
    settleAll();
    GList *firstNode = nodeOrAbort(first, "cloneAllMidiEventsBetween(1)");
    GList *lastNode = nodeOrAbort(last, "cloneAllMidiEventsBetween(2)");
    // The caller owns the returned list and its events until they are placed or freed.
    return cloneBetween(firstNode, lastNode, offset);
}

void KivResource::addTimeOffsetAfter(KivMidiTimeSlot *slot, unsigned long long offset)
{
    settleAll();
    // Later slots keep their old times for now. Call settleTimes before reading them directly.
    addOffsetAfter(nodeOrAbort(slot, "addTimeOffsetAfter(1)"), offset);
}

void KivResource::placeMidiEventsAfter(KivMidiTimeSlot *slot, GList *events)
{
    settleAll();
    // If the slot is not in the list the cursor is null, and each event is placed by look-up
    // instead.
    placeAfter(findSlotNode(slot), events);
}

// Repeats: the later music moves by the repeated length and a copy fills the room. Repeats
// taken in ascending order leave the later slots owing their offsets, so unrolling many
// repeats walks the time line about once.
void KivResource::copyAllBetweenMeasures(int start, int firstEnding, int end)
{
    if (start < 0) return;
    if (start >= end || (firstEnding >= 0 && (firstEnding >= end || start >= firstEnding))) {
        debugMessage(2, "repeat %d %d %d skipped: measures out of order\n", start, firstEnding, end);
        return;
    }
    KivMeasure *measure = nullptr;
    // The look-ups settle as they go. A start number that is not found gives the last slot and
    // fails the order test below, while an unknown end number stands for the end of the time line.
    GList *startNode = findMeasureNode(start, &measure);
    GList *endingNode = firstEnding >= 0 ? findMeasureNode(firstEnding, &measure) : nullptr;
    GList *endNode = findMeasureNode(end, &measure);
    if (startNode == nullptr || endNode == nullptr || (firstEnding >= 0 && endingNode == nullptr)) {
        debugMessage(2, "repeat %d %d %d skipped: no events\n", start, firstEnding, end);
        return;
    }
    // Makes sure that nothing is owed up to endNode, as addOffsetAfter requires.
    settleThrough(endNode);
    unsigned long long ta = slotOf(startNode)->getTime(), tc = slotOf(endNode)->getTime();
    unsigned long long tb = endingNode != nullptr ? slotOf(endingNode)->getTime() : tc;
    if (slotOf(startNode)->isEmpty() || slotOf(endNode)->isEmpty() || !(ta < tc) ||
        (endingNode != nullptr && !(ta < tb && tb < tc))) {
        debugMessage(2, "repeat %d %d %d skipped: measures not found in order\n", start, firstEnding, end);
        return;
    }
    // With ta 0, tb 1440 and tc 1920, the music after the repeat moves by 1440 to 3360. The copy
    // of 0 to 1440 is shifted by 1920 and fills 1920 to 3360. Without a first ending tb equals tc,
    // so both shifts are 1920.
    addOffsetAfter(endNode, (endingNode != nullptr ? tb : tc) - ta);
    placeAfter(endNode, cloneBetween(startNode, endingNode != nullptr ? endingNode : endNode, tc - ta));
}

void KivResource::subTimeOffsetAfter(KivMidiTimeSlot *slot, unsigned long long offset)
{
    settleAll();
    GList *node = findSlotNode(slot);
    if (node == nullptr) Abort("addTimeOffsetAfter(1)");
    for (GList *l = node->next; l != nullptr; l = l->next) {
        // The times are unsigned, so an offset larger than the time gives 0 instead of wrapping:
        // 100 less 240 becomes 0.
        for (KivMidiEvent *event : slotOf(l)->m_events) event->m_time = event->m_time > offset ? event->m_time - offset : 0;
    }
    // Only times changed and the nodes are the same, so the measure table stays valid.
    s_index_valid = false;
}

// Cuts the stretch but does not close the gap in time; subTimeOffsetAfter does that. first must
// lie before last, because the loop starts at one and stops at the other.
void KivResource::removeAllMidiEventsBetween(KivMidiTimeSlot *first, KivMidiTimeSlot *last)
{
    settleAll();
    if (first == last) return;
    GList *node = findSlotNode(first);
    GList *lastNode = findSlotNode(last);
    if (node == nullptr || lastNode == nullptr) return;
    std::vector<KivMidiEvent *> setAside;
    s_measures_valid = false;
    for (KivMidiEvent *event : first->m_events) {
        // Note-offs and other events of the first slot are kept, since they close the music before
        // the cut.
        if (event->isNoteOn() || isMeasureEntry(event)) delete event;
        else setAside.push_back(event);
    }
    first->m_events.clear();
    while (node != nullptr && node != lastNode) {
        GList *next = node->next;
        KivMidiTimeSlot *slot = slotOf(node);
        if (slot != first) {
            for (KivMidiEvent *event : slot->m_events) delete event;
        }
        delete slot;
        m_midi_events = g_list_delete_link(m_midi_events, node);
        node = next;
    }
    // In the last slot it is the other way round: its note-offs belong to deleted notes, while its
    // note-ons start the music that follows.
    for (KivMidiEvent *event : last->m_events) {
        if (event->isNoteOff() || isMeasureEntry(event)) delete event;
        else setAside.push_back(event);
    }
    last->m_events.clear();
    // The index still points to deleted slots and has to be invalid before anything is placed
    // again.
    timeLineChanged();
    // The kept events go back at their old times, into new slots where needed; the emptied last
    // slot stays in the list.
    for (KivMidiEvent *event : setAside) placeMidiEvent(event);
}
