#ifndef KIV_CHANGE_FREE_PLACEABLE_COMMAND_H
#define KIV_CHANGE_FREE_PLACEABLE_COMMAND_H

// A context-dialog edit of a free placeable (a dynamic's volume, a tempo mark's beat, a
// text): the new values and the old ones, each applied by the placeable's own setter.

#include <functional>

#include "commands/KivCommand.h"

class KivChangeFreePlaceableCommand : public KivCommand {
public:
    KivChangeFreePlaceableCommand(std::function<void()> apply, std::function<void()> revert)
        : m_apply(std::move(apply)), m_revert(std::move(revert)) {}
    void execute(bool) override { m_apply(); }
    void unexecute(bool) override { m_revert(); }

private:
    std::function<void()> m_apply;
    std::function<void()> m_revert;
};

#endif
