#ifndef KIV_GET_SYSTEM_FROM_NEXT_PAGE_COMMAND_H
#define KIV_GET_SYSTEM_FROM_NEXT_PAGE_COMMAND_H

// Pulls the first system of the next page up to the end of a page that has room; undo
// returns it to the front of the next page.

#include "commands/KivCommand.h"
#include <glib.h>

class KivPage;
class KivSystem;

class KivGetSystemFromNextPageCommand : public KivCommand {
public:
    KivGetSystemFromNextPageCommand(GList *entry, KivPage *page, KivPage *nextPage);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivSystem *m_system = nullptr;
    GList *m_entry = nullptr;  // the system's current node; renewed on every move
    KivPage *m_page = nullptr;
    KivPage *m_next_page = nullptr;
};

#endif
