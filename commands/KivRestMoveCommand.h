#ifndef KIV_REST_MOVE_COMMAND_H
#define KIV_REST_MOVE_COMMAND_H

// Moves a rest to another staff line (a rest of voice 2 placed below the staff); undo puts it
// back on its old line with its old user-placed mark.

#include "commands/KivCommand.h"

class KivChordOrRest;

class KivRestMoveCommand : public KivCommand {
public:
    KivRestMoveCommand(KivChordOrRest *rest, int oldLine, int newLine);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void show(bool adjust);
    KivChordOrRest *m_rest = nullptr;
    int m_old_line = 0;
    int m_new_line = 0;
    bool m_old_user_placed = false;   // the rest's user-placed mark before the move
};

#endif
