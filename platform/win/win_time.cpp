#include "platform/win/win_time.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/win/thread_safety.h"
#include "platform/win/win_frame_gate.h"

namespace
{
constexpr std::int64_t nanoseconds_per_second = 1000000000;

// Periods above this are counted together; nobody asks for a period that coarse.
constexpr UINT counted_periods = 64;

constexpr std::int64_t nanoseconds_per_millisecond = 1000000;
constexpr unsigned longest_frame_step = 1000;

// The frame step TOVRANE_FRAME_STEP_MS asks for, in milliseconds; 0 (real time) when it is not set.
// Anything but a whole number from 1 to 1000 is refused with a line on stderr, not guessed at.
unsigned ParseFrameStep(const char* _text)
{
    if (_text == nullptr || *_text == 0)
        return 0;
    unsigned step = 0;
    bool valid = std::strlen(_text) <= 4;
    for (const char* c = _text; valid && *c != 0; ++c)
    {
        valid = *c >= '0' && *c <= '9';
        step = step * 10 + static_cast<unsigned>(*c - '0');
    }
    if (valid && step >= 1 && step <= longest_frame_step)
        return step;
    std::fprintf(stderr, "%s=%s is not a frame step of 1 to %u milliseconds: the clocks keep real time.\n",
                 frame_step_variable, _text, longest_frame_step);
    return 0;
}

// Every thread reads the clocks; the thread that presents moves the frame clock on.
struct clock_state_c
{
    mutex_c lock;
    bool counter_present GUARDED_BY(lock) = true;
    bool fake_counter GUARDED_BY(lock) = false;
    std::int64_t fake_counter_ticks GUARDED_BY(lock) = 0;
    bool fake_milliseconds GUARDED_BY(lock) = false;
    DWORD fake_milliseconds_value GUARDED_BY(lock) = 0;
    std::array<unsigned, counted_periods + 1> begin_calls GUARDED_BY(lock){};
    std::array<unsigned, counted_periods + 1> end_calls GUARDED_BY(lock){};
    std::array<unsigned, counted_periods + 1> open_periods GUARDED_BY(lock){};
    // The fixed frame step in nanoseconds; 0 while the clocks keep real time.
    std::int64_t frame_step GUARDED_BY(lock) = 0;
    // The frame clock: the monotonic clock at its first reading, then one step a frame.
    bool frame_clock_started GUARDED_BY(lock) = false;
    std::int64_t frame_clock GUARDED_BY(lock) = 0;
    // When the last frame ended, in real time; 0 before the first.
    std::int64_t last_frame_end GUARDED_BY(lock) = 0;
    // Frames held back to their step in real time (or that would have been, had they come sooner).
    unsigned paced_frames GUARDED_BY(lock) = 0;

    clock_state_c() { UseFrameStep(ParseFrameStep(std::getenv(frame_step_variable))); }

    void UseFrameStep(unsigned _milliseconds) REQUIRES(lock)
    {
        frame_step = static_cast<std::int64_t>(_milliseconds) * nanoseconds_per_millisecond;
        frame_clock_started = false;
        frame_clock = 0;
        last_frame_end = 0;
    }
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

// What both clocks read, in nanoseconds.
std::int64_t ClockNanoseconds(clock_state_c& _state) REQUIRES(_state.lock)
{
    if (_state.frame_step == 0)
        return MonotonicNanoseconds();
    if (!_state.frame_clock_started)
    {
        _state.frame_clock = MonotonicNanoseconds();
        _state.frame_clock_started = true;
    }
    return _state.frame_clock;
}

void SleepUntil(std::int64_t _monotonic_nanoseconds)
{
    timespec wake{};
    wake.tv_sec = static_cast<time_t>(_monotonic_nanoseconds / nanoseconds_per_second);
    wake.tv_nsec = static_cast<long>(_monotonic_nanoseconds % nanoseconds_per_second);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR)
    {
    }
}
} // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* _frequency)
{
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
    if (_frequency == nullptr || !state.counter_present)
        return FALSE;
    _frequency->QuadPart = nanoseconds_per_second;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* _count)
{
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
    if (_count == nullptr || !state.counter_present)
        return FALSE;
    _count->QuadPart = state.fake_counter ? state.fake_counter_ticks : ClockNanoseconds(state);
    return TRUE;
}

DWORD timeGetTime()
{
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
    if (state.fake_milliseconds)
        return state.fake_milliseconds_value;
    return static_cast<DWORD>(ClockNanoseconds(state) / nanoseconds_per_millisecond);
}

void AdvanceFrameClock()
{
    // A held frame waits for the test, which then stands for the display's refresh.
    frame_gate_c& gate = FrameGate();
    const bool held = gate.Holds();
    clock_state_c& state = State();
    std::int64_t wake = 0;
    {
        scoped_lock_c<mutex_c> guard(state.lock);
        if (state.frame_step != 0 && state.last_frame_end != 0 && !held)
        {
            wake = state.last_frame_end + state.frame_step;
            ++state.paced_frames;
        }
    }
    // A frame shorter than its step waits for the rest, as a display's refresh would hold it: the
    // program then never plays faster than real time, only slower where frames take longer.
    if (wake > MonotonicNanoseconds())
        SleepUntil(wake);
    gate.Pass();
    scoped_lock_c<mutex_c> guard(state.lock);
    if (state.frame_step == 0)
        return;
    state.frame_clock = ClockNanoseconds(state) + state.frame_step;
    state.last_frame_end = MonotonicNanoseconds();
}

UINT timeBeginPeriod(UINT _period)
{
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
    ++state.begin_calls[Slot(_period)];
    if (_period == 0)
        return TIMERR_NOCANDO;
    ++state.open_periods[Slot(_period)];
    return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT _period)
{
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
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
    scoped_lock_c<mutex_c> guard(state.lock);
    state.counter_present = _present;
}

void SetFakePerformanceCounter(std::int64_t _ticks)
{
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
    state.fake_counter = true;
    state.fake_counter_ticks = _ticks;
}

void SetFakeMilliseconds(DWORD _milliseconds)
{
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
    state.fake_milliseconds = true;
    state.fake_milliseconds_value = _milliseconds;
}

unsigned BeginPeriodCalls(UINT _period)
{
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
    return state.begin_calls[Slot(_period)];
}

unsigned EndPeriodCalls(UINT _period)
{
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
    return state.end_calls[Slot(_period)];
}

unsigned PacedFrames()
{
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
    return state.paced_frames;
}

unsigned ReadFrameStep()
{
    const unsigned step = ParseFrameStep(std::getenv(frame_step_variable));
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
    state.UseFrameStep(step);
    return step;
}

void Restore()
{
    FrameGate().Forget();
    clock_state_c& state = State();
    scoped_lock_c<mutex_c> guard(state.lock);
    state.UseFrameStep(0);
    state.counter_present = true;
    state.fake_counter = false;
    state.fake_counter_ticks = 0;
    state.fake_milliseconds = false;
    state.fake_milliseconds_value = 0;
    state.begin_calls.fill(0);
    state.end_calls.fill(0);
    state.open_periods.fill(0);
    state.paced_frames = 0;
}
} // namespace win_time_test
