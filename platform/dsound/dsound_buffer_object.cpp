/*
 * Implements one sound buffer, primary or secondary, from its COM-style calls down to its share of
 * the mix. Samples travel from the caller through Lock's staging copy and Unlock into memory that
 * duplicates share, and Mix then reads them from the buffer's own cursor. Setters store volume,
 * pan, frequency and 3D values in the state under the device's guard, and Period hands them to the
 * mixing arithmetic. The primary buffer keeps its volume and format in the device's state instead.
 * Many calls first go to Hook, which can answer in place of the normal work. An Unlock must follow
 * a successful Lock and hand back the pointer that Lock gave.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dsound/dsound_objects.h"

namespace dsound_objects
{
// New memory starts silent: 8-bit PCM is unsigned with its midpoint at 0x80, while 16-bit PCM is
// signed and rests at 0. Filling 8-bit memory with 0 would make it sit at the negative extreme.
memory_c::memory_c(const WAVEFORMATEX& _format, DWORD _bytes)
    : bytes(_bytes, _format.wBitsPerSample == 8 ? 0x80 : 0), format(_format)
{
    // The copied record has no extension bytes behind it, so the size must not claim any.
    format.cbSize = 0;
}

// The buffer holds a counted reference to its device for its whole life, because the guard, the
// listener and Remove are all reached through this pointer. The destructor gives the reference
// back.
buffer_c::buffer_c(device_c* _device, DWORD _flags, std::shared_ptr<memory_c> _memory)
    : device(_device), flags(_flags), memory(std::move(_memory))
{
    device->AddRef();
}

buffer_c::~buffer_c()
{
    device->Release();
}

// Only the device, the flags and the shared pointer to the samples are handed over. The state,
// cursor and settings included, is not copied here.
buffer_c* buffer_c::Duplicate() const
{
    return new buffer_c(device, flags, memory);
}

void buffer_c::SharesLockOf(const device_c* _device) const
{
    // Only the device's own buffers are in its list; nothing to do at run time.
    static_cast<void>(_device);
}

// Each supported interface is a separate base class, so the pointer is cast to that base before it
// becomes a void pointer; storing the plain object pointer could give the caller the wrong method
// table. The result is cleared first, which both leaves null behind on failure and serves as the
// "not found" test at the end.
HRESULT buffer_c::QueryInterface(REFIID _iid, void** _object)
{
    if (_object == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    *_object = nullptr;
    if (_iid == IID_IUnknown || _iid == IID_IDirectSoundBuffer)
    {
        *_object = static_cast<IDirectSoundBuffer*>(this);
    }
    else if (_iid == IID_IDirectSound3DListener)
    {
        // The listener belongs to the device, not to this buffer. Its own QueryInterface fills in
        // the result, and the early return skips the AddRef below, which would count a reference
        // on the wrong object.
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
    // Still null for an unknown identifier, for an interface whose capability flag was not given
    // at creation, and for a primary buffer asked for a 3D buffer, notify or property set
    // interface, which the empty branch above catches.
    if (*_object == nullptr)
    {
        return E_NOINTERFACE;
    }
    AddRef();
    return DS_OK;
}

ULONG buffer_c::Release()
{
    // The count is kept in a local because the object may be gone by the time it is returned.
    ULONG left = --references;
    if (left == 0)
    {
        // The device must forget the buffer before it is deleted. The destructor then drops the
        // device reference, so the device pointer is still valid for this call.
        device->Remove(this);
        delete this;
    }
    return left;
}

HRESULT buffer_c::GetCaps(LPDSBCAPS _caps)
{
    // The caller must fill in dwSize before the call; any other size is refused, and nothing is
    // written.
    if (_caps == nullptr || _caps->dwSize != sizeof(DSBCAPS))
    {
        return DSERR_INVALIDPARAM;
    }
    device_c::guard_c guard(device);
    _caps->dwFlags = flags;
    _caps->dwBufferBytes = Bytes();
    _caps->dwUnlockTransferRate = 0;
    _caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

// Both outputs are optional. Hook runs before the checks and the guard, and when it returns true
// its result is returned and nothing else happens; the other calls that use it follow the same
// pattern.
HRESULT buffer_c::GetCurrentPosition(LPDWORD _play_cursor, LPDWORD _write_cursor)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::GetCurrentPosition", result))
    {
        return result;
    }
    if (IsPrimary())
    {
        return DSERR_INVALIDCALL;
    }
    device_c::guard_c guard(device);
    // The cursor counts whole frames, so the position is always a multiple of the frame size and
    // the resampling fraction is dropped. The write cursor lies WriteAhead bytes further, wrapped
    // at the end: with play 2000, 2644 bytes ahead and a 4000-byte buffer it is 4644 % 4000 = 644.
    DWORD play = static_cast<DWORD>(state.cursor.frame * Align());
    if (_play_cursor != nullptr)
    {
        *_play_cursor = play;
    }
    if (_write_cursor != nullptr)
    {
        *_write_cursor = static_cast<DWORD>((static_cast<std::uint64_t>(play) + WriteAhead()) % Bytes());
    }
    return DS_OK;
}

HRESULT buffer_c::GetFormat(LPWAVEFORMATEX _format, DWORD _size_allocated, LPDWORD _size_written)
{
    // A null format with a size pointer is a valid query for the size alone; only both being null
    // is an error.
    if (_format == nullptr && _size_written == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    device_c::guard_c guard(device);
    const WAVEFORMATEX& format = IsPrimary() ? device->state.primary_format : Format();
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

// Shared gate of the volume, pan and frequency getters. True means that the getter must return
// _result at once; false means that the pointer is not null and the buffer was created with the
// needed control flag, and _result is then not to be used. It runs before the getter takes the
// guard.
bool buffer_c::RefuseGet(const char* _call, const void* _out, DWORD _control, HRESULT& _result)
{
    if (Hook(_call, _result))
    {
        return true;
    }
    if (_out == nullptr)
    {
        _result = DSERR_INVALIDPARAM;
        return true;
    }
    if ((flags & _control) == 0)
    {
        _result = DSERR_CONTROLUNAVAIL;
        return true;
    }
    return false;
}

HRESULT buffer_c::GetVolume(LPLONG _volume)
{
    HRESULT result;
    if (RefuseGet("IDirectSoundBuffer::GetVolume", _volume, DSBCAPS_CTRLVOLUME, result))
    {
        return result;
    }
    // The primary buffer's volume is the device's master volume, the same field that SetVolume
    // writes.
    device_c::guard_c guard(device);
    *_volume = IsPrimary() ? device->state.master_volume : state.volume;
    return DS_OK;
}

HRESULT buffer_c::GetPan(LPLONG _pan)
{
    HRESULT result;
    if (RefuseGet("IDirectSoundBuffer::GetPan", _pan, DSBCAPS_CTRLPAN, result))
    {
        return result;
    }
    device_c::guard_c guard(device);
    *_pan = state.pan;
    return DS_OK;
}

HRESULT buffer_c::GetFrequency(LPDWORD _frequency)
{
    HRESULT result;
    if (RefuseGet("IDirectSoundBuffer::GetFrequency", _frequency, DSBCAPS_CTRLFREQUENCY, result))
    {
        return result;
    }
    // A stored frequency of 0 means the buffer's own rate and is translated here, so a 22050 Hz
    // buffer that was reset with DSBFREQUENCY_ORIGINAL reports 22050, not 0.
    device_c::guard_c guard(device);
    *_frequency = state.frequency != 0 ? state.frequency : Format().nSamplesPerSec;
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
    // The looping bit is reported only while playing: the looping flag outlives a Stop, but a
    // stopped buffer reports 0.
    device_c::guard_c guard(device);
    *_status =
        (state.playing ? DSBSTATUS_PLAYING : 0) | (state.playing && state.looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

// Hands out a private copy of the asked range, split in two where it runs past the end of the
// buffer. The guard is released on return, so mixing goes on with the old samples until Unlock.
// There is one staging area per buffer, so a second Lock is refused until the first is released.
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
    if (IsPrimary())
    {
        return DSERR_PRIOLEVELNEEDED;
    }
    device_c::guard_c guard(device);
    DWORD size = Bytes();
    if ((_flags & DSBLOCK_FROMWRITECURSOR) != 0)
    {
        // The flags replace the caller's arguments before the range check, so an offset or a
        // length that a flag overrides need not be valid. Both flags together lock the whole
        // buffer starting at the write cursor.
        _offset = static_cast<DWORD>((state.cursor.frame * Align() + WriteAhead()) % size);
    }
    if ((_flags & DSBLOCK_ENTIREBUFFER) != 0)
    {
        _bytes = size;
    }
    if (state.locked || _offset >= size || _bytes == 0 || _bytes > size)
    {
        return DSERR_INVALIDPARAM;
    }
    // Locking 300 bytes at offset 900 of a 1000-byte buffer gives first = 100 and second = 200,
    // the second part starting at offset 0. A caller that passed no second pointer or size is
    // refused before anything is marked as locked.
    DWORD first = std::min(_bytes, size - _offset);
    DWORD second = _bytes - first;
    if (second > 0 && (_audio2 == nullptr || _bytes2 == nullptr))
    {
        return DSERR_INVALIDPARAM;
    }
    // The caller writes into a copy, so the mixer never reads memory that another thread is
    // writing; Unlock puts the copy back under the device lock.
    state.staging.resize(_bytes);
    // The copy starts with the current samples, so bytes that the caller leaves alone go back
    // unchanged. Both parts lie back to back in staging, the wrapped one right after the first.
    std::memcpy(state.staging.data(), Samples().data() + _offset, first);
    std::memcpy(state.staging.data() + first, Samples().data(), second);
    state.locked = true;
    state.locked_offset = _offset;
    *_audio1 = state.staging.data();
    *_bytes1 = first;
    if (_audio2 != nullptr)
    {
        *_audio2 = second > 0 ? state.staging.data() + first : nullptr;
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
    device_c::guard_c guard(device);
    // The first pointer must be the one that Lock returned. A refused call leaves the buffer
    // locked, so a correct Unlock can still follow.
    if (!state.locked || _audio1 != state.staging.data())
    {
        return DSERR_INVALIDPARAM;
    }
    DWORD size = Bytes();
    // The caller's count is cut to what was staged and to the room up to the end of the samples,
    // so the copy cannot run past either. A smaller count writes back only that much of the first
    // part.
    DWORD first =
        std::min(_bytes1, std::min(static_cast<DWORD>(state.staging.size()), size - state.locked_offset));
    std::memcpy(Samples().data() + state.locked_offset, state.staging.data(), first);
    if (_audio2 != nullptr && first < state.staging.size())
    {
        DWORD second = std::min(_bytes2, static_cast<DWORD>(state.staging.size()) - first);
        std::memcpy(Samples().data(), state.staging.data() + first, second);
    }
    // The staging area keeps its memory for the next Lock; only this flag opens the buffer for
    // one.
    state.locked = false;
    return DS_OK;
}

// Starting does not move the cursor, so a stopped buffer goes on from where it was, and a call on
// a playing buffer only changes whether it loops. The priority has no effect beyond being passed
// to Hook.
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
    device_c::guard_c guard(device);
    state.playing = true;
    state.looping = (_flags & DSBPLAY_LOOPING) != 0;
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
    device_c::guard_c guard(device);
    if (_position >= Bytes())
    {
        return DSERR_INVALIDPARAM;
    }
    // The position is rounded down to a whole frame: byte 10 with 4-byte frames becomes frame 2,
    // which GetCurrentPosition reports as 8. Clearing the fraction makes resampling start exactly
    // on that frame. A jump signals no notification, because Mix tests only the stretch that it
    // plays itself.
    state.cursor.frame = _position / Align();
    state.cursor.fraction = 0;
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
    // The null test comes first because the other two read the record. The byte rate must agree
    // with the other fields, for example 44100 x 4 = 176400 for 16-bit stereo.
    if (_format == nullptr || !IsValidPcm(*_format) ||
        _format->nAvgBytesPerSec != _format->nSamplesPerSec * _format->nBlockAlign)
    {
        return DSERR_BADFORMAT;
    }
    device_c::guard_c guard(device);
    // The level lives in the device's shared state, so it is read under the guard, together with
    // the write that depends on it.
    if (device->state.cooperative_level < DSSCL_PRIORITY)
    {
        return DSERR_PRIOLEVELNEEDED;
    }
    // The mix always leaves at the output rate; the primary format is kept for GetFormat.
    device->state.primary_format = *_format;
    device->state.primary_format.cbSize = 0;
    return DS_OK;
}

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
    // The top of the range is 0, so a volume can only attenuate.
    if (_volume < DSBVOLUME_MIN || _volume > DSBVOLUME_MAX)
    {
        return DSERR_INVALIDPARAM;
    }
    device_c::guard_c guard(device);
    (IsPrimary() ? device->state.master_volume : state.volume) = _volume;
    return DS_OK;
}

HRESULT buffer_c::SetPan(LONG _pan)
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::SetPan", result, _pan))
    {
        return result;
    }
    // Pan is refused on the primary buffer even if it was created with the flag; unlike volume, it
    // has no device-wide setting here.
    if ((flags & DSBCAPS_CTRLPAN) == 0 || IsPrimary())
    {
        return DSERR_CONTROLUNAVAIL;
    }
    if (_pan < DSBPAN_LEFT || _pan > DSBPAN_RIGHT)
    {
        return DSERR_INVALIDPARAM;
    }
    device_c::guard_c guard(device);
    state.pan = _pan;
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
    // Zero is let through ahead of the range test because it restores the buffer's own rate; 1 to
    // 99 and anything above 200000 are refused.
    if (_frequency != DSBFREQUENCY_ORIGINAL &&
        (_frequency < DSBFREQUENCY_MIN || _frequency > DSBFREQUENCY_MAX))
    {
        return DSERR_INVALIDPARAM;
    }
    device_c::guard_c guard(device);
    state.frequency = _frequency;
    return DS_OK;
}

HRESULT buffer_c::Stop()
{
    HRESULT result;
    if (Hook("IDirectSoundBuffer::Stop", result))
    {
        return result;
    }
    device_c::guard_c guard(device);
    // Stop events go out only when a playing buffer stops, so a second Stop signals nothing. The
    // cursor stays, which lets Play resume.
    if (state.playing)
    {
        state.playing = false;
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
    return DS_OK;
}

// Takes no guard of its own, so the caller must already hold the device's lock to keep the
// notification list from being replaced during the loop, as Stop does.
void buffer_c::SignalStop()
{
    for (const DSBPOSITIONNOTIFY& notification : state.notifications)
    {
        if (notification.dwOffset == DSBPN_OFFSETSTOP)
        {
            ::SetEvent(notification.hEventNotify);
        }
    }
}

// ---- 3D buffer ----

template <class F> HRESULT buffer_c::Get3D(bool _valid, F _read)
{
    if (!_valid)
    {
        return DSERR_INVALIDPARAM;
    }
    device_c::guard_c guard(device);
    _read(state.committed);
    return DS_OK;
}

HRESULT buffer_c::GetMinDistance(D3DVALUE* _distance)
{
    return Get3D(_distance != nullptr,
                 [&](const source_state_c& _state) { *_distance = _state.min_distance; });
}

HRESULT buffer_c::GetMaxDistance(D3DVALUE* _distance)
{
    return Get3D(_distance != nullptr,
                 [&](const source_state_c& _state) { *_distance = _state.max_distance; });
}

HRESULT buffer_c::GetPosition(D3DVECTOR* _position)
{
    return Get3D(_position != nullptr,
                 [&](const source_state_c& _state) {
                     *_position = {_state.position.x, _state.position.y, _state.position.z};
                 });
}

HRESULT buffer_c::GetVelocity(D3DVECTOR* _velocity)
{
    return Get3D(_velocity != nullptr,
                 [&](const source_state_c& _state) {
                     *_velocity = {_state.velocity.x, _state.velocity.y, _state.velocity.z};
                 });
}

HRESULT buffer_c::GetMode(LPDWORD _mode)
{
    return Get3D(_mode != nullptr, [&](const source_state_c& _state) { *_mode = _state.mode; });
}

// Common path of the 3D setters. The change is a plain function pointer, so the lambdas passed in
// cannot capture and get their numbers through _values. A count of 1 reads one value; any other
// count reads three, so the array must then hold three.
HRESULT buffer_c::Set3D(const char* _call, DWORD _apply, void (*_change)(source_state_c&, const float*),
                        const float* _values, int _count)
{
    HRESULT result;
    bool scripted = false;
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
    device_c::guard_c guard(device);
    // The pending set takes every change, immediate ones too, so it never falls behind the
    // committed set for a value set here. A deferred minimum distance of 5 changes only the
    // pending set, and GetMinDistance still returns the old value.
    _change(state.pending, _values);
    if (_apply == DS3D_IMMEDIATE)
    {
        _change(state.committed, _values);
    }
    return DS_OK;
}

HRESULT buffer_c::SetMinDistance(D3DVALUE _distance, DWORD _apply)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // distances. A refused value is still offered to Hook here, since Set3D, which does that for
    // good values, is not reached.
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
    // NaN is refused here as well. The value is not compared with the minimum distance, so the two
    // can be set in either order.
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
    // Unlike a bad distance, a bad mode is refused before Hook is told of the call.
    if (_mode > DS3DMODE_DISABLE)
    {
        return DSERR_INVALIDPARAM;
    }
    // Set3D carries only floats; the modes 0 to 2 are exact as floats, so the cast back returns
    // the same number.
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
    device_c::guard_c guard(device);
    // The list can be replaced only while the buffer is stopped.
    if (state.playing)
    {
        return DSERR_INVALIDCALL;
    }
    // All entries are checked before the list is touched, so one bad entry leaves the old
    // notifications in force. An offset must lie inside the buffer or be DSBPN_OFFSETSTOP, and
    // each entry needs an event.
    for (DWORD i = 0; i < _count; ++i)
    {
        if ((_positions[i].dwOffset >= Bytes() && _positions[i].dwOffset != DSBPN_OFFSETSTOP) ||
            _positions[i].hEventNotify == nullptr)
        {
            return DSERR_INVALIDPARAM;
        }
    }
    // The new list replaces the old one rather than adding to it, so a count of 0 clears it.
    state.notifications.assign(_positions, _positions + _count);
    return DS_OK;
}

HRESULT buffer_c::Get(REFGUID, ULONG _id, LPVOID, ULONG, LPVOID, ULONG _data_length, ULONG*)
{
    HRESULT result;
    if (Hook("IKsPropertySet::Get", result, static_cast<DWORD>(_id), static_cast<DWORD>(_data_length)))
    {
        return result;
    }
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
        // When Hook answers with success, the support bits come from the recorder; with any other
        // result the caller's variable is left untouched.
        if (result == DS_OK && _support != nullptr && device->recorder != nullptr)
        {
            *_support = device->recorder->Support();
        }
        return result;
    }
    // Without a scripted answer the call succeeds with no bits set, so a caller must test the bits
    // and not just the result.
    if (_support == nullptr)
    {
        return DSERR_INVALIDPARAM;
    }
    // No environmental effects of any kind.
    *_support = 0;
    return DS_OK;
}

// ---- mixing ----

// ---- mixing ----

dsound_mix::pcm_c buffer_c::Pcm() const
{
    return dsound_mix::PcmOf(memory->bytes, Format());
}

// Distance in bytes from the play cursor to the write cursor, 0 while stopped. The division is
// done before the multiplication by the frame size, so the result stays on a frame boundary: at
// 44100 Hz with 4-byte frames it is 661 x 4 = 2644.
DWORD buffer_c::WriteAhead() const
{
    // The mixer reads ahead by at most one callback period; writing 15 ms ahead is safe.
    return state.playing ? (Format().nSamplesPerSec * 15 / 1000) * Align() : 0;
}

// Only the committed 3D settings go into the voice, which is what keeps deferred changes out of
// the sound.
dsound_mix::period_c buffer_c::Period(const listener_state_c& _listener) const
{
    const dsound_mix::voice_c voice{flags,     Format().nSamplesPerSec, state.volume,
                                    state.pan, state.frequency,         state.committed};
    return dsound_mix::Period(voice, _listener);
}

// Adds what the buffer would play next without consuming it. It advances a copy of the cursor,
// ignores the end of the buffer and sets no events, so a later Mix starts from the same place.
void buffer_c::Preview(float* _accumulator, std::uint32_t _frames, const listener_state_c& _listener) const
{
    const dsound_mix::pcm_c pcm = Pcm();
    if (!state.playing || pcm.frames == 0)
    {
        return;
    }
    dsound_mix::cursor_c ahead = state.cursor;
    bool ended = false;
    dsound_mix::Accumulate(_accumulator, _frames, pcm, state.looping, Period(_listener), ahead, ended);
}

// Adds one period to the accumulator, moves the cursor on, and then signals what was passed. It
// takes no guard itself, so the caller must hold the device's lock.
void buffer_c::Mix(float* _accumulator, std::uint32_t _frames, const listener_state_c& _listener)
{
    if (!state.playing)
    {
        return;
    }
    const dsound_mix::pcm_c pcm = Pcm();
    if (pcm.frames == 0)
    {
        state.playing = false;
        return;
    }
    // Must be taken before Accumulate, which moves the cursor.
    const std::uint64_t start_byte = state.cursor.frame * pcm.align;
    bool stopped = false;
    const std::uint64_t advanced = dsound_mix::Accumulate(_accumulator, _frames, pcm, state.looping,
                                                          Period(_listener), state.cursor, stopped);
    if (stopped)
    {
        // Cleared before any event below is set, so the state already says stopped when the end is
        // signalled.
        state.playing = false;
    }

    // Comes before the first SetEvent of the period, and only for a buffer that has notifications.
    if (device->hold != nullptr && !state.notifications.empty())
    {
        device->hold->Hold();
    }
    // Every notification offset that the cursor passed in this period, the wrap included.
    const std::uint64_t end_byte = start_byte + advanced * pcm.align;
    // The end is not wrapped: starting at byte 900 of a 1000-byte buffer, 50 frames of 4 bytes
    // give an end of 1100, and a value beyond Bytes() is how Passes can tell that the cursor went
    // round.
    for (const DSBPOSITIONNOTIFY& notification : state.notifications)
    {
        if (notification.dwOffset != DSBPN_OFFSETSTOP &&
            dsound_mix::Passes(notification.dwOffset, start_byte, end_byte, Bytes()))
        {
            ::SetEvent(notification.hEventNotify);
        }
    }
    // Stop events follow the offset events, so positions reached in the last period are signalled
    // first.
    if (stopped)
    {
        SignalStop();
    }
}
} // namespace dsound_objects
