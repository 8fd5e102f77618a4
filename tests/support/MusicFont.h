#ifndef MUSIC_FONT_H
#define MUSIC_FONT_H

#include "resources/KivResource.h"

// Loads the music font once per test process.
inline void loadMusicFont()
{
    static bool loaded = false;
    if (loaded) return;
    KivResource::initFonts(KivResource::getFontPath().c_str());
    loaded = true;
}

#endif
