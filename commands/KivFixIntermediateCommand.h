#ifndef KIV_FIX_INTERMEDIATE_COMMAND_H
#define KIV_FIX_INTERMEDIATE_COMMAND_H

// Makes a finished stem or beam drag one undo step: the chord's values from before the drag
// and after it, recorded only for what the drag changed.

#include <cstdint>

#include "commands/KivCommand.h"

class KivChordOrRest;

class KivFixIntermediateCommand : public KivCommand {
public:
    explicit KivFixIntermediateCommand(KivChordOrRest *chord);
    void execute(bool adjust) override;
    void unexecute(bool adjust) override;

    bool changesStemHeight() const { return m_stem_height_set; }
    bool changesBeamYOffs() const { return m_beam_y_offs_set; }
    bool changesSlopeOffs() const { return m_slope_offs_set; }
    bool changesStatus() const { return m_status_set; }

private:
    void refresh(bool adjust);
    KivChordOrRest *m_chord = nullptr;
    bool m_stem_height_set = false;
    double m_old_stem_height = 0.0, m_new_stem_height = 0.0;
    bool m_beam_y_offs_set = false;
    double m_old_beam_y_offs = 0.0, m_new_beam_y_offs = 0.0;
    bool m_slope_offs_set = false;
    int m_old_slope_offs = 0, m_new_slope_offs = 0;
    bool m_status_set = false;
    uint32_t m_old_status = 0, m_new_status = 0;
};

#endif
