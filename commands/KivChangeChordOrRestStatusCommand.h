#ifndef KIV_CHANGE_CHORD_OR_REST_STATUS_COMMAND_H
#define KIV_CHANGE_CHORD_OR_REST_STATUS_COMMAND_H

// Replaces an element's status word (e.g. STAT_BREAK_BEAM so that a beam starts anew at
// it); undo writes the old word back.

#include <cstdint>

#include "commands/KivCommand.h"

class KivChordOrRest;

class KivChangeChordOrRestStatusCommand : public KivCommand {
public:
    KivChangeChordOrRestStatusCommand(KivChordOrRest *element, uint32_t newStatus);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void apply(uint32_t status, bool adjust);
    KivChordOrRest *m_element = nullptr;
    uint32_t m_new_status = 0;
    uint32_t m_old_status = 0;
};

#endif
