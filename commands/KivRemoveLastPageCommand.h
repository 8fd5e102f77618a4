#ifndef KIV_REMOVE_LAST_PAGE_COMMAND_H
#define KIV_REMOVE_LAST_PAGE_COMMAND_H

// Takes the window's last page out of the score; undo appends it again.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivMainWindow;
class KivPage;

class KivRemoveLastPageCommand : public KivCommand {
public:
    explicit KivRemoveLastPageCommand(KivMainWindow *mainWindow) : m_main_window(mainWindow) {}
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addPage(m_page); }

private:
    KivMainWindow *m_main_window = nullptr;
    KivPage *m_page = nullptr;  // the page removed by execute
};

#endif
