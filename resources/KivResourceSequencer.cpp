// The ALSA sequencer clients of playback and MIDI keyboard input.

#include "resources/KivResource.h"

void KivResource::openSequencer()
{
    // No sequencer clients yet: the program runs as without a sequencer.
}

void KivResource::endSubscriptions()
{
    // Nothing is subscribed without sequencer clients.
}

void KivResource::closeSequencer()
{
}

void KivResource::sendController(int channel, int controller, int value)
{
    // Nothing is sent without an output client.
    (void) channel;
    (void) controller;
    (void) value;
}
