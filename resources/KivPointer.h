#ifndef KIV_POINTER_H
#define KIV_POINTER_H

// The one place where the pointer is read and moved (keyboard insertion and the MIDI keyboard
// move it onto the next element). GDK by default; tests install a source that keeps the
// position itself, so that nothing depends on where the real pointer is.

#include <gtk/gtk.h>

class KivPointerSource {
public:
    virtual ~KivPointerSource() = default;
    // Position in the widget's window coordinates.
    virtual void getPosition(GtkWidget* widget, int* x, int* y) = 0;
    virtual void warp(GtkWidget* widget, int x, int y) = 0;
};

class KivPointer {
public:
    KivPointer() = delete;
    static void getPosition(GtkWidget* widget, int* x, int* y);
    static void warp(GtkWidget* widget, int x, int y);
    // Null restores GDK.
    static void setSource(KivPointerSource* source) { m_source = source; }
    static KivPointerSource* getSource() { return m_source; }

private:
    static KivPointerSource* m_source;
};

// Keeps the last warp (or set) position; warps are counted.
class KivFakePointer : public KivPointerSource {
public:
    void getPosition(GtkWidget* widget, int* x, int* y) override;
    void warp(GtkWidget* widget, int x, int y) override;
    void set(int x, int y) { m_x = x; m_y = y; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int warps() const { return m_warps; }

private:
    int m_x = 0;
    int m_y = 0;
    int m_warps = 0;
};

#endif
