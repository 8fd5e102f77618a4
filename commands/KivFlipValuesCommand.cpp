/*
 * Remembers a beam's user offset and slope at construction and derives every write from them, so
 * repeated redo does not flip the sign back. An offset of 2.5 becomes -2.5 with slope 0; undo
 * writes 2.5 and the old slope.
 */
#include "commands/KivFlipValuesCommand.h"

#include "score/KivChordOrRest.h"

KivFlipValuesCommand::KivFlipValuesCommand(KivChordOrRest *chord)
    : m_chord(chord), m_old_beam_y_offs(chord->m_beam_y_offs), m_old_slope_offs(chord->m_beam_slope_offs)
{
}

void KivFlipValuesCommand::write(double beamYOffs, int slopeOffs, bool adjust)
{
    m_chord->m_beam_y_offs = beamYOffs;
    m_chord->m_beam_slope_offs = slopeOffs;
    m_chord->refreshBeam(adjust);
}

void KivFlipValuesCommand::execute(bool adjust)
{
    write(-m_old_beam_y_offs, 0, adjust);
}

void KivFlipValuesCommand::unexecute(bool adjust)
{
    write(m_old_beam_y_offs, m_old_slope_offs, adjust);
}
