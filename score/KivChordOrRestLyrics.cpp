// The lyrics syllables of a chord: one text object per verse line, made by the file reader,
// the importers, typing and the lyrics editor. Only chords of a staff's first voice carry
// lyrics. A text object that a command has taken out of a chord is never deleted: the
// command may put it back.

#include "score/KivChordOrRest.h"

#include <cstring>

#include "commands/KivChangeLyricsCommand.h"
#include "commands/KivCommandList.h"
#include "commands/KivNewLyricsCommand.h"
#include "dialogs/KivLyricsEditor.h"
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

// Typing and the editor work on chords of voice 0 only.
static bool takesLyrics(KivChordOrRest *element)
{
    return element->m_type == TYPE_CHORD && element->m_voice != nullptr && element->m_voice->m_voice_nr == 0;
}

// A change made to a text in place, without an undo step: the score still counts as changed.
static void markChanged(KivChordOrRest *element)
{
    KivMainWindow *window = element->getMainWindow();
    if (window != nullptr) window->m_config_changed = true;
}

void KivChordOrRest::appendToLyrics(KivCommandList *commandList, int line, const char *text)
{
    if (line < 0 || line >= LYRICS_LINE_COUNT) KivResource::Abort("KivChordOrRest::appendToLyrics(1)");
    if (!takesLyrics(this) || text == nullptr || text[0] == '\0') return;
    if (m_lyrics[line] != nullptr) {
        m_lyrics[line]->insertAtCursor(text);
        markChanged(this);
    } else {
        if (!isAcceptableSyllable(text) || commandList == nullptr) return;
        m_lyrics[line] = makeLyricsText(getMainWindow(), text);
        commandList->addCommand(new KivNewLyricsCommand(this, line));
    }
    computeBbox();
}

bool KivChordOrRest::deleteLyricsLetter(KivCommandList *commandList, int line)
{
    if (line < 0 || line >= LYRICS_LINE_COUNT) KivResource::Abort("KivChordOrRest::deleteLyricsLetter(1)");
    if (m_type != TYPE_CHORD || m_lyrics[line] == nullptr) return true;
    if (m_lyrics[line]->removeCharAtCursor()) {
        markChanged(this);
        computeBbox();
        return true;
    }
    // The whole syllable goes as an undoable step; an earlier step may still hold the text.
    if (commandList == nullptr) return true;
    KivChangeLyricsCommand *remove = new KivChangeLyricsCommand(this, line, nullptr);
    remove->execute(false);
    commandList->addCommand(remove);
    return false;
}

bool KivChordOrRest::setLyricsCursor(int line, int movement)
{
    if (line < 0 || line >= LYRICS_LINE_COUNT) KivResource::Abort("KivChordOrRest::setLyricsCursor");
    KivPangoCairoText *text = m_lyrics[line];
    switch (movement) {
    case -2:
        if (text == nullptr) return false;
        text->setCursorToFirstPos();
        return true;
    case 2:
        if (text == nullptr) return false;
        text->setCursorToLastPos();
        return true;
    case -1:
    case 1:
        return text != nullptr && text->moveCursor(movement);
    default:
        return true;
    }
}

void KivChordOrRest::setLyrics(KivCommandList *commandList, KivLyricsEditor *editor)
{
    if (commandList == nullptr || editor == nullptr) return;
    if (m_type != TYPE_CHORD || hasTiedBackwardNotes()) return;
    for (int i = 0; i < LYRICS_LINE_COUNT; i++) {
        char *word = editor->getNextWord(i);
        KivPangoCairoText *newText = nullptr;
        if (isAcceptableSyllable(word)) {
            if (m_lyrics[i] != nullptr && strcmp(m_lyrics[i]->getText(), word) == 0) {
                g_free(word);
                continue;
            }
            newText = makeLyricsText(getMainWindow(), word);
        }
        g_free(word);
        if (newText == nullptr && m_lyrics[i] == nullptr) continue;
        KivChangeLyricsCommand *change = new KivChangeLyricsCommand(this, i, newText);
        change->execute(false);
        commandList->addCommand(change);
    }
}

void KivChordOrRest::collectLyrics(KivLyricsEditor *editor)
{
    if (editor == nullptr || m_type != TYPE_CHORD || hasTiedBackwardNotes()) return;
    for (int i = 0; i < LYRICS_LINE_COUNT; i++) {
        if (m_lyrics[i] != nullptr)
            editor->appendWord(i, m_lyrics[i]->getText());
        else
            editor->skipWord(i);
    }
}
