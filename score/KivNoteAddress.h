#ifndef KIV_NOTE_ADDRESS_H
#define KIV_NOTE_ADDRESS_H

// One record of the note address list built while chords are cloned: a note and its copy,
// so that ties between copied notes can be re-linked to the copies.

class KivNote;

struct KivNoteAddress {
    KivNote *m_old_note = nullptr;
    KivNote *m_new_note = nullptr;
};

#endif
