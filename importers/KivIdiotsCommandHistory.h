#ifndef KIV_IDIOTS_COMMAND_HISTORY_H
#define KIV_IDIOTS_COMMAND_HISTORY_H

// The piano roll's own undo history: a list of steps and the current one. A new step after
// an undo discards the undone ones.

#include <glib.h>

class KivIdiotsCommandList;
class KivIdiotsEditor;

class KivIdiotsCommandHistory {
public:
    explicit KivIdiotsCommandHistory(KivIdiotsEditor *editor) : m_editor(editor) {}
    ~KivIdiotsCommandHistory();
    KivIdiotsCommandHistory(const KivIdiotsCommandHistory &) = delete;
    KivIdiotsCommandHistory &operator=(const KivIdiotsCommandHistory &) = delete;

    // Takes the list, which has already been executed.
    void addCommandList(KivIdiotsCommandList *list);
    void undo();
    void redo();
    bool canUndo() const { return m_current != nullptr; }
    bool canRedo() const;
    int getStepCount() const { return (int) g_list_length(m_lists); }

private:
    void deleteFrom(GList *node);

    GList *m_lists = nullptr;     // KivIdiotsCommandList*, owned
    GList *m_current = nullptr;   // node of the step last done; null: before the first
    KivIdiotsEditor *m_editor;
};

#endif
