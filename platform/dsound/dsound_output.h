// A device's audio output: an SDL audio device at the mixer's output rate whose callback asks for
// the next frames. When no real output opens, SDL's dummy driver consumes the mix at the real
// pace, so a machine without sound still runs.
#pragma once

#include <cstdint>

class audio_output_c
{
public:
    // Fills _out with _frames interleaved stereo frames; runs on SDL's audio thread.
    using render_t = void (*)(void* _user, std::int16_t* _out, std::uint32_t _frames);

    audio_output_c() = default;
    audio_output_c(const audio_output_c&) = delete;
    audio_output_c& operator=(const audio_output_c&) = delete;
    ~audio_output_c() { Close(); }

    // Opens the output and starts the callback.
    bool Open(render_t _render, void* _user);
    // Stops the callback (waiting for a running one to return) and closes the output.
    void Close();

private:
    static void Callback(void* _output, std::uint8_t* _stream, int _length);

    std::uint32_t device = 0;
    render_t render = nullptr;
    void* user = nullptr;
};
