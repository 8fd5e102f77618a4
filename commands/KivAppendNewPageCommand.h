#ifndef KIV_APPEND_NEW_PAGE_COMMAND_H
#define KIV_APPEND_NEW_PAGE_COMMAND_H

// Appends a page after the window's last page when the layout runs past it. The page is
// made (with one system of empty measures) when the command is made and lives on with the
// score or the command; it is never deleted here, but handed over when the command goes.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivMainWindow;
class KivPage;

class KivAppendNewPageCommand : public KivCommand {
public:
    KivAppendNewPageCommand(KivMainWindow *mainWindow, int pageNumber, int firstMeasureNumber);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addPage(m_page); }
    KivPage *getPage() const { return m_page; }

private:
    KivMainWindow *m_main_window = nullptr;
    KivPage *m_page = nullptr;
};

#endif
