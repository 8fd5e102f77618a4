#ifndef KIV_FILLER_MARKS_COMMAND_H
#define KIV_FILLER_MARKS_COMMAND_H

// The automatic filler marks that a layout gave the rests of the score's first measure (in the
// voices after the first): undo gives the rests back the marks they had before the step.

#include <utility>
#include <vector>

#include "commands/KivCommand.h"

class KivChordOrRest;

class KivFillerMarksCommand : public KivCommand {
public:
    // Rests whose mark changed, with the mark before and after.
    struct Change {
        KivChordOrRest *rest;
        bool before;
        bool after;
    };
    explicit KivFillerMarksCommand(std::vector<Change> changes) : m_changes(std::move(changes)) {}
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    std::vector<Change> m_changes;
};

#endif
