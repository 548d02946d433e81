/*
 * Opens the DirectSound device, sets the output format on the primary buffer and hands out the
 * secondary buffers that sounds play from. A file sound keeps a pointer to this device and calls
 * CreateBuffer and ReleaseBuffer through it, so the device has to outlive the sound. Listener
 * setters queue their values until CommitDeferredSettings applies them together. Reverb runs
 * through a property set that SetEnvironment fetches on demand, and without it the other reverb
 * setters return false. The constructor and CreateBuffer throw on failure, while the setters
 * report it in their result.
 */
#include "audio/dsound_audio.h"

#include <cstring>
#include <ostream>

#include "audio/dsound_buffer.h"
#include "audio/dsound_stream.h"

namespace
{
// The reverb property ids of the environment property set.
constexpr ULONG reverb_environment = 1;
constexpr ULONG reverb_volume = 2;
constexpr ULONG reverb_decay_time = 3;
constexpr ULONG reverb_damping = 4;
constexpr int last_environment = 25;

bool SameFormat(const WAVEFORMATEX& _a, const WAVEFORMATEX& _b)
{
    return _a.wFormatTag == _b.wFormatTag && _a.nChannels == _b.nChannels &&
           _a.nSamplesPerSec == _b.nSamplesPerSec && _a.nAvgBytesPerSec == _b.nAvgBytesPerSec &&
           _a.nBlockAlign == _b.nBlockAlign && _a.wBitsPerSample == _b.wBitsPerSample &&
           _a.cbSize == _b.cbSize;
}

// The format pointer is compared by address, not by what it points to, so two descriptions match
// only if both carry the same pointer, such as null. The format itself goes through SameFormat.
bool SameDescription(const DSBUFFERDESC& _a, const DSBUFFERDESC& _b)
{
    return _a.dwSize == _b.dwSize && _a.dwFlags == _b.dwFlags && _a.dwBufferBytes == _b.dwBufferBytes &&
           _a.dwReserved == _b.dwReserved && _a.lpwfxFormat == _b.lpwfxFormat &&
           _a.guid3DAlgorithm == _b.guid3DAlgorithm;
}

// Takes the pointer by reference so that it can be nulled, which makes a second release of the
// same member do nothing.
template <class T> void ReleaseInterface(T*& _object)
{
    if (_object != nullptr)
    {
        _object->Release();
        _object = nullptr;
    }
}
} // namespace

dsound_audio_c::dsound_audio_c(HWND _window, int _channels, int _samples_per_second, int _bits,
                               std::uint32_t _flags)
    : audio_c(_flags)
{
    if (DirectSoundCreate(nullptr, &direct_sound, nullptr) != DS_OK)
    {
        direct_sound = nullptr;
        throw dsound_error_c("Could not initialize sound device!");
    }
    if (direct_sound->SetCooperativeLevel(_window, DSSCL_EXCLUSIVE) != DS_OK)
    {
        // The destructor does not run for an object whose constructor throws, so each failure from
        // here on releases by hand what was already made.
        ReleaseAll();
        throw dsound_error_c("Could not set cooperative level for a DirectSound object!");
    }
    // DirectSound wants a zero size and a null format pointer for a primary buffer, and the zeroed
    // description supplies both. The format is set afterwards with SetFormat.
    DSBUFFERDESC description{};
    description.dwSize = sizeof(DSBUFFERDESC);
    description.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (_flags & flag_volume)
    {
        description.dwFlags |= DSBCAPS_CTRLVOLUME;
    }
    if (_flags & flag_3d)
    {
        // The listener interface queried further down is available only on a primary buffer
        // created with 3D control.
        description.dwFlags |= DSBCAPS_CTRL3D;
    }
    if (direct_sound->CreateSoundBuffer(&description, &primary_buffer, nullptr) != DS_OK)
    {
        primary_buffer = nullptr;
        ReleaseAll();
        throw dsound_error_c("Could not create primary sound buffer!");
    }
    WAVEFORMATEX format = MakePcmFormat(_channels, _samples_per_second, _bits);
    if (primary_buffer->SetFormat(&format) != DS_OK)
    {
        ReleaseAll();
        throw dsound_error_c("Could not set primary sound buffer format!");
    }
    if (_flags & flag_3d)
    {
        if (primary_buffer->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)) !=
            DS_OK)
        {
            listener = nullptr;
            ReleaseAll();
            throw dsound_error_c("Could not set 3D parameters of the listener!");
        }
    }
    if (_flags & flag_environment)
    {
        // This buffer is not played or filled here. It exists because the reverb property set is
        // reached by querying a secondary buffer, which SetEnvironment does later.
        DSBUFFERDESC environment{};
        environment.dwSize = sizeof(DSBUFFERDESC);
        environment.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D;
        environment.dwBufferBytes = 128;
        // A 3D buffer carries one channel.
        WAVEFORMATEX environment_format = MakePcmFormat(1, _samples_per_second, _bits);
        environment.lpwfxFormat = &environment_format;
        if (direct_sound->CreateSoundBuffer(&environment, &environment_buffer, nullptr) != DS_OK)
        {
            environment_buffer = nullptr;
            ReleaseAll();
            throw dsound_error_c("Could not create sound buffer!");
        }
    }
}

dsound_audio_c::~dsound_audio_c()
{
    // Drops the records without releasing the buffers they point to, since those references belong
    // to the sounds. A sound destroyed after this point would call ReleaseBuffer on a dead device.
    buffer_cache.clear();
    ReleaseAll();
}

// Works at any stage of construction because null members are skipped. The device object goes
// last, after the interfaces obtained from it.
void dsound_audio_c::ReleaseAll()
{
    ReleaseInterface(environment_properties);
    ReleaseInterface(environment_buffer);
    ReleaseInterface(listener);
    ReleaseInterface(primary_buffer);
    ReleaseInterface(direct_sound);
}

// The device keeps no pointer to the new sound, so the caller owns it. A dsound_error_c thrown
// while its buffer is made passes through to the caller.
sample_c* dsound_audio_c::CreateSource(const char* _file_name, float _unused, std::uint32_t _flags)
{
    return new dsound_source_c(*this, _file_name, _unused, _flags);
}

sample_c* dsound_audio_c::CreateMp3Stream(const char* _file_name, float _buffer_seconds, int _blocks,
                                          std::uint32_t _flags)
{
    return new dsound_mp3_stream_c(*this, _file_name, _buffer_seconds, _blocks, _flags);
}

sample_c* dsound_audio_c::CreateOggStream(const char* _file_name, float _buffer_seconds, int _blocks,
                                          std::uint32_t _flags)
{
    return new dsound_ogg_stream_c(*this, _file_name, _buffer_seconds, _blocks, _flags);
}

bool dsound_audio_c::Compact()
{
    return direct_sound->Compact() == DS_OK;
}

float dsound_audio_c::GetVolume() const
{
    LONG volume = 0;
    if (primary_buffer->GetVolume(&volume) != DS_OK)
    {
        return 0.0f;
    }
    // DirectSound counts in hundredths of a decibel, so -600 becomes -6.0. The 0.0 returned on
    // failure cannot be told apart from full volume.
    return static_cast<float>(volume) * 0.01f;
}

bool dsound_audio_c::SetVolume(float _decibels)
{
    LONG volume = static_cast<LONG>(DecibelsToHundredths(_decibels, DSBVOLUME_MIN, DSBVOLUME_MAX));
    return primary_buffer->SetVolume(volume) == DS_OK;
}

bool dsound_audio_c::SetDopplerFactor(float _factor)
{
    if (listener == nullptr)
    {
        return false;
    }
    float factor = ClampFloat(_factor, DS3D_MINDOPPLERFACTOR, DS3D_MAXDOPPLERFACTOR);
    return listener->SetDopplerFactor(factor, DS3D_DEFERRED) == DS_OK;
}

bool dsound_audio_c::SetRolloffFactor(float _factor)
{
    if (listener == nullptr)
    {
        return false;
    }
    float factor = ClampFloat(_factor, DS3D_MINROLLOFFFACTOR, DS3D_MAXROLLOFFFACTOR);
    return listener->SetRolloffFactor(factor, DS3D_DEFERRED) == DS_OK;
}

bool dsound_audio_c::SetListenerPosition(const vector3_c& _position)
{
    return listener != nullptr &&
           listener->SetPosition(_position.x, _position.y, _position.z, DS3D_DEFERRED) == DS_OK;
}

bool dsound_audio_c::SetListenerVelocity(const vector3_c& _velocity)
{
    return listener != nullptr &&
           listener->SetVelocity(_velocity.x, _velocity.y, _velocity.z, DS3D_DEFERRED) == DS_OK;
}

bool dsound_audio_c::SetListenerOrientation(const matrix3x3_c& _orientation)
{
    if (listener == nullptr)
    {
        return false;
    }
    // The listener's axes at rest look along +z with +y up. Rotating both by the same matrix keeps
    // them perpendicular, and an identity matrix leaves them as they are.
    vector3_c front{0.0f, 0.0f, 1.0f};
    vector3_c top{0.0f, 1.0f, 0.0f};
    TransformVector3x3InPlace(front, front, _orientation);
    TransformVector3x3InPlace(top, top, _orientation);
    return listener->SetOrientation(front.x, front.y, front.z, top.x, top.y, top.z, DS3D_DEFERRED) == DS_OK;
}

// Also applies the deferred distances, positions and velocities of the 3D sound buffers, because
// DirectSound commits listener and buffer settings together.
bool dsound_audio_c::CommitDeferredSettings()
{
    return listener != nullptr && listener->CommitDeferredSettings() == DS_OK;
}

// Switching off drops the property set but keeps the buffer, so a later call can query it again.
// The first call with another value fetches the property set and checks it. If that fails the
// buffer is released too, and later calls return false without trying again.
bool dsound_audio_c::SetEnvironment(int _environment)
{
    if (_environment == environment_off)
    {
        ReleaseInterface(environment_properties);
        return true;
    }
    if (environment_properties == nullptr && environment_buffer != nullptr)
    {
        if (environment_buffer->QueryInterface(IID_IKsPropertySet,
                                               reinterpret_cast<void**>(&environment_properties)) != DS_OK)
        {
            environment_properties = nullptr;
            ReleaseInterface(environment_buffer);
        }
        else
        {
            // Each id from 0 to 4 must be settable, so the setters below can rely on their
            // property once the set is held.
            for (ULONG id = 0; id <= reverb_damping; ++id)
            {
                ULONG support = 0;
                if (environment_properties->QuerySupport(DSPROPSETID_EAX_ReverbProperties, id, &support) !=
                        DS_OK ||
                    (support & KSPROPERTY_SUPPORT_SET) == 0)
                {
                    ReleaseInterface(environment_properties);
                    ReleaseInterface(environment_buffer);
                    // The property set pointer is null now, and another pass would call through
                    // it.
                    break;
                }
            }
        }
    }
    if (environment_properties == nullptr)
    {
        return false;
    }
    // Values above 25 fall back to environment 0: 25 is sent as it is, 26 becomes 0.
    DWORD environment = static_cast<DWORD>(_environment > last_environment ? 0 : _environment);
    return environment_properties->Set(DSPROPSETID_EAX_ReverbProperties, reverb_environment, nullptr, 0,
                                       &environment, sizeof(environment)) == DS_OK;
}

bool dsound_audio_c::SetReverbProperty(ULONG _id, float _value)
{
    if (environment_properties == nullptr)
    {
        return false;
    }
    return environment_properties->Set(DSPROPSETID_EAX_ReverbProperties, _id, nullptr, 0, &_value,
                                       sizeof(_value)) == DS_OK;
}

bool dsound_audio_c::SetEnvironmentVolume(float _volume)
{
    return SetReverbProperty(reverb_volume, ClampFloat(_volume, 0.0f, 1.0f));
}

bool dsound_audio_c::SetEnvironmentDecayTime(float _seconds)
{
    return SetReverbProperty(reverb_decay_time, ClampFloat(_seconds, 0.1f, 20.0f));
}

bool dsound_audio_c::SetEnvironmentDamping(float _damping)
{
    return SetReverbProperty(reverb_damping, ClampFloat(_damping, 0.0f, 2.0f));
}

std::uint32_t dsound_audio_c::GetCacheBytes() const
{
    // Adds the base class total to the sizes of the recorded buffers. Duplicates have no record,
    // so memory shared by several sounds counts once.
    std::uint32_t total = TotalBytes();
    for (const buffer_record_c& record : buffer_cache)
    {
        total += record.description.dwBufferBytes;
    }
    return total;
}

void dsound_audio_c::Dump(std::ostream& _stream) const
{
    _stream << "DIRECTSOUND AUDIO\n";
    audio_c::Dump(_stream);
    std::uint32_t total = 0;
    for (const buffer_record_c& record : buffer_cache)
    {
        total += record.description.dwBufferBytes;
    }
    // Whole kilobytes, rounded down: 1536 bytes print as 1 KB, and anything under 1024 as 0 KB.
    _stream << "\nDirectSound Buffer Cache: " << total / 1024 << " KB, " << buffer_cache.size()
            << " buffer(s)\n";
    for (const buffer_record_c& record : buffer_cache)
    {
        _stream << '"' << record.name << "\", " << record.format.nChannels << "/"
                << record.format.nSamplesPerSec << "/" << record.format.wBitsPerSample << ", "
                << record.description.dwBufferBytes / 1024 << " KB\n";
    }
}

// Only static requests look for a duplicate, but each newly made buffer is recorded, streaming
// ones included. If duplication fails, a separate buffer is made instead. The caller holds the
// reference and gives it back through ReleaseBuffer; the cache adds none of its own.
IDirectSoundBuffer* dsound_audio_c::CreateBuffer(const char* _name, const WAVEFORMATEX& _format,
                                                 const DSBUFFERDESC& _description)
{
    if (_description.dwFlags & DSBCAPS_STATIC)
    {
        if (IDirectSoundBuffer* duplicate = FindCachedBuffer(_name, _format, _description))
        {
            return duplicate;
        }
    }
    WAVEFORMATEX format = _format;
    DSBUFFERDESC description = _description;
    description.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    if (direct_sound->CreateSoundBuffer(&description, &buffer, nullptr) != DS_OK || buffer == nullptr)
    {
        throw dsound_error_c("Could not create sound buffer!");
    }
    // Records the caller's description, not the local copy, whose format pointer refers to a
    // variable that dies on return. That address would also keep SameDescription from matching a
    // later request.
    buffer_cache.push_back({_name, _format, _description, buffer});
    return buffer;
}

IDirectSoundBuffer* dsound_audio_c::FindCachedBuffer(const char* _name, const WAVEFORMATEX& _format,
                                                     const DSBUFFERDESC& _description)
{
    for (const buffer_record_c& record : buffer_cache)
    {
        if (std::strcmp(record.name.c_str(), _name) != 0 || !SameFormat(record.format, _format) ||
            !SameDescription(record.description, _description))
        {
            continue;
        }
        // Only the first matching record is tried; if it cannot be duplicated the search ends with
        // null.
        IDirectSoundBuffer* duplicate = nullptr;
        if (direct_sound->DuplicateSoundBuffer(record.buffer, &duplicate) != DS_OK || duplicate == nullptr)
        {
            return nullptr;
        }
        // A duplicate starts with the settings of its original, so they are reset to original
        // rate, full volume, centre and start. Each control is touched only if the description
        // asked for it, since DirectSound refuses the call otherwise and the duplicate would be
        // thrown away.
        bool ok = true;
        if (_description.dwFlags & DSBCAPS_CTRLFREQUENCY)
        {
            ok = ok && duplicate->SetFrequency(DSBFREQUENCY_ORIGINAL) == DS_OK;
        }
        if (_description.dwFlags & DSBCAPS_CTRLVOLUME)
        {
            ok = ok && duplicate->SetVolume(0) == DS_OK;
        }
        if (_description.dwFlags & DSBCAPS_CTRLPAN)
        {
            ok = ok && duplicate->SetPan(0) == DS_OK;
        }
        ok = ok && duplicate->SetCurrentPosition(0) == DS_OK;
        if (!ok)
        {
            duplicate->Release();
            return nullptr;
        }
        return duplicate;
    }
    return nullptr;
}

void dsound_audio_c::ReleaseBuffer(IDirectSoundBuffer* _buffer)
{
    if (_buffer == nullptr)
    {
        return;
    }
    _buffer->Release();
    // After the release the pointer serves only as a key and is not followed. A duplicate matches
    // no record, so the cache stays as it is. Releasing the recorded buffer drops its entry, and
    // the next request for that sound makes a new one even while duplicates live on.
    for (auto record = buffer_cache.begin(); record != buffer_cache.end(); ++record)
    {
        if (record->buffer == _buffer)
        {
            buffer_cache.erase(record);
            break;
        }
    }
}
