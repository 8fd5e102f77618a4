#ifndef KIV_UN_TIE_FORWARD_COMMAND_H
#define KIV_UN_TIE_FORWARD_COMMAND_H

// Cuts the tie from a note to its successor (both links); undo ties them again.

#include "commands/KivCommand.h"

class KivNote;

class KivUnTieForwardCommand : public KivCommand {
public:
    KivUnTieForwardCommand(KivNote *note, KivNote *partner) : m_note(note), m_partner(partner) {}
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivNote *m_note = nullptr;
    KivNote *m_partner = nullptr;
};

#endif
