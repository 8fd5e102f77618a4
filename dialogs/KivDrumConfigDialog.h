#ifndef KIV_DRUM_CONFIG_DIALOG_H
#define KIV_DRUM_CONFIG_DIALOG_H

// The drum-map dialog: which staff line and head kind stand for which drum on a drum staff.
// It edits the process-wide drum map in place.

class KivDrumConfigDialog {
public:
    // Copies the built-in drum elements into the current drum map.
    static void loadDefaultDrumMap();
};

#endif
