/*
 * Resets a chord's stem height, beam offsets and user stem direction to defaults, and restores
 * them from values saved at construction. Both directions go through write, which refreshes the
 * beam only after all four fields are set.
 */
#include "commands/KivRemoveConstraintsCommand.h"

#include "score/KivChordOrRest.h"

namespace {
constexpr double DEFAULT_STEM_HEIGHT = 0.748;
} // namespace

KivRemoveConstraintsCommand::KivRemoveConstraintsCommand(KivChordOrRest *chord)
    : m_chord(chord), m_old_stem_height(chord->m_stem_height), m_old_beam_y_offs(chord->m_beam_y_offs),
      m_old_slope_offs(chord->m_beam_slope_offs), m_old_status(chord->m_status)
{
}

void KivRemoveConstraintsCommand::write(double stemHeight, double beamYOffs, int slopeOffs, uint32_t status,
                                        bool adjust)
{
    m_chord->m_stem_height = stemHeight;
    m_chord->m_beam_y_offs = beamYOffs;
    m_chord->m_beam_slope_offs = slopeOffs;
    m_chord->m_status = status;
    m_chord->refreshBeam(adjust);
}

void KivRemoveConstraintsCommand::execute(bool adjust)
{
    // The status derives from the saved one, so every other bit returns to its value at
    // construction.
    write(DEFAULT_STEM_HEIGHT, 0.0, 0, m_old_status & ~STAT_USER_STEM_DIR, adjust);
}

void KivRemoveConstraintsCommand::unexecute(bool adjust)
{
    write(m_old_stem_height, m_old_beam_y_offs, m_old_slope_offs, m_old_status, adjust);
}
