/*
 * Routes time reading, sleeping and timers to an installed source, or to the system and GLib when
 * there is none. The manual clock is such a source: it keeps its timers in a list and moves its
 * time only in advance(), which sleeping also uses, so callbacks run inside that call. Timer ids
 * belong to the source that issued them, so a timer has to be removed under the source that armed
 * it.
 */
#include "resources/KivClock.h"

#include <algorithm>
#include <unistd.h>

KivClockSource* KivClock::m_source = nullptr;

void KivClock::now(struct timeval* tv)
{
    if (m_source) m_source->now(tv);
    else gettimeofday(tv, nullptr);
}

gint64 KivClock::monotonicMicroseconds()
{
    if (m_source) return m_source->monotonicMicroseconds();
    return g_get_monotonic_time();
}

// The kernel wakes a sleeper up to some 100 us late; the last stretch is waited out on the
// clock, so that a replay slot goes out at its due time.
static constexpr unsigned long SPIN_US = 300;

void KivClock::sleepMicroseconds(unsigned long us)
{
    if (m_source) {
        m_source->sleepMicroseconds(us);
        return;
    }
    struct timeval start;
    gettimeofday(&start, nullptr);
    const long long end = (long long) start.tv_sec * 1000000LL + start.tv_usec + (long long) us;
    // A wait of 1000 us sleeps for 700 and spins for the rest; one of 300 or less spins entirely.
    if (us > SPIN_US) usleep(us - SPIN_US);
    for (;;) {
        struct timeval now;
        gettimeofday(&now, nullptr);
        if ((long long) now.tv_sec * 1000000LL + now.tv_usec >= end) break;
    }
}

guint KivClock::addTimeout(guint ms, GSourceFunc func, gpointer data)
{
    if (m_source) return m_source->addTimeout(ms, func, data);
    return g_timeout_add(ms, func, data);
}

void KivClock::removeTimeout(guint id)
{
    if (id == 0) return;
    if (m_source) {
        m_source->removeTimeout(id);
        return;
    }
    // Looked up first because g_source_remove() logs a critical message for an id that no longer
    // exists, such as a timer that has already run.
    GSource* source = g_main_context_find_source_by_id(nullptr, id);
    if (source) g_source_destroy(source);
}

void KivManualClock::now(struct timeval* tv)
{
    // A negative offset wraps in the cast and the sum wraps back: 1000000000 with -5 gives
    // 999999995, that is 999 s and 999995 us.
    const unsigned long long wall = m_now_us + (unsigned long long) m_wall_offset_us;
    tv->tv_sec = static_cast<time_t>(wall / 1000000ULL);
    tv->tv_usec = static_cast<suseconds_t>(wall % 1000000ULL);
}

void KivManualClock::sleepMicroseconds(unsigned long us)
{
    advance(us);
}

guint KivManualClock::addTimeout(guint ms, GSourceFunc func, gpointer data)
{
    Timer timer;
    timer.m_interval_us = 1000ULL * ms;
    timer.m_due_us = m_now_us + timer.m_interval_us;
    timer.m_id = m_next_id++;
    timer.m_func = func;
    timer.m_data = data;
    m_timers.push_back(timer);
    return timer.m_id;
}

void KivManualClock::removeTimeout(guint id)
{
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [id](const Timer& t) { return t.m_id == id; }),
                   m_timers.end());
}

void KivManualClock::setTime(unsigned long long us)
{
    // Time never goes back. If a callback itself advances beyond the outer target, the outer
    // call's final setTime() has no effect.
    if (us > m_now_us) m_now_us = us;
}

void KivManualClock::advance(unsigned long long us)
{
    const unsigned long long end = m_now_us + us;
    for (;;) {
        // The earliest due timer (first armed among equals); callbacks may arm new ones.
        auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
            return a.m_due_us < b.m_due_us || (a.m_due_us == b.m_due_us && a.m_id < b.m_id);
        });
        if (next == m_timers.end() || next->m_due_us > end) break;
        // Copied and taken out before the call, since the callback may arm or remove timers and so
        // invalidate the iterator.
        Timer timer = *next;
        m_timers.erase(next);
        setTime(timer.m_due_us);
        // A callback answering true keeps its source, as with GLib.
        if (timer.m_func && timer.m_func(timer.m_data)) {
            // An interval of 0 is re-armed 1 ms later; otherwise it would stay due and the loop
            // would not end. A repeating 50 ms timer fires twice in advance(120000).
            timer.m_due_us = m_now_us + (timer.m_interval_us ? timer.m_interval_us : 1000ULL);
            m_timers.push_back(timer);
        }
    }
    setTime(end);
}
