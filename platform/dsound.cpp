/*
 * Implements DirectSound in software: playing buffers are summed as floats into one stereo 16-bit
 * stream, which SDL plays or a test pulls. Calls change buffer and listener state under the lock
 * of the device, and the SDL callback takes the same lock to run Render, which mixes, previews
 * some frames ahead and limits the sum. 3D settings wait in a pending copy until they are applied
 * at once or committed, and the mixer reads the committed copy. Buffers and the listener keep
 * their device alive through its reference count. A recorder can log calls and replace their
 * results.
 */
#include "platform/dsound.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/dsound_test.h"

// QueryInterface tells interfaces apart by comparing these values, so what matters is that they
// differ from each other and that callers use the same constants.
const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IDirectSoundBuffer = {0x7a3b0001, 0x5c1e, 0x4d2a, {0x9f, 0x10, 0x01, 0, 0, 0, 0, 0x01}};
const GUID IID_IDirectSound3DListener = {0x7a3b0002, 0x5c1e, 0x4d2a, {0x9f, 0x10, 0x01, 0, 0, 0, 0, 0x02}};
const GUID IID_IDirectSound3DBuffer = {0x7a3b0003, 0x5c1e, 0x4d2a, {0x9f, 0x10, 0x01, 0, 0, 0, 0, 0x03}};
const GUID IID_IDirectSoundNotify = {0x7a3b0004, 0x5c1e, 0x4d2a, {0x9f, 0x10, 0x01, 0, 0, 0, 0, 0x04}};
const GUID IID_IKsPropertySet = {0x7a3b0005, 0x5c1e, 0x4d2a, {0x9f, 0x10, 0x01, 0, 0, 0, 0, 0x05}};
const GUID DSPROPSETID_EAX_ReverbProperties = {
    0x4a4e6fc1, 0xc341, 0x11d1, {0xb7, 0x3a, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// DirectSoundCreate takes this value, like a null pointer, as the default device.
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace
{
// In metres per second, so positions count as metres and velocities as metres per second in the
// Doppler shift.
constexpr float speed_of_sound = 343.3f;
constexpr double half_pi = 1.57079632679489661923;

// This flag and the recorder below are read in DirectSoundCreate, so a change affects only devices
// created afterwards.
bool manual_output = false;
// Not owned. A device keeps the pointer for its whole life and logs its last release through it,
// so the recorder must outlive the device.
dsound_test::recorder_c* installed_recorder = nullptr;

// One argument of a recorded call as text.
void Put(std::ostringstream& _out, const void* _pointer)
{
    // The address itself would differ from run to run and make logs impossible to compare, so the
    // text tells only whether the pointer is set.
    _out << (_pointer != nullptr ? "ptr" : "null");
}
void Put(std::ostringstream& _out, float _value)
{
    _out << _value;
}
void Put(std::ostringstream& _out, DWORD _value)
{
    _out << _value;
}
void Put(std::ostringstream& _out, LONG _value)
{
    _out << _value;
}

// Builds the log text of a call, such as "IDirectSoundBuffer::Play(0, 0, 1)". The fold prints each
// argument with the Put overload for its type and sets the separator after it, so the first has no
// comma before it and a call without arguments ends in "()".
template <class... A> std::string CallLine(const char* _call, const A&... _arguments)
{
    std::ostringstream out;
    out << _call << "(";
    const char* separator = "";
    ((out << separator, Put(out, _arguments), separator = ", "), ...);
    // With no arguments the fold is empty and the separator would count as unused; this keeps the
    // compiler from warning.
    static_cast<void>(separator);
    out << ")";
    return out.str();
}

struct vec_c
{
    float x = 0, y = 0, z = 0;
};
vec_c Sub(const vec_c& _a, const vec_c& _b)
{
    return {_a.x - _b.x, _a.y - _b.y, _a.z - _b.z};
}
float Dot(const vec_c& _a, const vec_c& _b)
{
    return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z;
}
// For top (0, 1, 0) and front (0, 0, 1) the result is (1, 0, 0), the direction Period takes as the
// listener's right.
vec_c Cross(const vec_c& _a, const vec_c& _b)
{
    return {_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x};
}
vec_c Scale(const vec_c& _a, float _s)
{
    return {_a.x * _s, _a.y * _s, _a.z * _s};
}
float Length(const vec_c& _a)
{
    return std::sqrt(Dot(_a, _a));
}
// A zero vector has no direction and would divide by zero, so the fallback is returned in its
// place, unscaled.
vec_c Normalized(const vec_c& _a, const vec_c& _fallback)
{
    float length = Length(_a);
    return length > 0.0f ? Scale(_a, 1.0f / length) : _fallback;
}

// The default listener stands at the origin, looks along +z and has +y above it. listener_c holds
// two of these, one pending and one committed.
struct listener_state_c
{
    vec_c position;
    vec_c velocity;
    vec_c front{0, 0, 1};
    vec_c top{0, 1, 0};
    float doppler = DS3D_DEFAULTDOPPLERFACTOR;
    float rolloff = DS3D_DEFAULTROLLOFFFACTOR;
};

// Gain is full up to min_distance, falls from there on and stops falling at max_distance. Each
// buffer holds a pending and a committed copy.
struct source_state_c
{
    vec_c position;
    vec_c velocity;
    float min_distance = DS3D_DEFAULTMINDISTANCE;
    float max_distance = DS3D_DEFAULTMAXDISTANCE;
    DWORD mode = DS3DMODE_NORMAL;
};

// Accepts just the layouts that Accumulate can read. The block align must match exactly, as it is
// later used to step through the samples: stereo at 16 bits needs 2 * 16 / 8 = 4. The byte rate
// and cbSize are not looked at here.
bool IsValidPcm(const WAVEFORMATEX& _format)
{
    return _format.wFormatTag == WAVE_FORMAT_PCM && (_format.nChannels == 1 || _format.nChannels == 2) &&
           (_format.wBitsPerSample == 8 || _format.wBitsPerSample == 16) &&
           _format.nSamplesPerSec >= DSBFREQUENCY_MIN && _format.nSamplesPerSec <= DSBFREQUENCY_MAX &&
           _format.nBlockAlign == _format.nChannels * _format.wBitsPerSample / 8;
}

// Sample memory; duplicates share it.
struct memory_c
{
    // Sized once at creation and not resized later. For the primary buffer it stays empty and the
    // format stays zero.
    std::vector<std::uint8_t> bytes;
    WAVEFORMATEX format{};
};

class device_c;

// One object behind four interfaces, with one reference count for all of them. The device lists
// its buffers by raw pointer while each buffer holds a reference on the device, so a buffer must
// leave that list before it is deleted. The device lock guards the playing state, the settings and
// the sample bytes; the reference count is atomic and needs no lock.
class buffer_c final : public IDirectSoundBuffer,
                       public IDirectSound3DBuffer,
                       public IDirectSoundNotify,
                       public IKsPropertySet
{
public:
    buffer_c(device_c* _device, DWORD _flags, std::shared_ptr<memory_c> _memory);
    ~buffer_c();

    HRESULT QueryInterface(REFIID _iid, void** _object) override;
    ULONG AddRef() override { return ++references; }
    ULONG Release() override;

    HRESULT GetCaps(LPDSBCAPS _caps) override;
    HRESULT GetCurrentPosition(LPDWORD _play_cursor, LPDWORD _write_cursor) override;
    HRESULT GetFormat(LPWAVEFORMATEX _format, DWORD _size_allocated, LPDWORD _size_written) override;
    HRESULT GetVolume(LPLONG _volume) override;
    HRESULT GetPan(LPLONG _pan) override;
    HRESULT GetFrequency(LPDWORD _frequency) override;
    HRESULT GetStatus(LPDWORD _status) override;
    HRESULT Lock(DWORD _offset, DWORD _bytes, LPVOID* _audio1, LPDWORD _bytes1, LPVOID* _audio2,
                 LPDWORD _bytes2, DWORD _flags) override;
    HRESULT Play(DWORD _reserved, DWORD _priority, DWORD _flags) override;
    HRESULT SetCurrentPosition(DWORD _position) override;
    HRESULT SetFormat(LPCWAVEFORMATEX _format) override;
    HRESULT SetVolume(LONG _volume) override;
    HRESULT SetPan(LONG _pan) override;
    HRESULT SetFrequency(DWORD _frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID _audio1, DWORD _bytes1, LPVOID _audio2, DWORD _bytes2) override;
    HRESULT Restore() override;

    HRESULT GetMinDistance(D3DVALUE* _distance) override;
    HRESULT GetMaxDistance(D3DVALUE* _distance) override;
    HRESULT GetPosition(D3DVECTOR* _position) override;
    HRESULT GetVelocity(D3DVECTOR* _velocity) override;
    HRESULT GetMode(LPDWORD _mode) override;
    HRESULT SetMinDistance(D3DVALUE _distance, DWORD _apply) override;
    HRESULT SetMaxDistance(D3DVALUE _distance, DWORD _apply) override;
    HRESULT SetPosition(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply) override;
    HRESULT SetVelocity(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply) override;
    HRESULT SetMode(DWORD _mode, DWORD _apply) override;

    HRESULT SetNotificationPositions(DWORD _count, LPCDSBPOSITIONNOTIFY _positions) override;

    HRESULT Get(REFGUID _set, ULONG _id, LPVOID _instance, ULONG _instance_length, LPVOID _data,
                ULONG _data_length, ULONG* _returned) override;
    HRESULT Set(REFGUID _set, ULONG _id, LPVOID _instance, ULONG _instance_length, LPVOID _data,
                ULONG _data_length) override;
    HRESULT QuerySupport(REFGUID _set, ULONG _id, ULONG* _support) override;

    bool IsPrimary() const { return (flags & DSBCAPS_PRIMARYBUFFER) != 0; }

    // Mixing, under the device lock. Mix adds the next _frames frames and moves the play cursor
    // (notifications and the stop at the end included); Preview adds the frames that would follow
    // if nothing changed, and moves nothing.
    void Mix(float* _accumulator, std::uint32_t _frames, const listener_state_c& _listener);
    void Preview(float* _accumulator, std::uint32_t _frames, const listener_state_c& _listener) const;
    // The caller must hold the device lock, as CommitDeferredSettings does for all buffers at
    // once.
    void Commit() { committed = pending; }

    device_c* device;
    DWORD flags;
    std::shared_ptr<memory_c> memory;

private:
    template <class... A> bool Hook(const char* _call, HRESULT& _result, const A&... _arguments);
    HRESULT Set3D(const char* _call, DWORD _apply, void (*_change)(source_state_c&, const float*),
                  const float* _values, int _count);
    // Needs the device lock held, since it walks the notification list.
    void SignalStop();
    // Gains and source frames per output frame of this period.
    struct period_c
    {
        float gain_left;
        float gain_right;
        std::uint64_t step; // source frames per output frame, in units of 2^-32
    };
    period_c Period(const listener_state_c& _listener) const;
    // Adds _frames frames read from (_frame, _fraction) on, which it moves; returns the source
    // frames passed. A buffer that does not loop ends (_ended) at its last frame, with the cursor
    // back at 0.
    std::uint64_t Accumulate(float* _accumulator, std::uint32_t _frames, const period_c& _period,
                             std::uint64_t& _frame, std::uint64_t& _fraction, bool& _ended) const;
    DWORD Bytes() const { return static_cast<DWORD>(memory->bytes.size()); }
    // This is 0 for the primary buffer, whose format is empty, so code that divides by it must
    // turn the primary away first.
    DWORD Align() const { return memory->format.nBlockAlign; }

    std::atomic<ULONG> references{1};
    // Set by Play; cleared by Stop and by Mix when a sound that does not loop reaches its end.
    bool playing = false;
    bool looping = false;
    // The play cursor in whole source frames; times Align() it is the byte offset that callers
    // see.
    std::uint64_t frame = 0;
    std::uint64_t fraction = 0; // of a source frame, in units of 2^-32
    // Volume and pan are in hundredths of a decibel, with 0 for no change. The volume of the
    // primary buffer is kept in the device's master_volume instead.
    LONG volume = 0;
    LONG pan = 0;
    // 0 stands for the rate of the sample format.
    DWORD frequency = 0;
    // Setters write here first. The mixer and the getters read the committed copy, so a deferred
    // value is neither heard nor reported before the commit.
    source_state_c pending;
    source_state_c committed;
    std::vector<DSBPOSITIONNOTIFY> notifications;
    // The copy that Lock hands out. Its address also serves Unlock as proof that the caller
    // returns the right region.
    std::vector<std::uint8_t> staging;
    DWORD locked_offset = 0;
    bool locked = false;
};

// A member of its device without a reference count of its own. AddRef and Release go to the
// device, so holding the listener keeps the whole device and its output alive.
class listener_c final : public IDirectSound3DListener
{
public:
    explicit listener_c(device_c* _device) : device(_device) {}

    HRESULT QueryInterface(REFIID _iid, void** _object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetDopplerFactor(D3DVALUE* _factor) override;
    HRESULT GetRolloffFactor(D3DVALUE* _factor) override;
    HRESULT GetPosition(D3DVECTOR* _position) override;
    HRESULT GetVelocity(D3DVECTOR* _velocity) override;
    HRESULT GetOrientation(D3DVECTOR* _front, D3DVECTOR* _top) override;
    HRESULT SetDopplerFactor(D3DVALUE _factor, DWORD _apply) override;
    HRESULT SetRolloffFactor(D3DVALUE _factor, DWORD _apply) override;
    HRESULT SetPosition(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply) override;
    HRESULT SetVelocity(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply) override;
    HRESULT SetOrientation(D3DVALUE _front_x, D3DVALUE _front_y, D3DVALUE _front_z, D3DVALUE _top_x,
                           D3DVALUE _top_y, D3DVALUE _top_z, DWORD _apply) override;
    HRESULT CommitDeferredSettings() override;

    listener_state_c pending;
    listener_state_c committed;

private:
    template <class F> HRESULT Change(DWORD _apply, F _change);

    device_c* device;
};

// Owns the output, the listener and the limiter's state, but not the buffers, which it only lists.
// It starts with one reference for its creator and gets one more from each buffer, so it cannot be
// destroyed while a buffer still exists.
class device_c final : public IDirectSound
{
public:
    explicit device_c(dsound_test::recorder_c* _recorder) : recorder(_recorder), listener(this) {}
    ~device_c();

    bool OpenOutput();

    HRESULT QueryInterface(REFIID _iid, void** _object) override;
    ULONG AddRef() override { return ++references; }
    ULONG Release() override;

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC _description, LPDIRECTSOUNDBUFFER* _buffer,
                              LPUNKNOWN _outer) override;
    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER _original, LPDIRECTSOUNDBUFFER* _duplicate) override;
    HRESULT SetCooperativeLevel(HWND _window, DWORD _level) override;
    HRESULT Compact() override;

    // True means that a scripted result was stored in _result, which callers normally return
    // without doing the work; false leaves _result unset. Call it without holding the device lock:
    // the recorder runs its observer in here, and an observer that calls back into the device
    // would deadlock.
    template <class... A> bool Hook(const char* _call, HRESULT& _result, const A&... _arguments)
    {
        return recorder != nullptr && recorder->Record(_call, CallLine(_call, _arguments...), _result);
    }

    void Render(std::uint32_t _frames, std::int16_t* _out);
    void Remove(buffer_c* _buffer);

    // Not recursive: a method that holds it must not call one that takes it, such as Remove or the
    // last Release of a buffer.
    std::mutex lock;
    dsound_test::recorder_c* recorder;
    listener_c listener;
    std::vector<buffer_c*> buffers;
    // Also listed in buffers. It holds no reference; Remove clears it, so a later request creates
    // a new primary.
    buffer_c* primary = nullptr;
    LONG master_volume = 0;
    // Stereo at 16 bits has 4 bytes per frame, and 22050 * 4 = 88200 bytes per second.
    WAVEFORMATEX primary_format{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    // 0 until SetCooperativeLevel succeeds, and CreateSoundBuffer refuses to work until then.
    DWORD cooperative_level = 0;
    std::uint64_t rendered_frames = 0;

private:
    static void Callback(void* _device, Uint8* _stream, int _length);

    // Converts the first _frames frames of the accumulator to the output through the limiter.
    void Limit(std::uint32_t _frames, float _master, std::int16_t* _out);

    std::atomic<ULONG> references{1};
    // This and limiter_bound are scratch space for one period, kept as members so that later
    // periods can reuse the storage.
    std::vector<float> accumulator;
    std::vector<float> limiter_bound;
    float limiter_gain = 1.0f;
    SDL_AudioDeviceID output = 0;
};

// ---- device ----

std::mutex sdl_lock;
// Counts the devices with an open output. The first one starts SDL audio and the last one shuts it
// down; sdl_lock guards the count.
int sdl_users = 0;
// Remembers how SDL audio was started, because the two ways are undone differently: SDL_AudioQuit
// for the dummy driver, SDL_QuitSubSystem for the normal start.
bool sdl_dummy = false;

// On failure output stays 0 and the user count is unchanged, so the destructor has nothing to
// undo.
bool device_c::OpenOutput()
{
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(dsound_test::output_rate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(dsound_test::output_channels);
    wanted.samples = 1024;
    wanted.callback = Callback;
    wanted.userdata = this;

    std::lock_guard<std::mutex> guard(sdl_lock);
    // With another device open, SDL audio already runs and its driver choice is kept.
    if (sdl_users == 0)
    {
        sdl_dummy = false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            // No real output: the dummy driver consumes the mix at the real pace.
            if (SDL_AudioInit("dummy") != 0)
            {
                return false;
            }
            sdl_dummy = true;
        }
    }
    // No obtained format is asked for and no changes are allowed, so SDL converts where the
    // hardware differs and the callback gets exactly the wanted layout.
    output = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    // The audio system started but no device would open, so the dummy driver gets a try. This is
    // done only without other users, because quitting the subsystem would take away their outputs.
    if (output == 0 && !sdl_dummy && sdl_users == 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (SDL_AudioInit("dummy") != 0)
        {
            return false;
        }
        sdl_dummy = true;
        output = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    }
    if (output == 0)
    {
        // Only a start made by this call is undone; with other users the system must keep running.
        if (sdl_users == 0)
        {
            sdl_dummy ? SDL_AudioQuit() : SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        return false;
    }
    ++sdl_users;
    // SDL opens a device paused. From here on the callback may run on SDL's own thread.
    SDL_PauseAudioDevice(output, 0);
    return true;
}

device_c::~device_c()
{
    if (output != 0)
    {
        // Closing ends the callback before the members it uses are destroyed. The device lock must
        // not be held here, since a running callback may be waiting for it.
        SDL_CloseAudioDevice(output);
        std::lock_guard<std::mutex> guard(sdl_lock);
        if (--sdl_users == 0)
        {
            sdl_dummy ? SDL_AudioQuit() : SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
}

void device_c::Callback(void* _device, Uint8* _stream, int _length)
{
    auto* device = static_cast<device_c*>(_device);
    std::lock_guard<std::mutex> guard(device->lock);
    // One frame is two 16-bit channels or 4 bytes, so a stream of 4096 bytes asks for 1024 frames.
    device->Render(static_cast<std::uint32_t>(_length) / 4, reinterpret_cast<std::int16_t*>(_stream));
}

void device_c::Render(std::uint32_t _frames, std::int16_t* _out)
{
    // This period, then the frames that would follow it if nothing changed: the limiter looks at
    // those to turn the gain down in time for a peak early in the next period.
    const std::uint32_t ahead = dsound_test::limiter_lookahead_frames;
    // Two interleaved floats per frame, cleared because mixing only adds. The previewed frames
    // follow directly after the period's own.
    accumulator.assign((static_cast<std::size_t>(_frames) + ahead) * 2, 0.0f);
    for (buffer_c* buffer : buffers)
    {
        // The primary buffer has no samples and a block align of 0, which Mix would divide by if
        // the primary were playing.
        if (!buffer->IsPrimary())
        {
            buffer->Mix(accumulator.data(), _frames, listener.committed);
        }
    }
    // Each cursor now stands on the first frame of the next period, so the preview continues
    // exactly where the mix ended. A buffer that has just ended adds nothing.
    for (buffer_c* buffer : buffers)
    {
        if (!buffer->IsPrimary())
        {
            buffer->Preview(accumulator.data() + static_cast<std::size_t>(_frames) * 2, ahead,
                            listener.committed);
        }
    }
    // Hundredths of a decibel to a factor: 0 gives 1, and -2000 gives 10^-1 = 0.1.
    float master = static_cast<float>(std::pow(10.0, master_volume / 2000.0));
    Limit(_frames, master, _out);
    rendered_frames += _frames;
}

// The output limiter. A mix whose every sample fits the 16-bit range leaves at unit gain, bit for
// bit. Where the sum would leave the range, one gain for both channels brings its peaks down to
// the ceiling instead of cutting them flat: it falls along a straight line of at most
// limiter_attack_step per frame, starting early enough (the period and the frames previewed
// after it are known in advance) to reach each peak's gain at that peak, and it rises again by
// limiter_release_db_per_second. Only a peak that no earlier period could foresee (a sound
// started at this period's first frames) makes it fall faster. The gain carries from period to
// period; nothing else is read, so the same calls give the same samples.
void device_c::Limit(std::uint32_t _frames, float _master, std::int16_t* _out)
{
    const std::size_t total = accumulator.size() / 2;
    // The gain each frame needs: 1 when both channels fit, else the ceiling over the larger one.
    limiter_bound.resize(total);
    for (std::size_t i = 0; i < total; ++i)
    {
        const float left = accumulator[2 * i] * _master;
        const float right = accumulator[2 * i + 1] * _master;
        // The limits lie half a step outside the 16-bit range because the output is rounded:
        // 32767.4 still becomes 32767, while 32767.5 would become 32768.
        const bool fits = left > -32768.5f && left < 32767.5f && right > -32768.5f && right < 32767.5f;
        // The larger channel decides for both, which keeps their balance: 65536 on the left and
        // 1000 on the right both get ceiling / 65536.
        limiter_bound[i] =
            fits ? 1.0f : dsound_test::limiter_ceiling / std::max(std::fabs(left), std::fabs(right));
    }
    // From the end back: the most each frame may have so that the gain can still fall to every
    // later bound at the attack's pace.
    float bound = 1.0f;
    // If frame 10 needs 0.5 and the attack step is s, frame 9 may have at most 0.5 + s and frame 8
    // at most 0.5 + 2s, unless their own bounds are lower. Going backwards lets one pass settle
    // all of them.
    for (std::size_t i = total; i-- > 0;)
    {
        bound = std::min(limiter_bound[i], bound + dsound_test::limiter_attack_step);
        limiter_bound[i] = bound;
    }
    // The release as one factor per frame. Applied output_rate times it adds up to the decibels of
    // one second; it is computed once, on the first call.
    static const float release = static_cast<float>(
        std::pow(10.0, dsound_test::limiter_release_db_per_second / 20.0 / dsound_test::output_rate));
    float gain = limiter_gain;
    // Only the period itself is written. The previewed frames have already had their effect
    // through the bounds and are mixed again in the next period.
    for (std::size_t i = 0; i < _frames; ++i)
    {
        // Falling follows the bound at once, while rising is held to the release factor. From a
        // gain of 0.5 with a bound of 1, the next gain is 0.5 * release; the last term stops the
        // rise at unit gain.
        gain = std::min({limiter_bound[i], gain * release, 1.0f});
        for (std::size_t c = 2 * i; c < 2 * i + 2; ++c)
        {
            const float value = std::nearbyint(accumulator[c] * _master * gain);
            // The gain keeps every value inside the range; the clamp only guards the conversion.
            _out[c] = static_cast<std::int16_t>(std::clamp(value, -32768.0f, 32767.0f));
        }
    }
    limiter_gain = gain;
}

// Taking the lock waits for a mix in progress. Once this returns the mixer can no longer reach the
// buffer, and it may be deleted.
void device_c::Remove(buffer_c* _buffer)
{
    std::lock_guard<std::mutex> guard(lock);
    buffers.erase(std::remove(buffers.begin(), buffers.end(), _buffer), buffers.end());
    if (primary == _buffer)
    {
        primary = nullptr;
    }
}

HRESULT device_c::QueryInterface(REFIID _iid, void** _object)
{
    if (_object == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    if (_iid == IID_IUnknown)
    {
        AddRef();
        *_object = static_cast<IDirectSound*>(this);
        return DS_OK;
    }
    *_object = nullptr;
    return E_NOINTERFACE;
}

ULONG device_c::Release()
{
    // The count is atomic, so when several threads release at once exactly one of them sees 0 and
    // deletes.
    ULONG left = --references;
    if (left == 0)
    {
        // Logged only when the device goes, so that tests see when the sound device ends.
        HRESULT ignored;
        // A scripted result changes nothing here, as the device is deleted either way.
        Hook("IDirectSound::Release", ignored);
        delete this;
    }
    return left;
}

HRESULT device_c::CreateSoundBuffer(LPCDSBUFFERDESC _description, LPDIRECTSOUNDBUFFER* _buffer,
                                    LPUNKNOWN _outer)
{
    HRESULT result;
    // The hook runs before the arguments are checked, so a null description is logged as flags 0
    // and size 0.
    if (Hook("IDirectSound::CreateSoundBuffer", result, _description != nullptr ? _description->dwFlags : 0u,
             _description != nullptr ? _description->dwBufferBytes : 0u))
    {
        // A scripted result creates no buffer, even if it is DS_OK, and the caller's pointer is
        // cleared.
        if (_buffer != nullptr)
        {
            *_buffer = nullptr;
        }
        return result;
    }
    if (_description == nullptr || _buffer == nullptr || _outer != nullptr ||
        _description->dwSize != sizeof(DSBUFFERDESC))
    {
        return DSERR_INVALIDPARAM;
    }
    *_buffer = nullptr;
    DWORD flags = _description->dwFlags;
    // 0 means that no cooperative level was set yet, which must happen before a buffer of either
    // kind is created.
    if (cooperative_level == 0)
    {
        return DSERR_PRIOLEVELNEEDED;
    }
    // The primary stands for the mixed output, so it takes neither a size nor a format here; its
    // format can be changed later with SetFormat.
    if ((flags & DSBCAPS_PRIMARYBUFFER) != 0)
    {
        if (_description->dwBufferBytes != 0 || _description->lpwfxFormat != nullptr ||
            (flags & (DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY)) != 0)
        {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard<std::mutex> guard(lock);
        // A device has one primary. Further requests get the same object with one more reference,
        // and it keeps the flags it was first created with.
        if (primary != nullptr)
        {
            primary->AddRef();
            *_buffer = primary;
            return DS_OK;
        }
        // Creating it under the lock cannot deadlock: the constructor only raises the device's
        // atomic count. The reference it starts with goes to the caller.
        primary = new buffer_c(this, flags, std::make_shared<memory_c>());
        buffers.push_back(primary);
        *_buffer = primary;
        return DS_OK;
    }
    const WAVEFORMATEX* format = _description->lpwfxFormat;
    if (format == nullptr || !IsValidPcm(*format))
    {
        return format == nullptr ? DSERR_INVALIDPARAM : DSERR_BADFORMAT;
    }
    DWORD bytes = _description->dwBufferBytes;
    if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX)
    {
        return DSERR_INVALIDPARAM;
    }
    // Period splits a 3D sound between left and right by its direction, so the source must have a
    // single channel.
    if ((flags & DSBCAPS_CTRL3D) != 0 && format->nChannels != 1)
    {
        return DSERR_INVALIDPARAM;
    }
    auto memory = std::make_shared<memory_c>();
    memory->format = *format;
    memory->format.cbSize = 0;
    // Silence is the middle value 0x80 for unsigned 8-bit samples and 0 for signed 16-bit ones, so
    // a buffer played before it is filled makes no sound.
    memory->bytes.assign(bytes, format->wBitsPerSample == 8 ? 0x80 : 0);
    auto* buffer = new buffer_c(this, flags, std::move(memory));
    // Taken only after the memory is allocated and filled, so that this work does not hold up the
    // mixer.
    std::lock_guard<std::mutex> guard(lock);
    buffers.push_back(buffer);
    *_buffer = buffer;
    return DS_OK;
}

// The new buffer shares the sample memory, so data written through either one is heard in both.
// Cursor, volume, pan, frequency, 3D state and lock state are its own.
HRESULT device_c::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER _original, LPDIRECTSOUNDBUFFER* _duplicate)
{
    HRESULT result;
    if (Hook("IDirectSound::DuplicateSoundBuffer", result, static_cast<const void*>(_original)))
    {
        if (_duplicate != nullptr)
        {
            *_duplicate = nullptr;
        }
        return result;
    }
    if (_original == nullptr || _duplicate == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    // The cast relies on the pointer being a buffer of this implementation. The primary and
    // buffers of other devices are refused next.
    auto* original = static_cast<buffer_c*>(_original);
    if (original->IsPrimary() || original->device != this)
    {
        *_duplicate = nullptr;
        return DSERR_INVALIDCALL;
    }
    auto* buffer = new buffer_c(this, original->flags, original->memory);
    std::lock_guard<std::mutex> guard(lock);
    buffers.push_back(buffer);
    *_duplicate = buffer;
    return DS_OK;
}

// The window is only logged; the level decides what CreateSoundBuffer, SetFormat and Compact
// allow.
HRESULT device_c::SetCooperativeLevel(HWND _window, DWORD _level)
{
    HRESULT result;
    if (Hook("IDirectSound::SetCooperativeLevel", result, static_cast<const void*>(_window), _level))
    {
        return result;
    }
    if (_level < DSSCL_NORMAL || _level > DSSCL_WRITEPRIMARY)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(lock);
    cooperative_level = _level;
    return DS_OK;
}

HRESULT device_c::Compact()
{
    HRESULT result;
    if (Hook("IDirectSound::Compact", result))
    {
        return result;
    }
    // Software buffers live in ordinary memory; there is nothing to move.
    return cooperative_level >= DSSCL_PRIORITY ? DS_OK : DSERR_PRIOLEVELNEEDED;
}

// ---- listener ----

HRESULT listener_c::QueryInterface(REFIID _iid, void** _object)
{
    if (_object == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    if (_iid == IID_IDirectSound3DListener || _iid == IID_IUnknown)
    {
        AddRef();
        *_object = static_cast<IDirectSound3DListener*>(this);
        return DS_OK;
    }
    *_object = nullptr;
    return E_NOINTERFACE;
}

// The listener lives as long as its device.
ULONG listener_c::AddRef()
{
    return device->AddRef();
}

ULONG listener_c::Release()
{
    return device->Release();
}

// Applies a change to pending in both cases and to committed only when it is immediate. A deferred
// position followed by an immediate Doppler factor therefore leaves the position waiting. If
// pending missed immediate changes, the next commit would bring the old value back.
template <class F> HRESULT listener_c::Change(DWORD _apply, F _change)
{
    if (_apply != DS3D_DEFERRED && _apply != DS3D_IMMEDIATE)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    _change(pending);
    if (_apply == DS3D_IMMEDIATE)
    {
        _change(committed);
    }
    return DS_OK;
}

HRESULT listener_c::GetDopplerFactor(D3DVALUE* _factor)
{
    if (_factor == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    // The committed value is returned, so a deferred change does not show here before
    // CommitDeferredSettings.
    std::lock_guard<std::mutex> guard(device->lock);
    *_factor = committed.doppler;
    return DS_OK;
}

HRESULT listener_c::GetRolloffFactor(D3DVALUE* _factor)
{
    if (_factor == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    *_factor = committed.rolloff;
    return DS_OK;
}

HRESULT listener_c::GetPosition(D3DVECTOR* _position)
{
    if (_position == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    *_position = {committed.position.x, committed.position.y, committed.position.z};
    return DS_OK;
}

HRESULT listener_c::GetVelocity(D3DVECTOR* _velocity)
{
    if (_velocity == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    *_velocity = {committed.velocity.x, committed.velocity.y, committed.velocity.z};
    return DS_OK;
}

HRESULT listener_c::GetOrientation(D3DVECTOR* _front, D3DVECTOR* _top)
{
    if (_front == nullptr || _top == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    *_front = {committed.front.x, committed.front.y, committed.front.z};
    *_top = {committed.top.x, committed.top.y, committed.top.z};
    return DS_OK;
}

HRESULT listener_c::SetDopplerFactor(D3DVALUE _factor, DWORD _apply)
{
    HRESULT result;
    if (device->Hook("IDirectSound3DListener::SetDopplerFactor", result, _factor, _apply))
    {
        return result;
    }
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(_factor >= DS3D_MINDOPPLERFACTOR && _factor <= DS3D_MAXDOPPLERFACTOR))
    {
        return DSERR_INVALIDPARAM;
    }
    return Change(_apply, [&](listener_state_c& _state) { _state.doppler = _factor; });
}

HRESULT listener_c::SetRolloffFactor(D3DVALUE _factor, DWORD _apply)
{
    HRESULT result;
    if (device->Hook("IDirectSound3DListener::SetRolloffFactor", result, _factor, _apply))
    {
        return result;
    }
    if (!(_factor >= DS3D_MINROLLOFFFACTOR && _factor <= DS3D_MAXROLLOFFFACTOR))
    {
        return DSERR_INVALIDPARAM;
    }
    return Change(_apply, [&](listener_state_c& _state) { _state.rolloff = _factor; });
}

HRESULT listener_c::SetPosition(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply)
{
    HRESULT result;
    if (device->Hook("IDirectSound3DListener::SetPosition", result, _x, _y, _z, _apply))
    {
        return result;
    }
    return Change(_apply, [&](listener_state_c& _state) { _state.position = {_x, _y, _z}; });
}

HRESULT listener_c::SetVelocity(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply)
{
    HRESULT result;
    if (device->Hook("IDirectSound3DListener::SetVelocity", result, _x, _y, _z, _apply))
    {
        return result;
    }
    return Change(_apply, [&](listener_state_c& _state) { _state.velocity = {_x, _y, _z}; });
}

HRESULT listener_c::SetOrientation(D3DVALUE _front_x, D3DVALUE _front_y, D3DVALUE _front_z, D3DVALUE _top_x,
                                   D3DVALUE _top_y, D3DVALUE _top_z, DWORD _apply)
{
    HRESULT result;
    if (device->Hook("IDirectSound3DListener::SetOrientation", result, _front_x, _front_y, _front_z, _top_x,
                     _top_y, _top_z, _apply))
    {
        return result;
    }
    vec_c front{_front_x, _front_y, _front_z};
    vec_c top{_top_x, _top_y, _top_z};
    // Zero or parallel vectors leave no sideways axis: front (0, 0, 1) with top (0, 0, 2) has a
    // cross product of zero. Other lengths and angles are accepted, since Period normalises what
    // it uses.
    if (Length(front) == 0.0f || Length(top) == 0.0f || Length(Cross(front, top)) == 0.0f)
    {
        return DSERR_INVALIDPARAM;
    }
    // Both vectors change under one lock, so the mixer cannot see a new front together with an old
    // top.
    return Change(_apply,
                  [&](listener_state_c& _state)
                  {
                      _state.front = front;
                      _state.top = top;
                  });
}

HRESULT listener_c::CommitDeferredSettings()
{
    HRESULT result;
    if (device->Hook("IDirectSound3DListener::CommitDeferredSettings", result))
    {
        return result;
    }
    // Listener and buffers are committed under one lock, so all deferred changes are heard from
    // the same period on.
    std::lock_guard<std::mutex> guard(device->lock);
    committed = pending;
    for (buffer_c* buffer : device->buffers)
    {
        buffer->Commit();
    }
    return DS_OK;
}

// ---- buffers ----

buffer_c::buffer_c(device_c* _device, DWORD _flags, std::shared_ptr<memory_c> _memory)
    : device(_device), flags(_flags), memory(std::move(_memory))
{
    // Keeps the device alive for as long as the buffer exists; the destructor gives this reference
    // back.
    device->AddRef();
}

buffer_c::~buffer_c()
{
    // This may be the last reference and destroy the device, so the device must not be used after
    // it.
    device->Release();
}

template <class... A> bool buffer_c::Hook(const char* _call, HRESULT& _result, const A&... _arguments)
{
    return device->Hook(_call, _result, _arguments...);
}

HRESULT buffer_c::QueryInterface(REFIID _iid, void** _object)
{
    if (_object == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    *_object = nullptr;
    // Both ids return the same pointer, so callers can compare IUnknown pointers to recognise the
    // object.
    if (_iid == IID_IUnknown || _iid == IID_IDirectSoundBuffer)
    {
        *_object = static_cast<IDirectSoundBuffer*>(this);
    }
    else if (_iid == IID_IDirectSound3DListener)
    {
        // Only a primary created with 3D control gives out the listener. The reference is taken on
        // the device and not on this buffer, so the listener stays usable after the primary is
        // released.
        if (IsPrimary() && (flags & DSBCAPS_CTRL3D) != 0)
        {
            return device->listener.QueryInterface(_iid, _object);
        }
    }
    else if (IsPrimary())
    {
    }
    else if (_iid == IID_IDirectSound3DBuffer || _iid == IID_IKsPropertySet)
    {
        // Each interface is a separate base with its own address, so the pointer is cast to that
        // base before it becomes a void pointer; a plain cast of this would point callers at the
        // wrong one.
        if ((flags & DSBCAPS_CTRL3D) != 0)
        {
            *_object = _iid == IID_IDirectSound3DBuffer
                           ? static_cast<void*>(static_cast<IDirectSound3DBuffer*>(this))
                           : static_cast<void*>(static_cast<IKsPropertySet*>(this));
        }
    }
    else if (_iid == IID_IDirectSoundNotify)
    {
        if ((flags & DSBCAPS_CTRLPOSITIONNOTIFY) != 0)
        {
            *_object = static_cast<IDirectSoundNotify*>(this);
        }
    }
    // Reached for unknown ids, for interfaces whose control flag was missing at creation, and for
    // the primary when asked for anything but its own interface or the listener.
    if (*_object == nullptr)
    {
        return E_NOINTERFACE;
    }
    AddRef();
    return DS_OK;
}

ULONG buffer_c::Release()
{
    ULONG left = --references;
    if (left == 0)
    {
        // Removal comes first, because the mixer could otherwise still use the buffer while it is
        // deleted. Remove takes the device lock, so the last release must not happen with that
        // lock held.
        device->Remove(this);
        delete this;
    }
    return left;
}

HRESULT buffer_c::GetCaps(LPDSBCAPS _caps)
{
    // The caller must fill in dwSize beforehand. With any other size nothing is written.
    if (_caps == nullptr || _caps->dwSize != sizeof(DSBCAPS))
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    _caps->dwFlags = flags;
    _caps->dwBufferBytes = Bytes();
    _caps->dwUnlockTransferRate = 0;
    _caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT buffer_c::GetCurrentPosition(LPDWORD _play_cursor, LPDWORD _write_cursor)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::GetCurrentPosition", result))
    {
        return result;
    }
    // This also keeps the primary's zero block align and zero size out of the arithmetic below.
    if (IsPrimary())
    {
        return DSERR_INVALIDCALL;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    // The fraction of a frame is dropped, so the offset lies on a frame boundary.
    DWORD play = static_cast<DWORD>(frame * Align());
    if (_play_cursor != nullptr)
    {
        *_play_cursor = play;
    }
    // For a playing 2000-byte mono buffer of 16 bits at 22050 Hz, 15 ms are 330 frames or 660
    // bytes, so a play cursor of 1800 gives a write cursor of 2460 % 2000 = 460. In a stopped
    // buffer both cursors are equal.
    if (_write_cursor != nullptr)
    {
        // The mixer reads ahead by at most one callback period; writing 15 ms ahead is safe.
        DWORD ahead = playing ? (memory->format.nSamplesPerSec * 15 / 1000) * Align() : 0;
        *_write_cursor = static_cast<DWORD>((static_cast<std::uint64_t>(play) + ahead) % Bytes());
    }
    return DS_OK;
}

HRESULT buffer_c::GetFormat(LPWAVEFORMATEX _format, DWORD _size_allocated, LPDWORD _size_written)
{
    // Either pointer may be null by itself, so a caller can ask for the size first and fetch the
    // format afterwards.
    if (_format == nullptr && _size_written == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    const WAVEFORMATEX& format = IsPrimary() ? device->primary_format : memory->format;
    if (_format != nullptr)
    {
        if (_size_allocated < sizeof(WAVEFORMATEX))
        {
            return DSERR_INVALIDPARAM;
        }
        *_format = format;
    }
    if (_size_written != nullptr)
    {
        *_size_written = sizeof(WAVEFORMATEX);
    }
    return DS_OK;
}

HRESULT buffer_c::GetVolume(LPLONG _volume)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::GetVolume", result))
    {
        return result;
    }
    if (_volume == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    // A control works only if its flag was given when the buffer was created.
    if ((flags & DSBCAPS_CTRLVOLUME) == 0)
    {
        return DSERR_CONTROLUNAVAIL;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    *_volume = IsPrimary() ? device->master_volume : volume;
    return DS_OK;
}

HRESULT buffer_c::GetPan(LPLONG _pan)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::GetPan", result))
    {
        return result;
    }
    if (_pan == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    if ((flags & DSBCAPS_CTRLPAN) == 0)
    {
        return DSERR_CONTROLUNAVAIL;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    *_pan = pan;
    return DS_OK;
}

HRESULT buffer_c::GetFrequency(LPDWORD _frequency)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::GetFrequency", result))
    {
        return result;
    }
    if (_frequency == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    if ((flags & DSBCAPS_CTRLFREQUENCY) == 0)
    {
        return DSERR_CONTROLUNAVAIL;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    *_frequency = frequency != 0 ? frequency : memory->format.nSamplesPerSec;
    return DS_OK;
}

HRESULT buffer_c::GetStatus(LPDWORD _status)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::GetStatus", result))
    {
        return result;
    }
    if (_status == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    // The looping flag survives a stop, so it is reported only together with playing.
    std::lock_guard<std::mutex> guard(device->lock);
    *_status = (playing ? DSBSTATUS_PLAYING : 0) | (playing && looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

// Hands out a region in up to two parts, the second one for the bytes that wrap around to the
// start of the buffer. Changes become audible only after Unlock; until then the mixer plays the
// old samples.
HRESULT buffer_c::Lock(DWORD _offset, DWORD _bytes, LPVOID* _audio1, LPDWORD _bytes1, LPVOID* _audio2,
                       LPDWORD _bytes2, DWORD _flags)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::Lock", result, _offset, _bytes, _flags))
    {
        return result;
    }
    if (_audio1 == nullptr || _bytes1 == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    // The primary has no memory to lock, and its size of 0 would be a divisor below.
    if (IsPrimary())
    {
        return DSERR_PRIOLEVELNEEDED;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    DWORD size = Bytes();
    // Replaces the caller's offset with the write cursor, computed as in GetCurrentPosition.
    if ((_flags & DSBLOCK_FROMWRITECURSOR) != 0)
    {
        DWORD ahead = playing ? (memory->format.nSamplesPerSec * 15 / 1000) * Align() : 0;
        _offset = static_cast<DWORD>((frame * Align() + ahead) % size);
    }
    if ((_flags & DSBLOCK_ENTIREBUFFER) != 0)
    {
        _bytes = size;
    }
    // One lock at a time: there is a single staging copy, and resizing it would invalidate the
    // pointers already handed out.
    if (locked || _offset >= size || _bytes == 0 || _bytes > size)
    {
        return DSERR_INVALIDPARAM;
    }
    // With a size of 1000, an offset of 800 and 300 bytes, the first part is 200 bytes from 800 on
    // and the second 100 bytes from 0 on. Without a wrap the second part is 0 and its pointers may
    // be null.
    DWORD first = std::min(_bytes, size - _offset);
    DWORD second = _bytes - first;
    // Checked before any state changes, so a refused call leaves the buffer unlocked.
    if (second > 0 && (_audio2 == nullptr || _bytes2 == nullptr))
    {
        return DSERR_INVALIDPARAM;
    }
    // The caller writes into a copy, so the mixer never reads memory that another thread is
    // writing; Unlock puts the copy back under the device lock.
    staging.resize(_bytes);
    // The present contents go into the copy, so bytes that the caller does not touch come back
    // unchanged. Both parts lie one after the other in it.
    std::memcpy(staging.data(), memory->bytes.data() + _offset, first);
    std::memcpy(staging.data() + first, memory->bytes.data(), second);
    locked = true;
    locked_offset = _offset;
    *_audio1 = staging.data();
    *_bytes1 = first;
    if (_audio2 != nullptr)
    {
        *_audio2 = second > 0 ? staging.data() + first : nullptr;
    }
    if (_bytes2 != nullptr)
    {
        *_bytes2 = second;
    }
    return DS_OK;
}

HRESULT buffer_c::Unlock(LPVOID _audio1, DWORD _bytes1, LPVOID _audio2, DWORD _bytes2)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::Unlock", result, _bytes1, _bytes2))
    {
        return result;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    // Only the first pointer is compared; it must be the start of the staging copy that Lock
    // returned.
    if (!locked || _audio1 != staging.data())
    {
        return DSERR_INVALIDPARAM;
    }
    DWORD size = Bytes();
    // Limits the caller's count to the locked region and to the end of the buffer. For the region
    // of 300 bytes at 800 in 1000 this is at most min(300, 200) = 200.
    DWORD first = std::min(_bytes1, std::min(static_cast<DWORD>(staging.size()), size - locked_offset));
    std::memcpy(memory->bytes.data() + locked_offset, staging.data(), first);
    if (_audio2 != nullptr && first < staging.size())
    {
        // The wrapped rest, at most 300 - 200 = 100 bytes in the same example, goes to the start
        // of the buffer.
        DWORD second = std::min(_bytes2, static_cast<DWORD>(staging.size()) - first);
        std::memcpy(memory->bytes.data(), staging.data() + first, second);
    }
    locked = false;
    return DS_OK;
}

HRESULT buffer_c::Play(DWORD _reserved, DWORD _priority, DWORD _flags)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::Play", result, _reserved, _priority, _flags))
    {
        return result;
    }
    if (_reserved != 0 || (_flags & ~DSBPLAY_LOOPING) != 0)
    {
        return DSERR_INVALIDPARAM;
    }
    // The cursor is not moved: after a stop the sound goes on where it was, and playing an already
    // playing buffer changes only whether it loops. The next mixed period picks the change up.
    std::lock_guard<std::mutex> guard(device->lock);
    playing = true;
    looping = (_flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT buffer_c::SetCurrentPosition(DWORD _position)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::SetCurrentPosition", result, _position))
    {
        return result;
    }
    if (IsPrimary())
    {
        return DSERR_INVALIDCALL;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    if (_position >= Bytes())
    {
        return DSERR_INVALIDPARAM;
    }
    // Rounds down to a whole frame: byte 7 with a block align of 4 becomes frame 1, or byte 4.
    // Clearing the fraction makes the first output sample exactly that frame.
    frame = _position / Align();
    fraction = 0;
    return DS_OK;
}

HRESULT buffer_c::SetFormat(LPCWAVEFORMATEX _format)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::SetFormat", result,
             _format != nullptr ? static_cast<DWORD>(_format->nChannels) : 0u,
             _format != nullptr ? _format->nSamplesPerSec : 0u,
             _format != nullptr ? static_cast<DWORD>(_format->wBitsPerSample) : 0u))
    {
        return result;
    }
    if (!IsPrimary())
    {
        return DSERR_INVALIDCALL;
    }
    // The byte rate must agree as well, unlike at the creation of a buffer: 44100 Hz with a block
    // align of 4 needs 176400.
    if (_format == nullptr || !IsValidPcm(*_format) ||
        _format->nAvgBytesPerSec != _format->nSamplesPerSec * _format->nBlockAlign)
    {
        return DSERR_BADFORMAT;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    if (device->cooperative_level < DSSCL_PRIORITY)
    {
        return DSERR_PRIOLEVELNEEDED;
    }
    // The mix always leaves at the output rate; the primary format is kept for GetFormat.
    device->primary_format = *_format;
    device->primary_format.cbSize = 0;
    return DS_OK;
}

// On the primary buffer this sets the device's master volume, which Render applies to the whole
// mix ahead of the limiter; on others it changes just their own gain.
HRESULT buffer_c::SetVolume(LONG _volume)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::SetVolume", result, _volume))
    {
        return result;
    }
    if ((flags & DSBCAPS_CTRLVOLUME) == 0)
    {
        return DSERR_CONTROLUNAVAIL;
    }
    if (_volume < DSBVOLUME_MIN || _volume > DSBVOLUME_MAX)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    (IsPrimary() ? device->master_volume : volume) = _volume;
    return DS_OK;
}

HRESULT buffer_c::SetPan(LONG _pan)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::SetPan", result, _pan))
    {
        return result;
    }
    // The primary refuses whatever its flags, because the mix has no pan of its own.
    if ((flags & DSBCAPS_CTRLPAN) == 0 || IsPrimary())
    {
        return DSERR_CONTROLUNAVAIL;
    }
    if (_pan < DSBPAN_LEFT || _pan > DSBPAN_RIGHT)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    pan = _pan;
    return DS_OK;
}

HRESULT buffer_c::SetFrequency(DWORD _frequency)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::SetFrequency", result, _frequency))
    {
        return result;
    }
    if ((flags & DSBCAPS_CTRLFREQUENCY) == 0 || IsPrimary())
    {
        return DSERR_CONTROLUNAVAIL;
    }
    // The value for the original rate is tested by itself because it lies outside the permitted
    // range.
    if (_frequency != DSBFREQUENCY_ORIGINAL &&
        (_frequency < DSBFREQUENCY_MIN || _frequency > DSBFREQUENCY_MAX))
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    frequency = _frequency;
    return DS_OK;
}

HRESULT buffer_c::Stop()
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::Stop", result))
    {
        return result;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    // Only a change from playing to stopped is signalled, so a second Stop stays silent. The
    // cursor keeps its place for the next Play.
    if (playing)
    {
        playing = false;
        SignalStop();
    }
    return DS_OK;
}

HRESULT buffer_c::Restore()
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::Restore", result))
    {
        return result;
    }
    // Samples are held in ordinary memory and are not lost, so there is nothing to bring back.
    return DS_OK;
}

// Sets each event registered for the stop. Stop calls it when a caller ends the sound and Mix when
// the sound runs out, both under the device lock.
void buffer_c::SignalStop()
{
    for (const DSBPOSITIONNOTIFY& notification : notifications)
    {
        if (notification.dwOffset == DSBPN_OFFSETSTOP)
        {
            ::SetEvent(notification.hEventNotify);
        }
    }
}

// ---- 3D buffer ----

HRESULT buffer_c::GetMinDistance(D3DVALUE* _distance)
{
    if (_distance == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    // As with the listener, a deferred value does not show until it is committed.
    std::lock_guard<std::mutex> guard(device->lock);
    *_distance = committed.min_distance;
    return DS_OK;
}

HRESULT buffer_c::GetMaxDistance(D3DVALUE* _distance)
{
    if (_distance == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    *_distance = committed.max_distance;
    return DS_OK;
}

HRESULT buffer_c::GetPosition(D3DVECTOR* _position)
{
    if (_position == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    *_position = {committed.position.x, committed.position.y, committed.position.z};
    return DS_OK;
}

HRESULT buffer_c::GetVelocity(D3DVECTOR* _velocity)
{
    if (_velocity == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    *_velocity = {committed.velocity.x, committed.velocity.y, committed.velocity.z};
    return DS_OK;
}

HRESULT buffer_c::GetMode(LPDWORD _mode)
{
    if (_mode == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    *_mode = committed.mode;
    return DS_OK;
}

// The shared path of the 3D setters: log the call, check _apply, then run the change on pending
// and, if immediate, on committed too. The change is a plain function pointer, so the lambdas
// passed in cannot capture and get their numbers through _values instead.
HRESULT buffer_c::Set3D(const char* _call, DWORD _apply, void (*_change)(source_state_c&, const float*),
                        const float* _values, int _count)
{
    HRESULT result;
    bool scripted = false;
    // The count matters only for the log: one value for distances and the mode, otherwise three
    // for a vector.
    switch (_count)
    {
    case 1:
        scripted = Hook(_call, result, _values[0], _apply);
        break;
    default:
        scripted = Hook(_call, result, _values[0], _values[1], _values[2], _apply);
        break;
    }
    if (scripted)
    {
        return result;
    }
    if (_apply != DS3D_DEFERRED && _apply != DS3D_IMMEDIATE)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    _change(pending, _values);
    if (_apply == DS3D_IMMEDIATE)
    {
        _change(committed, _values);
    }
    return DS_OK;
}

HRESULT buffer_c::SetMinDistance(D3DVALUE _distance, DWORD _apply)
{
    // The negated test refuses NaN along with zero and negative distances. Such a call is still
    // logged, and a scripted result takes precedence over the error.
    if (!(_distance > 0.0f))
    {
        HRESULT result;
        return Hook("IDirectSound3DBuffer::SetMinDistance", result, _distance, _apply) ? result
                                                                                       : DSERR_INVALIDPARAM;
    }
    return Set3D(
        "IDirectSound3DBuffer::SetMinDistance", _apply,
        [](source_state_c& _state, const float* _v) { _state.min_distance = _v[0]; }, &_distance, 1);
}

HRESULT buffer_c::SetMaxDistance(D3DVALUE _distance, DWORD _apply)
{
    if (!(_distance > 0.0f))
    {
        HRESULT result;
        return Hook("IDirectSound3DBuffer::SetMaxDistance", result, _distance, _apply) ? result
                                                                                       : DSERR_INVALIDPARAM;
    }
    return Set3D(
        "IDirectSound3DBuffer::SetMaxDistance", _apply,
        [](source_state_c& _state, const float* _v) { _state.max_distance = _v[0]; }, &_distance, 1);
}

HRESULT buffer_c::SetPosition(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply)
{
    float values[3] = {_x, _y, _z};
    return Set3D(
        "IDirectSound3DBuffer::SetPosition", _apply,
        [](source_state_c& _state, const float* _v) {
            _state.position = {_v[0], _v[1], _v[2]};
        },
        values, 3);
}

HRESULT buffer_c::SetVelocity(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply)
{
    float values[3] = {_x, _y, _z};
    return Set3D(
        "IDirectSound3DBuffer::SetVelocity", _apply,
        [](source_state_c& _state, const float* _v) {
            _state.velocity = {_v[0], _v[1], _v[2]};
        },
        values, 3);
}

HRESULT buffer_c::SetMode(DWORD _mode, DWORD _apply)
{
    if (_mode > DS3DMODE_DISABLE)
    {
        return DSERR_INVALIDPARAM;
    }
    // Set3D carries its values as floats. Mode numbers are small enough to convert there and back
    // without loss.
    float value = static_cast<float>(_mode);
    return Set3D(
        "IDirectSound3DBuffer::SetMode", _apply,
        [](source_state_c& _state, const float* _v) { _state.mode = static_cast<DWORD>(_v[0]); }, &value, 1);
}

// ---- notifications and property set ----

HRESULT buffer_c::SetNotificationPositions(DWORD _count, LPCDSBPOSITIONNOTIFY _positions)
{
    HRESULT result;
    if (Hook("IDirectSoundNotify::SetNotificationPositions", result, _count))
    {
        return result;
    }
    if (_count > 0 && _positions == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> guard(device->lock);
    // The list may be replaced only while the buffer is stopped.
    if (playing)
    {
        return DSERR_INVALIDCALL;
    }
    // All entries are checked before the list is touched, so one bad entry leaves the earlier list
    // in force. A count of 0 skips the loop and clears the list.
    for (DWORD i = 0; i < _count; ++i)
    {
        if ((_positions[i].dwOffset >= Bytes() && _positions[i].dwOffset != DSBPN_OFFSETSTOP) ||
            _positions[i].hEventNotify == nullptr)
        {
            return DSERR_INVALIDPARAM;
        }
    }
    notifications.assign(_positions, _positions + _count);
    return DS_OK;
}

HRESULT buffer_c::Get(REFGUID, ULONG _id, LPVOID, ULONG, LPVOID, ULONG _data_length, ULONG*)
{
    HRESULT result;
    if (Hook("IKsPropertySet::Get", result, static_cast<DWORD>(_id), static_cast<DWORD>(_data_length)))
    {
        return result;
    }
    // No property is available here; only a scripted result can make the call succeed.
    return E_NOTIMPL;
}

HRESULT buffer_c::Set(REFGUID, ULONG _id, LPVOID, ULONG, LPVOID _data, ULONG _data_length)
{
    HRESULT result;
    if (Hook("IKsPropertySet::Set", result, static_cast<DWORD>(_id), static_cast<DWORD>(_data_length)))
    {
        return result;
    }
    return E_NOTIMPL;
}

HRESULT buffer_c::QuerySupport(REFGUID, ULONG _id, ULONG* _support)
{
    HRESULT result;
    if (Hook("IKsPropertySet::QuerySupport", result, static_cast<DWORD>(_id)))
    {
        // With a scripted DS_OK the support flags come from the recorder, which lets a test act as
        // if a property were supported.
        if (result == DS_OK && _support != nullptr && device->recorder != nullptr)
        {
            *_support = device->recorder->Support();
        }
        return result;
    }
    if (_support == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    // No environmental effects of any kind.
    *_support = 0;
    return DS_OK;
}

// ---- mixing ----

buffer_c::period_c buffer_c::Period(const listener_state_c& _listener) const
{
    const WAVEFORMATEX& format = memory->format;
    // Gains of this period: volume, pan, then 3D distance and direction.
    double left = std::pow(10.0, volume / 2000.0);
    double right = left;
    // Pan turns down the far side and leaves the near one alone: a pan of -2000 keeps the left
    // gain and multiplies the right by 0.1.
    if (pan < 0)
    {
        right *= std::pow(10.0, pan / 2000.0);
    }
    else if (pan > 0)
    {
        left *= std::pow(10.0, -pan / 2000.0);
    }
    // The number of source frames to play per second, before any Doppler shift.
    double rate = frequency != 0 ? frequency : format.nSamplesPerSec;
    if ((flags & DSBCAPS_CTRL3D) != 0 && committed.mode != DS3DMODE_DISABLE)
    {
        bool relative = committed.mode == DS3DMODE_HEADRELATIVE;
        vec_c front = Normalized(_listener.front, {0, 0, 1});
        // For the default listener this is (1, 0, 0). Top need not be at a right angle to front:
        // the cross product is at right angles to both, and normalising removes the effect of the
        // angle on its length.
        vec_c right_axis = Normalized(Cross(_listener.top, front), {1, 0, 0});
        // A head-relative position is already given along the listener's own axes, so neither its
        // position nor its orientation is applied.
        vec_c offset = relative ? committed.position : Sub(committed.position, _listener.position);
        float distance = Length(offset);
        float x = relative ? offset.x : Dot(offset, right_axis);

        double gain = 1.0;
        float min_distance = committed.min_distance;
        // A maximum set below the minimum is raised to it, so the two cannot contradict each
        // other.
        float max_distance = std::max(committed.max_distance, min_distance);
        // Without the mute flag a distant sound keeps the gain it has at max_distance.
        if (distance >= max_distance && (flags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0)
        {
            gain = 0.0;
        }
        else
        {
            float clamped = std::min(distance, max_distance);
            // With a minimum of 1, a rolloff of 1 and a distance of 3, the gain is 1 / (1 + 1 * 2)
            // = 0.33. A rolloff of 0 keeps it at 1 at every distance.
            if (clamped > min_distance)
            {
                gain = min_distance / (min_distance + _listener.rolloff * (clamped - min_distance));
            }
        }
        // Constant-power pan across the front half-plane by the sideways share of the direction.
        double side = distance > 0.0f ? std::clamp(x / distance, -1.0f, 1.0f) : 0.0;
        // Straight ahead or behind, side is 0 and the angle 45 degrees, so both channels get
        // 0.707; fully to the right, side is 1 and left gets 0 while right gets 1. A source at the
        // listener's own place counts as centred.
        double angle = (side + 1.0) * 0.5 * half_pi;
        left *= gain * std::cos(angle);
        right *= gain * std::sin(angle);

        // Without a distance there is no line to project on, and the scaling below would divide by
        // zero.
        if (_listener.doppler > 0.0f && distance > 0.0f)
        {
            // Velocities projected on the line from the source to the listener.
            vec_c to_listener = Scale(offset, -1.0f / distance);
            // Caps both speeds at 99 percent of the speed of sound after the Doppler factor, which
            // keeps the numerator and the divisor of the ratio positive.
            float limit = speed_of_sound / _listener.doppler * 0.99f;
            float listener_speed = relative ? 0.0f : std::min(Dot(to_listener, _listener.velocity), limit);
            float source_speed = std::min(Dot(to_listener, committed.velocity), limit);
            // A source that approaches at 34.33 with a factor of 1 and a still listener gives
            // 343.3 / 308.97, so it plays about 1.11 times as fast. A listener moving away from
            // the source lowers the rate.
            rate *= (speed_of_sound - _listener.doppler * listener_speed) /
                    (speed_of_sound - _listener.doppler * source_speed);
        }
    }
    // Fixed point with 32 fraction bits, where 4294967296 is 2^32. A rate of half the output rate
    // gives 2^31, so each source frame lasts two output frames. Whole numbers keep the cursor free
    // of accumulated rounding errors from one period to the next.
    const std::uint64_t step =
        static_cast<std::uint64_t>(std::llround(rate * 4294967296.0 / dsound_test::output_rate));
    return {static_cast<float>(left), static_cast<float>(right), step};
}

std::uint64_t buffer_c::Accumulate(float* _accumulator, std::uint32_t _frames, const period_c& _period,
                                   std::uint64_t& _frame, std::uint64_t& _fraction, bool& _ended) const
{
    const WAVEFORMATEX& format = memory->format;
    // Counts whole frames only.
    const std::uint64_t total = Bytes() / Align();
    const std::uint64_t step = _period.step;
    const float gain_left = _period.gain_left;
    const float gain_right = _period.gain_right;
    const bool stereo = format.nChannels == 2;
    const bool eight_bit = format.wBitsPerSample == 8;
    const std::uint8_t* bytes = memory->bytes.data();
    const unsigned align = Align();

    // Returns one channel of a frame on the 16-bit scale whatever the source width, so both widths
    // mix at the same level.
    auto sample = [&](std::uint64_t _at, int _channel) -> float
    {
        const std::uint8_t* p = bytes + _at * align + _channel * (align / format.nChannels);
        // Unsigned 8-bit samples are centred on 128: 128 becomes 0, 0 becomes -32768 and 255
        // becomes 32512.
        if (eight_bit)
        {
            return static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
        }
        // Put together from bytes, low byte first; the cast to 16 bits restores the sign.
        return static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
    };

    std::uint64_t advanced = 0;
    for (std::uint32_t i = 0; i < _frames; ++i)
    {
        // The frame to blend towards. At the end a looping sound blends into its first frame,
        // which avoids a jump at the seam, while any other holds its last frame.
        std::uint64_t next = _frame + 1 < total ? _frame + 1 : (looping ? 0 : _frame);
        float t = static_cast<float>(static_cast<double>(_fraction) / 4294967296.0);
        float l = sample(_frame, 0);
        float r = stereo ? sample(_frame, 1) : l;
        // At fraction 0 the frame is used as it is, so a sound at exactly the output rate passes
        // without interpolation.
        if (_fraction != 0)
        {
            float l2 = sample(next, 0);
            float r2 = stereo ? sample(next, 1) : l2;
            l += (l2 - l) * t;
            r += (r2 - r) * t;
        }
        // Added, not stored, because other buffers may already be in these slots. A mono sample
        // goes to both sides with their own gains.
        _accumulator[2 * i] += l * gain_left;
        _accumulator[2 * i + 1] += r * gain_right;

        // The bits above 32 are whole frames to move on. A step of 1.5 frames gives carries of 1
        // and 2 in turn, so the cursor goes through 0, 1.5 and 3.
        _fraction += step;
        std::uint64_t carry = _fraction >> 32;
        _fraction &= 0xFFFFFFFFu;
        _frame += carry;
        advanced += carry;
        if (_frame >= total)
        {
            if (looping)
            {
                // A remainder and not a subtraction, because one step can pass the end of a very
                // short buffer more than once.
                _frame %= total;
            }
            else
            {
                // Takes back what overshot the end, so that the count stops exactly there: from
                // frame 99 of 100 a carry of 3 reaches 102, and 3 - 2 leaves 1. Mix needs this for
                // its notification offsets.
                advanced -= _frame - total;
                _frame = 0;
                _fraction = 0;
                _ended = true;
                break;
            }
        }
    }
    return advanced;
}

void buffer_c::Preview(float* _accumulator, std::uint32_t _frames, const listener_state_c& _listener) const
{
    if (!playing || Bytes() / Align() == 0)
    {
        return;
    }
    // Works on copies of the cursor, so the next Mix reads these same frames again. The flag for
    // the end is dropped too, and nothing is signalled.
    std::uint64_t ahead_frame = frame;
    std::uint64_t ahead_fraction = fraction;
    bool ended = false;
    Accumulate(_accumulator, _frames, Period(_listener), ahead_frame, ahead_fraction, ended);
}

void buffer_c::Mix(float* _accumulator, std::uint32_t _frames, const listener_state_c& _listener)
{
    if (!playing)
    {
        return;
    }
    const std::uint64_t total = Bytes() / Align();
    // A buffer without a whole frame has nothing to read, so it stops without a signal.
    if (total == 0)
    {
        playing = false;
        return;
    }
    const unsigned align = Align();
    // Taken before Accumulate moves the cursor, since the notifications need the starting point.
    const std::uint64_t start_byte = frame * align;
    bool stopped = false;
    const std::uint64_t advanced =
        Accumulate(_accumulator, _frames, Period(_listener), frame, fraction, stopped);
    if (stopped)
    {
        playing = false;
    }

    // Every notification offset that the cursor passed in this period, the wrap included; offset 0
    // counts as the end of the buffer.
    const std::uint64_t size = Bytes();
    // Not wrapped at the buffer size: a period from 900 that passes 200 bytes of a 1000-byte
    // buffer ends at 1100, which makes the comparison below a plain one.
    const std::uint64_t end_byte = start_byte + advanced * align;
    for (const DSBPOSITIONNOTIFY& notification : notifications)
    {
        if (notification.dwOffset == DSBPN_OFFSETSTOP)
        {
            continue;
        }
        std::uint64_t target = notification.dwOffset;
        // Moves the offset to its next occurrence after the start. In a 1000-byte buffer with the
        // start at 900, an offset of 100 becomes 1100; an offset equal to the start has been
        // passed already and waits a full round. Offset 0 from a start of 0 becomes 1000, the end.
        if (target <= start_byte)
        {
            target += size * ((start_byte - target) / size + 1);
        }
        // An event is set at most once per period, even if a short loop passes its offset several
        // times.
        if (target <= end_byte)
        {
            ::SetEvent(notification.hEventNotify);
        }
    }
    // The stop comes after the offsets that the sound passed on its way to the end.
    if (stopped)
    {
        SignalStop();
    }
}
} // namespace

// ---- entry point and test access ----

HRESULT DirectSoundCreate(LPCGUID _device, LPDIRECTSOUND* _direct_sound, LPUNKNOWN _outer)
{
    if (_direct_sound == nullptr || _outer != nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    *_direct_sound = nullptr;
    // There is only the default device, so any other id has no driver.
    if (_device != nullptr && !(*_device == GUID_NULL))
    {
        return DSERR_NODRIVER;
    }
    // Starts with the one reference that goes to the caller, or that the failure paths below give
    // up to delete the device again.
    auto* device = new device_c(installed_recorder);
    HRESULT result;
    // Here a scripted DS_OK does not end the call: the real device is still set up. A scripted
    // failure releases it, which the recorder logs as well.
    if (device->Hook("DirectSoundCreate", result))
    {
        if (result != DS_OK)
        {
            device->Release();
            return result;
        }
    }
    // With manual output no audio device is opened and time advances only through RenderFrames.
    // The output starts last, when the device is complete, because its callback may run at once.
    if (!manual_output && !device->OpenOutput())
    {
        device->Release();
        return DSERR_NODRIVER;
    }
    *_direct_sound = device;
    return DS_OK;
}

namespace dsound_test
{
void SetManualOutput(bool _manual)
{
    manual_output = _manual;
}

// Runs the same code as the audio callback, under the same lock, so _out needs room for 2 *
// _frames samples. The cast relies on a device from DirectSoundCreate.
void RenderFrames(IDirectSound* _device, std::uint32_t _frames, std::int16_t* _out)
{
    auto* device = static_cast<device_c*>(_device);
    std::lock_guard<std::mutex> guard(device->lock);
    device->Render(_frames, _out);
}

// Counts output frames since the device was created; previewed frames are not included until they
// are really rendered.
std::uint64_t RenderedFrames(IDirectSound* _device)
{
    auto* device = static_cast<device_c*>(_device);
    std::lock_guard<std::mutex> guard(device->lock);
    return device->rendered_frames;
}

void SetRecorder(recorder_c* _recorder)
{
    installed_recorder = _recorder;
}

// Queues the result for the next _count calls of that name; once they are used up, calls run
// normally again. Repeated scripts for the same name follow one another in order.
void recorder_c::Script(const std::string& _call, HRESULT _result, int _count)
{
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < _count; ++i)
    {
        scripted[_call].push_back(_result);
    }
}

void recorder_c::SetSupport(ULONG _support)
{
    std::lock_guard<std::mutex> guard(lock);
    support = _support;
}

ULONG recorder_c::Support() const
{
    std::lock_guard<std::mutex> guard(lock);
    return support;
}

std::vector<std::string> recorder_c::Calls() const
{
    // Returns a copy, so the caller can read it while other threads go on recording.
    std::lock_guard<std::mutex> guard(lock);
    return calls;
}

std::vector<std::string> recorder_c::CallsOf(const std::string& _prefix) const
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> found;
    for (const std::string& call : calls)
    {
        // A prefix such as "IDirectSoundBuffer::Set" finds SetVolume and SetPan alike, since the
        // lines begin with the call name. An empty prefix matches all lines.
        if (call.compare(0, _prefix.size(), _prefix) == 0)
        {
            found.push_back(call);
        }
    }
    return found;
}

// The observer stays installed; only the log, the scripted results and the support flags are
// reset.
void recorder_c::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
    scripted.clear();
    support = 0;
}

void recorder_c::SetObserver(std::function<void(const std::string&)> _observer)
{
    std::lock_guard<std::mutex> guard(lock);
    observer = std::move(_observer);
}

bool recorder_c::Record(const std::string& _call, const std::string& _line, HRESULT& _result)
{
    std::function<void(const std::string&)> observe;
    bool found_result = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(_line);
        // Copied so that it can run after the lock is released, even if it is replaced meanwhile.
        observe = observer;
        auto found = scripted.find(_call);
        // Results are looked up by the call name alone, whatever the arguments. An emptied queue
        // stays in the map, so it must be tested as well.
        if (found != scripted.end() && !found->second.empty())
        {
            _result = found->second.front();
            found->second.pop_front();
            found_result = true;
        }
    }
    // Outside the lock: the observer may ask the recorder or other test doubles.
    if (observe)
    {
        observe(_line);
    }
    // When this is false, _result was left as the caller passed it.
    return found_result;
}
} // namespace dsound_test
