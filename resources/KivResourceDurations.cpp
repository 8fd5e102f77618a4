// Cutting a span of ticks into note values, unaligned (largest value first) or aligned
// (each value starts on a multiple of itself).

#include "resources/KivResource.h"

#include "score/KivScoreConstants.h"

// Cuts a length into note values one call at a time: each call returns one value, sets its dots
// and shortens what is left. The unaligned calls count down m_remaining_length or a caller's
// counter; the aligned ones move m_span_start towards m_span_end, both set by setAlignedSpan. This
// state is static, so two cuts of the same kind cannot be interleaved. A result of 0 means that
// nothing more can be cut, even if ticks remain.
unsigned int KivResource::m_remaining_length = 0;
unsigned int KivResource::m_span_start = 0;
unsigned int KivResource::m_span_end = 0;

namespace {

// Candidate values, half note down to 64th.
const unsigned int CANDIDATES[] = {NOTE_2, NOTE_4, NOTE_8, NOTE_16, NOTE_32, NOTE_64};

constexpr unsigned int DOTTED_HALF = NOTE_2 * 3 / 2;   // 34594560

unsigned int dotted(unsigned int v) { return (v * 3) >> 1; }
unsigned int doubleDotted(unsigned int v) { return (v * 7) >> 2; }

// A half note or a dotted half from at least a half that remains.
unsigned int takeHalf(unsigned int* remaining, int* dots)
{
    // Halves get one dot at most: seven eighths give a dotted half and leave an eighth. The
    // callers have already set dots to 0, and less than a half here would wrap the unsigned
    // remainder.
    if (*remaining >= DOTTED_HALF) {
        *dots = 1;
        *remaining -= DOTTED_HALF;
    } else {
        *remaining -= NOTE_2;
    }
    return NOTE_2;
}

// A whole-measure step takes the measure's length, but never more than remains.
void takeMeasure(unsigned int* position, unsigned int end, unsigned int measure_length)
{
    // A measure_length of 0 counts as a whole note. Comparing the difference below, rather than
    // the sum, avoids an overflow near the top of the range.
    const unsigned int step = measure_length ? measure_length : WHOLE_NOTE;
    *position = (end - *position > step) ? *position + step : end;
}

// First candidate that starts at pos and ends not after end; 0 when none.
unsigned int firstAligned(unsigned int pos, unsigned int end)
{
    for (unsigned int v : CANDIDATES)
        if (pos % v == 0 && static_cast<unsigned long long>(pos) + v <= end) return v;
    return 0;
}

}   // namespace

unsigned int KivResource::getPartLength(int* dots)
{
    return getPartLength(&m_remaining_length, dots);
}

unsigned int KivResource::getPartLength(unsigned int* remaining, int* dots)
{
    *dots = 0;
    unsigned int& r = *remaining;
    if (r >= NOTE_2) return takeHalf(&r, dots);
    for (unsigned int v : CANDIDATES) {
        // Two dots are tried only while at least a sixteenth is left, one dot from a 32nd. Seven
        // sixteenths become a double-dotted quarter; five become a plain quarter and leave a
        // sixteenth for the next call.
        if (r >= NOTE_16) {
            if (r >= doubleDotted(v)) {
                *dots = 2;
                r -= doubleDotted(v);
                return v;
            }
            if (r >= dotted(v)) {
                *dots = 1;
                r -= dotted(v);
                return v;
            }
        } else if (r >= NOTE_32) {
            if (r >= dotted(v)) {
                *dots = 1;
                r -= dotted(v);
                return v;
            }
        }
        if (r >= v) {
            r -= v;
            return v;
        }
    }
    return 0;
}

unsigned int KivResource::getPartLengthOrWhole(int* dots, bool whole_measure_mode, bool at_measure_start,
                                               unsigned int measure_length)
{
    *dots = 0;
    unsigned int& r = m_remaining_length;
    if (r < NOTE_2) return getPartLength(dots);
    if (!whole_measure_mode && r >= WHOLE_NOTE) {
        r -= WHOLE_NOTE;
        return WHOLE_NOTE;
    }
    // The result is WHOLE_NOTE whatever length was taken: with a measure of three quarters and
    // five quarters left, three are taken and two stay.
    if (whole_measure_mode && at_measure_start && r >= WHOLE_NOTE) {
        unsigned int taken = 0;
        takeMeasure(&taken, r, measure_length);
        r -= taken;
        return WHOLE_NOTE;
    }
    return takeHalf(&r, dots);
}

void KivResource::setAlignedSpan(unsigned long long offset, unsigned long long time, unsigned int length)
{
    // Alignment counts from offset, so time must not lie before it and the difference must fit 32
    // bits.
    m_span_start = static_cast<unsigned int>(time - offset);
    m_span_end = m_span_start + length;
}

unsigned int KivResource::getAlignedPartLength(int* dots)
{
    *dots = 0;
    if (m_span_start >= m_span_end) {
        m_span_start = m_span_end;
        return 0;
    }
    const unsigned int v = firstAligned(m_span_start, m_span_end);
    if (v == 0) return 0;
    const unsigned int f = m_span_start + v;
    if (v <= NOTE_32) {
        m_span_start = f;
        return v;
    }
    // A dot needs a rest after v that holds v / 2 but not v: 0 to three quarters gives a dotted
    // half, 0 to four quarters a plain half and then another.
    const unsigned int w = firstAligned(f, m_span_end);
    if (w != 0 && w == v / 2) {
        *dots = 1;
        m_span_start = f + w;
    } else {
        m_span_start = f;
    }
    return v;
}

unsigned int KivResource::getAlignedPartLengthOrWhole(int* dots, bool whole_measure_mode, bool at_measure_start,
                                                      unsigned int measure_length)
{
    *dots = 0;
    if (m_span_start < m_span_end) {
        const unsigned int d = m_span_end - m_span_start;
        if (d >= WHOLE_NOTE && !whole_measure_mode) {
            m_span_start += WHOLE_NOTE;
            return WHOLE_NOTE;
        }
        if (d >= WHOLE_NOTE && whole_measure_mode && at_measure_start) {
            takeMeasure(&m_span_start, m_span_end, measure_length);
            return WHOLE_NOTE;
        }
    }
    return getAlignedPartLength(dots);
}

bool KivResource::isGridLength(unsigned int length)
{
    return length % NOTE_64 == 0;
}

bool KivResource::isGridTime(unsigned long long time)
{
    return time % NOTE_64 == 0;
}
