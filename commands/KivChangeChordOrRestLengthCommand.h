#ifndef KIV_CHANGE_CHORD_OR_REST_LENGTH_COMMAND_H
#define KIV_CHANGE_CHORD_OR_REST_LENGTH_COMMAND_H

// Gives an element a new note value and dot count (a half note cut to a quarter at a bar
// line); undo restores the old value, dots and filler mark.

#include <cstdint>

#include "commands/KivCommand.h"

class KivChordOrRest;

class KivChangeChordOrRestLengthCommand : public KivCommand {
public:
    KivChangeChordOrRestLengthCommand(KivChordOrRest *element, uint32_t newLength, int newDotCount);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    // The element's tuplet word changes with the length (the tuplet's end mark moving to or
    // from it); undo gives back the word it had before.
    void setTupletWords(uint32_t oldWord, uint32_t newWord);

private:
    void apply(uint32_t length, int dotCount, bool adjust);
    KivChordOrRest *m_element = nullptr;
    uint32_t m_new_length = 0;
    int m_new_dot_count = 0;
    uint32_t m_old_length = 0;
    int m_old_dot_count = 0;
    bool m_old_auto_hidden = false;
    bool m_sets_tuplet_word = false;
    uint32_t m_old_tuplet_word = 0;
    uint32_t m_new_tuplet_word = 0;
};

#endif
