// The MIDI-to-notes editor: construction and teardown, feeding notes and timed events, and
// the order of the timed events.

#include "importers/KivIdiotsEditor.h"

#include <cstdio>
#include <cstring>

#include "importers/KivIdiotsInstrument.h"
#include "importers/KivIdiotsNote.h"
#include "importers/KivIdiotsTimedEvent.h"
#include "resources/KivResource.h"

KivIdiotsEditor::KivIdiotsEditor(int tempoDensity, int volumeDensity, bool forcePiano, bool sortInstruments,
                                 bool dontSplit, bool showWindow)
    : m_force_piano(forcePiano), m_tempo_density(tempoDensity), m_volume_density(volumeDensity),
      m_sort_instruments(sortInstruments), m_dont_split(dontSplit), m_show_window(showWindow)
{
    // The window comes first because setLastTime below updates it if it exists.
    if (m_show_window) createWindow();
    m_instruments = g_list_append(nullptr, new KivIdiotsInstrument(this, m_volume_density));
    // An editor without material starts with the length of one 4/4 measure. The call also numbers
    // the instruments, so it follows the creation of the first one.
    setLastTime(46126080ULL);
}

KivIdiotsEditor::~KivIdiotsEditor()
{
    // The window goes while the notes and events it shows still exist.
    destroyWindow();
    for (GList *l = m_instruments; l != nullptr; l = l->next) delete (KivIdiotsInstrument *) l->data;
    g_list_free(m_instruments);
    m_instruments = nullptr;
    for (GList *l = m_specials; l != nullptr; l = l->next) delete (KivIdiotsTimedEvent *) l->data;
    g_list_free(m_specials);
    m_specials = nullptr;
    specialsChanged();
}

unsigned long long KivIdiotsEditor::measureLength(int numerator, int denominator)
{
    // A signature without positive numbers is treated as 4/4, which also avoids a division by
    // zero.
    if (numerator <= 0 || denominator <= 0) return 46126080ULL;
    // For 3/4 this gives 3 * 46126080 / 4 = 34594560 ticks, and 6/8 gives the same.
    return (unsigned long long) numerator * 46126080ULL / (unsigned long long) denominator;
}

gint KivIdiotsEditor::compareSpecialsByTime(gconstpointer a, gconstpointer b)
{
    const KivIdiotsTimedEvent *s1 = (const KivIdiotsTimedEvent *) a;
    const KivIdiotsTimedEvent *s2 = (const KivIdiotsTimedEvent *) b;
    // The times are compared rather than subtracted, since a 64-bit unsigned difference would not
    // fit the signed gint result.
    if (s1->m_time == s2->m_time) return 0;
    return s1->m_time < s2->m_time ? -1 : 1;
}

gint KivIdiotsEditor::compareNotesByStart(gconstpointer a, gconstpointer b)
{
    // Equal starts give 1 whichever way round they are passed, so a note passed as a ranks after
    // one with the same start.
    return ((const KivIdiotsNote *) a)->m_start < ((const KivIdiotsNote *) b)->m_start ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------
// Feeding

// Output channels for further instruments: 2, 3, ..., 8, 10, 11, ..., 15, then again from 0;
// channel 9 stays the drums'.
int KivIdiotsEditor::nextOutputChannel()
{
    int channel = m_channel_counter + 1;
    if (channel == 9) channel = 10;
    if (channel > 15) channel = 0;
    m_channel_counter = channel;
    return channel;
}

KivIdiotsNote *KivIdiotsEditor::addNote(int pitch, int velocity, unsigned long long time, int program, int channel)
{
    KivIdiotsInstrument *chosen = nullptr;
    for (GList *l = m_instruments; l != nullptr; l = l->next) {
        KivIdiotsInstrument *inst = (KivIdiotsInstrument *) l->data;
        // Program -2 marks an instrument that no note has claimed yet; the first note to reach it
        // sets its program and both channels.
        if (inst->m_midi_program == -2) {
            inst->m_source_channel = channel;
            inst->m_channel = channel;
            inst->m_midi_program = program;
            chosen = inst;
            break;
        }
        // When sorting, notes are gathered by program whatever their channel, and the source
        // channel follows the latest note. Otherwise only the source channel counts, so a program
        // change within a channel stays with the same instrument.
        if (m_sort_instruments ? inst->m_midi_program == program : inst->m_source_channel == channel) {
            if (m_sort_instruments) inst->m_source_channel = channel;
            chosen = inst;
            break;
        }
    }
    if (chosen == nullptr) {
        chosen = new KivIdiotsInstrument(this, m_volume_density);
        chosen->m_midi_program = program;
        // Program -1 goes to the drum channel and uses up no number from the counter. m_channel is
        // the output channel, while m_source_channel keeps the incoming one for matching later
        // notes.
        chosen->m_channel = program == -1 ? 9 : nextOutputChannel();
        chosen->m_source_channel = channel;
        // Taken before the append, the list length is the new instrument's position counted from
        // 0.
        chosen->m_index = (int) g_list_length(m_instruments);
        m_instruments = g_list_append(m_instruments, chosen);
    }
    KivIdiotsNote *note = chosen->addNote(pitch, velocity, time);
    note->m_track = m_feed_track;
    // A waiting track name goes to the instrument of the next note and is then cleared, so that
    // later instruments do not inherit it.
    if (m_pending_name[0] != '\0') {
        chosen->nameAfterTrack(m_feed_track, m_pending_name);
        m_pending_name[0] = '\0';
    }
    m_last_instrument = chosen;
    return note;
}

void KivIdiotsEditor::closeNote(int pitch, unsigned long long time, int program, int channel)
{
    for (GList *l = m_instruments; l != nullptr; l = l->next) {
        KivIdiotsInstrument *inst = (KivIdiotsInstrument *) l->data;
        // This has to be the same test as in addNote, or a note would be closed in another
        // instrument than the one it was opened in. Only the first match is tried.
        if (m_sort_instruments ? inst->m_midi_program == program : inst->m_source_channel == channel) {
            inst->closeNote(pitch, time);
            return;
        }
    }
    fprintf(stderr, "cannot close note(1), midi_nr = %d\n", program);
}

void KivIdiotsEditor::setPendingInstrumentName(const char *text)
{
    // A name replaces one still waiting, and g_strlcpy cuts it to 11 bytes plus the terminator.
    g_strlcpy(m_pending_name, text != nullptr ? text : "", sizeof(m_pending_name));
}

void KivIdiotsEditor::insertSpecial(KivIdiotsTimedEvent *special)
{
    // The strict comparison stops at the first event of the same time, so the new event goes in
    // front of it. delete_double_specials depends on this to keep the latest entry: tempo 120 and
    // then 90 at tick 0 are stored as 90, 120, and 120 is removed.
    GList *l = m_specials;
    while (l != nullptr && compareSpecialsByTime(l->data, special) < 0) l = l->next;
    m_specials = g_list_insert_before(m_specials, l, special);
    specialsChanged();
}

// Key names reach from six flats to six sharps.
void KivIdiotsEditor::addKeySig(unsigned long long time, int key)
{
    if (key < -6) key = -6;
    if (key > 6) key = 6;
    // delete_double_specials does not handle keys, so several keys at one time can stand in the
    // list, the newest first.
    insertSpecial(new KivIdiotsTimedEvent(KivIdiotsTimedEvent::KEY, time, key, 0));
}

void KivIdiotsEditor::addTempoChange(unsigned long long time, int bpm)
{
    insertSpecial(new KivIdiotsTimedEvent(KivIdiotsTimedEvent::TEMPO, time, bpm, 0));
    while (delete_double_specials()) {
    }
}

void KivIdiotsEditor::addTimeSig(unsigned long long time, int numerator, int denominator)
{
    insertSpecial(new KivIdiotsTimedEvent(KivIdiotsTimedEvent::TIME_SIGNATURE, time, numerator, denominator));
    // Alignment can bring two signatures to the same time, and removing one changes the measures
    // that later ones are aligned to. Both steps therefore repeat until nothing more is removed.
    do {
        alignSpecialsToMeasures();
    } while (delete_double_specials());
}

// The list is sorted by time, so specials of one time stand together: of each kind the first
// one (the one entered last) stays.
bool KivIdiotsEditor::delete_double_specials()
{
    bool removed = false;
    for (int kind : {KivIdiotsTimedEvent::TIME_SIGNATURE, KivIdiotsTimedEvent::TEMPO}) {
        GList *l = m_specials;
        while (l != nullptr) {
            KivIdiotsTimedEvent *s = (KivIdiotsTimedEvent *) l->data;
            if (s == nullptr) KivResource::Abort("delete_double_specials(1)");
            if (s->m_kind != kind) {
                l = l->next;
                continue;
            }
            GList *m = l->next;
            // Events of other kinds at this time are stepped over without ending the search, since
            // they may stand between two of the same kind.
            while (m != nullptr && ((KivIdiotsTimedEvent *) m->data)->m_time == s->m_time) {
                GList *next = m->next;
                KivIdiotsTimedEvent *other = (KivIdiotsTimedEvent *) m->data;
                if (other == nullptr) KivResource::Abort("delete_double_specials(2)");
                if (other->m_kind == kind) {
                    delete other;
                    m_specials = g_list_delete_link(m_specials, m);
                    removed = true;
                    specialsChanged();
                }
                m = next;
            }
            // Only nodes after l are deleted above, so l is still valid here.
            l = l->next;
        }
    }
    return removed;
}

void KivIdiotsEditor::setLastTime(unsigned long long t)
{
    m_last_time = t;
    // One 4/4 measure of 46126080 ticks becomes 128 pixels at zoom 1.
    m_last_roll_time = (double) t / (double) ROLL_UNIT;
    int index = 0;
    // Indexes are reassigned by list position, so calling this after the instrument list has
    // changed brings them back in step.
    for (GList *l = m_instruments; l != nullptr; l = l->next) ((KivIdiotsInstrument *) l->data)->m_index = index++;
    if (m_window != nullptr) showLastTime();
}

unsigned long long KivIdiotsEditor::getLastNoteEnd() const
{
    unsigned long long end = 0;
    for (GList *i = m_instruments; i != nullptr; i = i->next)
        for (GList *voice : ((KivIdiotsInstrument *) i->data)->m_voices)
            for (GList *l = voice; l != nullptr; l = l->next) {
                const KivIdiotsNote *note = (const KivIdiotsNote *) l->data;
                // Every voice is searched in full because the latest end need not belong to the
                // note that starts last. Notes not marked valid are ignored.
                if (note->m_valid && note->m_end > end) end = note->m_end;
            }
    return end;
}

void KivIdiotsEditor::dropSpecialsFrom(unsigned long long t)
{
    GList *l = m_specials;
    while (l != nullptr) {
        GList *next = l->next;
        KivIdiotsTimedEvent *s = (KivIdiotsTimedEvent *) l->data;
        // Events at time 0 survive even when t is 0, so the piece keeps its opening signature, key
        // and tempo.
        if (s->m_time > 0 && s->m_time >= t) {
            delete s;
            // The node is freed here, which is why its successor was fetched at the top of the
            // loop.
            m_specials = g_list_delete_link(m_specials, l);
            specialsChanged();
        }
        l = next;
    }
}
