#ifndef KIV_DELETE_SYSTEM_COMMAND_H
#define KIV_DELETE_SYSTEM_COMMAND_H

// Takes a system out of its page (an overflowing last page of rests drops its last line);
// undo puts it back at its place. The system is never deleted here, but handed over when
// the command goes.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"
#include <glib.h>

class KivPage;
class KivSystem;

class KivDeleteSystemCommand : public KivCommand {
public:
    explicit KivDeleteSystemCommand(KivSystem *system);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    bool needsLaidOutScore() const override { return false; }
    void handOver(KivLeftovers &leftovers) override { leftovers.addSystem(m_system); }

private:
    KivSystem *m_system = nullptr;
    KivPage *m_page = nullptr;
    GList *m_entry = nullptr;  // the system's node in the page's list while it is there
    int m_position = -1;
};

#endif
