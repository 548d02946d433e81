// The test's hold on the frames that TOVRANE_FRAME_GATE asks for: a connection to the Unix socket it
// names, made at the first frame. While the test holds the frames, the program says after each
// presented frame that it shows ('f') and waits for the test's answer: 'g' lets this one frame go,
// 'r' lets the frames run free. Running free, the program looks for the test's 'h' after each frame
// and holds the frames again from that frame on. Only the thread that presents uses it. A gate that
// cannot be reached, or that the test closes, lets every later frame go at once, so a program never
// waits for a test that has gone.
//
// The frame clock (win_time.h) passes the gate at each presented frame; nothing else uses it.
#pragma once

class frame_gate_c
{
public:
    ~frame_gate_c() { Close(); }

    // Whether the next frame waits for the test (before its first frame: whether it is asked to).
    bool Holds();
    // Closes the connection; the next frame reads the variable again.
    void Forget();
    // One presented frame.
    void Pass();

private:
    void Connect();
    bool Receive(char& _byte) const;
    void Close();

    bool tried = false;
    bool running_free = false;
    int connection = -1;
};

// The program's one gate.
frame_gate_c& FrameGate();
