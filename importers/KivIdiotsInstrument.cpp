// The MIDI-to-notes editor's instrument: construction, feeding notes, names, volume changes
// and the trace of a voice.

#include "importers/KivIdiotsInstrument.h"

#include <cstdio>

#include "importers/KivIdiotsEditor.h"
#include "importers/KivIdiotsNote.h"
#include "importers/KivIdiotsTimedEvent.h"
#include "resources/KivResource.h"

// Holds one instrument's notes as lists it owns and fills them while MIDI input arrives. addNote
// appends a note to voice 1 and files it as open under its pitch; closeNote or endNote later takes
// it out of the open set and gives it an end, though endNote drops a note of no length. The open
// vectors only borrow their pointers from voice 1, so a note has to leave them before it is
// deleted. After feeding, chooseTrackName settles the name by counting valid notes, and
// getVolumeChange hands out a volume special at most once.
KivIdiotsInstrument::KivIdiotsInstrument(KivIdiotsEditor *editor, int volumeDensity)
    : m_editor(editor), m_volume_density(volumeDensity)
{
}

KivIdiotsInstrument::~KivIdiotsInstrument()
{
    // The list nodes hold bare pointers, so the notes are deleted first and g_list_free then
    // releases just the nodes.
    for (GList *&voice : m_voices) {
        for (GList *l = voice; l != nullptr; l = l->next) delete (KivIdiotsNote *) l->data;
        g_list_free(voice);
        voice = nullptr;
    }
    for (GList *l = m_volume_specials; l != nullptr; l = l->next) delete (KivIdiotsTimedEvent *) l->data;
    g_list_free(m_volume_specials);
    m_volume_specials = nullptr;
}

KivIdiotsNote *KivIdiotsInstrument::addNote(int pitch, int velocity, unsigned long long time)
{
    KivIdiotsNote *note = new KivIdiotsNote(pitch, velocity, time);
    // The cached tail saves a walk over the whole voice per note. It is looked up again when voice
    // 1 is empty, when sortVoice has cleared it, or when something was linked behind it. For an
    // empty list the lookup gives null, and the new node becomes the head.
    if (m_voices[0] == nullptr || m_feed_tail == nullptr || m_feed_tail->next != nullptr)
        m_feed_tail = g_list_last(m_voices[0]);
    GList *node = g_list_alloc();
    node->data = note;
    node->prev = m_feed_tail;
    node->next = nullptr;
    if (m_feed_tail != nullptr) m_feed_tail->next = node;
    else m_voices[0] = node;
    m_feed_tail = node;
    // A pitch outside 0 to 127 still enters the voice, but closeNote cannot find it; endNote,
    // which takes the note itself, can.
    if (pitch >= 0 && pitch < 128) m_open_notes[pitch].push_back(note);
    return note;
}

// The open notes of one pitch stand in voice-1 order, so the latest that starts before the
// time is the one the walk back from the end of voice 1 would find.
void KivIdiotsInstrument::closeNote(int pitch, unsigned long long time)
{
    if (pitch >= 0 && pitch < 128) {
        std::vector<KivIdiotsNote *> &open = m_open_notes[pitch];
        for (size_t i = open.size(); i-- > 0;) {
            KivIdiotsNote *note = open[i];
            // A note that starts at the given time stays open, so closing never yields a zero
            // length: with open notes from 100 and 200, a close at 200 ends the one from 100.
            if (note->m_valid || note->m_start >= time) continue;
            note->m_end = time;
            note->m_orig_end = time;
            note->m_valid = true;
            open.erase(open.begin() + (long) i);
            return;
        }
    }
    KivResource::debugMessage(2, "cannot close note, inst = %d, pitch = %d\n", m_midi_program, pitch);
}

void KivIdiotsInstrument::endNote(KivIdiotsNote *note, unsigned long long time)
{
    if (note->m_pitch >= 0 && note->m_pitch < 128) {
        std::vector<KivIdiotsNote *> &open = m_open_notes[note->m_pitch];
        for (size_t i = open.size(); i-- > 0;) {
            if (open[i] != note) continue;
            open.erase(open.begin() + (long) i);
            break;
        }
    }
    if (time > note->m_start) {
        note->m_end = time;
        note->m_orig_end = time;
        note->m_valid = true;
        return;
    }
    // A zero-length note was fed lately: look for it from the end of voice 1.
    GList *node = m_feed_tail != nullptr && m_feed_tail->next == nullptr ? m_feed_tail : g_list_last(m_voices[0]);
    while (node != nullptr && node->data != note) node = node->prev;
    if (node == nullptr) return;
    // The tail has to step back before the node is freed, or the next addNote would read a dead
    // node.
    if (node == m_feed_tail) m_feed_tail = node->prev;
    m_voices[0] = g_list_delete_link(m_voices[0], node);
    delete note;
}

const char *KivIdiotsInstrument::getName() const
{
    static char buffer[32];
    if (m_name[0] != '\0') return m_name;
    snprintf(buffer, sizeof(buffer), "Inst %d", m_index + 1);
    return buffer;
}

void KivIdiotsInstrument::nameAfterTrack(int track, const char *name)
{
    // Copies are cut to NAME_LEN - 1 characters plus the terminator, here and in the track list.
    g_strlcpy(m_name, name, sizeof(m_name));
    TrackName given = {track, {}};
    g_strlcpy(given.m_name, name, sizeof(given.m_name));
    m_track_names.push_back(given);
}

void KivIdiotsInstrument::chooseTrackName()
{
    // With fewer than two names m_name already holds the right one.
    if (m_track_names.size() < 2) return;
    std::vector<int> counts(m_track_names.size(), 0);
    for (GList *l = m_voices[0]; l != nullptr; l = l->next) {
        const KivIdiotsNote *note = (const KivIdiotsNote *) l->data;
        if (!note->m_valid) continue;
        for (size_t i = 0; i < m_track_names.size(); i++)
            if (m_track_names[i].m_track == note->m_track) counts[i]++;
    }
    size_t best = 0;
    // On a tie the later name wins: counts of 5, 7 and 7 pick the third. If no valid note comes
    // from a named track, the name given last stays.
    for (size_t i = 1; i < counts.size(); i++)
        if (counts[i] >= counts[best]) best = i;
    if (counts[best] > 0) g_strlcpy(m_name, m_track_names[best].m_name, sizeof(m_name));
}

bool KivIdiotsInstrument::getVolumeChange(unsigned long long t, int *volume)
{
    KivIdiotsTimedEvent *last = nullptr;
    for (GList *l = m_volume_specials; l != nullptr; l = l->next) {
        KivIdiotsTimedEvent *s = (KivIdiotsTimedEvent *) l->data;
        // Stopping here relies on the list being in time order.
        if (s->m_time > t) break;
        last = s;
    }
    // Only the latest special counts. With specials at 10 and 20 and t = 25, the one at 20 is
    // reported and the one at 10 is passed over; asking again at 25 returns false and leaves
    // *volume alone.
    if (last == nullptr || last->m_extra != 0) return false;
    last->m_extra = 1;
    *volume = last->m_value;
    return true;
}

void KivIdiotsInstrument::sortVoice(int voice)
{
    m_voices[voice] = g_list_sort(m_voices[voice], KivIdiotsEditor::compareNotesByStart);
    // Sorting relinks the nodes, so the cached tail may now stand mid-list; null makes addNote
    // search for the end again.
    if (voice == 0) m_feed_tail = nullptr;
}

void KivIdiotsInstrument::printVoice(const char *title, int voice) const
{
    KivResource::debugMessage(2, "%s, voi %d:\n", title, voice);
    for (GList *l = m_voices[voice]; l != nullptr; l = l->next) {
        const KivIdiotsNote *n = (const KivIdiotsNote *) l->data;
        // Times are printed as raw ticks, then in whole units of 720720 and of 11531520 ticks,
        // rounded down.
        KivResource::debugMessage(2, "\tnote(0x%p): %llu(%llu, %llu) - %llu(%llu,%llu), m_pitch = %d, m_line = %d, m_is_triplet_note = %d, "
               "m_valid = %d\n",
               (const void *) n, n->m_start, n->m_start / 720720ULL, n->m_start / 11531520ULL, n->m_end,
               n->m_end / 720720ULL, n->m_end / 11531520ULL, n->m_pitch, n->m_line, n->m_is_triplet_note,
               n->m_valid);
        if (!n->m_is_triplet_note) continue;
        for (int i = 0; i < KivIdiotsNote::SUB_NOTES; i++) {
            const KivIdiotsNote *s = n->m_sub_notes[i];
            if (s == nullptr) continue;
            KivResource::debugMessage(2, "\t\tnote(0x%p): %llu(%llu, %llu) - %llu(%llu,%llu), m_pitch = %d, m_line = %d, "
                   "m_triplet_type = %d, m_valid = %d\n",
                   (const void *) s, s->m_start, s->m_start / 720720ULL, s->m_start / 11531520ULL, s->m_end,
                   s->m_end / 720720ULL, s->m_end / 11531520ULL, s->m_pitch, s->m_line, i, s->m_valid);
        }
    }
}
