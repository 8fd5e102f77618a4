#ifndef X11_BUTTON_GROUP_H
#define X11_BUTTON_GROUP_H

// A radio group of toolbox buttons; a group that may be emptied lets its last pressed
// member be released (accidentals), one that may not keeps one pressed (lengths).

#include <glib.h>

class X11button;

class X11buttonGroup {
public:
    GList *m_members = nullptr;        // X11button*, not owned
    bool m_may_be_emptied = false;

    explicit X11buttonGroup(bool mayBeEmptied) : m_may_be_emptied(mayBeEmptied) {}
    X11buttonGroup(const X11buttonGroup &) = delete;
    X11buttonGroup &operator=(const X11buttonGroup &) = delete;

    void addX11button(X11button *button);
    void removeX11button(X11button *button);
    void releaseOthers(X11button *button);
    bool mayRelease();
    void releaseAll();
    // Forgets the members (the buttons are being deleted).
    void clear();
};

#endif
