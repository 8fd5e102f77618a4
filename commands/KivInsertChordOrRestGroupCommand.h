#ifndef KIV_INSERT_CHORD_OR_REST_GROUP_COMMAND_H
#define KIV_INSERT_CHORD_OR_REST_GROUP_COMMAND_H

// Puts a run of elements into a voice from a position on (e.g. whole-measure rests that fill
// the measures after the last element); undo takes them out again without deleting them.

#include <glib.h>

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivVoice;

class KivInsertChordOrRestGroupCommand : public KivCommand {
public:
    // Keeps the list (KivChordOrRest*) and frees only the list links at destruction.
    KivInsertChordOrRestGroupCommand(KivVoice *voice, GList *elements, int position)
        : m_voice(voice), m_elements(elements), m_position(position) {}
    ~KivInsertChordOrRestGroupCommand() override { g_list_free(m_elements); }
    KivInsertChordOrRestGroupCommand(const KivInsertChordOrRestGroupCommand &) = delete;
    KivInsertChordOrRestGroupCommand &operator=(const KivInsertChordOrRestGroupCommand &) = delete;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addElements(m_elements); }

private:
    KivVoice *m_voice = nullptr;
    GList *m_elements = nullptr;
    int m_position = 0;
};

#endif
