#ifndef KIV_EREASE_CHORD_OR_REST_COMMAND_H
#define KIV_EREASE_CHORD_OR_REST_COMMAND_H

// Takes an element out of its voice (the time it covered is then filled by the caller);
// undo puts the same element back at its old place.

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivChordOrRest;
class KivVoice;

class KivEreaseChordOrRestCommand : public KivCommand {
public:
    explicit KivEreaseChordOrRestCommand(KivChordOrRest *element);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addElement(m_element); }

private:
    void show(bool adjust);
    KivChordOrRest *m_element = nullptr;
    KivVoice *m_voice = nullptr;
    int m_position = 0;
};

#endif
