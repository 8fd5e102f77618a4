#ifndef KIV_MIDI_PORT_INFO_H
#define KIV_MIDI_PORT_INFO_H

// One listed ALSA sequencer port of the output or input port list.

struct KivMidiPortInfo {
    int m_client = 0;
    int m_port = 0;
    char* m_client_name = nullptr;   // owned by whoever built the list
};

#endif
