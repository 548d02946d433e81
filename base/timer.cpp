#include "base/timer.h"

#include "platform/win/win_time.h"

namespace
{
// Timers alive in the process; the millisecond clock's resolution is raised while any exists.
std::uint32_t living_timers = 0;
} // namespace

timer_c::timer_c()
{
    LARGE_INTEGER frequency{};
    // A zero frequency would make every reading a division by zero; treat it as no counter.
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
    {
        ticks_per_second = static_cast<double>(frequency.QuadPart);
        uses_performance_counter = true;
    }
    else
    {
        ticks_per_second = 1000.0;
        uses_performance_counter = false;
        if (living_timers == 0)
            timeBeginPeriod(1);
        last_milliseconds = timeGetTime();
        milliseconds = last_milliseconds;
    }
    start = reset_time = pause_start = Now();
    paused = false;
    ++living_timers;
}

// A copy is one more living timer; without this the destructors would count below zero and end
// the raised resolution while timers still run.
timer_c::timer_c(const timer_c& _timer)
    : start(_timer.start), reset_time(_timer.reset_time), pause_start(_timer.pause_start),
      ticks_per_second(_timer.ticks_per_second), uses_performance_counter(_timer.uses_performance_counter),
      paused(_timer.paused), last_milliseconds(_timer.last_milliseconds), milliseconds(_timer.milliseconds)
{
    ++living_timers;
}

timer_c::~timer_c()
{
    --living_timers;
    if (!uses_performance_counter && living_timers == 0)
        timeEndPeriod(1);
}

void timer_c::Reset()
{
    start = reset_time = pause_start = Now();
}

void timer_c::Pause()
{
    if (paused)
        return;
    pause_start = Now();
    paused = true;
}

void timer_c::Resume()
{
    if (!paused)
        return;
    start += Now() - pause_start;
    paused = false;
}

double timer_c::GetSeconds() const
{
    std::int64_t end = paused ? pause_start : Now();
    return static_cast<double>(end - start) / ticks_per_second;
}

std::int64_t timer_c::Now() const
{
    if (uses_performance_counter)
    {
        LARGE_INTEGER count{};
        QueryPerformanceCounter(&count);
        return count.QuadPart;
    }
    DWORD reading = timeGetTime();
    // Unsigned difference: correct across the 2^32 wrap.
    milliseconds += static_cast<DWORD>(reading - last_milliseconds);
    last_milliseconds = reading;
    return milliseconds;
}
