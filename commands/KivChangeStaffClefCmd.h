#ifndef KIV_CHANGE_STAFF_CLEF_CMD_H
#define KIV_CHANGE_STAFF_CLEF_CMD_H

// Changes a staff's clef and octave shift at the score's start; with adjust-notes the notes
// move by the clef distance so that they keep their pitches.

#include "commands/KivCommand.h"

class KivMainWindow;

class KivChangeStaffClefCmd : public KivCommand {
public:
    KivChangeStaffClefCmd(KivMainWindow *mainWindow, int staffIndex, int clef, int octaveShift, bool adjustNotes);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void setClef(int clef, int octaveShift);
    KivMainWindow *m_main_window = nullptr;
    int m_staff_index = 0;
    int m_clef = 0;
    int m_octave_shift = 0;
    bool m_adjust_notes = false;
    int m_old_clef = 0;
    int m_old_octave_shift = 0;
};

#endif
