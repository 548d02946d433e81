// The sound device of the game over DirectSound: the primary buffer and its format, the 3D
// listener, an optional reverb channel, and a cache of the secondary buffers it made, keyed by
// file name and format so that later sounds of one file get a duplicate sharing its memory.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <vector>

#include "audio/audio.h"
#include "base/string.h"
#include "platform/dsound/dsound.h"

class dsound_error_c : public std::runtime_error
{
public:
    explicit dsound_error_c(const char* _message) : std::runtime_error(_message) {}
};

class dsound_audio_c : public audio_c
{
public:
    // Throws dsound_error_c, releasing what was made so far.
    dsound_audio_c(HWND _window, int _channels, int _samples_per_second, int _bits, std::uint32_t _flags);
    ~dsound_audio_c() override;

    sample_c* CreateSource(const char* _file_name, float _unused, std::uint32_t _flags) override;
    sample_c* CreateMp3Stream(const char* _file_name, float _buffer_seconds, int _blocks,
                              std::uint32_t _flags) override;
    sample_c* CreateOggStream(const char* _file_name, float _buffer_seconds, int _blocks,
                              std::uint32_t _flags) override;
    bool Compact() override;
    float GetVolume() const override;
    bool SetVolume(float _decibels) override;
    bool SetDopplerFactor(float _factor) override;
    bool SetRolloffFactor(float _factor) override;
    bool SetListenerPosition(const vector3_c& _position) override;
    bool SetListenerVelocity(const vector3_c& _velocity) override;
    bool SetListenerOrientation(const matrix3x3_c& _orientation) override;
    bool CommitDeferredSettings() override;
    bool SetEnvironment(int _environment) override;
    bool SetEnvironmentVolume(float _volume) override;
    bool SetEnvironmentDecayTime(float _seconds) override;
    bool SetEnvironmentDamping(float _damping) override;
    std::uint32_t GetCacheBytes() const override;
    void Dump(std::ostream& _stream) const override;

    // A static buffer of the same name, format and description comes back as a duplicate of the
    // cached one; every other request makes a new buffer. Throws "Could not create sound buffer!".
    IDirectSoundBuffer* CreateBuffer(const char* _name, const WAVEFORMATEX& _format,
                                     const DSBUFFERDESC& _description);
    void ReleaseBuffer(IDirectSoundBuffer* _buffer);

    IDirectSound* GetDirectSound() const { return direct_sound; }
    std::size_t GetBufferRecordCount() const { return buffer_cache.size(); }

private:
    struct buffer_record_c
    {
        string_c name;
        WAVEFORMATEX format;
        DSBUFFERDESC description;
        IDirectSoundBuffer* buffer;
    };

    IDirectSoundBuffer* FindCachedBuffer(const char* _name, const WAVEFORMATEX& _format,
                                         const DSBUFFERDESC& _description);
    bool SetReverbProperty(ULONG _id, float _value);
    void ReleaseAll();

    IDirectSound* direct_sound = nullptr;
    IDirectSoundBuffer* primary_buffer = nullptr;
    IDirectSound3DListener* listener = nullptr;
    IDirectSoundBuffer* environment_buffer = nullptr;
    IKsPropertySet* environment_properties = nullptr;
    std::vector<buffer_record_c> buffer_cache;
};
