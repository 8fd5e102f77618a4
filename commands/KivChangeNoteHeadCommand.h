#ifndef KIV_CHANGE_NOTE_HEAD_COMMAND_H
#define KIV_CHANGE_NOTE_HEAD_COMMAND_H

// Gives a note another head kind (cross, diamond, guitar head ...); undo restores the old one.

#include "commands/KivCommand.h"

class KivNote;

class KivChangeNoteHeadCommand : public KivCommand {
public:
    KivChangeNoteHeadCommand(KivNote *note, int newHead);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void apply(int head, bool adjust);
    KivNote *m_note = nullptr;
    int m_new_head = 0;
    int m_old_head = 0;
};

#endif
