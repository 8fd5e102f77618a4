#ifndef KIV_NOTE_MOVE_COMMAND_H
#define KIV_NOTE_MOVE_COMMAND_H

// Moves a note head to another line (a dragged note); the chord is sorted and laid out anew.

#include "commands/KivCommand.h"

class KivNote;

class KivNoteMoveCommand : public KivCommand {
public:
    KivNoteMoveCommand(KivNote *note, int oldLine, int newLine)
        : m_note(note), m_old_line(oldLine), m_new_line(newLine) {}
    ~KivNoteMoveCommand() override;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void move(int line, bool adjust);
    KivNote *m_note = nullptr;
    int m_old_line = 0;
    int m_new_line = 0;
};

#endif
