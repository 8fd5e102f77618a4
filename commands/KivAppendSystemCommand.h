#ifndef KIV_APPEND_SYSTEM_COMMAND_H
#define KIV_APPEND_SYSTEM_COMMAND_H

// Appends a new system of empty measures to a page (the score grows by a line). The command
// owns the system it made and deletes it with itself, unless it handed the system over to the
// leftovers first, which free it only when the score does not hold it.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivPage;
class KivSystem;

class KivAppendSystemCommand : public KivCommand {
public:
    explicit KivAppendSystemCommand(KivPage *page);
    ~KivAppendSystemCommand() override;
    KivAppendSystemCommand(const KivAppendSystemCommand &) = delete;
    KivAppendSystemCommand &operator=(const KivAppendSystemCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override;
    KivSystem *getSystem() const { return m_system; }

private:
    KivPage *m_page = nullptr;
    KivSystem *m_system = nullptr;  // owned until handed over
};

#endif
