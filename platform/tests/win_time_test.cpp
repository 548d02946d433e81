#include "platform/win/win_time.h"

#include <gtest/gtest.h>

namespace
{
class win_time_test_c : public ::testing::Test
{
protected:
    void SetUp() override { win_time_test::Restore(); }
    void TearDown() override { win_time_test::Restore(); }
};

TEST_F(win_time_test_c, PerformanceCounterRunsInNanoseconds)
{
    LARGE_INTEGER frequency{};
    ASSERT_EQ(QueryPerformanceFrequency(&frequency), TRUE);
    EXPECT_EQ(frequency.QuadPart, 1000000000);

    LARGE_INTEGER first{}, second{};
    ASSERT_EQ(QueryPerformanceCounter(&first), TRUE);
    ASSERT_EQ(QueryPerformanceCounter(&second), TRUE);
    EXPECT_LE(first.QuadPart, second.QuadPart);

    EXPECT_EQ(QueryPerformanceFrequency(nullptr), FALSE);
    EXPECT_EQ(QueryPerformanceCounter(nullptr), FALSE);
}

// Both clocks read the same monotonic source: a millisecond reading taken between two counter
// readings lies between them (compared modulo 2^32, as the millisecond clock wraps).
TEST_F(win_time_test_c, MillisecondClockFollowsTheCounter)
{
    LARGE_INTEGER before{}, after{};
    QueryPerformanceCounter(&before);
    DWORD milliseconds = timeGetTime();
    QueryPerformanceCounter(&after);
    DWORD low = static_cast<DWORD>(before.QuadPart / 1000000);
    DWORD high = static_cast<DWORD>(after.QuadPart / 1000000);
    EXPECT_LE(static_cast<DWORD>(milliseconds - low), static_cast<DWORD>(high - low));
}

TEST_F(win_time_test_c, SeamReplacesTheClocksUntilRestored)
{
    win_time_test::SetFakePerformanceCounter(123456789012345);
    win_time_test::SetFakeMilliseconds(0xFFFFFFF0u);
    LARGE_INTEGER count{};
    ASSERT_EQ(QueryPerformanceCounter(&count), TRUE);
    EXPECT_EQ(count.QuadPart, 123456789012345);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);

    win_time_test::SetPerformanceCounterPresent(false);
    LARGE_INTEGER frequency{};
    EXPECT_EQ(QueryPerformanceFrequency(&frequency), FALSE);
    EXPECT_EQ(QueryPerformanceCounter(&count), FALSE);

    win_time_test::Restore();
    EXPECT_EQ(QueryPerformanceFrequency(&frequency), TRUE);
    ASSERT_EQ(QueryPerformanceCounter(&count), TRUE);
    EXPECT_NE(count.QuadPart, 123456789012345);
}

TEST_F(win_time_test_c, PeriodRequestsArePairedAndCounted)
{
    struct step_c
    {
        bool begin;
        UINT period;
        UINT expected;
    };
    const step_c steps[] = {
        {true, 1, TIMERR_NOERROR},  {true, 1, TIMERR_NOERROR},  {false, 1, TIMERR_NOERROR},
        {false, 1, TIMERR_NOERROR}, {false, 1, TIMERR_NOCANDO}, // more ends than begins
        {false, 5, TIMERR_NOCANDO}, {true, 0, TIMERR_NOCANDO},  {false, 0, TIMERR_NOCANDO},
    };
    for (const step_c& step : steps)
    {
        UINT result = step.begin ? timeBeginPeriod(step.period) : timeEndPeriod(step.period);
        EXPECT_EQ(result, step.expected) << (step.begin ? "begin " : "end ") << step.period;
    }
    EXPECT_EQ(win_time_test::BeginPeriodCalls(1), 2u);
    EXPECT_EQ(win_time_test::EndPeriodCalls(1), 3u);
    EXPECT_EQ(win_time_test::EndPeriodCalls(5), 1u);
    EXPECT_EQ(win_time_test::BeginPeriodCalls(0), 1u);
    EXPECT_EQ(win_time_test::BeginPeriodCalls(2), 0u);

    win_time_test::Restore();
    EXPECT_EQ(win_time_test::BeginPeriodCalls(1), 0u);
    EXPECT_EQ(win_time_test::EndPeriodCalls(1), 0u);
    // Restore also forgets open periods.
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);
}
} // namespace
