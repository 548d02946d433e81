/*
 * Checks timer_c's arithmetic on both of its time sources, with clocks that move only when a test
 * sets them. One fixture fakes the performance counter; the other reports it absent, which sends
 * the timer to the millisecond clock. The clock must be set up before a timer is constructed,
 * because the constructor chooses the source and takes its starting reading there. The fakes are
 * process-wide, so both fixtures restore the real clocks before and after each test.
 */
#include "base/timer.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/win/win_time.h"

namespace
{
// GetSeconds divides by the frequency read in the constructor, so the expected seconds rely on the
// faked counter running at this rate.
constexpr std::int64_t second = 1000000000; // performance counter ticks

// Every test drives the clocks by hand: the counter (or the millisecond clock) only moves when
// the test moves it.
class timer_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        win_time_test::Restore();
        // A start other than zero exposes a timer that reports the raw reading instead of the
        // difference from its start.
        Counter(100 * second);
    }
    void TearDown() override { win_time_test::Restore(); }

    void Counter(std::int64_t _ticks)
    {
        counter = _ticks;
        win_time_test::SetFakePerformanceCounter(counter);
    }
    void Advance(std::int64_t _ticks) { Counter(counter + _ticks); }

    std::int64_t counter = 0;
};

TEST_F(timer_test_c, CountsFromConstruction)
{
    timer_c timer;
    EXPECT_EQ(timer.Now(), 100 * second);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.0);
    Advance(second + second / 2);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 1.5);
    // Resuming a running timer changes nothing.
    timer.Resume();
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 1.5);
    timer.Reset();
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.0);
    Advance(second / 4);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.25);
}

TEST_F(timer_test_c, PausedReadingStaysUntilResumed)
{
    timer_c timer;
    Advance(2 * second);
    timer.Pause();
    Advance(8 * second);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 2.0);
    Advance(5 * second);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 2.0);
    // The pause began at 102 s and ends at 115 s, so start moves 13 s, from 100 to 113. The
    // reading is 115 - 113 = 2, and one second later 3.
    timer.Resume();
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 2.0);
    Advance(second);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 3.0);
}

TEST_F(timer_test_c, SecondPauseKeepsTheFirstPausePoint)
{
    timer_c timer;
    Advance(2 * second);
    timer.Pause();
    Advance(second);
    timer.Pause(); // must not move the pause point to 3 s
    Advance(2 * second);
    // With the pause point still at 102 s the reading is 102 - 100 = 2; a moved one would give 3.
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 2.0);
    timer.Resume(); // one resume is enough
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 2.0);
    Advance(second);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 3.0);
}

TEST_F(timer_test_c, ResetWhilePausedAndAfterResume)
{
    timer_c timer;
    Advance(4 * second);
    timer.Pause();
    Advance(second);

    // Reset keeps a paused timer paused, at 0.
    timer.Reset();
    // Reset moves both start and the pause point to the current time, so their difference is 0
    // however long the pause goes on.
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.0);
    Advance(3 * second);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.0);
    timer.Resume();
    Advance(second);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 1.0);

    // Resume then Reset: runs from 0.
    timer.Pause();
    Advance(7 * second);
    timer.Resume();
    timer.Reset();
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.0);
    Advance(second / 2);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.5);
}

TEST_F(timer_test_c, PerformanceCounterTimersLeaveTheResolutionAlone)
{
    {
        timer_c timer;
        // The copy takes over the original's start, so it reads the same elapsed time instead of
        // counting from its own creation.
        timer_c copy(timer);
        Advance(second);
        EXPECT_DOUBLE_EQ(copy.GetSeconds(), 1.0);
    }
    // Checked after the inner scope, so that both destructors have run as well.
    EXPECT_EQ(win_time_test::BeginPeriodCalls(1), 0u);
    EXPECT_EQ(win_time_test::EndPeriodCalls(1), 0u);
}

class millisecond_timer_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        win_time_test::Restore();
        win_time_test::SetPerformanceCounterPresent(false);
        win_time_test::SetFakeMilliseconds(5000);
    }
    void TearDown() override { win_time_test::Restore(); }
};

TEST_F(millisecond_timer_test_c, FallsBackToTheMillisecondClock)
{
    timer_c timer;
    EXPECT_EQ(timer.Now(), 5000);
    win_time_test::SetFakeMilliseconds(5250);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.25);
    timer.Pause();
    win_time_test::SetFakeMilliseconds(9000);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.25);
    // The pause lasted 9000 - 5250 = 3750 ms, which moves start from 5000 to 8750; at 9500 that
    // leaves 750 ms.
    timer.Resume();
    win_time_test::SetFakeMilliseconds(9500);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.75);
}

TEST_F(millisecond_timer_test_c, ResolutionRaisedByTheFirstTimerAndDroppedByTheLast)
{
    // Held by pointers so that the test decides when each timer dies. The copy counts as a living
    // timer too, so the resolution drops only after the third one is gone.
    auto first = std::make_unique<timer_c>();
    EXPECT_EQ(win_time_test::BeginPeriodCalls(1), 1u);
    auto second = std::make_unique<timer_c>();
    auto copy = std::make_unique<timer_c>(*first);
    EXPECT_EQ(win_time_test::BeginPeriodCalls(1), 1u);

    second.reset();
    copy.reset();
    EXPECT_EQ(win_time_test::EndPeriodCalls(1), 0u);
    first.reset();
    EXPECT_EQ(win_time_test::EndPeriodCalls(1), 1u);

    // The next timer raises it again.
    timer_c again;
    EXPECT_EQ(win_time_test::BeginPeriodCalls(1), 2u);
}

TEST_F(millisecond_timer_test_c, KeepsCountingAcrossTheClockWrap)
{
    win_time_test::SetFakeMilliseconds(0xFFFFFF00u);
    timer_c timer;
    // The raw clock goes backward here, but the unsigned 32-bit difference is 0x200, or 512 ms.
    // This works as long as less than a full wrap passes between two readings.
    win_time_test::SetFakeMilliseconds(0x100u);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.512);
    timer.Pause();
    win_time_test::SetFakeMilliseconds(0x400u);
    timer.Resume();
    // Another 0x100 = 256 ms of running time is added to the 512; the 0x300 ms spent paused are
    // left out.
    win_time_test::SetFakeMilliseconds(0x500u);
    EXPECT_DOUBLE_EQ(timer.GetSeconds(), 0.768);
}
} // namespace
