#ifndef KIV_CHANGE_NOTE_STATUS_COMMAND_H
#define KIV_CHANGE_NOTE_STATUS_COMMAND_H

// Gives a note a new status word (an accidental, a cautionary sign); undo restores the old.

#include "commands/KivCommand.h"

class KivNote;

class KivChangeNoteStatusCommand : public KivCommand {
public:
    KivChangeNoteStatusCommand(KivNote *note, unsigned int newStatus);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void apply(unsigned int status, bool adjust);
    KivNote *m_note = nullptr;
    unsigned int m_new_status = 0;
    unsigned int m_old_status = 0;
};

#endif
