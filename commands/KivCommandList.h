#ifndef KIV_COMMAND_LIST_H
#define KIV_COMMAND_LIST_H

#include <glib.h>
#include <vector>

class KivCommand;
class KivMainWindow;
class KivSystem;

// One undo step: the commands of one user action followed by the layout moves they caused.
// Commands run first to last and are undone last to first; the list owns them.
class KivCommandList {
public:
    explicit KivCommandList(KivMainWindow *mainWindow, KivSystem *system = nullptr);
    ~KivCommandList();
    KivCommandList(const KivCommandList &) = delete;
    KivCommandList &operator=(const KivCommandList &) = delete;

    void addCommand(KivCommand *command);
    void addCommandAndSetBreak(KivCommand *command);
    // A command that runs before the others and is undone after them (after the re-layouts
    // that undoing the others makes on the way); such commands keep their own order.
    void addCommandInFront(KivCommand *command);
    void setBreak();
    int getNumberOfCommands() const { return (int)g_list_length(m_commands); }
    void addSystemForReposit(KivSystem *system);
    void setRenumber(bool force);

    void execute(bool adjust);
    void unexecute(bool adjust);
    void executeAfterBreak();
    void executeAfterBreakAndSetBreak();

    GList *m_commands = nullptr;            // KivCommand*, execution order, owned
    GList *m_break_mark = nullptr;          // node of the last command already executed
    GList *m_systems_to_reposit = nullptr;  // KivSystem*, no duplicates, not owned
    bool m_full_reposit = false;
    KivMainWindow *m_main_window = nullptr;
    bool m_renumber = false;
    bool m_renumber_pages = false;
    bool m_renumber_force = false;
    guint64 m_serial = 0;                   // position in the history, given when added
    GHashTable *m_reposit_set = nullptr;    // the systems of m_systems_to_reposit, for lookups
    GList *m_reposit_tail = nullptr;        // last node of m_systems_to_reposit

private:
    GList *m_last_command = nullptr;        // tail of m_commands, so appending stays cheap
    guint m_front_count = 0;                // commands put in front
    void relayout();
    void runDeferringMoves(KivCommand *command, bool adjust, bool undo, std::vector<KivSystem *> &touched);
    void relayoutTouched(std::vector<KivSystem *> &touched);
    void renumber();
    void renumberPagesAndRepaint();
};

#endif
