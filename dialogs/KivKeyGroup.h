#ifndef KIV_KEY_GROUP_H
#define KIV_KEY_GROUP_H

// The key chooser shared by several dialogs: one radio button per key signature, from six
// flats to six sharps, the flat keys in the left column and C major with the sharp keys in
// the right one. A key is the signed number of sharps (positive) or flats (negative).

#include <gtk/gtk.h>

constexpr int KEY_SIGNATURE_COUNT = 13;   // keys -6..6, indexed by key + 6

// Process-wide names of the key signatures (untranslated; shown through the "kivo" domain).
extern const char* const key_signature_names[KEY_SIGNATURE_COUNT];

class KivKeyGroup {
public:
    // The name of a key (-6..6), null outside that range.
    static const char* getKeySignatureName(int key);

    // Builds the frame "key" with the initial key (-6..6) active. The buttons are named
    // "key-6" .. "key6".
    GtkWidget* build(int initial_key);
    // The key of the last active button from -6 to 6; 0 when none is active.
    int getKey() const;
    GtkWidget* getButton(int key) const;
    GtkWidget* getLeftColumn() const { return m_left_column; }
    GtkWidget* getRightColumn() const { return m_right_column; }

private:
    GtkWidget* m_buttons[KEY_SIGNATURE_COUNT] = {};
    GtkWidget* m_left_column = nullptr;
    GtkWidget* m_right_column = nullptr;
};

#endif
