#ifndef KIV_INSERT_STAFF_ELEM_COMMAND_H
#define KIV_INSERT_STAFF_ELEM_COMMAND_H

// Puts a clef, key change or staff sign into a staff's element list; with the adjust-notes
// flag the notes keep their pitches (a key change) or move by the clef distance (a clef).
// Undo takes the element out again without deleting it.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivChordOrRest;
class KivStaff;

class KivInsertStaffElemCommand : public KivCommand {
public:
    KivInsertStaffElemCommand(KivChordOrRest *element, int oldClef, int oldClefOctaveShift, KivStaff *staff,
                              bool adjustNotes);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addElement(m_element); }

private:
    KivChordOrRest *m_element = nullptr;
    KivStaff *m_staff = nullptr;
    bool m_adjust_notes = false;
    int m_staff_number = 0;
    int m_clef_dist = 0;   // lines from the old clef to a new one; 0 for other elements
};

#endif
