// The current score window and the forwarding of note-input state to the one toolbox.
// Without a toolbox the input state is a plain quarter note.

#include "resources/KivResource.h"

#include "dialogs/KivToolbox.h"
#include "mainwindow/KivMainWindow.h"
#include "score/KivScoreConstants.h"

// Keeps track of which main window is current and passes note-input commands and queries on to a
// single toolbox that follows that window. The toolbox is created by the first showToolbox and
// attached again when the current window changes to another one. When the current window is
// released without a successor, the toolbox is deleted, and the forwarding calls then do nothing
// or return fixed defaults.
void KivResource::clearControlPressed()
{
    for (GList* node = KivMainWindow::m_main_windows; node; node = node->next)
        static_cast<KivMainWindow*>(node->data)->m_control_pressed = false;
}

void KivResource::setMainWindow(KivMainWindow* window)
{
    // The current window stays fixed during playback. The same window again is a no-op, so its
    // MIDI input is not reset needlessly.
    if (m_playing || window == m_main_window) return;
    if (m_main_window) m_main_window->resetMidiInput();
    m_main_window = window;
    if (m_toolbox && window) m_toolbox->attach(window);
}

// Takes effect for the current window only, and unlike setMainWindow also during playback, since
// the pointer must not outlive the closing window.
void KivResource::releaseMainWindow(KivMainWindow* closing, KivMainWindow* successor)
{
    if (closing == nullptr || closing != m_main_window) return;
    if (successor == closing) successor = nullptr;
    m_main_window = successor;
    if (m_toolbox == nullptr) return;
    if (successor) m_toolbox->attach(successor);
    else deleteToolbox();
}

void KivResource::showToolbox(KivMainWindow* window)
{
    if (m_toolbox == nullptr) m_toolbox = new KivToolbox();
    m_toolbox->show();
    // Attaches the toolbox without making this window the current one; that is left to
    // setMainWindow.
    if (window) m_toolbox->attach(window);
}

void KivResource::deleteToolbox()
{
    delete m_toolbox;
    // The null pointer is what the forwarding calls test and what lets showToolbox build a new
    // toolbox.
    m_toolbox = nullptr;
}

void KivResource::toggleFlat() { if (m_toolbox) m_toolbox->toggleFlat(); }
void KivResource::toggleNatural() { if (m_toolbox) m_toolbox->toggleNatural(); }
void KivResource::toggleSharp() { if (m_toolbox) m_toolbox->toggleSharp(); }
void KivResource::toggleDot() { if (m_toolbox) m_toolbox->toggleDot(); }
void KivResource::toggleTie() { if (m_toolbox) m_toolbox->toggleTie(); }
void KivResource::toggleRest() { if (m_toolbox) m_toolbox->toggleRest(); }
void KivResource::toggleButton(int n) { if (m_toolbox) m_toolbox->toggleButton(n); }
void KivResource::resetTieButton() { if (m_toolbox) m_toolbox->resetTieButton(); }
void KivResource::resetButtons() { if (m_toolbox) m_toolbox->resetButtons(); }
void KivResource::resetSomeButtons() { if (m_toolbox) m_toolbox->resetSomeButtons(); }
void KivResource::setNoteLengthButton(unsigned int length) { if (m_toolbox) m_toolbox->setNoteLengthButton(length); }

void KivResource::setButtons(unsigned int length, int dot_count, unsigned int status, unsigned int accidental,
                             bool is_rest, bool tied, int note_head)
{
    if (m_toolbox) m_toolbox->setButtons(length, dot_count, status, accidental, is_rest, tied, note_head);
}

bool KivResource::getTiedMode() { return m_toolbox ? m_toolbox->getTiedMode() : false; }
int KivResource::getDotCount() { return m_toolbox ? m_toolbox->getDotCount() : 0; }
bool KivResource::getRestMode() { return m_toolbox ? m_toolbox->getRestMode() : false; }
unsigned int KivResource::getStatus() { return m_toolbox ? m_toolbox->getStatus() : 0u; }
int KivResource::getNoteHead() { return m_toolbox ? m_toolbox->getNoteHead() : NORMAL_NOTE; }
unsigned int KivResource::getCurrentLength() { return m_toolbox ? m_toolbox->getCurrentLength() : NOTE_4; }
