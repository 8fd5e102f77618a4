/*
 * Switches one lyrics line of a chord between a text object and null. The command and the chord
 * share that object, and m_in_chord tells which of them holds it, so each run must update the
 * flag.
 */
#include "commands/KivNewLyricsCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivChordOrRest.h"

KivNewLyricsCommand::KivNewLyricsCommand(KivChordOrRest *chord, int line) : m_chord(chord), m_line(line)
{
    if (line < 0 || line >= LYRICS_LINE_COUNT) KivResource::Abort("KivNewLyricsCommand");
    m_text = chord->m_lyrics[line];
}

KivNewLyricsCommand::~KivNewLyricsCommand()
{
    // After execute the chord still points at the text, so deleting it then would leave that
    // pointer dangling.
    if (!m_in_chord) delete m_text;
}

void KivNewLyricsCommand::put(KivPangoCairoText *text, bool adjust)
{
    m_chord->m_lyrics[m_line] = text;
    // The box depends on the lyrics and is renewed even without adjust, which only governs the
    // display.
    m_chord->computeBbox();
    if (!adjust) return;
    KivMainWindow *window = m_chord->getMainWindow();
    if (window) window->showChord(m_chord);
}

void KivNewLyricsCommand::execute(bool adjust)
{
    put(m_text, adjust);
    m_in_chord = true;
}

void KivNewLyricsCommand::unexecute(bool adjust)
{
    put(nullptr, adjust);
    m_in_chord = false;
}
