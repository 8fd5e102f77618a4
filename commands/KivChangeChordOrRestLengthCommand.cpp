/*
 * Switches an element between two note values with their dots, and on request between two tuplet
 * words. The old value, dots and filler mark are read at construction, so the command must be made
 * before the element is changed. Execution and undo share one routine that also renews the layout
 * of the element.
 */
#include "commands/KivChangeChordOrRestLengthCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivChordOrRest.h"

KivChangeChordOrRestLengthCommand::KivChangeChordOrRestLengthCommand(KivChordOrRest *element, uint32_t newLength,
                                                                     int newDotCount)
    : m_element(element), m_new_length(newLength), m_new_dot_count(newDotCount),
      m_old_length(element->m_length), m_old_dot_count(element->m_dot_count),
      m_old_auto_hidden(element->isAutoHidden())
{
}

void KivChangeChordOrRestLengthCommand::apply(uint32_t length, int dotCount, bool adjust)
{
    m_element->setLength(length);
    m_element->m_dot_count = dotCount;
    // A rest skips the chord's reconfiguring and note placing; its box is still computed, from the
    // new length and dots.
    if (!m_element->isRest()) {
        m_element->reconfigure();
        m_element->xPositNotes();
    }
    m_element->computeBbox();
    if (adjust) {
        KivMainWindow *window = m_element->getMainWindow();
        if (window) window->showChord(m_element);
    }
}

void KivChangeChordOrRestLengthCommand::setTupletWords(uint32_t oldWord, uint32_t newWord)
{
    // A flag marks the words as given, so that zero can be a word to set; without this call the
    // element's tuplet word is left alone.
    m_sets_tuplet_word = true;
    m_old_tuplet_word = oldWord;
    m_new_tuplet_word = newWord;
}

void KivChangeChordOrRestLengthCommand::execute(bool adjust)
{
    // The word is written before apply, so the chord is reconfigured and shown with it in place.
    if (m_sets_tuplet_word) m_element->m_tuplet_val = m_new_tuplet_word;
    apply(m_new_length, m_new_dot_count, adjust);
}

void KivChangeChordOrRestLengthCommand::unexecute(bool adjust)
{
    // setLength may have marked the element a filler; undo gives back the old mark, and the
    // box follows the restored kind.
    if (m_sets_tuplet_word) m_element->m_tuplet_val = m_old_tuplet_word;
    apply(m_old_length, m_old_dot_count, adjust);
    m_element->setAutoHidden(m_old_auto_hidden);
    m_element->computeBbox();
}
