// Replay events of a staff: its voices, and its key changes for the MIDI file.

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "score/KivChordOrRest.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"

void KivStaff::collectMidiEvents(bool keySigs)
{
    KivMainWindow *window = getMainWindow();
    if (window == nullptr || m_staff_number < 0 || m_staff_number >= MAX_STAFFS) return;
    StaffContext &context = window->m_staff_contexts[m_staff_number];
    // Names the staff for whatever is collected until the reset to -1 at the end; the early return
    // above comes before it and needs no reset.
    KivResource::setCollectingStaff(m_staff_number);
    for (int v = 0; v < VOICE_COUNT; v++) {
        if (m_voices[v] == nullptr) continue;
        // A muted voice still gives its tempo signs. Without m_different_voices all voices are
        // collected as voice 0.
        if (context.m_muted[v]) m_voices[v]->collectTempoSigns();
        else m_voices[v]->collectMidiEvents(context.m_different_voices ? v : 0);
    }
    if (keySigs) {
        for (GList *l = m_staff_elements; l != nullptr; l = l->next) {
            KivChordOrRest *element = (KivChordOrRest *) l->data;
            if (element->m_type != TYPE_KEYSIG) continue;
            // The key is signed, hence the cast back from m_length.
            KivResource::addKeysigEntry(element->m_midi_time, context.m_midi_channel,
                                        (int) element->m_length);
        }
    }
    KivResource::setCollectingStaff(-1);
}
