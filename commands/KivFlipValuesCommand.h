#ifndef KIV_FLIP_VALUES_COMMAND_H
#define KIV_FLIP_VALUES_COMMAND_H

// Mirrors a beam's user offset when its stems flip: the beam y offset changes sign and the
// user slope is dropped; undo gives back both.

#include "commands/KivCommand.h"

class KivChordOrRest;

class KivFlipValuesCommand : public KivCommand {
public:
    explicit KivFlipValuesCommand(KivChordOrRest *chord);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

private:
    void write(double beamYOffs, int slopeOffs, bool adjust);
    KivChordOrRest *m_chord = nullptr;
    double m_old_beam_y_offs = 0.0;
    int m_old_slope_offs = 0;
};

#endif
