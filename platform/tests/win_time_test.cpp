#include "platform/win/win_time.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/frame_gate_test.h"

namespace
{
class win_time_test_c : public ::testing::Test
{
protected:
    void SetUp() override { win_time_test::Restore(); }
    void TearDown() override
    {
        unsetenv(frame_step_variable);
        unsetenv(frame_gate_variable);
        win_time_test::Restore();
    }

    // Asks for a frame step through the environment, as a test run of the program does.
    static unsigned UseFrameStep(const char* _text)
    {
        setenv(frame_step_variable, _text, 1);
        return win_time_test::ReadFrameStep();
    }

    static std::int64_t Counter()
    {
        LARGE_INTEGER count{};
        EXPECT_EQ(QueryPerformanceCounter(&count), TRUE);
        return count.QuadPart;
    }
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
// With a frame step both clocks stand still between frames and move on by exactly the step at
// each, whatever time the frame took; the counter keeps its frequency.
TEST_F(win_time_test_c, AFrameStepMovesBothClocksByTheStepAtEachFrame)
{
    ASSERT_EQ(UseFrameStep("7"), 7u);
    LARGE_INTEGER frequency{};
    ASSERT_EQ(QueryPerformanceFrequency(&frequency), TRUE);
    EXPECT_EQ(frequency.QuadPart, 1000000000);

    const std::int64_t counter = Counter();
    const DWORD milliseconds = timeGetTime();
    for (int frame = 1; frame <= 12; ++frame)
    {
        // Readings within a frame agree, however many there are.
        for (int read = 0; read < 3; ++read)
        {
            EXPECT_EQ(Counter(), counter + (frame - 1) * 7000000LL) << "frame " << frame;
            EXPECT_EQ(timeGetTime(), milliseconds + static_cast<DWORD>((frame - 1) * 7)) << "frame " << frame;
        }
        AdvanceFrameClock();
    }
    EXPECT_EQ(Counter(), counter + 12 * 7000000LL);
    EXPECT_EQ(timeGetTime(), milliseconds + 84u);
    // Every frame after the first is held back to its step in real time.
    EXPECT_EQ(win_time_test::PacedFrames(), 11u);

    // A test's own clock values still win over the frame clock.
    win_time_test::SetFakeMilliseconds(5);
    AdvanceFrameClock();
    EXPECT_EQ(timeGetTime(), 5u);
    EXPECT_EQ(Counter(), counter + 13 * 7000000LL);
}

// Without a step the clocks keep real time and a frame changes nothing.
TEST_F(win_time_test_c, WithoutAFrameStepAFrameLeavesTheClocksAlone)
{
    unsetenv(frame_step_variable);
    ASSERT_EQ(win_time_test::ReadFrameStep(), 0u);
    win_time_test::SetFakePerformanceCounter(1000);
    AdvanceFrameClock();
    EXPECT_EQ(Counter(), 1000);
}

// Only a whole number of milliseconds from 1 to 1000 is a step; anything else leaves real time.
TEST_F(win_time_test_c, OnlyAWholeStepOfOneToAThousandMillisecondsIsTaken)
{
    const std::pair<const char*, unsigned> cases[] = {
        {"1", 1},   {"40", 40},  {"1000", 1000}, {"0040", 40}, {"0", 0},   {"1001", 0},        {"-5", 0},
        {"4.5", 0}, {"40ms", 0}, {" 40", 0},     {"", 0},      {"abc", 0}, {"99999999999", 0},
    };
    for (const auto& [text, step] : cases)
        EXPECT_EQ(UseFrameStep(text), step) << "\"" << text << "\"";
}

// A program with a frame gate presents each frame and waits for the test: when a step returns, the
// program stands exactly at the frame the test has counted, and its clocks have moved by one frame
// step a frame. Running free it goes on by itself until the test holds it again; a closed gate lets
// it go for good.
TEST_F(win_time_test_c, AFrameGateHoldsEachFrameUntilTheTestLetsItGo)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tovrane_gate_" + std::to_string(getpid()));
    auto gate = std::make_unique<frame_gate_test::frame_gate_c>(path.string());
    ASSERT_TRUE(gate->Listening());
    setenv(frame_gate_variable, path.c_str(), 1);
    ASSERT_EQ(UseFrameStep("40"), 40u);

    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::atomic<DWORD> clock{0};
    const DWORD start = timeGetTime();
    std::thread program(
        [&]
        {
            while (!stop)
            {
                AdvanceFrameClock();
                clock = timeGetTime();
                ++done;
            }
        });

    for (int step = 1; step <= 5; ++step)
    {
        ASSERT_TRUE(gate->Step());
        EXPECT_EQ(gate->Frames(), static_cast<std::uint64_t>(step));
        // Held inside frame `step`: the frames before it are done, and it has not returned.
        EXPECT_EQ(done.load(), step - 1);
        // The test stands for the display's refresh: a held frame never waits for its step.
        EXPECT_EQ(win_time_test::PacedFrames(), 0u);
        if (step > 1)
        {
            EXPECT_EQ(clock.load(), start + static_cast<DWORD>((step - 1) * 40));
        }
    }

    // Running free and held again: the program stands wherever the hold reached it, and each step
    // from there moves it by one frame.
    ASSERT_TRUE(gate->RunFree());
    ASSERT_TRUE(gate->Step());
    const int held_at = done.load();
    EXPECT_GE(held_at, 5);
    // The frames that ran free were paced, up to and with the one that heard the hold.
    const unsigned paced = win_time_test::PacedFrames();
    EXPECT_EQ(paced, static_cast<unsigned>(held_at - 5 + 1));
    ASSERT_TRUE(gate->Steps(3));
    EXPECT_EQ(done.load(), held_at + 3);
    EXPECT_EQ(win_time_test::PacedFrames(), paced);
    EXPECT_EQ(clock.load(), start + static_cast<DWORD>((held_at + 3) * 40));

    // Closed: the program's frames go on without the test.
    gate.reset();
    stop = true;
    program.join();
}

// A gate that nobody listens at is said on stderr and holds nothing.
TEST_F(win_time_test_c, AFrameGateNobodyListensAtHoldsNothing)
{
    setenv(frame_gate_variable, "/nonexistent/tovrane_gate", 1);
    ::testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame)
        AdvanceFrameClock();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        said.find(
            "TOVRANE_FRAME_GATE=/nonexistent/tovrane_gate: No such file or directory; frames are not held."),
        std::string::npos)
        << said;
}
} // namespace
