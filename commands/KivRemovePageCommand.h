#ifndef KIV_REMOVE_PAGE_COMMAND_H
#define KIV_REMOVE_PAGE_COMMAND_H

// Takes a page that holds no system out of the window's row of pages, wherever it stands;
// undo puts it back where it stood.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivMainWindow;
class KivPage;

class KivRemovePageCommand : public KivCommand {
public:
    KivRemovePageCommand(KivMainWindow *mainWindow, KivPage *page)
        : m_main_window(mainWindow), m_page(page) {}
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    bool needsLaidOutScore() const override { return false; }
    void handOver(KivLeftovers &leftovers) override { leftovers.addPage(m_page); }
    KivPage *getPage() const { return m_page; }

private:
    KivMainWindow *m_main_window = nullptr;
    KivPage *m_page = nullptr;
    int m_position = -1;  // index in the page list, set by execute
};

#endif
