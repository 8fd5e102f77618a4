#ifndef KIV_PIANO_ROLL_H
#define KIV_PIANO_ROLL_H

// Geometry of the MIDI-to-notes editor's piano roll, free of any window: one pixel is 360360
// ticks (a 128th) at zoom 1, so a quarter is 32 pixels wide; pitch 120 has the top row and
// each semitone down is 20 pixels lower. A note of pitch 60 at 11531520 sits at screen x
// 50 + 32 and top 1172 before scrolling. Drags snap to the finest grid level drawn.

struct KivRollRect {
    double m_x = 0.0;        // screen pixels
    double m_y = 0.0;
    double m_width = 0.0;
    double m_height = 0.0;
};

class KivPianoRoll {
public:
    KivPianoRoll() = delete;

    static constexpr unsigned long long UNIT = 360360ULL;   // ticks per pixel at zoom 1
    static constexpr unsigned long long WHOLE = 46126080ULL;
    static constexpr int RULER_WIDTH = 50;
    static constexpr int MARGIN = 32;          // top and bottom
    static constexpr int ROW_HEIGHT = 20;
    static constexpr int ROWS = 117;           // pitches 120 down to 4
    static constexpr int TOP_PITCH = 120;
    static constexpr int NOTE_INSET = 4;       // of a note's top into its row
    static constexpr int NOTE_HEIGHT = 12;
    static constexpr double EDGE_GRAB = 5.4;   // pixels around an edge that resize the note
    static constexpr double ZOOM_STEP = 8.0 / 3.0;
    static constexpr double MAX_ZOOM = 8.0;
    static constexpr double MIN_ZOOM = 0.25;
    static constexpr double GRID_MIN_PIXELS = 12.0;
    static constexpr int VERTICAL_UPPER = 2308;

    enum DragMode { DRAG_NONE = 0, DRAG_MOVE = 1, DRAG_START = 2, DRAG_END = 3 };

    // x before scrolling: the time in whole units, times the zoom.
    static double timeToX(unsigned long long t, double zoom) { return (double) (t / UNIT) * zoom; }
    static double screenX(unsigned long long t, double zoom, double scrollX)
    {
        return RULER_WIDTH + timeToX(t, zoom) - scrollX;
    }
    // Row i shows pitch 120 - i.
    static double rowTop(int row, double scrollY) { return (double) ROW_HEIGHT * row - MARGIN - scrollY; }
    static double noteTop(int pitch, double scrollY)
    {
        return (double) (TOP_PITCH - pitch) * ROW_HEIGHT + NOTE_INSET - scrollY - MARGIN;
    }
    static bool isBlackKey(int pitch);
    // The filled rectangle of a note; its width truncated to whole pixels.
    static KivRollRect noteRect(unsigned long long start, unsigned long long end, int pitch, double zoom,
                                double scrollX, double scrollY);
    // Bounds inclusive.
    static bool hitTest(unsigned long long start, unsigned long long end, int pitch, double x, double y,
                        double zoom, double scrollX, double scrollY);
    // The drag a press at x starts on a note that it hits: near the left edge a new start,
    // else near the right edge a new end, else a move.
    static DragMode dragModeAt(unsigned long long start, unsigned long long end, double x, double zoom,
                               double scrollX);

    static double zoomIn(double zoom);
    static double zoomOut(double zoom);
    // The finest grid level (64, 32, ..., 2) finer than the beat unit that is drawn at this
    // zoom (more than 12 pixels apart); 0 when none is.
    static int finestGridLevel(double zoom, int denominator);
    // Spacing of the grid level G in units: 2 for 64ths, doubling with each coarser level.
    static int gridSpacing(int level) { return level > 0 ? 128 / level : 0; }

    // A pixel position before scrolling on the grid of whole / divisor, never before 0.
    static unsigned long long snap(double p, double zoom, int divisor);
    static unsigned long long gridStep(int divisor)
    {
        return WHOLE / (unsigned long long) (divisor > 0 ? divisor : 1);
    }
    // The pitch after a vertical drag of dy pixels, kept within MIDI's 0..127.
    static int draggedPitch(int pitch, double dy);

    // The note's times after a drag of dx pixels in the given mode: starts stay at or after 0
    // and every note keeps at least one grid step between its start and its end.
    static void draggedTimes(int mode, unsigned long long start, unsigned long long end, double dx, double zoom,
                             int divisor, unsigned long long *newStart, unsigned long long *newEnd);

    // Scroll ranges: the horizontal one spans the material, the page the drawing less the ruler.
    static double horizontalUpper(unsigned long long lastTime, double zoom) { return timeToX(lastTime, zoom); }
    static double horizontalPage(int drawingWidth)
    {
        return drawingWidth > RULER_WIDTH ? drawingWidth - RULER_WIDTH : 0;
    }
};

#endif
