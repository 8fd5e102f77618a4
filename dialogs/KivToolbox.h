#ifndef KIV_TOOLBOX_H
#define KIV_TOOLBOX_H

// The floating keypad-shaped palette whose toggle buttons hold the note-input state: the
// length, dots, accidental, articulations, tie, rest and note head of the next insertion.
// With the quarter and dot buttons pressed the next note is a dotted quarter.

#include <glib.h>
#include <gtk/gtk.h>

class KivMainWindow;

class KivToolbox {
public:
    GtkWidget *m_window = nullptr;   // the toolbox window

    // Creates the floating window at the current main window's origin plus the remembered offset.
    KivToolbox();
    ~KivToolbox();
    KivToolbox(const KivToolbox &) = delete;
    KivToolbox &operator=(const KivToolbox &) = delete;

    void show();
    void attach(KivMainWindow *mainWindow);
    void computeRelativePosition();

    void toggleFlat();
    void toggleNatural();
    void toggleSharp();
    void toggleDot();
    void toggleTie();
    void toggleRest();
    void toggleButton(int n);
    void resetButtons();
    void resetTieButton();
    void resetSomeButtons();
    void setNoteLengthButton(unsigned int length);
    void setButtons(unsigned int length, int dotCount, unsigned int status, unsigned int accidental,
                    bool rest, bool tie, int noteHead);

    unsigned int getCurrentLength();
    int getNoteHead();
    unsigned int getStatus();
    bool getRestMode();
    int getDotCount();
    bool getTiedMode();

private:
    // The pressed buttons, as the getters report them.
    unsigned int m_length = 0;       // 0: no length button pressed
    int m_dot_count = 0;
    unsigned int m_status = 0;       // accidental and articulation bits
    bool m_rest = false;
    bool m_tie = false;
    int m_note_head = 0;
};

#endif
