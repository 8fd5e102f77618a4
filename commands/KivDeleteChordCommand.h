#ifndef KIV_DELETE_CHORD_COMMAND_H
#define KIV_DELETE_CHORD_COMMAND_H

// Turns a chord into a rest of the same length (its notes stay with it, so undo brings the
// very same chord back); used when the last note of a chord is erased.

#include <cstdint>

#include "commands/KivCommand.h"

class KivChordOrRest;

class KivDeleteChordCommand : public KivCommand {
public:
    explicit KivDeleteChordCommand(KivChordOrRest *element);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void refresh(bool adjust);
    KivChordOrRest *m_element = nullptr;
    bool m_was_rest = false;
    uint32_t m_old_status = 0;
};

#endif
