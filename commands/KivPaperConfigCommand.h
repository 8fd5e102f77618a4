/*
 * Keeps two full sets of paper, orientation and scale, so either can be applied without asking the
 * window for its present state.
 */
#ifndef KIV_PAPER_CONFIG_COMMAND_H
#define KIV_PAPER_CONFIG_COMMAND_H

// Changes paper, orientation and score scale of a window.

#include "commands/KivCommand.h"

class KivMainWindow;
struct PaperInfo;

class KivPaperConfigCommand : public KivCommand {
public:
    // The scales come last as a pair, after both papers; bool and int convert silently, so a wrong
    // order would still compile.
    KivPaperConfigCommand(KivMainWindow *mainWindow, PaperInfo *oldPaper, bool oldPortrait,
                          PaperInfo *newPaper, bool newPortrait, int oldScale, int newScale)
        : m_main_window(mainWindow), m_old_paper(oldPaper), m_old_portrait(oldPortrait),
          m_new_paper(newPaper), m_new_portrait(newPortrait), m_old_scale(oldScale),
          m_new_scale(newScale) {}
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivMainWindow *m_main_window = nullptr;
    // Both paper pointers are kept as given and not deleted here; they must stay valid while undo
    // or redo can run.
    PaperInfo *m_old_paper = nullptr;
    bool m_old_portrait = true;
    PaperInfo *m_new_paper = nullptr;
    bool m_new_portrait = true;
    int m_old_scale = 50;
    int m_new_scale = 50;
};

#endif
