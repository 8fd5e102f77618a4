#ifndef KIV_CHANGE_X_POSITION_COMMAND_H
#define KIV_CHANGE_X_POSITION_COMMAND_H

// Reorders a voice by a sideways drag: the moved element goes directly before or after a
// reference element; undo puts it back at its old position.

#include "commands/KivCommand.h"

class KivChordOrRest;
class KivTuplet;
class KivVoice;

class KivChangeXPositionCommand : public KivCommand {
public:
    KivChangeXPositionCommand(KivVoice *voice, KivChordOrRest *reference, KivChordOrRest *moved, bool before);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void finish(bool adjust);
    KivVoice *m_voice = nullptr;
    KivChordOrRest *m_reference = nullptr;
    KivChordOrRest *m_moved = nullptr;
    bool m_before = false;
    KivTuplet *m_tuplet = nullptr;
    int m_old_position = -1;
};

#endif
