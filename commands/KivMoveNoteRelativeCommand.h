#ifndef KIV_MOVE_NOTE_RELATIVE_COMMAND_H
#define KIV_MOVE_NOTE_RELATIVE_COMMAND_H

// Moves a note a number of lines up or down (cursor keys on the selected note).

#include "commands/KivCommand.h"

class KivNote;

class KivMoveNoteRelativeCommand : public KivCommand {
public:
    KivMoveNoteRelativeCommand(KivNote *note, int lineDistance);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void move(int line, bool adjust);
    KivNote *m_note = nullptr;
    int m_old_line = 0;
    int m_new_line = 0;
};

#endif
