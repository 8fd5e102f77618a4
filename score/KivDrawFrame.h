#ifndef KIV_DRAW_FRAME_H
#define KIV_DRAW_FRAME_H

// Where an element's staff lies in the view: element coordinates (x from the page content,
// y down from the staff's bottom line, staff units) become view pixels through it.

class KivChordOrRest;
class KivMainWindow;

struct KivDrawFrame {
    KivMainWindow *window = nullptr;
    double zoom = 1.0;
    double scroll_x = 0.0;
    double scroll_y = 0.0;
    double content_x = 0.0;   // staff units, the page content's left edge
    double bottom_y = 0.0;    // staff units, the staff's bottom line from the page top

    // False when the element is not in a page of a window.
    bool init(const KivChordOrRest *element);
    double vx(double x) const { return zoom * (content_x + x) - scroll_x; }
    double vy(double y) const { return zoom * (bottom_y + y) - scroll_y; }
    double len(double l) const { return zoom * l; }
};

#endif
