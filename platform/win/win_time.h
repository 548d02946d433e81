// The multimedia clock and the performance counter, kept with their Windows shapes so that the
// timer code reads the same on every platform. Both run from the monotonic clock here.
//
// With TOVRANE_FRAME_STEP_MS set to a whole number of milliseconds (1 to 1000), both clocks count
// presented frames instead: they stand still between two calls of AdvanceFrameClock and move on by
// exactly that step at each, so whatever the program times by them (a level's clock, animations,
// fades) takes the same number of frames on a fast machine and a slow one. A frame then also lasts
// at least its step in real time, so the program never runs ahead of the wall clock. Sleep, the
// threads and the sound output keep real time.
//
// With TOVRANE_FRAME_GATE naming a Unix socket where a test listens, each presented frame is also
// held until the test lets it go (see AdvanceFrameClock): the test then decides what happens
// between two frames, however fast the machine runs.
//
// The win_time_test functions let a test replace the clocks with values it sets itself and watch
// the requests for timer resolution, so timer behaviour can be checked without waiting.
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;

// Ticks per second of QueryPerformanceCounter; FALSE when there is no performance counter.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* _frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* _count);

// Milliseconds of the monotonic clock, wrapping at 2^32 like the Windows clock.
DWORD timeGetTime();

// Resolution requests change nothing here (the monotonic clock is always fine-grained), but the
// pairing is kept: a period of 0 is refused, and an end without a matching begin is refused.
UINT timeBeginPeriod(UINT _period);
UINT timeEndPeriod(UINT _period);

// One presented frame: with a fixed frame step the clocks move on by it, waiting first for the rest
// of the step in real time when the frame came sooner; without one, nothing happens. With a frame
// gate, it first waits until the display shows the frame, sends one byte to the gate and waits for
// one byte back (no real-time wait then); a gate that is closed or was never reached lets frames go.
void AdvanceFrameClock();

// The environment variable that asks for a fixed frame step.
constexpr const char* frame_step_variable = "TOVRANE_FRAME_STEP_MS";
// The environment variable that names the socket of a test's frame gate.
constexpr const char* frame_gate_variable = "TOVRANE_FRAME_GATE";

namespace win_time_test
{
// When false, QueryPerformanceFrequency and QueryPerformanceCounter fail.
void SetPerformanceCounterPresent(bool _present);
// From now on QueryPerformanceCounter reports _ticks (at the real frequency).
void SetFakePerformanceCounter(std::int64_t _ticks);
// From now on timeGetTime reports _milliseconds.
void SetFakeMilliseconds(DWORD _milliseconds);
// Calls of timeBeginPeriod / timeEndPeriod with this period since the last Restore.
unsigned BeginPeriodCalls(UINT _period);
unsigned EndPeriodCalls(UINT _period);
// Frames that a frame step held back in real time, or would have held back had they come sooner
// than their step: every frame after the first with a step, but a frame the gate holds.
unsigned PacedFrames();
// Reads TOVRANE_FRAME_STEP_MS again, as at the first reading of a clock; returns the step in
// milliseconds, 0 when the clocks keep real time (not set, or not a step from 1 to 1000).
unsigned ReadFrameStep();
// Real clocks, no frame step, performance counter present, call counts, paced frames and open
// periods cleared; the frame gate closed, its variable read again at the next frame.
void Restore();
} // namespace win_time_test
