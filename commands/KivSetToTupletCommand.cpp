/*
 * Both directions write the element's tuplet word and show it if adjust is set and it has a
 * window. Undo writes 0 and no saved value, so the element must be plain beforehand.
 */
#include "commands/KivSetToTupletCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"

static void showElement(KivChordOrRest *element, bool adjust)
{
    if (!adjust) return;
    KivMainWindow *window = element->getMainWindow();
    if (window) window->showChord(element);
}

void KivSetToTupletCommand::execute(bool adjust)
{
    m_element->m_tuplet_val = m_tuplet_word;
    showElement(m_element, adjust);
}

void KivSetToTupletCommand::unexecute(bool adjust)
{
    m_element->m_tuplet_val = 0;
    showElement(m_element, adjust);
}
