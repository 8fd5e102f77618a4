#ifndef KIV_CLOCK_H
#define KIV_CLOCK_H

// The one place where replay, MIDI polling and recording read the time, sleep and arm
// one-shot timers. The system clock by default; tests install a manual clock whose time
// only moves when told, firing the timers that have become due.

#include <glib.h>
#include <sys/time.h>
#include <vector>

class KivClockSource {
public:
    virtual ~KivClockSource() = default;
    virtual void now(struct timeval* tv) = 0;
    // Microseconds that never step back, whatever the wall clock does.
    virtual gint64 monotonicMicroseconds() = 0;
    virtual void sleepMicroseconds(unsigned long us) = 0;
    virtual guint addTimeout(guint ms, GSourceFunc func, gpointer data) = 0;
    virtual void removeTimeout(guint id) = 0;
};

class KivClock {
public:
    KivClock() = delete;
    static void now(struct timeval* tv);
    static gint64 monotonicMicroseconds();
    static void sleepMicroseconds(unsigned long us);
    static guint addTimeout(guint ms, GSourceFunc func, gpointer data);
    // Removes a pending timer; 0 or a timer that already ran is ignored.
    static void removeTimeout(guint id);
    // Null restores the system clock.
    static void setSource(KivClockSource* source) { m_source = source; }
    static KivClockSource* getSource() { return m_source; }

private:
    static KivClockSource* m_source;
};

// Time starts at 1000 s; sleeping and advance() move it and fire due timers in time order.
// The wall clock can be stepped apart from it, as an NTP or user correction would.
class KivManualClock : public KivClockSource {
public:
    void now(struct timeval* tv) override;
    gint64 monotonicMicroseconds() override { return (gint64) m_now_us; }
    void sleepMicroseconds(unsigned long us) override;
    guint addTimeout(guint ms, GSourceFunc func, gpointer data) override;
    void removeTimeout(guint id) override;

    void advance(unsigned long long us);   // fires every timer due up to the new time
    size_t pendingTimers() const { return m_timers.size(); }
    unsigned long long microseconds() const { return m_now_us; }
    void stepWallClock(long long us) { m_wall_offset_us += us; }

private:
    struct Timer {
        unsigned long long m_due_us = 0;
        unsigned long long m_interval_us = 0;
        guint m_id = 0;
        GSourceFunc m_func = nullptr;
        gpointer m_data = nullptr;
    };
    void setTime(unsigned long long us);
    unsigned long long m_now_us = 1000000000ULL;
    long long m_wall_offset_us = 0;   // of now() against the monotonic time
    guint m_next_id = 1;
    std::vector<Timer> m_timers;
};

#endif
