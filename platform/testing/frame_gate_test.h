// A test's hold on the frames of a program it starts with TOVRANE_FRAME_GATE set to Path(): the
// program presents a frame, then waits until the test lets it go on. Between two frames the test
// reads the screen and gives its input, so what the program sees of the test (and the test of the
// program) is the same on a fast machine and a slow or busy one. Together with a fixed frame step
// (TOVRANE_FRAME_STEP_MS), a level's clock then counts the test's steps.
//
// Input given through the X server between two frames (xdotool, which waits for the server before
// it ends) reaches the program before its next frame: the server hands the events to the
// program's connection before it answers xdotool's last request.
#pragma once

#include <cstdint>
#include <string>

namespace frame_gate_test
{
class frame_gate_c
{
public:
    // Listens at _path, a socket file made anew (at most 107 bytes long).
    explicit frame_gate_c(std::string _path);
    // Closing the gate lets the program's frames go from then on.
    ~frame_gate_c();
    frame_gate_c(const frame_gate_c&) = delete;
    frame_gate_c& operator=(const frame_gate_c&) = delete;

    const std::string& Path() const { return path; }
    // Whether the socket listens; a reason is on stderr when it does not.
    bool Listening() const { return listener >= 0; }

    // Lets the frame that shows go (or stops the frames running free) and waits until the next one
    // shows. False once the program has ended or no frame came within _wall_seconds, a limit that
    // only a program that hangs reaches.
    bool Step(double _wall_seconds = 300.0);
    // Steps up to _frames frames; false as soon as a step fails.
    bool Steps(int _frames, double _wall_seconds = 300.0);
    // Lets the frames run free, as without a gate, until the next Step. Before the program's first
    // frame, waits for it as Step does; false where Step would be.
    bool RunFree(double _wall_seconds = 300.0);

    // Frames the test has seen show since the program started.
    std::uint64_t Frames() const { return frames; }

private:
    bool Accept(double _wall_seconds);
    bool Send(char _byte);
    bool ReceiveFrame(double _wall_seconds);

    std::string path;
    int listener = -1;
    int connection = -1;
    // A frame shows and waits for the test's answer.
    bool holding = false;
    bool running_free = false;
    std::uint64_t frames = 0;
};
} // namespace frame_gate_test
