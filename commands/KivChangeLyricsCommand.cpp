/*
 * Swaps one slot of a chord's lyrics array between two text objects. The constructor takes the old
 * pointer from the slot, and execute and unexecute hand one of the two to put, so undo and redo
 * exchange the same objects. m_executed tells the destructor which one the chord still holds.
 */
#include "commands/KivChangeLyricsCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "resources/KivResource.h"
#include "resources/KivPangoCairoText.h"
#include "score/KivChordOrRest.h"

KivChangeLyricsCommand::KivChangeLyricsCommand(KivChordOrRest *chord, int line, KivPangoCairoText *newText)
    : m_chord(chord), m_line(line), m_new_text(newText)
{
    if (line < 0 || line >= LYRICS_LINE_COUNT) KivResource::Abort("KivChangeLyricsCommand");
    m_old_text = chord->m_lyrics[line];
}

KivChangeLyricsCommand::~KivChangeLyricsCommand()
{
    // After an execute the old text is outside the chord, before one or after an undo the new text
    // is. Either may be null for an empty line.
    KivPangoCairoText *outside = m_executed ? m_old_text : m_new_text;
    if (m_old_text != m_new_text) delete outside;
}

void KivChangeLyricsCommand::put(KivPangoCairoText *text, bool adjust)
{
    m_chord->m_lyrics[m_line] = text;
    m_chord->computeBbox();
    if (!adjust) return;
    KivMainWindow *window = m_chord->getMainWindow();
    if (window) window->showChord(m_chord);
}

void KivChangeLyricsCommand::execute(bool adjust)
{
    put(m_new_text, adjust);
    m_executed = true;
}

void KivChangeLyricsCommand::unexecute(bool adjust)
{
    put(m_old_text, adjust);
    m_executed = false;
}
