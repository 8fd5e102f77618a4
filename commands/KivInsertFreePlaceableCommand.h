#ifndef KIV_INSERT_FREE_PLACEABLE_COMMAND_H
#define KIV_INSERT_FREE_PLACEABLE_COMMAND_H

// Hangs a new free placeable on the chord or rest nearest to a click; the click's page
// position becomes an offset from that element. Undo takes it off again; while it is off
// the command owns it.

#include "commands/KivCommand.h"

class KivChordOrRest;
class KivFreeReplaceable;

class KivInsertFreePlaceableCommand : public KivCommand {
public:
    // x, y: absolute page position (x in the page's content frame).
    KivInsertFreePlaceableCommand(KivFreeReplaceable *placeable, KivChordOrRest *element, double x, double y);
    ~KivInsertFreePlaceableCommand() override;
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    KivFreeReplaceable *m_placeable = nullptr;
    KivChordOrRest *m_element = nullptr;
    double m_x = 0.0;
    double m_y = 0.0;
    bool m_inserted = false;
};

#endif
