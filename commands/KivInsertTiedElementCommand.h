#ifndef KIV_INSERT_TIED_ELEMENT_COMMAND_H
#define KIV_INSERT_TIED_ELEMENT_COMMAND_H

// Splits off a tied piece of an element: a copy with its own note value is put directly after
// the chord and every note is tied to the copy's note on the same line and pitch (a half note
// across a bar line becomes two tied quarters). Undo unties and takes the copy out.

#include <cstdint>

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivVoice;
class KivChordOrRest;

class KivInsertTiedElementCommand : public KivCommand {
public:
    KivInsertTiedElementCommand(KivVoice *voice, KivChordOrRest *chord, uint32_t length, int dotCount);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addElement(m_copy); }
    KivChordOrRest *getCopy() const { return m_copy; }

private:
    void show(bool adjust);
    KivVoice *m_voice = nullptr;
    KivChordOrRest *m_chord = nullptr;
    KivChordOrRest *m_copy = nullptr;   // made at construction; handed over when the command goes
};

#endif
