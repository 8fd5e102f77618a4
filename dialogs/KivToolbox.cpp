#include "dialogs/KivToolbox.h"

#include "score/KivScoreConstants.h"

// The palette window and its buttons are built with the toolbox itself; until then the toolbox
// holds no pressed button and answers a plain quarter note.

KivToolbox::KivToolbox() {}

KivToolbox::~KivToolbox() {}

void KivToolbox::show() {}

void KivToolbox::attach(KivMainWindow *mainWindow) { (void) mainWindow; }

void KivToolbox::computeRelativePosition() {}

void KivToolbox::toggleFlat() {}

void KivToolbox::toggleNatural() {}

void KivToolbox::toggleSharp() {}

void KivToolbox::toggleDot() {}

void KivToolbox::toggleTie() {}

void KivToolbox::toggleRest() {}

void KivToolbox::toggleButton(int n) { (void) n; }

void KivToolbox::resetButtons() {}

void KivToolbox::resetTieButton() {}

void KivToolbox::resetSomeButtons() {}

void KivToolbox::setNoteLengthButton(unsigned int length) { (void) length; }

void KivToolbox::setButtons(unsigned int length, int dotCount, unsigned int status, unsigned int accidental,
                            bool rest, bool tie, int noteHead) {
    (void) length;
    (void) dotCount;
    (void) status;
    (void) accidental;
    (void) rest;
    (void) tie;
    (void) noteHead;
}

unsigned int KivToolbox::getCurrentLength() { return NOTE_4; }

int KivToolbox::getNoteHead() { return NORMAL_NOTE; }

unsigned int KivToolbox::getStatus() { return 0; }

bool KivToolbox::getRestMode() { return false; }

int KivToolbox::getDotCount() { return 0; }

bool KivToolbox::getTiedMode() { return false; }
