// The sequencer clients of playback and MIDI keyboard input: opening, port lists,
// subscriptions, sending, the note preview and the 30 ms input poll.

#include "resources/KivResource.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivClock.h"

// Connects the editor to ALSA with one client for output and one for input. openSequencer makes
// both with a port each, the list methods collect the ports of other clients, and subscribe_out
// and subscribe_in pick a partner by its place in the last such list. Everything played goes
// through send, which drops events while there is no output client. Keyboard input runs on a
// one-shot timer that arms itself again while m_midi_input_on is true, and passes the pitches it
// reads to the main window.
KivSequencerClient* KivResource::m_alsa_out_seq = nullptr;
KivSequencerClient* KivResource::m_alsa_in_seq = nullptr;
KivSeqAddr KivResource::m_own_out_addr;
// Client 0 in this address or in m_in_source_addr stands for no subscription.
KivSeqAddr KivResource::m_out_dest_addr;
KivSeqAddr KivResource::m_own_in_addr;
KivSeqAddr KivResource::m_in_source_addr;
GList* KivResource::m_out_ports = nullptr;
GList* KivResource::m_in_ports = nullptr;
bool KivResource::m_midi_input_on = false;
int KivResource::m_poll_count = 0;
guint KivResource::m_poll_timer = 0;
// The program last sent by sendNoteOn on each channel, which saves repeated program changes; 255
// stands for unknown.
int KivResource::m_channel_programs[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                           255, 255, 255, 255, 255, 255, 255, 255};
// The note-ons of the running preview, kept so that stopImmediate can end exactly these.
KivSeqEvent KivResource::m_preview_events[MAX_PREVIEW_NOTES];
int KivResource::m_preview_count = 0;
guint KivResource::m_preview_timer = 0;
bool KivResource::m_block_preview = false;

namespace {

// Other clients read from the output port and write to the input port. The port lists therefore
// look for the opposite pair of capabilities.
constexpr unsigned int OUT_PORT_CAPS = KIV_SEQ_CAP_READ | KIV_SEQ_CAP_SUBS_READ;
constexpr unsigned int IN_PORT_CAPS = KIV_SEQ_CAP_WRITE | KIV_SEQ_CAP_SUBS_WRITE;

void freePortList(GList* list)
{
    for (GList* l = list; l; l = l->next) {
        KivMidiPortInfo* info = static_cast<KivMidiPortInfo*>(l->data);
        g_free(info->m_client_name);
        delete info;
    }
    g_list_free(list);
}

}   // namespace

void KivResource::openSequencer()
{
    m_alsa_out_seq = KivSequencer::openClient();
    // Without an output client the method ends here, and no input client is opened either.
    if (m_alsa_out_seq == nullptr) {
        Info("Cannot open ALSA MIDI sequencer --> replay won't work :-((\nTry (as root)\nmodprobe snd-seq-midi\n"
             "and restart KiVo\nPerhaps this helps(?)");
        return;
    }
    m_alsa_out_seq->setName("Kivo");
    const int outPort = m_alsa_out_seq->createPort("Kivo output", OUT_PORT_CAPS);
    // The first port of a new ALSA client has number 0. Any other result counts as failure, and
    // the client is closed again.
    if (outPort != 0) {
        Info("Error creating ALSA sequencer output port --> replay won't work :-((");
        delete m_alsa_out_seq;
        m_alsa_out_seq = nullptr;
        return;
    }
    m_own_out_addr.m_client = (unsigned char) m_alsa_out_seq->getClientId();
    m_own_out_addr.m_port = (unsigned char) outPort;
    m_out_dest_addr = KivSeqAddr();

    m_alsa_in_seq = KivSequencer::openClient();
    if (m_alsa_in_seq == nullptr) {
        Info("Cannot open ALSA MIDI sequencer --> read/record won't work :-((\nTry (as root)\nmodprobe snd-seq-midi\n"
             "and restart KiVo\nPerhaps this helps(?)");
        return;
    }
    m_alsa_in_seq->setName("Kivo");
    const int inPort = m_alsa_in_seq->createPort("Kivo input", IN_PORT_CAPS);
    if (inPort != 0) {
        Info("Error creating ALSA sequencer input port --> record won't work :-((");
        delete m_alsa_in_seq;
        m_alsa_in_seq = nullptr;
        return;
    }
    m_own_in_addr.m_client = (unsigned char) m_alsa_in_seq->getClientId();
    m_own_in_addr.m_port = (unsigned char) inPort;
    m_in_source_addr = KivSeqAddr();
}

void KivResource::endSubscriptions()
{
    // Unsubscribing needs the open client, so this has to run before closeSequencer. The sending
    // side is named first, which is why the own address comes first here and last for input.
    if (m_alsa_out_seq && m_out_dest_addr.m_client != 0) m_alsa_out_seq->unsubscribe(m_own_out_addr, m_out_dest_addr);
    m_out_dest_addr = KivSeqAddr();
    if (m_alsa_in_seq && m_in_source_addr.m_client != 0) m_alsa_in_seq->unsubscribe(m_in_source_addr, m_own_in_addr);
    m_in_source_addr = KivSeqAddr();
}

void KivResource::closeSequencer()
{
    stopMidiInput();
    // The timer is removed before the client is deleted, and the count is cleared so that a
    // preview after reopening is not held back.
    KivClock::removeTimeout(m_preview_timer);
    m_preview_timer = 0;
    m_preview_count = 0;
    delete m_alsa_out_seq;
    m_alsa_out_seq = nullptr;
    delete m_alsa_in_seq;
    m_alsa_in_seq = nullptr;
    freePortList(m_out_ports);
    m_out_ports = nullptr;
    freePortList(m_in_ports);
    m_in_ports = nullptr;
}

bool KivResource::isOwnClient(int client)
{
    return (m_alsa_out_seq && client == m_alsa_out_seq->getClientId()) ||
           (m_alsa_in_seq && client == m_alsa_in_seq->getClientId());
}

bool KivResource::portHasCapability(const KivSeqPort& port, unsigned int mask)
{
    // All bits of mask must be set: a port that can be written to but not subscribed to fails.
    return (port.m_capability & mask) == mask && (port.m_capability & KIV_SEQ_CAP_NO_EXPORT) == 0;
}

// Replaces the list held in *list with a fresh one and returns it. The class keeps ownership, so
// pointers from an earlier call are dead after this one. Without a client the result is an empty
// list and index 0.
GList* KivResource::listPorts(KivSequencerClient* client, unsigned int mask, KivSeqAddr subscribed, GList** list,
                              int* index)
{
    freePortList(*list);
    *list = nullptr;
    if (index) *index = 0;
    if (client == nullptr) return nullptr;
    int position = 0;
    // The editor's own ports would feed its output back into its input.
    for (const KivSeqPort& port : client->listPorts()) {
        if (!portHasCapability(port, mask) || isOwnClient(port.m_client)) continue;
        KivMidiPortInfo* info = new KivMidiPortInfo();
        info->m_client = port.m_client;
        info->m_port = port.m_port;
        info->m_client_name = g_strdup(port.m_client_name.c_str());
        *list = g_list_append(*list, info);
        // The position counts listed ports only, as subscribe expects. With ports A, one of our
        // own, then B, a subscription to B gives index 1. Without a match the index stays 0.
        if (index && subscribed.m_client != 0 && port.m_client == subscribed.m_client &&
            port.m_port == subscribed.m_port)
            *index = position;
        position++;
    }
    return *list;
}

GList* KivResource::listMidiDevices(int* index)
{
    return listPorts(m_alsa_out_seq, KIV_SEQ_CAP_WRITE | KIV_SEQ_CAP_SUBS_WRITE, m_out_dest_addr, &m_out_ports, index);
}

GList* KivResource::listMidiInDevices(int* index)
{
    return listPorts(m_alsa_in_seq, KIV_SEQ_CAP_READ | KIV_SEQ_CAP_SUBS_READ, m_in_source_addr, &m_in_ports, index);
}

// n is a place in the list of the last listMidiDevices or listMidiInDevices call, so one of these
// must run first. A negative n or one past the end goes to Abort.
void KivResource::subscribe(GList* list, int n, KivSeqAddr* current, bool output, const char* abortText)
{
    GList* node = n >= 0 ? g_list_nth(list, (guint) n) : nullptr;
    if (node == nullptr) Abort(abortText);
    KivSequencerClient* client = output ? m_alsa_out_seq : m_alsa_in_seq;
    if (client == nullptr) return;
    const KivSeqAddr own = output ? m_own_out_addr : m_own_in_addr;
    // The old partner is let go first, otherwise both would stay connected.
    if (current->m_client != 0) {
        if (output) client->unsubscribe(own, *current);
        else client->unsubscribe(*current, own);
        *current = KivSeqAddr();
    }
    const KivMidiPortInfo* info = static_cast<const KivMidiPortInfo*>(node->data);
    current->m_client = (unsigned char) info->m_client;
    current->m_port = (unsigned char) info->m_port;
    if (output) client->subscribe(own, *current);
    else client->subscribe(*current, own);
}

void KivResource::subscribe_out(int n)
{
    subscribe(m_out_ports, n, &m_out_dest_addr, true, "KivResource::subscribe_out");
}

void KivResource::subscribe_in(int n)
{
    subscribe(m_in_ports, n, &m_in_source_addr, false, "KivResource::subscribe_in");
}

// ---------------------------------------------------------------------------------------------
// Sending

void KivResource::send(const KivSeqEvent& event)
{
    if (m_alsa_out_seq) m_alsa_out_seq->send(event);
}

void KivResource::sendNoteOn(int channel, int pitch, int program, int velocity)
{
    if (m_alsa_out_seq == nullptr) return;
    channel &= 0x0f;
    // The program is compared unmasked, so the 255 set by startReplay differs from 0 to 127 and
    // forces a change. The change must go out before the note that needs it.
    if (program != m_channel_programs[channel]) {
        m_channel_programs[channel] = program;
        KivSeqEvent change;
        change.m_type = KIV_SEQ_PGMCHANGE;
        change.m_channel = channel;
        change.m_value = program & 0x7f;
        send(change);
    }
    KivSeqEvent on;
    on.m_type = KIV_SEQ_NOTEON;
    on.m_channel = channel;
    on.m_param = pitch & 0x7f;
    // A MIDI note-on with velocity 0 means note-off, so the lowest velocity sent is 1.
    on.m_value = velocity < 1 ? 1 : (velocity > 127 ? 127 : velocity);
    send(on);
}

void KivResource::sendNoteOff(int channel, int pitch)
{
    KivSeqEvent off;
    off.m_type = KIV_SEQ_NOTEOFF;
    off.m_channel = channel & 0x0f;
    off.m_param = pitch & 0x7f;
    send(off);
}

// The controller number comes before the channel here, unlike in the note senders. The value is
// clamped to 0 to 127, not masked, so 200 becomes 127.
void KivResource::sendController(int controller, int channel, int value)
{
    KivSeqEvent ctrl;
    ctrl.m_type = KIV_SEQ_CONTROLLER;
    ctrl.m_channel = channel & 0x0f;
    ctrl.m_param = controller & 0x7f;
    ctrl.m_value = value < 0 ? 0 : (value > 127 ? 127 : value);
    send(ctrl);
}

void KivResource::allSoundOff()
{
    if (m_alsa_out_seq == nullptr) return;
    // Pedal up, then all sound off and reset all controllers for synths that ignore the reset.
    for (int channel = 0; channel < 16; channel++) {
        // Pedal values below 64 count as released, so 1 lifts it.
        sendController(64, channel, 1);
        sendController(120, channel, 0);
        sendController(123, channel, 0);
    }
    KivSeqEvent reset;
    reset.m_type = KIV_SEQ_RESET;
    send(reset);
}

// ---------------------------------------------------------------------------------------------
// Note preview

void KivResource::playImmediately(int channel, int program, int count, const int* pitches, int velocity)
{
    // While a preview sounds, m_preview_count is above 0 and further requests are dropped, not
    // queued.
    if (m_alsa_out_seq == nullptr || m_block_preview || m_preview_count > 0) return;
    channel &= 0x0f;
    KivSeqEvent change;
    change.m_type = KIV_SEQ_PGMCHANGE;
    change.m_channel = channel;
    change.m_value = program & 0x7f;
    // This change is not entered in m_channel_programs; startReplay resets that table before it
    // plays.
    send(change);
    // Notes beyond MAX_PREVIEW_NOTES are left out, since each note sent needs a stored event to
    // end it.
    for (int i = 0; i < count && i < MAX_PREVIEW_NOTES; i++) {
        KivSeqEvent& on = m_preview_events[i];
        on = KivSeqEvent();
        on.m_type = KIV_SEQ_NOTEON;
        on.m_channel = channel;
        on.m_param = pitches[i] & 0x7f;
        on.m_value = velocity < 1 ? 1 : (velocity > 127 ? 127 : velocity);
        send(on);
        m_preview_count++;
    }
    // With no notes sent no timer is armed, and the next preview can start at once.
    if (m_preview_count > 0) m_preview_timer = KivClock::addTimeout(PREVIEW_MS, stopImmediate, nullptr);
}

gboolean KivResource::stopImmediate(gpointer data)
{
    (void) data;
    m_preview_timer = 0;
    for (int i = 0; i < m_preview_count; i++) {
        // The copy keeps channel and pitch, so each note-off matches its note-on.
        KivSeqEvent off = m_preview_events[i];
        off.m_type = KIV_SEQ_NOTEOFF;
        off.m_value = 0;
        send(off);
    }
    m_preview_count = 0;
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// MIDI keyboard input

void KivResource::startMidiInput()
{
    if (m_alsa_in_seq == nullptr) {
        Info("Cannot open MIDI input device");
        return;
    }
    KivMainWindow* window = getMainWindow();
    // Each staff's channel gets the program of its first voice, so that echoed keys sound like the
    // staff they go to.
    if (m_alsa_out_seq && window) {
        for (int i = 0; i < window->m_staff_count; i++) {
            const StaffContext& context = window->m_staff_contexts[i];
            KivSeqEvent change;
            change.m_type = KIV_SEQ_PGMCHANGE;
            change.m_channel = context.m_midi_channel & 0x0f;
            change.m_value = context.m_voices[0].m_midi_program & 0x7f;
            send(change);
        }
    }
    m_poll_count = m_alsa_in_seq->pollDescriptorCount();
    m_midi_input_on = true;
    // Removing a pending poll first keeps a second start from running two polls side by side.
    KivClock::removeTimeout(m_poll_timer);
    m_poll_timer = KivClock::addTimeout(MIDI_POLL_MS, pollMidiInput, nullptr);
}

void KivResource::stopMidiInput()
{
    m_midi_input_on = false;
    KivClock::removeTimeout(m_poll_timer);
    m_poll_timer = 0;
}

gboolean KivResource::pollMidiInput(gpointer data)
{
    (void) data;
    m_poll_timer = 0;
    // A poll that still comes after input was switched off ends here without arming another.
    if (!m_midi_input_on || m_alsa_in_seq == nullptr) return FALSE;
    if (m_poll_count > 0 && m_alsa_in_seq->inputReady()) readMidiInput();
    // The window called may have switched input off.
    if (m_midi_input_on) m_poll_timer = KivClock::addTimeout(MIDI_POLL_MS, pollMidiInput, nullptr);
    return FALSE;
}

void KivResource::readMidiInput()
{
    if (m_alsa_in_seq == nullptr) return;
    int pitches[MAX_MIDI_INPUT_PITCHES];
    int count = 0;
    KivMainWindow* window = getMainWindow();
    KivSeqEvent event;
    while (m_alsa_in_seq->readEvent(&event)) {
        if (event.m_type != KIV_SEQ_NOTEON && event.m_type != KIV_SEQ_NOTEOFF) continue;
        // Own echoes coming back, and values no MIDI message carries, are dropped.
        if (isOwnClient(event.m_source_client)) continue;
        if (event.m_param < 0 || event.m_param > 127 || event.m_value < 0 || event.m_value > 127) continue;
        // Velocity 0 is a key release and adds no pitch. Pitches beyond the array are not
        // collected, though their events are still echoed.
        if (event.m_type == KIV_SEQ_NOTEON && event.m_value != 0 && count < MAX_MIDI_INPUT_PITCHES)
            pitches[count++] = event.m_param;
        if (m_alsa_out_seq) {
            KivSeqEvent echo = event;
            // The echo sounds on the channel under the pointer, or on channel 0 without a window.
            echo.m_channel = window ? (window->getChannelUnderPointer() & 0x0f) : 0;
            echo.m_source_client = 0;
            send(echo);
        }
    }
    // This call also comes with count 0, for instance when only releases were read.
    if (window) window->insertFromMidiKeyboard(count, pitches);
}
