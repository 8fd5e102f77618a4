#ifndef KIV_FIX_MOVED_FREE_PLACEABLE_COMMAND_H
#define KIV_FIX_MOVED_FREE_PLACEABLE_COMMAND_H

// The end of a placeable drag: a "p" dragged from one chord to the next now hangs on the
// second at a new offset; undo hangs it on the first at its old offset again. The points of
// a line that followed the dragged one are part of the same step.

#include "commands/KivCommand.h"

class KivChordOrRest;
class KivCommandList;
class KivFreeReplaceable;

class KivFixMovedFreePlaceableCommand : public KivCommand {
public:
    // The placeable is relative again; its move-start state is the old state, and becomes
    // the new one.
    explicit KivFixMovedFreePlaceableCommand(KivFreeReplaceable *placeable);
    // One command for the dragged placeable and one for each line point that moved with it;
    // placeables left where the move started get none. Answers the number of commands added.
    static int addDragCommands(KivCommandList *list, KivFreeReplaceable *dragged);
    // Whether the anchor or the offsets differ from those at the start of the move.
    static bool moved(const KivFreeReplaceable *placeable);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void apply(KivChordOrRest *element, double x, double y);

    KivFreeReplaceable *m_placeable = nullptr;
    KivChordOrRest *m_new_element = nullptr;
    double m_new_x = 0.0;
    double m_new_y = 0.0;
    KivChordOrRest *m_old_element = nullptr;
    double m_old_x = 0.0;
    double m_old_y = 0.0;
};

#endif
