#include "dialogs/KivToolbox.h"

#include "score/KivScoreConstants.h"

// The palette window and its buttons are built with the toolbox itself; until then the toolbox
// keeps the pressed-button state alone (a plain quarter note at first).

KivToolbox::KivToolbox() {}

KivToolbox::~KivToolbox() {}

void KivToolbox::show() {}

void KivToolbox::attach(KivMainWindow *mainWindow) { (void) mainWindow; }

void KivToolbox::computeRelativePosition() {}

void KivToolbox::toggleFlat() {}

void KivToolbox::toggleNatural() {}

void KivToolbox::toggleSharp() {}

void KivToolbox::toggleDot() { m_dot_count = m_dot_count == 1 ? 0 : 1; }

void KivToolbox::toggleTie() { m_tie = !m_tie; }

void KivToolbox::toggleRest() { m_rest = !m_rest; }

void KivToolbox::toggleButton(int n) { (void) n; }

void KivToolbox::resetButtons() {
    m_length = 0;
    m_dot_count = 0;
    m_status = 0;
    m_rest = false;
    m_tie = false;
    m_note_head = 0;
}

void KivToolbox::resetTieButton() { m_tie = false; }

void KivToolbox::resetSomeButtons() {
    m_dot_count = 0;
    m_status = 0;
    m_rest = false;
    m_tie = false;
}

void KivToolbox::setNoteLengthButton(unsigned int length) {
    bool known = false;
    for (unsigned int v = NOTE_64; v <= WHOLE_NOTE; v *= 2) known = known || v == length;
    m_length = known ? length : NOTE_4;
}

void KivToolbox::setButtons(unsigned int length, int dotCount, unsigned int status, unsigned int accidental,
                            bool rest, bool tie, int noteHead) {
    resetButtons();
    m_length = length;
    m_dot_count = dotCount >= 0 && dotCount <= 2 ? dotCount : 0;
    m_status = rest ? (status & ~ACCIDENTAL_MASK) : ((status & ~ACCIDENTAL_MASK) | (accidental & ACCIDENTAL_MASK));
    m_rest = rest;
    m_tie = tie;
    m_note_head = noteHead >= 0 && noteHead <= CLOSED_HIGH_HAT ? noteHead : 0;
}

unsigned int KivToolbox::getCurrentLength() { return m_length != 0 ? m_length : NOTE_4; }

int KivToolbox::getNoteHead() { return m_note_head; }

unsigned int KivToolbox::getStatus() { return m_status; }

bool KivToolbox::getRestMode() { return m_rest; }

int KivToolbox::getDotCount() { return m_dot_count; }

bool KivToolbox::getTiedMode() { return m_tie; }
