// The clock seam: the system clock by default, a manual clock that fires due timers in tests.

#include <gtest/gtest.h>

#include <vector>

#include "resources/KivClock.h"
#include "resources/KivResource.h"

namespace {

// Drives time through the replaceable source of KivClock and checks what callers read and which
// timers fire. Fired is what the timer callback writes to: each call notes the time of the manual
// clock and may arm the next timer itself. The fixture owns that clock and puts the default source
// back in TearDown, before the clock is destroyed.
struct Fired {
    KivManualClock* clock = nullptr;
    std::vector<unsigned long long> at;   // clock microseconds of each call
    int rearm = 0;                        // how many times to re-arm through the seam
};

gboolean record(gpointer data)
{
    Fired* fired = static_cast<Fired*>(data);
    fired->at.push_back(fired->clock->microseconds());
    if (fired->rearm > 0) {
        fired->rearm--;
        KivClock::addTimeout(30, record, fired);
    }
    // FALSE ends this timer, so repeats come only from the new one armed above: a rearm of 2 gives
    // three calls.
    return FALSE;
}

class ResourceClock : public ::testing::Test {
protected:
    void TearDown() override { KivClock::setSource(nullptr); }
    KivManualClock m_clock;
};

}   // namespace

TEST_F(ResourceClock, SystemClockByDefault)
{
    struct timeval before;
    struct timeval now;
    gettimeofday(&before, nullptr);
    KivClock::now(&now);
    EXPECT_LT(KivResource::subtractTimevals(&now, &before), 1000000);
    EXPECT_GE(now.tv_sec, before.tv_sec);
}

TEST_F(ResourceClock, ManualClockMovesOnlyWhenTold)
{
    KivClock::setSource(&m_clock);
    struct timeval a;
    struct timeval b;
    KivClock::now(&a);
    KivClock::now(&b);
    EXPECT_EQ(KivResource::subtractTimevals(&b, &a), 0);
    // With the manual clock a sleep does not wait; it moves the time on by 1.5 seconds.
    KivClock::sleepMicroseconds(1500000);
    KivClock::now(&b);
    EXPECT_EQ(KivResource::subtractTimevals(&b, &a), 1500000);
}

TEST_F(ResourceClock, DueTimersFireInTimeOrderAndMayReArm)
{
    KivClock::setSource(&m_clock);
    const unsigned long long t0 = m_clock.microseconds();
    Fired slow{&m_clock, {}, 0};
    Fired poll{&m_clock, {}, 2};
    KivClock::addTimeout(100, record, &slow);
    KivClock::addTimeout(30, record, &poll);
    m_clock.advance(50000);
    ASSERT_EQ(poll.at.size(), 1u);
    EXPECT_EQ(poll.at[0], t0 + 30000);
    EXPECT_TRUE(slow.at.empty());
    // Goes from 50 to 110 ms in one step. The callbacks still see their own due times of 60, 90
    // and 100 ms, and the timer armed at 60 fires within the same step.
    m_clock.advance(60000);
    EXPECT_EQ(poll.at, (std::vector<unsigned long long>{t0 + 30000, t0 + 60000, t0 + 90000}));
    EXPECT_EQ(slow.at, (std::vector<unsigned long long>{t0 + 100000}));
    EXPECT_EQ(m_clock.pendingTimers(), 0u);
    EXPECT_EQ(m_clock.microseconds(), t0 + 110000);
}

TEST_F(ResourceClock, MonotonicTimeIgnoresWallClockSteps)
{
    const gint64 before = KivClock::monotonicMicroseconds();
    EXPECT_GE(KivClock::monotonicMicroseconds(), before);

    KivClock::setSource(&m_clock);
    const gint64 start = KivClock::monotonicMicroseconds();
    struct timeval wall;
    KivClock::now(&wall);
    const long long wallStart = (long long) wall.tv_sec * 1000000LL + wall.tv_usec;
    // Sets the wall clock back by a minute. Only the 1000 microseconds of the advance show in the
    // monotonic time.
    m_clock.stepWallClock(-60LL * 1000000LL);
    m_clock.advance(1000);
    KivClock::now(&wall);
    EXPECT_EQ((long long) wall.tv_sec * 1000000LL + wall.tv_usec, wallStart - 60LL * 1000000LL + 1000);
    EXPECT_EQ(KivClock::monotonicMicroseconds(), start + 1000);
}
