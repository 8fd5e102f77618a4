#ifndef KIV_COMMAND_HISTORY_H
#define KIV_COMMAND_HISTORY_H

#include <glib.h>

class KivCommandList;
class KivMainWindow;

// The undo history of one score window: a row of steps with the position of the last executed
// one. A new step frees the undone steps after the current one; the others are freed when the
// score they belong to goes (closing, New, Open, an import), together with what they alone hold.
class KivCommandHistory {
public:
    explicit KivCommandHistory(KivMainWindow *mainWindow) : m_main_window(mainWindow) {}
    ~KivCommandHistory();
    KivCommandHistory(const KivCommandHistory &) = delete;
    KivCommandHistory &operator=(const KivCommandHistory &) = delete;

    void addCommandList(KivCommandList *list);
    void undo();
    void redo();
    void reset();
    // Frees every step, and what the steps hold that the score of the given pages does not;
    // called while that score still exists. Leaves the action sensitivity alone.
    void clear(GList *pages);

    bool canUndo() const { return m_current != nullptr; }
    bool canRedo() const;
    // Saving records the current position; the score is unchanged while the position is there.
    void setSavedPosition();
    bool atSavedPosition() const;
    KivCommandList *getCurrent() const { return m_current ? (KivCommandList *)m_current->data : nullptr; }

    GList *m_command_lists = nullptr;  // KivCommandList*, in the order the steps were made
    GList *m_current = nullptr;        // node of the last executed step, null for none
    KivMainWindow *m_main_window = nullptr;

    // Positions are step serial numbers (0: no current step), so that a deleted step's
    // position never equals a later one.
    guint64 m_saved_position = 0;

private:
    static const guint64 LOST_POSITION = G_MAXUINT64;
    guint64 currentPosition() const;
    void updateSensitivity();
    void freeSteps(GList *steps, KivCommandList *newStep);
    guint64 m_next_serial = 1;
};

#endif
