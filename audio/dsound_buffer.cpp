/*
 * Holds one DirectSound secondary buffer for a sound, with its optional 3D interface, and fills it
 * with sample data obtained through Read. Constructing the buffer class only records settings; the
 * derived class calls Create once its sample data is ready. Create takes memory from the device
 * and fills it, and Release hands it back. Lost buffer memory is restored on the spot by Fill and
 * Play, and Play also refills it. Distances, positions and velocities are deferred until the
 * device commits them.
 */
#include "audio/dsound_buffer.h"

#include <cmath>
#include <cstring>
#include <ostream>

#include "audio/audio.h"
#include "audio/dsound_audio.h"

namespace
{
DWORD CapsOf(std::uint32_t _flags, bool _streaming)
{
    DWORD caps = DSBCAPS_LOCSOFTWARE | DSBCAPS_GETCURRENTPOSITION2;
    if (_flags & sample_c::flag_frequency)
    {
        caps |= DSBCAPS_CTRLFREQUENCY;
    }
    if (_flags & sample_c::flag_volume)
    {
        caps |= DSBCAPS_CTRLVOLUME;
    }
    if (_flags & sample_c::flag_pan)
    {
        caps |= DSBCAPS_CTRLPAN;
    }
    if (_flags & sample_c::flag_3d)
    {
        caps |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
    }
    // The static flag is what lets the device answer with a duplicate of a cached buffer, so
    // streams, which overwrite their data as they go, must not carry it.
    caps |= _streaming ? DSBCAPS_CTRLPOSITIONNOTIFY : DSBCAPS_STATIC;
    return caps;
}
} // namespace

// A stream plays in looping mode whatever its own flag says, because playback has to wrap round to
// the refilled start of the buffer.
dsound_buffer_c::dsound_buffer_c(dsound_audio_c& _device, const char* _name, float, bool _streaming,
                                 std::uint32_t _flags)
    : sample_c(_flags), device(&_device), name(_name), caps(CapsOf(_flags, _streaming)),
      play_flags((_flags & flag_looping) != 0 || _streaming ? DSBPLAY_LOOPING : 0)
{
}

// Copies how the buffer is to be made, not the buffer itself; the derived copy constructor must
// call Create to get its own.
dsound_buffer_c::dsound_buffer_c(const dsound_buffer_c& _buffer)
    : sample_c(_buffer), device(_buffer.device), name(_buffer.name), caps(_buffer.caps),
      play_priority(_buffer.play_priority), play_flags(_buffer.play_flags)
{
}

dsound_buffer_c::~dsound_buffer_c()
{
    Release();
}

void dsound_buffer_c::Create(const WAVEFORMATEX& _format, std::uint32_t _bytes)
{
    Release();
    DSBUFFERDESC description{};
    description.dwSize = sizeof(DSBUFFERDESC);
    description.dwFlags = caps;
    description.dwBufferBytes = _bytes;
    // The format pointer in the description stays null, and the device points its own copy at the
    // format. Equal null pointers are what let two sounds of one file match in the cache.
    buffer = device->CreateBuffer(name.c_str(), _format, description);
    if (caps & DSBCAPS_CTRL3D)
    {
        if (buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&buffer3d)) != DS_OK)
        {
            buffer3d = nullptr;
            device->ReleaseBuffer(buffer);
            // Nulled before the throw so that the destructor's Release does not hand the same
            // buffer back twice.
            buffer = nullptr;
            throw dsound_error_c("Could not set 3D parameters of a sound!");
        }
    }
    buffer_bytes = _bytes;
    Fill(0, _bytes);
}

// Returns the bytes Read delivered, without the silence added after them, and 0 if the buffer
// could not be locked in one piece.
std::uint32_t dsound_buffer_c::Fill(std::uint32_t _offset, std::uint32_t _bytes)
{
    if (buffer == nullptr)
    {
        return 0;
    }
    void* first = nullptr;
    void* second = nullptr;
    DWORD first_bytes = 0;
    DWORD second_bytes = 0;
    HRESULT result;
    while ((result = buffer->Lock(_offset, _bytes, &first, &first_bytes, &second, &second_bytes, 0)) ==
           DSERR_BUFFERLOST)
    {
        if (!Restore())
        {
            return 0;
        }
    }
    if (result != DS_OK)
    {
        return 0;
    }
    // A range running past the end is split in two by Lock and refused here. With a 1000-byte
    // buffer, offset 800 and 400 bytes give a first part of 200, so nothing is written.
    if (first_bytes < _bytes)
    {
        buffer->Unlock(first, first_bytes, second, second_bytes);
        return 0;
    }
    std::uint32_t decoded = Read(first, _bytes);
    if (decoded < _bytes)
    {
        // Silence is the midpoint 0x80 in unsigned 8-bit samples and 0 in signed ones. If Read
        // gives 300 of 400 bytes, the last 100 are set to it.
        std::memset(static_cast<std::uint8_t*>(first) + decoded, GetBits() == 8 ? 0x80 : 0, _bytes - decoded);
    }
    buffer->Unlock(first, _bytes, second, 0);
    return decoded;
}

// Blocks the calling thread, trying every 10 ms for as long as the buffer stays lost. The restored
// memory has no defined contents, so it must be written again before it is heard.
bool dsound_buffer_c::Restore()
{
    HRESULT result;
    while ((result = buffer->Restore()) == DSERR_BUFFERLOST)
    {
        Sleep(10);
    }
    return result == DS_OK;
}

void dsound_buffer_c::Release()
{
    min_distance = DS3D_DEFAULTMINDISTANCE;
    max_distance = DS3D_DEFAULTMAXDISTANCE;
    position = {};
    velocity = {};
    buffer_bytes = 0;
    if (buffer3d != nullptr)
    {
        buffer3d->Release();
        buffer3d = nullptr;
    }
    if (buffer != nullptr)
    {
        // Goes through the device instead of releasing directly, so that the cache record
        // disappears with the buffer.
        device->ReleaseBuffer(buffer);
        buffer = nullptr;
    }
}

// Reads the plain settings from the other DirectSound buffer, skipping those it cannot report. The
// 3D values come from the stored fields and take effect at the next commit.
void dsound_buffer_c::CopySettings(const dsound_buffer_c& _other)
{
    if (buffer != nullptr && _other.buffer != nullptr)
    {
        DWORD frequency = 0;
        if (_other.buffer->GetFrequency(&frequency) == DS_OK)
        {
            buffer->SetFrequency(frequency);
        }
        LONG volume = 0;
        if (_other.buffer->GetVolume(&volume) == DS_OK)
        {
            buffer->SetVolume(volume);
        }
        LONG pan = 0;
        if (_other.buffer->GetPan(&pan) == DS_OK)
        {
            buffer->SetPan(pan);
        }
        DWORD cursor = 0;
        if (_other.buffer->GetCurrentPosition(&cursor, nullptr) == DS_OK)
        {
            buffer->SetCurrentPosition(cursor);
        }
    }
    if (buffer3d != nullptr && _other.buffer3d != nullptr)
    {
        SetDistances(_other.min_distance, _other.max_distance);
        SetPosition(_other.position);
        SetVelocity(_other.velocity);
    }
}

bool dsound_buffer_c::SetFrequency(int _hertz)
{
    if (buffer == nullptr)
    {
        return false;
    }
    // Zero means the original rate and bypasses the limits. Any other value is clamped, so 50 and
    // -5 both become the minimum of 100.
    DWORD hertz = 0;
    if (_hertz != 0)
    {
        hertz = _hertz < static_cast<int>(DSBFREQUENCY_MIN)   ? DSBFREQUENCY_MIN
                : _hertz > static_cast<int>(DSBFREQUENCY_MAX) ? DSBFREQUENCY_MAX
                                                              : static_cast<DWORD>(_hertz);
    }
    return buffer->SetFrequency(hertz) == DS_OK;
}

bool dsound_buffer_c::SetVolume(float _decibels)
{
    if (buffer == nullptr)
    {
        return false;
    }
    return buffer->SetVolume(
               static_cast<LONG>(DecibelsToHundredths(_decibels, DSBVOLUME_MIN, DSBVOLUME_MAX))) == DS_OK;
}

bool dsound_buffer_c::SetPan(float _decibels)
{
    if (buffer == nullptr)
    {
        return false;
    }
    return buffer->SetPan(static_cast<LONG>(DecibelsToHundredths(_decibels, DSBPAN_LEFT, DSBPAN_RIGHT))) ==
           DS_OK;
}

bool dsound_buffer_c::SetDistances(float _minimum, float _maximum)
{
    if (buffer3d == nullptr)
    {
        return false;
    }
    if (buffer3d->SetMinDistance(_minimum, DS3D_DEFERRED) != DS_OK ||
        buffer3d->SetMaxDistance(_maximum, DS3D_DEFERRED) != DS_OK)
    {
        return false;
    }
    // Stored only after DirectSound took both values, as CopySettings later passes them to clones.
    min_distance = _minimum;
    max_distance = _maximum;
    return true;
}

bool dsound_buffer_c::SetPosition(const vector3_c& _position)
{
    if (buffer3d == nullptr ||
        buffer3d->SetPosition(_position.x, _position.y, _position.z, DS3D_DEFERRED) != DS_OK)
    {
        return false;
    }
    position = _position;
    return true;
}

bool dsound_buffer_c::SetVelocity(const vector3_c& _velocity)
{
    if (buffer3d == nullptr ||
        buffer3d->SetVelocity(_velocity.x, _velocity.y, _velocity.z, DS3D_DEFERRED) != DS_OK)
    {
        return false;
    }
    velocity = _velocity;
    return true;
}

bool dsound_buffer_c::Seek(float _seconds)
{
    if (buffer == nullptr)
    {
        return false;
    }
    double frames = std::trunc(static_cast<double>(GetFrequency()) * _seconds);
    // Written as a negation so that NaN is refused too.
    if (!(frames >= 0.0) || frames > 4294967295.0)
    {
        return false;
    }
    // Counting whole frames keeps the offset on a frame boundary: 1.5 s at 22050 Hz in 16-bit
    // stereo is 33075 frames, or 132300 bytes. The 64-bit product cannot wrap before the check
    // below.
    std::uint64_t offset = static_cast<std::uint64_t>(frames) * (GetBits() / 8) * GetChannels();
    if (offset > 0xFFFFFFFFu)
    {
        return false;
    }
    return buffer->SetCurrentPosition(static_cast<DWORD>(offset)) == DS_OK;
}

bool dsound_buffer_c::Play()
{
    if (buffer == nullptr)
    {
        return false;
    }
    HRESULT result;
    while ((result = buffer->Play(0, play_priority, play_flags)) == DSERR_BUFFERLOST)
    {
        if (!Restore())
        {
            return false;
        }
        Fill(0, buffer_bytes);
    }
    return result == DS_OK;
}

bool dsound_buffer_c::Stop()
{
    return buffer != nullptr && buffer->Stop() == DS_OK;
}

bool dsound_buffer_c::IsPlaying() const
{
    DWORD status = 0;
    if (buffer == nullptr || buffer->GetStatus(&status) != DS_OK)
    {
        return false;
    }
    return (status & DSBSTATUS_PLAYING) != 0;
}

dsound_source_c::dsound_source_c(dsound_audio_c& _device, const char* _file_name, float _unused,
                                 std::uint32_t _flags)
    : sample_c(_flags), static_sample_c(_device, _file_name, _flags),
      dsound_buffer_c(_device, _file_name, _unused, false, _flags)
{
    // Runs in the body, when both bases are complete, because Create needs the loaded format and
    // size and reads the samples to fill the buffer.
    Create(GetFormat(), GetSize());
}

dsound_source_c::dsound_source_c(const dsound_source_c& _source)
    : sample_c(_source), static_sample_c(_source), dsound_buffer_c(_source)
{
    Create(GetFormat(), GetSize());
}

sample_c* dsound_source_c::Clone() const
{
    auto* clone = new dsound_source_c(*this);
    // Has to follow construction, since Create resets the settings. The clone takes over the play
    // position but does not start playing.
    clone->CopySettings(*this);
    return clone;
}

void dsound_source_c::Dump(std::ostream& _stream) const
{
    _stream << "DIRECTSOUND SOURCE\n";
    static_sample_c::Dump(_stream);
}
