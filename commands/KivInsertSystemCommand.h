#ifndef KIV_INSERT_SYSTEM_COMMAND_H
#define KIV_INSERT_SYSTEM_COMMAND_H

// Puts a new system with empty staves right after a system of a page, for measures that the
// layout moves there. The command owns the system while it is not in the page.

#include "commands/KivCommand.h"

class KivPage;
class KivSystem;

class KivInsertSystemCommand : public KivCommand {
public:
    explicit KivInsertSystemCommand(KivSystem *after);
    ~KivInsertSystemCommand() override;
    KivInsertSystemCommand(const KivInsertSystemCommand &) = delete;
    KivInsertSystemCommand &operator=(const KivInsertSystemCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    KivSystem *getSystem() const { return m_system; }

private:
    KivPage *m_page = nullptr;
    KivSystem *m_after = nullptr;
    KivSystem *m_system = nullptr;
    bool m_owned = true;
};

#endif
