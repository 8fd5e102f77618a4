// LilyPond output of a system: one staff's voice, lyrics line or chord lines.

#include "score/KivSystem.h"

#include "resources/KivResource.h"
#include "score/KivStaff.h"
#include "score/KivVoice.h"

// The voice must exist: a null one goes to KivResource::Abort. The lyrics and chord exports below
// treat a missing voice as nothing to write instead.
void KivSystem::exportLilyPond(KivLilyState *state, int staffIndex, int voiceIndex)
{
    KivStaff *staff = staffOrAbort(staffIndex, "KivSystem::exportLilyPond");
    KivVoice *voice = staff->getVoice(voiceIndex);
    if (voice == nullptr) KivResource::Abort("KivSystem::exportLilyPond(2)");
    voice->exportLilyPond(state);
}

// Lyrics are taken from voice 0 of the staff, whatever other voices it has. If that voice is
// missing, nothing is written and the export goes on. A bad staff index still ends in
// staffOrAbort.
void KivSystem::exportLilyLyrics(KivLilyState *state, int staffIndex, int line)
{
    KivVoice *voice = staffOrAbort(staffIndex, "KivSystem::exportLilyLyrics")->getVoice(0);
    if (voice != nullptr) voice->exportLilyLyrics(state, line);
}

void KivSystem::exportLilyFreeChordName(KivLilyState *state, int staffIndex)
{
    KivVoice *voice = staffOrAbort(staffIndex, "KivSystem::exportLilyFreeChordName")->getVoice(0);
    if (voice != nullptr) voice->exportLilyFreeChordName(state);
}

void KivSystem::exportLilyGuitarChordnames(KivLilyState *state, int staffIndex)
{
    KivVoice *voice = staffOrAbort(staffIndex, "KivSystem::exportLilyGuitarChordnames")->getVoice(0);
    if (voice != nullptr) voice->exportLilyGuitarChordnames(state);
}
