#ifndef KIV_INSERT_CHORD_OR_REST_COMMAND_H
#define KIV_INSERT_CHORD_OR_REST_COMMAND_H

// Puts one chord, rest or grace note into a voice at a position (appends it for a negative
// position); undo takes it out again without deleting it.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivVoice;
class KivChordOrRest;

class KivInsertChordOrRestCommand : public KivCommand {
public:
    KivInsertChordOrRestCommand(KivVoice *voice, int position, KivChordOrRest *element)
        : m_voice(voice), m_position(position), m_element(element) {}
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addElement(m_element); }

    bool m_show = true;   // show the element in the window on undo and redo

private:
    void show(bool adjust);
    KivVoice *m_voice = nullptr;
    int m_position = -1;
    KivChordOrRest *m_element = nullptr;
};

#endif
