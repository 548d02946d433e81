// The game's clock for animation, input and level timing: elapsed seconds as a double, with
// pause and resume that lose no time.
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

class timer_c
{
public:
    // Starts running at the current time.
    timer_c();
    timer_c(const timer_c& _timer);
    timer_c& operator=(const timer_c& _timer) = default;
    ~timer_c();

    // Restarts from 0; a paused timer stays paused (at 0).
    void Reset();
    // Freezes the reading; pausing a paused timer changes nothing.
    void Pause();
    // Continues from the frozen reading; does nothing when running.
    void Resume();
    // Elapsed seconds without the paused time.
    double GetSeconds() const;
    // Current tick count of this timer's source.
    std::int64_t Now() const;

private:
    std::int64_t start;
    std::int64_t reset_time;
    std::int64_t pause_start;
    double ticks_per_second;
    bool uses_performance_counter;
    bool paused;

    // The millisecond clock wraps after 49.7 days; these extend its readings to 64 bits so a
    // timer running across the wrap keeps counting forward.
    mutable DWORD last_milliseconds = 0;
    mutable std::int64_t milliseconds = 0;
};
