#ifndef KIV_IDIOTS_COMMAND_LIST_H
#define KIV_IDIOTS_COMMAND_LIST_H

// One undo step of the MIDI-to-notes editor's piano roll (one drag today).

#include <glib.h>

class KivCommand;
class KivIdiotsEditor;

class KivIdiotsCommandList {
public:
    explicit KivIdiotsCommandList(KivIdiotsEditor *editor) : m_editor(editor) {}
    ~KivIdiotsCommandList();   // deletes its commands
    KivIdiotsCommandList(const KivIdiotsCommandList &) = delete;
    KivIdiotsCommandList &operator=(const KivIdiotsCommandList &) = delete;

    void append(KivCommand *command) { m_commands = g_list_append(m_commands, command); }
    // First to last, and last to first; each command followed by a repaint.
    void execute(bool adjust);
    void unexecute(bool adjust);

    GList *m_commands = nullptr;   // KivCommand*, owned
    KivIdiotsEditor *m_editor;
};

#endif
