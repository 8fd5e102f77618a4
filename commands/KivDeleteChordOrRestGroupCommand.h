#ifndef KIV_DELETE_CHORD_OR_REST_GROUP_COMMAND_H
#define KIV_DELETE_CHORD_OR_REST_GROUP_COMMAND_H

// Takes a run of consecutive elements out of a voice (e.g. the notes a new tuplet covers);
// undo puts them back as one run at the first one's old position.

#include <glib.h>

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivVoice;

class KivDeleteChordOrRestGroupCommand : public KivCommand {
public:
    // Keeps the list (KivChordOrRest*); the elements are never deleted here, but handed over
    // when the command goes.
    KivDeleteChordOrRestGroupCommand(KivVoice *voice, GList *elements);
    ~KivDeleteChordOrRestGroupCommand() override { g_list_free(m_elements); }
    KivDeleteChordOrRestGroupCommand(const KivDeleteChordOrRestGroupCommand &) = delete;
    KivDeleteChordOrRestGroupCommand &operator=(const KivDeleteChordOrRestGroupCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addElements(m_elements); }
    // The elements taken out (KivChordOrRest*), in voice order.
    GList *elements() const { return m_elements; }

private:
    KivVoice *m_voice = nullptr;
    GList *m_elements = nullptr;
    int m_pos = 0;
};

#endif
