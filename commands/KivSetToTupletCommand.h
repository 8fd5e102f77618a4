#ifndef KIV_SET_TO_TUPLET_COMMAND_H
#define KIV_SET_TO_TUPLET_COMMAND_H

// Gives an element a tuplet word (value 2..13, LAST_TUPLET_FLAG on the last member): the
// element becomes a member of a tuplet at the next layout; undo makes it a plain element.

#include <cstdint>

#include "commands/KivCommand.h"

class KivChordOrRest;

class KivSetToTupletCommand : public KivCommand {
public:
    KivSetToTupletCommand(KivChordOrRest *element, uint32_t tupletWord)
        : m_element(element), m_tuplet_word(tupletWord) {}
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivChordOrRest *m_element = nullptr;
    uint32_t m_tuplet_word = 0;
};

#endif
