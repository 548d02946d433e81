/*
 * Opens an SDL audio device that pulls 16-bit frames from a render function, and falls back to
 * SDL's dummy driver when no real one works. Open and Close share one process-wide subsystem
 * record, whose lock guards the count of open devices and the note of which driver runs. Callback
 * turns SDL's byte length into frames, so 4096 bytes of 16-bit stereo ask for 1024.
 */
#include "platform/dsound/dsound_output.h"

#include <SDL.h>

#include "platform/dsound/dsound_mix.h"
#include "platform/win/thread_safety.h"

namespace
{
// SDL's audio subsystem is shared by every device: the first to open starts it, the last to close
// ends it.
struct subsystem_c
{
    mutex_c lock;
    int users GUARDED_BY(lock) = 0;
    bool dummy GUARDED_BY(lock) = false;
};
subsystem_c subsystem;

void QuitSubsystem() REQUIRES(subsystem.lock)
{
    // SDL_AudioInit bypasses SDL's subsystem counting, so a dummy start is ended with
    // SDL_AudioQuit.
    subsystem.dummy ? SDL_AudioQuit() : SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
} // namespace

bool audio_output_c::Open(render_t _render, void* _user)
{
    render = _render;
    user = _user;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(dsound_mix::output_rate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(dsound_mix::output_channels);
    wanted.samples = 1024;
    wanted.callback = Callback;
    wanted.userdata = this;

    scoped_lock_c<mutex_c> guard(subsystem.lock);
    if (subsystem.users == 0)
    {
        subsystem.dummy = false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            // No real output: the dummy driver consumes the mix at the real pace.
            if (SDL_AudioInit("dummy") != 0)
            {
                return false;
            }
            subsystem.dummy = true;
        }
    }
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    // The driver is swapped only while no device is open, since ending the subsystem would close
    // the others' devices.
    if (device == 0 && !subsystem.dummy && subsystem.users == 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (SDL_AudioInit("dummy") != 0)
        {
            return false;
        }
        subsystem.dummy = true;
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    }
    if (device == 0)
    {
        if (subsystem.users == 0)
        {
            QuitSubsystem();
        }
        return false;
    }
    ++subsystem.users;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void audio_output_c::Close()
{
    if (device == 0)
    {
        return;
    }
    // Closing waits for a running callback, so it comes before the count that may end SDL's audio.
    SDL_CloseAudioDevice(device);
    device = 0;
    scoped_lock_c<mutex_c> guard(subsystem.lock);
    if (--subsystem.users == 0)
    {
        QuitSubsystem();
    }
}

void audio_output_c::Callback(void* _output, std::uint8_t* _stream, int _length)
{
    auto* output = static_cast<audio_output_c*>(_output);
    const std::uint32_t frame_bytes = dsound_mix::output_channels * sizeof(std::int16_t);
    output->render(output->user, reinterpret_cast<std::int16_t*>(_stream),
                   static_cast<std::uint32_t>(_length) / frame_bytes);
}
