#ifndef KIV_ADD_NOTE_AT_COMMAND_H
#define KIV_ADD_NOTE_AT_COMMAND_H

// Adds a note head on a line to a chord (a second note clicked into a chord). The note is made
// once and the same object goes in at every redo; only the first execution sounds it.

#include <cstdint>

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivChordOrRest;
class KivNote;
class KivVoice;

class KivAddNoteAtCommand : public KivCommand {
public:
    KivAddNoteAtCommand(KivVoice *voice, KivChordOrRest *chord, int line, int noteHead, uint32_t status);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addNote(m_note); }
    KivNote *getNote() const { return m_note; }

private:
    KivVoice *m_voice = nullptr;
    KivChordOrRest *m_chord = nullptr;
    int m_line = 0;
    KivNote *m_note = nullptr;   // made at construction; handed over when the command goes
    bool m_play = true;
    uint32_t m_old_status = 0;   // the chord's status before the note came
};

#endif
