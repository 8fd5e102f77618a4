#ifndef KIV_CHANGE_STAFF_KEYSIG_CMD_H
#define KIV_CHANGE_STAFF_KEYSIG_CMD_H

// Changes a staff's key at the score's start; with adjust-notes the notes keep their pitches
// and are spelled anew, and undo gives back the former spellings exactly.

#include "commands/KivCommand.h"
#include "commands/KivNoteSpellings.h"

class KivMainWindow;

class KivChangeStaffKeysigCmd : public KivCommand {
public:
    KivChangeStaffKeysigCmd(KivMainWindow *mainWindow, int staffIndex, int key, bool adjustNotes);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivMainWindow *m_main_window = nullptr;
    int m_staff_index = 0;
    int m_key = 0;
    bool m_adjust_notes = false;
    int m_old_key = 0;
    KivNoteSpellings m_spellings;
};

#endif
