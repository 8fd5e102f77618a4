#ifndef KIV_PLACEABLE_EDIT_H
#define KIV_PLACEABLE_EDIT_H

// What the context dialogs of free placeables share: asking for a value through the dialog
// runner, and recording the accepted change as one undo step of the anchor's window.

#include <functional>

#include <gtk/gtk.h>

class KivCommand;
class KivFreeReplaceable;

class KivPlaceableEdit {
public:
    KivPlaceableEdit() = delete;

    // Executes the change as one undo step, lays out again and repaints.
    static void record(KivFreeReplaceable *placeable, std::function<void()> apply, std::function<void()> revert);
    // The same with a ready command (executed here).
    static void recordCommand(KivFreeReplaceable *placeable, KivCommand *command);

    // The volume dialog: 0..127 (relative -127..127); true when accepted.
    static bool askVolume(GtkWidget *parent, int *volume, bool relative = false);
    // The tempo dialog: a plain beat, a dotted flag and a tempo (relative: a change).
    static bool askTempo(GtkWidget *parent, unsigned int *beat, bool *dotted, int *tempo, bool relative = false);
};

#endif
