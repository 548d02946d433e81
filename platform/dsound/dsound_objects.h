// The objects behind DirectSoundCreate: the device, its one listener and its buffers.
//
// Locking: one lock per device, private to it, guards the device's state (device_c::state) and
// every buffer's (buffer_c::state) between the callers, on any thread, and the output callback,
// which mixes under it. A buffer's sample memory is reached only through the buffer's calls that
// require the lock. The lock is never held while a call is recorded or an observer runs (only a
// test's mix hold stops a mix under it, on purpose), and nothing that takes it is called with it
// held (it is not recursive). Clang checks these rules.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_mix.h"
#include "platform/dsound/dsound_output.h"
#include "platform/dsound/dsound_recorder.h"
#include "platform/dsound/dsound_seams.h"
#include "platform/win/thread_safety.h"

namespace dsound_objects
{
using dsound_mix::listener_state_c;
using dsound_mix::source_state_c;

class device_c;
class buffer_c;

// A PCM format that the mixer plays.
bool IsValidPcm(const WAVEFORMATEX& _format);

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

private:
    template <class F> HRESULT Change(DWORD _apply, F _change);
    // Reads the committed settings under the device lock.
    template <class F> HRESULT Get(bool _valid, F _read);

    device_c* device;
};

class device_c final : public IDirectSound
{
public:
    // Holds the device lock for its scope: the scoped lock over a lock that only the device and
    // this can name.
    class SCOPED_CAPABILITY guard_c : public scoped_lock_c<mutex_c>
    {
    public:
        explicit guard_c(const device_c* _device) ACQUIRE(_device->lock) : scoped_lock_c(_device->lock) {}
        ~guard_c() RELEASE() = default;
    };

    // What the device lock guards.
    struct state_c
    {
        listener_state_c listener_pending;
        listener_state_c listener_committed;
        std::vector<buffer_c*> buffers;
        buffer_c* primary = nullptr;
        LONG master_volume = 0;
        WAVEFORMATEX primary_format{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
        DWORD cooperative_level = 0;
        // Output frames rendered so far.
        std::uint64_t rendered_frames = 0;
        // The period being mixed, then the frames previewed after it.
        std::vector<float> accumulator;
        dsound_mix::limiter_c limiter;
    };

    device_c(dsound_seams::call_recorder_c* _recorder, dsound_seams::mix_holder_c* _hold)
        : recorder(_recorder), hold(_hold), listener(this)
    {
    }
    ~device_c();

    // Starts the output callback.
    bool OpenOutput();

    HRESULT QueryInterface(REFIID _iid, void** _object) override;
    ULONG AddRef() override { return ++references; }
    ULONG Release() override;

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC _description, LPDIRECTSOUNDBUFFER* _buffer,
                              LPUNKNOWN _outer) override;
    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER _original, LPDIRECTSOUNDBUFFER* _duplicate) override;
    HRESULT SetCooperativeLevel(HWND _window, DWORD _level) override;
    HRESULT Compact() override;

    // Logs the call when recording; true when a result is scripted for it (then in _result).
    template <class... A>
    bool Hook(const char* _call, HRESULT& _result, const A&... _arguments) EXCLUDES(lock)
    {
        return recorder != nullptr &&
               recorder->Record(_call, dsound_record::CallLine(_call, _arguments...), _result);
    }

    // Mixes the next _frames frames into _out and moves every playing buffer on.
    void Render(std::uint32_t _frames, std::int16_t* _out) EXCLUDES(lock);
    std::uint64_t RenderedFrames() const EXCLUDES(lock);
    void Remove(buffer_c* _buffer) EXCLUDES(lock);

    // Names the device lock in annotations; it is taken only through guard_c.
    const mutex_c& Mutex() const RETURN_CAPABILITY(lock) { return lock; }

    // Both null but in the tests that record the calls or hold the mix.
    dsound_seams::call_recorder_c* const recorder;
    dsound_seams::mix_holder_c* const hold;
    listener_c listener;
    state_c state GUARDED_BY(lock);

private:
    static void RenderOutput(void* _device, std::int16_t* _out, std::uint32_t _frames);

    mutable mutex_c lock;
    std::atomic<ULONG> references{1};
    // Last, so that it closes (waiting for a running callback) before the rest goes.
    audio_output_c output;
};

// Sample memory; duplicates share it. The format never changes; the bytes change under the device
// lock.
struct memory_c
{
    memory_c() = default;
    memory_c(const WAVEFORMATEX& _format, DWORD _bytes);

    std::vector<std::uint8_t> bytes;
    WAVEFORMATEX format{};
};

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

    // Mix adds the next _frames frames and moves the play cursor (notifications and the stop at
    // the end included); Preview adds the frames that would follow if nothing changed, and moves
    // nothing.
    void Mix(float* _accumulator, std::uint32_t _frames, const listener_state_c& _listener)
        REQUIRES(device->Mutex());
    void Preview(float* _accumulator, std::uint32_t _frames, const listener_state_c& _listener) const
        REQUIRES(device->Mutex());
    void Commit() REQUIRES(device->Mutex()) { state.committed = state.pending; }

    // A duplicate of this buffer on the same samples.
    buffer_c* Duplicate() const;

    // A device's buffers are guarded by its lock: for the analysis, a caller that holds the lock of
    // the buffer's device (_device) holds the buffer's.
    void SharesLockOf(const device_c* _device) const REQUIRES(_device->Mutex())
        ASSERT_CAPABILITY(device->Mutex());

    device_c* const device;
    const DWORD flags;

private:
    // What the device lock guards in each buffer.
    struct state_c
    {
        bool playing = false;
        bool looping = false;
        dsound_mix::cursor_c cursor;
        LONG volume = 0;
        LONG pan = 0;
        DWORD frequency = 0;
        source_state_c pending;
        source_state_c committed;
        std::vector<DSBPOSITIONNOTIFY> notifications;
        // The copy a caller writes between Lock and Unlock.
        std::vector<std::uint8_t> staging;
        DWORD locked_offset = 0;
        bool locked = false;
    };

    template <class... A> bool Hook(const char* _call, HRESULT& _result, const A&... _arguments)
    {
        return device->Hook(_call, _result, _arguments...);
    }
    // The checks before a control's value is read (recording, the output pointer, the control):
    // true with the result to return when the read does not happen.
    bool RefuseGet(const char* _call, const void* _out, DWORD _control, HRESULT& _result);
    HRESULT Set3D(const char* _call, DWORD _apply, void (*_change)(source_state_c&, const float*),
                  const float* _values, int _count);
    // Reads the committed 3D settings under the device lock.
    template <class F> HRESULT Get3D(bool _valid, F _read);
    void SignalStop() REQUIRES(device->Mutex());
    dsound_mix::period_c Period(const listener_state_c& _listener) const REQUIRES(device->Mutex());
    dsound_mix::pcm_c Pcm() const REQUIRES(device->Mutex());
    std::vector<std::uint8_t>& Samples() REQUIRES(device->Mutex()) { return memory->bytes; }
    DWORD Bytes() const REQUIRES(device->Mutex()) { return static_cast<DWORD>(memory->bytes.size()); }
    const WAVEFORMATEX& Format() const { return memory->format; }
    DWORD Align() const { return memory->format.nBlockAlign; }
    // Bytes the write cursor runs ahead of the play cursor.
    DWORD WriteAhead() const REQUIRES(device->Mutex());

    // Sample bytes through Samples and Bytes only.
    const std::shared_ptr<memory_c> memory;
    std::atomic<ULONG> references{1};
    state_c state GUARDED_BY(device->Mutex());
};
} // namespace dsound_objects
