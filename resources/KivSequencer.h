#ifndef KIV_SEQUENCER_H
#define KIV_SEQUENCER_H

// The sequencer clients behind replay, preview and the MIDI keyboard. A client is one
// connection with one port of its own; events go from that port directly to its subscribers,
// without a queue. The ALSA sequencer by default; tests install a recording backend that keeps
// every event and subscription, lists a scripted port table and queues input for the poll.

#include <string>
#include <vector>

// ALSA's port capability bits.
constexpr unsigned int KIV_SEQ_CAP_READ = 0x01;
constexpr unsigned int KIV_SEQ_CAP_WRITE = 0x02;
constexpr unsigned int KIV_SEQ_CAP_SUBS_READ = 0x20;
constexpr unsigned int KIV_SEQ_CAP_SUBS_WRITE = 0x40;
constexpr unsigned int KIV_SEQ_CAP_NO_EXPORT = 0x80;

// The event kinds the editor sends or reads; the values are ALSA's event types.
enum KivSeqEventType {
    KIV_SEQ_NOTEON = 6,
    KIV_SEQ_NOTEOFF = 7,
    KIV_SEQ_CONTROLLER = 10,
    KIV_SEQ_PGMCHANGE = 11,
    KIV_SEQ_RESET = 41,
    KIV_SEQ_OTHER = 255
};

// One event: note and velocity for notes, controller number and value for controllers,
// the program in value for a program change.
struct KivSeqEvent {
    int m_type = KIV_SEQ_OTHER;
    int m_channel = 0;
    int m_param = 0;          // note or controller number
    int m_value = 0;          // velocity, controller value or program
    int m_source_client = 0;  // of events read
};

struct KivSeqAddr {
    unsigned char m_client = 0;   // 0 = none
    unsigned char m_port = 0;
};

// One port of the system as the sequencer lists it.
struct KivSeqPort {
    int m_client = 0;
    int m_port = 0;
    std::string m_client_name;
    unsigned int m_capability = 0;
};

class KivSequencerClient {
public:
    virtual ~KivSequencerClient() = default;
    virtual int getClientId() = 0;
    virtual void setName(const char* name) = 0;
    // The new port's number, negative on failure.
    virtual int createPort(const char* name, unsigned int capability) = 0;
    // Every port of every client, in the sequencer's order.
    virtual std::vector<KivSeqPort> listPorts() = 0;
    virtual void subscribe(KivSeqAddr sender, KivSeqAddr dest) = 0;
    virtual void unsubscribe(KivSeqAddr sender, KivSeqAddr dest) = 0;
    // From the client's port straight to its subscribers.
    virtual void send(const KivSeqEvent& event) = 0;
    virtual int pollDescriptorCount() = 0;
    // Polls without waiting.
    virtual bool inputReady() = 0;
    // The next pending input event; false when none is pending.
    virtual bool readEvent(KivSeqEvent* event) = 0;
};

class KivSequencerBackend {
public:
    virtual ~KivSequencerBackend() = default;
    // A new client, or null when the sequencer cannot be opened.
    virtual KivSequencerClient* openClient() = 0;
};

class KivSequencer {
public:
    KivSequencer() = delete;
    static KivSequencerClient* openClient();
    // Null restores the ALSA backend.
    static void setBackend(KivSequencerBackend* backend) { m_backend = backend; }
    static KivSequencerBackend* getBackend() { return m_backend; }
    // The ALSA sequencer, whatever backend is installed.
    static KivSequencerBackend* alsaBackend();

private:
    static KivSequencerBackend* m_backend;
};

// Keeps everything: each sent event with the clock time, each (un)subscription, the port
// table (the editor's own clients and ports enter it when made), input queued for the poll.
class KivRecordingSequencer : public KivSequencerBackend {
public:
    struct Sent {
        long long m_time_us = 0;   // clock time when sent
        int m_client = 0;          // sending client
        KivSeqEvent m_event;
    };
    struct Subscription {
        bool m_subscribed = true;  // false: ended
        KivSeqAddr m_sender;
        KivSeqAddr m_dest;
    };

    KivSequencerClient* openClient() override;

    std::vector<Sent> m_sent;
    std::vector<Subscription> m_subscriptions;
    std::vector<KivSeqPort> m_ports;     // scripted table; own ports are appended
    std::vector<KivSeqEvent> m_input;    // read by the input client's next poll
    int m_open_failures = 0;             // the next n openings fail
    int m_port_number = 0;               // number that createPort answers
    int m_next_client = 128;

    void queueInput(int type, int channel, int note, int velocity, int sourceClient = 20);
    // Sent events of one type, in order.
    std::vector<KivSeqEvent> sentOfType(int type) const;
};

#endif
