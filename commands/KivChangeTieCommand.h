#ifndef KIV_CHANGE_TIE_COMMAND_H
#define KIV_CHANGE_TIE_COMMAND_H

// Bends a tie further up or down by a change of its user offset.

#include "commands/KivCommand.h"

class KivNote;

class KivChangeTieCommand : public KivCommand {
public:
    KivChangeTieCommand(KivNote *note, double change) : m_note(note), m_change(change) {}
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void apply(double change, bool adjust);
    KivNote *m_note = nullptr;
    double m_change = 0.0;
};

#endif
