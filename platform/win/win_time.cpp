#include "platform/win/win_time.h"

#include <array>
#include <ctime>
#include <mutex>

namespace
{
constexpr std::int64_t nanoseconds_per_second = 1000000000;

// Periods above this are counted together; nobody asks for a period that coarse.
constexpr UINT counted_periods = 64;

struct clock_state_c
{
    std::mutex lock;
    bool counter_present = true;
    bool fake_counter = false;
    std::int64_t fake_counter_ticks = 0;
    bool fake_milliseconds = false;
    DWORD fake_milliseconds_value = 0;
    std::array<unsigned, counted_periods + 1> begin_calls{};
    std::array<unsigned, counted_periods + 1> end_calls{};
    std::array<unsigned, counted_periods + 1> open_periods{};
};

clock_state_c& State()
{
    static clock_state_c state;
    return state;
}

UINT Slot(UINT _period)
{
    return _period < counted_periods ? _period : counted_periods;
}

std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * nanoseconds_per_second + now.tv_nsec;
}
} // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* _frequency)
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (_frequency == nullptr || !state.counter_present)
        return FALSE;
    _frequency->QuadPart = nanoseconds_per_second;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* _count)
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (_count == nullptr || !state.counter_present)
        return FALSE;
    _count->QuadPart = state.fake_counter ? state.fake_counter_ticks : MonotonicNanoseconds();
    return TRUE;
}

DWORD timeGetTime()
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.fake_milliseconds)
        return state.fake_milliseconds_value;
    return static_cast<DWORD>(MonotonicNanoseconds() / 1000000);
}

UINT timeBeginPeriod(UINT _period)
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.begin_calls[Slot(_period)];
    if (_period == 0)
        return TIMERR_NOCANDO;
    ++state.open_periods[Slot(_period)];
    return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT _period)
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.end_calls[Slot(_period)];
    if (_period == 0 || state.open_periods[Slot(_period)] == 0)
        return TIMERR_NOCANDO;
    --state.open_periods[Slot(_period)];
    return TIMERR_NOERROR;
}

namespace win_time_test
{
void SetPerformanceCounterPresent(bool _present)
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.counter_present = _present;
}

void SetFakePerformanceCounter(std::int64_t _ticks)
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.fake_counter = true;
    state.fake_counter_ticks = _ticks;
}

void SetFakeMilliseconds(DWORD _milliseconds)
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.fake_milliseconds = true;
    state.fake_milliseconds_value = _milliseconds;
}

unsigned BeginPeriodCalls(UINT _period)
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.begin_calls[Slot(_period)];
}

unsigned EndPeriodCalls(UINT _period)
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.end_calls[Slot(_period)];
}

void Restore()
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.counter_present = true;
    state.fake_counter = false;
    state.fake_counter_ticks = 0;
    state.fake_milliseconds = false;
    state.fake_milliseconds_value = 0;
    state.begin_calls.fill(0);
    state.end_calls.fill(0);
    state.open_periods.fill(0);
}
} // namespace win_time_test
