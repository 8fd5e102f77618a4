#ifndef KIV_CHANGE_ID_NOTE_COMMAND_H
#define KIV_CHANGE_ID_NOTE_COMMAND_H

// One drag in the piano roll: a note's start, end and pitch before and after, so that the
// editor's own history can undo and redo it.

#include "commands/KivCommand.h"

class KivIdiotsNote;

class KivChangeIdNoteCommand : public KivCommand {
public:
    // The old values are the note's now; validity stays as it is.
    KivChangeIdNoteCommand(KivIdiotsNote *note, unsigned long long newStart, unsigned long long newEnd, int newPitch);

    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivIdiotsNote *m_note;
    unsigned long long m_old_start = 0, m_new_start = 0;   // ticks
    unsigned long long m_old_end = 0, m_new_end = 0;
    int m_old_pitch = 0, m_new_pitch = 0;
    bool m_old_valid = false, m_new_valid = false;
};

#endif
