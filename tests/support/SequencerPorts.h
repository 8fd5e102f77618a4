#ifndef SEQUENCER_PORTS_H
#define SEQUENCER_PORTS_H

// A row of the recording sequencer's scripted port table.

#include "resources/KivSequencer.h"

inline KivSeqPort port(int client, int number, const char *name, unsigned int caps)
{
    KivSeqPort p;
    p.m_client = client;
    p.m_port = number;
    p.m_client_name = name;
    p.m_capability = caps;
    return p;
}

#endif
