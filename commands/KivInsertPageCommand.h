#ifndef KIV_INSERT_PAGE_COMMAND_H
#define KIV_INSERT_PAGE_COMMAND_H

// Puts a new page without systems right after a page of the score, for systems that the
// layout moves there. The command owns the page while it is not in the score.

#include "commands/KivCommand.h"

class KivMainWindow;
class KivPage;

class KivInsertPageCommand : public KivCommand {
public:
    explicit KivInsertPageCommand(KivPage *after);
    ~KivInsertPageCommand() override;
    KivInsertPageCommand(const KivInsertPageCommand &) = delete;
    KivInsertPageCommand &operator=(const KivInsertPageCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    KivPage *getPage() const { return m_page; }

private:
    KivMainWindow *m_main_window = nullptr;
    KivPage *m_after = nullptr;
    KivPage *m_page = nullptr;
    bool m_owned = true;
};

#endif
