#ifndef KIV_NOTE_SPELLINGS_H
#define KIV_NOTE_SPELLINGS_H

// The spellings (line and accidental) of every note of one staff, taken before a key or clef
// change re-derives them from the pitches; afterwards the notes whose spelling changed get an
// accidental command, so that undo gives back courtesy accidentals and enharmonic spellings.

#include <vector>

class KivChangeAccidentalCommand;
class KivMainWindow;
class KivNote;

class KivNoteSpellings {
public:
    KivNoteSpellings() = default;
    ~KivNoteSpellings();
    KivNoteSpellings(const KivNoteSpellings &) = delete;
    KivNoteSpellings &operator=(const KivNoteSpellings &) = delete;

    // Before the first re-derivation.
    void take(KivMainWindow *window, int staffNumber);
    // After it: one command per note whose line or accidental changed.
    void recordChanges();
    bool isRecorded() const { return m_recorded; }
    void applyNew();   // redo
    void applyOld();   // undo

private:
    struct Spelling {
        KivNote *m_note;
        unsigned int m_status;
        int m_line;
    };
    std::vector<Spelling> m_before;
    std::vector<KivChangeAccidentalCommand *> m_changes;
    bool m_recorded = false;
};

#endif
