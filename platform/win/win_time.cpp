#include "platform/win/win_time.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/win/win_window.h"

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
    // The fixed frame step in nanoseconds; 0 while the clocks keep real time.
    std::int64_t frame_step = 0;
    // The frame clock: the monotonic clock at its first reading, then one step a frame.
    bool frame_clock_started = false;
    std::int64_t frame_clock = 0;
    // When the last frame ended, in real time; 0 before the first.
    std::int64_t last_frame_end = 0;
    // Frames held back to their step in real time (or that would have been, had they come sooner).
    unsigned paced_frames = 0;

    clock_state_c() { UseFrameStep(ParseFrameStep(std::getenv(frame_step_variable))); }

    void UseFrameStep(unsigned _milliseconds)
    {
        frame_step = static_cast<std::int64_t>(_milliseconds) * nanoseconds_per_millisecond;
        frame_clock_started = false;
        frame_clock = 0;
        last_frame_end = 0;
    }
};

// The test's hold on the frames that TOVRANE_FRAME_GATE asks for: a connection to the Unix socket it
// names, made at the first frame. While the test holds the frames, the program says after each
// presented frame that it shows ('f') and waits for the test's answer: 'g' lets this one frame go,
// 'r' lets the frames run free. Running free, the program looks for the test's 'h' after each frame
// and holds the frames again from that frame on. Only the thread that presents uses it. A gate that
// cannot be reached, or that the test closes, lets every later frame go at once, so a program never
// waits for a test that has gone.
class frame_gate_c
{
public:
    ~frame_gate_c() { Close(); }

    // Whether the next frame waits for the test (before its first frame: whether it is asked to).
    bool Holds()
    {
        if (!tried)
            Connect();
        return connection >= 0 && !running_free;
    }

    // Closes the connection; the next frame reads the variable again.
    void Forget()
    {
        Close();
        tried = false;
        running_free = false;
    }

    // One presented frame.
    void Pass()
    {
        if (!tried)
            Connect();
        if (connection < 0)
            return;
        if (running_free)
        {
            char byte = 0;
            const ssize_t got = recv(connection, &byte, 1, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                Close();
            if (got != 1 || byte != 'h')
                return;
            running_free = false;
        }
        // The test reads the screen through its own connection to the display: the picture must
        // have reached the server before the test hears of it.
        SyncWithDisplay();
        char byte = 'f';
        if (send(connection, &byte, 1, MSG_NOSIGNAL) != 1 || !Receive(byte))
        {
            Close();
            return;
        }
        running_free = byte == 'r';
    }

private:
    void Connect()
    {
        tried = true;
        const char* path = std::getenv(frame_gate_variable);
        if (path == nullptr || *path == 0)
            return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::strlen(path) >= sizeof(address.sun_path))
        {
            std::fprintf(stderr, "%s=%s: the path is too long for a socket; frames are not held.\n",
                         frame_gate_variable, path);
            return;
        }
        std::memcpy(address.sun_path, path, std::strlen(path) + 1);
        connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connection >= 0 &&
            connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return;
        std::fprintf(stderr, "%s=%s: %s; frames are not held.\n", frame_gate_variable, path,
                     std::strerror(errno));
        Close();
    }

    bool Receive(char& _byte) const
    {
        for (;;)
        {
            const ssize_t got = recv(connection, &_byte, 1, 0);
            if (got == 1)
                return true;
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
    }

    void Close()
    {
        if (connection >= 0)
            close(connection);
        connection = -1;
    }

    bool tried = false;
    bool running_free = false;
    int connection = -1;
};

frame_gate_c& Gate()
{
    static frame_gate_c gate;
    return gate;
}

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

// What both clocks read, in nanoseconds; the caller holds the lock.
std::int64_t ClockNanoseconds(clock_state_c& _state)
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
    _count->QuadPart = state.fake_counter ? state.fake_counter_ticks : ClockNanoseconds(state);
    return TRUE;
}

DWORD timeGetTime()
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.fake_milliseconds)
        return state.fake_milliseconds_value;
    return static_cast<DWORD>(ClockNanoseconds(state) / nanoseconds_per_millisecond);
}

void AdvanceFrameClock()
{
    // A held frame waits for the test, which then stands for the display's refresh.
    frame_gate_c& gate = Gate();
    const bool held = gate.Holds();
    clock_state_c& state = State();
    std::int64_t wake = 0;
    {
        std::lock_guard<std::mutex> guard(state.lock);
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
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.frame_step == 0)
        return;
    state.frame_clock = ClockNanoseconds(state) + state.frame_step;
    state.last_frame_end = MonotonicNanoseconds();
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

unsigned PacedFrames()
{
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.paced_frames;
}

unsigned ReadFrameStep()
{
    const unsigned step = ParseFrameStep(std::getenv(frame_step_variable));
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.UseFrameStep(step);
    return step;
}

void Restore()
{
    Gate().Forget();
    clock_state_c& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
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
