// One DirectSound secondary buffer behind a sound, and the game's ordinary sound: a whole WAV
// file in one static buffer, shared with every other source of the same file.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "audio/sample.h"
#include "base/maths.h"
#include "base/string.h"
#include "platform/dsound/dsound.h"

class dsound_audio_c;

class dsound_buffer_c : public virtual sample_c
{
public:
    dsound_buffer_c(dsound_audio_c& _device, const char* _name, float _unused, bool _streaming,
                    std::uint32_t _flags);
    // Copies the device, the name and the play settings; the buffer and 3D values start fresh.
    dsound_buffer_c(const dsound_buffer_c& _buffer);
    ~dsound_buffer_c() override;

    dsound_buffer_c& operator=(const dsound_buffer_c&) = delete;

    bool SetFrequency(int _hertz) override;
    bool SetVolume(float _decibels) override;
    bool SetPan(float _decibels) override;
    bool SetDistances(float _minimum, float _maximum) override;
    bool SetPosition(const vector3_c& _position) override;
    bool SetVelocity(const vector3_c& _velocity) override;
    bool Seek(float _seconds) override;
    bool Play() override;
    bool Stop() override;
    bool IsPlaying() const override;

    IDirectSoundBuffer* GetBuffer() const { return buffer; }
    DWORD GetCaps() const { return caps; }
    std::uint32_t GetBufferBytes() const { return buffer_bytes; }

protected:
    // Makes the buffer through the device's cache and fills it from the sound's Read.
    void Create(const WAVEFORMATEX& _format, std::uint32_t _bytes);
    // Writes decoded PCM into one region; the rest of it is silence. Returns the decoded bytes.
    std::uint32_t Fill(std::uint32_t _offset, std::uint32_t _bytes);
    bool Restore();
    void Release();
    void CopySettings(const dsound_buffer_c& _other);

    dsound_audio_c* device;
    string_c name;
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSound3DBuffer* buffer3d = nullptr;
    std::uint32_t buffer_bytes = 0;
    float min_distance = DS3D_DEFAULTMINDISTANCE;
    float max_distance = DS3D_DEFAULTMAXDISTANCE;
    vector3_c position{};
    vector3_c velocity{};
    DWORD caps;
    DWORD play_priority = 0;
    DWORD play_flags;
};

class dsound_source_c : public static_sample_c, public dsound_buffer_c
{
public:
    dsound_source_c(dsound_audio_c& _device, const char* _file_name, float _unused, std::uint32_t _flags);
    dsound_source_c(const dsound_source_c& _source);

    sample_c* Clone() const override;
    bool SetLoopStart(float _seconds) override { return false; }
    void Dump(std::ostream& _stream) const override;
};
