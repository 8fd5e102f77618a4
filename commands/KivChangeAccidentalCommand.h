#ifndef KIV_CHANGE_ACCIDENTAL_COMMAND_H
#define KIV_CHANGE_ACCIDENTAL_COMMAND_H

// Spells a note anew: line and accidental change together (G sharp becomes A flat) without
// re-sorting the chord and without sounding.

#include "commands/KivCommand.h"

class KivNote;

class KivChangeAccidentalCommand : public KivCommand {
public:
    KivChangeAccidentalCommand(KivNote *note, unsigned int newStatus, int newLine);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void apply(unsigned int status, int line, bool adjust);
    KivNote *m_note = nullptr;
    unsigned int m_new_status = 0;
    int m_new_line = 0;
    unsigned int m_old_status = 0;
    int m_old_line = 0;
};

#endif
