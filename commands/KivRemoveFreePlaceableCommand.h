#ifndef KIV_REMOVE_FREE_PLACEABLE_COMMAND_H
#define KIV_REMOVE_FREE_PLACEABLE_COMMAND_H

// Takes a free placeable (a "p", a slur point, a text) off its anchor element; undo hangs it
// on the same element again at the same offset. The placeable itself is never freed here.

#include "commands/KivCommand.h"

class KivChordOrRest;
class KivFreeReplaceable;

class KivRemoveFreePlaceableCommand : public KivCommand {
public:
    explicit KivRemoveFreePlaceableCommand(KivFreeReplaceable *placeable);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivFreeReplaceable *m_placeable = nullptr;
    KivChordOrRest *m_element = nullptr;
    double m_x = 0.0;
    double m_y = 0.0;
};

#endif
