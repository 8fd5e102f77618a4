#ifndef KIV_EREASE_NOTE_COMMAND_H
#define KIV_EREASE_NOTE_COMMAND_H

// Takes one note out of a chord that keeps other notes; undo puts it back at its old place in
// the chord, with the stem direction the chord had. Works on the chord's own note list, so the
// chord never holds a stale head.

#include <cstdint>

#include "commands/KivCommand.h"
#include "commands/KivLeftovers.h"

class KivChordOrRest;
class KivNote;

class KivEreaseNoteCommand : public KivCommand {
public:
    KivEreaseNoteCommand(KivChordOrRest *chord, KivNote *note);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;
    void handOver(KivLeftovers &leftovers) override { leftovers.addNote(m_note); }

private:
    void refresh(bool adjust, bool oldStem);
    KivChordOrRest *m_chord = nullptr;
    KivNote *m_note = nullptr;
    int m_position = 0;
    uint32_t m_old_status = 0;   // the chord's status before the note went
};

#endif
