#ifndef KIV_RESPELL_COMMAND_H
#define KIV_RESPELL_COMMAND_H

// The last command of a respelling step: it holds the spellings before and after the step's
// own commands and the accidentals they dropped directly, so that redo ends in the same
// spellings and undo in the former ones.

#include "commands/KivCommand.h"
#include "commands/KivNoteSpellings.h"

class KivRespellCommand : public KivCommand {
public:
    // spellings were taken before the step and recorded after it; the command owns them.
    explicit KivRespellCommand(KivNoteSpellings *spellings) : m_spellings(spellings) {}
    ~KivRespellCommand() override { delete m_spellings; }
    KivRespellCommand(const KivRespellCommand &) = delete;
    KivRespellCommand &operator=(const KivRespellCommand &) = delete;
    void execute(bool) override { m_spellings->applyNew(); }
    void unexecute(bool) override { m_spellings->applyOld(); }

private:
    KivNoteSpellings *m_spellings = nullptr;
};

#endif
