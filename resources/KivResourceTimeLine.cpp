// The replay time line: its events and slots, the collectors and placement.

#include <map>
#include <new>

#include "resources/KivMidiTimeSlot.h"
#include "resources/KivResource.h"
#include "score/KivMeasure.h"

GList *KivResource::m_midi_events = nullptr;
GList *KivResource::m_fermata_list = nullptr;
unsigned long long KivResource::m_system_start_time = 0;
double KivResource::m_tempo = 500.0;
double KivResource::m_start_tempo = 500.0;
bool KivResource::m_ds_al_coda_seen = false;
bool KivResource::m_ds_al_fine_seen = false;
bool KivResource::m_dc_al_coda_seen = false;
bool KivResource::m_dc_al_fine_seen = false;
int KivResource::m_channel_volumes[16][4] = {};
int KivResource::m_collecting_staff = -1;

namespace {

// Non-empty slots by time, so that placing an event costs a look-up instead of a walk from
// the first slot. Rebuilt after anything but placement changed the slots.
std::map<unsigned long long, GList *> s_slot_index;
GList *s_tail = nullptr;
bool s_index_valid = false;

void rebuildIndex()
{
    s_slot_index.clear();
    s_tail = nullptr;
    for (GList *l = KivResource::m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        if (!slot->isEmpty()) s_slot_index.emplace(slot->getTime(), l);
        s_tail = l;
    }
    s_index_valid = true;
}

KivMidiEvent *newEvent(const char *failure)
{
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

} // namespace

void KivResource::timeLineChanged()
{
    s_index_valid = false;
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
    s_index_valid = true;
}

void KivResource::freeMidiEvents(GList *events)
{
    for (GList *l = events; l != nullptr; l = l->next) delete (KivMidiEvent *) l->data;
    g_list_free(events);
}

void KivResource::prepareMidiEventList(double tempo)
{
    freeMidiEventList();
    m_system_start_time = 0;
    m_ds_al_coda_seen = m_ds_al_fine_seen = m_dc_al_coda_seen = m_dc_al_fine_seen = false;
    m_tempo = tempo;
    m_start_tempo = tempo;
    m_collecting_staff = -1;
}

void KivResource::setChannelVolume(int channel, int voice, int volume)
{
    if (channel < 0 || channel > 15 || voice < 0 || voice > 3) return;
    m_channel_volumes[channel][voice] = volume & 0xff;
}

unsigned long long KivResource::increaseSystemStartTime(unsigned long long duration)
{
    m_system_start_time += duration;
    return m_system_start_time;
}

void KivResource::placeMidiEvent(KivMidiEvent *event)
{
    if (!s_index_valid) rebuildIndex();
    unsigned long long time = event->m_time;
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
        s_slot_index.emplace_hint(found, time, later->prev);
        return;
    }
    GList *node = g_list_alloc();
    node->data = newSlot(event, "KivResource::placeMidiEvent:alloc failed(3)");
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
    event->m_velocity = type == MIDI_EVENT_NOTEON ? 64 : 0;
    event->m_note = note;
    event->m_staff = m_collecting_staff;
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
    m_tempo = tempo;
    placeMidiEvent(event);
}

void KivResource::addTempoChangeAbs(unsigned long long absTime, double tempo)
{
    KivMidiEvent *event = newEvent("KivResource::addTempoChangeAbs: allocation failed");
    event->m_time = absTime;
    event->m_type = PSEUDO_EVENT_TEMPO;
    event->m_tempo = tempo;
    placeMidiEvent(event);
}

void KivResource::addKeysigEntry(unsigned long long time, int channel, int key)
{
    unsigned long long absTime = time + m_system_start_time;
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
    event->m_velocity = (unsigned char) (denominator < 0 ? 0 : denominator > 255 ? 255 : denominator);
    placeMidiEvent(event);
}

void KivResource::addMeasureEntry(KivMeasure *measure)
{
    KivMidiEvent *event = newEvent("KivResource::addMeasureEntry: allocation failed");
    event->m_time = measure->m_midi_start + m_system_start_time;
    event->m_type = PSEUDO_EVENT_MEASURE;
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
    KivMidiTimeSlot *last = nullptr;
    for (GList *l = m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        last = slot;
        for (KivMidiEvent *event : slot->m_events) {
            if (event->m_type == PSEUDO_EVENT_MEASURE && event->m_measure != nullptr &&
                event->m_measure->m_measure_number == measureNumber) {
                if (measure != nullptr) *measure = event->m_measure;
                return slot;
            }
        }
    }
    return last;
}

void KivResource::collectTempoEvents(GList **list)
{
    GList *found = nullptr;
    for (GList *l = m_midi_events; l != nullptr; l = l->next) {
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        if (slot->isEmpty() || slot->m_tempo == -1.0) continue;
        KivMidiEvent *event = newEvent("KivResource::addTempoChange: allocation failed");
        event->m_time = slot->getTime();
        event->m_type = PSEUDO_EVENT_TEMPO;
        event->m_tempo = slot->m_tempo;
        found = g_list_prepend(found, event);
    }
    *list = g_list_concat(*list, g_list_reverse(found));
}

void KivResource::removeMeasureAndVolumeEvents()
{
    GList *l = m_midi_events;
    while (l != nullptr) {
        GList *next = l->next;
        KivMidiTimeSlot *slot = (KivMidiTimeSlot *) l->data;
        std::vector<KivMidiEvent *> kept;
        for (KivMidiEvent *event : slot->m_events) {
            if (event->m_type & PSEUDO_EVENT_REMOVED_BIT) delete event;
            else kept.push_back(event);
        }
        slot->m_events.swap(kept);
        if (slot->isEmpty()) {
            delete slot;
            m_midi_events = g_list_delete_link(m_midi_events, l);
        }
        l = next;
    }
    timeLineChanged();
}
