#ifndef KIV_CLIP_BOARD_ELEMENT_H
#define KIV_CLIP_BOARD_ELEMENT_H

// One group of a measure being moved between systems: the chords and rests of one voice, or
// the clef, key and staff-sign changes of one staff, with where they come from and go to.

#include <glib.h>

class KivVoice;
class KivStaff;

struct KivClipBoardElement {
    GList *elements = nullptr;     // KivChordOrRest*, in voice or staff order; not owned
    KivVoice *from_voice = nullptr; // null marks a staff-element group
    KivVoice *to_voice = nullptr;
    KivStaff *from_staff = nullptr;
    KivStaff *to_staff = nullptr;
};

#endif
