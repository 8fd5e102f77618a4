// The MIDI-to-notes editor's piano-roll window. Not built yet: an editor asked for its window
// works without one.

#include "importers/KivIdiotsEditor.h"

void KivIdiotsEditor::createWindow()
{
}

void KivIdiotsEditor::destroyWindow()
{
}

void KivIdiotsEditor::showLastTime()
{
}
