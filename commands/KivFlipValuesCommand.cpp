#include "commands/KivFlipValuesCommand.h"

#include "mainwindow/KivMainWindow.h"
#include "score/KivBeam.h"
#include "score/KivChordOrRest.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"

KivFlipValuesCommand::KivFlipValuesCommand(KivChordOrRest *chord)
    : m_chord(chord), m_old_beam_y_offs(chord->m_beam_y_offs), m_old_slope_offs(chord->m_beam_slope_offs)
{
}

void KivFlipValuesCommand::write(double beamYOffs, int slopeOffs, bool adjust)
{
    m_chord->m_beam_y_offs = beamYOffs;
    m_chord->m_beam_slope_offs = slopeOffs;
    if (m_chord->m_beam) {
        KivStaff *staff = m_chord->getStaff();
        int voiceIndex = (staff ? staff->m_staff_number : 0) * 4 + (m_chord->m_voice ? m_chord->m_voice->m_voice_nr : 0);
        m_chord->m_beam->computeBeam(voiceIndex);
        m_chord->xPositNotes();
        m_chord->computeBbox();
    }
    if (!adjust) return;
    KivMainWindow *window = m_chord->getMainWindow();
    if (window) window->showChord(m_chord);
}

void KivFlipValuesCommand::execute(bool adjust)
{
    write(-m_old_beam_y_offs, 0, adjust);
}

void KivFlipValuesCommand::unexecute(bool adjust)
{
    write(m_old_beam_y_offs, m_old_slope_offs, adjust);
}
