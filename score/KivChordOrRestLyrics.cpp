// The lyrics syllables of a chord: one text object per verse line, made by the file reader and
// the importers. Only chords of a staff's first voice carry lyrics.

#include "score/KivChordOrRest.h"

#include <cstring>

#include "mainwindow/KivMainWindow.h"
#include "resources/KivPangoCairoText.h"
#include "resources/KivResource.h"
#include "score/KivVoice.h"

static KivPangoCairoText *makeLyricsText(KivMainWindow *window, const char *text)
{
    GtkWidget *drawable = window != nullptr ? window->m_drawing_area : nullptr;
    const double zoom = window != nullptr && window->m_current_zoom > 0.0 ? window->m_current_zoom : 1.0;
    const double scale = window != nullptr && window->m_current_scale > 0 ? window->m_current_scale / 50.0 : 1.0;
    return new KivPangoCairoText(drawable, text, "Sans", 0, 400, 0.4, zoom, scale, true);
}

bool KivChordOrRest::isAcceptableSyllable(const char *text)
{
    if (text == nullptr || text[0] == '\0') return false;
    return strcmp(text, ",") != 0 && strcmp(text, "]") != 0 && strcmp(text, ".") != 0;
}

const char *KivChordOrRest::getLyrics(int line)
{
    if (line < 0 || line >= LYRICS_LINE_COUNT) KivResource::Abort("KivChordOrRest::getLyrics");
    return m_lyrics[line] != nullptr ? m_lyrics[line]->getText() : nullptr;
}

void KivChordOrRest::createLyrics(int line, const char *text)
{
    if (line < 0 || line >= LYRICS_LINE_COUNT) KivResource::Abort("KivChordOrRest::createLyrics(1)");
    if (m_type != TYPE_CHORD || m_voice == nullptr || m_voice->m_voice_nr != 0) return;
    if (text == nullptr || text[0] == '\0') return;
    delete m_lyrics[line];
    m_lyrics[line] = makeLyricsText(getMainWindow(), text);
}

void KivChordOrRest::setLyricsText(KivMainWindow *window, int line, const char *text)
{
    if (line < 0 || line >= LYRICS_LINE_COUNT) KivResource::Abort("KivChordOrRest::setLyricsText");
    // Any length is kept; separator syllables could not be written back.
    if (!isAcceptableSyllable(text)) return;
    delete m_lyrics[line];
    m_lyrics[line] = makeLyricsText(window, text);
}
