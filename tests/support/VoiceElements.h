#ifndef VOICE_ELEMENTS_H
#define VOICE_ELEMENTS_H

#include "score/KivVoice.h"

class KivChordOrRest;

// The element at index i of a voice.
inline KivChordOrRest *at(KivVoice *v, int i)
{
    return (KivChordOrRest *) g_list_nth_data(v->m_chord_or_rests, (guint) i);
}

#endif
