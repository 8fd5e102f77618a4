/*
 * Compares a chord's stem height, beam offset, slope and status with the values saved when a drag
 * began, and keeps an old and a new value for each one that differs or was saved. The constructor
 * reads the chord once; redo and undo then write only the flagged values and refresh the beam
 * afterwards. The command must therefore be built after the drag has changed the chord and before
 * the saved values are cleared.
 */
#include "commands/KivFixIntermediateCommand.h"

#include "score/KivChordOrRest.h"

namespace {
constexpr double UNSET_DOUBLE = -10000.0;
// Lies below UNSET_DOUBLE, so a cleared field fails the "> UNSET_DOUBLE" test in the constructor
// without an exact floating-point comparison.
constexpr double UNSET_DOUBLE_MARK = -10010.0;
constexpr int UNSET_SLOPE = -1000;
} // namespace

KivFixIntermediateCommand::KivFixIntermediateCommand(KivChordOrRest *chord) : m_chord(chord)
{
    if (chord->m_pre_drag_stem_height > UNSET_DOUBLE) {
        m_stem_height_set = true;
        m_old_stem_height = chord->m_pre_drag_stem_height;
        m_new_stem_height = chord->m_stem_height;
    }
    if (chord->m_pre_drag_beam_y_offs > UNSET_DOUBLE) {
        m_beam_y_offs_set = true;
        m_old_beam_y_offs = chord->m_pre_drag_beam_y_offs;
        m_new_beam_y_offs = chord->m_beam_y_offs;
    }
    if (chord->m_pre_drag_slope_offs != UNSET_SLOPE) {
        m_slope_offs_set = true;
        m_old_slope_offs = chord->m_pre_drag_slope_offs;
        m_new_slope_offs = chord->m_beam_slope_offs;
    }
    // The status has no unset mark, so a plain difference from the saved status decides whether it
    // is recorded.
    if (chord->m_status != chord->m_pre_drag_status) {
        m_status_set = true;
        m_old_status = chord->m_pre_drag_status;
        m_new_status = chord->m_status;
    }
}

void KivFixIntermediateCommand::refresh(bool adjust)
{
    m_chord->refreshBeam(adjust);
}

void KivFixIntermediateCommand::execute(bool adjust)
{
    if (m_stem_height_set) m_chord->m_stem_height = m_new_stem_height;
    if (m_beam_y_offs_set) m_chord->m_beam_y_offs = m_new_beam_y_offs;
    if (m_slope_offs_set) m_chord->m_beam_slope_offs = m_new_slope_offs;
    if (m_status_set) m_chord->m_status = m_new_status;
    refresh(adjust);
    if (!adjust) {
        // The drag is over: the next one records its own starting values.
        m_chord->m_pre_drag_stem_height = UNSET_DOUBLE_MARK;
        m_chord->m_pre_drag_beam_y_offs = UNSET_DOUBLE_MARK;
        m_chord->m_pre_drag_slope_offs = UNSET_SLOPE;
    }
}

void KivFixIntermediateCommand::unexecute(bool adjust)
{
    if (m_stem_height_set) m_chord->m_stem_height = m_old_stem_height;
    if (m_beam_y_offs_set) m_chord->m_beam_y_offs = m_old_beam_y_offs;
    if (m_slope_offs_set) m_chord->m_beam_slope_offs = m_old_slope_offs;
    if (m_status_set) m_chord->m_status = m_old_status;
    refresh(adjust);
}
