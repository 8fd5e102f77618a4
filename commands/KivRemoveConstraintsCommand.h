#ifndef KIV_REMOVE_CONSTRAINTS_COMMAND_H
#define KIV_REMOVE_CONSTRAINTS_COMMAND_H

// Gives a chord its automatic stem and beam back: default stem height, no beam offsets and
// no user stem direction; undo restores the user's values.

#include <cstdint>

#include "commands/KivCommand.h"

class KivChordOrRest;

class KivRemoveConstraintsCommand : public KivCommand {
public:
    explicit KivRemoveConstraintsCommand(KivChordOrRest *chord);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void write(double stemHeight, double beamYOffs, int slopeOffs, uint32_t status, bool adjust);
    KivChordOrRest *m_chord = nullptr;
    double m_old_stem_height = 0.0;
    double m_old_beam_y_offs = 0.0;
    int m_old_slope_offs = 0;
    uint32_t m_old_status = 0;
};

#endif
