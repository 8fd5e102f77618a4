#ifndef KIV_TIE_NOTES_COMMAND_H
#define KIV_TIE_NOTES_COMMAND_H

// Ties a note to the equal note of the following chord; the new tie starts without a user
// offset, undo gives back the offset the note had.

#include "commands/KivCommand.h"

class KivNote;

class KivTieNotesCommand : public KivCommand {
public:
    KivTieNotesCommand(KivNote *note, KivNote *other);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivNote *m_note = nullptr;
    KivNote *m_other = nullptr;
    double m_old_tie_offset = 0.0;
};

#endif
