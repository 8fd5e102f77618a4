#ifndef KIV_REMOVE_STAFF_ELEM_COMMAND_H
#define KIV_REMOVE_STAFF_ELEM_COMMAND_H

// Takes a clef, key change or staff sign out of its staff (kept for undo); with adjust-notes
// the notes after a clef or key keep their pitches and undo gives back their spellings.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"
#include "commands/KivNoteSpellings.h"

class KivChordOrRest;
class KivMainWindow;
class KivStaff;

class KivRemoveStaffElemCommand : public KivCommand {
public:
    KivRemoveStaffElemCommand(KivMainWindow *mainWindow, int staffIndex, KivChordOrRest *element, bool adjustNotes);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addElement(m_element); }

private:
    bool adjusts() const;
    KivMainWindow *m_main_window = nullptr;
    int m_staff_index = 0;
    KivChordOrRest *m_element = nullptr;
    bool m_adjust_notes = false;
    KivStaff *m_staff = nullptr;
    KivNoteSpellings m_spellings;
};

#endif
