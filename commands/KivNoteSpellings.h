#ifndef KIV_NOTE_SPELLINGS_H
#define KIV_NOTE_SPELLINGS_H

// The spellings (line and accidental) and pitches of every note of some staves, taken before a
// key change or a transposition derives them anew; afterwards the notes that changed get an
// accidental command and their pitches, so that undo gives back courtesy accidentals and
// enharmonic spellings exactly.

#include <vector>

#include <glib.h>

class KivChangeAccidentalCommand;
class KivMainWindow;
class KivNote;

class KivNoteSpellings {
public:
    KivNoteSpellings() = default;
    ~KivNoteSpellings();
    KivNoteSpellings(const KivNoteSpellings &) = delete;
    KivNoteSpellings &operator=(const KivNoteSpellings &) = delete;

    // Before the first re-derivation: one staff, or the staves whose selection byte is set
    // (only the listed elements when a list is given).
    void take(KivMainWindow *window, int staffNumber);
    // Every staff: for steps that compute the pitches of the whole score.
    void takeAll(KivMainWindow *window);
    void take(KivMainWindow *window, const char *staffSelection, int staffCount, GList *elements);
    // After it: one command per note whose line, accidental or pitch changed (with all, per
    // note taken, for steps whose own commands may change a note and change it back).
    void recordChanges(bool all = false);
    bool isRecorded() const { return m_recorded; }
    void applyNew();   // redo
    void applyOld();   // undo

private:
    struct Spelling {
        KivNote *m_note;
        unsigned int m_status;
        int m_line;
        int m_pitch;
    };
    struct Change {
        KivChangeAccidentalCommand *m_command;
        KivNote *m_note;
        int m_old_pitch;
        int m_new_pitch;
    };
    void takeStaff(KivMainWindow *window, int staffNumber, GList *elements);
    std::vector<Spelling> m_before;
    std::vector<Change> m_changes;
    bool m_recorded = false;
};

#endif
