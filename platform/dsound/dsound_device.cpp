/*
 * Implements the device and listener parts of a software DirectSound, together with the creation
 * entry point and the switches for driving it from tests. DirectSoundCreate builds a device_c and,
 * unless output is manual, opens an output whose callback asks Render for each period. Render sums
 * the non-primary buffers in the device's list, using the committed listener settings, and sends
 * the sum through the limiter. The listener keeps its settings in the device's state. Application
 * calls and the callback meet at the device's guard, which protects the buffer list, cooperative
 * level, listener settings and frame count.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_objects.h"
#include "platform/dsound/dsound_seams.h"

const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IDirectSoundBuffer = {0x7a3b0001, 0x5c1e, 0x4d2a, {0x9f, 0x10, 0x01, 0, 0, 0, 0, 0x01}};
const GUID IID_IDirectSound3DListener = {0x7a3b0002, 0x5c1e, 0x4d2a, {0x9f, 0x10, 0x01, 0, 0, 0, 0, 0x02}};
const GUID IID_IDirectSound3DBuffer = {0x7a3b0003, 0x5c1e, 0x4d2a, {0x9f, 0x10, 0x01, 0, 0, 0, 0, 0x03}};
const GUID IID_IDirectSoundNotify = {0x7a3b0004, 0x5c1e, 0x4d2a, {0x9f, 0x10, 0x01, 0, 0, 0, 0, 0x04}};
const GUID IID_IKsPropertySet = {0x7a3b0005, 0x5c1e, 0x4d2a, {0x9f, 0x10, 0x01, 0, 0, 0, 0, 0x05}};
const GUID DSPROPSETID_EAX_ReverbProperties = {
    0x4a4e6fc1, 0xc341, 0x11d1, {0xb7, 0x3a, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace
{
// These three are read only while DirectSoundCreate runs, so a change reaches devices made
// afterwards and not those that already exist.
bool manual_output = false;
dsound_seams::call_recorder_c* installed_recorder = nullptr;
dsound_seams::mix_holder_c* installed_holder = nullptr;
} // namespace

namespace dsound_objects
{
// Block alignment must agree with the channels and sample width because the mixer steps through
// the bytes by it: 16-bit stereo needs 2 * 16 / 8 = 4, 8-bit mono needs 1. The average byte rate
// is not looked at.
bool IsValidPcm(const WAVEFORMATEX& _format)
{
    return _format.wFormatTag == WAVE_FORMAT_PCM && (_format.nChannels == 1 || _format.nChannels == 2) &&
           (_format.wBitsPerSample == 8 || _format.wBitsPerSample == 16) &&
           _format.nSamplesPerSec >= DSBFREQUENCY_MIN && _format.nSamplesPerSec <= DSBFREQUENCY_MAX &&
           _format.nBlockAlign == _format.nChannels * _format.wBitsPerSample / 8;
}

// ---- device ----

device_c::~device_c()
{
    // The callback mixes this device's state: it stops before anything goes.
    output.Close();
}

bool device_c::OpenOutput()
{
    // The device itself is the callback's context, which RenderOutput casts back. A false result
    // makes DirectSoundCreate give the device up.
    return output.Open(RenderOutput, this);
}

void device_c::RenderOutput(void* _device, std::int16_t* _out, std::uint32_t _frames)
{
    static_cast<device_c*>(_device)->Render(_frames, _out);
}

// _out needs room for two samples per frame. The lock is held for the whole period, so a listener
// change from another thread lands between periods and never inside one.
void device_c::Render(std::uint32_t _frames, std::int16_t* _out)
{
    guard_c guard(this);
    // This period, then the frames that would follow it if nothing changed: the limiter looks at
    // those to turn the gain down in time for a peak early in the next period.
    const std::uint32_t ahead = dsound_mix::limiter_c::lookahead_frames;
    std::vector<float>& accumulator = state.accumulator;
    // Buffers add to what is already there, so the sum must start at zero. For 441 frames this
    // makes (441 + 64) * 2 = 1010 floats.
    accumulator.assign((static_cast<std::size_t>(_frames) + ahead) * 2, 0.0f);
    for (buffer_c* buffer : state.buffers)
    {
        buffer->SharesLockOf(this);
        // The primary sits in the same list but contributes no sound of its own.
        if (!buffer->IsPrimary())
        {
            buffer->Mix(accumulator.data(), _frames, state.listener_committed);
        }
    }
    for (buffer_c* buffer : state.buffers)
    {
        buffer->SharesLockOf(this);
        if (!buffer->IsPrimary())
        {
            // Previewed frames go directly behind the period's own, at float index _frames * 2,
            // which is where the limiter looks for them.
            buffer->Preview(accumulator.data() + static_cast<std::size_t>(_frames) * 2, ahead,
                            state.listener_committed);
        }
    }
    // The volume is in hundredths of a decibel: -2000 gives 10^-1 = 0.1. The limiter receives this
    // factor instead of finding it applied, and judges peaks after it, so a loud sum that is
    // turned down far enough needs no limiting.
    float master = static_cast<float>(std::pow(10.0, state.master_volume / 2000.0));
    state.limiter.Apply(accumulator, _frames, master, _out);
    // The previewed frames are left out of the count, since they have not been output yet.
    state.rendered_frames += _frames;
}

std::uint64_t device_c::RenderedFrames() const
{
    guard_c guard(this);
    return state.rendered_frames;
}

// Once this returns, Render can no longer reach the buffer, because the list changes under the
// lock that Render holds while walking it. A pointer that is not in the list leaves the list as it
// was.
void device_c::Remove(buffer_c* _buffer)
{
    if (hold != nullptr)
    {
        hold->Leave();
    }
    guard_c guard(this);
    state.buffers.erase(std::remove(state.buffers.begin(), state.buffers.end(), _buffer),
                        state.buffers.end());
    if (state.primary == _buffer)
    {
        // Without this, the next request for a primary would hand out the removed buffer; with
        // null it builds a new one.
        state.primary = nullptr;
    }
}

// Only IUnknown is answered here. Any other id clears the output pointer and takes no reference.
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
    // The new count is kept in a local because no member may be read after the delete below.
    ULONG left = --references;
    if (left == 0)
    {
        // Logged only when the device goes, so that tests see when the sound device ends.
        HRESULT ignored;
        // The hook's answer is dropped: the device goes whatever it says.
        Hook("IDirectSound::Release", ignored);
        delete this;
    }
    return left;
}

HRESULT device_c::CreateSoundBuffer(LPCDSBUFFERDESC _description, LPDIRECTSOUNDBUFFER* _buffer,
                                    LPUNKNOWN _outer)
{
    HRESULT result;
    // The hook runs before the arguments are checked, so the description may still be null and
    // zeros stand in for its fields. When the hook answers, its result becomes the result of the
    // call and no buffer is made.
    if (Hook("IDirectSound::CreateSoundBuffer", result, _description != nullptr ? _description->dwFlags : 0u,
             _description != nullptr ? _description->dwBufferBytes : 0u))
    {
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
    {
        guard_c guard(this);
        // SetCooperativeLevel accepts nothing below DSSCL_NORMAL, so 0 stands for a level that has
        // not been set. This guard ends with its block, before the code below takes another.
        if (state.cooperative_level == 0)
        {
            return DSERR_PRIOLEVELNEEDED;
        }
    }
    if ((flags & DSBCAPS_PRIMARYBUFFER) != 0)
    {
        // The primary is built on a memory_c without format or size, so a request that names
        // either is refused.
        if (_description->dwBufferBytes != 0 || _description->lpwfxFormat != nullptr ||
            (flags & (DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY)) != 0)
        {
            return DSERR_INVALIDPARAM;
        }
        guard_c guard(this);
        // A device has one primary at a time. A repeated request gets the same object with one
        // more reference, and its flags are ignored.
        if (state.primary != nullptr)
        {
            state.primary->AddRef();
            *_buffer = state.primary;
            return DS_OK;
        }
        state.primary = new buffer_c(this, flags, std::make_shared<memory_c>());
        state.buffers.push_back(state.primary);
        *_buffer = state.primary;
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
    if ((flags & DSBCAPS_CTRL3D) != 0 && format->nChannels != 1)
    {
        return DSERR_INVALIDPARAM;
    }
    // The sample memory is built before the lock is taken, so a large allocation does not keep
    // Render waiting. The buffer joins the list only when it is complete.
    auto* buffer = new buffer_c(this, flags, std::make_shared<memory_c>(*format, bytes));
    guard_c guard(this);
    state.buffers.push_back(buffer);
    *_buffer = buffer;
    return DS_OK;
}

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
    // The cast is unchecked, so _original must be a buffer_c. Comparing devices then keeps out a
    // buffer that belongs to another device's list and lock.
    auto* original = static_cast<buffer_c*>(_original);
    if (original->IsPrimary() || original->device != this)
    {
        *_duplicate = nullptr;
        return DSERR_INVALIDCALL;
    }
    buffer_c* buffer = original->Duplicate();
    guard_c guard(this);
    state.buffers.push_back(buffer);
    *_duplicate = buffer;
    return DS_OK;
}

HRESULT device_c::SetCooperativeLevel(HWND _window, DWORD _level)
{
    HRESULT result;
    if (Hook("IDirectSound::SetCooperativeLevel", result, static_cast<const void*>(_window), _level))
    {
        return result;
    }
    // The window plays no part in the result; it is only passed to the hook.
    if (_level < DSSCL_NORMAL || _level > DSSCL_WRITEPRIMARY)
    {
        return DSERR_INVALIDPARAM;
    }
    guard_c guard(this);
    state.cooperative_level = _level;
    return DS_OK;
}

HRESULT device_c::Compact()
{
    HRESULT result;
    if (Hook("IDirectSound::Compact", result))
    {
        return result;
    }
    guard_c guard(this);
    // Software buffers live in ordinary memory; there is nothing to move.
    return state.cooperative_level >= DSSCL_PRIORITY ? DS_OK : DSERR_PRIOLEVELNEEDED;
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

// This can drop the device's last reference and delete the device, so the caller must not touch
// the listener after its final Release.
ULONG listener_c::Release()
{
    return device->Release();
}

// Applies a setter's change to the pending settings and, when immediate, to the committed ones
// too, so that a later commit does not bring back an older value. Other deferred fields stay
// pending: after a deferred Doppler factor of 2 and an immediate rolloff of 3, only the rolloff is
// in force until the commit. _change can run twice, so it must assign and not accumulate.
template <class F> HRESULT listener_c::Change(DWORD _apply, F _change)
{
    if (_apply != DS3D_DEFERRED && _apply != DS3D_IMMEDIATE)
    {
        return DSERR_INVALIDPARAM;
    }
    device_c::guard_c guard(device);
    _change(device->state.listener_pending);
    if (_apply == DS3D_IMMEDIATE)
    {
        _change(device->state.listener_committed);
    }
    return DS_OK;
}

// Reads the committed settings, so a deferred value is not visible until it is committed. _read
// runs only when _valid holds, which lets the getters dereference their pointers inside the
// lambda.
template <class F> HRESULT listener_c::Get(bool _valid, F _read)
{
    if (!_valid)
    {
        return DSERR_INVALIDPARAM;
    }
    device_c::guard_c guard(device);
    _read(device->state.listener_committed);
    return DS_OK;
}

HRESULT listener_c::GetDopplerFactor(D3DVALUE* _factor)
{
    return Get(_factor != nullptr, [&](const listener_state_c& _state) { *_factor = _state.doppler; });
}

HRESULT listener_c::GetRolloffFactor(D3DVALUE* _factor)
{
    return Get(_factor != nullptr, [&](const listener_state_c& _state) { *_factor = _state.rolloff; });
}

HRESULT listener_c::GetPosition(D3DVECTOR* _position)
{
    return Get(_position != nullptr,
               [&](const listener_state_c& _state) {
                   *_position = {_state.position.x, _state.position.y, _state.position.z};
               });
}

HRESULT listener_c::GetVelocity(D3DVECTOR* _velocity)
{
    return Get(_velocity != nullptr,
               [&](const listener_state_c& _state) {
                   *_velocity = {_state.velocity.x, _state.velocity.y, _state.velocity.z};
               });
}

HRESULT listener_c::GetOrientation(D3DVECTOR* _front, D3DVECTOR* _top)
{
    return Get(_front != nullptr && _top != nullptr,
               [&](const listener_state_c& _state)
               {
                   *_front = {_state.front.x, _state.front.y, _state.front.z};
                   *_top = {_state.top.x, _state.top.y, _state.top.z};
               });
}

HRESULT listener_c::SetDopplerFactor(D3DVALUE _factor, DWORD _apply)
{
    HRESULT result;
    if (device->Hook("IDirectSound3DListener::SetDopplerFactor", result, _factor, _apply))
    {
        return result;
    }
    // The range test is negated so that a NaN, for which both comparisons are false, is refused as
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
    using dsound_mix::Cross;
    using dsound_mix::Length;
    dsound_mix::vec_c front{_front_x, _front_y, _front_z};
    dsound_mix::vec_c top{_top_x, _top_y, _top_z};
    // A zero cross product means the vectors are parallel and define no right-hand side: front (0,
    // 0, 1) with top (0, 0, 2) is refused.
    if (Length(front) == 0.0f || Length(top) == 0.0f || Length(Cross(front, top)) == 0.0f)
    {
        return DSERR_INVALIDPARAM;
    }
    return Change(_apply,
                  [&](listener_state_c& _state)
                  {
                      // Both are stored at the length given, and top need not be at a right angle
                      // to front; Place normalizes what it derives from them.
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
    device_c::guard_c guard(device);
    // The copy and the buffers' own commits happen under one guard, so Render sees either none of
    // the deferred changes or all of them.
    device->state.listener_committed = device->state.listener_pending;
    for (buffer_c* buffer : device->state.buffers)
    {
        buffer->SharesLockOf(device);
        buffer->Commit();
    }
    return DS_OK;
}
} // namespace dsound_objects

// ---- entry point and hooks ----

using dsound_objects::device_c;

HRESULT DirectSoundCreate(LPCGUID _device, LPDIRECTSOUND* _direct_sound, LPUNKNOWN _outer)
{
    if (_direct_sound == nullptr || _outer != nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    *_direct_sound = nullptr;
    // A null pointer and GUID_NULL both choose the one device there is; any other id finds no
    // driver.
    if (_device != nullptr && !(*_device == GUID_NULL))
    {
        return DSERR_NODRIVER;
    }
    auto* device = new device_c(installed_recorder, installed_holder);
    HRESULT result;
    // Unlike in the other methods, an answer of DS_OK does not end the call, because the caller
    // still needs a device. A failure is returned before any output is opened.
    if (device->Hook("DirectSoundCreate", result))
    {
        if (result != DS_OK)
        {
            device->Release();
            return result;
        }
    }
    if (!manual_output && !device->OpenOutput())
    {
        device->Release();
        return DSERR_NODRIVER;
    }
    *_direct_sound = device;
    // No reference is added on the way out: the caller takes over the one the device was built
    // with.
    return DS_OK;
}

namespace dsound_seams
{
void SetCallRecorder(call_recorder_c* _recorder)
{
    installed_recorder = _recorder;
}

void SetMixHolder(mix_holder_c* _holder)
{
    installed_holder = _holder;
}

// With true, later devices open no output, and their periods are produced by calls to
// RenderFrames.
void SetManualOutput(bool _manual)
{
    manual_output = _manual;
}

// Runs the same Render as the callback, on the calling thread. _device must be a device_c, and
// _out must hold 2 * _frames samples.
void RenderFrames(IDirectSound* _device, std::uint32_t _frames, std::int16_t* _out)
{
    static_cast<device_c*>(_device)->Render(_frames, _out);
}

std::uint64_t RenderedFrames(IDirectSound* _device)
{
    return static_cast<device_c*>(_device)->RenderedFrames();
}
} // namespace dsound_seams
