// Piano-roll geometry: rectangles, hit tests, zoom steps, grid levels and drag snapping.

#include "importers/KivPianoRoll.h"

#include <cmath>

bool KivPianoRoll::isBlackKey(int pitch)
{
    // The remainder of a negative pitch is negative, so 12 is added and the remainder taken again:
    // -2 becomes 10, a black key.
    switch (((pitch % 12) + 12) % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
    }
}

KivRollRect KivPianoRoll::noteRect(unsigned long long start, unsigned long long end, int pitch, double zoom,
                                   double scrollX, double scrollY)
{
    KivRollRect r;
    r.m_x = screenX(start, zoom, scrollX);
    r.m_y = noteTop(pitch, scrollY);
    // The unsigned difference would wrap for an end before the start, hence the zero. At zoom 8/3
    // a quarter gives 85.33, cut to 85.
    r.m_width = end > start ? std::trunc(zoom * (double) (end - start) / (double) UNIT) : 0.0;
    r.m_height = NOTE_HEIGHT;
    return r;
}

bool KivPianoRoll::hitTest(unsigned long long start, unsigned long long end, int pitch, double x, double y,
                           double zoom, double scrollX, double scrollY)
{
    const double left = screenX(start, zoom, scrollX);
    const double right = screenX(end, zoom, scrollX);
    const double top = noteTop(pitch, scrollY);
    return left <= x && x <= right && top <= y && y <= top + NOTE_HEIGHT;
}

KivPianoRoll::DragMode KivPianoRoll::dragModeAt(unsigned long long start, unsigned long long end, double x,
                                                double zoom, double scrollX)
{
    // The start is tested first, so it wins where the two grab zones of a short note overlap.
    if (std::fabs(x - screenX(start, zoom, scrollX)) <= EDGE_GRAB) return DRAG_START;
    if (std::fabs(x - screenX(end, zoom, scrollX)) <= EDGE_GRAB) return DRAG_END;
    return DRAG_MOVE;
}

double KivPianoRoll::zoomIn(double zoom)
{
    zoom *= ZOOM_STEP;
    return zoom > MAX_ZOOM ? MAX_ZOOM : zoom;
}

double KivPianoRoll::zoomOut(double zoom)
{
    zoom /= ZOOM_STEP;
    return zoom < MIN_ZOOM ? MIN_ZOOM : zoom;
}

int KivPianoRoll::finestGridLevel(double zoom, int denominator)
{
    // At zoom 1 over a quarter beat, levels 64, 32 and 16 are 2, 4 and 8 pixels apart and fail;
    // level 8 with 16 passes.
    for (int level = 64; level >= 2 && level > denominator; level /= 2)
        if (gridSpacing(level) * zoom > GRID_MIN_PIXELS) return level;
    return 0;
}

unsigned long long KivPianoRoll::snap(double p, double zoom, int divisor)
{
    const long long step = (long long) gridStep(divisor);
    const long long ticks = (long long) std::trunc(p * (double) UNIT / zoom);
    if (ticks <= 0) return 0;
    // Half a step is added to round to the nearest: 13 pixels at zoom 1 and divisor 16 are 1.625
    // steps, so 2 steps or 16 pixels.
    return (unsigned long long) (step * ((ticks + step / 2) / step));
}

int KivPianoRoll::draggedPitch(int pitch, double dy)
{
    // The 0.1 absorbs small downward jitter: from pitch 60, dy 1 gives 60.05 and stays, while dy 3
    // gives 59.95 and so 59.
    const int p = (int) std::trunc(pitch + 0.1 - dy / ROW_HEIGHT);
    return p < 0 ? 0 : (p > 127 ? 127 : p);
}

void KivPianoRoll::draggedTimes(int mode, unsigned long long start, unsigned long long end, double dx, double zoom,
                                int divisor, unsigned long long *newStart, unsigned long long *newEnd)
{
    const unsigned long long step = gridStep(divisor);
    const double s = (double) start / (double) UNIT * zoom;
    const double w = (double) (end > start ? end - start : 0) / (double) UNIT * zoom;
    *newStart = start;
    *newEnd = end;
    if (mode == DRAG_START) {
        *newStart = snap(s + dx, zoom, divisor);
        // One step before the end need not lie on the grid. An end inside the first step gives 0,
        // since the unsigned subtraction would wrap.
        if (*newStart + step > end) *newStart = end > step ? end - step : 0;
        if (*newStart >= *newEnd) *newEnd = *newStart + step;
    } else if (mode == DRAG_END) {
        *newEnd = snap(s + dx + w, zoom, divisor);
        if (*newEnd < start + step) *newEnd = start + step;
    } else if (mode == DRAG_MOVE) {
        *newStart = snap(s + dx, zoom, divisor);
        *newEnd = snap(s + dx + w, zoom, divisor);
        // Both ends are snapped separately, so a short note can collapse onto one grid line and is
        // widened to a step.
        if (*newEnd < *newStart + step) *newEnd = *newStart + step;
    }
}
