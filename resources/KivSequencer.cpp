// The ALSA sequencer backend and the recording backend of the tests.

#include "resources/KivSequencer.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include "resources/KivClock.h"

// Sends and receives sequencer events through clients that a backend opens, one backend talking to
// ALSA and the other recording in memory. KivSequencer::openClient uses the installed backend or
// falls back to ALSA, and callers work with the client interface alone. The recording clients keep
// their state in their owner, so a test can queue input and look at the sent events there. The
// event kinds must equal ALSA's because AlsaClient::readEvent copies the type number over without
// translating it.
static_assert(int(KIV_SEQ_NOTEON) == int(SND_SEQ_EVENT_NOTEON) && int(KIV_SEQ_NOTEOFF) == int(SND_SEQ_EVENT_NOTEOFF) &&
                  int(KIV_SEQ_CONTROLLER) == int(SND_SEQ_EVENT_CONTROLLER) &&
                  int(KIV_SEQ_PGMCHANGE) == int(SND_SEQ_EVENT_PGMCHANGE) && int(KIV_SEQ_RESET) == int(SND_SEQ_EVENT_RESET),
              "event kinds are ALSA's");

KivSequencerBackend* KivSequencer::m_backend = nullptr;

namespace {

class AlsaClient : public KivSequencerClient {
public:
    // Takes over the handle, which the destructor closes; deleting the client is what ends the
    // connection.
    explicit AlsaClient(snd_seq_t* seq) : m_seq(seq) {}
    ~AlsaClient() override { snd_seq_close(m_seq); }

    int getClientId() override { return snd_seq_client_id(m_seq); }
    void setName(const char* name) override { snd_seq_set_client_name(m_seq, name); }

    int createPort(const char* name, unsigned int capability) override
    {
        // The number is kept as the source port for send, so a port has to be created before
        // events are sent. A negative result means failure.
        m_port = snd_seq_create_simple_port(m_seq, name, capability, SND_SEQ_PORT_TYPE_APPLICATION);
        return m_port;
    }

    std::vector<KivSeqPort> listPorts() override
    {
        std::vector<KivSeqPort> ports;
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        // The query looks for the next id above the one set, so -1 makes it begin with client 0.
        // The same holds for the ports, whose start must be set again for each client.
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(m_seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(m_seq, port) >= 0) {
                KivSeqPort entry;
                entry.m_client = id;
                entry.m_port = snd_seq_port_info_get_port(port);
                const char* clientName = snd_seq_client_info_get_name(client);
                // Building a std::string from a null pointer is undefined, hence the fallback.
                entry.m_client_name = clientName ? clientName : "";
                entry.m_capability = snd_seq_port_info_get_capability(port);
                ports.push_back(entry);
            }
        }
        return ports;
    }

    void subscribe(KivSeqAddr sender, KivSeqAddr dest) override
    {
        connectPorts(sender, dest, true);
    }

    void unsubscribe(KivSeqAddr sender, KivSeqAddr dest) override
    {
        connectPorts(sender, dest, false);
    }

    void send(const KivSeqEvent& event) override
    {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_source(&ev, m_port < 0 ? 0 : m_port);
        // The event goes to whatever is subscribed to the source port, and direct delivery
        // bypasses the queues, so timing is up to the caller.
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        // Keeps the channel within 0 to 15; 16 would become 0.
        const unsigned char channel = (unsigned char) (event.m_channel & 0x0f);
        switch (event.m_type) {
        case KIV_SEQ_NOTEON:
            snd_seq_ev_set_noteon(&ev, channel, event.m_param, event.m_value);
            break;
        case KIV_SEQ_NOTEOFF:
            snd_seq_ev_set_noteoff(&ev, channel, event.m_param, event.m_value);
            break;
        case KIV_SEQ_CONTROLLER:
            snd_seq_ev_set_controller(&ev, channel, event.m_param, event.m_value);
            break;
        case KIV_SEQ_PGMCHANGE:
            // The program number travels in m_value; m_param is ignored for this kind.
            snd_seq_ev_set_pgmchange(&ev, channel, event.m_value);
            break;
        case KIV_SEQ_RESET:
            ev.type = SND_SEQ_EVENT_RESET;
            break;
        default:
            return;
        }
        // Skips the library's output buffer, so no drain call has to follow.
        snd_seq_event_output_direct(m_seq, &ev);
    }

    int pollDescriptorCount() override { return snd_seq_poll_descriptors_count(m_seq, POLLIN); }

    bool inputReady() override
    {
        const int count = pollDescriptorCount();
        if (count <= 0) return false;
        std::vector<struct pollfd> fds(count);
        const int filled = snd_seq_poll_descriptors(m_seq, fds.data(), count, POLLIN);
        // The zero timeout makes this a pure check that returns at once.
        return filled > 0 && poll(fds.data(), filled, 0) > 0;
    }

    bool readEvent(KivSeqEvent* event) override
    {
        // The argument 1 lets the library fetch waiting events from the kernel when its own buffer
        // is empty; with 0 they would go unnoticed.
        if (snd_seq_event_input_pending(m_seq, 1) <= 0) return false;
        snd_seq_event_t* ev = nullptr;
        if (snd_seq_event_input(m_seq, &ev) < 0 || ev == nullptr) return false;
        *event = KivSeqEvent();
        event->m_source_client = ev->source.client;
        // Other kinds are consumed too and return true with just the source client filled in, so a
        // loop that reads until false does not stop at them.
        if (ev->type == SND_SEQ_EVENT_NOTEON || ev->type == SND_SEQ_EVENT_NOTEOFF) {
            event->m_type = ev->type;
            event->m_channel = ev->data.note.channel;
            event->m_param = ev->data.note.note;
            event->m_value = ev->data.note.velocity;
        }
        return true;
    }

private:
    // sender -> dest, one of them being this client's port.
    void connectPorts(KivSeqAddr sender, KivSeqAddr dest, bool connect)
    {
        snd_seq_port_subscribe_t* subs;
        snd_seq_port_subscribe_alloca(&subs);
        snd_seq_addr_t s = {sender.m_client, sender.m_port};
        snd_seq_addr_t d = {dest.m_client, dest.m_port};
        snd_seq_port_subscribe_set_sender(subs, &s);
        snd_seq_port_subscribe_set_dest(subs, &d);
        if (connect) snd_seq_subscribe_port(m_seq, subs);
        else snd_seq_unsubscribe_port(m_seq, subs);
    }

    snd_seq_t* m_seq;
    int m_port = -1;
};

class AlsaBackend : public KivSequencerBackend {
public:
    KivSequencerClient* openClient() override
    {
        snd_seq_t* seq = nullptr;
        // Duplex because the client both sends and receives; non-blocking so that reading without
        // input returns instead of waiting.
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0 || seq == nullptr)
            return nullptr;
        return new AlsaClient(seq);
    }
};

// Stands in for an ALSA client by logging calls in the owner. The owner is held by a plain pointer
// and must outlive its clients.
class RecordingClient : public KivSequencerClient {
public:
    RecordingClient(KivRecordingSequencer* owner, int id) : m_owner(owner), m_id(id) {}

    int getClientId() override { return m_id; }
    void setName(const char* name) override { m_name = name ? name : ""; }

    int createPort(const char* name, unsigned int capability) override
    {
        (void) name;
        const int port = m_owner->m_port_number;
        // A negative port number set in the owner plays a failed creation, and no port is listed
        // then.
        if (port < 0) return port;
        KivSeqPort entry;
        entry.m_client = m_id;
        entry.m_port = port;
        // The name is copied at this moment, so a later setName does not change the listed port.
        entry.m_client_name = m_name;
        entry.m_capability = capability;
        m_owner->m_ports.push_back(entry);
        return port;
    }

    std::vector<KivSeqPort> listPorts() override { return m_owner->m_ports; }

    void subscribe(KivSeqAddr sender, KivSeqAddr dest) override
    {
        // Logs the request in call order, true for subscribe and false for unsubscribe; an
        // unsubscribe does not remove the earlier entry.
        m_owner->m_subscriptions.push_back({true, sender, dest});
    }

    void unsubscribe(KivSeqAddr sender, KivSeqAddr dest) override
    {
        m_owner->m_subscriptions.push_back({false, sender, dest});
    }

    void send(const KivSeqEvent& event) override
    {
        struct timeval now;
        KivClock::now(&now);
        KivRecordingSequencer::Sent sent;
        // Widened before multiplying, so the product does not overflow a narrower time type. 2 s
        // and 500 us give 2000500.
        sent.m_time_us = (long long) now.tv_sec * 1000000LL + now.tv_usec;
        sent.m_client = m_id;
        sent.m_event = event;
        m_owner->m_sent.push_back(sent);
    }

    int pollDescriptorCount() override { return 1; }
    bool inputReady() override { return !m_owner->m_input.empty(); }

    bool readEvent(KivSeqEvent* event) override
    {
        if (m_owner->m_input.empty()) return false;
        *event = m_owner->m_input.front();
        // Input is first in, first out and shared by the owner's clients: an event read by one is
        // gone for the others.
        m_owner->m_input.erase(m_owner->m_input.begin());
        return true;
    }

private:
    KivRecordingSequencer* m_owner;
    int m_id;
    std::string m_name;
};

}   // namespace

KivSequencerBackend* KivSequencer::alsaBackend()
{
    // Built on the first call and kept until the program ends, so callers must not delete it.
    static AlsaBackend backend;
    return &backend;
}

KivSequencerClient* KivSequencer::openClient()
{
    return (m_backend ? m_backend : alsaBackend())->openClient();
}

KivSequencerClient* KivRecordingSequencer::openClient()
{
    // Plays failed opens: with the counter at 2, two calls return null and the third gives a
    // client. Failed calls use up no client id.
    if (m_open_failures > 0) {
        m_open_failures--;
        return nullptr;
    }
    return new RecordingClient(this, m_next_client++);
}

void KivRecordingSequencer::queueInput(int type, int channel, int note, int velocity, int sourceClient)
{
    KivSeqEvent event;
    event.m_type = type;
    event.m_channel = channel;
    event.m_param = note;
    event.m_value = velocity;
    event.m_source_client = sourceClient;
    m_input.push_back(event);
}

// Gives copies in the order of sending, without the time and client, which remain in m_sent.
std::vector<KivSeqEvent> KivRecordingSequencer::sentOfType(int type) const
{
    std::vector<KivSeqEvent> events;
    for (const Sent& sent : m_sent)
        if (sent.m_event.m_type == type) events.push_back(sent.m_event);
    return events;
}
