#ifndef KIV_REMOVE_FREE_PLACEABLE_COMMAND_H
#define KIV_REMOVE_FREE_PLACEABLE_COMMAND_H

// Takes a free placeable (a "p", a slur point, a text) off its anchor element; undo hangs it
// on the same element again at the same offset. While removed the command owns it.

#include "commands/KivCommand.h"

class KivChordOrRest;
class KivFreeReplaceable;

class KivRemoveFreePlaceableCommand : public KivCommand {
public:
    explicit KivRemoveFreePlaceableCommand(KivFreeReplaceable *placeable);
    ~KivRemoveFreePlaceableCommand() override;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivFreeReplaceable *m_placeable = nullptr;
    KivChordOrRest *m_element = nullptr;
    double m_x = 0.0;
    double m_y = 0.0;
    bool m_removed = false;
};

#endif
